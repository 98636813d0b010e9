#include "boundary/blob_boundaries.h"
#include "analysis/text_blobs.h"
#include "geometry/line_fits.h"
#include "geometry/sorting.h"

#include <boost/geometry/algorithms/simplify.hpp>

namespace geometric_test {

using namespace geometric;
namespace bg = boost::geometry;

namespace {

constexpr float kHalf = 0.5f;
constexpr double kBarEccentricity = 0.99;
constexpr double kTiltedPage = 15.0;
constexpr double kRightGapShare = 0.1;
constexpr int kEdgeBand = 2;

double segment_distance(const Geocoordinate<int>& p, const Geocoordinate<int>& q, int x, int y)
{
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - p.x) * dx + (y - p.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = p.x + t * dx - x, cy = p.y + t * dy - y;
    return std::sqrt(cx * cx + cy * cy);
}

int mean_of(const GeolineBasePoints<int>& l, bool x)
{
    if (l.points.empty())
        return 0;
    int sum = 0;
    for (auto& p : l.points)
        sum += x ? p.x : p.y;
    return sum / int(l.points.size());
}

double polyline(const GeolineBasePoints<int>& l)
{
    double sum = 0;
    for (size_t i = 1; i < l.points.size(); ++i)
        sum += std::hypot(double(l.points[i].x - l.points[i - 1].x), double(l.points[i].y - l.points[i - 1].y));
    return sum;
}

} // namespace

// ---- outline points by cells ---------------------------------------------------------------

namespace {
constexpr int kGridCell = 16; // pixels
} // namespace

OutlinePointGrid::OutlinePointGrid(const IntLineString& outline) : outline_(&outline)
{
    if (outline.empty())
        return;
    int x_max = outline[0].x(), y_max = outline[0].y();
    x_min_ = x_max, y_min_ = y_max;
    for (const IntPoint& p : outline) {
        x_min_ = std::min(x_min_, p.x()), x_max = std::max(x_max, p.x());
        y_min_ = std::min(y_min_, p.y()), y_max = std::max(y_max, p.y());
    }
    columns_ = (x_max - x_min_) / kGridCell + 1;
    rows_ = (y_max - y_min_) / kGridCell + 1;
    starts_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
    for (const IntPoint& p : outline)
        ++starts_[size_t(cell(p.x(), p.y())) + 1];
    for (size_t c = 1; c < starts_.size(); ++c)
        starts_[c] += starts_[c - 1];
    std::vector<int> next(starts_.begin(), starts_.end() - 1);
    indices_.resize(outline.size());
    for (size_t i = 0; i < outline.size(); ++i)
        indices_[size_t(next[size_t(cell(outline[i].x(), outline[i].y()))]++)] = int(i);
}

int OutlinePointGrid::cell(int x, int y) const
{
    return ((y - y_min_) / kGridCell) * columns_ + (x - x_min_) / kGridCell;
}

void OutlinePointGrid::points_within(int x0, int y0, int x1, int y1, std::vector<int>& found) const
{
    found.clear();
    if (!outline_ || outline_->empty())
        return;
    const int c0 = std::max(0, (std::max(x0, x_min_) - x_min_) / kGridCell);
    const int r0 = std::max(0, (std::max(y0, y_min_) - y_min_) / kGridCell);
    const int c1 = std::min(columns_ - 1, (x1 - x_min_) / kGridCell), r1 = std::min(rows_ - 1, (y1 - y_min_) / kGridCell);
    if (x1 < x_min_ || y1 < y_min_)
        return;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const size_t k = size_t(r) * size_t(columns_) + size_t(c);
            for (int j = starts_[k]; j < starts_[k + 1]; ++j) {
                const IntPoint& p = (*outline_)[size_t(indices_[size_t(j)])];
                if (p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1)
                    found.push_back(indices_[size_t(j)]);
            }
        }
    std::sort(found.begin(), found.end());
}

// ---- line of one outline segment -----------------------------------------------------------

void SimpliedLineGenerator::operator()(const Geocoordinate<int>& p, const Geocoordinate<int>& q) const
{
    const double length = std::hypot(double(p.x - q.x), double(p.y - q.y));
    if (double(minimum_length) >= length || !lines)
        return;
    // The box around the segment holds every point that can be near it; the exact distance decides.
    const int reach = distance_threshold;
    std::vector<int> found;
    point_index.points_within(std::min(p.x, q.x) - reach, std::min(p.y, q.y) - reach, std::max(p.x, q.x) + reach,
                              std::max(p.y, q.y) + reach, found);
    std::vector<Geocoordinate<int>> near;
    for (int i : found) {
        const int x = (*outline)[size_t(i)].x(), y = (*outline)[size_t(i)].y();
        if (segment_distance(p, q, x, y) < double(distance_threshold))
            near.push_back({x, y});
    }
    if (near.empty())
        return;
    GeolineBasePoints<int> reference;
    reference.use_two_points(p, q);
    GeolineLeastSquare fit;
    fit.use_least_square_method(near, reference);
    GeolineBasePoints<int> line;
    line.set_line(fit);
    line.points.assign({p, q});
    const double d = std::max(line.distance(p.x, p.y), line.distance(q.x, q.y));
    if (double(distance_threshold) > d)
        lines->push_back(line);
}

// ---- simplification of an outline ----------------------------------------------------------

bool BoundarySimplifier::simplify_line_segments(const IntLineString& input, IntLineString& output, int tolerance)
{
    output.clear();
    bg::simplify(input, output, tolerance);
    return output.size() > 3;
}

bool BoundarySimplifier::retrieve_plygon_boundaries(const BlobBoundaryEstimator::Polygon& blob,
                                                    std::vector<GeolineBasePoints<int>>& lines) const
{
    if (!contours || blob.blob_index < 0 || blob.blob_index >= int(contours->size()))
        return !lines.empty();
    const Contour& contour = (*contours)[size_t(blob.blob_index)];
    IntLineString outline;
    for (auto& p : contour)
        outline.push_back(IntPoint(p.x, p.y));
    IntLineString simplified;
    if (outline.size() >= 2)
        bg::simplify(outline, simplified, simplify_tolerance);
    SimpliedLineGenerator generator;
    generator.lines = &lines;
    generator.minimum_length = int(float(std::min(image_width, image_height)) * thickness_ratio);
    generator.outline = &outline;
    generator.distance_threshold = simplify_tolerance;
    generator.point_index = OutlinePointGrid(outline);
    for (size_t i = 1; i < simplified.size(); ++i)
        generator({simplified[i - 1].x(), simplified[i - 1].y()}, {simplified[i].x(), simplified[i].y()});
    return !lines.empty();
}

// ---- blob selection ------------------------------------------------------------------------

BlobsForLineEstimationSelector::BlobsForLineEstimationSelector(const BlobBoundaryEstimator& e)
    : blob_ratio(e.blob_ratio), thickness_ratio(e.thickness_ratio), contours(e.contours), boxes(e.boxes),
      image_width(e.image_width), image_height(e.image_height)
{
}

int BlobsForLineEstimationSelector::border_count(const Geobox<int>& b) const
{
    const int m = border_margin;
    return int(b.x_min <= m) + int(b.y_min <= m) + int(b.x_max >= image_width - 1 - m) +
           int(b.y_max >= image_height - 1 - m);
}

bool BlobsForLineEstimationSelector::is_boundingbox_near_bounder(int index) const
{
    return index >= 0 && index < int(boxes->size()) && border_count((*boxes)[size_t(index)]) >= 2;
}

bool BlobsForLineEstimationSelector::is_boundingbox_near_bounder(const Contour&, const Geobox<int>& box) const
{
    return border_count(box) >= 2;
}

bool BlobsForLineEstimationSelector::get_the_first_unanalysed_blob_index(int& index) const
{
    if (!boxes || boxes->empty())
        return false;
    for (int i = 0; i < int(boxes->size()); ++i)
        if (is_not_within_analyzed_set(i)) {
            index = i;
            return true;
        }
    return false;
}

void BlobsForLineEstimationSelector::collected_analyzed_blob(const std::vector<Polygon>& list)
{
    for (auto& p : list)
        analysed_set.insert(p.blob_index);
}

void BlobsForLineEstimationSelector::identify_large_blobs(std::vector<Polygon>& out, Measure measure, int threshold)
{
    int first = 0;
    if (!get_the_first_unanalysed_blob_index(first))
        return;
    int best = ((*boxes)[size_t(first)].*measure)(), best_index = first, second = -1, second_index = -1;
    for (int j = first + 1; j < int(boxes->size()); ++j) {
        if (!is_not_within_analyzed_set(j))
            continue;
        const int m = ((*boxes)[size_t(j)].*measure)();
        if (m > best) {
            second = best;
            second_index = best_index;
            best = m;
            best_index = j;
        } else if (m > second) {
            second = m;
            second_index = j;
        }
    }
    const double half = double(threshold) * 0.5;
    const int best_border = border_count((*boxes)[size_t(best_index)]);
    Polygon p;
    p.blob_index = best_index;
    p.near_border = best_border >= 2;
    p.below_threshold = best < threshold;
    p.kind = 1;
    if (double(best) > half)
        out.push_back(p);
    if (second_index < 0 || (best < threshold && best_border < 2))
        return;
    const int second_border = border_count((*boxes)[size_t(second_index)]);
    Polygon s;
    s.blob_index = second_index;
    s.near_border = second_border >= 2;
    s.below_threshold = second < threshold;
    s.kind = 1;
    if (out.empty() || !out.front().near_border) {
        if (double(second) > half)
            out.push_back(s);
    } else if (second >= threshold && second_border < 2) {
        out.insert(out.begin(), s);
    } else if (double(second) > half) {
        out.push_back(s);
    }
    if (out.size() >= 2) {
        const Geobox<int>& a = (*boxes)[size_t(out.front().blob_index)];
        const Geobox<int>& b = (*boxes)[size_t(out.back().blob_index)];
        if (b.x_min >= a.x_min && b.x_max <= a.x_max && b.y_min >= a.y_min && b.y_max <= a.y_max)
            out.pop_back();
    }
}

void BlobsForLineEstimationSelector::check_bars_for_quadrangle(std::vector<Polygon>& bars) const
{
    for (auto& bar : bars) {
        TextBlobExaminer::TextBlobFeature f;
        TextBlobExaminer::get_features_from_blob((*contours)[size_t(bar.blob_index)], f);
        const double e = f.count ? TextBlobExaminer::get_blob_eccentricity(f) : 0.0;
        if (e < kBarEccentricity) {
            bar.kind = 1;
            continue;
        }
        const Geobox<int>& box = (*boxes)[size_t(bar.blob_index)];
        const int w = box.width(), h = box.height();
        const float ratio = float(double(std::min(w, h)) / double(h > w ? image_width : image_height));
        bar.kind = ratio < thickness_ratio ? 0 : (ratio > thickness_ratio ? 2 : 1);
    }
}

void BlobsForLineEstimationSelector::identify_long_bars(std::vector<Polygon>& bars)
{
    identify_large_blobs(bars, &Geobox<int>::height, int(float(image_height) * blob_ratio));
    collected_analyzed_blob(bars);
    identify_large_blobs(bars, &Geobox<int>::width, int(float(image_width) * blob_ratio));
    check_bars_for_quadrangle(bars);
}

void BlobsForLineEstimationSelector::identify_large_area_blobs(std::vector<Polygon>& out)
{
    identify_large_blobs(out, &Geobox<int>::area, int(float(image_width) * blob_ratio * float(image_height)));
    collected_analyzed_blob(out);
}

void BlobsForLineEstimationSelector::extract_blobs(std::vector<Polygon>& out)
{
    if (!boxes || !contours)
        return;
    identify_large_area_blobs(out);
    std::vector<Polygon> bars;
    identify_long_bars(bars);
    out.insert(out.end(), bars.begin(), bars.end());
}

// ---- the line classifier -------------------------------------------------------------------

double LineClassifierForBoundary::classify_horizontal_vertical(const Lines& lines, Indices& horizontal,
                                                               Indices& vertical) const
{
    std::vector<double> angles;
    for (auto& l : lines)
        angles.push_back(l.angle());
    double best_length = -1.0, reference = 0.0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (fold_angle(angles[i]) <= 45.0) {
            const double length = polyline(lines[i]);
            if (length > best_length) {
                best_length = length;
                reference = angles[i];
            }
        }
    std::vector<double> d(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        d[i] = fold_angle(std::fabs(reference - angles[i]));
        (d[i] >= 45.0 ? vertical : horizontal).push_back(int(i));
    }
    if (horizontal.size() > 2) {
        const double limit = 2.0 * wrapper->horizontal_angle_tolerance;
        horizontal.erase(std::remove_if(horizontal.begin(), horizontal.end(),
                                        [&](int i) { return !(d[size_t(i)] < limit); }),
                         horizontal.end());
    }
    return reference;
}

void LineClassifierForBoundary::classify_top_bottom(const BlobBoundaryEstimator::Polygon& blob, const Lines& lines,
                                                    const Indices& horizontal, Indices& top, Indices& bottom,
                                                    Indices& top_alt, Indices& bottom_alt) const
{
    const Geobox<int>& box = (*boxes)[size_t(blob.blob_index)];
    const int H = wrapper->height;
    const double D = wrapper->distance_limit;
    Indices edges;
    for (int i : horizontal) {
        const GeolineBasePoints<int>& l = lines[size_t(i)];
        const double theta = l.angle();
        const int my = mean_of(l, false);
        const bool edge = my < 4 || my >= H - 5;
        if (edge)
            edges.push_back(i);
        if (theta < 1.0 || theta > 179.0) {
            const double dt = std::abs(box.y_min - my), db = std::abs(box.y_max - my);
            if (dt < db)
                (edge ? top_alt : (dt < D ? top : top_alt)).push_back(i);
            else
                (edge ? bottom_alt : (db < D ? bottom : bottom_alt)).push_back(i);
            continue;
        }
        const int xt = int(-(l.b * box.y_min + l.c) / l.a);
        if (box.x_min <= xt && xt <= box.x_max) {
            top.push_back(i);
            continue;
        }
        const int xb = int(-(l.b * box.y_max + l.c) / l.a);
        if (box.x_min <= xb && xb <= box.x_max) {
            bottom.push_back(i);
            continue;
        }
        const int dtx = std::min(std::abs(box.x_min - xt), std::abs(box.x_max - xt));
        const int dbx = std::min(std::abs(box.x_min - xb), std::abs(box.x_max - xb));
        if (dtx < dbx)
            (dtx < D ? top : top_alt).push_back(i);
        else
            (dbx < D ? bottom : bottom_alt).push_back(i);
    }
    if (top.empty())
        top.swap(top_alt);
    if (bottom.empty())
        bottom.swap(bottom_alt);
    if (!edges.empty() && !(bottom.empty() && bottom_alt.empty())) {
        auto is_edge = [&](int i) { return std::find(edges.begin(), edges.end(), i) != edges.end(); };
        Indices main_clean, main_edges, alt_clean, alt_edges;
        for (int i : bottom)
            (is_edge(i) ? main_edges : main_clean).push_back(i);
        for (int i : bottom_alt)
            (is_edge(i) ? alt_edges : alt_clean).push_back(i);
        bottom = main_clean;
        bottom_alt = alt_clean;
        bottom_alt.insert(bottom_alt.end(), main_edges.begin(), main_edges.end());
        bottom_alt.insert(bottom_alt.end(), alt_edges.begin(), alt_edges.end());
        if (bottom.empty()) {
            if (alt_clean.empty()) {
                bottom.swap(bottom_alt);
            } else {
                bottom = alt_clean;
                bottom_alt = main_edges;
                bottom_alt.insert(bottom_alt.end(), alt_edges.begin(), alt_edges.end());
            }
        }
    }
}

void LineClassifierForBoundary::classify_left_right(const BlobBoundaryEstimator::Polygon& blob, const Lines& lines,
                                                    const Indices& vertical, Indices& left, Indices& right,
                                                    Indices& left_alt, Indices& right_alt, bool tilted) const
{
    const Geobox<int>& box = (*boxes)[size_t(blob.blob_index)];
    const double D = wrapper->distance_limit;
    for (int i : vertical) {
        const GeolineBasePoints<int>& l = lines[size_t(i)];
        const double theta = l.angle();
        if (theta >= 80.0 && theta <= 100.0) {
            const int mx = mean_of(l, true);
            const double dl = std::abs(box.x_min - mx), dr = std::abs(box.x_max - mx);
            if (dl < dr)
                (dl < D ? left : left_alt).push_back(i);
            else
                (dr < D ? right : right_alt).push_back(i);
            continue;
        }
        const int yl = int(-(l.a * box.x_min + l.c) / l.b);
        if (box.y_min <= yl && yl <= box.y_max) {
            left.push_back(i);
            continue;
        }
        const int yr = int(-(l.a * box.x_max + l.c) / l.b);
        if (box.y_min <= yr && yr <= box.y_max) {
            right.push_back(i);
            continue;
        }
        const int dly = std::min(std::abs(box.y_min - yl), std::abs(box.y_max - yl));
        const int dry = std::min(std::abs(box.y_min - yr), std::abs(box.y_max - yr));
        if (dly < dry)
            (dly < D ? left : left_alt).push_back(i);
        else
            (dry < D ? right : right_alt).push_back(i);
    }
    if (left.empty())
        left.swap(left_alt);
    if (right.empty())
        right.swap(right_alt);
    if (blob.near_border || !tilted || right.size() < 2)
        return;
    const int middle = wrapper->height / 2;
    std::vector<int> xm;
    for (int i : right) {
        const GeolineBasePoints<int>& l = lines[size_t(i)];
        xm.push_back(int(-(l.b * middle + l.c) / l.a));
    }
    std::vector<int> order;
    fundamental::sort_with_index(xm, order, int(xm.size()), fundamental::comparator_large_first<int, int>);
    const int gap = int(wrapper->width * kRightGapShare);
    size_t cut = order.size();
    for (size_t k = 1; k < order.size(); ++k)
        if (xm[size_t(order[k])] - xm[size_t(order[k - 1])] < -gap) {
            cut = k;
            break;
        }
    if (cut == order.size())
        return;
    std::vector<bool> keep(right.size(), true);
    for (size_t k = cut; k < order.size(); ++k) {
        keep[size_t(order[k])] = false;
        right_alt.push_back(right[size_t(order[k])]);
    }
    fundamental::eliminate_denoted_points(right, keep);
}

bool LineClassifierForBoundary::meets_edge(const BoundingLine& l, int p) const
{
    switch (p) {
    case POSITION_LEFT:
        return mean_x(l) < kEdgeBand;
    case POSITION_TOP:
        return mean_y(l) < kEdgeBand;
    case POSITION_RIGHT:
        return mean_x(l) >= wrapper->width - kEdgeBand;
    default:
        return mean_y(l) >= wrapper->height - kEdgeBand;
    }
}

void LineClassifierForBoundary::update_directional_boundary(const Lines& lines, const Indices& indices, int p)
{
    for (int i : indices) {
        const BoundingLine line(p, lines[size_t(i)], 0);
        if (indices.size() >= 2 && meets_edge(line, p))
            continue;
        BoundingLine& slot = wrapper->boundaries[size_t(p)];
        if (!slot.filled())
            slot = line;
        else
            slot.update_stragety_position_priority(line);
    }
}

void LineClassifierForBoundary::update_boundaries(const Lines& lines, const Indices& top, const Indices& bottom,
                                                  const Indices& left, const Indices& right)
{
    update_directional_boundary(lines, top, POSITION_TOP);
    update_directional_boundary(lines, bottom, POSITION_BOTTOM);
    update_directional_boundary(lines, left, POSITION_LEFT);
    update_directional_boundary(lines, right, POSITION_RIGHT);
}

bool LineClassifierForBoundary::update_directional_potential_boundary(const Lines& lines, const Indices& primary,
                                                                      const Indices& secondary, int p)
{
    for (const Indices* list : {&primary, &secondary})
        for (int i : *list) {
            const BoundingLine line(p, lines[size_t(i)], 0);
            if (list->size() != 1 && meets_edge(line, p))
                continue;
            if (wrapper->update_with_potential_boundary(line, false))
                return true;
        }
    return false;
}

int LineClassifierForBoundary::formulate_document_boundaries(const BlobBoundaryEstimator::Polygon& blob,
                                                             const Lines& lines, int)
{
    Indices horizontal, vertical;
    const double reference = classify_horizontal_vertical(lines, horizontal, vertical);
    const bool reuse = wrapper->are_four_boundaries_invalid() && wrapper->boundaries.size() == 4;
    Indices top, bottom, top_alt, bottom_alt, left, right, left_alt, right_alt;
    classify_top_bottom(blob, lines, horizontal, top, bottom, top_alt, bottom_alt);
    classify_left_right(blob, lines, vertical, left, right, left_alt, right_alt,
                        fold_angle(std::fabs(reference)) > kTiltedPage);
    update_boundaries(lines, top, bottom, left, right);
    BoundingLineArrayWrapper& w = *wrapper;
    if (reuse && w.previous_wrapper && w.previous_wrapper->can_be_trusted_as_previous_wrapper()) {
        for (int s = 0; s < 4; ++s) {
            w.boundaries[size_t(s)] = w.previous_wrapper->boundaries[size_t(s)];
            w.vertices[size_t(s)] = w.previous_wrapper->vertices[size_t(s)];
        }
        if (!w.boundaries[POSITION_LEFT].filled()) {
            if (update_directional_potential_boundary(lines, left, left_alt, POSITION_LEFT))
                return 0;
        } else if (!w.boundaries[POSITION_RIGHT].filled()) {
            if (update_directional_potential_boundary(lines, right, right_alt, POSITION_RIGHT))
                return 0;
        }
        if (!w.boundaries[POSITION_TOP].filled()) {
            if (update_directional_potential_boundary(lines, top, top_alt, POSITION_TOP))
                return 0;
        } else if (!w.boundaries[POSITION_BOTTOM].filled()) {
            if (update_directional_potential_boundary(lines, bottom, bottom_alt, POSITION_BOTTOM))
                return 0;
        }
    }
    if (w.is_four_boundaries_ready(true, false))
        return 0;
    if (w.is_cross_boundaries_ready()) {
        if (w.calculate_valid_boundary_number() >= 2) {
            if (!w.boundaries[POSITION_LEFT].filled()) {
                if (update_directional_potential_boundary(lines, left_alt, right_alt, POSITION_LEFT))
                    return 0;
            } else if (!w.boundaries[POSITION_RIGHT].filled()) {
                if (update_directional_potential_boundary(lines, right_alt, left_alt, POSITION_RIGHT))
                    return 0;
            }
            if (!w.boundaries[POSITION_TOP].filled()) {
                if (update_directional_potential_boundary(lines, top_alt, bottom_alt, POSITION_TOP))
                    return 0;
            } else if (!w.boundaries[POSITION_BOTTOM].filled()) {
                if (update_directional_potential_boundary(lines, bottom_alt, top_alt, POSITION_BOTTOM))
                    return 0;
            }
        }
        if (!w.update_with_three_available_boundaries())
            w.keep_as_candidate_boundaries();
        return -2;
    }
    if (w.is_single_boundary_ready())
        w.keep_as_candidate_boundaries();
    else
        w.clear_current_boundaries();
    return -3;
}

// ---- the estimation run --------------------------------------------------------------------

int BlobBoundaryEstimator::estimate_blob_lines()
{
    if (!wrapper || !contours || !boxes)
        return -3;
    BlobsForLineEstimationSelector selector(*this);
    std::vector<Polygon> blobs;
    selector.extract_blobs(blobs);
    const BoundarySimplifier simplifier(*this);
    LineClassifierForBoundary classifier(*this);
    for (auto& blob : blobs) {
        if (blob.kind == 0)
            continue;
        std::vector<GeolineBasePoints<int>> lines;
        if (!simplifier.retrieve_plygon_boundaries(blob, lines))
            continue;
        if (classifier.formulate_document_boundaries(blob, lines, 0) == 0) {
            status = 0;
            return 0;
        }
    }
    std::vector<int> starts;
    if (wrapper->is_small_polygon_candiate_boundary_available(starts)) {
        wrapper->replace_with_small_polygon_candiate_boundary(starts);
        const BoundingLineArrayWrapper copy(*wrapper);
        wrapper->clear_current_boundaries();
        if (wrapper->combine_multiple_candidate_boundaries()) {
            status = 2;
        } else {
            wrapper->restore_from(copy);
            status = 0;
        }
        return 0;
    }
    if (wrapper->combine_multiple_candidate_boundaries()) {
        status = 2;
        return 0;
    }
    if (wrapper->is_cross_boundaries_ready())
        return -2;
    if (wrapper->is_single_boundary_ready())
        return -3;
    wrapper->clear_current_boundaries();
    return -3;
}

} // namespace geometric_test
