#include "geometry/projective.h"

#include <boost/numeric/ublas/lu.hpp>

namespace fundamental {

namespace ublas = boost::numeric::ublas;

using Permutation = ublas::permutation_matrix<std::size_t, std::vector<std::size_t>>;

bool solve_linear_equation_gaussian_elimination(Matrix& a, const Vector& b, Vector& x)
{
    x = b;
    Permutation pm(a.size1());
    if (ublas::lu_factorize(a, pm) != 0)
        return false;
    ublas::lu_substitute(a, pm, x);
    return true;
}

bool perform_matrix_inverse_gaussian_elimination(const Matrix& a, Matrix& inverse)
{
    try {
        Matrix copy(a);
        Permutation pm(copy.size1());
        if (ublas::lu_factorize(copy, pm) != 0)
            return false;
        inverse.resize(a.size1(), a.size2(), false);
        inverse.assign(ublas::identity_matrix<double>(a.size1()));
        ublas::lu_substitute(copy, pm, inverse);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace fundamental

namespace geometric {

namespace {

GeolineBase line_through_vp(const Geocoordinate<double>& v, const Geocoordinate<float>& q)
{
    const double qx = q.x, qy = q.y;
    const double dx = v.x - qx;
    if (std::fabs(dx) <= kDoubleEpsilon)
        return {1.0, 0.0, -v.x};
    const double m = (v.y - qy) / dx;
    return {m, -1.0, qy - m * qx};
}

GeolineBase line_with_angle(const Geocoordinate<float>& q, double degrees)
{
    const double t = std::tan(degrees * kPi / 180.0);
    return {t, -1.0, double(q.y) - t * double(q.x)};
}

GeolineBase vertical_through(const Geocoordinate<float>& q) { return {1.0, 0.0, -double(q.x)}; }
GeolineBase horizontal_through(const Geocoordinate<float>& q) { return {0.0, -1.0, double(q.y)}; }

// Mixed family: the list is rebuilt; a failed intersection repeats the previous corner.
void mixed_corners(const GeolineBase& left, const GeolineBase& right, const GeolineBase& top,
                   const GeolineBase& bottom, Corners& corners)
{
    corners.clear();
    const GeolineBase* pairs[4][2] = {{&top, &left}, {&top, &right}, {&bottom, &right}, {&bottom, &left}};
    for (auto& p : pairs) {
        Geocoordinate<float> c = corners.empty() ? Geocoordinate<float>() : corners.back();
        Intersection(*p[0], *p[1], c);
        corners.push_back(c);
    }
}

// Parallel family: written in place; the result is that of the last intersection.
bool parallel_corners(const GeolineBase& left, const GeolineBase& right, const GeolineBase& top,
                      const GeolineBase& bottom, Corners& corners)
{
    corners.resize(4);
    Intersection(top, left, corners[0]);
    Intersection(top, right, corners[1]);
    Intersection(bottom, right, corners[2]);
    return Intersection(bottom, left, corners[3]);
}

bool outside_band(float angle, float low, float high) { return angle > high || angle < low; }

constexpr float kUprightHigh = 90.4f, kUprightLow = 89.6f, kLevelLow = 0.2f, kLevelHigh = 179.8f;

} // namespace

// ---- projective matrix --------------------------------------------------------------------

bool ProjectiveMatrixEstimator::estimate_projective_matrix(const Geocoordinate<double>& vp, Direction direction,
                                                           ProjectiveMatrix& matrix) const
{
    const double w = width, h = height;
    if (direction == DIRECTION_HORIZONTAL ? !(vp.x > w || vp.x < 0) : !(vp.y > h || vp.y < 0))
        return false;
    CornerCalculatorProjective calculator(width, height);
    Corners virtual_corners, image_corners;
    if (!calculator.estimate_cp_pairs(vp, direction, virtual_corners, image_corners)) {
        matrix.set_unit_matrix();
        return false;
    }
    return estimate_matrix_via_correponding_points(virtual_corners, image_corners, matrix);
}

bool ProjectiveMatrixEstimator::estimate_matrix_via_correponding_points(const Corners& source, const Corners& target,
                                                                         ProjectiveMatrix& matrix)
{
    const size_t n = source.size();
    if (n != 4 || target.size() < n)
        return false;
    fundamental::Matrix a(2 * n, 2 * n);
    fundamental::Vector b(2 * n), h;
    a.clear();
    for (size_t i = 0; i < n; ++i) {
        const float x = source[i].x, y = source[i].y, tx = target[i].x, ty = target[i].y;
        b(i) = x;
        b(n + i) = y;
        a(i, 0) = tx;
        a(i, 1) = ty;
        a(i, 2) = 1.0;
        a(i, 6) = double(-tx * x);
        a(i, 7) = double(-ty * x);
        a(n + i, 3) = tx;
        a(n + i, 4) = ty;
        a(n + i, 5) = 1.0;
        a(n + i, 6) = double(-tx * y);
        a(n + i, 7) = double(-ty * y);
    }
    if (!fundamental::solve_linear_equation_gaussian_elimination(a, b, h))
        return false;
    fundamental::Matrix g(3, 3), inverse;
    g(0, 0) = h(0), g(0, 1) = h(3), g(0, 2) = h(6);
    g(1, 0) = h(1), g(1, 1) = h(4), g(1, 2) = h(7);
    g(2, 0) = h(2), g(2, 1) = h(5), g(2, 2) = 1.0;
    if (!fundamental::perform_matrix_inverse_gaussian_elimination(g, inverse))
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            if (!std::isfinite(inverse(r, c)) || !std::isfinite(g(r, c)))
                return false;
            matrix.corrected_to_image[size_t(r * 3 + c)] = g(r, c);
            matrix.image_to_corrected[size_t(r * 3 + c)] = inverse(r, c);
        }
    return true;
}

double obtain_corrected_line_angle(const ProjectiveMatrix& matrix, const GeolineBase& line)
{
    const auto& m = matrix.corrected_to_image;
    const double a = m[0] * line.a + m[1] * line.b + m[2] * line.c;
    const double b = m[3] * line.a + m[4] * line.b + m[5] * line.c;
    return line_angle(a, b);
}

void obtain_corrected_lines_angles(const ProjectiveMatrix& matrix, const std::vector<GeolineBase>& lines,
                                   std::vector<double>& angles)
{
    for (auto& l : lines)
        angles.push_back(obtain_corrected_line_angle(matrix, l));
}

// ---- virtual corners ----------------------------------------------------------------------

void CornerCalculatorProjective::estimate_vp_position(const Geocoordinate<double>& p, VpPosition& position) const
{
    position = VpPosition(3 * row_of(p.y) + column_of(p.x));
}

void CornerCalculatorProjective::vertical_table(int column, bool above, Geocoordinate<float>& left,
                                                Geocoordinate<float>& right) const
{
    const float w = float(width - 1), h = float(height - 1);
    const Geocoordinate<float> tl{0, 0}, tr{w, 0}, br{w, h}, bl{0, h};
    switch (column) {
    case 0:
        left = above ? bl : tl;
        right = above ? tr : br;
        break;
    case 1:
        left = above ? tl : bl;
        right = above ? tr : br;
        break;
    default:
        left = above ? tl : bl;
        right = above ? br : tr;
        break;
    }
}

void CornerCalculatorProjective::horizontal_table(int row, bool at_left, Geocoordinate<float>& top,
                                                  Geocoordinate<float>& bottom) const
{
    const float w = float(width - 1), h = float(height - 1);
    const Geocoordinate<float> tl{0, 0}, tr{w, 0}, br{w, h}, bl{0, h};
    switch (row) {
    case 0:
        top = at_left ? tr : tl;
        bottom = at_left ? bl : br;
        break;
    case 1:
        top = at_left ? tl : tr;
        bottom = at_left ? bl : br;
        break;
    default:
        top = at_left ? tl : tr;
        bottom = at_left ? br : bl;
        break;
    }
}

bool CornerCalculatorProjective::calculate_two_direction_virtual_reference_point(
    const Geocoordinate<double>& horizontal, const Geocoordinate<double>& vertical, Geocoordinate<float>& left,
    Geocoordinate<float>& right, Geocoordinate<float>& top, Geocoordinate<float>& bottom) const
{
    const int vrow = row_of(vertical.y);
    if (vrow == 1)
        return false;
    vertical_table(column_of(vertical.x), vrow == 0, left, right);
    const int hcol = column_of(horizontal.x);
    if (hcol == 1)
        return false;
    horizontal_table(row_of(horizontal.y), hcol == 0, top, bottom);
    return true;
}

bool CornerCalculatorProjective::calculate_horizontal_virtual_reference_point(const Geocoordinate<double>& p,
                                                                              Geocoordinate<float>& left,
                                                                              Geocoordinate<float>& right,
                                                                              Geocoordinate<float>& top,
                                                                              Geocoordinate<float>& bottom) const
{
    left = {0, 0};
    right = {float(width - 1), 0};
    const int col = column_of(p.x);
    if (col == 1)
        return false;
    horizontal_table(row_of(p.y), col == 0, top, bottom);
    return true;
}

bool CornerCalculatorProjective::calculate_vertical_virtual_reference_point(const Geocoordinate<double>& p,
                                                                            Geocoordinate<float>& left,
                                                                            Geocoordinate<float>& right,
                                                                            Geocoordinate<float>& top,
                                                                            Geocoordinate<float>& bottom) const
{
    top = {0, 0};
    bottom = {0, float(height - 1)};
    const int row = row_of(p.y);
    if (row == 1)
        return false;
    vertical_table(column_of(p.x), row == 0, left, right);
    return true;
}

bool CornerCalculatorProjective::estimate_two_direction_virtual_corners(const Geocoordinate<double>& horizontal,
                                                                        const Geocoordinate<double>& vertical,
                                                                        Corners& corners) const
{
    Geocoordinate<float> left, right, top, bottom;
    if (!calculate_two_direction_virtual_reference_point(horizontal, vertical, left, right, top, bottom))
        return false;
    CornerCalculatorMixedFromAnchorPoints::identifyTwoDirectionInputCorners(horizontal, vertical, left, right, top,
                                                                            bottom, corners);
    return true;
}

bool CornerCalculatorProjective::estimate_horizontal_virtual_corners(const Geocoordinate<double>& p,
                                                                     Corners& corners) const
{
    Geocoordinate<float> left, right, top, bottom;
    if (!calculate_horizontal_virtual_reference_point(p, left, right, top, bottom))
        return false;
    CornerCalculatorMixedFromAnchorPoints::identifyHorizontalInputCorners(p, left, right, top, bottom, corners,
                                                                          90.0f);
    return true;
}

bool CornerCalculatorProjective::estimate_vertical_virtual_corners(const Geocoordinate<double>& p,
                                                                   Corners& corners) const
{
    Geocoordinate<float> left, right, top, bottom;
    if (!calculate_vertical_virtual_reference_point(p, left, right, top, bottom))
        return false;
    CornerCalculatorMixedFromAnchorPoints::identifyVeritcalInputCorners(p, left, right, top, bottom, corners, 0.0f);
    return true;
}

bool CornerCalculatorProjective::estimate_virtual_corners(const Geocoordinate<double>& horizontal,
                                                          const Geocoordinate<double>& vertical, bool has_horizontal,
                                                          bool has_vertical, Corners& corners) const
{
    if (has_horizontal && has_vertical)
        return estimate_two_direction_virtual_corners(horizontal, vertical, corners);
    if (has_horizontal)
        return estimate_horizontal_virtual_corners(horizontal, corners);
    if (has_vertical)
        return estimate_vertical_virtual_corners(vertical, corners);
    return false;
}

bool CornerCalculatorProjective::estimate_cp_pairs(const Geocoordinate<double>& p, Direction direction,
                                                   Corners& virtual_corners, Corners& image_corners) const
{
    const float w = float(width - 1), h = float(height - 1);
    image_corners.assign({{0, 0}, {w, 0}, {w, h}, {0, h}});
    return direction == DIRECTION_HORIZONTAL ? estimate_horizontal_virtual_corners(p, virtual_corners)
                                             : estimate_vertical_virtual_corners(p, virtual_corners);
}

bool CornerCalculatorParallelMixedProjective::estimate_mixed_virtual_corners(Direction direction,
                                                                             const Geocoordinate<double>& p,
                                                                             float angle, Corners& corners) const
{
    CornerCalculatorProjective projective(width, height);
    Geocoordinate<float> left, right, top, bottom;
    const float w = float(width - 1), h = float(height - 1);
    if (direction == DIRECTION_HORIZONTAL) {
        if (!projective.calculate_horizontal_virtual_reference_point(p, left, right, top, bottom))
            return false;
        if (angle > 90.0f) {
            left = {0, 0};
            right = {w, h};
        } else {
            left = {0, h};
            right = {w, 0};
        }
        CornerCalculatorMixedFromAnchorPoints::identifyHorizontalInputCorners(p, left, right, top, bottom, corners,
                                                                              angle);
        return true;
    }
    if (!projective.calculate_vertical_virtual_reference_point(p, left, right, top, bottom))
        return false;
    if (angle > 90.0f) {
        top = {0, 0};
        bottom = {w, h};
    } else {
        top = {w, 0};
        bottom = {0, h};
    }
    CornerCalculatorMixedFromAnchorPoints::identifyVeritcalInputCorners(p, left, right, top, bottom, corners, angle);
    return true;
}

bool CornerCalculatorParallel::estimate_parallel_virtual_corners(bool horizontal_parallel, bool vertical_parallel,
                                                                 float h, float v, Corners& corners) const
{
    const float w1 = float(width - 1), h1 = float(height - 1);
    GeolineBase left, right, top, bottom;
    if (vertical_parallel && v != 90.0f) {
        const bool lean = v > 90.0f;
        left = line_with_angle(lean ? Geocoordinate<float>{0, 0} : Geocoordinate<float>{0, h1}, v);
        right = line_with_angle(lean ? Geocoordinate<float>{w1, h1} : Geocoordinate<float>{w1, 0}, v);
    } else {
        left = {1.0, 0.0, 0.0};
        right = {1.0, 0.0, -double(w1)};
    }
    if (horizontal_parallel && h != 0.0f) {
        const bool lean = h > 90.0f;
        top = line_with_angle(lean ? Geocoordinate<float>{0, 0} : Geocoordinate<float>{w1, 0}, h);
        bottom = line_with_angle(lean ? Geocoordinate<float>{w1, h1} : Geocoordinate<float>{0, h1}, h);
    } else {
        top = {0.0, -1.0, 0.0};
        bottom = {0.0, -1.0, double(h1)};
    }
    parallel_corners(left, right, top, bottom, corners);
    return true;
}

bool CornerCalculatorParallel::estimate_anchor_corners(bool horizontal_parallel, bool vertical_parallel, float h,
                                                       float v, Geocoordinate<float>& top, Geocoordinate<float>& bottom,
                                                       Geocoordinate<float>& left, Geocoordinate<float>& right) const
{
    Corners c;
    estimate_parallel_virtual_corners(horizontal_parallel, vertical_parallel, h, v, c);
    top = c[1].y > c[0].y ? c[0] : c[1];
    bottom = c[2].y > c[3].y ? c[2] : c[3];
    left = c[3].x > c[0].x ? c[0] : c[3];
    right = c[1].x <= c[2].x ? c[2] : c[1];
    return true;
}

// ---- corners from anchor points -----------------------------------------------------------

void CornerCalculatorParallelFromAnchorPoints::identifyInputCorners(float h, float v, bool horizontal_parallel,
                                                                    bool vertical_parallel,
                                                                    const Geocoordinate<float>& left,
                                                                    const Geocoordinate<float>& right,
                                                                    const Geocoordinate<float>& top,
                                                                    const Geocoordinate<float>& bottom,
                                                                    Corners& corners)
{
    if (horizontal_parallel && vertical_parallel)
        identifyTwoDirectionInputCorners(h, v, left, right, top, bottom, corners);
    else if (horizontal_parallel)
        identifyHorizontalInputCorners(h, left, right, top, bottom, corners);
    else if (vertical_parallel)
        identifyVerticalInputCorners(v, left, right, top, bottom, corners);
}

bool CornerCalculatorParallelFromAnchorPoints::identifyTwoDirectionInputCorners(
    float h, float v, const Geocoordinate<float>& left, const Geocoordinate<float>& right,
    const Geocoordinate<float>& top, const Geocoordinate<float>& bottom, Corners& corners)
{
    const bool slanted = outside_band(v, kUprightLow, kUprightHigh);
    const GeolineBase l = slanted ? line_with_angle(left, v) : vertical_through(left);
    const GeolineBase r = slanted ? line_with_angle(right, v) : vertical_through(right);
    return parallel_corners(l, r, line_with_angle(top, h), line_with_angle(bottom, h), corners);
}

bool CornerCalculatorParallelFromAnchorPoints::identifyHorizontalInputCorners(float h, const Geocoordinate<float>& left,
                                                                              const Geocoordinate<float>& right,
                                                                              const Geocoordinate<float>& top,
                                                                              const Geocoordinate<float>& bottom,
                                                                              Corners& corners)
{
    return parallel_corners(vertical_through(left), vertical_through(right), line_with_angle(top, h),
                            line_with_angle(bottom, h), corners);
}

bool CornerCalculatorParallelFromAnchorPoints::identifyVerticalInputCorners(float v, const Geocoordinate<float>& left,
                                                                            const Geocoordinate<float>& right,
                                                                            const Geocoordinate<float>& top,
                                                                            const Geocoordinate<float>& bottom,
                                                                            Corners& corners)
{
    const bool slanted = outside_band(v, kUprightLow, kUprightHigh);
    const GeolineBase l = slanted ? line_with_angle(left, v) : vertical_through(left);
    const GeolineBase r = slanted ? line_with_angle(right, v) : vertical_through(right);
    return parallel_corners(l, r, horizontal_through(top), horizontal_through(bottom), corners);
}

void CornerCalculatorMixedFromAnchorPoints::identifyInputCorners(
    const Geocoordinate<double>& horizontal, const Geocoordinate<double>& vertical, bool has_horizontal,
    bool has_vertical, const Geocoordinate<float>& left, const Geocoordinate<float>& right,
    const Geocoordinate<float>& top, const Geocoordinate<float>& bottom, Corners& corners, float h, float v)
{
    if (has_horizontal && has_vertical)
        identifyTwoDirectionInputCorners(horizontal, vertical, left, right, top, bottom, corners);
    else if (has_horizontal)
        identifyHorizontalInputCorners(horizontal, left, right, top, bottom, corners, v);
    else if (has_vertical)
        identifyVeritcalInputCorners(vertical, left, right, top, bottom, corners, h);
}

void CornerCalculatorMixedFromAnchorPoints::identifyTwoDirectionInputCorners(
    const Geocoordinate<double>& horizontal, const Geocoordinate<double>& vertical, const Geocoordinate<float>& left,
    const Geocoordinate<float>& right, const Geocoordinate<float>& top, const Geocoordinate<float>& bottom,
    Corners& corners)
{
    mixed_corners(line_through_vp(vertical, left), line_through_vp(vertical, right), line_through_vp(horizontal, top),
                  line_through_vp(horizontal, bottom), corners);
}

void CornerCalculatorMixedFromAnchorPoints::identifyHorizontalInputCorners(
    const Geocoordinate<double>& horizontal, const Geocoordinate<float>& left, const Geocoordinate<float>& right,
    const Geocoordinate<float>& top, const Geocoordinate<float>& bottom, Corners& corners, float v)
{
    const bool slanted = outside_band(v, kUprightLow, kUprightHigh);
    const GeolineBase l = slanted ? line_with_angle(left, v) : vertical_through(left);
    const GeolineBase r = slanted ? line_with_angle(right, v) : vertical_through(right);
    mixed_corners(l, r, line_through_vp(horizontal, top), line_through_vp(horizontal, bottom), corners);
}

void CornerCalculatorMixedFromAnchorPoints::identifyVeritcalInputCorners(
    const Geocoordinate<double>& vertical, const Geocoordinate<float>& left, const Geocoordinate<float>& right,
    const Geocoordinate<float>& top, const Geocoordinate<float>& bottom, Corners& corners, float h)
{
    const bool level = h < kLevelLow || h > kLevelHigh;
    const GeolineBase t = level ? horizontal_through(top) : line_with_angle(top, h);
    const GeolineBase b = level ? horizontal_through(bottom) : line_with_angle(bottom, h);
    mixed_corners(line_through_vp(vertical, left), line_through_vp(vertical, right), t, b, corners);
}

} // namespace geometric
