// The working recurrent-network line recognizer. Model documents (kit/rnn/models) hold its
// settings as an ocr::DUVIZAZivezo; that folder sits below the network framework and the
// decoders, so the behaviour lives here, in a class derived from the settings holder: it keeps
// the stored fields, the class key and the field list, so saving it writes the same document,
// and `make_working_engine` turns a loaded holder into it. Networks come from kit/nn: one
// description and one weight set shared by the pool of `nb_threads` networks and by clones.
#pragma once

#include "aes_stream.h"
#include "decoding.h"
#include "engines.h"
#include "foreign_marks.h"
#include "line_normalizer.h"

#include "net.h"

#include <boost/shared_ptr.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ocr_rnn
{
class SegmentedText;
}

namespace ocr
{

// Codes of refused models (the kit's exception carries them through the handle).
constexpr int32_t RNN_INIT_BAD_MODEL = -10003;

// The key of enciphered (".bin") network files, for every engine of the process; unset by
// default, and enciphered files are then refused.
void set_rnn_model_cipher_key(const common::ModelCipherKey& key);

// Keeps the logging library initialised while at least one engine exists.
class GoogleLoggingWrapper
{
public:
    static void add_user();
    static void remove_user();
    static int get_ref_counter();
};

class RNNRessourcesManager : public common::RessourcesManager
{
public:
    std::string name() const override { return "RNNRessourcesManager"; }
    boost::shared_ptr<common::RessourcesManager> segmentor_resources;
    boost::shared_ptr<common::RessourcesManager> latin_resources;
};

// A fixed set of worker threads running posted tasks; every wait of a read is on its own
// tasks, and the destructor joins the threads.
class WorkerPool
{
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    void post(std::function<void()> task);
    int size() const { return int(threads_.size()); }

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Time spent in the phases of reading lines, summed over the lines read, in microseconds.
struct LinePhaseTimes {
    int64_t normalize_us = 0, features_us = 0, forward_us = 0, decode_us = 0;
    int lines = 0;
    void add(const LinePhaseTimes& other);
    // Appends "normalize", "features", "forward" and "decode" to the metadata's last time record.
    void record(MetaData& metadata) const;
};

// What a network reading lines of `features` rows into `labels` values a step may shape at
// set-up: no line the engine reads is wider than its longest line, and no column of a network
// reading it needs more units than the most a model has (gates of its widest layer, its labels,
// its features); a whole page is read line by line. Sizes past them are refused before their
// memory is taken.
caffe::SizeLimits line_network_limits(int features, int labels);

class RnnLineRecognizer : public DUVIZAZivezo
{
public:
    using Net = caffe::Net<float>;
    using NetPtr = std::shared_ptr<Net>;

    RnnLineRecognizer();
    explicit RnnLineRecognizer(const DUVIZAZivezo& settings);
    ~RnnLineRecognizer() override;
    RnnLineRecognizer(const RnnLineRecognizer&) = delete;
    RnnLineRecognizer& operator=(const RnnLineRecognizer&) = delete;

    boost::shared_ptr<OCREngine> clone(bool for_other_thread) const override;
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override;
    void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
        boost::shared_ptr<common::RessourcesManager>& manager) override;
    using OCREngine::init;

    boost::shared_ptr<OCRResult> read(
        const common::Image& image, common::ProgressMonitor& progress, MetaData& metadata) const override;
    boost::shared_ptr<OCRResult> read(const common::Image& grey, const common::Image& binary,
        common::ProgressMonitor& progress, MetaData& metadata) const override;
    boost::shared_ptr<OCRResult> read_one_line(
        const common::BasicImage& binary, const common::BasicImage* grey) const override;
    // The same, with the time of each phase of the line in a new time record of `metadata`:
    // normalize, features, forward, decode, then total_read_time. `paper_above` and `paper_below`:
    // rows of white the caller gave the line above and below its own (LineNormalizer::set_added_paper).
    boost::shared_ptr<OCRResult> read_one_line(const common::BasicImage& binary, const common::BasicImage* grey,
        MetaData& metadata, int paper_above = 0, int paper_below = 0) const;

    void set_debug_log_directory(const boost::filesystem::path& folder) override;
    boost::filesystem::path get_debug_log_directory() const override { return debug_log_dir; }
    void set_debug_mode(bool on) override;
    bool get_debug_mode() const override { return debug_mode_; }
    void set_text_direction(common::TextDirection direction) override;
    void set_despeckle(int size, int dilation) override;
    void set_deskew(bool on) override { deskew_image = on; }
    void set_binarization_parameters(int c, int t, int s) override;
    void set_lines_removal(bool horizontal, bool vertical) override;
    void set_latin_reprocessing(bool on) override { use_latin_reprocessing = on; }
    // Latin runs are re-read by the renormalized classic engine over a clone of `vek`.
    void set_vek_engine_reprocessing(void* vek, VEK_functions* functions) override;
    bool has_latin_reprocessing() const override { return use_latin_reprocessing && latin_recognizer_with_decision; }
    void scale_image(double factor) override;
    void set_character_set(const common::CharacterSet& set) override;
    // The model's characters without the letters of alphabets not in `alphabets` (the page's
    // languages'), as the character set; no alphabet: every character. Forbidden letters hand
    // their share to an allowed look-alike (see update_out_of_charset_substitutions).
    void set_page_alphabets(const std::vector<common::AlphabetE>& alphabets);
    // The lines are a camera's small soft letters: the lexicon search leaves the lexicons less
    // readily (kCameraOutsideLexicon). A camera's capture (captured) blurs its letters wide,
    // which is no heavy ink: its lines are never thinned; a scan's faint letters read as a
    // camera's are thinned as any scan's.
    void set_camera_lines(bool on, bool captured = true)
    {
        camera_lines_ = on;
        captured_lines_ = on && captured;
    }
    bool camera_lines() const { return camera_lines_; }
    bool captured_lines() const { return captured_lines_; }
    // A line read alone has each word made one alphabet (fold_look_alike_words).
    void set_one_alphabet_words(bool on) { one_alphabet_words_ = on; }
    bool one_alphabet_words() const { return one_alphabet_words_; }
    // A page read reads only the lines whose box meets one of `regions` (the page's pixels), a
    // line of drop capitals and the line after it always (they are read as one); none, or a page
    // the engine scales or straightens first: every line. A caller that wants a few lines of a
    // zone spares the forward of the others.
    void set_line_regions(std::vector<Box> regions) { line_regions_ = std::move(regions); }
    common::CharacterSet get_default_character_set() const override;
    void set_languages(LanguageList& languages) override;
    void set_font_metrics(const boost::shared_ptr<common::AllFontMetrics>& metrics) override;
    // The lexicon file of a language (an entry of the model's lexicon table, added or replaced);
    // it is opened when the languages are next set.
    void set_lexicon_file(const common::Language& language, const boost::filesystem::path& file);
    // Whether one of the languages' lexicons holds the word as it is spelled (false without
    // lexicons): what the marks settled after a line's reading ask of the words the ink allows.
    bool knows_word(const std::wstring& word) const;

    // The pool (last in, first out). get_net refuses when every network is lent out.
    NetPtr get_net() const;
    void release_net(NetPtr net) const;
    size_t idle_networks() const;
    bool has_thread_pool() const { return thread_pool_ != nullptr; }
    int clone_index() const { return clone_index_; }
    const std::vector<std::vector<int32_t>>& substitutions() const { return out_of_charset_substitutions_; }
    const common::CharacterSet& recognition_charset() const { return recognition_charset_; }
    // Shares trained layers with `other` (weights of the same object).
    const caffe::NetParameter* net_parameter() const { return net_parameter_.get(); }

    // One line into `result`; the line identifier, or -1 when the line yields nothing. A line
    // `read_alone` (not cut from a page by the segmentor) gets paper after an end cut at its ink;
    // `paper_above` and `paper_below` as read_one_line's.
    common::ID<BasicLine> run_one_line_ocr(BasicOCRResult& result, bool drop_capital, float& score,
        const common::BasicImage& binary, const common::Image* grey, const common::BasicCoordinate<double>& origin,
        std::vector<BoxPlusIsConnected>& boxes, int debug_number, LinePhaseTimes* times = nullptr,
        bool read_alone = false, int paper_above = 0, int paper_below = 0) const;
    void set_proba_out_of_charset_to_zero_and_renormalize(float* data, int frames, int labels) const;
    void update_out_of_charset_substitutions();
    // The label probabilities of the last line read alone (read_one_line) as the lexicon search
    // took them, frames after frames of `labels` values (the last the blank, the others the
    // alphabet's characters in order); none when that read gave no network output. A caller
    // that reads one line in several views weighs each view's reading under the others' output.
    void last_line_activations(std::vector<float>& probs, int& labels, std::wstring& alphabet) const;

private:
    void run_line_by_line_ocr(
        BasicOCRResult& result, const ocr_rnn::SegmentedText& text, const common::Image& grey,
        LinePhaseTimes& times) const;
    bool meets_line_regions(const Box& box) const;
    boost::shared_ptr<OCRResult> read_from_grey_and_bin(const common::Image& grey, const common::Image& binary,
        common::ProgressMonitor& progress, MetaData& metadata) const;
    void rebuild_charsets();
    void load_lexicons();
    // The marks of the languages' letters, after the languages are set.
    void update_foreign_marks();
    void check_settings() const;
    // The network of `description` with `weights` copied in, fixed and forward only; refused
    // (RNN_INIT_BAD_MODEL) with the files named when it cannot be built or the weights do not fit.
    NetPtr build_reading_net(const caffe::NetParameter& description, const boost::filesystem::path& net_found,
        const caffe::NetParameter* weights, const boost::filesystem::path& weights_found) const;
    // Refuses a network whose output is not each step's probabilities of the alphabet and the blank.
    void check_reads_probabilities(Net& net, const boost::filesystem::path& net_found) const;

    bool debug_mode_ = false;
    std::shared_ptr<caffe::NetParameter> net_parameter_;
    mutable std::vector<NetPtr> net_pool_;
    // The network holding the trained weights; the others share its layers.
    NetPtr weights_net_;
    size_t pool_size_ = 0;
    mutable std::mutex net_pool_mutex_;
    mutable std::mutex result_mutex_;
    std::shared_ptr<WorkerPool> thread_pool_;
    common::CharacterSet recognition_charset_ = common::CharacterSet(true);
    common::CharacterSet alphabet_charset_ = common::CharacterSet(true);
    std::vector<std::vector<int32_t>> out_of_charset_substitutions_;
    ForeignMarks foreign_marks_;
    // The Greek and Cyrillic look-alikes of a line of Latin languages, with their Latin twins.
    ForeignMarks quoted_twins_;
    std::vector<std::shared_ptr<void>> lexicons_;
    bool camera_lines_ = false;
    bool captured_lines_ = false;
    bool one_alphabet_words_ = false;
    std::vector<Box> line_regions_;
    std::vector<boost::filesystem::path> search_paths_;
    boost::shared_ptr<common::AllFontMetrics> font_metrics_;
    static constexpr const char* kFontMetricsFileName = "fontmetrics.bin";
    // The debug folder of the read under way (a numbered subfolder per read when asked).
    boost::filesystem::path debug_dir() const { return read_debug_dir_.empty() ? debug_log_dir : read_debug_dir_; }
    void start_read_debug() const;
    void end_read_debug() const;
    void print_result(const BasicOCRResult& result) const;
    mutable boost::filesystem::path read_debug_dir_;
    mutable int line_counter_ = 0;
    mutable std::mutex last_line_mutex_;
    mutable std::vector<float> last_line_activations_;
    mutable int last_line_labels_ = 0;
    // Numbers the Latin re-processing's debug folders across reads.
    mutable int latin_debug_counter_ = 0;
    mutable int zone_counter_ = 0;
    std::shared_ptr<int> clone_counter_ = std::make_shared<int>(0);
    int clone_index_ = 0;
};

// A loaded engine made ready to work: a settings holder of the line recognizer becomes the
// recognizer with the same settings; any other engine is returned as it is.
boost::shared_ptr<OCREngine> make_working_engine(const boost::shared_ptr<OCREngine>& loaded);

// Loads the model document at `path` (searched in `folders`; a ".rnn" document is XML or
// binary by its first byte) and returns the working engine, not yet initialised.
boost::shared_ptr<OCREngine> load_working_engine(
    const boost::filesystem::path& path, const std::vector<boost::filesystem::path>& folders);

} // namespace ocr
