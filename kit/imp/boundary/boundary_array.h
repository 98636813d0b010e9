// The boundary array: one slot per page side (left, top, right, bottom), the candidate
// quadrangles seen so far, the corner points and corner scores, and the tests that accept or
// reject four sides, two crossing sides or one side alone (geometry, corner overshoot, grey
// contrast across each side). Sides are offered to the slots under those tests; at the end the
// candidate sets are combined side by side into one quadrangle.
#pragma once

#include "geometry/geo_types.h"
#include "image/image.h"

#include <boost/shared_ptr.hpp>

namespace geometric_test {

using geometric::Geocoordinate;
using geometric::GeolineBase;
using geometric::GeolineBasePoints;

struct BoundingLine {
    BoundingLine() = default;
    // Copies the line and orders its first two points (left end of a top or bottom side first,
    // upper end of a left or right side first).
    BoundingLine(geometric::BoundingLinePosition position, const GeolineBasePoints<int>& line,
                 geometric::BoundingLineType type);
    // Whether the other line replaces this one in its slot (true also when this one simply stays).
    bool update_stragety_position_priority(const BoundingLine& other);
    void empty_slot();
    bool filled() const { return position != geometric::POSITION_NONE; }

    geometric::BoundingLinePosition position = geometric::POSITION_NONE;
    GeolineBase line;
    std::vector<Geocoordinate<int>> points;
    geometric::BoundingLineType type = 0;
};

constexpr geometric::BoundingLineType kStandaloneBoundary = 3;

double polyline_length(const BoundingLine& line);
int mean_x(const BoundingLine& line);
int mean_y(const BoundingLine& line);
int outer_coordinate(const BoundingLine& line);
double angle_difference(const GeolineBase& a, const GeolineBase& b);
bool is_outsider(const BoundingLine& a, const BoundingLine& b);

class BoundingLineArrayWrapper {
public:
    BoundingLineArrayWrapper(int width, int height, const common::Image* image);
    BoundingLineArrayWrapper(const BoundingLineArrayWrapper& other);
    BoundingLineArrayWrapper& operator=(const BoundingLineArrayWrapper&) = delete;
    void restore_from(const BoundingLineArrayWrapper& backup);

    // 39.150: bookkeeping.
    void clear() { initBoundingLineArray(); }
    void initBoundingLineArray();
    void clear_current_boundaries();
    int calculate_valid_boundary_number() const;
    bool are_four_boundaries_valid() const { return calculate_valid_boundary_number() == 4; }
    bool are_four_boundaries_invalid() const { return calculate_valid_boundary_number() == 0; }
    bool does_cross_boundary_exist() const;
    void keep_as_candidate_boundaries();
    bool can_be_trusted_as_previous_wrapper() const;

    // 39.151: candidate sets.
    bool combine_multiple_candidate_boundaries();
    void update_with_candiate_boundaries(BoundingLine& slot, geometric::BoundingLinePosition position,
                                         std::vector<BoundingLine>& own, std::vector<BoundingLine>& opposite) const;
    void select_prominent_four_boundaries();
    bool is_small_polygon_candiate_boundary_available(std::vector<int>& starts) const;
    void replace_with_small_polygon_candiate_boundary(const std::vector<int>& starts);

    // 39.152: readiness tests and updating.
    bool is_four_boundaries_ready(bool keep_small, bool strict);
    bool is_cross_boundaries_ready();
    bool is_single_boundary_ready();
    bool is_large_cross_boundary_angle();
    bool is_large_angle() { return is_large_cross_boundary_angle(); }
    bool is_distant_boundary_pair();
    bool is_correct_corners(int corner);
    bool is_correct_corners();
    bool is_cross_boundary_corner_correct();
    bool is_cross_boundary_corner_correct(int corner);
    bool examine_gray_disparity(bool strict);
    bool examine_gray_disparity(geometric::BoundingLinePosition position, int& disparity) const;
    bool is_small_horizontal_angle_disparity();
    bool check_four_angle_disparity() { return is_small_horizontal_angle_disparity(); }
    bool is_small_vertical_angle_disparity() const;
    bool check_cross_angles_disparity() const { return true; }
    void calculate_interior_angle_disparity(double& left_disparity, double& right_disparity) const;
    bool check_interior_angle_disparity(double a, double b) const;
    double min_angle() const;
    void calculate_gap_distance(std::vector<double>& gaps) const;
    bool is_boundary_closed_with_neighbors(const std::vector<double>& gaps, int position) const;
    bool is_large_polygon() const;
    bool update_with_potential_boundary(const BoundingLine& candidate, bool strict);
    bool update_with_three_available_boundaries();

    // 39.154: queries.
    void remove_if_boundary_near_image_edge(int margin);
    void obtain_vanishing_points(geometric::VanishingPointHorVerInfo& info) const;
    double boundary_pair_distance(geometric::Direction direction) const;
    double boundary_pair_angle_disparity(geometric::Direction direction) const;
    BoundingLine* inferior_boundary(geometric::Direction direction);
    BoundingLine* superior_boundary(geometric::Direction direction);
    bool obtain_cross_boundaries(int corner, BoundingLine** horizontal, BoundingLine** vertical);
    bool calculate_vertex();
    void obtain_bounding_box(geometric::Geobox<int>& box) const;
    int vertical_left_most_x() const;
    int vertical_right_most_x() const;
    int horizontal_top_most_y() const;
    int horizontal_bottom_most_y() const;

    boost::shared_ptr<BoundingLineArrayWrapper> previous_wrapper;
    std::vector<Geocoordinate<float>> vertices;
    std::vector<BoundingLine> boundaries;
    int width;
    int height;
    float spare_ratio = 0.1f;
    float pair_distance_ratio = 0.1f;
    double horizontal_angle_tolerance = 20.0;
    double vertical_angle_tolerance = 20.0;
    double interior_angle_ratio_limit = 15.0;
    int gap_limit = 50;
    double min_cross_angle = 45.0;
    int distance_limit = 50;
    int gray_disparity_threshold = 6;
    bool source_flag = true;
    const common::Image* image;
    float weak_contrast_count = 0.0f;
    std::vector<double> corner_scores{100.0};
    bool geometry_passed = false;

private:
    int grey_contrast(int slot) const;
    void empty_shorter(int first, int second, bool first_on_tie = false);
    float quadrangle_area() const;
};

// The boundaries of an array as registration records with their summary.
void transform_bounding_line_wrapper(BoundingLineArrayWrapper& array, std::vector<geometric::BoundingLine>& lines,
                                     geometric::BoundingLineProperty& property);

template <class T>
class ImageCrossSectionProfiling {
public:
    static int calculate_edge_cross_section_disparity(const common::Image& image, const GeolineBasePoints<T>& side,
                                                      int offset, geometric::BoundingLinePosition position);
};

} // namespace geometric_test

namespace fundamental {
template <class T>
int find_median_with_index(const std::vector<T>& values, T& median);
}
