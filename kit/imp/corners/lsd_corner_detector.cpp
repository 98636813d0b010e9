#include "corners/lsd_corner_detector.h"
#include "binarization/pixel_tools.h"
#include "components/image_capi.h"
#include "corners/line_segments.h"
#include "geometry/projective.h"
#include "geometry/sorting.h"
#include "geometry/vanishing.h"

#include <cstdlib>

namespace geometric_test {

using namespace geometric;

namespace {
constexpr int kHistogramBins = 180;
constexpr int kPeakWindow = 21;
constexpr int kHorizontalFamily = 10;
constexpr int kVerticalFamily = 21;
constexpr int kSeparatePeaks = 44;
constexpr double kTrustedScore = 50.0;
// A picture a third of whose pixels have a level-line angle is texture (wood grain, a woven mat):
// its segments are the texture's, and seeking them there costs the line step 40 to 55 ms of a
// 1080p photo against 3 to 10 elsewhere. (On the tune photos the line step ran on such a picture
// only where its answer was wrong or none; the pages filling the frame that it serves have a
// tenth to a quarter.)
constexpr double kTextureShare = 1.0 / 3.0;

RansacVanishingPointConstrains lsd_constraints()
{
    RansacVanishingPointConstrains c;
    c.distance_threshold = 0.0001f;
    c.probability = 0.99f;
    c.spare_count = 10;
    c.spare_size = 2;
    c.use_pairs = true;
    c.angle_tolerance = 3.5f;
    c.spare_value = 2.0f;
    return c;
}

int fold_distance(int a, int p)
{
    const int d = std::abs(a - p);
    return d <= 90 ? d : 180 - d;
}

// First bin of the largest value, or the middle of a run of equal largest values after it.
int peak_of(const std::vector<float>& h)
{
    int first = 0;
    for (int i = 1; i < int(h.size()); ++i)
        if (h[size_t(i)] > h[size_t(first)])
            first = i;
    int last = first;
    while (last + 1 < int(h.size()) && h[size_t(last + 1)] == h[size_t(first)])
        ++last;
    return (first + last) / 2;
}

void clear_around(std::vector<float>& h, int peak, int window)
{
    for (int i = std::max(0, peak - window); i <= std::min(int(h.size()) - 1, peak + window - 1); ++i)
        h[size_t(i)] = 0.0f;
}

} // namespace

CornerDetectorViaLsd::LineSegmentManager::~LineSegmentManager() { clean_lines(segments); }

bool CornerDetectorViaLsd::LineSegmentManager::find_hor_ver_angle_peak(std::vector<float>& h, int& horizontal,
                                                                        int& vertical, int window)
{
    const int p1 = peak_of(h);
    const bool first_horizontal = p1 < 45 || p1 > 135;
    (first_horizontal ? horizontal : vertical) = p1;
    clear_around(h, p1, window);
    const int p2 = peak_of(h);
    if (fold_distance(p1, p2) > kSeparatePeaks) {
        (first_horizontal ? vertical : horizontal) = p2;
        return true;
    }
    clear_around(h, p2, window);
    const int p3 = peak_of(h);
    (first_horizontal ? vertical : horizontal) = p3;
    return true;
}

void CornerDetectorViaLsd::LineSegmentManager::formulate_lines()
{
    lines.clear();
    angles.clear();
    horizontal.clear();
    vertical.clear();
    std::vector<float> histogram(kHistogramBins, 0.0f);
    for (int i = 0; i < segment_count; ++i) {
        const double* s = segments + size_t(i) * kSegmentValues;
        const int x1 = int(s[0]), y1 = int(s[1]), x2 = int(s[2]), y2 = int(s[3]);
        GeolineBasePoints<int> line;
        if (x1 != x2) {
            line.a = double(y1 - y2) / double(x1 - x2);
            line.b = -1.0;
            line.c = y2 - x2 * line.a;
        } else {
            line.a = 1.0;
            line.b = 0.0;
            line.c = -x1;
        }
        line.points.assign({{x1, y1}, {x2, y2}});
        lines.push_back(line);
        const int angle = std::clamp(int(line.angle()), 0, kHistogramBins - 1);
        angles.push_back(angle);
        histogram[size_t(angle)] += 1.0f;
    }
    std::vector<float> smoothed = *common::fast_uniform_blur(histogram, kPeakWindow, false);
    int h_peak = 0, v_peak = 90;
    find_hor_ver_angle_peak(smoothed, h_peak, v_peak, kPeakWindow);
    for (int i = 0; i < int(lines.size()); ++i) {
        const int a = angles[size_t(i)];
        if (fold_distance(a, h_peak) <= kHorizontalFamily)
            horizontal.push_back({i});
        else if (fold_distance(a, v_peak) <= kVerticalFamily)
            vertical.push_back({i});
    }
}

void CornerDetectorViaLsd::LineSegmentManager::sort_based_on_length(Direction direction)
{
    std::vector<LineSegmentIndex>& family = direction == DIRECTION_HORIZONTAL ? horizontal : vertical;
    std::vector<double> lengths;
    for (auto& f : family) {
        const auto& p = lines[size_t(f.index)].points;
        double sum = 0.0;
        for (size_t k = 1; k < p.size(); ++k)
            sum += std::hypot(double(p[k].x - p[k - 1].x), double(p[k].y - p[k - 1].y));
        lengths.push_back(sum);
    }
    std::vector<int> order;
    fundamental::sort_with_index(lengths, order, int(family.size()), fundamental::comparator_large_first<double, int>);
    std::vector<LineSegmentIndex> sorted;
    for (int o : order)
        sorted.push_back(family[size_t(o)]);
    family = sorted;
}

void CornerDetectorViaLsd::LineSegmentManager::classify_horizontal_vertical_lines(Direction direction,
                                                                                  Geocoordinate<double>& point,
                                                                                  int& result, bool keep_inliers)
{
    VpointRansacSolver solver(direction, width, height, lsd_constraints());
    std::vector<LineSegmentIndex>& family = direction == DIRECTION_HORIZONTAL ? horizontal : vertical;
    std::vector<GeolineBase> input;
    for (auto& f : family) {
        const auto& l = lines[size_t(f.index)];
        input.push_back({l.a, l.b, l.c});
    }
    std::vector<int> inliers;
    result = solver.perform_ransac_vpoint_searching(input, inliers, point);
    if (!keep_inliers)
        return;
    for (size_t i = 0; i < inliers.size() && i < family.size(); ++i)
        if (inliers[i] >= 0 && size_t(inliers[i]) < family.size())
            family[i] = family[size_t(inliers[i])];
    family.resize(std::min(family.size(), inliers.size()));
}

void CornerDetectorViaLsd::LineSegmentManager::calculate_vanishing_points(Geocoordinate<double>& horizontal_point,
                                                                          Geocoordinate<double>& vertical_point,
                                                                          int& horizontal_result, int& vertical_result,
                                                                          bool keep_inliers)
{
    classify_horizontal_vertical_lines(DIRECTION_HORIZONTAL, horizontal_point, horizontal_result, keep_inliers);
    classify_horizontal_vertical_lines(DIRECTION_VERTICAL, vertical_point, vertical_result, keep_inliers);
}

bool CornerDetectorViaLsd::LineSegmentManager::is_near_boundary(LineSegmentIndex index) const
{
    for (auto& p : lines[size_t(index.index)].points)
        if (p.x < x_min || p.x > x_max || p.y < y_min || p.y > y_max)
            return true;
    return false;
}

int CornerDetectorViaLsd::LineSegmentManager::left_most(LineSegmentIndex i, Geocoordinate<int>& point) const
{
    const auto& p = lines[size_t(i.index)].points;
    point = p[0].x < p[1].x ? p[0] : p[1];
    return point.x;
}

int CornerDetectorViaLsd::LineSegmentManager::right_most(LineSegmentIndex i, Geocoordinate<int>& point) const
{
    const auto& p = lines[size_t(i.index)].points;
    point = p[0].x > p[1].x ? p[0] : p[1];
    return point.x;
}

int CornerDetectorViaLsd::LineSegmentManager::top_most(LineSegmentIndex i, Geocoordinate<int>& point) const
{
    const auto& p = lines[size_t(i.index)].points;
    point = p[0].y < p[1].y ? p[0] : p[1];
    return point.y;
}

int CornerDetectorViaLsd::LineSegmentManager::bottom_most(LineSegmentIndex i, Geocoordinate<int>& point) const
{
    const auto& p = lines[size_t(i.index)].points;
    point = p[0].y > p[1].y ? p[0] : p[1];
    return point.y;
}

// ---- the detector --------------------------------------------------------------------------

CornerDetectorViaLsd::CornerDetectorViaLsd(BoundingLineArrayWrapper& w) : image(w.image), wrapper(&w)
{
    generate_line_segements();
}

void CornerDetectorViaLsd::generate_line_segements()
{
    clean_lines(manager.segments);
    manager.segments = nullptr;
    manager.segment_count = 0;
    if (!image)
        return;
    ImageCApi record{};
    zelkimp::ImageCApiTransformer::transform_image_to_c_api_image(*image, record);
    // The detector itself rather than its C interface, so that it gives up on texture.
    if (zelkimp::is_valid_record(&record) && zelkimp::record_image_type(record) == common::IMAGE_TYPE_GREY) {
        try {
            LineSegmentGenerator detector;
            detector.largest_defined_share = kTextureShare;
            std::vector<LineSegmentRect> found;
            detector.generate_line_segments(
                ImageObject<unsigned char>(record.pixels, uint32_t(record.width), uint32_t(record.height)), found);
            manager.segments = segment_block(found);
            manager.segment_count = manager.segments ? int(found.size()) : 0;
        } catch (...) {
            manager.segments = nullptr;
            manager.segment_count = 0;
        }
    }
    manager.width = image->width();
    manager.height = image->height();
    manager.x_min = manager.margin;
    manager.x_max = manager.width - 1 - manager.margin;
    manager.y_min = manager.margin;
    manager.y_max = manager.height - 1 - manager.margin;
}

void CornerDetectorViaLsd::help_fun_generate_anchor_points(const std::vector<LineSegmentIndex>& family,
                                                           Geocoordinate<int>& left, Geocoordinate<int>& right,
                                                           Geocoordinate<int>& top, Geocoordinate<int>& bottom,
                                                           const GeolineBasePoints<int>* filter,
                                                           const GeolineBasePoints<int>*, int filter_position,
                                                           int) const
{
    for (auto& f : family) {
        const auto& p = manager.lines[size_t(f.index)].points;
        const Geocoordinate<int> p1 = p[0], p2 = p[1];
        auto inside = [&](const Geocoordinate<int>& q) {
            return q.x >= manager.x_min && q.x <= manager.x_max && q.y >= manager.y_min && q.y <= manager.y_max;
        };
        if (!inside(p1) || !inside(p2))
            continue;
        if (filter && !(filter->b_insider_image(p1, filter_position) && filter->b_insider_image(p2, filter_position)))
            continue;
        if (left.x == 0 || left.x > std::min(p1.x, p2.x))
            left = p1.x < p2.x ? p1 : p2;
        if (right.x == 0 || right.x < std::max(p1.x, p2.x))
            right = p1.x > p2.x ? p1 : p2;
        if (top.y == 0 || top.y > std::min(p1.y, p2.y))
            top = p1.y < p2.y ? p1 : p2;
        if (bottom.y == 0 || bottom.y < std::max(p1.y, p2.y))
            bottom = p1.y > p2.y ? p1 : p2;
    }
}

void CornerDetectorViaLsd::generate_anchor_points(Geocoordinate<int>& left, Geocoordinate<int>& right,
                                                  Geocoordinate<int>& top, Geocoordinate<int>& bottom) const
{
    GeolineBasePoints<int> filter_line;
    const GeolineBasePoints<int>* filter = nullptr;
    int filter_position = POSITION_NONE;
    if (const auto& previous = wrapper->previous_wrapper) {
        const BoundingLine& t = previous->boundaries[POSITION_TOP];
        const BoundingLine& b = previous->boundaries[POSITION_BOTTOM];
        const BoundingLine& l = previous->boundaries[POSITION_LEFT];
        const BoundingLine& r = previous->boundaries[POSITION_RIGHT];
        if (t.filled() && b.filled() && t.points.size() >= 2) {
            const auto &a = t.points[0], &c = t.points[1];
            left = c.x < a.x ? c : a;
            right = c.x < a.x ? a : c;
            top = c.y < a.y ? c : a;
            filter_line.set_line(t.line);
            filter_line.points = t.points;
            filter = &filter_line;
            filter_position = POSITION_TOP;
        } else if (l.filled() && r.filled() && l.points.size() >= 2) {
            const auto &a = l.points[0], &c = l.points[1];
            left = c.x < a.x ? c : a;
            right = c.x < a.x ? a : c;
            bottom = c.y > a.y ? c : a;
            filter_line.set_line(l.line);
            filter_line.points = l.points;
            filter = &filter_line;
            filter_position = POSITION_LEFT;
        }
    }
    help_fun_generate_anchor_points(manager.horizontal, left, right, top, bottom, filter, nullptr, filter_position, 0);
    help_fun_generate_anchor_points(manager.vertical, left, right, top, bottom, filter, nullptr, filter_position, 0);
}

void CornerDetectorViaLsd::generate_boundary_corners_based_on_vps(const Geocoordinate<double>& horizontal,
                                                                  const Geocoordinate<double>& vertical,
                                                                  int horizontal_result, int vertical_result)
{
    Geocoordinate<int> left, right, top, bottom;
    generate_anchor_points(left, right, top, bottom);
    auto f = [](const Geocoordinate<int>& p) { return Geocoordinate<float>{float(p.x), float(p.y)}; };
    CornerCalculatorMixedFromAnchorPoints::identifyInputCorners(horizontal, vertical, horizontal_result == VP_FOUND,
                                                                vertical_result == VP_FOUND, f(left), f(right), f(top),
                                                                f(bottom), wrapper->vertices, 0.0f, 90.0f);
}

int CornerDetectorViaLsd::pick_up_boundaries()
{
    manager.formulate_lines();
    const auto previous = wrapper->previous_wrapper;
    bool keep = false;
    if (previous) {
        const auto& b = previous->boundaries;
        keep = (!b[POSITION_LEFT].filled() || !b[POSITION_RIGHT].filled()) && b[POSITION_TOP].filled() &&
               b[POSITION_BOTTOM].filled();
        if (previous->can_be_trusted_as_previous_wrapper()) {
            for (int s = 0; s < 4; ++s) {
                wrapper->boundaries[size_t(s)] = previous->boundaries[size_t(s)];
                wrapper->vertices[size_t(s)] = previous->vertices[size_t(s)];
            }
            int missing = 0;
            while (missing < 4 && wrapper->boundaries[size_t(missing)].filled())
                ++missing;
            const Direction family_direction =
                (missing == POSITION_LEFT || missing == POSITION_RIGHT) ? DIRECTION_VERTICAL : DIRECTION_HORIZONTAL;
            manager.sort_based_on_length(family_direction);
            const auto& family = family_direction == DIRECTION_VERTICAL ? manager.vertical : manager.horizontal;
            for (auto& f : family) {
                const BoundingLine candidate(missing, manager.lines[size_t(f.index)], 0);
                if (wrapper->update_with_potential_boundary(candidate, true) &&
                    wrapper->corner_scores[0] > kTrustedScore)
                    return 0;
            }
        }
    }
    Geocoordinate<double> horizontal_point, vertical_point;
    int horizontal_result = 0, vertical_result = 0;
    manager.classify_horizontal_vertical_lines(DIRECTION_HORIZONTAL, horizontal_point, horizontal_result, keep);
    manager.classify_horizontal_vertical_lines(DIRECTION_VERTICAL, vertical_point, vertical_result, keep);
    auto usable = [](int r) { return r == VP_FOUND || r == VP_PARALLEL || r == VP_PARALLEL_KEPT; };
    if (!usable(horizontal_result) || !usable(vertical_result))
        return -1;
    generate_boundary_corners_based_on_vps(horizontal_point, vertical_point, horizontal_result, vertical_result);
    return 0;
}

} // namespace geometric_test
