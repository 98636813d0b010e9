#include "analysis/page_analyses2.h"
#include "analysis/multiscale.h"

#include <typeinfo>

namespace geometric_test {

using namespace geometric;

PageAnalysisComponentFactory::PageAnalysisComponentFactory(PageAnalysisMethod method)
{
    if (method >= 1 && method <= 5)
        binarization.reset(new VanqBinarization());
}

float TextBlobCollector::obtain_mean_area(int area_floor) const
{
    float sum = 0.0f;
    int n = 0;
    for (auto& b : regular_blobs)
        if (int(b.area) > area_floor) {
            sum += float(b.area);
            ++n;
        }
    return sum / float(n);
}

static void draw_blobs(const std::list<TextBlob>& blobs, int width, int height, common::BasicImage& out)
{
    out.reset({width, height}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (auto& b : blobs)
        if (b.component)
            b.component->draw_blob_image(out);
}

void TextBlobCollector::formulate_regular_image(int width, int height, common::BasicImage& out) const
{
    draw_blobs(regular_blobs, width, height, out);
}

void TextBlobCollector::formulate_odd_image(int width, int height, common::BasicImage& out) const
{
    draw_blobs(odd_blobs, width, height, out);
}

void TextBlobCollector::obtain_regular_text_bottom_centers(std::vector<Geocoordinate<float>>& out) const
{
    out.clear();
    out.reserve(regular_blobs.size());
    for (auto& b : regular_blobs)
        out.push_back({float((b.box.x_min + b.box.x_max) * 0.5), float(b.box.y_max)});
}

void AreaPageanalysis::fetch_binary_and_gray_image(const common::BasicImage& page, common::BasicImage& binary,
                                                   common::BasicImage** grey) const
{
    *grey = nullptr;
    if (page.type() == common::IMAGE_TYPE_BINARY) {
        binary.reset(page);
        return;
    }
    if (!factory || !factory->binarization)
        return;
    factory->binarization->input_image = &page;
    factory->binarization->output_image = &binary;
    factory->binarization->run_binarization();
    factory->binarization->obtain_grayscale_img(grey);
}

void AreaPageanalysis::obtain_area_constrains_parameters(float& lower, float& upper,
                                                         const TextBlobCollector& collector) const
{
    const float m = collector.obtain_mean_area(area_floor);
    lower = area_lower_factor * m;
    upper = m * area_upper_factor;
}

void AreaPageanalysis::filter_by_area_constrains(float lower, float upper, TextBlobCollector& collector)
{
    auto& regular = collector.regular_blobs;
    for (auto it = regular.begin(); it != regular.end();) {
        const float a = float(it->area);
        if (a < lower || a > upper) {
            auto next = std::next(it);
            collector.odd_blobs.splice(collector.odd_blobs.end(), regular, it);
            it = next;
        } else {
            ++it;
        }
    }
}

void AreaPageanalysis::classify_blobs_based_on_area_constrains(TextBlobCollector& collector) const
{
    float lower, upper;
    obtain_area_constrains_parameters(lower, upper, collector);
    filter_by_area_constrains(lower, upper, collector);
}

void AreaPageanalysis::remove_text_pixels_near_image_edges(int width, int height, TextBlobCollector& collector)
{
    collector.regular_blobs.remove_if([&](const TextBlob& b) {
        return b.box.x_min == 0 || b.box.x_max == width - 1 || b.box.y_max == height - 1 || b.box.y_min == 0;
    });
}

boost::shared_ptr<TextBlobCollector> AreaPageanalysis::perform_page_analysis(const common::Image& page_image)
{
    const auto& page = dynamic_cast<const common::BasicImage&>(page_image);
    common::BasicImage local;
    common::BasicImage* working = nullptr;
    if (page.type() == common::IMAGE_TYPE_BINARY) {
        working = const_cast<common::BasicImage*>(&page);
    } else {
        common::BasicImage* grey = nullptr;
        fetch_binary_and_gray_image(page, local, &grey);
        working = &local;
    }
    if (dilation_iterations > 0 && working->type() == common::IMAGE_TYPE_BINARY) {
        GeoMorphIterativeDilation dilation;
        dilation.iterations = dilation_iterations;
        dilation.clear_padding = true;
        dilation.dilate_image_iterative(*working);
    }
    boost::shared_ptr<TextBlobCollector> collector(new TextBlobCollector());
    collector->calculator.reset(new ConnectedComponentCalculator(true, true, 10));
    if (working->type() == common::IMAGE_TYPE_BINARY)
        collector->calculator->calculate_feature_blobs(*working, collector->regular_blobs);
    classify_blobs_based_on_area_constrains(*collector);
    return collector;
}

void UlvoPageAnalysis::fetch_fat_picture_elements(const common::BasicImage& binary, common::BasicImage& out) const
{
    TextCandidateRegionSearcher::identify_candiate_text_region(binary, out, erosion_size);
}

void UlvoPageAnalysis::prepare_for_blob_analysis(const common::Image& page_image, common::BasicImage& binary,
                                                 common::BasicImage& eroded, common::BasicImage& dilated,
                                                 common::BasicImage** grey) const
{
    const auto& page = dynamic_cast<const common::BasicImage&>(page_image);
    fetch_binary_and_gray_image(page, binary, grey);
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        return;
    fetch_fat_picture_elements(binary, eroded);
    GeoMorphological::dilate_xy(binary, dilated);
}

boost::shared_ptr<TextBlobCollector> UlvoPageAnalysis::fetch_text_blobs(const common::BasicImage& binary,
                                                                        const common::BasicImage& eroded,
                                                                        const common::BasicImage& dilated,
                                                                        const common::BasicImage* grey) const
{
    boost::shared_ptr<TextBlobCollector> collector(new TextBlobCollector());
    collector->calculator.reset(new ConnectedComponentCalculator(true, true, 10));
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        return collector;
    collector->calculator->formulate_connected_components(binary);
    // Without a grey page (a black-and-white input) the contrast test is skipped.
    const bool measurable = grey && grey->type() == common::IMAGE_TYPE_GREY && grey->width() == binary.width() &&
                            grey->height() == binary.height();
    for (auto* c : collector->calculator->blobs()) {
        const int n = c->count_pixel();
        const Geobox<int> box = c->get_bounding_box();
        if (n < min_pixel_count || box.height() > max_blob_height || box.width() > max_blob_width)
            continue;
        if (c->is_thick_blob(eroded))
            continue;
        if (measurable) {
            BinaryConnectedComponent::BlobNeighborForeBack stats;
            c->fore_back_neighbor(binary, dilated, *grey, background_window, stats);
            if (stats.background - (use_blob_mean ? stats.average : stats.foreground) < min_contrast)
                continue;
        }
        collector->regular_blobs.emplace_back(box, unsigned(n), c);
    }
    return collector;
}

boost::shared_ptr<TextBlobCollector> UlvoPageAnalysis::perform_page_analysis(const common::Image& page)
{
    common::BasicImage binary, eroded, dilated;
    common::BasicImage* grey = nullptr;
    prepare_for_blob_analysis(page, binary, eroded, dilated, &grey);
    boost::shared_ptr<TextBlobCollector> collector = fetch_text_blobs(binary, eroded, dilated, grey);
    if (classify_by_area)
        classify_blobs_based_on_area_constrains(*collector);
    return collector;
}

} // namespace geometric_test
