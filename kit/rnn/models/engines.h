// The engine, adapter, feature-extractor and script-and-orientation classes that model
// documents hold: their settings with the constructors' values, their class keys, base names
// and stored field lists (each class's fields in document order, tested against the version
// stored with the object). Reading a document fills settings only; nothing is initialised.
#pragma once

#include "segmentors.h"
#include "single_line_segmentor.h"
#include "single_blob.h"
#include "vek_result.h"

#include "image/feature_extractor.h"
#include "result/function_fits.h"
#include "result/ocr_engine.h"
#include "result/vek_ressources.h"
#include "serial/Serialization.h"
#include "text/CharacterSet.h"
#include "text/Languages.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

namespace ocr {

class SameProba;

// The classes below hold settings: reading a page or a line refuses with a KitError.
class SettingsOnlyEngine : public OCREngine {
public:
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override;
    void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
              boost::shared_ptr<common::RessourcesManager>& manager) override;
    using OCREngine::init;
    boost::shared_ptr<OCRResult> read(const common::Image& image, common::ProgressMonitor& progress,
                                      MetaData& metadata) const override;
    using OCREngine::read;
    void set_text_direction(common::TextDirection direction) override;
};

// The recurrent-network line recognizer.
class DUVIZAZivezo : public SettingsOnlyEngine {
public:
    static constexpr unsigned serialization_version = 7;

    std::string name() const override { return "DUVIZAZivezo"; }
    std::string object_name() const override { return object_name_; }
    int get_nb_languages() const override;
    common::Language get_nth_language(int index) const override;

    std::string object_name_ = "DUVIZAZivezo";
    boost::shared_ptr<common::FeatureExtractor> extractor;
    boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor;
    std::wstring defaultWalphabet;
    boost::filesystem::path net_file_name = "net.proto";
    boost::filesystem::path weights_file_name;
    int32_t contrast = 40;
    int32_t threshold = 128;
    int32_t smooth = 248;
    bool print_decision_graph = false;
    boost::filesystem::path decision_graph_file = "decision_graph.dot";
    bool print_normalized_image = false;
    bool print_segmented_text = false;
    boost::filesystem::path segmented_text_file = "segmented_text.dia";
    boost::filesystem::path debug_log_dir;
    bool print_binarized_image = false;
    boost::filesystem::path binarized_image_file = "binarized.tiff";
    bool deskew_image = false;
    bool remove_horizontal_lines = true;
    bool remove_vertical_lines = true;
    bool change_image_size = false;
    double scale_factor = 1.0;
    bool print_result_as_text = false;
    boost::filesystem::path result_as_text_file = "result.txt";
    bool print_result_as_dot = false;
    boost::filesystem::path result_as_dot_file = "result.dot";
    bool add_zone_to_debug_log_dir = false;
    common::Language main_language = common::Language(1); // ENGLISH
    bool print_activation_image = false;
    bool force_OCR_on_binary_image = false;
    int32_t network_offset = 4;
    int32_t network_stride = 2;
    std::map<common::Language, boost::filesystem::path> lex_files;
    std::vector<common::Language> languages;
    int32_t max_width_normalized_image = 10000;
    bool use_latin_reprocessing = false;
    boost::shared_ptr<OCREngine> latin_recognizer_with_decision;
    bool print_images_VEK_reprossessing = false;
    int32_t nb_threads = 1;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

struct SingleCharReadWarnings {};

// A recognizer of one character from a small image: its candidates with probabilities.
class SingleCharRecognizer {
public:
    virtual ~SingleCharRecognizer() = default;
    virtual boost::shared_ptr<SingleCharRecognizer> clone_single_char(bool for_other_thread) const;
    // The result belongs to the recognizer and stays valid until its next read.
    virtual const SingleBlobResult& read_one_character(const common::Image& image, common::ProgressMonitor& progress,
                                                       MetaData& metadata, bool allow_rotated,
                                                       const std::vector<common::ExtendedUnicode>* candidates,
                                                       SingleCharReadWarnings* warnings) const;
    // The integer is not used.
    virtual const SingleBlobResult& read_one_character(const common::Image& image, int, common::ProgressMonitor& progress,
                                                       MetaData& metadata, bool allow_rotated,
                                                       const std::vector<common::ExtendedUnicode>* candidates,
                                                       SingleCharReadWarnings* warnings) const;
    virtual std::string name() const { return "SingleCharRecognizer"; }
    virtual boost::shared_ptr<common::RessourcesManager> create_resources_manager() = 0;
    virtual void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
                      boost::shared_ptr<common::RessourcesManager>& manager) = 0;
    virtual void set_debug_log_directory(const boost::filesystem::path&) {}
    virtual void set_debug_mode(bool) {}
    virtual void set_latin_resources(const boost::shared_ptr<common::VEKRessources>&);
    virtual void set_auto_init_latin_resources(bool);
    virtual void set_character_set(const common::CharacterSet&) {}
    virtual common::CharacterSet get_default_character_set() const { return common::CharacterSet(true); }
};

// Recognizers cloned as feature-vector recognizers: a clone of the single-character face is a
// clone of this kind.
class SingleCharRecognizerFromFeatureVec : public SingleCharRecognizer {
public:
    boost::shared_ptr<SingleCharRecognizer> clone_single_char(bool for_other_thread) const override;
    std::string name() const override { return "SingleCharRecognizerFromFeatureVec"; }
    virtual boost::shared_ptr<SingleCharRecognizerFromFeatureVec> clone_single_char_from_feature_vec(
        bool for_other_thread) const;
    // One character from its feature vector (the extractor's columns, one after the other).
    virtual const SingleBlobResult& read_one_character_from_features(const std::vector<double>& features,
                                                                     MetaData& metadata) const = 0;
};

// The classic engine seen through the engine interface: it owns (or borrows) one classic engine
// environment and reaches the engine only through the function table of its shared resources.
// Copies carry the settings only (no environment, no resources); clones share the resources.
class OCREngineFromVEK : public OCREngine, public SingleCharRecognizer {
public:
    static constexpr unsigned serialization_version = 9;

    OCREngineFromVEK();
    OCREngineFromVEK(const OCREngineFromVEK& other);
    OCREngineFromVEK& operator=(const OCREngineFromVEK&) = delete;
    // Over an existing environment: a clone of it, owned; resources hold the table only.
    OCREngineFromVEK(void* environment, const VEK_functions& functions);
    OCREngineFromVEK(bool load_english_decision, bool load_roviv_engine, int32_t roviv_work_depth,
                     const boost::filesystem::path& same_proba_file, const boost::filesystem::path& roviv_engine);
    ~OCREngineFromVEK() override;

    std::string name() const override { return "OCREngineFromVEK"; }
    int get_nb_languages() const override { return 1; }
    common::Language get_nth_language(int) const override { return common::Language(1); }
    void set_text_direction(common::TextDirection) override {}
    void init_before_read_new_zone() override {}
    void set_debug_log_directory(const boost::filesystem::path& folder) override { debug_log_dir = folder; }
    void set_debug_mode(bool on) override { print_debug_log = on; }

    boost::shared_ptr<OCREngine> clone(bool for_other_thread) const override;
    boost::shared_ptr<SingleCharRecognizer> clone_single_char(bool for_other_thread) const override;
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override;
    void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
              boost::shared_ptr<common::RessourcesManager>& manager) override;
    using OCREngine::init;
    void init_vek();
    void set_latin_resources(const boost::shared_ptr<common::VEKRessources>& resources) override;
    void set_auto_init_latin_resources(bool on) override { auto_init_latin_resources = on; }
    void set_character_set(const common::CharacterSet& set) override;
    common::CharacterSet get_default_character_set() const override;
    void push_mapping(wchar_t character, const std::wstring& forms);

    // The image as one text line at the page's own resolution; a result independent of the engine.
    boost::shared_ptr<OCRResult> read(const common::Image& image, common::ProgressMonitor& progress,
                                      MetaData& metadata) const override;
    using OCREngine::read;
    // Page analysis of a black-and-white image; the view reads the environment until the next read.
    boost::shared_ptr<OCRResult> analyse_page(const common::Image& image, common::ProgressMonitor& progress,
                                              MetaData& metadata) const;
    const SingleBlobResult& read_one_character(const common::Image& image, common::ProgressMonitor& progress,
                                               MetaData& metadata, bool allow_rotated,
                                               const std::vector<common::ExtendedUnicode>* candidates,
                                               SingleCharReadWarnings* warnings) const override;
    using SingleCharRecognizer::read_one_character;

    bool is_ready() const { return latin_resources && engine; }
    stt_infos* get_environment() const { return engine; }
    bool owns_vek_environment() const { return owns_engine; }
    const boost::shared_ptr<common::VEKRessources>& get_latin_resources() const { return latin_resources; }
    const ShapesMap& get_shapes_map() const { return shapes_map; }
    const std::string& get_error_text() const { return error_text; }

    boost::filesystem::path debug_log_dir = "classification_from_vek";
    bool print_debug_log = false;
    mutable int32_t current_char_index = 0;
    bool concatenate_multiple_chars = false;
    bool load_english_decision = false;
    boost::filesystem::path same_proba_file;
    bool load_asian_engine = false;
    boost::filesystem::path asian_engine;
    bool load_roviv_engine = false;
    boost::filesystem::path roviv_engine;
    int32_t rovivWorkdepth = 0;
    bool page_analysis_favors_images_over_text = false;
    bool page_analysis_allows_inverted_text_in_images = true;
    common::CharacterSet character_set = common::CharacterSet(true);

    template <class Archive>
    void serialize(Archive& ar, unsigned version);

protected:
    // Takes the environment, resources and tables of `other` (a clone just made); `other` keeps
    // no environment.
    void take_environment_of(OCREngineFromVEK& other);
    const VEK_functions& table() const;
    // Throws the engine's last report, or a text naming the step when the engine gave none.
    [[noreturn]] void fail(const std::string& step, int status) const;
    void rebuild_shapes_map();
    boost::filesystem::path debug_folder() const;

    boost::shared_ptr<common::VEKRessources> latin_resources;
    bool auto_init_latin_resources = true;
    mutable BasicSingleBlobResult single_char_result;
    boost::shared_ptr<SameProba> same_proba;
    ShapesMap shapes_map;
    stt_infos* engine = nullptr;
    bool owns_engine = false;
    mutable std::string error_text;
};

// The classic engine with renormalized confidences and an optional single-character re-reader:
// after each reading, every candidate of the first line gets a probability from its distance to
// the model (a logistic curve for the best candidate, an exponential decay of the extra distance
// for the others), and characters left at or below the ceiling are re-read by the second
// recognizer, which may only raise a candidate's probability.
class RenormalizedOCREngineFromVEK : public OCREngineFromVEK {
public:
    static constexpr unsigned serialization_version = 0;
    static constexpr double kDefaultMaxRenormalizedProba = 0.55;

    // Filled by deserialization.
    RenormalizedOCREngineFromVEK();
    RenormalizedOCREngineFromVEK(bool load_english_decision, bool load_roviv_engine, int32_t roviv_work_depth,
                                 const boost::shared_ptr<SingleCharRecognizer>& sub_recognizer,
                                 const common::LogisticFunction& has_solution,
                                 const common::ExponentialFunction& is_best_solution,
                                 const boost::filesystem::path& same_proba_file,
                                 const boost::filesystem::path& roviv_engine, bool skip_sub_recognizer_init);
    // Over an existing classic environment (a clone of it, owned): renormalizes only.
    RenormalizedOCREngineFromVEK(void* environment, const VEK_functions& functions);

    std::string name() const override { return "RenormalizedOCREngineFromVEK"; }
    boost::shared_ptr<OCREngine> clone(bool for_other_thread) const override;
    boost::shared_ptr<SingleCharRecognizer> clone_single_char(bool for_other_thread) const override;
    void clone(RenormalizedOCREngineFromVEK& target, bool for_other_thread) const;
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override;
    void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
              boost::shared_ptr<common::RessourcesManager>& manager) override;
    using OCREngineFromVEK::init;
    void set_debug_log_directory(const boost::filesystem::path& folder) override;
    void set_debug_mode(bool on) override;
    boost::shared_ptr<OCRResult> read(const common::Image& image, common::ProgressMonitor& progress,
                                      MetaData& metadata) const override;
    using OCREngineFromVEK::read;
    void fit_blob(BasicOCRResult& result, common::ID<Blob> blob) const;
    void reprocess_blob(const common::Image& image, BasicOCRResult& result, common::ID<Blob> blob,
                        MetaData& metadata) const;

    boost::shared_ptr<SingleCharRecognizer> subSingleCharRecongizer;
    bool skip_sub_recognizer_init = true;
    double max_renormalized_proba = kDefaultMaxRenormalizedProba;
    common::LogisticFunction has_solution {0.2, -2.6};
    common::ExponentialFunction is_best_solution {0.906, -0.08};

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

} // namespace ocr

// Turns a normalized line image into columns of "columnHeight" features each.
class SimpleFeatureExtractor3 final : public common::FeatureExtractor {
public:
    static constexpr unsigned serialization_version = 0;

    SimpleFeatureExtractor3() = default;
    explicit SimpleFeatureExtractor3(int height) : columnHeight(height) {}

    // The stored key has no digit.
    std::string name() const override { return "SimpleFeatureExtractor"; }
    boost::shared_ptr<common::FeatureExtractor> clone(bool) const override
    {
        return boost::shared_ptr<common::FeatureExtractor>(new SimpleFeatureExtractor3(*this));
    }
    int nb_features() const override { return columnHeight; }
    void extract(const common::Image& image, std::vector<double>& features,
                 common::NormalizationWarnings* warnings) const override;
    using common::FeatureExtractor::extract;
    std::vector<boost::shared_ptr<common::BasicImage>> recreate_images_from_features_vector(
        const std::vector<double>& features) const override;
    void set_debug_directory(const boost::filesystem::path&) override {}
    void set_debug_mode(bool) override {}
    void set_image_name(const std::string&) override {}

    int32_t columnHeight = 0;

    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        ar.serialize("columnHeight", columnHeight);
    }
};

class AlphabetAndOrientationEngine {
public:
    virtual ~AlphabetAndOrientationEngine() = default;
    virtual std::string name() const { return "AlphabetAndOrientationEngine"; }
    virtual std::string object_name() const = 0;
};

// The recurrent-network engine that tells a page's script and orientation.
class AlphabetAndOrientationRNNEngine : public AlphabetAndOrientationEngine {
public:
    static constexpr unsigned serialization_version = 2;

    std::string name() const override { return "AlphabetAndOrientationRNNEngine"; }
    std::string object_name() const override { return object_name_; }

    std::string object_name_ = "AlphabetAndOrientationRNNEngine";
    boost::shared_ptr<common::FeatureExtractor> extractor;
    boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor;
    boost::filesystem::path net_file_name = "net.proto";
    boost::filesystem::path weights_file_name;
    int32_t network_offset = 4;
    int32_t network_stride = 2;
    int32_t max_width_normalized_image = 10000;
    bool force_OCR_on_binary_image = true;
    bool debug = false;
    boost::filesystem::path debug_log_dir;
    std::vector<common::Alphabet> alphabets;
    int32_t nb_threads = 1;

    template <class Archive>
    void serialize(Archive& ar, unsigned version)
    {
        namespace zs = zelk_serialization;
        ar.serialize("name", object_name_)
            .serialize("extractor", zs::make_virtual_pointer(extractor))
            .serialize("segmentor", zs::make_virtual_pointer(segmentor))
            .serialize("net_file_name", net_file_name)
            .serialize("weights_file_name", weights_file_name)
            .serialize("network_offset", network_offset)
            .serialize("network_stride", network_stride)
            .serialize("max_width_normalized_image", max_width_normalized_image)
            .serialize("force_OCR_on_binary_image", force_OCR_on_binary_image)
            .serialize("debug", debug)
            .serialize("debug_log_dir", debug_log_dir)
            .serialize("alphabets", alphabets);
        if (version >= 2)
            ar.serialize("nb_threads", nb_threads);
    }
};

// ---- field lists ------------------------------------------------------------------------------

template <class Archive>
void ocr::DUVIZAZivezo::serialize(Archive& ar, unsigned version)
{
    namespace zs = zelk_serialization;
    ar.serialize("name", object_name_)
        .serialize("extractor", zs::make_virtual_pointer(extractor))
        .serialize("segmentor", zs::make_virtual_pointer(segmentor))
        .serialize("defaultWalphabet", defaultWalphabet)
        .serialize("net_file_name", net_file_name)
        .serialize("weights_file_name", weights_file_name)
        .serialize("contrast", contrast)
        .serialize("threshold", threshold)
        .serialize("smooth", smooth)
        .serialize("print_decision_graph", print_decision_graph)
        .serialize("decision_graph_file", decision_graph_file)
        .serialize("print_normalized_image", print_normalized_image)
        .serialize("print_segmented_text", print_segmented_text)
        .serialize("segmented_text_file", segmented_text_file)
        .serialize("debug_log_dir", debug_log_dir)
        .serialize("print_binarized_image", print_binarized_image)
        .serialize("binarized_image_file", binarized_image_file)
        .serialize("deskew_image", deskew_image)
        .serialize("remove_horizontal_lines", remove_horizontal_lines)
        .serialize("remove_vertical_lines", remove_vertical_lines)
        .serialize("change_image_size", change_image_size)
        .serialize("scale_factor", scale_factor)
        .serialize("print_result_as_text", print_result_as_text)
        .serialize("result_as_text_file", result_as_text_file)
        .serialize("print_result_as_dot", print_result_as_dot)
        .serialize("result_as_dot_file", result_as_dot_file)
        .serialize("add_zone_to_debug_log_dir", add_zone_to_debug_log_dir);
    if (version < 1)
        return;
    ar.serialize("main_language", main_language);
    if (version < 2)
        return;
    ar.serialize("print_activation_image", print_activation_image);
    if (version < 3)
        return;
    ar.serialize("force_OCR_on_binary_image", force_OCR_on_binary_image);
    if (version < 4)
        return;
    ar.serialize("network_offset", network_offset)
        .serialize("network_stride", network_stride)
        .serialize("lex_files", lex_files)
        .serialize("languages", languages);
    // The width came in version 6 but stands before the fields of version 5.
    if (version >= 6)
        ar.serialize("max_width_normalized_image", max_width_normalized_image);
    else if (version != 5)
        return;
    ar.serialize("use_latin_reprocessing", use_latin_reprocessing)
        .serialize("latin_recognizer_with_decision", zs::make_virtual_pointer(latin_recognizer_with_decision))
        .serialize("print_images_VEK_reprossessing", print_images_VEK_reprossessing);
    if (version >= 7)
        ar.serialize("nb_threads", nb_threads);
}

template <class Archive>
void ocr::OCREngineFromVEK::serialize(Archive& ar, unsigned version)
{
    if (version <= 3) {
        bool copy_OCR_result = false; // carries no state
        ar.serialize("copy_OCR_result", copy_OCR_result);
    }
    ar.serialize("debug_log_dir", debug_log_dir)
        .serialize("print_debug_log", print_debug_log)
        .serialize("current_char_index", current_char_index);
    if (version < 2)
        return;
    ar.serialize("concatenate_multiple_chars", concatenate_multiple_chars);
    if (version < 3)
        return;
    ar.serialize("load_english_decision", load_english_decision);
    if (version < 5)
        return;
    ar.serialize("same_proba_file", same_proba_file);
    if (version < 6)
        return;
    ar.serialize("load_asian_engine", load_asian_engine).serialize("asian_engine", asian_engine);
    if (version < 7)
        return;
    ar.serialize("load_roviv_engine", load_roviv_engine)
        .serialize("roviv_engine", roviv_engine)
        .serialize("rovivWorkdepth", rovivWorkdepth);
    if (version < 8)
        return;
    ar.serialize("page_analysis_favors_images_over_text", page_analysis_favors_images_over_text)
        .serialize("page_analysis_allows_inverted_text_in_images", page_analysis_allows_inverted_text_in_images);
    if (version < 9)
        return;
    ar.serialize("character_set", character_set);
}

template <class Archive>
void ocr::RenormalizedOCREngineFromVEK::serialize(Archive& ar, unsigned)
{
    namespace zs = zelk_serialization;
    ar.serialize("OCREngineFromVEK", static_cast<OCREngineFromVEK&>(*this))
        .serialize("subSingleCharRecongizer", zs::make_virtual_pointer(subSingleCharRecongizer))
        .serialize("skip_sub_recognizer_init", skip_sub_recognizer_init)
        .serialize("max_renormalized_proba", max_renormalized_proba)
        .serialize("has_solution", has_solution)
        .serialize("is_best_solution", is_best_solution);
}

namespace zelk_serialization {

// A character set is stored as its text form and its unrestricted mark.
template <>
struct access<common::CharacterSet> {
    template <class Archive>
    static void serialize(Archive& ar, common::CharacterSet& set, unsigned)
    {
        std::wstring values;
        bool is_full = set.is_full();
        if constexpr (!Archive::is_reader)
            values = set.to_wstring(false, false);
        ar.serialize("values", values).serialize("is_full", is_full);
        if constexpr (Archive::is_reader) {
            set.set(values, false);
            set.set_full(is_full);
        }
    }
};

} // namespace zelk_serialization
