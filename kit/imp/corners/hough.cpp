#include "corners/hough.h"
#include "components/connected_components.h"
#include "geometry/bounding_lines.h"
#include "geometry/line_fits.h"

#include <algorithm>

namespace geometric {

namespace {
constexpr int kMinimumPoints = 10;
constexpr double kDegree = 0.017453292519943295;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kMinimumBlobShare = 0.6;
} // namespace

HoughTransformPara& HoughTransformPara::operator=(const HoughTransformPara& o)
{
    const bool keep = smooth_accumulator;
    angle_resolution = o.angle_resolution;
    distance_resolution = o.distance_resolution;
    min_length_ratio = o.min_length_ratio;
    horizontal_angle_tolerance = o.horizontal_angle_tolerance;
    vertical_angle_tolerance = o.vertical_angle_tolerance;
    min_parallel_distance_ratio = o.min_parallel_distance_ratio;
    distance_weight = o.distance_weight;
    min_vote_ratio = o.min_vote_ratio;
    vote_attempts = o.vote_attempts;
    band_half_width = o.band_half_width;
    min_perimeter_ratio = o.min_perimeter_ratio;
    smooth_accumulator = keep;
    return *this;
}

void trans_endpoint_line(const HoughSegment& s, GeolineBasePoints<float>& line)
{
    const float x1 = float(s.first.x), y1 = float(s.first.y), x2 = float(s.second.x), y2 = float(s.second.y);
    if (std::fabs(x1 - x2) <= float(kFloatEpsilon)) {
        line.set_line({1.0, 0.0, -double(x1)});
    } else {
        const double k = double(y1 - y2) / double(x1 - x2);
        line.set_line({k, -1.0, double(y2) - double(x2) * k});
    }
    line.points.assign({{x1, y1}, {x2, y2}});
}

HoughTransform::HoughTransform(int width, int height) : width(width), height(height) { initialize_hough_table(); }

HoughTransform::HoughTransform(const common::Image* image)
    : width(image->width()), height(image->height()), image(image)
{
    initialize_hough_table();
}

void HoughTransform::initialize_hough_table()
{
    angle_step = double(para.angle_resolution) * kDegree;
    angle_count = int(180.0f / para.angle_resolution);
    half_diagonal = float(double(std::max(width, height)) * kSqrt2 * 0.5);
    distance_count = 2 * int(std::lround(half_diagonal));
    sin_table.resize(size_t(std::max(angle_count, 0)));
    cos_table.resize(size_t(std::max(angle_count, 0)));
    for (int i = 0; i < angle_count; ++i) {
        sin_table[size_t(i)] = std::sin(i * angle_step);
        cos_table[size_t(i)] = std::cos(i * angle_step);
    }
}

void HoughTransform::vote(std::vector<uint32_t>& accumulator, int x, int y) const
{
    const float dx = float(x) - float(width) * 0.5f, dy = float(y) - float(height) * 0.5f;
    for (int a = 0; a < angle_count; ++a) {
        const double v = cos_table[size_t(a)] * dx + sin_table[size_t(a)] * dy + double(half_diagonal) + 0.5;
        const int d = int(v);
        if (v >= 0.0 && d < distance_count)
            ++accumulator[size_t(d) * size_t(angle_count) + size_t(a)];
    }
}

void HoughTransform::set_up_accumulator_map(std::vector<uint32_t>& accumulator, const std::vector<int>& xs,
                                            const std::vector<int>& ys) const
{
    accumulator.resize(size_t(distance_count) * size_t(angle_count), 0);
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
        vote(accumulator, xs[i], ys[i]);
    if (para.smooth_accumulator)
        smooth_accumulator_map(accumulator);
}

void HoughTransform::set_up_accumulator_map(std::vector<uint32_t>& accumulator) const
{
    accumulator.resize(size_t(distance_count) * size_t(angle_count), 0);
    if (image)
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                if (image->get_pixel(x, y) == 1)
                    vote(accumulator, x, y);
    if (para.smooth_accumulator)
        smooth_accumulator_map(accumulator);
}

void HoughTransform::smooth_accumulator_map(std::vector<uint32_t>& acc) const
{
    if (distance_count < 3)
        return;
    const size_t ac = size_t(angle_count);
    for (int d = 1; d <= distance_count - 2; ++d)
        for (size_t a = 0; a < ac; ++a) {
            const size_t i = size_t(d) * ac + a;
            acc[i] = (acc[i - ac] + acc[i] + acc[i + ac]) / 3;
        }
}

int HoughTransform::peak(const std::vector<uint32_t>& acc, int& distance, int& angle, uint32_t& count) const
{
    size_t best = 0;
    for (size_t i = 1; i < acc.size(); ++i)
        if (acc[i] > acc[best])
            best = i;
    count = acc.empty() ? 0 : acc[best];
    distance = int(best / size_t(angle_count));
    angle = int(best % size_t(angle_count));
    return distance;
}

uint32_t HoughTransform::peak(const std::vector<uint32_t>& acc, const std::vector<int>& lows,
                              const std::vector<int>& highs, int& distance, int& angle, uint32_t& count) const
{
    uint32_t best = 0;
    for (int d = 0; d < distance_count; ++d)
        for (size_t r = 0; r < lows.size() && r < highs.size(); ++r)
            for (int a = std::max(lows[r], 0); a <= std::min(highs[r], angle_count - 1); ++a) {
                const uint32_t v = acc[size_t(d) * size_t(angle_count) + size_t(a)];
                if (v > best) {
                    best = v;
                    distance = d;
                    angle = a;
                    count = v;
                }
            }
    return best;
}

bool HoughTransform::supporting_double_end_line(int distance, int angle, int& x1, int& y1, int& x2, int& y2) const
{
    const double rho = distance - distance_count / 2;
    const double theta = angle * angle_step, c = std::cos(theta), s = std::sin(theta);
    const double hw = width * 0.5, hh = height * 0.5;
    auto trunc_int = [](double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; };
    if (angle >= 45 && angle <= 135) {
        x1 = 0;
        y1 = trunc_int(hh + (rho - (0 - hw) * c) / s);
        x2 = width;
        y2 = trunc_int(hh + (rho - (width - hw) * c) / s);
        return true;
    }
    const int half = height / 2;
    y1 = 0;
    x1 = trunc_int(hw + (rho - (-half) * s) / c);
    y2 = height;
    x2 = trunc_int(hw + (rho - (height - half) * s) / c);
    return false;
}

bool HoughTransform::estimate_double_end_line(int distance, int angle, HoughSegment& segment) const
{
    return supporting_double_end_line(distance, angle, segment.first.x, segment.first.y, segment.second.x,
                                      segment.second.y);
}

bool HoughTransform::estimate_double_end_line(int distance, int angle, std::vector<HoughSegment>& segments) const
{
    HoughSegment s;
    const bool r = estimate_double_end_line(distance, angle, s);
    segments.push_back(s);
    return r;
}

GeolineBase HoughTransform::obtain_largest_segment_around_selected_hough_line(
    const std::vector<int>& xs, const std::vector<int>& ys, const std::vector<uint32_t>&, const HoughSegment& segment,
    int distance, int angle, bool near_horizontal, Geobox<int>& box, bool& good_support) const
{
    good_support = true;
    const int band = para.band_half_width;
    const int lo = near_horizontal ? std::min(segment.first.y, segment.second.y) - band
                                   : std::min(segment.first.x, segment.second.x) - band;
    const int hi = near_horizontal ? std::max(segment.first.y, segment.second.y) + band
                                   : std::max(segment.first.x, segment.second.x) + band;
    std::vector<int> kx, ky;
    const double s = sin_table[size_t(angle)], c = cos_table[size_t(angle)];
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        const int v = near_horizontal ? ys[i] : xs[i];
        if (v < lo || v > hi)
            continue;
        const float dy = float(ys[i]) - float(height) * 0.5f, dx = float(xs[i]) - float(width) * 0.5f;
        const float rho = float(double(dy) * s + double(dx) * c) + half_diagonal;
        if (std::fabs(rho - float(distance)) <= float(band)) {
            kx.push_back(xs[i]);
            ky.push_back(ys[i]);
        }
    }
    if (kx.empty()) {
        // No point near the line: nothing to fit.
        good_support = false;
        return {};
    }
    ConnectedComponentCalculator calculator;
    std::vector<int> bx, by;
    const int pixels = calculator.calculate_largest_blob_bounding_box(kx, ky, box, bx, by);
    if (double(pixels) / double(kx.size()) < kMinimumBlobShare)
        good_support = false;
    std::vector<Geocoordinate<double>> points;
    points.reserve(bx.size());
    for (size_t i = 0; i < bx.size(); ++i)
        points.push_back({double(bx[i]), double(by[i])});
    if (near_horizontal) {
        GeolineAdaptiveLeastSquare fit;
        fit.use_pt_line_dis_iterative(points, true, 0.01);
        return fit;
    }
    GeoMarginLine fit;
    fit.use_vertical_comparison_method(points, true);
    return fit;
}

bool HoughTransform::evalute_selected_hough_line(const std::vector<int>& xs, const std::vector<int>& ys,
                                                 const std::vector<uint32_t>& accumulator,
                                                 const HoughSegment& segment, int distance, int angle,
                                                 bool near_horizontal, BoundingLine& record,
                                                 const BoundingLine* reference) const
{
    Geobox<int> box;
    bool good = true;
    const GeolineBase fit = obtain_largest_segment_around_selected_hough_line(xs, ys, accumulator, segment, distance,
                                                                              angle, near_horizontal, box, good);
    if (fit.a == 0.0 && fit.b == 0.0)
        return false;
    record.line = fit;
    const float bw = float(box.width()), bh = float(box.height());
    record.length = int(std::sqrt(bh * bh + bw * bw));
    const float reference_length =
        reference ? float(reference->length) : float(near_horizontal ? width : height);
    if (record.length < int(reference_length * para.min_length_ratio))
        return false;
    record.flag = good;
    bool steep = false;
    if (std::fabs(fit.b) > kDoubleEpsilon)
        steep = fit.angle() > 90.0;
    if (near_horizontal && steep) {
        record.start = {float(box.x_min), float(box.y_max)};
        record.end = {float(box.x_max), float(box.y_min)};
    } else if (!near_horizontal && steep) {
        record.start = {float(box.x_max), float(box.y_min)};
        record.end = {float(box.x_min), float(box.y_max)};
    } else {
        record.start = {float(box.x_min), float(box.y_min)};
        record.end = {float(box.x_max), float(box.y_max)};
    }
    return true;
}

void HoughTransform::obtain_angle_search_range(int c, int r, std::vector<int>& lows, std::vector<int>& highs)
{
    if (c - r >= 0) {
        if (c + r < 180) {
            lows.push_back(c - r);
            highs.push_back(c + r);
        } else {
            lows.push_back(c - r);
            highs.push_back(179);
            lows.push_back(0);
            highs.push_back(c + r - 180);
        }
    } else {
        lows.push_back(0);
        highs.push_back(c + r);
        lows.push_back(c - r + 180);
        highs.push_back(179);
    }
}

bool HoughTransform::collect_parallel_lines(const std::vector<uint32_t>& acc, uint32_t threshold,
                                            const std::vector<int>& lows, const std::vector<int>& highs,
                                            std::vector<HoughSegment>& segments, std::vector<uint32_t>& counts,
                                            std::vector<int>& distances, std::vector<int>& angles) const
{
    for (int d = 0; d < distance_count; ++d)
        for (size_t r = 0; r < lows.size() && r < highs.size(); ++r)
            for (int a = std::max(lows[r], 0); a <= std::min(highs[r], angle_count - 1); ++a) {
                const uint32_t v = acc[size_t(d) * size_t(angle_count) + size_t(a)];
                if (v >= threshold) {
                    counts.push_back(v);
                    estimate_double_end_line(d, a, segments);
                    distances.push_back(d);
                    angles.push_back(a);
                }
            }
    return !segments.empty();
}

bool HoughTransform::is_parallel_line_qualified(const HoughSegment& first, const HoughSegment& second,
                                                double& distance, bool& side, float max_angle_difference,
                                                float min_distance)
{
    GeolineBasePoints<float> l1, l2;
    trans_endpoint_line(first, l1);
    trans_endpoint_line(second, l2);
    double diff = std::fabs(l1.angle() - l2.angle());
    if (diff > 90.0)
        diff = 180.0 - diff;
    if (diff > double(max_angle_difference))
        return false;
    const float mx = (float(second.first.x) + float(second.second.x)) * 0.5f;
    const float my = (float(second.first.y) + float(second.second.y)) * 0.5f;
    const double v = l1.a * mx + l1.b * my + l1.c;
    distance = std::fabs(v) / std::sqrt(l1.a * l1.a + l1.b * l1.b);
    side = v > 0;
    return distance >= double(min_distance);
}

int HoughTransform::obtain_best_parallel_line_index(std::vector<double>& votes, std::vector<double>& distances,
                                                    const std::vector<int>& candidates) const
{
    auto normalise = [](std::vector<double>& scores) {
        double m, s;
        fundamental::standard_deviation_iterators(scores.begin(), scores.end(), m, s);
        for (double& v : scores) {
            if (s <= kDoubleEpsilon)
                v = 1.0 / double(scores.size());
            else if (v > m + 3 * s)
                v = 1.0;
            else if (v < m - 3 * s)
                v = 0.0;
            else
                v = (v - m) / (3 * s) * 0.5 + 0.5;
        }
    };
    normalise(votes);
    normalise(distances);
    int best = 0;
    double best_sum = -1e300;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const double sum = distances[i] * para.distance_weight + votes[i] * (1.0 - para.distance_weight);
        if (sum > best_sum) {
            best_sum = sum;
            best = candidates[i];
        }
    }
    return best;
}

bool HoughTransform::select_best_parallel_line(const HoughSegment& segment, const std::vector<HoughSegment>& candidates,
                                               const std::vector<uint32_t>& counts, int& index,
                                               bool near_horizontal) const
{
    const float max_difference =
        float(near_horizontal ? para.horizontal_angle_tolerance : para.vertical_angle_tolerance);
    const float min_distance = para.min_parallel_distance_ratio * float(near_horizontal ? height : width);
    std::vector<double> votes, distances;
    std::vector<int> positions;
    for (size_t i = 0; i < candidates.size(); ++i) {
        double d = 0;
        bool side = false;
        if (is_parallel_line_qualified(segment, candidates[i], d, side, max_difference, min_distance)) {
            votes.push_back(double(counts[i]));
            distances.push_back(d);
            positions.push_back(int(i));
        }
    }
    if (positions.empty())
        return false;
    index = positions.size() == 1 ? positions[0] : obtain_best_parallel_line_index(votes, distances, positions);
    return true;
}

bool HoughTransform::perform_parallel_line_selection(const std::vector<uint32_t>& acc, uint32_t threshold,
                                                     const std::vector<int>& lows, const std::vector<int>& highs,
                                                     const HoughSegment& segment, bool near_horizontal,
                                                     HoughSegment& out, int& distance, int& angle) const
{
    std::vector<HoughSegment> segments;
    std::vector<uint32_t> counts;
    std::vector<int> distances, angles;
    if (!collect_parallel_lines(acc, threshold, lows, highs, segments, counts, distances, angles))
        return false;
    int index = 0;
    if (!select_best_parallel_line(segment, segments, counts, index, near_horizontal))
        return false;
    out = segments[size_t(index)];
    distance = distances[size_t(index)];
    angle = angles[size_t(index)];
    return true;
}

bool HoughTransform::select_hough_line_same_direction(const std::vector<uint32_t>& acc, const HoughSegment& segment,
                                                      int angle, uint32_t count, bool near_horizontal,
                                                      HoughSegment& out, int& out_distance, int& out_angle) const
{
    std::vector<int> lows, highs;
    obtain_angle_search_range(angle, near_horizontal ? para.horizontal_angle_tolerance : para.vertical_angle_tolerance,
                              lows, highs);
    uint32_t threshold = uint32_t(float(count) * para.min_vote_ratio);
    for (int attempt = 0; attempt < para.vote_attempts; ++attempt) {
        if (perform_parallel_line_selection(acc, threshold, lows, highs, segment, near_horizontal, out, out_distance,
                                            out_angle))
            return true;
        threshold >>= 1;
    }
    return false;
}

bool HoughTransform::get_bounding_lines(const std::vector<int>& xs, const std::vector<int>& ys,
                                        std::vector<BoundingLine>& sides, std::vector<BoundingLine>& fallback,
                                        bool& near_horizontal) const
{
    if (std::min(xs.size(), ys.size()) < size_t(kMinimumPoints))
        return false;
    const BoundingLineJudger judge(width, height);
    std::vector<uint32_t> acc;
    set_up_accumulator_map(acc, xs, ys);
    auto fresh = [] {
        BoundingLine r;
        r.kind = 1;
        r.flag = true;
        return r;
    };
    BoundingLine records[4] = {fresh(), fresh(), fresh(), fresh()};
    // First side: the strongest line.
    int d0 = 0, a0 = 0;
    uint32_t c0 = 0;
    peak(acc, d0, a0, c0);
    HoughSegment s0;
    near_horizontal = estimate_double_end_line(d0, a0, s0);
    if (!evalute_selected_hough_line(xs, ys, acc, s0, d0, a0, near_horizontal, records[0], nullptr) ||
        !judge.formulateBoundingLine(sides, records[0], near_horizontal))
        return false;
    // Second side: its parallel partner.
    HoughSegment s1;
    int d1 = 0, a1 = 0;
    if (!select_hough_line_same_direction(acc, s0, a0, c0, near_horizontal, s1, d1, a1) ||
        !evalute_selected_hough_line(xs, ys, acc, s1, d1, a1, near_horizontal, records[1], &records[0]) ||
        !judge.formulateBoundingLine(sides, records[1], near_horizontal))
        return false;
    // Third side: the strongest line roughly perpendicular to them.
    const int p = a0 < 90 ? a0 + 90 : a0 - 90;
    std::vector<int> lows, highs;
    obtain_angle_search_range(p, para.vertical_angle_tolerance, lows, highs);
    int d2 = d0, a2 = a0;
    uint32_t c2 = 0;
    if (peak(acc, lows, highs, d2, a2, c2) == 0) {
        d2 = d0;
        a2 = a0;
    }
    HoughSegment s2;
    estimate_double_end_line(d2, a2, s2);
    const bool other = !near_horizontal;
    if (!evalute_selected_hough_line(xs, ys, acc, s2, d2, a2, other, records[2], nullptr) ||
        !judge.formulateBoundingLine(sides, records[2], other))
        return false;
    // Fourth side: the partner of the third.
    HoughSegment s3;
    int d3 = 0, a3 = 0;
    bool complete = select_hough_line_same_direction(acc, s2, a2, c2, other, s3, d3, a3) &&
                    evalute_selected_hough_line(xs, ys, acc, s3, d3, a3, other, records[3], &records[2]);
    if (complete) {
        if (!judge.formulateBoundingLine(sides, records[3], other))
            return false;
        const float perimeter = 2.0f * float(width + height) * para.min_perimeter_ratio;
        if (float(BoundingLinesOperator::obtainSegmentLenSum(sides)) >= perimeter)
            return true;
    }
    for (int i = 0; i < 4; ++i)
        if (records[i].line.a != 0.0 || records[i].line.b != 0.0)
            judge.formulateBoundingLine(fallback, records[i], i < 2 ? near_horizontal : other);
    return false;
}

} // namespace geometric
