#include "registration/hybrid_registration.h"
#include "analysis/multiscale.h"
#include "components/image_capi.h"
#include "include/quneimp.h"

#include <algorithm>
#include <cmath>

namespace hybrid {

using namespace geometric;

namespace {
constexpr float kMinimumSide = 10.0f;
constexpr float kMaximumElongation = 7.0f;
constexpr int kDefaultResolution = 300;
constexpr float kLowerSauvolaK = 0.1f;
const char* const kFourSampleError = "BGRA to grey level conversion nog implemented yet in common";
} // namespace

HybridRegistration::HybridRegistration() : input_image(new common::BasicImage()), owns_input_image(true) {}

HybridRegistration::HybridRegistration(common::BasicImage* image) : input_image(image), owns_input_image(false) {}

HybridRegistration::~HybridRegistration()
{
    if (owns_input_image)
        delete input_image;
}

void HybridRegistration::set_input_image(const ImageCApi& record)
{
    zelkimp::ImageCApiTransformer::transform_c_api_image_to_image(record, *input_image);
}

int HybridRegistration::working_rate(int w, int h) const
{
    int rate = 1;
    while (h > maximum_working_dimension) {
        h /= 2;
        w /= 2;
        ++rate;
    }
    while (w > maximum_working_dimension) {
        w /= 2;
        ++rate;
    }
    return rate;
}

bool HybridRegistration::obtain_downsampling_rate()
{
    downsampling_rate = working_rate(input_image->width(), input_image->height());
    return true;
}

int HybridRegistration::preprocessing()
{
    if (downsampled_image)
        return 2;
    const int w = input_image->width(), h = input_image->height();
    const float s = float(std::min(w, h)), l = float(std::max(w, h));
    if (s < kMinimumSide || l / s > kMaximumElongation)
        return -1;
    if (input_image->type() == common::IMAGE_TYPE_FOUR)
        throw Geometricexception(kFourSampleError);
    common::BasicImage grey;
    grey.reset(*input_image);
    switch (grey.type()) {
    case common::IMAGE_TYPE_BINARY:
        grey.from_binary_to_grey();
        break;
    case common::IMAGE_TYPE_RGB:
        grey.from_color_to_grey(true);
        break;
    case common::IMAGE_TYPE_GREY:
        break;
    default:
        throw Geometricexception(kFourSampleError);
    }
    downsampling_rate = working_rate(w, h);
    downsampled_image.reset(new common::BasicImage());
    if (downsampling_rate >= 2)
        ImageIntegerDownSampling::DownSamplingCombined(grey, *downsampled_image, downsampling_rate);
    else
        *downsampled_image = std::move(grey);
    return 1;
}

int HybridRegistration::return_hybrid_result(int r, bool check)
{
    const bool c = check && corner_type;
    if (r == REGISTRATION_LINE_OUTCOME)
        return 0;
    if (r == REGISTRATION_UPRIGHT) {
        if (!c)
            return 2;
        const int code = check_projective_output();
        return code == 1 ? 2 : code;
    }
    if (r < 1)
        return -1;
    return c ? check_projective_output() : 1;
}

int HybridRegistration::run_edge_searching(bool check)
{
    if (preprocessing() < 0)
        return -1;
    if (!edge_registration) {
        if (use_line_registration != 0)
            edge_registration.reset(new geometric_test::LineRegistration(
                downsampled_image.get(), hybrid_method != 0 ? geometric_test::OperationalBoundingEdgeRegistration::BINARY_EDGE
                                                            : geometric_test::OperationalBoundingEdgeRegistration::BINARY_EDGE_LINE));
        else
            edge_registration.reset(new EdgeRegistration(downsampled_image.get()));
    }
    edge_registration->para = *this;
    const int r = edge_registration->run_registration();
    edge_registration->output_type = r;
    return return_hybrid_result(r, check);
}

int HybridRegistration::run_feature_searching()
{
    if (preprocessing() < 0)
        return -1;
    if (!feature_registration)
        feature_registration.reset(new FeatureRegistration(downsampled_image.get()));
    FeatureRegistration& f = *feature_registration;
    if (downsampling_rate >= 2) {
        f.feature_para.sauvola.k = kLowerSauvolaK;
        f.feature_para.sauvola.smoothing = false;
    }
    if (edge_registration)
        f.set_previous_registration_result(*edge_registration);
    f.para = *this;
    f.feature_para.projective.registration = *this;
    const int r = f.run_registration();
    f.output_type = r;
    if (r != REGISTRATION_UPRIGHT) {
        const bool skip = f.adopt_previous_result && f.reference_points[1].y <= 1.0f;
        if (!skip && !f.obtain_corners()) {
            const bool edge_vertical = edge_registration && edge_registration->secondary_vanishing_point_info.vertical.has_vanishing_point;
            if (!f.secondary_vanishing_point_info.vertical.has_vanishing_point && !edge_vertical &&
                f.vanishing_point_info.vertical.origin != 2) {
                f.output_type = REGISTRATION_FAILED;
            } else {
                f.vanishing_point_info.vertical.has_vanishing_point = false;
                if (!f.obtain_corners())
                    f.output_type = REGISTRATION_FAILED;
            }
        }
    }
    return return_hybrid_result(f.output_type, true);
}

int HybridRegistration::run_program()
{
    corners.clear();
    corners_moved = false;
    try {
        run_edge_searching(false);
        if (hybrid_method != 0)
            return run_feature_searching();
        if (!edge_registration)
            return -1;
        edge_registration->obtain_corners();
        return return_hybrid_result(edge_registration->output_type, true);
    } catch (...) {
        return 0;
    }
}

void HybridRegistration::obtain_internal_corners()
{
    if (!corners.empty())
        return;
    const ProjectiveRegistration* source = feature_registration ? static_cast<ProjectiveRegistration*>(feature_registration.get())
                                                                : edge_registration.get();
    if (source && !source->corners.empty()) {
        corners = source->corners;
        for (auto& c : corners) {
            c.x *= float(downsampling_rate);
            c.y *= float(downsampling_rate);
        }
    }
    if (corners.empty()) {
        const float w = float(input_image->width() - 1), h = float(input_image->height() - 1);
        corners.assign({{0, 0}, {w, 0}, {w, h}, {0, h}});
    }
}

int HybridRegistration::check_projective_output()
{
    obtain_internal_corners();
    const int W = input_image->width(), H = input_image->height();
    if (corners.size() < 4)
        return geometric_test::QUADRANGLE_IMPLAUSIBLE;
    const auto& c = corners;
    if (within_the_image && (c[0].x < 0 || c[3].x < 0 || c[1].x > float(W - 1) || c[2].x > float(W - 1) ||
                             c[0].y < 0 || c[1].y < 0 || c[2].y > float(H - 1) || c[3].y > float(H - 1)))
        return geometric_test::CORNER_OUTSIDE_IMAGE;
    if (is_degenerate_quadrangle(corners, W, H) ||
        !CornerExaminer::check_constrains(corners, double(minimum_quadrilateral_angle)))
        return geometric_test::QUADRANGLE_IMPLAUSIBLE;
    if (!geometric_test::ZelkProjectiveEvaluator(input_image, &corners).is_quadrangle_large(minimum_aoi_area))
        return geometric_test::QUADRANGLE_TOO_SMALL;
    int w = 0, h = 0;
    Obtain_output_dimension(corners, &w, &h, nullptr, nullptr);
    return std::max(double(w) / W, double(h) / H) > minimum_largest_dimension_percentage_threshold
               ? 1
               : geometric_test::STRAIGHTENED_TOO_SMALL;
}

bool HybridRegistration::obtain_four_corners(ControlPointCorners& out)
{
    obtain_internal_corners();
    if (corners.size() < 4)
        return false;
    corners_to_control_points(corners, out);
    return true;
}

void HybridRegistration::reset_four_corners(const ControlPointCorners& given)
{
    corners_moved = !corners.empty();
    if (ControlPointsTransformer<float>::is_control_points_equal(given, corners)) {
        corners_moved = false;
        return;
    }
    corners = control_points_to_corners(given);
}

void HybridRegistration::obtain_corrected_img_dimension(int& width, int& height) const
{
    width = height = 0;
    if (corners.size() >= 4)
        Obtain_output_dimension(corners, &width, &height, nullptr, nullptr);
}

void HybridRegistration::obtain_corrected_img_dimension(const Corners& given, int& width, int& height)
{
    corners = given;
    obtain_corrected_img_dimension(width, height);
}

void HybridRegistration::obtain_corrected_downsampled_img_dimension(int& width, int& height)
{
    if (!downsampled_image) {
        width = input_image->width();
        height = input_image->height();
        return;
    }
    obtain_internal_corners();
    Corners reduced = corners;
    for (auto& c : reduced) {
        c.x /= float(downsampling_rate);
        c.y /= float(downsampling_rate);
    }
    Obtain_output_dimension(reduced, &width, &height, nullptr, nullptr);
}

bool HybridRegistration::perform_correction(common::BasicImage& output)
{
    const common::ImageType type = input_image->type();
    const int bands = type == common::IMAGE_TYPE_RGB ? 3 : (type == common::IMAGE_TYPE_GREY ? 1 : 0);
    ProjectiveCorrection warp(input_image, &output);
    obtain_internal_corners();
    if (filling_color) {
        for (int k = 0; k < bands; ++k)
            warp.filling_color[size_t(k)] = filling_color[k];
        warp.filling_mode = 0;
    } else if (corners_moved && bands > 0) {
        const int W = input_image->width(), H = input_image->height();
        std::vector<unsigned char> samples;
        for (auto& c : corners)
            if (c.x >= 0 && c.x < W && c.y >= 0 && c.y < H) {
                const unsigned char* p = input_image->get_nth_line(int(c.y)) + bands * int(c.x);
                samples.insert(samples.end(), p, p + bands);
            }
        if (!samples.empty()) {
            if (bands == 1) {
                warp.filling_color[0] = *std::max_element(samples.begin(), samples.end());
            } else {
                common::BasicImage row(samples.data(), {int(samples.size() / 3), 1}, common::IMAGE_TYPE_RGB, 300, 300);
                const unsigned packed = row.get_max_value_rgb();
                for (int k = 0; k < 3; ++k)
                    warp.filling_color[size_t(k)] = uint8_t((packed >> (8 * k)) & 0xFF);
            }
            warp.filling_mode = 0;
        }
    }
    warp.set_control_points(corners);
    return warp.run_correction();
}

bool HybridRegistration::perform_correction_on_downsampled_gray_image(common::BasicImage& output)
{
    if (!downsampled_image)
        return false;
    ProjectiveCorrection warp(downsampled_image.get(), &output);
    obtain_internal_corners();
    Corners reduced = corners;
    for (auto& c : reduced) {
        c.x /= float(downsampling_rate);
        c.y /= float(downsampling_rate);
    }
    warp.set_control_points(reduced);
    return warp.run_correction();
}

bool HybridRegistration::obtain_binarized_corrected_image(const common::Image& source,
                                                          common::BasicImage& destination) const
{
    if (binarization_method != 0) {
        VanqBinarization vanq(&source, &destination);
        vanq.sauvola_k = binarization_k;
        return vanq.run_binarization();
    }
    SauvolaBinarization sauvola(&source, &destination);
    sauvola.sauvola_para.k = binarization_k;
    sauvola.sauvola_para.window_size = binarization_window;
    return sauvola.run_binarization();
}

int HybridRegistration::estimate_spatial_resolution()
{
    if (feature_registration && feature_registration->page_analysis)
        return feature_registration->page_analysis->obtain_spatial_resolution() * downsampling_rate;
    if (!downsampled_image)
        return kDefaultResolution;
    AprioriPageanalysis analysis(downsampled_image.get(), nullptr);
    if (!analysis.run_page_analysis())
        return kDefaultResolution;
    return analysis.obtain_spatial_resolution() * downsampling_rate;
}

int HybridRegistration::estimate_spatial_resolution(const common::Image& image) const
{
    if (image.type() == common::IMAGE_TYPE_GREY) {
        AprioriPageanalysis analysis(&image, nullptr);
        return analysis.run_page_analysis() ? analysis.obtain_spatial_resolution() : kDefaultResolution;
    }
    if (image.type() == common::IMAGE_TYPE_RGB) {
        common::BasicImage grey;
        grey.create_normalized_grey_level_from_rgb(image);
        AprioriPageanalysis analysis(&grey, nullptr);
        return analysis.run_page_analysis() ? analysis.obtain_spatial_resolution() : kDefaultResolution;
    }
    if (image.type() == common::IMAGE_TYPE_BINARY) {
        // The area analysis thickens its page: it works on a copy, never on the caller's pixels.
        common::BasicImage copy;
        copy.reset(image);
        AreaPageanalysis analysis(&copy, nullptr);
        return analysis.run_page_analysis() ? analysis.obtain_spatial_resolution() : kDefaultResolution;
    }
    return kDefaultResolution;
}

void HybridRegistration::obtain_vanishing_points(VanishingPointHorVerInfo& info) const
{
    const ProjectiveRegistration* source = feature_registration ? static_cast<ProjectiveRegistration*>(feature_registration.get())
                                                                : edge_registration.get();
    if (source)
        info = source->vanishing_point_info;
    for (auto* b : {&info.horizontal, &info.vertical}) {
        b->point.x *= double(downsampling_rate);
        b->point.y *= double(downsampling_rate);
    }
}

} // namespace hybrid

namespace geometric_test {

ProjectiveCorrectionCornerDetectionEnginee::ProjectiveCorrectionCornerDetectionEnginee(EdgeRegistrationMethod m)
    : mode(m)
{
    auto factory = [](EdgeRegistrationMethod k) { return boost::shared_ptr<BoundingCornerFactory>(new BoundingCornerFactory(k)); };
    switch (m) {
    case EDGE_PIPELINE:
        break;
    case EDGE_COMBINED:
        registration.reset(new CombinedBoundingEdgeRegistration({factory(EDGE_CANNY_HOUGH), factory(EDGE_OTSU_HOUGH)}));
        break;
    case EDGE_OPERATIONAL:
        registration.reset(new OperationalBoundingEdgeRegistration());
        break;
    case EDGE_OPERATIONAL_LINES:
        registration.reset(new OperationalBoundingEdgeRegistration(OperationalBoundingEdgeRegistration::LINE));
        break;
    default:
        registration.reset(new BoundingEdgeRegistration(factory(m)));
        break;
    }
}

int ProjectiveCorrectionCornerDetectionEnginee::perform_corner_detection(const common::Image& image,
                                                                         ControlPointCorners& out)
{
    const float w = float(image.width() - 1), h = float(image.height() - 1);
    Corners corners{{0, 0}, {w, 0}, {w, h}, {0, h}};
    if (registration) {
        const int r = registration->run_projective_registration(image, corners);
        if (corners.size() >= 4) {
            // A registration can leave corners of no number (sides that never meet) or far off
            // any page: none was found, and the caller's corners stay.
            constexpr float kFarthestCorner = float(1 << 30);
            const auto placeable = [](const geometric::Geocoordinate<float>& c) {
                return std::abs(c.x) <= kFarthestCorner && std::abs(c.y) <= kFarthestCorner;
            };
            if (!std::all_of(corners.begin(), corners.begin() + 4, placeable))
                return CORNERS_NOT_FOUND;
            geometric::corners_to_control_points(corners, out);
        }
        return r;
    }
    auto& basic = const_cast<common::BasicImage&>(dynamic_cast<const common::BasicImage&>(image));
    hybrid::HybridRegistration pipeline(&basic);
    pipeline.use_line_registration = 0;
    const int r = pipeline.run_edge_searching(false);
    if ((r == 1 || r == 2) && pipeline.obtain_four_corners(out))
        return CORNERS_FOUND;
    geometric::corners_to_control_points(corners, out);
    return CORNERS_NOT_FOUND;
}

} // namespace geometric_test

namespace geometric {

void QualityEvaluator::calculate_local_qualities_imp(const common::Image&, const common::Image*, int, int,
                                                     std::vector<double>&)
{
    throw Geometricexception("not implemented yet");
}

void QualityEvaluator::calculate_local_qualities(const common::Image&, const common::Image*, int, int,
                                                 std::vector<double>&)
{
    throw Geometricexception("not implemented yet");
}

void QualityEvaluator::createDocumentMarginsFromCorners(const Corners& c)
{
    if (c.size() < 4)
        return;
    has_document_margins = true;
    auto through = [](const Geocoordinate<float>& p, const Geocoordinate<float>& q) -> GeolineBase {
        if (std::fabs(p.x - q.x) <= float(kFloatEpsilon))
            return {1.0, 0.0, -double(p.x)};
        const double m = double(p.y - q.y) / double(p.x - q.x);
        return {m, -1.0, q.y - q.x * m};
    };
    document_margins = {through(c[0], c[3]), through(c[1], c[2]), through(c[0], c[1]), through(c[2], c[3])};
}

void QualityEvaluator::resetDocumentMargins()
{
    has_document_margins = false;
    document_margins.clear();
}

boost::shared_ptr<common::BasicImage> QualityEvaluator::preprocessing_quality_assessment(const common::Image& image) const
{
    // Four-sample pictures have no rows to copy.
    if (image.type() != common::IMAGE_TYPE_RGB && image.type() != common::IMAGE_TYPE_GREY &&
        image.type() != common::IMAGE_TYPE_BINARY)
        throw Geometricexception("BGRA to grey level conversion nog implemented yet in common");
    boost::shared_ptr<common::BasicImage> copy(new common::BasicImage());
    copy->reset(image);
    if (copy->type() == common::IMAGE_TYPE_RGB)
        copy->from_color_to_grey(true);
    if (downsample_rate == 2) {
        ImageIntegerDownSampling::DownSampling2(*copy);
    } else if (downsample_rate >= 3) {
        boost::shared_ptr<common::BasicImage> reduced(new common::BasicImage());
        ImageIntegerDownSampling::DownSamplingCombined(*copy, *reduced, downsample_rate);
        copy = reduced;
    }
    if (aoi_region == AOI_CENTRAL) {
        boost::shared_ptr<common::BasicImage> patch(new common::BasicImage());
        ImageOperator::fetch_image_patch_central(*copy, 0.25, *patch);
        return patch;
    }
    return copy;
}

double QualityEvaluator::calculate_global_quality(const common::Image& image, const common::Image* binary)
{
    const boost::shared_ptr<common::BasicImage> prepared = preprocessing_quality_assessment(image);
    return calculate_global_quality_imp(*prepared, binary);
}

BlobQuality::BlobQuality(QualityAssessMethod method, AOIRegion region, int, int)
    : QualityEvaluator(method, region), min_fore_back_disparity(method == QUALITY_BLOBS_NO_DISPARITY ? 0 : 30)
{
}

double BlobQuality::calculate_global_quality_imp(const common::Image& image, const common::Image* binary)
{
    constexpr size_t kMinimumNormalBlobs = 4;
    constexpr double kMinimumTextShare = 0.1;
    common::BasicImage working;
    working.reset(image);
    common::BasicImage own_binary;
    if (!binary) {
        BinarizationEnginee engine(&working, &own_binary, BinarizationMethod(binarization_method));
        engine.perfomr_binarization();
        binary = &own_binary;
    }
    UlvoPageanalysis analysis(&working, binary, nullptr);
    analysis.para.separation.min_contrast = min_fore_back_disparity;
    analysis.para.cost_ratio = compression_threshold;
    if (has_document_margins)
        analysis.setDocumentMargins(document_margins);
    analysis.para.select_blobs = false;
    analysis.para.classify_by_cost = true;
    analysis.run_page_analysis();
    const size_t n = analysis.blob_filter.regular_blobs.size(), k = analysis.blob_filter.irregular_blobs.size();
    if (n < kMinimumNormalBlobs || (quality_method != QUALITY_BLOBS && quality_method != QUALITY_BLOBS_NO_DISPARITY) ||
        !(analysis.obtain_text_percentage_among_textlike_blobs() > kMinimumTextShare))
        return 0.0;
    return double(n) / double(n + k);
}

} // namespace geometric
