// The objects behind the framework's handles that more than one source file reads.
#pragma once

#include "internal.h"
#include "modules.h"
#include "page_image.h"
#include "page_layout.h"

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

    // The OCR dictionary of the languages' alphabet (languages of two alphabets are refused) and
    // the lexicon of a language; throw when missing or damaged.
    stt_ocrenv* dictionary(const std::vector<QUNE_LANGUAGE>& languages);
    void* lexicon(QUNE_LANGUAGE language, stt_zelklex** owner); // null when the language has none
    // Hands the environment (its own clone of) the recurrent line recognizer of the languages'
    // script, loaded once, that re-reads the classic engine's doubtful lines; false (told once)
    // when the module or the resources lack it. The recognizer searches its readings through the
    // languages' lexicons (a recognizer of its own per set of lexicons, loaded once too); where
    // it cannot, the plain one reads. camera: the page's camera picture setting (0 none, 1 a
    // camera's capture, 2 a scan's faint letters read as a camera's).
    bool attachRereader(stt_infos* env, const std::vector<QUNE_LANGUAGE>& languages, int camera = 0);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<LoadedDictionary>> dictionaries_; // by file name
    std::map<std::string, std::string> dictionaryErrors_;
    stt_zelklex* zelklex_ = nullptr;
    std::map<int64_t, void*> lexicons_;
    std::map<std::string, roviv_engine*> rereaders_; // by model file (and lexicons); null: not usable
};

// The OCR engine's numbers of the recognition languages the kit reads with their own alphabet
// and lexicon; the other languages read as Latin text without a lexicon (English's number
// stands for them, or for a list of none of these).
std::vector<int64_t> engineLanguages(const std::vector<QUNE_LANGUAGE>& languages);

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
    std::optional<PageLayout> layout;
    Engine& core() const { return Access::get<Engine>(engine, "page's engine"); }
};

struct LayoutResult : Object {
    uint32_t angle = 0;
};

Page& pageOf(const CPage& page, const char* what);

// The clockwise turn (0, 90, 180 or 270) that sets the page's text upright, as the recognition
// turns it with orientation detection on: the script-and-orientation engine's guarded finding on
// the page made readable, the lines of ink and the ascenders and descenders of Latin script only
// where the engine is missing. 0 when the page shows too little text.
// `greek`: the page is read in Greek.
uint32_t detectOrientation(const Page& page, bool greek);
// Turns the picture clockwise by 90, 180 or 270 degrees.
cv::Mat turnedClockwise(const cv::Mat& pixels, uint32_t angle);

} // namespace Qune::detail
