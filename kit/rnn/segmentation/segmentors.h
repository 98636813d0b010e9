// The settings of the page segmentors that model documents store, with their defaults, class
// keys and stored field lists. Each class keeps its fields in the order its documents hold
// them; a field that an older class version lacks keeps its constructor value when read.
#pragma once

#include "segmented_text.h"
#include "text_segmentor.h"
#include "vek_segmentor.h"

#include <shared_mutex>

#include <boost/filesystem/path.hpp>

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

class NearestNeighborSegmentor : public SettingsOnlySegmentor {
public:
    static constexpr unsigned serialization_version = 2;

    NearestNeighborSegmentor();
    boost::shared_ptr<TextSegmentor> clone(bool) const override;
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

namespace ocr {

class ProjectionLineSegmentor : public ocr_rnn::SettingsOnlySegmentor {
public:
    static constexpr unsigned serialization_version = 0;

    boost::shared_ptr<ocr_rnn::TextSegmentor> clone(bool) const override;
    std::string name() const override { return "ProjectionLineSegmentor"; }
    void set_debug_log_directory(const boost::filesystem::path& folder) override { debug_log_dir_ = folder; }
    void set_debug_mode(bool on) override { print_lines = on; }
    void set_despeckle(int, int) override {}
    void set_lines_removal(bool, bool) override {}

    double in_line_ratio = 0.7;
    boost::filesystem::path debug_log_dir_;
    bool print_lines = false;

    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        ar.serialize("in_line_ratio", in_line_ratio).serialize("debug_log_dir_", debug_log_dir_)
            .serialize("print_lines", print_lines);
    }
};

} // namespace ocr

namespace ocr_rnn {

// One factory per segmentor class; each returns the segmentor with its default settings.
boost::shared_ptr<TextSegmentor> create_text_segmentor_nearest_neighbor();
boost::shared_ptr<TextSegmentor> create_vek_text_segmentor();
boost::shared_ptr<TextSegmentor> create_single_line_text_segmentor();
boost::shared_ptr<TextSegmentor> create_projection_line_text_segmentor();
boost::shared_ptr<TextSegmentor> create_sep_segmentor();

} // namespace ocr_rnn
