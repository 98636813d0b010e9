// Corners from vanishing points, parallel directions or anchor points, and the projective
// matrix that a vanishing point implies (estimated from four point pairs by LU with partial
// pivoting).
#pragma once

#include "geometry/geo_types.h"

#include <array>
// uBLAS's debug type checks build temporaries on its own storage, which C++20 allocators lack.
#ifndef BOOST_UBLAS_TYPE_CHECK
#define BOOST_UBLAS_TYPE_CHECK 0
#endif
#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/vector.hpp>

namespace geometric {

using Corners = std::vector<Geocoordinate<float>>;

// Both matrices in the row-vector convention: (x, y, 1) · M = (u, v, w).
struct ProjectiveMatrix {
    std::array<double, 9> image_to_corrected{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 9> corrected_to_image{1, 0, 0, 0, 1, 0, 0, 0, 1};
    void set_unit_matrix()
    {
        image_to_corrected = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        corrected_to_image = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    }
};

class ProjectiveMatrixEstimator {
public:
    ProjectiveMatrixEstimator(int width, int height) : width(width), height(height) {}
    bool estimate_projective_matrix(const Geocoordinate<double>& vanishing_point, Direction direction,
                                    ProjectiveMatrix& matrix) const;
    static bool estimate_matrix_via_correponding_points(const Corners& source, const Corners& target,
                                                        ProjectiveMatrix& matrix);
    int width, height;
};

double obtain_corrected_line_angle(const ProjectiveMatrix& matrix, const GeolineBase& line);
void obtain_corrected_lines_angles(const ProjectiveMatrix& matrix, const std::vector<GeolineBase>& lines,
                                   std::vector<double>& angles);

class CornerCalculatorParallel {
public:
    CornerCalculatorParallel(int width, int height) : width(width), height(height) {}
    bool estimate_parallel_virtual_corners(bool horizontal_parallel, bool vertical_parallel, float horizontal_angle,
                                           float vertical_angle, Corners& corners) const;
    bool estimate_anchor_corners(bool horizontal_parallel, bool vertical_parallel, float horizontal_angle,
                                 float vertical_angle, Geocoordinate<float>& top, Geocoordinate<float>& bottom,
                                 Geocoordinate<float>& left, Geocoordinate<float>& right) const;
    int width, height;
};

class CornerCalculatorProjective {
public:
    enum VpPosition : int {
        ABOVE_LEFT = 0,
        ABOVE = 1,
        ABOVE_RIGHT = 2,
        LEFT = 3,
        INSIDE = 4,
        RIGHT = 5,
        BELOW_LEFT = 6,
        BELOW = 7,
        BELOW_RIGHT = 8,
    };
    CornerCalculatorProjective(int width, int height) : width(width), height(height) {}
    void estimate_vp_position(const Geocoordinate<double>& point, VpPosition& position) const;
    bool calculate_two_direction_virtual_reference_point(const Geocoordinate<double>& horizontal,
                                                         const Geocoordinate<double>& vertical,
                                                         Geocoordinate<float>& left, Geocoordinate<float>& right,
                                                         Geocoordinate<float>& top, Geocoordinate<float>& bottom) const;
    bool calculate_horizontal_virtual_reference_point(const Geocoordinate<double>& point, Geocoordinate<float>& left,
                                                      Geocoordinate<float>& right, Geocoordinate<float>& top,
                                                      Geocoordinate<float>& bottom) const;
    bool calculate_vertical_virtual_reference_point(const Geocoordinate<double>& point, Geocoordinate<float>& left,
                                                    Geocoordinate<float>& right, Geocoordinate<float>& top,
                                                    Geocoordinate<float>& bottom) const;
    bool estimate_two_direction_virtual_corners(const Geocoordinate<double>& horizontal,
                                                const Geocoordinate<double>& vertical, Corners& corners) const;
    bool estimate_horizontal_virtual_corners(const Geocoordinate<double>& point, Corners& corners) const;
    bool estimate_vertical_virtual_corners(const Geocoordinate<double>& point, Corners& corners) const;
    bool estimate_virtual_corners(const Geocoordinate<double>& horizontal, const Geocoordinate<double>& vertical,
                                  bool has_horizontal, bool has_vertical, Corners& corners) const;
    bool estimate_cp_pairs(const Geocoordinate<double>& point, Direction direction, Corners& virtual_corners,
                           Corners& image_corners) const;
    int width, height;

private:
    void vertical_table(int column, bool above, Geocoordinate<float>& left, Geocoordinate<float>& right) const;
    void horizontal_table(int row, bool at_left, Geocoordinate<float>& top, Geocoordinate<float>& bottom) const;
    int column_of(double x) const { return x < 0 ? 0 : (x < width ? 1 : 2); }
    int row_of(double y) const { return y < 0 ? 0 : (y < height ? 1 : 2); }
};

class CornerCalculatorParallelMixedProjective {
public:
    CornerCalculatorParallelMixedProjective(int width, int height) : width(width), height(height) {}
    bool estimate_mixed_virtual_corners(Direction direction, const Geocoordinate<double>& point, float angle,
                                        Corners& corners) const;
    int width, height;
};

class CornerCalculatorParallelFromAnchorPoints {
public:
    static void identifyInputCorners(float horizontal_angle, float vertical_angle, bool horizontal_parallel,
                                     bool vertical_parallel, const Geocoordinate<float>& left,
                                     const Geocoordinate<float>& right, const Geocoordinate<float>& top,
                                     const Geocoordinate<float>& bottom, Corners& corners);
    static bool identifyTwoDirectionInputCorners(float horizontal_angle, float vertical_angle,
                                                 const Geocoordinate<float>& left, const Geocoordinate<float>& right,
                                                 const Geocoordinate<float>& top,
                                                 const Geocoordinate<float>& bottom, Corners& corners);
    static bool identifyHorizontalInputCorners(float horizontal_angle, const Geocoordinate<float>& left,
                                               const Geocoordinate<float>& right, const Geocoordinate<float>& top,
                                               const Geocoordinate<float>& bottom, Corners& corners);
    static bool identifyVerticalInputCorners(float vertical_angle, const Geocoordinate<float>& left,
                                             const Geocoordinate<float>& right, const Geocoordinate<float>& top,
                                             const Geocoordinate<float>& bottom, Corners& corners);
};

class CornerCalculatorMixedFromAnchorPoints {
public:
    static void identifyInputCorners(const Geocoordinate<double>& horizontal, const Geocoordinate<double>& vertical,
                                     bool has_horizontal, bool has_vertical, const Geocoordinate<float>& left,
                                     const Geocoordinate<float>& right, const Geocoordinate<float>& top,
                                     const Geocoordinate<float>& bottom, Corners& corners, float horizontal_angle,
                                     float vertical_angle);
    static void identifyTwoDirectionInputCorners(const Geocoordinate<double>& horizontal,
                                                 const Geocoordinate<double>& vertical,
                                                 const Geocoordinate<float>& left, const Geocoordinate<float>& right,
                                                 const Geocoordinate<float>& top,
                                                 const Geocoordinate<float>& bottom, Corners& corners);
    static void identifyHorizontalInputCorners(const Geocoordinate<double>& horizontal,
                                               const Geocoordinate<float>& left, const Geocoordinate<float>& right,
                                               const Geocoordinate<float>& top, const Geocoordinate<float>& bottom,
                                               Corners& corners, float vertical_angle);
    static void identifyVeritcalInputCorners(const Geocoordinate<double>& vertical, const Geocoordinate<float>& left,
                                             const Geocoordinate<float>& right, const Geocoordinate<float>& top,
                                             const Geocoordinate<float>& bottom, Corners& corners,
                                             float horizontal_angle);
};

} // namespace geometric

namespace fundamental {
// Dense uBLAS types over std::vector storage (uBLAS's own storage predates C++20 allocators).
using Matrix = boost::numeric::ublas::matrix<double, boost::numeric::ublas::row_major, std::vector<double>>;
using Vector = boost::numeric::ublas::vector<double, std::vector<double>>;
bool solve_linear_equation_gaussian_elimination(Matrix& a, const Vector& b, Vector& x);
bool perform_matrix_inverse_gaussian_elimination(const Matrix& a, Matrix& inverse);
} // namespace fundamental
