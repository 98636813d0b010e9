#include "analysis/page_analyses.h"

#include <typeinfo>

namespace geometric {

namespace {
constexpr int kSeparatorErosion = 8;
constexpr int kSeparatorBackgroundRadius = 2;
constexpr int kCostSampleWeight = 128;
constexpr int kEnrichmentDilations = 3;
constexpr int kEnrichmentAreaFloor = 50;

common::BasicImage& as_basic(const common::Image& image)
{
    return const_cast<common::BasicImage&>(dynamic_cast<const common::BasicImage&>(image));
}
} // namespace

// ---- text and picture separation -----------------------------------------------------------

void TextCandidateRegionSearcher::identify_candiate_text_region(const common::Image& input, common::BasicImage& output,
                                                               int erosion)
{
    output.reset(input);
    GeoMorphological::erode_x(output, erosion);
    GeoMorphological::erode_y(output, erosion);
}

bool ConnectedCompnentClassifier::find_picture_blob_via_thick_stick(const common::Image& eroded,
                                                                    BinaryConnectedComponent* component) const
{
    return component && component->is_thick_blob(eroded);
}

bool ConnectedCompnentClassifier::find_picture_blob_via_ground_disparity(const common::Image& binary,
                                                                         const common::Image& dilated,
                                                                         const common::Image& grey,
                                                                         BinaryConnectedComponent* component) const
{
    if (!component)
        return 0 < min_contrast;
    const int h = binary.height(), w = binary.width(), bw = binary.byte_width();
    long long blob = 0, background = 0;
    int nb = 0, nk = 0;
    component->for_each_run([&](const BinaryRun& r, int row) {
        const unsigned char* brow = binary.get_nth_line(row);
        const unsigned char* grow = grey.get_nth_line(row);
        for (int x = r.start; x <= r.end; ++x) {
            blob += grow[x];
            ++nb;
            if (BinaryImageOperator::in_the_blob_contour(brow, x, row, h, w, bw)) {
                const int v = BinaryImageOperator::calculate_background_average(
                    dilated.get_nth_line(row), grow, x, row, h, w, bw, kSeparatorBackgroundRadius);
                if (v != -1) {
                    background += v;
                    ++nk;
                }
            }
        }
    });
    const long long background_mean = nk ? background / nk : 0, blob_mean = nb ? blob / nb : 0;
    return background_mean - blob_mean < min_contrast;
}

void ConnectedCompnentClassifier::identify_text_connected_components(ConnectedComponentCalculator* calculator,
                                                                     const common::Image& eroded,
                                                                     const common::Image& dilated,
                                                                     const common::Image& binary,
                                                                     const common::Image& grey,
                                                                     std::list<TextBlob>& out) const
{
    for (auto* c : calculator->blobs()) {
        const int n = c->count_pixel();
        const Geobox<int> box = c->get_bounding_box();
        if (n < min_pixel_count || box.height() > max_blob_height || box.width() > max_blob_width)
            continue;
        if (find_picture_blob_via_thick_stick(eroded, c))
            continue;
        if (find_picture_blob_via_ground_disparity(binary, dilated, grey, c))
            continue;
        out.emplace_back(box, unsigned(n), c);
    }
}

TextPictureSeperator::TextPictureSeperator() : calculator(new ConnectedComponentCalculator(true, true, 10)) {}

bool TextPictureSeperator::perform_text_picture_seperation(const common::Image& grey, std::list<TextBlob>& out)
{
    common::BasicImage binary;
    SauvolaBinarization sauvola(&grey, &binary);
    sauvola.sauvola_para = sauvola_para;
    sauvola.run_binarization();
    GeoDespeckle::removeIsolatedPixel(binary, binary);
    common::BasicImage eroded, dilated;
    TextCandidateRegionSearcher::identify_candiate_text_region(binary, eroded, kSeparatorErosion);
    GeoMorphological::dilate_xy(binary, dilated);
    calculator->formulate_connected_components(binary);
    const ConnectedCompnentClassifier classifier(para);
    // The grey page is read one byte a pixel: a colour page is measured on its grey copy.
    if (grey.type() == common::IMAGE_TYPE_GREY) {
        classifier.identify_text_connected_components(calculator.get(), eroded, dilated, binary, grey, out);
    } else {
        common::BasicImage copy;
        copy.reset(grey);
        if (copy.type() == common::IMAGE_TYPE_RGB)
            copy.from_color_to_grey(true);
        if (copy.type() == common::IMAGE_TYPE_GREY)
            classifier.identify_text_connected_components(calculator.get(), eroded, dilated, binary, copy, out);
    }
    return true;
}

// ---- the three analyses --------------------------------------------------------------------

AprioriPageanalysis::AprioriPageanalysis(const common::Image* grey, common::BasicImage* work)
    : Pageanalysis(grey, work)
{
    separator.para = separation_para;
    separator.sauvola_para = sauvola_para;
    blob_filter.para = filter_para;
}

bool AprioriPageanalysis::run_page_analysis()
{
    separator.perform_text_picture_seperation(*input_image, blob_filter.regular_blobs);
    return blob_filter.select_blob_for_horizontal_vp();
}

AreaPageanalysis::AreaPageanalysis(const common::Image* binary, common::Image* work) : Pageanalysis(binary, work)
{
    blob_filter.para.min_eccentricity -= 0.025;
}

bool AreaPageanalysis::run_page_analysis()
{
    common::BasicImage& page = as_basic(*input_image);
    if (dilate_page)
        dilation.dilate_image_iterative(page);
    calculator.reset(new ConnectedComponentCalculator(true, true, 10));
    calculator->calculate_feature_blobs(page, blob_filter.regular_blobs);
    return blob_filter.select_blob_for_horizontal_vp();
}

UlvoPageanalysis::UlvoPageanalysis(const common::Image* grey, const common::Image* binary, common::Image* work)
    : Pageanalysis(binary, work), grey_image(grey)
{
}

void UlvoPageanalysis::setDocumentMargins(const std::vector<GeolineBase>& lines)
{
    if (lines.size() < margins.size())
        return;
    std::copy(lines.begin(), lines.begin() + long(margins.size()), margins.begin());
    margins_set = true;
}

bool UlvoPageanalysis::blobIsOutsideDocumentMargins(BinaryConnectedComponent* component) const
{
    const Geobox<int> box = component->get_bounding_box();
    const float cx = float(box.x_max + box.x_min) * 0.5f, cy = float(box.y_max + box.y_min) * 0.5f;
    double s[4];
    for (int k = 0; k < 4; ++k)
        s[k] = margins[size_t(k)].a * cx + margins[size_t(k)].b * cy + margins[size_t(k)].c;
    auto leaning = [&](int k) {
        const GeolineBase& l = margins[size_t(k)];
        if (!(std::fabs(l.b) > kDoubleEpsilon))
            return false;
        double t = std::atan(l.a / -l.b) * 180.0 / kPi;
        if (t < 0)
            t += 180.0;
        return t > 90.0;
    };
    if (leaning(0) ? s[0] > 0 : s[0] < 0)
        return true;
    if (leaning(1) ? s[1] < 0 : s[1] > 0)
        return true;
    return s[2] > 0 || s[3] < 0;
}

void UlvoPageanalysis::blob_classification(const common::Image& picture, const common::Image& dilated)
{
    const TextPictureSeperatorPara& sp = para.separation;
    const common::Image& binary = *input_image;
    for (auto* c : calculator->blobs()) {
        if (margins_set && blobIsOutsideDocumentMargins(c))
            continue;
        const int n = c->count_pixel();
        const Geobox<int> box = c->get_bounding_box();
        if (n < sp.min_pixel_count || box.height() > sp.max_blob_height || box.width() > sp.max_blob_width)
            continue;
        if (c->is_thick_blob(picture))
            continue;
        BinaryConnectedComponent::BlobNeighborForeBack stats;
        c->fore_back_neighbor(binary, dilated, *grey_image, sp.background_window, stats);
        const int contrast = stats.background - (sp.use_blob_mean ? stats.average : stats.foreground);
        ++textlike_count;
        if (contrast < sp.min_contrast)
            continue;
        if (!para.classify_by_cost) {
            blob_filter.regular_blobs.emplace_back(box, unsigned(n), c);
            continue;
        }
        BinaryConnectedComponent::BlobNeighborCost cost;
        c->compression_cost(binary, dilated, *grey_image, sp.background_window, stats, cost);
        const bool irregular = kCostSampleWeight * cost.background_samples + (cost.foreground_cost + cost.background_cost) >
                               cost.edge_cost * para.cost_ratio;
        (irregular ? blob_filter.irregular_blobs : blob_filter.regular_blobs).emplace_back(box, unsigned(n), c);
    }
}

void UlvoPageanalysis::enhancePotentialPicImg(common::Image& image) const
{
    common::BasicImage copy, work;
    copy.reset(*input_image);
    AreaPageanalysis area(&copy, &work);
    area.dilation.iterations = kEnrichmentDilations;
    area.blob_filter.para.area_lower_factor = 0.0f;
    area.blob_filter.para.area_floor = kEnrichmentAreaFloor;
    area.run_page_analysis();
    common::BasicImage large;
    area.obtain_irregular_text_image(large);
    GeoMorphological::or2(image, large);
}

bool UlvoPageanalysis::run_page_analysis()
{
    // A missing or colour grey page cannot be measured: the analysis refuses it.
    if (!grey_image || grey_image->type() != common::IMAGE_TYPE_GREY || !input_image ||
        input_image->type() != common::IMAGE_TYPE_BINARY || grey_image->width() != input_image->width() ||
        grey_image->height() != input_image->height())
        return true;
    common::BasicImage picture;
    picture.reset(*input_image);
    GeoMorphological::erode_x(picture, para.separation.erosion_size);
    GeoMorphological::erode_y(picture, para.separation.erosion_size);
    enhancePotentialPicImg(picture);
    common::BasicImage dilated;
    GeoMorphological::dilate_xy(*input_image, dilated);
    calculator.reset(new ConnectedComponentCalculator(true, true, 10));
    calculator->formulate_connected_components(as_basic(*input_image));
    blob_classification(picture, dilated);
    if (para.select_blobs)
        blob_filter.select_blob_for_horizontal_vp();
    return true;
}

double UlvoPageanalysis::obtain_text_percentage_among_textlike_blobs() const
{
    if (textlike_count == 0)
        return 0.0;
    return double(int(blob_filter.regular_blobs.size() + blob_filter.irregular_blobs.size())) / textlike_count;
}

} // namespace geometric
