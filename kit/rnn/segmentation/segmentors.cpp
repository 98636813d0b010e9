#include "segmentors.h"
#include "line_finder.h"

#include "base/basic_exception.h"
#include "single_line_segmentor.h"

#include <boost/make_shared.hpp>

namespace ocr_rnn {

boost::shared_ptr<common::RessourcesManager> SettingsOnlySegmentor::create_resources_manager() const
{
    return boost::make_shared<common::RessourcesManager>();
}

SegmentedText* SettingsOnlySegmentor::segment(const common::Image&, const common::Image&, const common::Language&,
                                              common::ProgressMonitor&, ocr::MetaData&) const
{
    throw common::KitError("the " + name() + " carries its settings only and cannot segment a page");
}

void NearestNeighborSegmentor::set_debug_log_directory(const boost::filesystem::path& folder)
{
    debug_directory = absolute_debug_directory(folder);
}

void NearestNeighborSegmentor::set_despeckle(int min_distance, int max_pixels)
{
    despeckle_min_distance = min_distance;
    despeckle_max_pixels = max_pixels;
}

void NearestNeighborSegmentor::set_lines_removal(bool horizontal, bool vertical)
{
    remove_horizontal_lines = horizontal;
    remove_vertical_lines = vertical;
}

SimilarityOfErosionProfileSegmentor::SimilarityOfErosionProfileSegmentor(const SimilarityOfErosionProfileSegmentor& o)
    : SettingsOnlySegmentor(o), text_direction(o.text_direction), debug_log_dir_(o.debug_log_dir_), debug(o.debug)
{
}

boost::shared_ptr<TextSegmentor> SimilarityOfErosionProfileSegmentor::clone(bool) const
{
    return boost::make_shared<SimilarityOfErosionProfileSegmentor>(*this);
}

SegmentedText* SimilarityOfErosionProfileSegmentor::segment(const common::Image& grey, const common::Image& binarized,
                                                            const common::Language& language,
                                                            common::ProgressMonitor& progress, ocr::MetaData& metadata) const
{
    segment(grey, binarized, language, progress, metadata, horizontal_result, vertical_result);
    return &horizontal_result;
}

void SimilarityOfErosionProfileSegmentor::segment(const common::Image& grey, const common::Image& binarized,
                                                  const common::Language&, common::ProgressMonitor&, ocr::MetaData&,
                                                  SegmentedText& horizontal, SegmentedText& vertical) const
{
    auto* h = dynamic_cast<BasicSegmentedText*>(&horizontal);
    auto* v = dynamic_cast<BasicSegmentedText*>(&vertical);
    if (!h || !v)
        throw common::KitError("the line finder fills only basic segmented texts");
    LineFinderSettings settings;
    settings.text_direction = text_direction;
    settings.debug = debug;
    settings.debug_log_dir = debug_log_dir_;
    settings.nb_threads = nb_threads;
    LineFinder(settings, components_mutex).segment(grey, binarized, *h, *v);
}

boost::shared_ptr<TextSegmentor> create_text_segmentor_nearest_neighbor()
{
    auto segmentor = boost::make_shared<NearestNeighborSegmentor>();
    segmentor->force_text_direction = common::RIGHT_TO_LEFT;
    return segmentor;
}

boost::shared_ptr<TextSegmentor> create_vek_text_segmentor()
{
    return boost::make_shared<VekSegmentor>();
}

boost::shared_ptr<TextSegmentor> create_single_line_text_segmentor()
{
    return boost::make_shared<ocr::SingleLineSegmentor>();
}

boost::shared_ptr<TextSegmentor> create_projection_line_text_segmentor()
{
    return boost::make_shared<ocr::ProjectionLineSegmentor>();
}

boost::shared_ptr<TextSegmentor> create_sep_segmentor()
{
    return boost::make_shared<SimilarityOfErosionProfileSegmentor>();
}

} // namespace ocr_rnn
