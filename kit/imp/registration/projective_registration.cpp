#include "registration/projective_registration.h"
#include "binarization/pixel_tools.h"
#include "corners/corner_preprocessing.h"
#include "geometry/bounding_lines.h"
#include "geometry/projective.h"
#include "include/quneimp.h"

#include <algorithm>

namespace geometric {

namespace {
constexpr double kEdgeCornerAngle = 40.0;
constexpr double kVirtualCornerAngle = 23.0;
constexpr float kShrinkAllowance = 1.5f;
constexpr float kMinimumSide = 10.0f;
constexpr float kMaximumElongation = 7.0f;
} // namespace

bool ProjectiveRegistration::obtain_corners()
{
    const bool ok = para.corner_type ? otain_edge_corners() : obtain_virtual_corners();
    if (!ok)
        corners.clear();
    return ok;
}

bool ProjectiveRegistration::otain_edge_corners()
{
    if (!perform_edge_corner_searching())
        return false;
    if (!CornerExaminer::check_constrains(corners, kEdgeCornerAngle))
        return false;
    float width_ratio = 1.0f, height_ratio = 1.0f;
    Obtain_output_dimension(corners, &output_width, &output_height, &width_ratio, &height_ratio);
    const float limit = para.dimension_ratio_limit;
    auto fails = [&](int out, int size, float side_ratio) {
        const float r = out > size ? float(out) / float(size) : (float(size) / float(out)) / kShrinkAllowance;
        return r > limit || side_ratio > 2.0f * limit;
    };
    auto& h = vanishing_point_info.horizontal;
    auto& v = vanishing_point_info.vertical;
    if (fails(output_width, image_width(), width_ratio))
        v.has_vanishing_point = v.is_parallel = false;
    if (fails(output_height, image_height(), height_ratio)) {
        h.has_vanishing_point = h.is_parallel = false;
        return v.has_vanishing_point || v.is_parallel;
    }
    return h.has_vanishing_point || h.is_parallel || v.has_vanishing_point || v.is_parallel;
}

bool ProjectiveRegistration::obtain_virtual_corners()
{
    if (!transform_vp_2_vc())
        return false;
    if (!CornerExaminer::check_constrains(corners, kVirtualCornerAngle))
        return false;
    Obtain_output_dimension(corners, &output_width, &output_height, nullptr, nullptr);
    auto& h = vanishing_point_info.horizontal;
    auto& v = vanishing_point_info.vertical;
    const int n = h.flag_sum() + v.flag_sum();
    const float limit = para.dimension_ratio_limit;
    auto fails = [&](int out, int size) {
        const float r = out > size ? float(out) / float(size) : (float(size) / float(out)) / kShrinkAllowance;
        return r > limit;
    };
    int failed = 0;
    if (fails(output_width, image_width())) {
        v.has_vanishing_point = v.is_parallel = false;
        ++failed;
    }
    if (fails(output_height, image_height())) {
        h.has_vanishing_point = h.is_parallel = false;
        ++failed;
    }
    if (failed == 0)
        return true;
    if (failed == n)
        return false;
    return transform_vp_2_vc();
}

bool ProjectiveRegistration::transform_vp_2_vc()
{
    const int w = image_width(), h = image_height();
    const auto& hb = vanishing_point_info.horizontal;
    const auto& vb = vanishing_point_info.vertical;
    if (!hb.has_vanishing_point && !vb.has_vanishing_point) {
        if (output_type < 0 || output_type == REGISTRATION_UPRIGHT)
            return false;
        CornerCalculatorParallel(w, h).estimate_parallel_virtual_corners(hb.is_parallel, vb.is_parallel, hb.angle,
                                                                         vb.angle, corners);
        return true;
    }
    if (output_type != REGISTRATION_MIXED)
        return CornerCalculatorProjective(w, h).estimate_virtual_corners(hb.point, vb.point, hb.has_vanishing_point,
                                                                         vb.has_vanishing_point, corners);
    const CornerCalculatorParallelMixedProjective mixed(w, h);
    if (hb.has_vanishing_point)
        return mixed.estimate_mixed_virtual_corners(DIRECTION_HORIZONTAL, hb.point, vb.angle, corners);
    return mixed.estimate_mixed_virtual_corners(DIRECTION_VERTICAL, vb.point, hb.angle, corners);
}

bool ProjectiveRegistration::perform_edge_corner_searching()
{
    if (bounding_lines.empty())
        return false;
    const int w = image_width(), h = image_height();
    BoundingLineProperty& p = bounding_line_property;
    if (bounding_lines.size() <= 3) {
        auto add_border = [&](int& index, const GeolineBase& line) {
            if (index != -1)
                return;
            BoundingLine border;
            border.line = line;
            border.kind = 1;
            border.flag = true;
            index = int(bounding_lines.size());
            bounding_lines.push_back(border);
        };
        add_border(p.left_index, {1.0, 0.0, -0.0});
        add_border(p.right_index, {1.0, 0.0, -double(w - 1)});
        add_border(p.top_index, {0.0, -1.0, 0.0});
        add_border(p.bottom_index, {0.0, -1.0, double(h - 1)});
    }
    if (p.left_index == -1 || p.right_index == -1 || p.top_index == -1 || p.bottom_index == -1)
        return false;
    BoundingLinesOperator::obtainBoundingLineControlPoints(bounding_lines, p, corners);
    return true;
}

template <class T>
bool ControlPointsTransformer<T>::is_control_points_equal(const ControlPointCorners& given,
                                                          const std::vector<Geocoordinate<T>>& corners)
{
    if (corners.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(T(given.x[i]) == corners[size_t(i)].x && T(given.y[i]) == corners[size_t(i)].y))
            return false;
    return true;
}

template class ControlPointsTransformer<float>;

} // namespace geometric

namespace geometric_test {

using namespace geometric;

bool ZelkProjectiveEvaluator::is_quadrangle_large(float m) const
{
    const Corners& c = *corners;
    if (c.size() < 4 || !image)
        return false;
    const double w = std::trunc(0.5 * point_distance(c[0], c[1]) + 0.5 * point_distance(c[2], c[3]) + 1.5);
    const double h = std::trunc(0.5 * point_distance(c[0], c[3]) + 0.5 * point_distance(c[1], c[2]) + 1.5);
    const double r = std::max(w, h) / std::min(w, h);
    const double t = (r > 1.2 && r < 1.4) ? double(m) : double(m) - 0.1;
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const auto& p = c[size_t(i)];
        const auto& q = c[size_t((i + 1) % 4)];
        sum += double(p.x) * q.y - double(q.x) * p.y;
    }
    const double area = std::fabs(sum) * 0.5;
    return area / (double(image->width()) * double(image->height())) > t;
}

bool ProjectiveRegistration::is_input_qualified(const common::Image& image)
{
    const int shorter = std::min(image.width(), image.height()), longer = std::max(image.width(), image.height());
    return float(shorter) >= kMinimumSide && float(longer) / float(shorter) <= kMaximumElongation;
}

boost::shared_ptr<common::BasicImage> ProjectiveRegistration::preprocessing_projective(const common::Image& image,
                                                                                      int& factor) const
{
    boost::shared_ptr<common::BasicImage> grey(new common::BasicImage());
    if (image.type() == common::IMAGE_TYPE_RGB) {
        grey->create_normalized_grey_level_from_rgb(image);
    } else if (image.type() == common::IMAGE_TYPE_GREY || image.type() == common::IMAGE_TYPE_BINARY) {
        grey->reset(image);
        if (grey->type() == common::IMAGE_TYPE_BINARY)
            grey->from_binary_to_grey();
    } else {
        throw Geometricexception("BGRA to grey level conversion nog implemented yet in common");
    }
    int m = std::max(image.width(), image.height());
    factor = 1;
    if (m <= maximum_working_dimension)
        return grey;
    do {
        ++factor;
        m /= 2;
    } while (m > maximum_working_dimension);
    boost::shared_ptr<common::BasicImage> reduced(new common::BasicImage());
    ImageIntegerDownSampling::DownSamplingCombined(*grey, *reduced, factor);
    return reduced;
}

int ProjectiveRegistration::run_projective_registration(const common::Image& image, Corners& corners)
{
    const int h = image.height(), w = image.width();
    if (!is_input_qualified(image))
        return CORNERS_NOT_FOUND;
    int factor = 1;
    const boost::shared_ptr<common::BasicImage> working = preprocessing_projective(image, factor);
    const int r = implement_registration(*working, corners);
    if (r != 1)
        return r;
    if (factor >= 2)
        for (auto& c : corners) {
            c.x *= float(factor);
            c.y *= float(factor);
        }
    if (within_the_image && corners.size() >= 4 &&
        (corners[0].x < 0 || corners[3].x < 0 || corners[1].x > float(w - 1) || corners[2].x > float(w - 1) ||
         corners[0].y < 0 || corners[1].y < 0 || corners[2].y > float(h - 1) || corners[3].y > float(h - 1)))
        return CORNER_OUTSIDE_IMAGE;
    // Collinear corners or corners far outside the picture are no page: the quadrilateral test fails.
    if (is_degenerate_quadrangle(corners, w, h) ||
        !CornerExaminer::check_constrains(corners, double(minimum_quadrilateral_angle)))
        return QUADRANGLE_IMPLAUSIBLE;
    if (!ZelkProjectiveEvaluator(&image, &corners).is_quadrangle_large(minimum_aoi_area))
        return QUADRANGLE_TOO_SMALL;
    return CORNERS_FOUND;
}

} // namespace geometric_test
