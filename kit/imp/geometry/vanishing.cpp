#include "geometry/vanishing.h"
#include "geometry/line_fits.h"
#include "geometry/sorting.h"

#include "math/Randomizer.h"

#include <algorithm>
#include <limits>
#include <set>

namespace geometric {

// ---- vanishing point of a pair of page sides ----------------------------------------------

int VpointBoundingLineSolver::perform_boundingline_vpoint_searching(const std::vector<BoundingLine>& lines,
                                                                     BoundingLineProperty& property,
                                                                     Direction direction,
                                                                     Geocoordinate<double>& vanishing_point)
{
    auto valid = [&](int i) { return i >= 0 && i < int(lines.size()); };
    if (direction == DIRECTION_HORIZONTAL) {
        if (property.horizontal_indices.size() != 2 || !valid(property.top_index) || !valid(property.bottom_index))
            return VP_NOTHING;
        const GeolineBase& top = lines[property.top_index].line;
        const GeolineBase& bottom = lines[property.bottom_index].line;
        if (!check_horizontal_line_angle_disparity(top, bottom, property))
            return VP_NOTHING;
        if (para.horizontal_parallel_tolerance >= horizontal_disparity)
            return VP_PARALLEL_KEPT;
        return Intersection(top, bottom, vanishing_point) ? VP_FOUND : VP_PARALLEL_KEPT;
    }
    if (property.vertical_indices.size() != 2 || !valid(property.left_index) || !valid(property.right_index))
        return VP_NOTHING;
    const BoundingLine& left = lines[property.left_index];
    const BoundingLine& right = lines[property.right_index];
    if (!check_vertical_line_angle_disparity(left, right))
        return VP_NOTHING;
    const float xl = float(-(left.line.c + 0.0 * left.line.b) / left.line.a);
    const float xr = float(-(right.line.c + 0.0 * right.line.b) / right.line.a);
    property.vertical_distance = std::fabs(xl - xr);
    if (para.vertical_parallel_tolerance >= vertical_disparity)
        return VP_PARALLEL_KEPT;
    return Intersection(left.line, right.line, vanishing_point) ? VP_FOUND : VP_PARALLEL_KEPT;
}

bool VpointBoundingLineSolver::check_horizontal_line_angle_disparity(const GeolineBase& top, const GeolineBase& bottom,
                                                                     BoundingLineProperty& property)
{
    const float yt = float(-(top.c + 0.0 * top.a) / top.b);
    const float yb = float(-(bottom.c + 0.0 * bottom.a) / bottom.b);
    const float distance = std::fabs(yt - yb);
    property.horizontal_distance = distance;
    const float at = float(top.angle()), ab = float(bottom.angle());
    float d = std::max(at, ab) - std::min(at, ab);
    horizontal_disparity = d;
    float tolerance = para.horizontal_angle_tolerance;
    if (d > 90.0f) {
        d = 180.0f - d;
        horizontal_disparity = d;
        tolerance = para.horizontal_wrapped_tolerance;
    }
    if (distance > 0.65f * float(height))
        tolerance += 5.0f;
    return tolerance > d;
}

bool VpointBoundingLineSolver::is_large_vertical_blob(const BoundingLine& left, const BoundingLine& right) const
{
    const float ll = float(left.length), lr = float(right.length);
    const float t = para.large_side_ratio * float(height);
    return (ll > t && lr > t) || (lr > t / 2 && ll > t / 2 && ll + lr > float(height) * para.large_pair_ratio);
}

bool VpointBoundingLineSolver::check_vertical_line_angle_disparity(const BoundingLine& left, const BoundingLine& right)
{
    const float al = float(left.line.angle()), ar = float(right.line.angle());
    bool same_side = false;
    const double diff = LineAngleComparator::calculate_vertical_disparity_difference(al, ar, same_side);
    vertical_disparity = float(diff);
    const bool large = is_large_vertical_blob(left, right);
    if (large && same_side)
        return double(para.vertical_large_same_side_tolerance) > diff;
    if (large) {
        if (double(para.vertical_large_opposite_side_tolerance) > diff) {
            vertical_disparity = 2.0f * para.vertical_parallel_tolerance;
            return true;
        }
        return false;
    }
    if (same_side)
        return double(para.vertical_small_same_side_tolerance) > diff;
    if (double(para.vertical_small_opposite_side_tolerance) > diff) {
        vertical_disparity = 2.0f * para.vertical_parallel_tolerance;
        return true;
    }
    return false;
}

// ---- selection among candidate vanishing points -------------------------------------------

double VanishingPointSelector::evaluate_projective_model(const std::vector<GeolineBase>& lines,
                                                         const ProjectiveMatrix& matrix, Direction direction)
{
    std::vector<double> angles;
    obtain_corrected_lines_angles(matrix, lines, angles);
    double sum = 0.0;
    for (double t : angles)
        sum += direction == DIRECTION_HORIZONTAL ? std::min(t, 180.0 - t) : std::fabs(90.0 - t);
    return sum / double(angles.size());
}

double VanishingPointSelector::evaluate_rotation_model(const std::vector<GeolineBase>& lines, float reference_angle,
                                                       Direction direction)
{
    const double r = reference_angle;
    double sum = 0.0;
    for (auto& l : lines) {
        const double t = l.angle();
        if (direction != DIRECTION_HORIZONTAL)
            sum += std::fabs(r - t);
        else if (r <= 90.0)
            sum += t > 90.0 ? (180.0 - t) + r : std::fabs(t - r);
        else
            sum += t > 90.0 ? std::fabs(t - r) : (t + 180.0) - r;
    }
    return sum / double(lines.size());
}

int VanishingPointSelector::select_vp(int width, int height, Direction direction, float tolerance,
                                      const std::vector<Geocoordinate<double>>& candidates,
                                      const std::vector<GeolineBase>& lines, float reference_angle,
                                      Geocoordinate<double>& vanishing_point, int previous_index,
                                      bool reference_line_mode)
{
    constexpr int kNoPrevious = 100;
    const ProjectiveMatrixEstimator estimator(width, height);
    std::vector<GeolineBase> scored = lines;
    if (previous_index == kNoPrevious && reference_line_mode &&
        LineAngleComparator::calculate_angle_standard_derivation(lines) >= 1.0 && !lines.empty())
        scored.assign(1, lines.back());
    double best = std::numeric_limits<double>::max();
    int best_index = -1;
    for (int i = 0; i < int(candidates.size()); ++i) {
        ProjectiveMatrix matrix;
        if (!estimator.estimate_projective_matrix(candidates[i], direction, matrix))
            continue;
        const double score = evaluate_projective_model(scored, matrix, direction);
        if (score < best) {
            best = score;
            best_index = i;
        }
    }
    if (best_index == previous_index)
        return VP_KEEP;
    if (!reference_line_mode) {
        const double rotation = evaluate_rotation_model(scored, reference_angle, direction);
        if (best > rotation)
            return rotation <= double(tolerance) ? VP_PARALLEL_KEPT : VP_NOTHING;
    }
    if (best > double(tolerance) || best_index < 0)
        return VP_NOTHING;
    vanishing_point = candidates[size_t(best_index)];
    return VP_FOUND;
}

// ---- margin lines --------------------------------------------------------------------------

namespace {
Geocoordinate<double> dual_of(const GeolineBase& l) { return {l.a / l.c, l.b / l.c}; }
} // namespace

int VpointMarginSolver::perform_margin_vpoint_searching(const std::vector<GeolineBase>& lines,
                                                        std::vector<double>& weights,
                                                        Geocoordinate<double>& vanishing_point, float reference_angle)
{
    const int n = int(lines.size());
    if (n < 2)
        return VP_NOTHING;
    std::vector<Geocoordinate<double>> points;
    for (auto& l : lines)
        points.push_back(dual_of(l));
    weights.resize(size_t(n), 0.0);
    if (n >= 3) {
        const float threshold = float(1.0f / float(n)) / 3.0f;
        std::vector<bool> keep(static_cast<size_t>(n), false);
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            keep[size_t(i)] = !(double(threshold) > weights[size_t(i)]);
            kept += keep[size_t(i)];
        }
        if (kept < 2) {
            const int weakest = int(std::min_element(weights.begin(), weights.end()) - weights.begin());
            for (int i = 0; i < n; ++i)
                keep[size_t(i)] = i != weakest;
        }
        fundamental::eliminate_denoted_points(points, keep);
        fundamental::eliminate_denoted_points(weights, keep);
    }
    std::vector<Geocoordinate<double>> candidates;
    candidates.push_back(dual_of(plain_least_squares(points)));
    GeolineLeastSquare weighted;
    std::vector<double> w = weights;
    weighted.use_weighted_least_square_method(points, w);
    candidates.push_back(dual_of(weighted));
    if (vanishing_point.x != 0.0 || vanishing_point.y != 0.0)
        candidates.push_back(vanishing_point);
    return VanishingPointSelector::select_vp(width, height, direction, tolerance, candidates, lines, reference_angle,
                                             vanishing_point, 100, false);
}

// ---- RANSAC --------------------------------------------------------------------------------

void GeneralLineParamEstimator::estimate(const std::vector<const Geocoordinate<double>*>& data,
                                         std::vector<double>& parameters)
{
    parameters.clear();
    if (int(data.size()) < minimum_points)
        return;
    leastSquaresEstimate(data, parameters);
}

void GeneralLineParamEstimator::leastSquaresEstimate(const std::vector<const Geocoordinate<double>*>& data,
                                                     std::vector<double>& parameters)
{
    parameters.clear();
    std::vector<Geocoordinate<double>> points;
    points.reserve(data.size());
    for (auto* p : data)
        points.push_back(*p);
    model = plain_least_squares(points);
    parameters = model.obtain_coefficients();
}

bool GeneralLineParamEstimator::agree(const std::vector<double>& parameters, const Geocoordinate<double>& datum)
{
    model = {parameters[0], parameters[1], parameters[2]};
    const double d = model.distance(datum.x, datum.y);
    return d * d < squared_distance;
}

double RANSAC::compute(std::vector<double>& parameters, ParameterEstimator& estimator,
                       const std::vector<Geocoordinate<double>>& data, double p, std::vector<int>& inliers,
                       bool use_pairs, const LinePairs& pairs)
{
    inliers.clear();
    const int n = int(data.size()), k = estimator.minimum_points;
    if (p <= 0.0 || p >= 1.0 || n < k)
        return 0.0;
    constexpr double kMaximumTries = 4294967295.0;
    double all_tries;
    {
        const int m = std::max(k, n - k), s = std::min(k, n - k);
        double numerator = 1.0, denominator = 1.0;
        for (int i = m + 1; i <= n; ++i)
            numerator *= i;
        for (int i = 2; i <= s; ++i)
            denominator *= i;
        all_tries = numerator / denominator;
        if (!std::isfinite(numerator) || !std::isfinite(all_tries) || all_tries > kMaximumTries)
            all_tries = kMaximumTries;
    }
    const uint32_t all = uint32_t(all_tries);
    uint32_t tries = all;
    int best = 0;
    std::vector<char> best_votes(static_cast<size_t>(n), 0), votes(static_cast<size_t>(n), 0);
    parameters.clear();
    common::RandomizerWithInterval random(0, n - 1, 0);
    std::set<std::vector<int>> drawn;
    std::vector<char> chosen(static_cast<size_t>(n), 0);
    std::vector<const Geocoordinate<double>*> sample(static_cast<size_t>(k), nullptr);
    std::vector<double> candidate;
    bool random_started = false;
    const uint32_t pair_count = uint32_t(pairs.size());
    for (uint32_t i = 0; i < tries; ++i) {
        std::fill(chosen.begin(), chosen.end(), 0);
        std::vector<int> key;
        for (int m = 0; m < k; ++m) {
            int index;
            if (use_pairs && i < pair_count) {
                index = m == 0 ? pairs[i].first : pairs[i].second;
                if (index < 0 || index >= n)
                    index = 0;
            } else {
                const int r = random.get_random_value();
                if (use_pairs)
                    random_started = true;
                int seen = 0;
                index = -1;
                for (int j = 0; j < n; ++j)
                    if (!chosen[size_t(j)]) {
                        index = j;
                        if (seen++ == r)
                            break;
                    }
            }
            chosen[size_t(index)] = 1;
            sample[size_t(m)] = &data[size_t(index)];
            key.push_back(index + 1);
        }
        std::sort(key.begin(), key.end());
        if (!drawn.insert(key).second)
            continue;
        estimator.estimate(sample, candidate);
        if (candidate.empty())
            continue;
        int count = 0;
        std::fill(votes.begin(), votes.end(), 0);
        for (int j = 0; j < n; ++j) {
            if (best - count > n - j)
                break;
            if (estimator.agree(candidate, data[size_t(j)])) {
                votes[size_t(j)] = 1;
                ++count;
            }
        }
        if (count > best) {
            best_votes = votes;
            best = count;
            if (count == n)
                break;
            const double share = std::pow(double(count) / n, k);
            double t = std::trunc(std::log(1.0 - p) / std::log(1.0 - share) + 0.5);
            if (random_started)
                t += pair_count;
            if (!(t < all_tries))
                t = all_tries;
            tries = uint32_t(std::max(0.0, t));
        }
    }
    if (best > 0) {
        std::vector<const Geocoordinate<double>*> agreeing;
        for (int j = 0; j < n; ++j)
            if (best_votes[size_t(j)]) {
                inliers.push_back(j);
                agreeing.push_back(&data[size_t(j)]);
            }
        estimator.leastSquaresEstimate(agreeing, parameters);
    }
    return double(best) / n;
}

bool GeoRansacLine::use_ransac_method(const std::vector<Geocoordinate<double>>& points, std::vector<int>& inliers)
{
    GeneralLineParamEstimator estimator(distance_threshold);
    std::vector<double> parameters;
    RANSAC::compute(parameters, estimator, points, probability, inliers, use_pairs, pairs);
    if (parameters.size() != 3)
        return false;
    a = parameters[0];
    b = parameters[1];
    c = parameters[2];
    return true;
}

VpointRansacSolver::VpointRansacSolver(Direction direction, int width, int height,
                                       const RansacVanishingPointConstrains& constraints)
    : direction(direction), distance_threshold(double(constraints.distance_threshold)),
      probability(double(constraints.probability)), use_pairs(constraints.use_pairs),
      spare_count(constraints.spare_count), angle_tolerance(constraints.angle_tolerance), width(width), height(height)
{
    if (direction != DIRECTION_HORIZONTAL)
        distance_threshold *= 100000.0;
}

int VpointRansacSolver::special_treatment_for_input_lines(const std::vector<GeolineBase>& lines,
                                                          std::vector<int>& inliers,
                                                          Geocoordinate<double>& vanishing_point) const
{
    if (lines.size() < 2)
        return VP_NOTHING;
    if (lines.size() > 2)
        return 5;
    inliers.push_back(0);
    inliers.push_back(1);
    return Intersection(lines[0], lines[1], vanishing_point) ? VP_FOUND : VP_PARALLEL;
}

std::vector<Geocoordinate<double>> VpointRansacSolver::dual_points(const std::vector<GeolineBase>& lines) const
{
    std::vector<Geocoordinate<double>> points;
    const double s = dual_scale();
    for (auto& l : lines) {
        const Geocoordinate<double> d = dual_of(l);
        points.push_back({d.x * s, d.y * s});
    }
    return points;
}

bool VpointRansacSolver::ransac_on_duals(const std::vector<Geocoordinate<double>>& duals,
                                         std::vector<int>& found) const
{
    GeoRansacLine ransac;
    ransac.distance_threshold = distance_threshold;
    ransac.probability = probability;
    ransac.use_pairs = use_pairs;
    ransac.pairs = pairs;
    return ransac.use_ransac_method(duals, found);
}

int VpointRansacSolver::perform_ransac_vpoint_searching(const std::vector<GeolineBase>& lines,
                                                        std::vector<int>& inliers,
                                                        Geocoordinate<double>& vanishing_point)
{
    const int special = special_treatment_for_input_lines(lines, inliers, vanishing_point);
    if (special != 5)
        return special;
    const std::vector<Geocoordinate<double>> duals = dual_points(lines);
    use_pairs = false;
    std::vector<int> found;
    if (!ransac_on_duals(duals, found))
        return VP_NOTHING;
    inliers.insert(inliers.end(), found.begin(), found.end());
    const double s = dual_scale();
    std::vector<Geocoordinate<double>> inlier_points;
    for (int i : found)
        inlier_points.push_back({duals[size_t(i)].x / s, duals[size_t(i)].y / s});
    if (found.size() <= 1)
        return VP_NOTHING;
    if (found.size() == 2)
        return Intersection(lines[size_t(found[0])], lines[size_t(found[1])], vanishing_point) ? VP_FOUND
                                                                                              : VP_PARALLEL;
    GeolineAdaptiveLeastSquare refined;
    refined.use_pt_line_dis_iterative(inlier_points, true, 1e-4);
    if (direction != DIRECTION_HORIZONTAL) {
        vanishing_point = dual_of(refined);
        return VP_FOUND;
    }
    std::vector<Geocoordinate<double>> candidates{dual_of(plain_least_squares(inlier_points)), dual_of(refined)};
    std::vector<GeolineBase> inlier_lines;
    fundamental::select_denoted_points(lines, found, inlier_lines);
    return VanishingPointSelector::select_vp(width, height, direction, angle_tolerance, candidates, inlier_lines,
                                             0.0f, vanishing_point, 100, false);
}

int VpointRansacSolver::perform_ransac_vpoint_searching(const std::vector<GeolineBase>& lines,
                                                        const LinePairs& line_pairs,
                                                        const std::vector<double>& weights, std::vector<int>& inliers,
                                                        Geocoordinate<double>& vanishing_point, float reference_angle,
                                                        bool reference_line_mode)
{
    if (lines.size() < 2)
        return VP_NOTHING;
    if (lines.size() == 2) {
        inliers.push_back(0);
        inliers.push_back(1);
        return Intersection(lines[0], lines[1], vanishing_point) ? VP_FOUND : VP_PARALLEL;
    }
    const std::vector<Geocoordinate<double>> duals = dual_points(lines);
    pairs = line_pairs;
    std::vector<int> found;
    if (!ransac_on_duals(duals, found))
        return VP_NOTHING;
    const int last = int(lines.size()) - 1;
    if (reference_line_mode && (found.empty() || found.back() != last))
        found.push_back(last);
    inliers.insert(inliers.end(), found.begin(), found.end());
    const double s = dual_scale();
    std::vector<Geocoordinate<double>> inlier_points;
    std::vector<double> inlier_weights;
    for (int i : found) {
        inlier_points.push_back({duals[size_t(i)].x / s, duals[size_t(i)].y / s});
        inlier_weights.push_back(size_t(i) < weights.size() ? weights[size_t(i)] : 1.0);
    }
    std::vector<GeolineBase> inlier_lines;
    fundamental::select_denoted_points(lines, found, inlier_lines);
    std::vector<Geocoordinate<double>> candidates{dual_of(plain_least_squares(inlier_points))};
    if (direction == DIRECTION_HORIZONTAL) {
        GeolineLeastSquare weighted;
        weighted.use_weighted_least_square_method(inlier_points, inlier_weights);
        candidates.push_back(dual_of(weighted));
    } else {
        GeolineAdaptiveLeastSquare refined;
        refined.use_pt_line_dis_iterative(inlier_points, true, 1e-4);
        candidates.push_back(dual_of(refined));
    }
    int previous = 100;
    if (vanishing_point.x != 0.0 || vanishing_point.y != 0.0) {
        candidates.push_back(vanishing_point);
        previous = 2;
    }
    return VanishingPointSelector::select_vp(width, height, direction, angle_tolerance, candidates, inlier_lines,
                                             reference_angle, vanishing_point, previous, reference_line_mode);
}

// ---- priority of line pairs ----------------------------------------------------------------

bool BalancedPointDistributor::perform_path_searching(std::vector<double>& p, std::vector<int>& path) const
{
    const int n = int(p.size());
    if (n == 0)
        return false;
    const double first = p.front(), span = p.back() - p.front();
    for (double& v : p)
        v = (v - first) / span;
    std::vector<int> predecessor(size_t(n), 0);
    std::vector<double> cost(size_t(n), std::numeric_limits<double>::max());
    cost[0] = 0.0;
    for (int i = 1; i < n; ++i)
        for (int j = i - 1; j >= 0; --j) {
            const double c = std::fabs((p[size_t(i)] - p[size_t(j)]) - step) + cost[size_t(j)];
            if (c < cost[size_t(i)]) {
                cost[size_t(i)] = c;
                predecessor[size_t(i)] = j;
            }
        }
    int current = n - 1;
    path.push_back(current);
    while (current != 0 && predecessor[size_t(current)] != 0) {
        current = predecessor[size_t(current)];
        path.push_back(current);
    }
    path.push_back(0);
    std::sort(path.begin(), path.end());
    path.erase(std::unique(path.begin(), path.end()), path.end());
    return int(path.size()) >= minimum_points;
}

void PrioritySelector::obtain_priority_based_on_weighting(const std::vector<double>& weights,
                                                          const std::vector<int>& indices,
                                                          const std::vector<double>& positions, LinePairs& pairs)
{
    std::vector<std::pair<double, std::pair<int, int>>> records;
    for (size_t i = 0; i < indices.size(); ++i)
        for (size_t j = i + 1; j < indices.size(); ++j) {
            const int si = indices[i], sj = indices[j];
            const double score = weights[size_t(sj)] * weights[size_t(si)] *
                                 std::fabs(positions[size_t(si)] - positions[size_t(sj)]);
            records.push_back({score, {si, sj}});
        }
    std::stable_sort(records.begin(), records.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& r : records)
        pairs.push_back(r.second);
}

void PrioritySelector::obtain_natural_priority_array(const std::vector<double>& weights,
                                                     const std::vector<double>& positions, LinePairs& pairs) const
{
    std::vector<int> heaviest;
    fundamental::sort_with_index(weights, heaviest, priority_count, fundamental::comparator_large_first<double, int>);
    obtain_priority_based_on_weighting(weights, heaviest, positions, pairs);
}

void PrioritySelector::obtain_uniform_priority_array(const std::vector<double>& weights,
                                                     const std::vector<double>& positions, LinePairs& pairs) const
{
    const int k = priority_count, n = int(weights.size());
    if (n <= k + 2) {
        obtain_natural_priority_array(weights, positions, pairs);
        return;
    }
    std::vector<double> sorted;
    std::vector<int> order;
    fundamental::sort_with_index(positions, sorted, order, n, fundamental::comparator_small_first<double, int>);
    BalancedPointDistributor distributor(2 * k);
    std::vector<int> path;
    // The step shrinks until the path holds enough points; equal positions never get there.
    constexpr int kMaximumAttempts = 30;
    for (int attempt = 0; attempt < kMaximumAttempts; ++attempt) {
        std::vector<double> work = sorted;
        if (distributor.perform_path_searching(work, path))
            break;
        distributor.step /= 5.0;
    }
    std::vector<int> lines;
    std::vector<double> reduced_weights, reduced_positions;
    for (int e : path) {
        const int line = order[size_t(e)];
        lines.push_back(line);
        reduced_weights.push_back(weights[size_t(line)]);
        reduced_positions.push_back(positions[size_t(line)]);
    }
    std::vector<int> heaviest;
    fundamental::sort_with_index(reduced_weights, heaviest, k, fundamental::comparator_large_first<double, int>);
    obtain_priority_based_on_weighting(reduced_weights, heaviest, reduced_positions, pairs);
    for (auto& pr : pairs) {
        pr.first = lines[size_t(pr.first)];
        pr.second = lines[size_t(pr.second)];
    }
}

} // namespace geometric
