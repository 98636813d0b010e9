#include "registration/feature_registration.h"
#include "geometry/projective.h"
#include "geometry/vanishing.h"
#include "registration/bounding_edge.h"

#include <algorithm>

namespace hybrid {

using namespace geometric;

namespace {

constexpr float kLevelLow = 0.2f, kLevelHigh = 179.8f, kUprightLow = 89.6f, kUprightHigh = 90.4f;
constexpr double kToleranceMargin = 0.1;
constexpr int kBlobLineOrigin = 2;
constexpr int kMarginLineKind = 2;
constexpr int kManyTextLines = 30;
constexpr int kNotSpread = 10;

bool valid(const std::vector<BoundingLine>& lines, int i) { return i >= 0 && i < int(lines.size()); }
double y0_of(const GeolineBase& l) { return -l.c / l.b; }
double x0_of(const GeolineBase& l) { return -l.c / l.a; }
double fold(double x) { return x > 90.0 ? 180.0 - x : x; }

void set_flags(VanishingPointInfo& b, bool vp, bool parallel)
{
    b.has_vanishing_point = vp;
    b.is_parallel = parallel;
}

// The block's flags after a search with result r, and the result to report: a kept parallel
// result stands only where the block already was parallel.
int settle_block(VanishingPointInfo& v, int r)
{
    switch (r) {
    case VP_FOUND:
        set_flags(v, true, false);
        return VP_FOUND;
    case VP_PARALLEL:
        set_flags(v, false, true);
        return VP_PARALLEL;
    case VP_PARALLEL_KEPT:
        if (v.is_parallel)
            return VP_PARALLEL_KEPT;
        set_flags(v, false, false);
        return VP_NOTHING;
    default:
        return r;
    }
}

std::vector<GeolineBase> bare_lines(const std::vector<GeolineBasePoints<float>>& lines)
{
    std::vector<GeolineBase> out;
    for (auto& l : lines)
        out.push_back({l.a, l.b, l.c});
    return out;
}

} // namespace

// ---- edge registration ---------------------------------------------------------------------

int EdgeRegistration::getResultsFromBoundingBox()
{
    VpointBoundingLinePara solver_para;
    solver_para.horizontal_parallel_tolerance = para.horizontal_angle_disparity;
    solver_para.vertical_parallel_tolerance = para.vertical_angle_disparity;
    VpointBoundingLineSolver solver(image_width(), image_height(), solver_para);
    auto& info = vanishing_point_info;
    const int h =
        solver.perform_boundingline_vpoint_searching(bounding_lines, bounding_line_property, DIRECTION_HORIZONTAL,
                                                     info.horizontal.point);
    bounding_line_property.horizontal_disparity = double(solver.horizontal_disparity);
    const int v = solver.perform_boundingline_vpoint_searching(bounding_lines, bounding_line_property,
                                                               DIRECTION_VERTICAL, info.vertical.point);
    bounding_line_property.vertical_disparity = double(solver.vertical_disparity);
    auto mark = [&](VanishingPointInfo& block, int r, bool horizontal) {
        if (r == VP_FOUND) {
            block.has_vanishing_point = true;
        } else if (r == VP_PARALLEL_KEPT) {
            block.is_parallel = true;
            block.angle = horizontal ? BoundingLinesOperator::getHorizontalAngle(bounding_lines, bounding_line_property)
                                     : BoundingLinesOperator::getVerticalAngle(bounding_lines, bounding_line_property);
        }
    };
    auto known = [](int r) { return r == VP_NOTHING || r == VP_FOUND || r == VP_PARALLEL_KEPT; };
    if (!known(h) || !known(v))
        return REGISTRATION_FAILED;
    mark(info.horizontal, h, true);
    mark(info.vertical, v, false);
    if (h == VP_NOTHING && v == VP_NOTHING)
        return REGISTRATION_FAILED;
    if (h == VP_NOTHING || v == VP_NOTHING)
        return (h == VP_FOUND || v == VP_FOUND) ? REGISTRATION_ONE_VANISHING_POINT : REGISTRATION_ONE_PARALLEL;
    if (h == VP_FOUND && v == VP_FOUND)
        return REGISTRATION_TWO_VANISHING_POINTS;
    if (h != v)
        return REGISTRATION_MIXED;
    const float ha = info.horizontal.angle, va = info.vertical.angle;
    const bool level = ha < kLevelLow || ha > kLevelHigh, upright = va >= kUprightLow && va <= kUprightHigh;
    return level && upright ? REGISTRATION_UPRIGHT : REGISTRATION_PARALLEL_ROTATED;
}

int EdgeRegistration::run_registration()
{
    vanishing_point_info = {};
    secondary_vanishing_point_info = {};
    bounding_lines.clear();
    bounding_line_property = {};
    std::vector<BoundingLine> candidates;
    // The search converts its parameters to pixels in place: each run starts from fresh ones.
    CornerSearchPara search = corner_search_para;
    BoundingLineCreator::formulate_bounding_lines(search, *image, bounding_lines, candidates);
    BoundingLinesOperator::initializeBoundingLineProperty(bounding_lines, bounding_line_property);
    const int r = getResultsFromBoundingBox();
    output_type = r;
    if (r >= REGISTRATION_TWO_VANISHING_POINTS && r <= REGISTRATION_MIXED) {
        if (!obtain_corners())
            output_type = REGISTRATION_FAILED;
        else
            output_type = registration_output_from_flags(vanishing_point_info,
                                                         double(para.horizontal_angle_disparity) + kToleranceMargin,
                                                         double(para.vertical_angle_disparity) + kToleranceMargin);
        return output_type;
    }
    auto& second = secondary_vanishing_point_info;
    if (candidates.size() == 4) {
        BoundingLineProperty p;
        BoundingLinesOperator::initializeBoundingLineProperty(candidates, p);
        if (valid(candidates, p.top_index) && valid(candidates, p.bottom_index))
            second.horizontal.has_vanishing_point = Intersection(candidates[size_t(p.top_index)].line,
                                                                 candidates[size_t(p.bottom_index)].line,
                                                                 second.horizontal.point);
        if (valid(candidates, p.left_index) && valid(candidates, p.right_index))
            second.vertical.has_vanishing_point = Intersection(candidates[size_t(p.left_index)].line,
                                                               candidates[size_t(p.right_index)].line,
                                                               second.vertical.point);
    } else if (vanishing_point_info.vertical.flag_sum() == 1) {
        const auto& p = bounding_line_property;
        if (vanishing_point_info.horizontal.flag_sum() != 1 && p.horizontal_indices.size() == 2 &&
            valid(bounding_lines, p.top_index) && valid(bounding_lines, p.bottom_index))
            second.horizontal.has_vanishing_point = Intersection(bounding_lines[size_t(p.top_index)].line,
                                                                 bounding_lines[size_t(p.bottom_index)].line,
                                                                 second.horizontal.point);
    } else {
        const auto& p = bounding_line_property;
        if (p.vertical_indices.size() == 2 && valid(bounding_lines, p.left_index) && valid(bounding_lines, p.right_index))
            second.vertical.has_vanishing_point = Intersection(bounding_lines[size_t(p.left_index)].line,
                                                               bounding_lines[size_t(p.right_index)].line,
                                                               second.vertical.point);
    }
    return output_type;
}

// ---- feature registration: state and set-up ------------------------------------------------

void FeatureRegistration::set_previous_registration_result(const ProjectiveRegistration& p)
{
    if (&p == this)
        return;
    output_type = p.output_type;
    bounding_lines = p.bounding_lines;
    bounding_line_property = p.bounding_line_property;
    vanishing_point_info = p.vanishing_point_info;
    secondary_vanishing_point_info = p.secondary_vanishing_point_info;
    output_width = p.output_width;
    output_height = p.output_height;
    corners = p.corners;
}

bool FeatureRegistration::set_vp_property(int& outcome)
{
    auto& v = vanishing_point_info.vertical;
    switch (outcome) {
    case VP_NOTHING:
        return false;
    case VP_FOUND:
        set_flags(v, true, false);
        return true;
    case VP_PARALLEL:
        set_flags(v, false, true);
        return true;
    case VP_KEEP:
        return true;
    case VP_PARALLEL_KEPT:
        if (v.is_parallel)
            return true;
        set_flags(v, false, false);
        outcome = VP_NOTHING;
        return false;
    default:
        return true;
    }
}

int FeatureRegistration::settle_output_type() const
{
    const auto& r = feature_para.projective.registration;
    return registration_output_from_flags(vanishing_point_info, double(r.horizontal_angle_disparity) + kToleranceMargin,
                                          double(r.vertical_angle_disparity) + kToleranceMargin);
}

void FeatureRegistration::adopt_secondary(VanishingPointInfo& block, const VanishingPointInfo& secondary) const
{
    block.point = secondary.point;
    block.origin = secondary.origin;
    block.has_vanishing_point = secondary.has_vanishing_point;
    block.is_parallel = secondary.is_parallel;
    block.angle = secondary.angle;
}

bool FeatureRegistration::analyse_binarized_copy()
{
    binarized_page.reset(new common::BasicImage());
    SauvolaBinarization sauvola(image, binarized_page.get());
    sauvola.run_binarization();
    page_analysis.reset(new AreaPageanalysis(binarized_page.get(), nullptr));
    if (page_analysis->run_page_analysis())
        return true;
    page_analysis.reset();
    return false;
}

bool FeatureRegistration::execute_page_anlysis()
{
    if (image->type() != common::IMAGE_TYPE_BINARY) {
        auto* apriori = new AprioriPageanalysis(image, nullptr);
        apriori->separator.sauvola_para.k = feature_para.sauvola.k;
        apriori->separator.sauvola_para.smoothing = feature_para.sauvola.smoothing;
        page_analysis.reset(apriori);
    } else {
        page_analysis.reset(new AreaPageanalysis(image, nullptr));
    }
    if (page_analysis->run_page_analysis())
        return true;
    page_analysis.reset();
    if (output_type >= REGISTRATION_TWO_VANISHING_POINTS && output_type <= REGISTRATION_MIXED)
        return false;
    return analyse_binarized_copy();
}

bool FeatureRegistration::execute_eigen_clustering(GroupList& groups)
{
    PointList points;
    EignpointsParaSetup().set_up_eignpoints_para(page_analysis.get(), points, feature_para.projective);
    EignpointsCluster cluster(feature_para.projective.clustering);
    GroupList clustered;
    cluster.perform_eignpoints_clustering(points, clustered);
    EignpointsMerger merger(page_analysis.get(), feature_para.projective.merging);
    const bool ok = merger.perform_eignpoint_group_merge(clustered, groups);
    if (ok) {
        if (four_sides == 1) {
            reference_points[0] = merger.top_point;
            reference_points[1] = merger.bottom_point;
            reference_points[2] = merger.leftmost_point;
            reference_points[3] = merger.rightmost_point;
        } else {
            reference_points[0] = cluster.first_point;
            reference_points[1] = cluster.last_point;
            reference_points[2] = cluster.leftmost_point;
            reference_points[3] = cluster.rightmost_point;
        }
    }
    return ok;
}

// ---- horizontal vanishing point ------------------------------------------------------------

bool FeatureRegistration::is_text_line_parallel(const std::vector<GeolineBase>& lines, const LinePairs& pairs,
                                                float& angle_a, float& angle_b, float& gap) const
{
    if (pairs.empty())
        return false;
    auto pair_gap = [&](const std::pair<int, int>& p) {
        return float(std::fabs(y0_of(lines[size_t(p.first)]) - y0_of(lines[size_t(p.second)])));
    };
    std::pair<int, int> chosen = pairs[0];
    gap = pair_gap(chosen);
    if (pairs.size() > 1) {
        const auto& second = pairs[1];
        const float g2 = pair_gap(second);
        if (std::abs(second.first - second.second) > std::abs(chosen.first - chosen.second) && g2 > gap) {
            chosen = second;
            gap = g2;
        }
    }
    const int lo = std::min(chosen.first, chosen.second), hi = std::max(chosen.first, chosen.second);
    angle_a = float(lines[size_t(lo)].angle());
    angle_b = float(lines[size_t(hi)].angle());
    return !LineAngleComparator::is_large_disparity(angle_a, angle_b,
                                                    feature_para.projective.registration.horizontal_angle_disparity);
}

bool FeatureRegistration::is_previous_horizontal_detection_trustable(int n, float angle_a, float angle_b, float gap,
                                                                     float span, bool reliable) const
{
    const auto& h = vanishing_point_info.horizontal;
    const auto& p = bounding_line_property;
    if (!h.has_vanishing_point && !h.is_parallel)
        return false;
    if (!valid(bounding_lines, p.top_index) || !valid(bounding_lines, p.bottom_index))
        return false;
    const BoundingLine &top = bounding_lines[size_t(p.top_index)], &bottom = bounding_lines[size_t(p.bottom_index)];
    const double e1 = top.line.angle(), e2 = bottom.line.angle();
    const double d1 = fold(std::fabs(angle_a - e1)), d2 = fold(std::fabs(angle_b - e2));
    const double D = p.horizontal_distance, t = feature_para.angle_agreement_tolerance;
    const int W = image_width(), H = image_height();
    const bool relaxed = !reliable || (n <= feature_para.max_trusted_text_lines &&
                                       (float(n) <= feature_para.few_text_lines ||
                                        (gap <= feature_para.gap_fraction * H && span <= feature_para.span_fraction * H)));
    if (relaxed) {
        const double g = (top.flag && bottom.flag) ? 4.0 : 2.0;
        if (gap < D && d1 < g * t && d2 < g * t)
            return true;
        return gap < D && top.length > int(0.1 * W) && bottom.length > int(0.1 * W) && fold(std::fabs(e1 - e2)) < 3.0;
    }
    return gap < D && d1 < t && d2 < t;
}

bool FeatureRegistration::can_provide_hor_boundingline_indicator(std::vector<GeolineBase>& lines,
                                                                 std::vector<double>& weights, float angle_a,
                                                                 float angle_b) const
{
    const auto& p = bounding_line_property;
    if (p.horizontal_indices.empty())
        return false;
    const double t = feature_para.angle_agreement_tolerance;
    const int W = image_width();
    bool top_good = false;
    if (valid(bounding_lines, p.top_index)) {
        const BoundingLine& top = bounding_lines[size_t(p.top_index)];
        if (fold(std::fabs(top.line.angle() - angle_a)) <= t) {
            lines.push_back(top.line);
            weights.push_back(1.0);
            top_good = LineAngleComparator::is_near_coordinate_axes(angle_a, angle_b, top.line.angle(),
                                                                   DIRECTION_HORIZONTAL) ||
                       top.length > 0.5 * W;
        }
    }
    if (!valid(bounding_lines, p.bottom_index))
        return top_good;
    const BoundingLine& bottom = bounding_lines[size_t(p.bottom_index)];
    if (fold(std::fabs(bottom.line.angle() - angle_b)) > t)
        return top_good;
    lines.push_back(bottom.line);
    weights.push_back(1.0);
    const bool bottom_good = LineAngleComparator::is_near_coordinate_axes(angle_a, angle_b, bottom.line.angle(),
                                                                         DIRECTION_HORIZONTAL) ||
                             bottom.length > 0.5 * W;
    if (!bottom_good)
        return top_good;
    if (top_good && valid(bounding_lines, p.top_index) && lines.size() >= 2 &&
        bottom.length < bounding_lines[size_t(p.top_index)].length)
        std::swap(lines[lines.size() - 1], lines[lines.size() - 2]);
    return true;
}

int FeatureRegistration::perform_horizontal_vp_searching(const GroupList& groups, bool& reliable)
{
    auto& h = vanishing_point_info.horizontal;
    std::vector<GeolineBase> lines;
    std::vector<double> weights;
    LinePairs pairs;
    reliable = TextLineCreator().formulate_text_line(groups, lines, weights, pairs);
    if (pairs.size() < 3)
        return h.has_vanishing_point ? VP_KEEP : (h.is_parallel ? VP_PARALLEL_KEPT : VP_NOTHING);
    const float span = float(std::fabs(y0_of(lines.back()) - y0_of(lines.front())));
    float angle_a = 0, angle_b = 0, gap = 0;
    const bool parallel = is_text_line_parallel(lines, pairs, angle_a, angle_b, gap);
    const int n = int(lines.size());
    const bool trust = is_previous_horizontal_detection_trustable(n, angle_a, angle_b, gap, span, reliable);
    if (parallel) {
        float m = (angle_a + angle_b) / 2.0f;
        if (m >= 45.0f && m <= 145.0f) {
            const float e = 180.0f - angle_a - angle_b;
            m = e > 0 ? 180.0f - e / 2.0f : -e / 2.0f;
        }
        VanishingPointInfo& block = trust ? secondary_vanishing_point_info.horizontal : h;
        set_flags(block, false, true);
        block.angle = m;
        return trust ? VP_KEEP : VP_PARALLEL;
    }
    if (trust)
        return VP_KEEP;
    const bool indicator = can_provide_hor_boundingline_indicator(lines, weights, angle_a, angle_b);
    VpointRansacSolver solver(DIRECTION_HORIZONTAL, image_width(), image_height(), feature_para.projective.ransac);
    std::vector<int> inliers;
    Geocoordinate<double> point = h.has_vanishing_point ? h.point : Geocoordinate<double>();
    const int r = solver.perform_ransac_vpoint_searching(lines, pairs, weights, inliers, point, h.angle, indicator);
    const double f = (h.has_vanishing_point && bounding_line_property.horizontal_distance > angle_a &&
                      2.0 * fold(std::fabs(angle_a - angle_b)) > bounding_line_property.horizontal_disparity)
                         ? 1.5
                         : 2.0;
    if (double(n) > f * double(inliers.size()) && (h.has_vanishing_point || h.is_parallel))
        return VP_KEEP;
    if (r == VP_NOTHING) {
        if (reliable || (!h.has_vanishing_point && !h.is_parallel)) {
            set_flags(h, false, false);
            return VP_NOTHING;
        }
        return h.has_vanishing_point ? VP_KEEP : VP_PARALLEL_KEPT;
    }
    h.point = point;
    switch (r) {
    case VP_FOUND:
    case VP_KEEP:
        set_flags(h, true, false);
        return r;
    case VP_PARALLEL_KEPT:
        if (h.is_parallel)
            return VP_PARALLEL_KEPT;
        set_flags(h, false, false);
        return VP_NOTHING;
    default:
        return r;
    }
}

// ---- vertical vanishing point --------------------------------------------------------------

bool FeatureRegistration::is_margin_line_parallel(const std::vector<GeolineBase>& lines,
                                                  const std::vector<double>& weights)
{
    if (lines.size() < 2)
        return false;
    std::vector<double> positions;
    const double half = double(image_height() / 2);
    for (auto& l : lines)
        positions.push_back(double(float(-(l.b * half + l.c) / l.a)));
    PrioritySelector selector;
    selector.priority_count = 10;
    LinePairs pairs;
    std::vector<double> w = weights;
    w.resize(lines.size(), 1.0);
    selector.obtain_uniform_priority_array(w, positions, pairs);
    if (pairs.empty())
        return false;
    const GeolineBase &a = lines[size_t(pairs[0].first)], &b = lines[size_t(pairs[0].second)];
    if (LineAngleComparator::is_large_disparity(a, b, feature_para.projective.registration.vertical_angle_disparity))
        return false;
    auto& v = vanishing_point_info.vertical;
    set_flags(v, false, true);
    v.angle = float((a.angle() + b.angle()) / 2.0);
    return true;
}

int FeatureRegistration::perform_vertical_vp_searching_via_margin_lines(const GroupList& groups)
{
    const int W = image_width(), H = image_height();
    MarginLineCreator creator(feature_para.projective.margin, W, H, page_analysis.get());
    GroupList used;
    std::vector<GeolineBase> margins;
    std::vector<double> weights;
    const bool ok = creator.perform_margin_line_formulation(groups, used, margins, weights);
    if (!ok && margins.size() != 1)
        return VP_NOTHING;
    if (is_margin_line_parallel(margins, weights))
        return VP_PARALLEL;
    auto& v = vanishing_point_info.vertical;
    auto& second = secondary_vanishing_point_info.vertical;
    auto& p = bounding_line_property;
    VpointMarginSolver solver(W, H, feature_para.projective.ransac.angle_tolerance, DIRECTION_VERTICAL);
    if (margins.size() >= 2) {
        int r = solver.perform_margin_vpoint_searching(margins, weights, v.point, v.angle);
        if (r == VP_FOUND || r == VP_PARALLEL) {
            int left = 0, right = 0;
            LineDistanceCalculator::select_left_right_vertical_line(margins, left, right);
            auto add_side = [&](int& index, int margin_index, int position) {
                if (index != -1)
                    return;
                BoundingLine side;
                side.position = position;
                side.line = margins[size_t(margin_index)];
                side.kind = kMarginLineKind;
                side.flag = true;
                index = int(bounding_lines.size());
                bounding_lines.push_back(side);
            };
            add_side(p.left_index, left, POSITION_LEFT);
            add_side(p.right_index, right, POSITION_RIGHT);
        }
        return settle_block(v, r);
    }
    const GeolineBase margin = margins[0];
    if (v.has_vanishing_point) {
        ProjectiveMatrix matrix;
        if (ProjectiveMatrixEstimator(W, H).estimate_projective_matrix(v.point, DIRECTION_VERTICAL, matrix) &&
            VanishingPointSelector::evaluate_projective_model({margin}, matrix, DIRECTION_VERTICAL) < 1.0) {
            v.has_vanishing_point = true;
            return VP_FOUND;
        }
    }
    auto mean_end_distance = [&](const BoundingLine& side) {
        return (margin.distance(side.start.x, side.start.y) + margin.distance(side.end.x, side.end.y)) / 2.0;
    };
    double left_distance = 0.0;
    if (valid(bounding_lines, p.left_index)) {
        const BoundingLine& side = bounding_lines[size_t(p.left_index)];
        if (fold(std::fabs(side.line.angle() - margin.angle())) <= feature_para.margin_side_angle_tolerance &&
            std::fabs(x0_of(margin) - x0_of(side.line)) > 0.2 * W) {
            margins.push_back(side.line);
            weights.push_back(1.0);
        }
        left_distance = mean_end_distance(side);
        if (left_distance > 0.1 * W) {
            second.has_vanishing_point = Intersection(margin, side.line, second.point);
            if (!second.has_vanishing_point) {
                second.is_parallel = true;
                second.angle = float(margin.angle());
            }
        }
    }
    if (valid(bounding_lines, p.right_index)) {
        const BoundingLine& side = bounding_lines[size_t(p.right_index)];
        if (fold(std::fabs(side.line.angle() - margin.angle())) <= 3.0 * feature_para.margin_side_angle_tolerance &&
            std::fabs(x0_of(margin) - x0_of(side.line)) > 0.2 * W) {
            margins.push_back(side.line);
            weights.push_back(1.0);
        }
        if (mean_end_distance(side) > left_distance) {
            second.has_vanishing_point = Intersection(margin, side.line, second.point);
            if (!second.has_vanishing_point) {
                second.is_parallel = true;
                second.angle = float(margin.angle());
            }
        }
    }
    if (!used.empty() && !used[0].empty()) {
        BoundingLine side;
        side.position = POSITION_LEFT;
        side.line = margin;
        side.kind = kMarginLineKind;
        side.start = used[0].front();
        side.end = used[0].back();
        side.length = int(point_distance(side.start, side.end));
        side.flag = true;
        BoundingLineJudger(W, H).formulateBoundingLine(bounding_lines, side, false);
        const int last = int(bounding_lines.size()) - 1;
        int& index = bounding_lines.back().position == POSITION_LEFT ? p.left_index : p.right_index;
        if (index == -1) {
            index = last;
            p.vertical_indices.push_back(last);
        } else {
            bounding_lines.pop_back();
        }
    }
    const size_t inherited_vertical = p.vertical_indices.size();
    if (margins.size() == 2) {
        const bool short_first = !bounding_lines.empty() && bounding_lines[0].length <= 0.6 * H;
        VanishingPointInfo& target = short_first ? second : v;
        target.has_vanishing_point = Intersection(margins[0], margins[1], target.point);
    }
    if (inherited_vertical == 2 && valid(bounding_lines, p.left_index) && valid(bounding_lines, p.right_index))
        second.has_vanishing_point = Intersection(bounding_lines[size_t(p.left_index)].line,
                                                  bounding_lines[size_t(p.right_index)].line, second.point);
    return VP_NOTHING;
}

bool FeatureRegistration::is_blob_line_parallel(const std::vector<GeolineBase>& lines, const LinePairs& pairs,
                                                float& angle_a, float& angle_b, float& gap)
{
    if (pairs.empty())
        return false;
    const int i = pairs[0].first, j = pairs[0].second;
    angle_a = float(lines[size_t(i)].angle());
    angle_b = float(lines[size_t(j)].angle());
    auto& v = vanishing_point_info.vertical;
    const double W = image_width();
    if (!LineAngleComparator::is_large_disparity(angle_a, angle_b,
                                                 feature_para.projective.registration.vertical_angle_disparity) &&
        !v.has_vanishing_point) {
        gap = float(std::fabs(x0_of(lines[size_t(i)]) - x0_of(lines[size_t(j)])));
        if (gap > 0.1 * W) {
            set_flags(v, false, true);
            v.angle = (angle_a + angle_b) / 2.0f;
            return true;
        }
        if (v.flag_sum() == 1 || secondary_vanishing_point_info.vertical.flag_sum() == 1)
            return true;
        const auto& p = bounding_line_property;
        if (p.vertical_indices.size() == 1 && p.horizontal_indices.size() == 2 &&
            valid(bounding_lines, p.vertical_indices[0])) {
            set_flags(v, false, true);
            v.angle = float(bounding_lines[size_t(p.vertical_indices[0])].line.angle());
            return true;
        }
        return false;
    }
    const float g = float(x0_of(lines[size_t(i)]) - x0_of(lines[size_t(j)]));
    if (g >= 0) {
        gap = g;
        angle_a = float(lines[size_t(j)].angle());
        angle_b = float(lines[size_t(i)].angle());
    } else {
        gap = -g;
    }
    return false;
}

bool FeatureRegistration::is_previous_vertical_detection_trustable(int n, float angle_a, float angle_b,
                                                                   float gap) const
{
    const auto& v = vanishing_point_info.vertical;
    const auto& p = bounding_line_property;
    if (!v.has_vanishing_point && !v.is_parallel)
        return false;
    if (!valid(bounding_lines, p.left_index) || !valid(bounding_lines, p.right_index))
        return false;
    const double el = bounding_lines[size_t(p.left_index)].line.angle();
    const double er = bounding_lines[size_t(p.right_index)].line.angle();
    const double dl = fold(std::fabs(angle_a - el)), dr = fold(std::fabs(angle_b - er));
    const double V = p.vertical_distance, t = feature_para.angle_agreement_tolerance, W = image_width();
    bool same = false;
    const double lean = LineAngleComparator::calculate_vertical_disparity_difference(el, er, same);
    if (!same && lean < feature_para.vertical_lean_limit && (gap < V || feature_para.gap_fraction * W < V))
        return true;
    if (n > feature_para.max_trusted_blob_lines || gap > feature_para.gap_fraction * W)
        return dl < 2 * t && dr < 2 * t && 0.5 * gap < V;
    if (gap < V || feature_para.gap_fraction * W < V)
        return dl < 3 * t && dr < 3 * t;
    return false;
}

bool FeatureRegistration::can_provide_ver_boundingline_indicator(std::vector<GeolineBase>& lines,
                                                                 std::vector<double>& weights, float angle_a,
                                                                 float angle_b, bool relaxed) const
{
    const auto& p = bounding_line_property;
    if (p.vertical_indices.empty())
        return false;
    const double t = feature_para.angle_agreement_tolerance;
    auto close = [&](double a, double b) {
        const double d = fold(std::fabs(a - b));
        return d <= 2 * t || (relaxed && d <= 10 * t);
    };
    bool left_added = false, right_added = false;
    if (valid(bounding_lines, p.left_index) && close(bounding_lines[size_t(p.left_index)].line.angle(), angle_a)) {
        lines.push_back(bounding_lines[size_t(p.left_index)].line);
        weights.push_back(1.0);
        left_added = true;
    }
    if (valid(bounding_lines, p.right_index) && close(bounding_lines[size_t(p.right_index)].line.angle(), angle_b)) {
        lines.push_back(bounding_lines[size_t(p.right_index)].line);
        weights.push_back(1.0);
        right_added = true;
    }
    if (left_added && right_added &&
        bounding_lines[size_t(p.left_index)].length < bounding_lines[size_t(p.right_index)].length)
        std::swap(lines[lines.size() - 1], lines[lines.size() - 2]);
    return left_added || right_added;
}

int FeatureRegistration::perform_vertical_vp_searching_via_blob_analysis()
{
    auto& v = vanishing_point_info.vertical;
    const auto& second = secondary_vanishing_point_info.vertical;
    std::vector<GeolineBasePoints<float>> blob_lines;
    std::vector<double> weights;
    LinePairs pairs;
    const int r = BlobLineCreator(page_analysis.get()).perform_blob_line_formulation(blob_lines, weights, pairs);
    auto adopt_second = [&]() -> int {
        if (!second.has_vanishing_point)
            return -1;
        adopt_secondary(v, second);
        return VP_FOUND;
    };
    if (r == 0) {
        if (v.has_vanishing_point || v.is_parallel)
            return VP_KEEP;
        const int s = adopt_second();
        return s < 0 ? VP_NOTHING : s;
    }
    if (r >= 2) {
        if (v.flag_sum() == 1)
            return VP_KEEP;
        const int s = adopt_second();
        if (s >= 0)
            return s;
    }
    std::vector<GeolineBase> lines = bare_lines(blob_lines);
    if (pairs.empty())
        return VP_NOTHING;
    float angle_a = 0, angle_b = 0, gap = 0;
    if (is_blob_line_parallel(lines, pairs, angle_a, angle_b, gap)) {
        if (v.has_vanishing_point || v.is_parallel)
            return VP_KEEP;
        const int s = adopt_second();
        return s < 0 ? VP_NOTHING : s;
    }
    const int n = int(lines.size());
    if (is_previous_vertical_detection_trustable(n, angle_a, angle_b, gap))
        return v.has_vanishing_point ? VP_KEEP : VP_PARALLEL_KEPT;
    if (gap < feature_para.projective.registration.width_fraction * image_width()) {
        if (v.has_vanishing_point || v.is_parallel)
            return VP_KEEP;
        const int s = adopt_second();
        if (s >= 0)
            return s;
    }
    const bool indicator = can_provide_ver_boundingline_indicator(lines, weights, angle_a, angle_b, false);
    VpointRansacSolver solver(DIRECTION_VERTICAL, image_width(), image_height(), feature_para.projective.ransac);
    std::vector<int> inliers;
    Geocoordinate<double> point = v.has_vanishing_point ? v.point : Geocoordinate<double>();
    const int r2 = solver.perform_ransac_vpoint_searching(lines, pairs, weights, inliers, point, v.angle, indicator);
    const bool same = is_all_lines_in_same_direction(lines, inliers);
    if (same && r2 == VP_FOUND) {
        if (v.has_vanishing_point)
            return VP_KEEP;
        v.point = point;
        v.origin = kBlobLineOrigin;
        set_flags(v, true, false);
        return VP_FOUND;
    }
    if (!same && (r2 == VP_NOTHING || 2 * int(inliers.size()) < n) && (v.has_vanishing_point || v.is_parallel))
        return VP_KEEP;
    v.point = point;
    v.origin = kBlobLineOrigin;
    return r2 == kNotSpread ? VP_NOTHING : settle_block(v, r2);
}

// ---- the run -------------------------------------------------------------------------------

int FeatureRegistration::run_registration()
{
    if (bounding_lines.size() == 4)
        four_sides = 1;
    const int W = image_width(), H = image_height();
    auto decided = [&] { return output_type >= REGISTRATION_TWO_VANISHING_POINTS && output_type <= REGISTRATION_MIXED; };
    if (decided()) {
        BoudingBoxEvaluator evaluator;
        const bool parallel_pairs =
            evaluator.calculate_property(W, H, output_width, output_height, bounding_lines, bounding_line_property);
        const bool large = evaluator.perimeter_ratio > 0.4f || evaluator.area_ratio > 0.2f;
        if (evaluator.openness < 0.2f) {
            adopt_previous_result = true;
            if (large)
                return output_type;
        } else if (large && evaluator.openness < 0.4f) {
            adopt_previous_result = true;
        } else {
            adopt_previous_result = parallel_pairs && evaluator.openness < 0.4f;
        }
        if (adopt_previous_result && !feature_para.projective.registration.corner_type)
            return output_type;
    }
    if (!execute_page_anlysis())
        return output_type;
    for (;;) {
        GroupList groups;
        if (execute_eigen_clustering(groups)) {
            if (adopt_previous_result) {
                const auto& p = bounding_line_property;
                bool cleared = false;
                if (valid(bounding_lines, p.bottom_index)) {
                    const GeolineBase& bottom = bounding_lines[size_t(p.bottom_index)].line;
                    const double theta = fold(bottom.angle());
                    const double d = std::fabs(H - (bottom.y_at(0.0) + bottom.y_at(W)) / 2.0);
                    const Geocoordinate<float>& r = reference_points[1];
                    if (theta <= 1.0 && (d < 4.0 || (bottom.a * r.x + bottom.b * r.y + bottom.c < 0 && d < 0.01 * H)))
                        cleared = true;
                }
                if (!cleared && groups.size() > size_t(kManyTextLines) && p.horizontal_distance < 0.5 * H)
                    cleared = true;
                if (!cleared)
                    return output_type;
                adopt_previous_result = false;
            }
            bool reliable = true;
            const int h = perform_horizontal_vp_searching(groups, reliable);
            if (h == VP_NOTHING)
                set_flags(vanishing_point_info.horizontal, false, false);
            int v = perform_vertical_vp_searching_via_margin_lines(groups);
            if (v == VP_NOTHING)
                v = perform_vertical_vp_searching_via_blob_analysis();
            if (v == VP_NOTHING) {
                set_flags(vanishing_point_info.vertical, false, false);
            } else if ((h == VP_KEEP || h == VP_PARALLEL_KEPT) && (v == VP_KEEP || v == VP_PARALLEL_KEPT)) {
                adopt_previous_result = true;
            } else if (v == VP_PARALLEL && h == VP_KEEP && secondary_vanishing_point_info.horizontal.is_parallel) {
                adopt_secondary(vanishing_point_info.horizontal, secondary_vanishing_point_info.horizontal);
            }
            output_type = settle_output_type();
            return output_type;
        }
        if (!page_analysis || !dynamic_cast<AprioriPageanalysis*>(page_analysis.get()))
            return output_type;
        if (decided())
            return output_type;
        if (secondary_vanishing_point_info.horizontal.has_vanishing_point)
            adopt_secondary(vanishing_point_info.horizontal, secondary_vanishing_point_info.horizontal);
        if (secondary_vanishing_point_info.vertical.has_vanishing_point)
            adopt_secondary(vanishing_point_info.vertical, secondary_vanishing_point_info.vertical);
        const int t = settle_output_type();
        output_type = t;
        if (vanishing_point_info.horizontal.flag_sum() + vanishing_point_info.vertical.flag_sum() == 2) {
            reference_points[0] = {0, 0};
            reference_points[1] = {0, float(H - 1)};
            reference_points[2] = {0, 0};
            reference_points[3] = {float(W - 1), 0};
            return output_type;
        }
        if (!analyse_binarized_copy())
            return output_type;
    }
}

bool FeatureRegistration::perform_edge_corner_searching()
{
    if (reference_points[1].y == 0.0f) {
        ProjectiveRegistration::perform_edge_corner_searching();
        return true;
    }
    int unit_x = 0, unit_y = 0;
    if (page_analysis)
        page_analysis->obtain_average_bounding_box(unit_x, unit_y);
    auto configure = [&](CPointEstimator& e, bool allow_outside) {
        e.width = image_width();
        e.height = image_height();
        e.parameter = int(feature_para.projective.clustering.closest_distance);
        e.allow_outside = allow_outside;
        e.outside_factor = 1;
        e.extension_factor = 2;
        e.unit_x = unit_x;
        e.unit_y = unit_y;
    };
    Geocoordinate<float> top = reference_points[0], bottom = reference_points[1], left = reference_points[2],
                         right = reference_points[3];
    const auto& p = bounding_line_property;
    const auto& info = vanishing_point_info;
    if (adopt_previous_result && p.horizontal_indices.size() + p.vertical_indices.size() == 4 &&
        BoundingLinesOperator::has_four_sides(bounding_lines, p)) {
        CPointBoundingLinesEstimator e;
        configure(e, false);
        e.fetch_control_points(bounding_lines, p, info, top, bottom, left, right, corners);
    } else if (info.horizontal.has_vanishing_point || info.vertical.has_vanishing_point) {
        CPointProjectiveEstimator e;
        configure(e, true);
        e.fetch_control_points(bounding_lines, p, info, top, bottom, left, right, corners);
    } else if (info.horizontal.is_parallel || info.vertical.is_parallel) {
        CPointParallelEstimator e;
        configure(e, true);
        e.fetch_control_points(bounding_lines, p, info, top, bottom, left, right, corners);
    } else {
        return false;
    }
    return true;
}

} // namespace hybrid

namespace geometric {

template <class Line>
void LineDistanceCalculator::select_left_right_vertical_line(const std::vector<Line>& lines, int& left, int& right)
{
    left = right = 0;
    if (lines.size() < 2)
        return;
    for (int i = 1; i < int(lines.size()); ++i) {
        if (-lines[size_t(i)].c / lines[size_t(i)].a < -lines[size_t(left)].c / lines[size_t(left)].a)
            left = i;
        if (-lines[size_t(i)].c / lines[size_t(i)].a > -lines[size_t(right)].c / lines[size_t(right)].a)
            right = i;
    }
}

template void LineDistanceCalculator::select_left_right_vertical_line<GeolineBase>(const std::vector<GeolineBase>&,
                                                                                    int&, int&);

bool is_all_lines_in_same_direction(const std::vector<GeolineBase>& lines, const std::vector<int>& indices)
{
    if (indices.empty())
        return true;
    const bool leaning = lines[size_t(indices[0])].angle() > 90.0;
    for (size_t k = 1; k < indices.size(); ++k) {
        const GeolineBase& l = lines[size_t(indices[k])];
        if (std::fabs(l.b) <= kDoubleEpsilon)
            return false;
        const double a = l.angle();
        if (leaning ? !(a > 92.0) : !(a < 88.0))
            return false;
    }
    return true;
}

// ---- control-point estimators --------------------------------------------------------------

void CPointEstimator::extend_pt(Geocoordinate<float>& p, BoundingLinePosition side) const
{
    switch (side) {
    case POSITION_LEFT:
        p.x -= float(extension_factor * unit_x);
        if (p.x < 0)
            p.x = allow_outside ? std::max(p.x, -float(unit_x * outside_factor)) : 0.0f;
        break;
    case POSITION_TOP:
        p.y -= float(extension_factor * unit_y);
        if (p.y < 0)
            p.y = 0.0f;
        break;
    case POSITION_RIGHT:
        p.x += float(extension_factor * unit_x);
        if (p.x >= float(width))
            p.x = allow_outside ? std::min(p.x, float(unit_x * outside_factor + width - 1)) : float(width - 1);
        break;
    case POSITION_BOTTOM:
        p.y += float(extension_factor * unit_y);
        if (p.y >= float(height))
            p.y = float(height - 1);
        break;
    default:
        break;
    }
}

bool CPointEstimator::is_outside(const Geocoordinate<float>& p, const GeolineBase& l, BoundingLinePosition side) const
{
    const double v = l.a * double(p.x) + l.b * double(p.y) + l.c;
    const bool leaning = std::fabs(l.b) > kDoubleEpsilon && l.angle() > 90.0;
    switch (side) {
    case POSITION_LEFT:
        return leaning ? v > 0 : v < 0;
    case POSITION_RIGHT:
        return leaning ? v < 0 : v > 0;
    case POSITION_TOP:
        return v > 0;
    default:
        return v < 0;
    }
}

namespace {

constexpr int kMarginLineKind = 2;

GeolineBase line_from_block(const VanishingPointInfo& block, const Geocoordinate<float>& p)
{
    if (block.has_vanishing_point) {
        const float vx = float(block.point.x), vy = float(block.point.y);
        if (std::fabs(vx - p.x) <= float(kFloatEpsilon))
            return {1.0, 0.0, -double(vx)};
        const double m = double(vy - p.y) / double(vx - p.x);
        return {m, -1.0, p.y - p.x * m};
    }
    const double t = std::tan(double(block.angle) * kPi / 180.0);
    return {t, -1.0, p.y - p.x * t};
}

} // namespace

void CPointBoundingLinesEstimator::fetch_control_points(std::vector<BoundingLine>& lines,
                                                        const BoundingLineProperty& property,
                                                        const VanishingPointHorVerInfo& info, Geocoordinate<float>& top,
                                                        Geocoordinate<float>& bottom, Geocoordinate<float>& left,
                                                        Geocoordinate<float>& right, Corners& corners) const
{
    if (!BoundingLinesOperator::has_four_sides(lines, property))
        return;
    auto vertical_side = [&](int index, Geocoordinate<float>& p, BoundingLinePosition side) {
        GeolineBase& l = lines[size_t(index)].line;
        if (l.b == 0.0) {
            const float x0 = float(-(0.0 * l.b + l.c) / l.a);
            if (side == POSITION_LEFT ? x0 > p.x : p.x > x0) {
                extend_pt(p, side);
                l = {1.0, 0.0, -double(p.x)};
            }
        } else if (is_outside(p, l, side)) {
            extend_pt(p, side);
            l = line_from_block(info.vertical, p);
        }
    };
    vertical_side(property.left_index, left, POSITION_LEFT);
    vertical_side(property.right_index, right, POSITION_RIGHT);
    auto horizontal_side = [&](int index, Geocoordinate<float>& p, BoundingLinePosition side) {
        GeolineBase& l = lines[size_t(index)].line;
        if (is_outside(p, l, side)) {
            extend_pt(p, side);
            l = line_from_block(info.horizontal, p);
        }
    };
    horizontal_side(property.top_index, top, POSITION_TOP);
    horizontal_side(property.bottom_index, bottom, POSITION_BOTTOM);
    BoundingLinesOperator::obtainBoundingLineControlPoints(lines, property, corners);
}

void CPointEstimator::place_anchor(const std::vector<BoundingLine>& lines, int index, Geocoordinate<float>& p,
                                   const Geocoordinate<float>& fallback, BoundingLinePosition position) const
{
    if (index < 0 || index >= int(lines.size())) {
        p = fallback;
        return;
    }
    if (is_outside(p, lines[size_t(index)].line, position))
        extend_pt(p, position);
    else
        BoundingLineAnchorCornerCalculator(width, height).obtainAnchorPoint(lines[size_t(index)].line, position, p);
}

bool CPointParallelEstimator::fetch_control_points(const std::vector<BoundingLine>& lines,
                                                   const BoundingLineProperty& property,
                                                   const VanishingPointHorVerInfo& info, Geocoordinate<float>& top,
                                                   Geocoordinate<float>& bottom, Geocoordinate<float>& left,
                                                   Geocoordinate<float>& right, Corners& corners) const
{
    Geocoordinate<float> dtop, dbottom, dleft, dright;
    CornerCalculatorParallel(width, height)
        .estimate_anchor_corners(info.horizontal.is_parallel, info.vertical.is_parallel, info.horizontal.angle,
                                 info.vertical.angle, dtop, dbottom, dleft, dright);
    place_anchor(lines, property.left_index, left, dleft, POSITION_LEFT);
    place_anchor(lines, property.right_index, right, dright, POSITION_RIGHT);
    place_anchor(lines, property.top_index, top, dtop, POSITION_TOP);
    place_anchor(lines, property.bottom_index, bottom, dbottom, POSITION_BOTTOM);
    CornerCalculatorParallelFromAnchorPoints::identifyInputCorners(info.horizontal.angle, info.vertical.angle,
                                                                   info.horizontal.is_parallel,
                                                                   info.vertical.is_parallel, left, right, top,
                                                                   bottom, corners);
    return true;
}

bool CPointProjectiveEstimator::fetch_control_points(const std::vector<BoundingLine>& lines,
                                                     const BoundingLineProperty& property,
                                                     const VanishingPointHorVerInfo& info, Geocoordinate<float>& top,
                                                     Geocoordinate<float>& bottom, Geocoordinate<float>& left,
                                                     Geocoordinate<float>& right, Corners& corners) const
{
    extend_pt(left, POSITION_LEFT);
    extend_pt(right, POSITION_RIGHT);
    extend_pt(top, POSITION_TOP);
    extend_pt(bottom, POSITION_BOTTOM);
    const Geocoordinate<float> dleft = left, dright = right, dtop = top, dbottom = bottom;
    const BoundingLineAnchorCornerCalculator anchor(width, height);
    auto vertical_side = [&](int index, Geocoordinate<float>& p, const Geocoordinate<float>& fallback,
                             BoundingLinePosition position) {
        if (index < 0 || index >= int(lines.size())) {
            p = fallback;
            return;
        }
        const BoundingLine& l = lines[size_t(index)];
        if (l.kind == kMarginLineKind)
            extend_pt(p, position);
        if (is_outside(p, l.line, position)) {
            extend_pt(p, position);
        } else {
            anchor.obtainAnchorPoint(l.line, position, p);
            if (l.kind == kMarginLineKind)
                extend_pt(p, position);
        }
    };
    vertical_side(property.left_index, left, dleft, POSITION_LEFT);
    vertical_side(property.right_index, right, dright, POSITION_RIGHT);
    place_anchor(lines, property.top_index, top, dtop, POSITION_TOP);
    place_anchor(lines, property.bottom_index, bottom, dbottom, POSITION_BOTTOM);
    CornerCalculatorMixedFromAnchorPoints::identifyInputCorners(
        info.horizontal.point, info.vertical.point, info.horizontal.has_vanishing_point,
        info.vertical.has_vanishing_point, left, right, top, bottom, corners, info.horizontal.angle, info.vertical.angle);
    return true;
}

} // namespace geometric
