// The objects behind the framework's handles that more than one source file reads.
#pragma once

#include "internal.h"
#include "modules.h"
#include "page_image.h"
#include "page_layout.h"
#include "page_road.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Qune::detail {

// A loaded OCR dictionary (modules.h), shared by the engines that read the same file and then
// only read: each recognition works on its own clone.
// The engine: the modules and the recognition resources every recognizer of it shares. The
// resources are loaded at their first use, once, under the engine's lock, and then only read.
struct Engine : Object {
    std::shared_ptr<Modules> modules = acquireModules();
    ~Engine() override;

    // The OCR dictionary the page road names for the languages and the lexicon of a language;
    // throw when missing or damaged.
    stt_ocrenv* dictionary(const road::EngineSettings& settings);
    void* lexicon(common::LanguageE language, stt_zelklex** owner); // null when the language has none
    // Whether the module and the resources hold the recurrent line recognizer of the languages'
    // script (the page road's models) that re-reads the classic engine's doubtful lines; false
    // (told once) when they lack it.
    bool hasRereader(const road::EngineSettings& settings);
    // The recognizer with the settings' alphabets, searching its readings through the
    // languages' lexicons with the settings' camera lines (one recognizer a model, set of
    // alphabets and lexicons, loaded once); where it cannot search, the plain one. Null when there
    // is none. The environment takes a clone of it (attach); a reading of its own takes one too.
    // `without`: what the page is read with when the model cannot be loaded (told once), null
    // for the re-reading's own model (then read without re-reading).
    roviv_engine* rereader(const road::EngineSettings& settings, const std::vector<common::LanguageE>& languages,
                           const char* without = nullptr);
    // Receipt print's model beside the re-reader, null where the resources hold none or it cannot
    // be loaded.
    roviv_engine* receiptReader(const road::EngineSettings& settings, const std::vector<common::LanguageE>& languages);
    // A clone of the recognizer of `plain`'s settings made to search the lexicons as `search`
    // says, as the command-line reader makes the reader of a picture of one line; the caller
    // closes it. Null when there is none.
    roviv_engine* searchingClone(const road::EngineSettings& plain, const road::EngineSettings& search,
                                 const std::vector<common::LanguageE>& languages);

private:
    // The lexicons the settings have the recognizer search through (engine number, file), and the
    // recognizer made to search them with the settings' alphabets and camera lines.
    std::vector<std::pair<int, std::string>> lexiconsOf(const road::EngineSettings& settings,
                                                        const std::vector<common::LanguageE>& languages) const;
    bool searchLexicons(roviv_engine* rnn, const std::vector<std::pair<int, std::string>>& lexicons,
                        const road::EngineSettings& settings) const;

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<LoadedDictionary>> dictionaries_; // by file name
    std::map<std::string, std::string> dictionaryErrors_;
    stt_zelklex* zelklex_ = nullptr;
    std::map<common::LanguageE, void*> lexicons_;
    std::map<std::string, roviv_engine*> rereaders_; // by model file (and lexicons); null: not usable
};

// The kit's languages (the page road's) of the recognition languages it reads with their own
// alphabet and lexicon; the other languages read as Latin text without a lexicon (English stands
// for them, or for a list of none of these).
std::vector<common::LanguageE> kitLanguages(const std::vector<QUNE_LANGUAGE>& languages);
std::optional<common::LanguageE> kitLanguageOf(QUNE_LANGUAGE code);

struct LanguageSet : Object {
    std::vector<QUNE_LANGUAGE> languages;
};

struct AdvancedParameters : Object {
    std::atomic<int> favorTextOverLayout{1};
};

struct OcrContext : Object {
    mutable std::mutex mutex;
    std::vector<QUNE_LANGUAGE> languages;
    int textType = 0, spacing = 2, direction = 0;
    uint8_t workDepth = 100;
    bool favorTextOverLayout = true;
};

struct BinarizeOptions : Object {
    int method = 1, threshold = 0, smoothing = 1;
    uint8_t brightness = 0;
};

struct Page : Object {
    CQUNE engine;
    cv::Mat pixels; // CV_8UC1 or CV_8UC3 (BGR)
    int dpi = kDefaultDpi;
    // The file's resolutions across and down where they differ (a fax): the page is read stretched
    // to square pixels, and then they are 0.
    int dpiAcross = 0, dpiDown = 0;
    // Stretched so (a fax's rows repeated): its black and white is read as its bits at any resolution.
    bool stretched = false;
    // A page straightened from its photograph enlarged (Correct): the enlargement, by which its
    // letters measure larger than the photograph's strokes are; 1 for any other page.
    int interpolated = 1;
    // Its black and white is a 1-bit file's (and what turns kept of it), not a grey cut.
    bool bilevel = false;
    // Straightened from its photograph (Correct): a camera's picture of the page.
    bool photographed = false;
    // The grey the engine reads where it is not the page road's grey of `pixels`: a colour
    // photograph's page straightened from the photograph's grey, as the command-line reader
    // straightens it. Empty for every other page; made anew (or let go of) with `pixels`.
    cv::Mat readGrey;
    std::optional<PageLayout> layout;
    Engine& core() const { return Access::get<Engine>(engine, "page's engine"); }
};

struct LayoutResult : Object {
    uint32_t angle = 0;
};

Page& pageOf(const CPage& page, const char* what);

// The clockwise turn (0, 90, 180 or 270) that sets the page's text upright, as the recognition
// turns it with orientation detection on: the page road's turn, the script-and-orientation
// engine's guarded finding on the page made readable. 0 when the page shows too little text or
// the engine or its model is missing.
uint32_t detectOrientation(const Page& page, const std::vector<common::LanguageE>& languages);
// The page road's picture of the page: its grey (the one the engine reads), its pixels made
// square, the grey of a dither; at the page's resolution.
road::Picture roadGreyOf(const Page& page);
// The page levelled as the page road levels it: a skew of four degrees or more (measured on the
// road's grey of the page) taken out of every plane of its picture, a smaller one left to the
// engine, which follows a slanted line. The skew taken out in 512ths of its tangent, 0 for none.
int levelLargeSkew(Page& page);
// Turns the picture clockwise by 90, 180 or 270 degrees.
cv::Mat turnedClockwise(const cv::Mat& pixels, uint32_t angle);

} // namespace Qune::detail
