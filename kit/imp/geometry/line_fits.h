// Fits that turn point sets into lines (plain, weighted, iteratively reweighted, y-on-x against
// x-on-y, reference-steered), the line-angle comparisons and the line weightings shared by the
// text-line, margin-line and vanishing-point code.
#pragma once

#include "geometry/geo_types.h"

#include <cstring>
#include <set>

namespace geometric {

// Means of x, y, x·y, x² and y² of a point list (zeros for an empty list).
template <class T, class T0>
void Mean_coordinate_xy(const std::vector<Geocoordinate<T>>& points, T0& mx, T0& my, T0& mxy, T0& mxx, T0& myy)
{
    mx = my = mxy = mxx = myy = T0(0);
    if (points.empty())
        return;
    for (auto& p : points) {
        const T0 x = T0(p.x), y = T0(p.y);
        mx += x;
        my += y;
        mxy += x * y;
        mxx += x * x;
        myy += y * y;
    }
    const T0 n = T0(points.size());
    mx /= n;
    my /= n;
    mxy /= n;
    mxx /= n;
    myy /= n;
}

// Plain least squares: the vertical line through the mean when the x variance is below FLT_EPSILON.
template <class T>
GeolineBase plain_least_squares(const std::vector<Geocoordinate<T>>& points)
{
    double mx, my, mxy, mxx, myy;
    Mean_coordinate_xy(points, mx, my, mxy, mxx, myy);
    const double var = mxx - mx * mx;
    if (std::fabs(var) < kFloatEpsilon)
        return {1.0, 0.0, -mx};
    const double m = (mxy - mx * my) / var;
    return {m, -1.0, my - m * mx};
}

// Schraudolph's fast exponential: a double built from its upper 32 bits.
inline double fast_exponential(double y)
{
    if (y < -100.0)
        return 0.0;
    const int64_t upper = int64_t(int32_t(1512775.0 * y + 1072632447.0));
    const uint64_t bits = uint64_t(uint32_t(upper)) << 32;
    double r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

struct GeolineLeastSquare : GeolineBase {
    void set(const GeolineBase& l)
    {
        a = l.a;
        b = l.b;
        c = l.c;
    }
    // Plain fit, run x on y when the reference line is near vertical (85 to 95 degrees).
    template <class T>
    void use_least_square_method(const std::vector<Geocoordinate<T>>& points, const GeolineBase& reference);
    // Weighted fit; the weights are normalised in place. False when it fell back to a vertical line.
    template <class T, class T0>
    bool use_weighted_least_square_method(const std::vector<Geocoordinate<T>>& points, std::vector<T0>& weights);
};

struct GeolineAdaptiveLeastSquare : GeolineLeastSquare {
    template <class T>
    void use_pt_line_dis_iterative(const std::vector<Geocoordinate<T>>& points, bool adaptive_scale,
                                   double angle_tolerance);
};

struct GeoMarginLine : GeolineBase {
    template <class T>
    void use_vertical_comparison_method(const std::vector<Geocoordinate<T>>& points, bool adaptive_scale);
};

struct GeoTextLine : GeolineBase {
    // Robust fit of one text line: fit, drop stray points (stricter below the line), refit.
    void use_apriori_method(const std::vector<Geocoordinate<float>>& points, std::vector<Geocoordinate<float>>& kept,
                            LineWeightor& weightor);
};

template <class T, class T0>
T0 Vertical_distance_approximate(const std::vector<Geocoordinate<T>>& points)
{
    if (points.empty())
        return T0(0);
    T lo = points[0].y, hi = points[0].y;
    for (auto& p : points) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    return T0(hi - lo);
}

class LineAngleComparator {
public:
    static bool is_near_coordinate_axes(const GeolineBase& line, double tolerance, Direction direction);
    static bool is_near_coordinate_axes(double upper, double lower, double angle, Direction direction);
    static bool is_large_disparity(const GeolineBase& first, const GeolineBase& second, double tolerance);
    static bool is_large_disparity(double first, double second, double tolerance);
    static bool is_small_disparity(double first, double second, double tolerance);
    static double calculate_angle_standard_derivation(const std::vector<GeolineBase>& lines);
    static double calculate_vertical_disparity_difference(double first, double second, bool& same_side);
};

void obtain_line_self_weighting(const std::vector<LineWeightor>& lines, std::vector<double>& weights);
void obtain_line_positon_weighting(const std::vector<LineWeightor>& lines, std::vector<double>& weights);
void Merge_points_in_same_group(const std::vector<std::set<int>>& groups,
                                const std::vector<std::vector<Geocoordinate<float>>>& point_sets,
                                std::vector<std::vector<Geocoordinate<float>>>& merged);

// ---- template bodies ----------------------------------------------------------------------

template <class T>
void GeolineLeastSquare::use_least_square_method(const std::vector<Geocoordinate<T>>& points,
                                                 const GeolineBase& reference)
{
    const double theta = reference.angle();
    if (theta > 95.0 || theta < 85.0) {
        set(plain_least_squares(points));
        return;
    }
    std::vector<Geocoordinate<T>> swapped;
    reference.exchange_x_y_coordinate(points, swapped);
    const GeolineBase e = plain_least_squares(swapped);
    if (std::fabs(e.a) < kFloatEpsilon) {
        double sum = 0.0;
        for (auto& p : points)
            sum += double(p.x);
        set({1.0, 0.0, -(points.empty() ? 0.0 : sum / double(points.size()))});
        return;
    }
    set({e.b / -e.a, -1.0, e.c / -e.a});
}

template <class T, class T0>
bool GeolineLeastSquare::use_weighted_least_square_method(const std::vector<Geocoordinate<T>>& points,
                                                          std::vector<T0>& weights)
{
    T0 total = T0(0);
    for (auto w : weights)
        total += w;
    for (auto& w : weights)
        w /= total;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < points.size() && i < weights.size(); ++i) {
        const double w = double(weights[i]), x = double(points[i].x), y = double(points[i].y);
        sx += w * x;
        sy += w * y;
        sxx += w * x * x;
        sxy += w * x * y;
    }
    const double var = sxx - sx * sx;
    if (std::fabs(var) <= kDoubleEpsilon) {
        set({1.0, 0.0, -sx});
        return false;
    }
    const double m = (sxy - sx * sy) / var;
    set({m, -1.0, sy - sx * m});
    return true;
}

template <class T>
void GeolineAdaptiveLeastSquare::use_pt_line_dis_iterative(const std::vector<Geocoordinate<T>>& points,
                                                           bool adaptive_scale, double angle_tolerance)
{
    set(plain_least_squares(points));
    double previous = angle();
    std::vector<double> d(points.size());
    auto measure = [&] {
        for (size_t i = 0; i < points.size(); ++i)
            d[i] = distance(double(points[i].x), double(points[i].y));
    };
    measure();
    double scale = 1.0;
    if (adaptive_scale && !d.empty()) {
        const double largest = *std::max_element(d.begin(), d.end());
        if (largest > 1.0)
            scale = 1.0 / largest;
        else if (largest > 0.0)
            scale = std::min(std::floor(1.0 / largest + 1.0), 2147483647.0);
        else
            scale = 1.0;
    }
    constexpr int kMaximumRefits = 10;
    std::vector<double> w(points.size());
    for (int refit = 0; refit < kMaximumRefits; ++refit) {
        for (size_t i = 0; i < points.size(); ++i)
            w[i] = fast_exponential(-scale * d[i]);
        use_weighted_least_square_method(points, w);
        const double current = angle();
        if (std::fabs(previous - current) < angle_tolerance)
            break;
        measure();
        previous = current;
    }
}

template <class T>
void GeoMarginLine::use_vertical_comparison_method(const std::vector<Geocoordinate<T>>& points, bool adaptive_scale)
{
    GeolineAdaptiveLeastSquare first;
    first.use_pt_line_dis_iterative(points, adaptive_scale, 0.01);
    const double s1 = first.distance_to_points_sum<T, double>(points);
    std::vector<Geocoordinate<T>> swapped;
    first.exchange_x_y_coordinate(points, swapped);
    GeolineAdaptiveLeastSquare second;
    second.use_pt_line_dis_iterative(swapped, adaptive_scale, 0.01);
    GeolineBase back;
    if (second.a != 0.0)
        back = {second.b / -second.a, -1.0, second.c / -second.a};
    else // a horizontal fit in exchanged coordinates: the line is vertical in the image
        back = {1.0, 0.0, second.c / second.b};
    const double s2 = back.distance_to_points_sum<T, double>(points);
    const GeolineBase& chosen = s2 > s1 ? static_cast<const GeolineBase&>(first) : back;
    a = chosen.a;
    b = chosen.b;
    c = chosen.c;
}

} // namespace geometric
