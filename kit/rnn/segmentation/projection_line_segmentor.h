// The projection line segmentor: lines from the vertical profile of the page's connected
// components, accent rows folded into their text lines, components spanning several lines and
// lines of specks dropped; one word per line and one blob and one atom per component.
#pragma once

#include "line_of_sccs.h"
#include "segmented_text.h"
#include "text_segmentor.h"

#include "image/connected_components.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <list>
#include <memory>

namespace ocr
{

// Increasing horizontal centres ((left + right) / 2 of the component box, in integers).
struct SortConnectedComponentsRightToLeft {
    bool operator()(const common::ConnectedComponent* a, const common::ConnectedComponent* b) const;
};

class ProjectionLineSegmentor : public ocr_rnn::TextSegmentor
{
public:
    static constexpr unsigned serialization_version = 0;
    using Lines = std::list<LineOfSCCs>;

    ProjectionLineSegmentor() = default;
    // Settings only: the copy has no labelling, no lines and an empty text. It is ready when the
    // original was (init loads nothing), as the engine's clones for other threads need.
    ProjectionLineSegmentor(const ProjectionLineSegmentor& other);
    ProjectionLineSegmentor& operator=(const ProjectionLineSegmentor&) = delete;

    boost::shared_ptr<ocr_rnn::TextSegmentor> clone(bool) const override;
    void init(const boost::filesystem::path*, const boost::filesystem::path*, common::RessourcesManager&) override
    {
        initialised = true;
    }
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() const override;
    // Throws common::KitError before init, for a page whose two images differ in size and for
    // an in_line_ratio that is not a finite number.
    ocr_rnn::SegmentedText* segment(const common::Image& grey, const common::Image& binarized,
        const common::Language& language, common::ProgressMonitor& progress, MetaData& metadata) const override;
    using ocr_rnn::TextSegmentor::segment;
    std::string name() const override { return "ProjectionLineSegmentor"; }
    void set_debug_log_directory(const boost::filesystem::path& folder) override { debug_log_dir_ = folder; }
    void set_debug_mode(bool on) override { print_lines = on; }
    void set_text_direction(common::TextDirection) override { }
    void set_despeckle(int, int) override { }
    void set_lines_removal(bool, bool) override { }

    // The steps of segment, public for tests.
    void make_lines(const common::Language& language) const;
    std::vector<common::ConnectedComponent*>& new_line(double coordinate, const common::Language& language) const;
    void merge_lines_of_accents() const;
    void print_image_of_lines(const boost::filesystem::path& path) const;
    void remove_oversized_SCCs() const;
    bool is_oversized(const common::BasicBox<double>& box, Lines::const_iterator line) const;
    void remove_noise() const;
    void sort_lines() const;
    void populate_result(const common::Image& grey, const common::Image& binarized) const;

    mutable boost::shared_ptr<common::ConnectedComponentsOfImage> components;
    mutable Lines lines;
    boost::filesystem::path debug_log_dir_;
    mutable ocr_rnn::BasicSegmentedText text;
    double in_line_ratio = 0.7;
    bool print_lines = false;
    bool initialised = false; // not stored

    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar.serialize("in_line_ratio", in_line_ratio)
            .serialize("debug_log_dir_", debug_log_dir_)
            .serialize("print_lines", print_lines);
    }

private:
    boost::filesystem::path debug_path(const std::string& name) const;
};

} // namespace ocr
