#include "boundary/boundary_array.h"
#include "geometry/sorting.h"

#include <algorithm>
#include <cmath>

namespace fundamental {

template <class T>
int find_median_with_index(const std::vector<T>& values, T& median)
{
    std::vector<T> copy = values;
    const size_t mid = copy.size() / 2;
    std::nth_element(copy.begin(), copy.begin() + long(mid), copy.end());
    median = copy[mid];
    return int(std::find(values.begin(), values.end(), median) - values.begin());
}

template int find_median_with_index<unsigned char>(const std::vector<unsigned char>&, unsigned char&);

} // namespace fundamental

namespace geometric_test {

using namespace geometric;

namespace {

constexpr int kSlots = 4;
constexpr int kContrastOffset = 7;
constexpr int kNoSample = 1000;
constexpr int kEmptySideContrast = 100;
constexpr double kSmallQuadrangle = 0.1;
constexpr double kScoreTolerated = 70.0;
constexpr double kTopBottomAgreement = 5.0;

// Horizontal and vertical side of each corner (top-left, top-right, bottom-right, bottom-left).
constexpr int kCornerHorizontal[4] = {POSITION_TOP, POSITION_TOP, POSITION_BOTTOM, POSITION_BOTTOM};
constexpr int kCornerVertical[4] = {POSITION_LEFT, POSITION_RIGHT, POSITION_RIGHT, POSITION_LEFT};

double point_distance_int(const Geocoordinate<int>& a, const Geocoordinate<int>& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

double distance_to(const Geocoordinate<int>& p, double x, double y)
{
    const double dx = p.x - x, dy = p.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

bool lines_equal(const GeolineBase& a, const GeolineBase& b)
{
    return std::fabs(a.a - b.a) <= kDoubleEpsilon && std::fabs(a.b - b.b) <= kDoubleEpsilon &&
           std::fabs(a.c - b.c) <= kDoubleEpsilon;
}

} // namespace

// ---- boundary records ----------------------------------------------------------------------

BoundingLine::BoundingLine(BoundingLinePosition p, const GeolineBasePoints<int>& l, BoundingLineType t)
    : position(p), line(l.a, l.b, l.c), points(l.points), type(t)
{
    if (points.size() < 2)
        return;
    if ((p == POSITION_LEFT || p == POSITION_RIGHT) && points[0].y > points[1].y)
        std::swap(points[0], points[1]);
    else if ((p == POSITION_TOP || p == POSITION_BOTTOM) && points[0].x > points[1].x)
        std::swap(points[0], points[1]);
}

void BoundingLine::empty_slot()
{
    position = POSITION_NONE;
    line = GeolineBase();
    points.clear();
}

double polyline_length(const BoundingLine& l)
{
    double sum = 0.0;
    for (size_t i = 1; i < l.points.size(); ++i)
        sum += point_distance_int(l.points[i - 1], l.points[i]);
    return sum;
}

int mean_x(const BoundingLine& l)
{
    if (l.points.empty())
        return 0;
    int sum = 0;
    for (auto& p : l.points)
        sum += p.x;
    return sum / int(l.points.size());
}

int mean_y(const BoundingLine& l)
{
    if (l.points.empty())
        return 0;
    int sum = 0;
    for (auto& p : l.points)
        sum += p.y;
    return sum / int(l.points.size());
}

int outer_coordinate(const BoundingLine& l)
{
    if (l.points.size() < 2)
        return -1;
    const auto& a = l.points[0];
    const auto& b = l.points[1];
    switch (l.position) {
    case POSITION_LEFT:
        return std::min(a.x, b.x);
    case POSITION_TOP:
        return std::min(a.y, b.y);
    case POSITION_RIGHT:
        return std::max(a.x, b.x);
    case POSITION_BOTTOM:
        return std::max(a.y, b.y);
    default:
        return -1;
    }
}

double angle_difference(const GeolineBase& a, const GeolineBase& b) { return fold_angle(std::fabs(a.angle() - b.angle())); }

bool is_outsider(const BoundingLine& a, const BoundingLine& b)
{
    const int ka = outer_coordinate(a), kb = outer_coordinate(b);
    if (a.position == POSITION_LEFT || a.position == POSITION_TOP)
        return ka < kb;
    if (a.position == POSITION_RIGHT || a.position == POSITION_BOTTOM)
        return ka > kb;
    return false;
}

bool BoundingLine::update_stragety_position_priority(const BoundingLine& o)
{
    const double ls = polyline_length(*this), lo = polyline_length(o);
    const bool out = is_outsider(o, *this), longer = lo > ls;
    auto replace = [&] {
        line = o.line;
        points = o.points;
        position = o.position;
        type = o.type;
    };
    if (longer && out) {
        replace();
        return true;
    }
    if (!longer && !out)
        return true;
    if (longer) {
        const double gap = std::fabs(double(outer_coordinate(*this) - outer_coordinate(o)));
        if (lo / ls > 1.5 && gap <= 100.0) {
            replace();
            return true;
        }
        return false;
    }
    if (ls / lo > 1.2 && angle_difference(line, o.line) > 1.0)
        return false;
    replace();
    return true;
}

// ---- the array -----------------------------------------------------------------------------

BoundingLineArrayWrapper::BoundingLineArrayWrapper(int width, int height, const common::Image* image)
    : vertices(kSlots), boundaries(kSlots), width(width), height(height), image(image)
{
}

BoundingLineArrayWrapper::BoundingLineArrayWrapper(const BoundingLineArrayWrapper& o)
    : vertices(o.vertices), boundaries(o.boundaries), width(o.width), height(o.height), image(o.image),
      weak_contrast_count(o.weak_contrast_count), corner_scores(o.corner_scores), geometry_passed(o.geometry_passed)
{
}

void BoundingLineArrayWrapper::restore_from(const BoundingLineArrayWrapper& b)
{
    boundaries = b.boundaries;
    vertices = b.vertices;
    corner_scores = b.corner_scores;
    width = b.width;
    height = b.height;
    image = b.image;
    weak_contrast_count = b.weak_contrast_count;
    geometry_passed = b.geometry_passed;
}

void BoundingLineArrayWrapper::initBoundingLineArray()
{
    boundaries.assign(kSlots, BoundingLine());
    vertices.assign(kSlots, {0.0f, 0.0f});
    weak_contrast_count = 0.0f;
    geometry_passed = false;
}

void BoundingLineArrayWrapper::clear_current_boundaries()
{
    for (int s = 0; s < kSlots; ++s)
        boundaries[size_t(s)].empty_slot();
    weak_contrast_count = 0.0f;
    geometry_passed = false;
}

int BoundingLineArrayWrapper::calculate_valid_boundary_number() const
{
    int n = 0;
    for (int s = 0; s < kSlots; ++s)
        n += boundaries[size_t(s)].filled();
    return n;
}

bool BoundingLineArrayWrapper::does_cross_boundary_exist() const
{
    return (boundaries[POSITION_LEFT].filled() || boundaries[POSITION_RIGHT].filled()) &&
           (boundaries[POSITION_TOP].filled() || boundaries[POSITION_BOTTOM].filled());
}

void BoundingLineArrayWrapper::keep_as_candidate_boundaries()
{
    for (int s = 0; s < kSlots; ++s) {
        boundaries.push_back(boundaries[size_t(s)]);
        vertices.push_back(vertices[size_t(s)]);
        boundaries[size_t(s)].empty_slot();
    }
    corner_scores.push_back(corner_scores[0]);
}

bool BoundingLineArrayWrapper::can_be_trusted_as_previous_wrapper() const
{
    if (calculate_valid_boundary_number() != 3)
        return false;
    for (int s = 0; s < kSlots; ++s)
        if (boundaries[size_t(s)].type == kStandaloneBoundary)
            return false;
    return weak_contrast_count < 1.0f;
}

// ---- combining candidate sets --------------------------------------------------------------

void BoundingLineArrayWrapper::update_with_candiate_boundaries(BoundingLine& slot, BoundingLinePosition,
                                                               std::vector<BoundingLine>& own,
                                                               std::vector<BoundingLine>& opposite) const
{
    for (auto* list : {&own, &opposite}) {
        if (list->size() < 2)
            continue;
        std::vector<bool> keep(list->size(), true);
        for (size_t i = 1; i < list->size(); ++i)
            if (lines_equal((*list)[i].line, (*list)[i - 1].line))
                keep[i] = false;
        fundamental::eliminate_denoted_points(*list, keep);
    }
    if (!own.empty()) {
        slot = own[0];
        if (slot.type == kStandaloneBoundary && own.size() >= 2)
            for (size_t j = 1; j < own.size(); ++j)
                if (own[j].type != kStandaloneBoundary) {
                    slot = own[j];
                    own.erase(own.begin(), own.begin() + long(j) + 1);
                    break;
                }
        return;
    }
    if (opposite.size() < 2)
        return;
    slot = opposite.back();
    if (slot.type == kStandaloneBoundary) {
        int usable = 0;
        for (size_t i = 0; i + 1 < opposite.size(); ++i)
            usable += opposite[i].type != kStandaloneBoundary;
        if (usable >= 2)
            for (size_t i = opposite.size() - 1; i-- > 0;)
                if (opposite[i].type != kStandaloneBoundary) {
                    slot = opposite[i];
                    break;
                }
    }
}

void BoundingLineArrayWrapper::select_prominent_four_boundaries()
{
    if (boundaries.size() < 5)
        return;
    size_t best = kSlots;
    int best_count = -1;
    for (size_t s = kSlots; s + kSlots <= boundaries.size(); s += kSlots) {
        int count = 0;
        for (size_t k = 0; k < kSlots; ++k)
            count += boundaries[s + k].filled();
        if (count > best_count) {
            best_count = count;
            best = s;
        }
    }
    for (size_t k = 0; k < kSlots; ++k)
        boundaries[k] = boundaries[best + k];
}

bool BoundingLineArrayWrapper::combine_multiple_candidate_boundaries()
{
    if (previous_wrapper)
        for (int s = 0; s < kSlots; ++s)
            boundaries.push_back(previous_wrapper->boundaries[size_t(s)]);
    if (boundaries.size() <= 11) {
        select_prominent_four_boundaries();
        return false;
    }
    std::vector<BoundingLine> lists[kSlots];
    for (size_t i = kSlots; i < boundaries.size(); ++i) {
        const BoundingLine& b = boundaries[i];
        if (b.position < 0 || b.position >= kSlots)
            continue;
        const bool on_border = (b.position == POSITION_LEFT && mean_x(b) == 0) ||
                               (b.position == POSITION_TOP && mean_y(b) == 0) ||
                               (b.position == POSITION_RIGHT && mean_x(b) == width - 1) ||
                               (b.position == POSITION_BOTTOM && mean_y(b) == height - 1);
        if (!on_border)
            lists[b.position].push_back(b);
    }
    bool was_empty[kSlots];
    for (int s = 0; s < kSlots; ++s) {
        // Outermost first: the smaller end of a left or top side, the larger of a right or bottom one.
        std::sort(lists[s].begin(), lists[s].end(), [](const BoundingLine& a, const BoundingLine& b) {
            const int ka = outer_coordinate(a), kb = outer_coordinate(b);
            return (a.position == POSITION_LEFT || a.position == POSITION_TOP) ? ka < kb : ka > kb;
        });
        was_empty[s] = lists[s].empty();
    }
    update_with_candiate_boundaries(boundaries[POSITION_LEFT], POSITION_LEFT, lists[POSITION_LEFT],
                                    lists[POSITION_RIGHT]);
    update_with_candiate_boundaries(boundaries[POSITION_RIGHT], POSITION_RIGHT, lists[POSITION_RIGHT],
                                    lists[POSITION_LEFT]);
    update_with_candiate_boundaries(boundaries[POSITION_TOP], POSITION_TOP, lists[POSITION_TOP],
                                    lists[POSITION_BOTTOM]);
    update_with_candiate_boundaries(boundaries[POSITION_BOTTOM], POSITION_BOTTOM, lists[POSITION_BOTTOM],
                                    lists[POSITION_TOP]);
    auto close_pair = [&](int first, int second, double limit) {
        BoundingLine &a = boundaries[size_t(first)], &b = boundaries[size_t(second)];
        if (!a.filled() || !b.filled() || b.points.size() < 2)
            return;
        const int mx = (b.points[0].x + b.points[1].x) / 2, my = (b.points[0].y + b.points[1].y) / 2;
        if (a.line.distance(mx, my) < limit) {
            if (was_empty[first])
                a.empty_slot();
            if (was_empty[second])
                b.empty_slot();
        }
    };
    close_pair(POSITION_TOP, POSITION_BOTTOM, height * kSmallQuadrangle);
    close_pair(POSITION_LEFT, POSITION_RIGHT, width * kSmallQuadrangle);
    for (int s = 0; s < kSlots; ++s)
        if (boundaries[size_t(s)].filled())
            boundaries[size_t(s)].position = s;
    return is_four_boundaries_ready(false, false);
}

bool BoundingLineArrayWrapper::is_small_polygon_candiate_boundary_available(std::vector<int>& starts) const
{
    if (boundaries.size() < 5)
        return false;
    bool any = false;
    for (size_t s = kSlots; s + kSlots <= boundaries.size(); s += kSlots) {
        bool full = true;
        for (size_t k = 0; k < kSlots; ++k)
            full = full && boundaries[s + k].filled();
        if (full) {
            starts.push_back(int(s));
            any = true;
        }
    }
    return any;
}

void BoundingLineArrayWrapper::replace_with_small_polygon_candiate_boundary(const std::vector<int>& starts)
{
    if (starts.empty())
        return;
    int chosen = starts[0];
    if (starts.size() > 1) {
        float best = 0.0f;
        bool first = true;
        for (int s : starts) {
            if (size_t(s) + kSlots > vertices.size())
                continue;
            const auto* v = &vertices[size_t(s)];
            const float area = std::fabs(v[0].x * v[1].y - v[0].y * v[1].x + v[1].x * v[2].y - v[1].y * v[2].x +
                                         v[2].x * v[3].y - v[2].y * v[3].x + v[3].x * v[0].y - v[3].y * v[0].x) *
                               0.5f;
            if (first || area < best) {
                best = area;
                chosen = s;
                first = false;
            }
        }
    }
    for (int k = 0; k < kSlots; ++k) {
        boundaries[size_t(k)] = boundaries[size_t(chosen + k)];
        if (size_t(chosen + k) < vertices.size())
            vertices[size_t(k)] = vertices[size_t(chosen + k)];
    }
    if (size_t(chosen / kSlots) < corner_scores.size())
        corner_scores[0] = corner_scores[size_t(chosen / kSlots)];
}

// ---- readiness tests -----------------------------------------------------------------------

int BoundingLineArrayWrapper::grey_contrast(int slot) const
{
    const BoundingLine& b = boundaries[size_t(slot)];
    if (!image || b.points.size() < 2)
        return kNoSample;
    GeolineBasePoints<int> side;
    side.set_line(b.line);
    side.points = b.points;
    return ImageCrossSectionProfiling<int>::calculate_edge_cross_section_disparity(*image, side, kContrastOffset,
                                                                                   b.position);
}

void BoundingLineArrayWrapper::empty_shorter(int first, int second, bool first_on_tie)
{
    const double a = polyline_length(boundaries[size_t(first)]), b = polyline_length(boundaries[size_t(second)]);
    if (b > a || (first_on_tie && a == b))
        boundaries[size_t(first)].empty_slot();
    else
        boundaries[size_t(second)].empty_slot();
}

float BoundingLineArrayWrapper::quadrangle_area() const
{
    float sum = 0.0f;
    for (int i = 0; i < kSlots; ++i) {
        const auto& p = vertices[size_t(i)];
        const auto& q = vertices[size_t((i + 1) % kSlots)];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

bool BoundingLineArrayWrapper::is_large_cross_boundary_angle()
{
    for (int c = 0; c < kSlots; ++c) {
        BoundingLine &h = boundaries[size_t(kCornerHorizontal[c])], &v = boundaries[size_t(kCornerVertical[c])];
        if (!h.filled() || !v.filled())
            continue;
        if (angle_difference(h.line, v.line) < min_cross_angle) {
            // The shorter side goes; on equal lengths the vertical one.
            empty_shorter(kCornerHorizontal[c], kCornerVertical[c]);
            return false;
        }
    }
    return true;
}

bool BoundingLineArrayWrapper::is_distant_boundary_pair()
{
    auto pair_ratio = [&](int first, int second, double extent) {
        const BoundingLine &a = boundaries[size_t(first)], &b = boundaries[size_t(second)];
        const double mean = b.line.distance_to_points_sum<int, double>(a.points) / double(a.points.size());
        return mean / extent;
    };
    if (boundaries[POSITION_TOP].filled() && boundaries[POSITION_BOTTOM].filled() &&
        pair_ratio(POSITION_TOP, POSITION_BOTTOM, height) < double(pair_distance_ratio)) {
        empty_shorter(POSITION_TOP, POSITION_BOTTOM);
        return does_cross_boundary_exist();
    }
    if (boundaries[POSITION_LEFT].filled() && boundaries[POSITION_RIGHT].filled() &&
        pair_ratio(POSITION_LEFT, POSITION_RIGHT, width) < double(pair_distance_ratio)) {
        empty_shorter(POSITION_LEFT, POSITION_RIGHT);
        return does_cross_boundary_exist();
    }
    return true;
}

bool BoundingLineArrayWrapper::is_correct_corners(int c)
{
    if (c < 0 || c >= kSlots)
        return false;
    const int hs = kCornerHorizontal[c], vs = kCornerVertical[c];
    BoundingLine &h = boundaries[size_t(hs)], &v = boundaries[size_t(vs)];
    if (h.points.size() < 2 || v.points.size() < 2)
        return false;
    const double lh = polyline_length(h), lv = polyline_length(v);
    int chosen;
    switch (c) {
    case 0:
        chosen = lh <= lv ? hs : vs;
        break;
    case 1:
        chosen = lv < lh ? vs : hs;
        break;
    case 2:
        chosen = lv < lh ? vs : hs;
        break;
    default:
        chosen = lh <= lv ? hs : vs;
        break;
    }
    const Geocoordinate<float> vertex = vertices[size_t(c)];
    const double tx = std::trunc(vertex.x), ty = std::trunc(vertex.y);
    const bool left_corner = c == 0 || c == 3, top_corner = c == 0 || c == 1;
    const double limit = distance_limit;
    const Geocoordinate<int>& he = left_corner ? h.points[0] : h.points[1];
    double dh = 0.0;
    if (left_corner ? he.x < vertex.x : he.x > vertex.x)
        dh = distance_to(he, tx, ty);
    if (dh > limit) {
        boundaries[size_t(chosen)].empty_slot();
        return false;
    }
    corner_scores[0] = std::min(corner_scores[0], 100.0 - dh * 100.0 / limit);
    const Geocoordinate<int>& ve = top_corner ? v.points[0] : v.points[1];
    double dv = 0.0;
    if (top_corner ? ve.y < vertex.y : ve.y > vertex.y)
        dv = distance_to(ve, tx, ty);
    if (dv > limit) {
        boundaries[size_t(chosen)].empty_slot();
        return false;
    }
    corner_scores[0] = std::min(corner_scores[0], 100.0 - dv * 100.0 / limit);
    return true;
}

bool BoundingLineArrayWrapper::is_correct_corners()
{
    for (int c = 0; c < kSlots; ++c)
        if (!is_correct_corners(c))
            return false;
    return true;
}

bool BoundingLineArrayWrapper::is_cross_boundary_corner_correct(int c)
{
    const BoundingLine &h = boundaries[size_t(kCornerHorizontal[c])], &v = boundaries[size_t(kCornerVertical[c])];
    if (!h.filled() || !v.filled())
        return true;
    Intersection(v.line, h.line, vertices[size_t(c)]);
    return is_correct_corners(c);
}

bool BoundingLineArrayWrapper::is_cross_boundary_corner_correct()
{
    for (int c = 0; c < kSlots; ++c)
        if (!is_cross_boundary_corner_correct(c))
            return false;
    return true;
}

bool BoundingLineArrayWrapper::examine_gray_disparity(bool strict)
{
    weak_contrast_count = 0.0f;
    const bool all_four = are_four_boundaries_valid();
    int d[kSlots];
    int weak = 0;
    for (int s = 0; s < kSlots; ++s) {
        d[s] = boundaries[size_t(s)].filled() ? grey_contrast(s) : kEmptySideContrast;
        weak += std::abs(d[s]) <= gray_disparity_threshold;
    }
    if (weak == 0)
        return true;
    weak_contrast_count = float(weak);
    if (!strict &&
        angle_difference(boundaries[POSITION_TOP].line, boundaries[POSITION_BOTTOM].line) <= kTopBottomAgreement &&
        ((!all_four && weak == 1) || (all_four && weak <= 2)) && corner_scores[0] >= kScoreTolerated)
        return true;
    for (int s = 0; s < kSlots; ++s)
        if (std::abs(d[s]) <= gray_disparity_threshold)
            boundaries[size_t(s)].empty_slot();
    return false;
}

bool BoundingLineArrayWrapper::examine_gray_disparity(BoundingLinePosition p, int& disparity) const
{
    if (p < 0 || p >= kSlots || !boundaries[size_t(p)].filled())
        return true;
    disparity = grey_contrast(p);
    return disparity > 0;
}

bool BoundingLineArrayWrapper::is_small_horizontal_angle_disparity()
{
    const BoundingLine &t = boundaries[POSITION_TOP], &b = boundaries[POSITION_BOTTOM];
    if (!t.filled() || !b.filled())
        return true;
    if (angle_difference(t.line, b.line) <= horizontal_angle_tolerance)
        return true;
    empty_shorter(POSITION_TOP, POSITION_BOTTOM);
    return false;
}

bool BoundingLineArrayWrapper::is_small_vertical_angle_disparity() const
{
    const BoundingLine &l = boundaries[POSITION_LEFT], &r = boundaries[POSITION_RIGHT];
    if (!l.filled() || !r.filled())
        return true;
    return angle_difference(l.line, r.line) <= vertical_angle_tolerance;
}

void BoundingLineArrayWrapper::calculate_interior_angle_disparity(double& left, double& right) const
{
    auto interior = [&](int b) {
        const auto& B = vertices[size_t(b)];
        const auto& P = vertices[size_t((b + 3) % 4)];
        const auto& Q = vertices[size_t((b + 1) % 4)];
        const double px = P.x - B.x, py = P.y - B.y, qx = Q.x - B.x, qy = Q.y - B.y;
        const double c = (px * qx + py * qy) / std::sqrt((px * px + py * py) * (qx * qx + qy * qy) + 1e-10);
        return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / kPi;
    };
    const double a1 = interior(1), a2 = interior(2), a3 = interior(3), a0 = interior(0);
    left = std::fabs(a0 - a3);
    right = std::fabs(a1 - a2);
}

bool BoundingLineArrayWrapper::check_interior_angle_disparity(double a, double b) const
{
    return std::max(a, b) / std::max(1.0, std::min(a, b)) <= interior_angle_ratio_limit;
}

double BoundingLineArrayWrapper::min_angle() const
{
    double smallest = 360.0;
    for (int b = 0; b < kSlots; ++b) {
        const auto& B = vertices[size_t(b)];
        const auto& P = vertices[size_t((b + 3) % 4)];
        const auto& Q = vertices[size_t((b + 1) % 4)];
        const double px = P.x - B.x, py = P.y - B.y, qx = Q.x - B.x, qy = Q.y - B.y;
        const double c = (px * qx + py * qy) / std::sqrt((px * px + py * py) * (qx * qx + qy * qy) + 1e-10);
        smallest = std::min(smallest, std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / kPi);
    }
    return smallest;
}

void BoundingLineArrayWrapper::calculate_gap_distance(std::vector<double>& gaps) const
{
    const BoundingLine &l = boundaries[POSITION_LEFT], &t = boundaries[POSITION_TOP];
    const BoundingLine &r = boundaries[POSITION_RIGHT], &b = boundaries[POSITION_BOTTOM];
    gaps.assign(kSlots, 0.0);
    if (l.points.size() < 2 || t.points.size() < 2 || r.points.size() < 2 || b.points.size() < 2)
        return;
    const double bottom_left = point_distance_int(l.points[1], b.points[0]);
    const double top_left = point_distance_int(l.points[0], t.points[0]);
    const double top_right = point_distance_int(t.points[1], r.points[0]);
    const double bottom_right = point_distance_int(r.points[1], b.points[1]);
    gaps[POSITION_LEFT] = std::min(bottom_left, top_left);
    gaps[POSITION_TOP] = std::min(top_left, top_right);
    gaps[POSITION_RIGHT] = std::min(top_right, bottom_right);
    gaps[POSITION_BOTTOM] = std::min(bottom_right, bottom_left);
}

bool BoundingLineArrayWrapper::is_boundary_closed_with_neighbors(const std::vector<double>& gaps, int p) const
{
    if (p < 0 || p >= int(gaps.size()))
        return false;
    return gaps[size_t(p)] / polyline_length(boundaries[size_t(p)]) < 0.3 || gaps[size_t(p)] <= gap_limit;
}

bool BoundingLineArrayWrapper::is_large_polygon() const
{
    return double(std::fabs(quadrangle_area()) * 0.5f / (float(width) * float(height))) >= kSmallQuadrangle;
}

bool BoundingLineArrayWrapper::is_four_boundaries_ready(bool keep_small, bool strict)
{
    geometry_passed = false;
    corner_scores[0] = 100.0;
    if (!are_four_boundaries_valid())
        return false;
    calculate_vertex();
    if (!is_large_cross_boundary_angle())
        return false;
    // The area of the current quadrangle alone (candidate sets keep their corners after it).
    const float area = quadrangle_area();
    if (!is_correct_corners())
        return false;
    if (!is_small_horizontal_angle_disparity())
        return false;
    if (!is_distant_boundary_pair())
        return false;
    geometry_passed = true;
    if (!examine_gray_disparity(strict))
        return false;
    const float ratio = std::fabs(area) * 0.5f / (float(width) * float(height));
    if (double(ratio) < kSmallQuadrangle && keep_small) {
        keep_as_candidate_boundaries();
        return false;
    }
    return true;
}

bool BoundingLineArrayWrapper::is_cross_boundaries_ready()
{
    corner_scores[0] = 100.0;
    auto crossing = [&] {
        return (boundaries[POSITION_LEFT].filled() || boundaries[POSITION_RIGHT].filled()) &&
               (boundaries[POSITION_TOP].filled() || boundaries[POSITION_BOTTOM].filled());
    };
    if (!crossing())
        return false;
    if (!is_large_cross_boundary_angle() || !is_distant_boundary_pair())
        return false;
    if (!is_cross_boundary_corner_correct()) {
        if (!crossing())
            return false;
        if (!is_cross_boundary_corner_correct())
            return false;
    }
    if (geometry_passed)
        return true;
    if (examine_gray_disparity(false))
        return true;
    return crossing();
}

bool BoundingLineArrayWrapper::is_single_boundary_ready()
{
    if (calculate_valid_boundary_number() != 1)
        return false;
    for (int s = 0; s < kSlots; ++s) {
        if (!boundaries[size_t(s)].filled())
            continue;
        const int d = grey_contrast(s);
        if (std::abs(d) <= gray_disparity_threshold)
            return false;
        boundaries[size_t(s)].type = kStandaloneBoundary;
        return true;
    }
    return false;
}

bool BoundingLineArrayWrapper::update_with_potential_boundary(const BoundingLine& candidate, bool strict)
{
    const int n = calculate_valid_boundary_number();
    if ((n != 2 && n != 3) || candidate.position < 0 || candidate.position >= kSlots ||
        boundaries[size_t(candidate.position)].filled())
        return false;
    const BoundingLineArrayWrapper backup(*this);
    BoundingLine& slot = boundaries[size_t(candidate.position)];
    slot.line = candidate.line;
    slot.points = candidate.points;
    slot.position = candidate.position;
    slot.type = candidate.type;
    if (n == 3) {
        if (is_four_boundaries_ready(false, strict))
            return true;
        restore_from(backup);
        return false;
    }
    if (!is_cross_boundaries_ready())
        restore_from(backup);
    return false;
}

bool BoundingLineArrayWrapper::update_with_three_available_boundaries()
{
    if (calculate_valid_boundary_number() != 3)
        return false;
    int m = 0;
    while (m < kSlots && boundaries[size_t(m)].filled())
        ++m;
    // Neighbours A and B, the opposite side O, and which ends build the side and which are compared.
    const bool vertical_missing = m == POSITION_LEFT || m == POSITION_RIGHT;
    const int a_slot = vertical_missing ? POSITION_TOP : POSITION_LEFT;
    const int b_slot = vertical_missing ? POSITION_BOTTOM : POSITION_RIGHT;
    const int o_slot = (m + 2) % kSlots;
    const bool low_end = m == POSITION_LEFT || m == POSITION_TOP;
    const BoundingLine &A = boundaries[size_t(a_slot)], &B = boundaries[size_t(b_slot)];
    const BoundingLine& O = boundaries[size_t(o_slot)];
    if (A.points.size() < 2 || B.points.size() < 2)
        return false;
    const size_t build = low_end ? 0 : 1, compare = low_end ? 1 : 0;
    GeolineBasePoints<int> side;
    side.use_two_points(A.points[build], B.points[build]);
    BoundingLine S(m, side, 0);
    Geocoordinate<int> p1, p2;
    Intersection(O.line, A.line, p1);
    Intersection(O.line, B.line, p2);
    const double gap = point_distance_int(p1, A.points[compare]) + point_distance_int(p2, B.points[compare]);
    if (angle_difference(S.line, O.line) >= horizontal_angle_tolerance || gap > 10.0)
        return false;
    const double r = polyline_length(A) / polyline_length(B);
    if (r > 1.1 || r < 0.9)
        return false;
    if (!update_with_potential_boundary(S, true))
        return false;
    boundaries[size_t(m)].empty_slot();
    keep_as_candidate_boundaries();
    weak_contrast_count = 0.0f;
    geometry_passed = false;
    S.type = kStandaloneBoundary;
    boundaries[size_t(m)] = S;
    keep_as_candidate_boundaries();
    return true;
}

// ---- queries -------------------------------------------------------------------------------

void BoundingLineArrayWrapper::remove_if_boundary_near_image_edge(int margin)
{
    BoundingLine& l = boundaries[POSITION_LEFT];
    if (l.filled() && mean_x(l) < margin)
        l.empty_slot();
    BoundingLine& t = boundaries[POSITION_TOP];
    if (t.filled() && mean_y(t) < margin)
        t.empty_slot();
    BoundingLine& r = boundaries[POSITION_RIGHT];
    if (r.filled() && width - margin < mean_x(r))
        r.empty_slot();
    BoundingLine& b = boundaries[POSITION_BOTTOM];
    if (b.filled() && height - margin < mean_y(b))
        b.empty_slot();
}

void BoundingLineArrayWrapper::obtain_vanishing_points(VanishingPointHorVerInfo& info) const
{
    const BoundingLine &l = boundaries[POSITION_LEFT], &r = boundaries[POSITION_RIGHT];
    if (l.filled() && r.filled()) {
        if (Intersection(l.line, r.line, info.vertical.point)) {
            const auto& p = info.vertical.point;
            const bool inside = p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height;
            info.vertical.has_vanishing_point = !inside;
        } else {
            info.vertical.is_parallel = true;
        }
    }
    const BoundingLine &t = boundaries[POSITION_TOP], &b = boundaries[POSITION_BOTTOM];
    if (t.filled() && b.filled()) {
        if (Intersection(t.line, b.line, info.horizontal.point))
            info.horizontal.has_vanishing_point = true;
        else
            info.horizontal.is_parallel = true;
    }
}

double BoundingLineArrayWrapper::boundary_pair_distance(Direction d) const
{
    const BoundingLine& first = boundaries[d == DIRECTION_VERTICAL ? POSITION_LEFT : POSITION_TOP];
    const BoundingLine& second = boundaries[d == DIRECTION_VERTICAL ? POSITION_RIGHT : POSITION_BOTTOM];
    if (!first.filled() || !second.filled() || first.points.empty())
        return 0.0;
    return second.line.distance_to_points_sum<int, double>(first.points) / double(first.points.size());
}

double BoundingLineArrayWrapper::boundary_pair_angle_disparity(Direction d) const
{
    if (d == DIRECTION_HORIZONTAL)
        return angle_difference(boundaries[POSITION_TOP].line, boundaries[POSITION_BOTTOM].line);
    return angle_difference(boundaries[POSITION_LEFT].line, boundaries[POSITION_RIGHT].line);
}

BoundingLine* BoundingLineArrayWrapper::inferior_boundary(Direction d)
{
    BoundingLine* first = &boundaries[d != DIRECTION_HORIZONTAL ? POSITION_LEFT : POSITION_TOP];
    BoundingLine* second = &boundaries[d != DIRECTION_HORIZONTAL ? POSITION_RIGHT : POSITION_BOTTOM];
    return polyline_length(*second) > polyline_length(*first) ? first : second;
}

BoundingLine* BoundingLineArrayWrapper::superior_boundary(Direction d)
{
    BoundingLine* first = &boundaries[d != DIRECTION_HORIZONTAL ? POSITION_LEFT : POSITION_TOP];
    BoundingLine* second = &boundaries[d != DIRECTION_HORIZONTAL ? POSITION_RIGHT : POSITION_BOTTOM];
    if (!first->filled() || !second->filled())
        return first->filled() ? first : second;
    return int(polyline_length(*first)) > int(polyline_length(*second)) ? first : second;
}

bool BoundingLineArrayWrapper::obtain_cross_boundaries(int c, BoundingLine** horizontal, BoundingLine** vertical)
{
    if (c < 0 || c >= kSlots)
        return false;
    *horizontal = &boundaries[size_t(kCornerHorizontal[c])];
    *vertical = &boundaries[size_t(kCornerVertical[c])];
    return (*horizontal)->filled() && (*vertical)->filled();
}

bool BoundingLineArrayWrapper::calculate_vertex()
{
    Intersection(boundaries[POSITION_LEFT].line, boundaries[POSITION_TOP].line, vertices[0]);
    Intersection(boundaries[POSITION_TOP].line, boundaries[POSITION_RIGHT].line, vertices[1]);
    Intersection(boundaries[POSITION_RIGHT].line, boundaries[POSITION_BOTTOM].line, vertices[2]);
    return Intersection(boundaries[POSITION_BOTTOM].line, boundaries[POSITION_LEFT].line, vertices[3]);
}

void BoundingLineArrayWrapper::obtain_bounding_box(Geobox<int>& box) const
{
    for (int s = 0; s < kSlots; ++s) {
        const BoundingLine& b = boundaries[size_t(s)];
        if (!b.filled())
            continue;
        for (size_t k = 0; k < 2 && k < b.points.size(); ++k) {
            box.x_max = std::max(box.x_max, b.points[k].x);
            box.y_max = std::max(box.y_max, b.points[k].y);
            box.x_min = std::min(box.x_min, b.points[k].x);
            box.y_min = std::min(box.y_min, b.points[k].y);
        }
    }
}

int BoundingLineArrayWrapper::vertical_left_most_x() const
{
    const BoundingLine& b = boundaries[POSITION_LEFT];
    return b.filled() && b.points.size() >= 2 ? std::min(b.points[0].x, b.points[1].x) : -1;
}

int BoundingLineArrayWrapper::horizontal_top_most_y() const
{
    const BoundingLine& b = boundaries[POSITION_TOP];
    return b.filled() && b.points.size() >= 2 ? std::min(b.points[0].y, b.points[1].y) : -1;
}

int BoundingLineArrayWrapper::vertical_right_most_x() const
{
    const BoundingLine& b = boundaries[POSITION_RIGHT];
    return b.filled() && b.points.size() >= 2 ? std::max(b.points[0].x, b.points[1].x) : 10000;
}

int BoundingLineArrayWrapper::horizontal_bottom_most_y() const
{
    const BoundingLine& b = boundaries[POSITION_BOTTOM];
    return b.filled() && b.points.size() >= 2 ? std::max(b.points[0].y, b.points[1].y) : 10000;
}

void transform_bounding_line_wrapper(BoundingLineArrayWrapper& array, std::vector<geometric::BoundingLine>& lines,
                                     BoundingLineProperty& property)
{
    lines.clear();
    int index[kSlots] = {-1, -1, -1, -1};
    for (int s = 0; s < kSlots; ++s) {
        const BoundingLine& b = array.boundaries[size_t(s)];
        if (!b.filled())
            continue;
        geometric::BoundingLine r;
        r.position = s;
        r.line = b.line;
        r.kind = 1;
        r.length = int(polyline_length(b));
        if (b.points.size() >= 2) {
            r.start = {float(b.points[0].x), float(b.points[0].y)};
            r.end = {float(b.points[1].x), float(b.points[1].y)};
        }
        r.flag = true;
        index[s] = int(lines.size());
        lines.push_back(r);
    }
    property.left_index = index[POSITION_LEFT];
    property.right_index = index[POSITION_RIGHT];
    property.top_index = index[POSITION_TOP];
    property.bottom_index = index[POSITION_BOTTOM];
    if (index[POSITION_TOP] >= 0 && index[POSITION_BOTTOM] >= 0)
        property.horizontal_distance = array.boundary_pair_distance(DIRECTION_HORIZONTAL);
    if (index[POSITION_LEFT] >= 0 && index[POSITION_RIGHT] >= 0)
        property.vertical_distance = array.boundary_pair_distance(DIRECTION_VERTICAL);
    property.horizontal_indices.clear();
    for (int s : {POSITION_TOP, POSITION_BOTTOM})
        if (index[s] >= 0)
            property.horizontal_indices.push_back(index[s]);
    property.vertical_indices.clear();
    for (int s : {POSITION_LEFT, POSITION_RIGHT})
        if (index[s] >= 0)
            property.vertical_indices.push_back(index[s]);
    if (index[POSITION_TOP] >= 0 && index[POSITION_BOTTOM] >= 0)
        property.horizontal_disparity = array.boundary_pair_angle_disparity(DIRECTION_HORIZONTAL);
    if (index[POSITION_LEFT] >= 0 && index[POSITION_RIGHT] >= 0)
        property.vertical_disparity = array.boundary_pair_angle_disparity(DIRECTION_VERTICAL);
}

// ---- grey contrast across a side -----------------------------------------------------------

template <class T>
int ImageCrossSectionProfiling<T>::calculate_edge_cross_section_disparity(const common::Image& image,
                                                                          const GeolineBasePoints<T>& side, int k,
                                                                          BoundingLinePosition position)
{
    if (side.points.size() < 2)
        return kNoSample;
    const int w = image.width(), h = image.height();
    bool vertical;
    if (position == POSITION_NONE) {
        const double a = side.angle();
        vertical = a >= 45.0 && a <= 135.0;
    } else {
        vertical = position == POSITION_LEFT || position == POSITION_RIGHT;
    }
    std::vector<unsigned char> near, far;
    const auto& p0 = side.points[0];
    const auto& p1 = side.points[1];
    if (vertical) {
        for (int y = int(p0.y); y <= int(p1.y); ++y) {
            const double x = -(side.b * y + side.c) / side.a;
            if (!std::isfinite(x) || x < -1e9 || x > 1e9)
                continue;
            const int xi = int(x);
            if (xi - k >= 0 && xi + k < w && y >= 0 && y < h) {
                near.push_back(uint8_t(image.get_pixel(xi - k, y) & 0xFF));
                far.push_back(uint8_t(image.get_pixel(xi + k, y) & 0xFF));
            }
        }
    } else {
        for (int x = int(p0.x); x <= int(p1.x); ++x) {
            const double y = -(side.a * x + side.c) / side.b;
            if (!std::isfinite(y) || y < -1e9 || y > 1e9)
                continue;
            const int yi = int(y);
            if (yi - k >= 0 && yi + k < h && x >= 0 && x < w) {
                near.push_back(uint8_t(image.get_pixel(x, yi - k) & 0xFF));
                far.push_back(uint8_t(image.get_pixel(x, yi + k) & 0xFF));
            }
        }
    }
    if (near.empty() || far.empty())
        return kNoSample;
    unsigned char ma = 0, mb = 0;
    fundamental::find_median_with_index(near, ma);
    fundamental::find_median_with_index(far, mb);
    const int d = int(ma) - int(mb);
    return unsigned(position) < 2u ? -d : d;
}

template class ImageCrossSectionProfiling<int>;

} // namespace geometric_test
