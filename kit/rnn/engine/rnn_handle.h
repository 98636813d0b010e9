// The object behind every roviv_engine handle: it owns one engine, wraps raw buffers into
// images, and turns every failure of the engine into a status code and a kept text, so that no
// exception leaves an operation. A handle whose engine was never made (or whose init failed)
// refuses every operation with its code and a text saying so.
#pragma once

#include "rnn_error.h"

#include "result/meta_data.h"
#include "result/ocr_engine.h"
#include "result/vek_functions.h"
#include "text/CharacterSet.h"
#include "text/ProgressMonitor.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace common
{
class AllFontMetrics;
}

namespace ocr
{

constexpr int32_t ROVIV_SUBENGINE_CLONE_MISSING = -10000;
constexpr int32_t ROVIV_INIT_FAILED = -10003;
constexpr int32_t ROVIV_READ_FAILED = -10004;
constexpr int32_t ROVIV_SETTING_FAILED = -10018;
constexpr int32_t ROVIV_LATIN_RESOURCES_FAILED = -10020;
constexpr int32_t ROVIV_BUFFER_TOO_SMALL = -10021;

// The failure being handled, its kind, text and the code it carries (call it in a catch block).
struct CaughtFailure {
    RnnFailure kind;
    std::string text;
    int32_t code;
};
CaughtFailure caught_failure();
// The status an operation reporting `code` returns for `failure`: with `own_codes`, a stop is a
// failed read (ROVIV_READ_FAILED) and a code the failure carries is returned as it is; every
// other failure, and every failure without `own_codes`, is `code`.
int status_of(const CaughtFailure& failure, int code, bool own_codes);

struct RovivBox {
    double left, right, top, bottom;
};

class RnnOcrStopError
{
public:
    RnnOcrStopError() = default;

    // Loads the model and initialises it; on failure the handle keeps no engine.
    int init(const boost::filesystem::path& model, const std::vector<boost::filesystem::path>& paths,
        boost::shared_ptr<common::RessourcesManager>* manager);
    // A handle without engine gives a clone without engine: refused with -10003.
    int init_as_clone(const RnnOcrStopError& other);

    int read(
        boost::shared_ptr<OCRResult>& result, const boost::filesystem::path& file, common::ProgressMonitor& progress);
    int read(boost::shared_ptr<OCRResult>& result, const unsigned char* binary, const unsigned char* grey, int width,
        int height, int binary_row_bytes, int grey_type, int x_res, int y_res, const RovivBox* zone,
        common::ProgressMonitor& progress);
    // `paper_above` and `paper_below`: rows of white the caller gave the line above and below its own
    // (of the whole picture, before a zone is cut from it); ROVIV_READ_FAILED for a negative count.
    int read_one_line(boost::shared_ptr<OCRResult>& result, const unsigned char* binary, const unsigned char* grey,
        int width, int height, int binary_row_bytes, int x_res, int y_res, const RovivBox* zone, int paper_above = 0,
        int paper_below = 0);

    int set_font_metrics(const boost::shared_ptr<common::AllFontMetrics>& metrics);
    int set_character_set(const common::CharacterSet& set);
    // RnnLineRecognizer::set_page_alphabets; ROVIV_INIT_FAILED when the engine is not a line
    // recognizer.
    int set_page_alphabets(const std::vector<common::AlphabetE>& alphabets);
    // RnnLineRecognizer::set_camera_lines; ROVIV_INIT_FAILED when the engine is not a line
    // recognizer.
    int set_camera_lines(bool on, bool captured = true);
    // RnnLineRecognizer::set_one_alphabet_words; ROVIV_INIT_FAILED when the engine is not a line
    // recognizer.
    int set_one_alphabet_words(bool on);
    // RnnLineRecognizer::set_line_regions; ROVIV_INIT_FAILED when the engine is not a line
    // recognizer.
    int set_line_regions(const std::vector<RovivBox>& regions);
    int set_languages(std::vector<common::Language>& languages);
    // Gives a language a lexicon file (searched in the engine's paths); -10003 when the engine
    // is not a line recognizer or the file is empty.
    int set_lexicon_file(int language, const boost::filesystem::path& file);
    // RnnLineRecognizer::knows_word: 1 known, 0 not (or no lexicon), ROVIV_INIT_FAILED when the
    // engine is not a line recognizer.
    int knows_word(const std::wstring& word);
    // RnnLineRecognizer::last_line_activations; ROVIV_INIT_FAILED when the engine is not a line
    // recognizer.
    int last_line_activations(std::vector<float>& probs, int& labels, std::wstring& alphabet);
    int get_default_character_set(wchar_t* buffer, int bytes);
    int set_despeckle_parameters(int min_distance, int max_pixels);
    int set_debug_mode(bool on);
    int set_latin_reprocessing(bool on);
    int set_vek_engine_reprocessing(void* vek, VEK_functions* functions);
    int set_latin_resources(const VEK_functions* functions, void* first, void* second);
    void set_debug_log_directory(const boost::filesystem::path& folder);
    bool has_latin_reprocessing() const;
    int get_nb_languages() const;
    int get_nth_language(int n) const;
    int set_text_direction(common::TextDirection direction);

    const std::string& get_last_error() const { return last_error; }
    // The kind of the last failure: what an in-process caller acts on (a model unusable, an input
    // refused, memory, a stop); its status alone does not always tell them apart.
    RnnFailure get_last_failure() const { return last_failure; }
    const boost::shared_ptr<OCREngine>& get_engine() const { return engine; }

private:
    template <class F> int guarded(int code, bool own_codes, F&& work);
    // `work` on the engine as a line recognizer, guarded; `lacks` the error where it is none.
    template <class F> int on_line_recognizer(const char* lacks, F&& work);
    bool has_engine(int code);

    boost::shared_ptr<OCREngine> engine;
    std::string last_error;
    RnnFailure last_failure = RnnFailure::Failed;
};

} // namespace ocr
