// The settings of the page segmentors that model documents store, with their defaults, class
// keys and stored field lists. Each class keeps its fields in the order its documents hold
// them; a field that an older class version lacks keeps its constructor value when read.
#pragma once

#include "projection_line_segmentor.h"
#include "segmented_text.h"
#include "text_segmentor.h"
#include "vek_segmentor.h"
#include "result/function_fits.h"

#include <shared_mutex>

#include <boost/filesystem/path.hpp>

struct prepro_functions;

namespace ocr_rnn {

// The segmentors below carry their settings only: their segment refuses with a KitError.
class SettingsOnlySegmentor : public TextSegmentor {
public:
    void init(const boost::filesystem::path*, const boost::filesystem::path*, common::RessourcesManager&) override {}
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() const override;
    SegmentedText* segment(const common::Image& grey, const common::Image& binarized, const common::Language& language,
                           common::ProgressMonitor& progress, ocr::MetaData& metadata) const override;
    using TextSegmentor::segment;
};

struct DensityTreeNode;
struct BoundingBoxTreeNode;
class DensityTree;
class BoundingBoxTree;
template <class>
class ParagraphCuttingTree2;
template <class>
class BestFirstCutTree;
template <class>
class LineCuttingTree;
template <class>
class WordCuttingTree;
template <class>
class GenericOneLevelSegmentor;
using PageSegmentor = GenericOneLevelSegmentor<BestFirstCutTree<ParagraphCuttingTree2<DensityTree>>>;
using LineSegmentor = GenericOneLevelSegmentor<LineCuttingTree<BoundingBoxTree>>;
using WordSegmentor = GenericOneLevelSegmentor<WordCuttingTree<BoundingBoxTree>>;
using PageNodeId = common::ID<DensityTreeNode>;
using LineNodeId = common::ID<BoundingBoxTreeNode>;
using LanguageTag = int32_t;
enum LineOrColumn : int32_t;

// Holds the area weight of the density tree, shared by every clone initialised with it.
class NearestNeighborRessourcesManager : public common::RessourcesManager {
public:
    std::string name() const override { return "NearestNeighborRessourcesManager"; }
    // The function loaded first, whatever path later calls give; throws a common::DocumentError when
    // the file does not exist and the loader's error when it cannot be read.
    boost::shared_ptr<const common::FastPowerFunction> get_or_create_fast_power_function(const boost::filesystem::path& path);

    boost::shared_ptr<const common::FastPowerFunction> fast_power_function;
};

// Bottom-up page segmentation: atoms clustered by ink density into lines (or columns), the cut
// repaired, each line re-extracted and cut into words with a lattice of blobs.
class NearestNeighborSegmentor : public TextSegmentor {
public:
    static constexpr unsigned serialization_version = 2;

    NearestNeighborSegmentor();
    NearestNeighborSegmentor(const boost::filesystem::path& fast_power_file, const std::vector<boost::filesystem::path>& folders);
    NearestNeighborSegmentor(const NearestNeighborSegmentor& other);
    NearestNeighborSegmentor& operator=(const NearestNeighborSegmentor&) = delete;
    boost::shared_ptr<TextSegmentor> clone(bool) const override;
    void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
              common::RessourcesManager& manager) override;
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() const override;
    SegmentedText* segment(const common::Image& grey, const common::Image& binarized, const common::Language& language,
                           common::ProgressMonitor& progress, ocr::MetaData& metadata) const override;
    using TextSegmentor::segment;
    std::string name() const override { return "NearestNeighborSegmentor"; }
    void set_debug_log_directory(const boost::filesystem::path& folder) override;
    void set_text_direction(common::TextDirection direction) override { force_text_direction = direction; }
    void set_despeckle(int min_distance, int max_pixels) override;
    void set_lines_removal(bool horizontal, bool vertical) override;

    bool print_lines_or_not = false;
    boost::filesystem::path file_path_for_lines;
    bool print_columns = false;
    boost::filesystem::path file_path_for_columns;
    bool print_words_or_not = false;
    boost::filesystem::path file_path_for_words;
    bool print_blobs_or_not = false;
    boost::filesystem::path file_path_for_blobs;
    boost::filesystem::path debug_directory;
    int32_t force_text_direction = common::AUTOMATIC;
    bool print_transformed_image = false;
    int32_t max_nb_atoms_per_blob = 4;
    double max_blob_width_height_ratio = 2.5;
    bool readColumnsFromRightToLeft = true;
    bool print_binary_image_blobs_in_color = false;
    boost::filesystem::path file_fast_invert_x_power_y = "fast_invert_x_power_y.bin";
    int32_t despeckle_min_distance = 0;
    int32_t despeckle_max_pixels = 0;
    bool remove_horizontal_lines = true;
    bool remove_vertical_lines = true;
    boost::shared_ptr<const common::FastPowerFunction> fast_power_function; // set by init
    // The pre-processing module's functions (rule removal, despeckle) the line re-extraction
    // cleans with; set by init, null when the module cannot be loaded (the re-extraction then
    // refuses).
    const prepro_functions* prepro = nullptr;
    mutable common::TextDirection detected_text_direction = common::LEFT_TO_RIGTH;
    mutable BasicSegmentedText text;
    // Line and column costs of the last automatic choice.
    mutable std::pair<double, double> last_costs{0, 0};

    // Steps of the page pipeline (segment calls them).
    void configure_lines(PageSegmentor& page, LanguageTag language) const;
    void configure_columns(PageSegmentor& page, LanguageTag language) const;
    void create_atoms(const common::Image& binarized, PageSegmentor& page) const;
    void create_segmentor_lines(PageSegmentor& lines, const common::Image& binarized, LanguageTag language,
                                ocr::MetaData& metadata) const;
    void create_segmentor_columns(PageSegmentor& columns, const common::Image& binarized, LanguageTag language,
                                  ocr::MetaData& metadata, const PageSegmentor* source) const;
    PageSegmentor* create_segmentor_autodetect_mode(PageSegmentor& lines, PageSegmentor& columns,
                                                    const common::Image& binarized, LanguageTag language,
                                                    ocr::MetaData& metadata) const;
    void push_atoms(const PageSegmentor& source, PageNodeId node, PageSegmentor& target) const;
    int segment_line(PageNodeId node, PageSegmentor& page, double p, std::vector<int>& out, LineOrColumn loc,
                     LanguageTag language, std::vector<common::ID<BasicSegmentedAtom>>& release, int depth) const;
    int push_and_recompute_atoms(const PageSegmentor& page, PageNodeId node, LineSegmentor& words,
                                 BasicSegmentedLine& line, LineOrColumn loc,
                                 std::vector<common::ID<BasicSegmentedAtom>>& release) const;
    void segment_word(LineNodeId node, LineSegmentor& words, std::vector<int>& out, LineOrColumn loc) const;
    void release_atoms(std::vector<common::ID<BasicSegmentedAtom>>& atoms) const;

    // The blob lattice of one word over a word cutting tree (the page pipeline blobs words with
    // the one-dimension word segmentor instead): a blob for the node with probability (1 - c) p,
    // c the node's cut probability, and when c > 0 the children's lattices as its alternate.
    // The ids of the blobs that end the node's lattice are appended to `out`.
    void segment_blob(LineNodeId node, WordSegmentor& blobs, double p, std::vector<int>& out, int depth = 0) const;
    void create_blob_image(const WordSegmentor& blobs, LineNodeId node, BasicSegmentedBlob& blob) const;
    void push_blob_atoms(const WordSegmentor& blobs, LineNodeId node, BasicSegmentedBlob& blob) const;
    // A word's picture from the atoms of a line-tree node.
    boost::shared_ptr<common::BasicImage> create_word_image(const LineSegmentor& words, LineNodeId node) const;

    template <class Archive>
    void serialize(Archive& ar, unsigned version)
    {
        ar.serialize("print_lines_or_not", print_lines_or_not)
            .serialize("file_path_for_lines", file_path_for_lines)
            .serialize("print_columns", print_columns)
            .serialize("file_path_for_columns", file_path_for_columns)
            .serialize("print_words_or_not", print_words_or_not)
            .serialize("file_path_for_words", file_path_for_words)
            .serialize("print_blobs_or_not", print_blobs_or_not)
            .serialize("file_path_for_blobs", file_path_for_blobs)
            .serialize("debug_directory", debug_directory)
            .serialize("force_text_direction", force_text_direction)
            .serialize("print_transformed_image", print_transformed_image)
            .serialize("max_nb_atoms_per_blob", max_nb_atoms_per_blob)
            .serialize("max_blob_width_height_ratio", max_blob_width_height_ratio)
            .serialize("readColumnsFromRightToLeft", readColumnsFromRightToLeft)
            .serialize("print_binary_image_blobs_in_color", print_binary_image_blobs_in_color)
            .serialize("file_fast_invert_x_power_y", file_fast_invert_x_power_y);
        if (version < 2)
            return;
        ar.serialize("despeckle_min_distance", despeckle_min_distance)
            .serialize("despeckle_max_pixels", despeckle_max_pixels)
            .serialize("remove_horizontal_lines", remove_horizontal_lines)
            .serialize("remove_vertical_lines", remove_vertical_lines);
    }
};

// The erosion-profile line finder (kit/rnn/linefind) behind the segmentor interface.
class SimilarityOfErosionProfileSegmentor : public SettingsOnlySegmentor {
public:
    static constexpr unsigned serialization_version = 0;

    SimilarityOfErosionProfileSegmentor() = default;
    // Settings only: a copy starts with one thread, empty texts and its own lock.
    SimilarityOfErosionProfileSegmentor(const SimilarityOfErosionProfileSegmentor& other);
    SimilarityOfErosionProfileSegmentor& operator=(const SimilarityOfErosionProfileSegmentor&) = delete;

    boost::shared_ptr<TextSegmentor> clone(bool) const override;
    SegmentedText* segment(const common::Image& grey, const common::Image& binarized, const common::Language& language,
                           common::ProgressMonitor& progress, ocr::MetaData& metadata) const override;
    // Both texts must be BasicSegmentedText; the second is filled only when the direction is 3.
    void segment(const common::Image& grey, const common::Image& binarized, const common::Language& language,
                 common::ProgressMonitor& progress, ocr::MetaData& metadata, SegmentedText& horizontal,
                 SegmentedText& vertical) const override;
    std::string name() const override { return "SimilarityOfErosionProfileSegmentor"; }
    void set_debug_log_directory(const boost::filesystem::path& folder) override { debug_log_dir_ = folder; }
    void set_debug_mode(bool on) override { debug = on; }
    void set_text_direction(common::TextDirection direction) override { text_direction = direction; }
    void set_despeckle(int, int) override {}
    void set_lines_removal(bool, bool) override {}
    void set_nb_threads(int n) override { nb_threads = n; }

    int32_t text_direction = common::LEFT_TO_RIGTH;
    boost::filesystem::path debug_log_dir_;
    bool debug = false;
    int nb_threads = 1; // not stored
    mutable BasicSegmentedText horizontal_result;
    mutable BasicSegmentedText vertical_result;
    mutable std::shared_mutex components_mutex; // shared component sets of concurrent jobs

    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        ar.serialize("text_direction", text_direction).serialize("debug_log_dir_", debug_log_dir_).serialize("debug", debug);
    }
};

} // namespace ocr_rnn


namespace ocr_rnn {

// One factory per segmentor class; each returns the segmentor with its default settings.
boost::shared_ptr<TextSegmentor> create_text_segmentor_nearest_neighbor();
boost::shared_ptr<TextSegmentor> create_vek_text_segmentor();
boost::shared_ptr<TextSegmentor> create_single_line_text_segmentor();
boost::shared_ptr<TextSegmentor> create_projection_line_text_segmentor();
boost::shared_ptr<TextSegmentor> create_sep_segmentor();

} // namespace ocr_rnn
