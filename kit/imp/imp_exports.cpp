// The corrector, corner-search engine and image-quality evaluator behind opaque handles, and the
// version texts. Every function checks its handle and records first and catches everything:
// no exception leaves the module.
#include "components/handle_registry.h"
#include "components/image_capi.h"
#include "corners/corner_preprocessing.h"
#include "registration/hybrid_registration.h"

#include <algorithm>

using hybrid::HybridRegistration;
using zelkimp::HandleKind;

namespace {

constexpr int kInterfaceFailure = 3;
constexpr int kEngineFailure = -1;
constexpr double kRefusedRating = -1.0;
constexpr float kMinimumAoiStep = 0.001f;
constexpr int kDefaultWindow = 3;
constexpr int kDefaultResolution = 300;

#ifndef QUNEIMP_VERSION
#define QUNEIMP_VERSION "0.1.0"
#endif
#ifndef QUNEIMP_GIT_BRANCH
#define QUNEIMP_GIT_BRANCH "unknown"
#endif
#ifndef QUNEIMP_GIT_SHA
#define QUNEIMP_GIT_SHA "0000000000000000000000000000000000000000"
#endif

HybridRegistration* corrector_of(void* handle)
{
    return zelkimp::checked_handle<HybridRegistration>(handle, HandleKind::Corrector);
}

geometric_test::ProjectiveCorrectionCornerDetectionEnginee* engine_of(void* handle)
{
    return zelkimp::checked_handle<geometric_test::ProjectiveCorrectionCornerDetectionEnginee>(
        handle, HandleKind::CornerSearchEngine);
}

geometric::BlobQuality* evaluator_of(void* handle)
{
    return zelkimp::checked_handle<geometric::BlobQuality>(handle, HandleKind::QualityEvaluator);
}

bool wrap(const ImageCApi* record, common::BasicImage& image)
{
    if (!zelkimp::is_valid_record(record))
        return false;
    zelkimp::ImageCApiTransformer::transform_c_api_image_to_image(*record, image);
    return true;
}

int interface_code(int code) { return code == -1 ? kInterfaceFailure : code; }

} // namespace

extern "C" {

// ---- corrector -----------------------------------------------------------------------------

void* corrector_create(void)
{
    try {
        auto* c = new HybridRegistration();
        zelkimp::register_handle(c, HandleKind::Corrector);
        return c;
    } catch (...) {
        return nullptr;
    }
}

void set_registration_method(void* h, int m)
{
    if (auto* c = corrector_of(h))
        c->hybrid_method = m > 0 ? 1 : 0;
}

void set_angle_disparity(void* h, float horizontal, float vertical)
{
    if (auto* c = corrector_of(h)) {
        c->horizontal_angle_disparity = horizontal;
        c->vertical_angle_disparity = vertical;
    }
}

void set_minimum_quadrilateral_angle(void* h, float a)
{
    if (auto* c = corrector_of(h))
        c->minimum_quadrilateral_angle = a;
}

void set_minimum_largest_dimension_percentage_threshold(void* h, float t)
{
    if (auto* c = corrector_of(h))
        c->minimum_largest_dimension_percentage_threshold = double(t);
}

void set_within_the_image(void* h)
{
    if (auto* c = corrector_of(h))
        c->within_the_image = true;
}

void set_binarization_method(void* h, int m)
{
    if (auto* c = corrector_of(h))
        c->binarization_method = std::clamp(m, 0, 1);
}

void set_binarization_k(void* h, float k)
{
    if (auto* c = corrector_of(h))
        c->binarization_k = k < 0.0f ? 0.01f : (k > 1.0f ? 0.99f : k);
}

void set_binarization_window(void* h, int w)
{
    if (auto* c = corrector_of(h))
        c->binarization_window = w <= 0 ? kDefaultWindow : w;
}

void set_corner_type(void* h, int t)
{
    if (auto* c = corrector_of(h))
        c->set_corner_type(t == 1);
}

void set_filling_color(void* h, unsigned char* color)
{
    if (auto* c = corrector_of(h); c && color)
        c->set_filling_color(color);
}

void set_minimum_aoi_area(void* h, float r)
{
    if (auto* c = corrector_of(h); c && r > kMinimumAoiStep)
        c->minimum_aoi_area = r;
}

int run_projective_correction(void* h, const ImageCApi* image)
{
    auto* c = corrector_of(h);
    if (!c || !zelkimp::is_valid_record(image))
        return kInterfaceFailure;
    try {
        c->set_input_image(*image);
        return interface_code(c->run_program());
    } catch (...) {
        return 0;
    }
}

int run_edge_searching(void* h, const ImageCApi* image)
{
    auto* c = corrector_of(h);
    if (!c || !zelkimp::is_valid_record(image))
        return kInterfaceFailure;
    try {
        c->set_input_image(*image);
        return interface_code(c->run_edge_searching(true));
    } catch (...) {
        return 0;
    }
}

int run_feature_searching(void* h)
{
    auto* c = corrector_of(h);
    // The feature search starts from an edge search on this corrector's image.
    if (!c || !c->edge_registration)
        return kInterfaceFailure;
    try {
        return interface_code(c->run_feature_searching());
    } catch (...) {
        return 0;
    }
}

void obtain_four_corners(void* h, ControlPointCorners* corners)
{
    auto* c = corrector_of(h);
    if (!c || !corners)
        return;
    try {
        c->obtain_four_corners(*corners);
    } catch (...) {
    }
}

void obtain_vanishing_point(void* h, VanishingPointCApi* points)
{
    auto* c = corrector_of(h);
    if (!c || !points)
        return;
    try {
        geometric::VanishingPointHorVerInfo info;
        c->obtain_vanishing_points(info);
        auto fill = [](VanishingPointBlockCApi& out, const geometric::VanishingPointInfo& in) {
            out.has_vanishing_point = in.has_vanishing_point ? 1 : 0;
            out.x = in.point.x;
            out.y = in.point.y;
            out.is_parallel = in.is_parallel ? 1 : 0;
            out.angle = in.angle;
        };
        fill(points->horizontal, info.horizontal);
        fill(points->vertical, info.vertical);
    } catch (...) {
    }
}

void estimate_spatial_resolution(void* h, const ImageCApi* image, int* dpi)
{
    auto* c = corrector_of(h);
    if (!c || !dpi)
        return;
    *dpi = kDefaultResolution;
    try {
        if (zelkimp::is_valid_record(image) && image->pixels == c->input_image->image()) {
            *dpi = c->estimate_spatial_resolution();
            return;
        }
        common::BasicImage wrapped;
        if (wrap(image, wrapped))
            *dpi = c->estimate_spatial_resolution(wrapped);
    } catch (...) {
        *dpi = kDefaultResolution;
    }
}

void reset_four_corners(void* h, const ControlPointCorners* corners)
{
    if (auto* c = corrector_of(h); c && corners)
        c->reset_four_corners(*corners);
}

void obtain_corrected_img_dimension(void* h, int* width, int* height)
{
    auto* c = corrector_of(h);
    if (!c || !width || !height)
        return;
    // Before any corners exist the whole image is the page.
    if (c->corners.empty() && c->input_image->width() > 0)
        c->obtain_internal_corners();
    c->obtain_corrected_img_dimension(*width, *height);
}

void obtain_corrected_img_dimension_given_corners(void* h, const ControlPointCorners* corners, int* width,
                                                  int* height)
{
    auto* c = corrector_of(h);
    if (!c || !corners || !width || !height)
        return;
    c->reset_four_corners(*corners);
    c->obtain_corrected_img_dimension(*width, *height);
}

void obtain_downsampled_corrected_img_dimension(void* h, int* width, int* height)
{
    auto* c = corrector_of(h);
    if (!c || !width || !height)
        return;
    try {
        c->obtain_corrected_downsampled_img_dimension(*width, *height);
    } catch (...) {
    }
}

void obtain_corrected_image(void* h, ImageCApi* output)
{
    auto* c = corrector_of(h);
    common::BasicImage out;
    if (!c || !wrap(output, out) || !c->input_image->image())
        return;
    try {
        c->perform_correction(out);
    } catch (...) {
    }
}

void obtain_corrected_image_given_corners(void* h, const ImageCApi* input, const ControlPointCorners* corners,
                                          ImageCApi* output)
{
    auto* c = corrector_of(h);
    common::BasicImage out;
    if (!c || !corners || !zelkimp::is_valid_record(input) || !wrap(output, out))
        return;
    try {
        c->set_input_image(*input);
        c->reset_four_corners(*corners);
        c->perform_correction(out);
    } catch (...) {
    }
}

void obtain_downsampled_corrected_image(void* h, ImageCApi* output)
{
    auto* c = corrector_of(h);
    common::BasicImage out;
    if (!c || !wrap(output, out))
        return;
    try {
        c->perform_correction_on_downsampled_gray_image(out);
    } catch (...) {
    }
}

void obtain_binarized_corrected_image(void* h, const ImageCApi* source, ImageCApi* destination)
{
    auto* c = corrector_of(h);
    common::BasicImage in, out;
    if (!c || !wrap(source, in) || !wrap(destination, out))
        return;
    // The black-and-white page is written into the caller's buffer only when that buffer is
    // a bitonal page of the source's size.
    if (out.type() != common::IMAGE_TYPE_BINARY || out.width() != in.width() || out.height() != in.height())
        return;
    try {
        common::BasicImage result;
        c->obtain_binarized_corrected_image(in, result);
        if (result.type() == common::IMAGE_TYPE_BINARY && result.buffer_size() == out.buffer_size())
            std::copy(result.image(), result.image() + result.buffer_size(), out.image());
    } catch (...) {
    }
}

void destroy_corrector(void* h)
{
    if (zelkimp::unregister_handle(h, HandleKind::Corrector))
        delete static_cast<HybridRegistration*>(h);
}

const char* zelkimp_get_version_number(void) { return "version of library: " QUNEIMP_VERSION; }
const char* zelkimp_get_branch_name(void) { return "git branch: " QUNEIMP_GIT_BRANCH; }
const char* zelkimp_get_sha(void) { return "git sha: " QUNEIMP_GIT_SHA; }

// ---- corner-search engine ------------------------------------------------------------------

void* create_corner_search_enginee(int mode)
{
    try {
        auto* e = new geometric_test::ProjectiveCorrectionCornerDetectionEnginee(
            geometric_test::EdgeRegistrationMethod(mode));
        zelkimp::register_handle(e, HandleKind::CornerSearchEngine);
        return e;
    } catch (...) {
        return nullptr;
    }
}

void set_corner_detection_minimum_quadrilateral_area(void* h, float a)
{
    if (auto* e = engine_of(h); e && e->registration)
        e->registration->minimum_aoi_area = a;
}

void set_corner_detection_minimum_quadrilateral_angle(void* h, float a)
{
    if (auto* e = engine_of(h); e && e->registration)
        e->registration->minimum_quadrilateral_angle = a;
}

void set_corner_detection_minimum_largest_dimension_percentage_threshold(void* h, float t)
{
    if (auto* e = engine_of(h); e && e->registration)
        e->registration->minimum_largest_dimension_percentage_threshold = double(t);
}

void set_corner_detection_within_image(void* h)
{
    if (auto* e = engine_of(h); e && e->registration)
        e->registration->within_the_image = true;
}

int perform_corner_searching(void* h, const ImageCApi* image, ControlPointCorners* corners)
{
    auto* e = engine_of(h);
    if (!e || !corners)
        return kEngineFailure;
    common::BasicImage wrapped;
    if (!wrap(image, wrapped))
        return kEngineFailure;
    const int w = wrapped.width() - 1, hgt = wrapped.height() - 1;
    *corners = ControlPointCorners{{0, w, w, 0}, {0, 0, hgt, hgt}};
    try {
        return e->perform_corner_detection(wrapped, *corners);
    } catch (...) {
        *corners = ControlPointCorners{{0, w, w, 0}, {0, 0, hgt, hgt}};
        return kEngineFailure;
    }
}

int obtain_output_image_dimension(const ControlPointCorners* corners, int* width, int* height)
{
    if (!corners || !width || !height)
        return kEngineFailure;
    geometric::Obtain_output_dimension(geometric::control_points_to_corners(*corners), width, height, nullptr,
                                       nullptr);
    return 0;
}

int perform_projective_correction(const ControlPointCorners* corners, const ImageCApi* input, ImageCApi* output)
{
    common::BasicImage in, out;
    if (!corners || !wrap(input, in) || !wrap(output, out))
        return kEngineFailure;
    try {
        geometric::ProjectiveCorrection warp(&in, &out);
        warp.set_control_points(geometric::control_points_to_corners(*corners));
        return warp.run_correction() ? 0 : kEngineFailure;
    } catch (...) {
        return kEngineFailure;
    }
}

void destroy_corner_search_enginee(void* h)
{
    if (zelkimp::unregister_handle(h, HandleKind::CornerSearchEngine))
        delete static_cast<geometric_test::ProjectiveCorrectionCornerDetectionEnginee*>(h);
}

// ---- image-quality evaluator ---------------------------------------------------------------

void* create_image_quality_evaluator(void)
{
    try {
        auto* q = new geometric::BlobQuality(geometric::QUALITY_BLOBS_NO_DISPARITY, geometric::AOI_WHOLE, 1, 1);
        zelkimp::register_handle(q, HandleKind::QualityEvaluator);
        return q;
    } catch (...) {
        return nullptr;
    }
}

void set_quality_assessment_binarization_method(void* h, int m)
{
    if (auto* q = evaluator_of(h))
        q->set_binarization_method(std::clamp(m, 0, 1));
}

void set_downsample_rate(void* h, int r)
{
    if (auto* q = evaluator_of(h))
        q->downsample_rate = r;
}

double evaluate_image_quality(void* h, const ImageCApi* image)
{
    auto* q = evaluator_of(h);
    common::BasicImage wrapped;
    if (!q || !wrap(image, wrapped))
        return kRefusedRating;
    try {
        q->resetDocumentMargins();
        return q->calculate_global_quality(wrapped, nullptr);
    } catch (...) {
        return kRefusedRating;
    }
}

double evaluate_image_quality_given_corners(void* h, const ImageCApi* image, const ControlPointCorners* corners)
{
    if (!corners)
        return evaluate_image_quality(h, image);
    auto* q = evaluator_of(h);
    common::BasicImage wrapped;
    if (!q || !wrap(image, wrapped))
        return kRefusedRating;
    try {
        q->createDocumentMarginsFromCorners(geometric::control_points_to_corners(*corners));
        return q->calculate_global_quality(wrapped, nullptr);
    } catch (...) {
        return kRefusedRating;
    }
}

void destroy_image_quality_evaluator(void* h)
{
    if (zelkimp::unregister_handle(h, HandleKind::QualityEvaluator))
        delete static_cast<geometric::BlobQuality*>(h);
}

} // extern "C"
