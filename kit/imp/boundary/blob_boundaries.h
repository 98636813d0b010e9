// Page boundaries from the large blobs of a binarized photograph: which blobs are worth
// analysing (large areas, long bars), their outlines simplified into straight pieces refitted to
// the outline, the pieces sorted into top, bottom, left and right candidates and offered to the
// boundary array, and the run over all chosen blobs.
#pragma once

#include "boundary/boundary_array.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <unordered_set>

namespace geometric_test {

using geometric::Geobox;
using Contour = std::vector<Geocoordinate<int>>;

using IntPoint = boost::geometry::model::d2::point_xy<int>;
using IntLineString = boost::geometry::model::linestring<IntPoint>;

// The points of an outline by square cells, for the points within a box in their outline order.
class OutlinePointGrid {
public:
    OutlinePointGrid() = default;
    explicit OutlinePointGrid(const IntLineString& outline);
    // The indices of the points within [x0, x1] x [y0, y1], bounds included, in increasing order.
    void points_within(int x0, int y0, int x1, int y1, std::vector<int>& found) const;

private:
    int cell(int x, int y) const;
    const IntLineString* outline_ = nullptr;
    int x_min_ = 0, y_min_ = 0, columns_ = 0, rows_ = 0;
    std::vector<int> starts_, indices_; // the points of cell c: indices_[starts_[c] .. starts_[c + 1])
};

// The line of one segment of a simplified outline, refitted to the outline points near it.
class SimpliedLineGenerator {
public:
    void operator()(const Geocoordinate<int>& p, const Geocoordinate<int>& q) const;
    std::vector<GeolineBasePoints<int>>* lines = nullptr;
    int minimum_length = 0;
    const IntLineString* outline = nullptr;
    int distance_threshold = 3;
    OutlinePointGrid point_index;
};

class BlobBoundaryEstimator {
public:
    struct Polygon {
        int blob_index = -1;
        bool near_border = false;
        int kind = 1; // 1 analysed blob, 2 thick bar (analysed), 0 thin bar (skipped)
        bool below_threshold = false;
    };
    int estimate_blob_lines();

    int status = -1;
    float blob_ratio = 0.2f;
    int simplify_tolerance = 3;
    float thickness_ratio = 0.1f;
    int image_width = 0;
    int image_height = 0;
    const std::vector<Contour>* contours = nullptr;
    const std::vector<Geobox<int>>* boxes = nullptr;
    BoundingLineArrayWrapper* wrapper = nullptr;
};

class BlobsForLineEstimationSelector {
public:
    using Polygon = BlobBoundaryEstimator::Polygon;
    using Measure = int (Geobox<int>::*)() const;
    explicit BlobsForLineEstimationSelector(const BlobBoundaryEstimator& e);
    void extract_blobs(std::vector<Polygon>& out);
    void identify_large_area_blobs(std::vector<Polygon>& out);
    void identify_long_bars(std::vector<Polygon>& bars);
    void identify_large_blobs(std::vector<Polygon>& out, Measure measure, int threshold);
    void check_bars_for_quadrangle(std::vector<Polygon>& bars) const;
    void collected_analyzed_blob(const std::vector<Polygon>& list);
    bool get_the_first_unanalysed_blob_index(int& index) const;
    bool is_not_within_analyzed_set(int index) const { return analysed_set.count(index) == 0; }
    bool is_boundingbox_near_bounder(int index) const;
    bool is_boundingbox_near_bounder(const Contour& contour, const Geobox<int>& box) const;

    float blob_ratio;
    int border_margin = 5;
    float thickness_ratio;
    const std::vector<Contour>* contours;
    const std::vector<Geobox<int>>* boxes;
    int image_width, image_height;
    std::unordered_set<int> analysed_set;

private:
    int border_count(const Geobox<int>& box) const;
};

class BoundarySimplifier {
public:
    explicit BoundarySimplifier(const BlobBoundaryEstimator& e)
        : simplify_tolerance(e.simplify_tolerance), thickness_ratio(e.thickness_ratio), contours(e.contours),
          boxes(e.boxes), image_width(e.image_width), image_height(e.image_height)
    {
    }
    bool retrieve_plygon_boundaries(const BlobBoundaryEstimator::Polygon& blob,
                                    std::vector<GeolineBasePoints<int>>& lines) const;
    static bool simplify_line_segments(const IntLineString& input, IntLineString& output, int tolerance);

    int simplify_tolerance;
    float thickness_ratio;
    const std::vector<Contour>* contours;
    const std::vector<Geobox<int>>* boxes;
    int image_width, image_height;
};

class LineClassifierForBoundary {
public:
    using Lines = std::vector<GeolineBasePoints<int>>;
    using Indices = std::vector<int>;
    explicit LineClassifierForBoundary(const BlobBoundaryEstimator& e)
        : wrapper(e.wrapper), contours(e.contours), boxes(e.boxes)
    {
    }
    int formulate_document_boundaries(const BlobBoundaryEstimator::Polygon& blob, const Lines& lines, int unused);
    double classify_horizontal_vertical(const Lines& lines, Indices& horizontal, Indices& vertical) const;
    void classify_top_bottom(const BlobBoundaryEstimator::Polygon& blob, const Lines& lines, const Indices& horizontal,
                             Indices& top, Indices& bottom, Indices& top_alternates, Indices& bottom_alternates) const;
    void classify_left_right(const BlobBoundaryEstimator::Polygon& blob, const Lines& lines, const Indices& vertical,
                             Indices& left, Indices& right, Indices& left_alternates, Indices& right_alternates,
                             bool tilted) const;
    void update_boundaries(const Lines& lines, const Indices& top, const Indices& bottom, const Indices& left,
                           const Indices& right);
    void update_directional_boundary(const Lines& lines, const Indices& indices, int position);
    bool update_directional_potential_boundary(const Lines& lines, const Indices& primary, const Indices& secondary,
                                               int position);

    BoundingLineArrayWrapper* wrapper;
    const std::vector<Contour>* contours;
    const std::vector<Geobox<int>>* boxes;

private:
    bool meets_edge(const BoundingLine& line, int position) const;
};

} // namespace geometric_test
