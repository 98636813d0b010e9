#include "geometry/geo_types.h"
#include "geometry/line_fits.h"
#include "include/quneimp.h"

#include <algorithm>
#include <limits>

namespace geometric {

double line_angle(double a, double b)
{
    if (std::fabs(b) <= kDoubleEpsilon)
        return 90.0;
    double t = std::atan(a / -b) * 180.0 / kPi;
    if (t < 0.0)
        t += 180.0;
    return t;
}

int registration_output_from_flags(const VanishingPointHorVerInfo& info, double th, double tv)
{
    const int hv = info.horizontal.has_vanishing_point, hp = info.horizontal.is_parallel;
    const int vv = info.vertical.has_vanishing_point, vp = info.vertical.is_parallel;
    const int n = hv + hp + vv + vp;
    if (n == 1)
        return (hv || vv) ? REGISTRATION_ONE_VANISHING_POINT : REGISTRATION_ONE_PARALLEL;
    if (n == 2 && hv + vv == 2)
        return REGISTRATION_TWO_VANISHING_POINTS;
    if (n == 2 && (hv + vv + hp == 2 || hv + vv + vp == 2))
        return REGISTRATION_MIXED;
    if (n == 2 && hp + vp == 2) {
        const float h = info.horizontal.angle, v = info.vertical.angle;
        const float fth = float(th), ftv = float(tv);
        const bool level = h < fth || h > 180.0f - fth;
        const bool upright = v >= 90.0f - ftv && v <= 90.0f + ftv;
        return level && upright ? REGISTRATION_UPRIGHT : REGISTRATION_PARALLEL_ROTATED;
    }
    return REGISTRATION_FAILED;
}

void corners_to_control_points(const std::vector<Geocoordinate<float>>& corners, ControlPointCorners& out)
{
    for (int i = 0; i < 4 && i < int(corners.size()); ++i) {
        out.x[i] = int32_t(std::floor(double(corners[i].x) + 0.5));
        out.y[i] = int32_t(std::floor(double(corners[i].y) + 0.5));
    }
}

std::vector<Geocoordinate<float>> control_points_to_corners(const ControlPointCorners& in)
{
    std::vector<Geocoordinate<float>> corners(4);
    for (int i = 0; i < 4; ++i)
        corners[i] = {float(in.x[i]), float(in.y[i])};
    return corners;
}

void Obtain_output_dimension(const std::vector<Geocoordinate<float>>& p, int* width, int* height, float* width_ratio,
                             float* height_ratio)
{
    const float top = point_distance(p[1], p[0]), bottom = point_distance(p[3], p[2]);
    const float left = point_distance(p[3], p[0]), right = point_distance(p[2], p[1]);
    auto truncate = [](double v) {
        if (!(v > -2147483648.0 && v < 2147483647.0))
            return 0;
        return int(v);
    };
    if (width)
        *width = truncate(double(top) * 0.5 + double(bottom) * 0.5 + 1.0 + 0.5);
    if (height)
        *height = truncate(double(left) * 0.5 + double(right) * 0.5 + 1.0 + 0.5);
    if (width_ratio)
        *width_ratio = std::max(top, bottom) / std::min(top, bottom);
    if (height_ratio)
        *height_ratio = std::max(left, right) / std::min(left, right);
}

// ---- line-angle comparator ---------------------------------------------------------------

bool LineAngleComparator::is_near_coordinate_axes(const GeolineBase& line, double tolerance, Direction direction)
{
    const double t = line.angle();
    const double deviation = direction == DIRECTION_HORIZONTAL ? std::min(std::fabs(180.0 - t), std::fabs(t))
                                                               : std::fabs(t - 90.0);
    return tolerance > deviation;
}

bool LineAngleComparator::is_near_coordinate_axes(double upper, double lower, double t, Direction direction)
{
    if (direction == DIRECTION_VERTICAL)
        return std::min(upper, lower) <= t && t <= std::max(upper, lower);
    if (upper > 90.0 && lower <= 90.0)
        return (upper <= t && t <= 180.0) || (0.0 <= t && t <= lower);
    return lower <= t && t <= upper;
}

bool LineAngleComparator::is_large_disparity(const GeolineBase& first, const GeolineBase& second, double tolerance)
{
    return is_large_disparity(first.angle(), second.angle(), tolerance);
}

bool LineAngleComparator::is_large_disparity(double first, double second, double tolerance)
{
    return fold_angle(std::fabs(first - second)) > tolerance;
}

bool LineAngleComparator::is_small_disparity(double first, double second, double tolerance)
{
    return !is_large_disparity(first, second, tolerance);
}

double LineAngleComparator::calculate_angle_standard_derivation(const std::vector<GeolineBase>& lines)
{
    if (lines.empty())
        return 0.0;
    std::vector<double> angles;
    for (auto& l : lines)
        angles.push_back(l.angle());
    double mean, deviation;
    fundamental::standard_deviation_iterators(angles.begin(), angles.end(), mean, deviation);
    return deviation;
}

double LineAngleComparator::calculate_vertical_disparity_difference(double p, double q, bool& same_side)
{
    const double dp = p - 90.0, dq = q - 90.0;
    const double product = dp * dq;
    same_side = product >= 0.0;
    const float v = product < 0.0 ? float(dp + dq) : float(dp - dq);
    return double(std::fabs(v));
}

void obtain_line_self_weighting(const std::vector<LineWeightor>& lines, std::vector<double>& weights)
{
    weights.resize(lines.size());
    if (lines.empty())
        return;
    int max_count = 0;
    float min_dev = std::numeric_limits<float>::infinity(), max_dev = -1.0f;
    for (auto& l : lines) {
        max_count = std::max(max_count, l.point_count);
        min_dev = std::min(min_dev, float(l.deviation));
        max_dev = std::max(max_dev, float(l.deviation));
    }
    const float s = min_dev + max_dev;
    for (size_t i = 0; i < lines.size(); ++i)
        weights[i] = (double(lines[i].point_count) / double(max_count)) *
                     (std::fabs(lines[i].deviation - double(s)) / double(max_dev));
}

void obtain_line_positon_weighting(const std::vector<LineWeightor>& lines, std::vector<double>& weights)
{
    for (auto& l : lines)
        weights.push_back(double(l.mean_y));
}

void Merge_points_in_same_group(const std::vector<std::set<int>>& groups,
                                const std::vector<std::vector<Geocoordinate<float>>>& point_sets,
                                std::vector<std::vector<Geocoordinate<float>>>& merged)
{
    merged.clear();
    std::set<int> done;
    for (int i = 0; i < int(point_sets.size()); ++i) {
        if (done.count(i))
            continue;
        const std::set<int>* group = nullptr;
        for (auto& g : groups)
            if (g.count(i)) {
                group = &g;
                break;
            }
        if (!group) {
            merged.push_back(point_sets[i]);
            continue;
        }
        std::vector<Geocoordinate<float>> joined;
        for (int j : *group) {
            done.insert(j);
            if (j >= 0 && j < int(point_sets.size()))
                joined.insert(joined.end(), point_sets[j].begin(), point_sets[j].end());
        }
        merged.push_back(std::move(joined));
    }
}

void GeoTextLine::use_apriori_method(const std::vector<Geocoordinate<float>>& points,
                                     std::vector<Geocoordinate<float>>& kept, LineWeightor& weightor)
{
    GeolineAdaptiveLeastSquare first;
    first.use_pt_line_dis_iterative(points, false, 0.01);
    std::vector<Geocoordinate<float>> above, below;
    for (auto& p : points)
        (first.a * p.x + first.b * p.y + first.c >= 0.0 ? above : below).push_back(p);
    const size_t before = kept.size();
    first.remove_outliers(above, below, kept, 1);
    std::vector<Geocoordinate<float>> mine(kept.begin() + long(before), kept.end());
    GeolineAdaptiveLeastSquare second;
    if (mine.empty())
        second.set(first);
    else
        second.use_pt_line_dis_iterative(mine, false, 0.01);
    a = second.a;
    b = second.b;
    c = second.c;
    weightor.angle = float(angle());
    weightor.point_count = int32_t(mine.size());
    weightor.deviation = std_distance_to_points<float, double>(mine);
    float sum = 0.0f;
    for (auto& p : mine)
        sum += p.y;
    weightor.mean_y = mine.empty() ? 0.0f : sum / float(mine.size());
}

} // namespace geometric
