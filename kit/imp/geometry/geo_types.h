// Value types of the image-geometry module: points, lines in implicit form, boxes, page sides,
// vanishing-point state and the result codes of a registration. Image coordinates: x to the
// right, y downwards; angles in degrees; page corners top-left, top-right, bottom-right,
// bottom-left; page sides left 0, top 1, right 2, bottom 3.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace geometric {

// The module's exception: raised where a Part names a failure, caught at every C export.
class Geometricexception : public std::exception {
public:
    explicit Geometricexception(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

constexpr double kDoubleEpsilon = 2.220446049250313e-16;
constexpr double kFloatEpsilon = 1.1920928955078125e-7;
constexpr double kPi = 3.141592653589793;
constexpr double kDegreesPerRadian = 57.29577951308232;

template <class T>
struct Geocoordinate {
    T x{};
    T y{};
    Geocoordinate() = default;
    Geocoordinate(T x_, T y_) : x(x_), y(y_) {}

    // Nearest point of a non-empty list; the first position on ties.
    void nearest_distance(const std::vector<Geocoordinate<T>>& points, float& distance, int& position) const;
    // As above, but every point equal to this one counts as far away (1e10).
    void nearest_distance_exclude_itself(const std::vector<Geocoordinate<T>>& points, float& distance,
                                         int& position) const;
    // Nearest among the points whose positions are not listed; the list is sorted in place.
    void nearest_distance_with_selected_points(const std::vector<Geocoordinate<T>>& points, float& distance,
                                               int& position, std::vector<int>& examined) const;
};

// Euclidean distance of two float points: squares in single precision, root in double.
inline float point_distance(const Geocoordinate<float>& p, const Geocoordinate<float>& q)
{
    const float dx = p.x - q.x, dy = p.y - q.y;
    return float(std::sqrt(double(dx * dx) + double(dy * dy)));
}

enum Direction : int32_t { DIRECTION_HORIZONTAL = 0, DIRECTION_VERTICAL = 1 };

using BoundingLinePosition = int32_t;
constexpr BoundingLinePosition POSITION_NONE = -1;
constexpr BoundingLinePosition POSITION_LEFT = 0;
constexpr BoundingLinePosition POSITION_TOP = 1;
constexpr BoundingLinePosition POSITION_RIGHT = 2;
constexpr BoundingLinePosition POSITION_BOTTOM = 3;
using BoundingLineType = int32_t;

// Line a·x + b·y + c = 0.
struct GeolineBase {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    GeolineBase() = default;
    GeolineBase(double a_, double b_, double c_) : a(a_), b(b_), c(c_) {}

    std::vector<double> obtain_coefficients() const { return {a, b, c}; }
    void obtain_coefficients(std::vector<double>& out) const
    {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }
    // Angle in [0, 180): 90 for |b| <= DBL_EPSILON.
    double angle() const;
    double distance(double x, double y) const { return std::fabs(a * x + b * y + c) / std::sqrt(a * a + b * b); }
    // x at the row y and y at the column x (no guard against a = 0 or b = 0).
    double x_at(double y) const { return -(b * y + c) / a; }
    double y_at(double x) const { return -(a * x + c) / b; }

    template <class T, class T0>
    T0 distance_to_points_sum(const std::vector<Geocoordinate<T>>& points) const;
    template <class T, class T0>
    T0 std_distance_to_points(const std::vector<Geocoordinate<T>>& points) const;
    template <class T>
    void exchange_x_y_coordinate(const std::vector<Geocoordinate<T>>& points,
                                 std::vector<Geocoordinate<T>>& out) const
    {
        for (auto& p : points)
            out.push_back({p.y, p.x});
    }
    template <class T>
    void remove_outliers(const std::vector<Geocoordinate<T>>& first, const std::vector<Geocoordinate<T>>& second,
                         std::vector<Geocoordinate<T>>& out, int k) const;
    // Whether the point lies on the page's side of a line standing for the given page side.
    template <class T>
    bool b_insider_image(const Geocoordinate<T>& p, BoundingLinePosition position) const;
};

template <class T>
struct GeolineBasePoints : GeolineBase {
    std::vector<Geocoordinate<T>> points;
    void use_two_points(const Geocoordinate<T>& p, const Geocoordinate<T>& q);
    void set_line(const GeolineBase& l)
    {
        a = l.a;
        b = l.b;
        c = l.c;
    }
};

// Angle of a line in degrees, [0, 180), 90 when |b| <= DBL_EPSILON.
double line_angle(double a, double b);
inline double line_angle(const GeolineBase& l) { return line_angle(l.a, l.b); }
inline double GeolineBase::angle() const { return line_angle(a, b); }
// Angular disparity of two angles folded into [0, 90].
inline double fold_angle(double d) { return d > 90.0 ? 180.0 - d : d; }

template <class T>
struct Geobox {
    T x_max = T(-1000);
    T y_max = T(-1000);
    T x_min = T(100000);
    T y_min = T(100000);
    int width() const { return int(x_max - x_min + 1); }
    int height() const { return int(y_max - y_min + 1); }
    int area() const { return width() * height(); }
};

// One candidate side of the document.
struct BoundingLine {
    BoundingLinePosition position = POSITION_NONE;
    GeolineBase line;
    int32_t kind = 0;
    int32_t length = 0;
    Geocoordinate<float> start;
    Geocoordinate<float> end;
    bool flag = false;
};

struct BoundingLineProperty {
    double horizontal_distance = 0.0;
    double vertical_distance = 0.0;
    std::vector<int> horizontal_indices;
    std::vector<int> vertical_indices;
    int left_index = -1;
    int right_index = -1;
    int top_index = -1;
    int bottom_index = -1;
    double horizontal_disparity = 45.0;
    double vertical_disparity = 45.0;
};

enum VanishingPointOutput : int32_t {
    VP_NOTHING = 0,
    VP_FOUND = 1,
    VP_PARALLEL = 2,
    VP_KEEP = 3,
    VP_PARALLEL_KEPT = 4,
};

struct VanishingPointInfo {
    Geocoordinate<double> point;
    int32_t origin = 0;
    bool has_vanishing_point = false;
    bool is_parallel = false;
    float angle = 0.0f;
    int flag_sum() const { return int(has_vanishing_point) + int(is_parallel); }
};

struct VanishingPointHorVerInfo {
    VanishingPointInfo horizontal;
    VanishingPointInfo vertical = vertical_block();
    static VanishingPointInfo vertical_block()
    {
        VanishingPointInfo b;
        b.angle = 90.0f;
        return b;
    }
};

enum RegistrationOutputType : int32_t {
    REGISTRATION_LINE_OUTCOME = -2,
    REGISTRATION_FAILED = -1,
    REGISTRATION_TWO_VANISHING_POINTS = 1,
    REGISTRATION_UPRIGHT = 2,
    REGISTRATION_PARALLEL_ROTATED = 3,
    REGISTRATION_MIXED = 4,
    REGISTRATION_ONE_VANISHING_POINT = 5,
    REGISTRATION_ONE_PARALLEL = 6,
};

// The rule that turns the four direction flags into a registration outcome; th and tv are the
// tolerances for calling parallel directions level and upright.
int registration_output_from_flags(const VanishingPointHorVerInfo& info, double th, double tv);

// Intersection of two lines; false (and out untouched) when |det| <= DBL_EPSILON.
template <class T>
bool Intersection(const GeolineBase& l1, const GeolineBase& l2, Geocoordinate<T>& out)
{
    const double d = l1.a * l2.b - l2.a * l1.b;
    if (std::fabs(d) <= kDoubleEpsilon)
        return false;
    const double x = (l1.b * l2.c - l2.b * l1.c) / d;
    const double y = (l2.a * l1.c - l1.a * l2.c) / d;
    out.x = T(x);
    out.y = T(y);
    return true;
}

// Quality of one fitted line, read by the line weighting.
struct LineWeightor {
    double deviation = 0.0;
    int32_t point_count = 0;
    float angle = 0.0f;
    float mean_y = 0.0f;
};

} // namespace geometric

// Corners at the C interface (Part order: all x, then all y).
struct ControlPointCorners;

namespace geometric {
void corners_to_control_points(const std::vector<Geocoordinate<float>>& corners, ControlPointCorners& out);
std::vector<Geocoordinate<float>> control_points_to_corners(const ControlPointCorners& in);
// Straightened size of a corner quadrilateral; ratios of the longer to the shorter opposite side.
void Obtain_output_dimension(const std::vector<Geocoordinate<float>>& corners, int* width, int* height,
                             float* width_ratio, float* height_ratio);
} // namespace geometric

#include "geometry/geo_types_impl.h"
