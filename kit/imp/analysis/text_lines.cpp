#include "analysis/text_lines.h"
#include "geometry/sorting.h"

#include <algorithm>
#include <numeric>

namespace geometric {

namespace {

Geocoordinate<float> first_with_smallest_x(const PointList& points)
{
    size_t best = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x < points[best].x)
            best = i;
    return points[best];
}

Geocoordinate<float> first_with_largest_x(const PointList& points)
{
    size_t best = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x > points[best].x)
            best = i;
    return points[best];
}

bool near_horizontal(const GeolineBase& line, float angle_limit)
{
    return LineAngleComparator::is_near_coordinate_axes(line, double(angle_limit), DIRECTION_HORIZONTAL);
}

GeolineLeastSquare line_through(const Geocoordinate<float>& s, const Geocoordinate<float>& c)
{
    GeolineLeastSquare f;
    if (std::fabs(s.x - c.x) <= float(kFloatEpsilon)) {
        f.set({1.0, 0.0, -double(s.x)});
    } else {
        const double k = double((s.y - c.y) / (s.x - c.x));
        f.set({k, -1.0, double(c.y) - double(c.x) * k});
    }
    return f;
}

double x_at_row(const GeolineBase& l, double y) { return -(l.b * y + l.c) / l.a; }

} // namespace

template <class T>
void Mean_closest_coordinate_pair_distance(const std::vector<Geocoordinate<T>>& points, float& mean, float& median)
{
    std::vector<float> d;
    d.reserve(points.size());
    float sum = 0.0f;
    for (auto& p : points) {
        float distance = 0.0f;
        int position = 0;
        p.nearest_distance_exclude_itself(points, distance, position);
        d.push_back(distance);
        sum += distance;
    }
    if (d.empty())
        return;
    mean = sum / float(d.size());
    const size_t mid = d.size() / 2;
    std::nth_element(d.begin(), d.begin() + long(mid), d.end());
    median = d[mid];
}

template void Mean_closest_coordinate_pair_distance<float>(const std::vector<Geocoordinate<float>>&, float&, float&);

// ---- parameter set-up and clustering -------------------------------------------------------

void EignpointsParaSetup::set_up_eignpoints_para(Pageanalysis* analysis, PointList& points,
                                                 HybridProjectivePara& para) const
{
    analysis->obtain_regular_text_bottom_centers(points);
    if (points.empty())
        return;
    float mean = 0.0f, d = 0.0f;
    Mean_closest_coordinate_pair_distance(points, mean, d);
    para.clustering.closest_distance = d;
    para.clustering.maximum_neighbour_distance = para.clustering.neighbour_distance_factor * d;
    para.clustering.maximum_line_distance = d;
    para.merging.blob_gap = d;
    para.merging.end_point_distance = 2.0f * d;
    para.merging.line_offset = 0.25f * d;
    para.margin.point_line_distance = 0.5f * d;
    para.margin.group_join_distance = 6.0f * d;
    para.margin.edge_distance = d;
    para.margin.line_merge_distance = d;
}

void EignpointsCluster::pick_up_seeding(PointList& points, Geocoordinate<float>& seed)
{
    seed = points.front();
    points.erase(points.begin());
}

bool EignpointsCluster::verify_line_constraint_single_point(const Geocoordinate<float>& point,
                                                            const Geocoordinate<float>& candidate,
                                                            GeolineLeastSquare& fit, float angle_limit)
{
    fit = line_through(point, candidate);
    return near_horizontal(fit, angle_limit);
}

bool EignpointsCluster::verify_line_constraint_multiple_points(PointList& line, const Geocoordinate<float>& c,
                                                               GeolineLeastSquare& fit, float distance_limit,
                                                               float angle_limit)
{
    const float d = float(std::fabs(fit.a * c.x + fit.b * c.y + fit.c) / std::sqrt(fit.a * fit.a + fit.b * fit.b));
    if (!(d < distance_limit))
        return false;
    line.push_back(c);
    fit.set(plain_least_squares(line));
    line.pop_back();
    return near_horizontal(fit, angle_limit);
}

bool EignpointsCluster::verify_line_constraint(PointList& line, const Geocoordinate<float>& candidate,
                                               GeolineLeastSquare& fit, float distance_limit, float angle_limit)
{
    if (line.size() == 1)
        return verify_line_constraint_single_point(line[0], candidate, fit, angle_limit);
    return verify_line_constraint_multiple_points(line, candidate, fit, distance_limit, angle_limit);
}

void EignpointsCluster::formulate_points_on_line(PointList& candidates, PointList& line,
                                                 HybridProjectivePara::InsertDirection direction) const
{
    GeolineLeastSquare fit;
    if (line.size() >= 2)
        fit.set(plain_least_squares(line));
    std::vector<int> examined, accepted;
    while (examined.size() < candidates.size()) {
        const Geocoordinate<float> end = direction == HybridProjectivePara::INSERT_BACK ? line.back() : line.front();
        float distance = 0.0f;
        int i = 0;
        end.nearest_distance_with_selected_points(candidates, distance, i, examined);
        if (!(distance < constraints.maximum_neighbour_distance))
            break;
        const Geocoordinate<float> c = candidates[size_t(i)];
        if (verify_line_constraint(line, c, fit, constraints.maximum_line_distance, constraints.maximum_line_angle)) {
            if (direction == HybridProjectivePara::INSERT_BACK)
                line.push_back(c);
            else
                line.insert(line.begin(), c);
            accepted.push_back(i);
        }
        examined.push_back(i);
    }
    std::sort(accepted.begin(), accepted.end());
    for (size_t k = 0; k < accepted.size(); ++k)
        candidates.erase(candidates.begin() + long(size_t(accepted[k]) - k));
}

void EignpointsCluster::collect_point_group(const PointList& line, PointList& rejected, GroupList& groups,
                                            int minimum)
{
    if (int(line.size()) >= minimum)
        groups.push_back(line);
    else
        rejected.insert(rejected.end(), line.begin(), line.end());
}

bool EignpointsCluster::perform_eignpoints_clustering(PointList& points, GroupList& groups)
{
    groups.clear();
    if (points.empty())
        return false;
    first_point = points.front();
    last_point = points.back();
    leftmost_point = first_with_smallest_x(points);
    rightmost_point = first_with_largest_x(points);
    PointList rejected;
    const int minimum = constraints.minimum_points_on_line;
    while (minimum > 0 && int(points.size()) >= minimum) {
        Geocoordinate<float> seed;
        pick_up_seeding(points, seed);
        PointList line{seed};
        formulate_points_on_line(points, line, HybridProjectivePara::INSERT_BACK);
        formulate_points_on_line(points, line, HybridProjectivePara::INSERT_FRONT);
        collect_point_group(line, rejected, groups, minimum);
    }
    return !groups.empty();
}

// ---- joining groups ------------------------------------------------------------------------

void CorrespondingPairs::build_map(const std::vector<std::vector<int>>& arrays, std::map<int, int>& owner)
{
    for (int k = 0; k < int(arrays.size()); ++k)
        for (int e : arrays[size_t(k)])
            owner.emplace(e, k);
}

void CorrespondingPairs::find_correponding(const std::vector<std::vector<int>>& arrays,
                                           const std::map<int, int>& owner, std::set<std::vector<int>>& pairs)
{
    for (int k = 0; k < int(arrays.size()); ++k)
        for (int e : arrays[size_t(k)]) {
            auto it = owner.find(e);
            if (it != owner.end())
                pairs.insert({k, it->second});
        }
}

void CorrespondingPairs::find_corresponding_margins(const std::vector<std::vector<int>>& first,
                                                    const std::vector<std::vector<int>>& second,
                                                    std::set<std::vector<int>>& pairs)
{
    std::map<int, int> owner;
    build_map(second, owner);
    find_correponding(first, owner, pairs);
}

void CorrespondingPairs::search_corresponding_margins(const std::vector<std::vector<int>>& first,
                                                      const std::vector<std::vector<int>>& second,
                                                      std::vector<std::pair<int, int>>& pairs)
{
    std::set<std::vector<int>> found;
    find_corresponding_margins(first, second, found);
    for (auto& p : found)
        pairs.emplace_back(p[0], p[1]);
}

bool EignpointsMerger::obtain_eignpoints_on_margins(const GroupList& groups, PointList& left, PointList& right,
                                                    PointList& carried) const
{
    for (auto& g : groups) {
        left.push_back(first_with_smallest_x(g));
        right.push_back(first_with_largest_x(g));
    }
    if (page_analysis)
        page_analysis->obtain_regular_text_bottom_right(right, carried, constraints.blob_gap);
    else
        carried.assign(right.size(), {0.0f, 0.0f});
    return true;
}

bool EignpointsMerger::perform_eignpoint_group_merge(const GroupList& groups, GroupList& merged)
{
    const size_t n = groups.size();
    if (n < 2)
        return false;
    std::vector<GeolineAdaptiveLeastSquare> fits(n);
    for (size_t i = 0; i < n; ++i)
        fits[i].use_pt_line_dis_iterative(groups[i], false, 0.01);
    PointList left, right, carried;
    obtain_eignpoints_on_margins(groups, left, right, carried);
    auto first_extreme = [](const PointList& points, bool smallest_y) {
        size_t best = 0;
        for (size_t i = 1; i < points.size(); ++i)
            if (smallest_y ? points[i].y < points[best].y : points[i].y > points[best].y)
                best = i;
        return points[best];
    };
    top_point = first_extreme(left, true);
    if (const auto r = first_extreme(right, true); r.y < top_point.y)
        top_point = r;
    bottom_point = first_extreme(left, false);
    if (const auto r = first_extreme(right, false); r.y > bottom_point.y)
        bottom_point = r;
    leftmost_point = first_with_smallest_x(left);
    rightmost_point = first_with_largest_x(right);
    std::vector<std::vector<int>> pairs;
    for (size_t i = 0; i < n; ++i) {
        const Geocoordinate<float> p = carried[i];
        bool first = true;
        for (size_t j = 0; j < n; ++j) {
            if (!(point_distance(p, left[j]) < constraints.end_point_distance))
                continue;
            if (first && j == i)
                return false;
            first = false;
            if (j == i)
                continue;
            const float yi = float(fits[i].y_at(p.x)), yj = float(fits[j].y_at(p.x));
            if (std::fabs(yj - yi) < constraints.line_offset) {
                pairs.push_back({int(i), int(j)});
                break;
            }
        }
    }
    std::vector<std::set<int>> sets;
    fundamental::transform_vector_arrays_to_unique_vector_sets(pairs, sets);
    Merge_points_in_same_group(sets, groups, merged);
    return true;
}

int BlobLineCreator::perform_blob_line_formulation(std::vector<GeolineBasePoints<float>>& lines,
                                                   std::vector<double>& weights, LinePairs& priorities) const
{
    const int status = page_analysis->run_slim_blob_searching(lines, weights);
    if (status == 0)
        return 0;
    std::vector<double> xs;
    for (auto& l : lines)
        xs.push_back(l.points.empty() ? 0.0 : double(l.points[0].x));
    PrioritySelector selector;
    selector.priority_count = 10;
    selector.obtain_uniform_priority_array(weights, xs, priorities);
    std::vector<double> sorted = xs;
    std::sort(sorted.begin(), sorted.end());
    const double smallest = sorted.front(), span = sorted.back() - smallest;
    int bins[4] = {0, 0, 0, 0};
    for (double x : sorted) {
        const int b = int((x - smallest) / (span + 1.0) * 4.0);
        if (b >= 0 && b < 4)
            ++bins[b];
    }
    constexpr int kNotSpread = 10;
    return (bins[0] && bins[1] && bins[2] && bins[3]) ? status : kNotSpread;
}

// ---- margin lines --------------------------------------------------------------------------

int MarginLineCreator::add_point_to_margin_group(const Geocoordinate<float>& point, GroupList& groups) const
{
    for (size_t g = 0; g < groups.size(); ++g) {
        float d = 0.0f;
        int position = 0;
        point.nearest_distance(groups[g], d, position);
        if (d < constraints.group_join_distance) {
            groups[g].push_back(point);
            return int(g);
        }
    }
    groups.push_back({point});
    return int(groups.size()) - 1;
}

std::vector<bool> MarginLineCreator::eliminate_small_point_array(GroupList& groups, int minimum)
{
    std::vector<bool> keep;
    for (auto& g : groups)
        keep.push_back(int(g.size()) >= minimum);
    fundamental::eliminate_denoted_points(groups, keep);
    return keep;
}

bool MarginLineCreator::identify_left_right_eignpoints(const GroupList& text_lines, GroupList& left, GroupList& right,
                                                       std::vector<std::pair<int, int>>& pairs) const
{
    std::vector<std::vector<int>> left_lines, right_lines;
    for (int k = 0; k < int(text_lines.size()); ++k) {
        if (text_lines[size_t(k)].empty())
            continue;
        const int l = add_point_to_margin_group(first_with_smallest_x(text_lines[size_t(k)]), left);
        if (l >= int(left_lines.size()))
            left_lines.resize(size_t(l) + 1);
        left_lines[size_t(l)].push_back(k);
        const int r = add_point_to_margin_group(first_with_largest_x(text_lines[size_t(k)]), right);
        if (r >= int(right_lines.size()))
            right_lines.resize(size_t(r) + 1);
        right_lines[size_t(r)].push_back(k);
    }
    const std::vector<bool> keep_left = eliminate_small_point_array(left, constraints.minimum_group_points);
    fundamental::eliminate_denoted_points(left_lines, keep_left);
    const std::vector<bool> keep_right = eliminate_small_point_array(right, constraints.minimum_group_points);
    fundamental::eliminate_denoted_points(right_lines, keep_right);
    CorrespondingPairs::search_corresponding_margins(left_lines, right_lines, pairs);
    return left.size() + right.size() > 1;
}

void MarginLineCreator::obtain_unique_margin_line_pair_indicator(const std::vector<std::pair<int, int>>& pairs,
                                                                 std::vector<int>& left_labels, int nl,
                                                                 std::vector<int>& right_labels, int nr)
{
    left_labels.resize(size_t(nl));
    right_labels.resize(size_t(nr));
    for (int i = 0; i < nl; ++i)
        left_labels[size_t(i)] = i;
    for (int j = 0; j < nr; ++j)
        right_labels[size_t(j)] = nl + j;
    int next = nl + nr + 1;
    for (auto& [a, b] : pairs) {
        if (a < 0 || a >= nl || b < 0 || b >= nr)
            continue;
        if (left_labels[size_t(a)] >= nl + nr)
            right_labels[size_t(b)] = left_labels[size_t(a)];
        else if (right_labels[size_t(b)] >= nl + nr)
            left_labels[size_t(a)] = right_labels[size_t(b)];
        else
            left_labels[size_t(a)] = right_labels[size_t(b)] = next++;
    }
}

void MarginLineCreator::formulate_margin_points(const GroupList& groups, GroupList& corners, MarginDir direction) const
{
    corners.clear();
    for (auto& g : groups) {
        PointList out;
        if (direction == MARGIN_LEFT)
            page_analysis->obtain_regular_text_bottom_left(g, out);
        else
            page_analysis->obtain_regular_text_bottom_right(g, out, constraints.edge_distance);
        corners.push_back(std::move(out));
    }
}

bool MarginLineCreator::verify_point_dispersion(PointList& points, const GeolineBase& line, float& r) const
{
    const double s = line.std_distance_to_points<float, double>(points);
    const double limit = (points.size() < 11 ? 2.0 : 3.0) * constraints.point_line_distance;
    if (s > limit)
        return false;
    r = 0.0f;
    const size_t n = points.size();
    PointList kept;
    for (auto& p : points)
        if (line.distance(p.x, p.y) <= double(constraints.point_line_distance))
            kept.push_back(p);
    points = std::move(kept);
    if (int(points.size()) <= constraints.minimum_margin_points)
        return false;
    r = float(points.size()) / float(n);
    return r > constraints.minimum_inlier_ratio;
}

void MarginLineCreator::verfiy_point_away_frame(PointList& points, MarginDir direction, float& w) const
{
    const size_t n = points.size();
    PointList kept;
    for (auto& p : points) {
        const bool band = direction == MARGIN_LEFT ? p.x - constraints.edge_distance <= 0.0f
                                                   : p.x + constraints.edge_distance >= float(image_width - 1);
        if (!band)
            kept.push_back(p);
    }
    w = n ? float(kept.size()) / float(n) : 0.0f;
    points = std::move(kept);
}

bool MarginLineCreator::verify_vertical_margin_line(PointList& points, GeolineBase& line, MarginDir direction) const
{
    constexpr float kFullyAway = 0.8f;
    constexpr size_t kPointsNearBorder = 7;
    if (points.empty())
        return false;
    GeoMarginLine fit;
    fit.use_vertical_comparison_method(points, false);
    if (std::fabs(float(fit.angle()) - 90.0f) > constraints.maximum_vertical_deviation)
        return false;
    line = fit;
    float r = 0.0f, w = 0.0f;
    if (!verify_point_dispersion(points, fit, r))
        return false;
    verfiy_point_away_frame(points, direction, w);
    if (constraints.minimum_quality > r * w)
        return false;
    return w >= kFullyAway || points.size() >= kPointsNearBorder;
}

bool MarginLineCreator::eleminate_margin_points(const GroupList& corners, std::vector<int>& labels, GroupList& kept,
                                                std::vector<GeolineBase>& lines, MarginDir direction) const
{
    kept.clear();
    std::vector<bool> survived;
    for (auto& c : corners) {
        PointList copy = c;
        GeolineBase line;
        const bool ok = verify_vertical_margin_line(copy, line, direction);
        survived.push_back(ok);
        if (ok) {
            kept.push_back(std::move(copy));
            lines.push_back(line);
        }
    }
    survived.resize(labels.size(), false);
    fundamental::eliminate_denoted_points(labels, survived);
    return true;
}

bool MarginLineCreator::compare_neighboring_margin_length_threshold(GroupList& left_points,
                                                                    std::vector<GeolineBase>& left_lines,
                                                                    const std::vector<int>& left_labels,
                                                                    GroupList& right_points,
                                                                    std::vector<GeolineBase>& right_lines,
                                                                    const std::vector<int>& right_labels)
{
    if (left_points.empty() || right_points.empty())
        return true;
    std::vector<bool> keep_left(left_points.size(), true), keep_right(right_points.size(), true);
    bool matched = false, comparable = false;
    double last_ratio = -1.0;
    for (size_t i = 0; i < left_points.size(); ++i)
        for (size_t j = 0; j < right_points.size(); ++j) {
            if (i >= left_labels.size() || j >= right_labels.size() || left_labels[i] != right_labels[j])
                continue;
            matched = true;
            const double ll = Vertical_distance_approximate<float, double>(left_points[i]);
            const double lr = Vertical_distance_approximate<float, double>(right_points[j]);
            const double length_ratio = std::min(ll, lr) / std::max(ll, lr);
            last_ratio = length_ratio;
            const double count_ratio = double(std::min(left_points[i].size(), right_points[j].size())) /
                                       double(std::max(left_points[i].size(), right_points[j].size()));
            if (count_ratio > 0.5)
                constraints.length_ratio -= 0.1f;
            if (length_ratio >= double(constraints.length_ratio)) {
                comparable = true;
                const double dl = std::fabs(left_lines[i].angle() - 90.0), dr = std::fabs(right_lines[j].angle() - 90.0);
                if (std::fabs(dl - dr) > double(constraints.maximum_angle_difference))
                    (dl <= dr ? keep_right[j] : keep_left[i]) = false;
            } else {
                (lr <= ll ? keep_right[j] : keep_left[i]) = false;
            }
        }
    if (comparable) {
        fundamental::eliminate_denoted_points(left_points, keep_left);
        fundamental::eliminate_denoted_points(left_lines, keep_left);
        fundamental::eliminate_denoted_points(right_points, keep_right);
        fundamental::eliminate_denoted_points(right_lines, keep_right);
        return true;
    }
    return !matched || last_ratio == 0.0;
}

void MarginLineCreator::formulate_coordinates_with_index(const std::vector<GeolineBase>& lines,
                                                         std::vector<std::pair<float, int>>& positions) const
{
    const float y = float(image_height) * 0.5f;
    for (int i = 0; i < int(lines.size()); ++i)
        positions.emplace_back(float(x_at_row(lines[size_t(i)], y)), i);
    std::sort(positions.begin(), positions.end(), fundamental::comparator_small_first<float, int>);
}

bool MarginLineCreator::formulate_merged_groups(const std::vector<std::pair<float, int>>& positions,
                                                std::vector<std::set<int>>& sets) const
{
    if (positions.size() < 2)
        return false;
    std::vector<std::vector<int>> pairs;
    for (size_t k = 1; k < positions.size(); ++k)
        if (positions[k].first - positions[k - 1].first < constraints.line_merge_distance)
            pairs.push_back({positions[k - 1].second, positions[k].second});
    fundamental::transform_vector_arrays_to_unique_vector_sets(pairs, sets);
    return !pairs.empty();
}

void MarginLineCreator::merge_margin_lines(const GroupList& points, const std::vector<GeolineBase>& lines,
                                           GroupList& out_points, std::vector<GeolineBase>& out_lines,
                                           std::vector<double>& weights) const
{
    std::vector<std::pair<float, int>> positions;
    formulate_coordinates_with_index(lines, positions);
    std::vector<std::set<int>> sets;
    if (formulate_merged_groups(positions, sets))
        Merge_points_in_same_group(sets, points, out_points);
    else
        out_points = points;
    out_lines.resize(out_points.size());
    std::vector<LineWeightor> weightors;
    for (size_t i = 0; i < out_points.size(); ++i) {
        GeoMarginLine fit;
        fit.use_vertical_comparison_method(out_points[i], false);
        out_lines[i] = fit;
        LineWeightor w;
        w.deviation = fit.std_distance_to_points<float, double>(out_points[i]);
        w.point_count = int32_t(out_points[i].size());
        w.angle = float(fit.angle());
        weightors.push_back(w);
    }
    obtain_line_self_weighting(weightors, weights);
}

bool MarginLineCreator::perform_margin_line_formulation(const GroupList& text_lines, GroupList& margin_points,
                                                        std::vector<GeolineBase>& margin_lines,
                                                        std::vector<double>& weights)
{
    GroupList left, right;
    std::vector<std::pair<int, int>> pairs;
    if (!identify_left_right_eignpoints(text_lines, left, right, pairs))
        return false;
    std::vector<int> left_labels, right_labels;
    obtain_unique_margin_line_pair_indicator(pairs, left_labels, int(left.size()), right_labels, int(right.size()));
    GroupList left_corners, right_corners, left_kept, right_kept;
    formulate_margin_points(left, left_corners, MARGIN_LEFT);
    formulate_margin_points(right, right_corners, MARGIN_RIGHT);
    std::vector<GeolineBase> left_lines, right_lines;
    eleminate_margin_points(left_corners, left_labels, left_kept, left_lines, MARGIN_LEFT);
    eleminate_margin_points(right_corners, right_labels, right_kept, right_lines, MARGIN_RIGHT);
    if (left_kept.size() + right_kept.size() < 2) {
        if (left_kept.size() == 1) {
            margin_lines.push_back(left_lines[0]);
            margin_points = left_kept;
        } else if (right_kept.size() == 1) {
            margin_lines.push_back(right_lines[0]);
            margin_points = right_kept;
        }
        weights.push_back(1.0);
        return false;
    }
    auto largest = [](const GroupList& g) {
        size_t m = 0;
        for (auto& p : g)
            m = std::max(m, p.size());
        return m;
    };
    if (int(std::min(largest(left_kept), largest(right_kept))) > 2 * constraints.minimum_margin_points) {
        constraints.maximum_angle_difference += 5.0f;
        constraints.length_ratio -= 0.1f;
    }
    if (!compare_neighboring_margin_length_threshold(left_kept, left_lines, left_labels, right_kept, right_lines,
                                                     right_labels))
        return false;
    GroupList all_points = left_kept;
    all_points.insert(all_points.end(), right_kept.begin(), right_kept.end());
    std::vector<GeolineBase> all_lines = left_lines;
    all_lines.insert(all_lines.end(), right_lines.begin(), right_lines.end());
    merge_margin_lines(all_points, all_lines, margin_points, margin_lines, weights);
    if (margin_lines.size() < 2)
        return false;
    if (margin_lines.size() == 2) {
        const float x0 = float(x_at_row(margin_lines[0], 0.0)), x1 = float(x_at_row(margin_lines[1], 0.0));
        return std::fabs(x0 - x1) >= float(image_width) * constraints.minimum_separation_ratio;
    }
    return true;
}

// ---- text lines ----------------------------------------------------------------------------

bool TextLineCreator::formulate_text_line(const GroupList& groups, std::vector<GeolineBase>& lines,
                                          std::vector<double>& weights, LinePairs& priorities) const
{
    lines.resize(groups.size());
    std::vector<LineWeightor> weightors;
    double sum = 0.0;
    for (size_t i = 0; i < groups.size(); ++i) {
        PointList kept;
        LineWeightor w;
        GeoTextLine line;
        line.use_apriori_method(groups[i], kept, w);
        lines[i] = line;
        weightors.push_back(w);
        sum += w.deviation;
    }
    const double mean = groups.size() >= 2 ? sum / double(groups.size()) : sum;
    obtain_line_self_weighting(weightors, weights);
    std::vector<double> positions;
    obtain_line_positon_weighting(weightors, positions);
    PrioritySelector selector;
    selector.priority_count = 10;
    selector.obtain_natural_priority_array(weights, positions, priorities);
    return 1.0 >= mean;
}

} // namespace geometric
