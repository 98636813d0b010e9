// Vanishing points: from a pair of page sides, from margin lines, and robustly from many lines
// by RANSAC over their dual points; the choice among candidate points by how straight they make
// the lines; and the order in which line pairs are tried.
#pragma once

#include "geometry/geo_types.h"
#include "geometry/projective.h"

#include <utility>

namespace geometric {

struct VpointBoundingLinePara {
    float horizontal_angle_tolerance = 12.0f;
    float horizontal_wrapped_tolerance = 15.0f;
    float vertical_large_same_side_tolerance = 25.0f;
    float vertical_large_opposite_side_tolerance = 25.0f;
    float vertical_small_same_side_tolerance = 7.0f;
    float vertical_small_opposite_side_tolerance = 14.0f;
    float large_side_ratio = 0.3f;
    float large_pair_ratio = 0.7f;
    float horizontal_parallel_tolerance = 0.2f;
    float vertical_parallel_tolerance = 0.4f;
};

class VpointBoundingLineSolver {
public:
    VpointBoundingLineSolver(int width, int height, const VpointBoundingLinePara& para = {})
        : width(width), height(height), para(para)
    {
    }
    int perform_boundingline_vpoint_searching(const std::vector<BoundingLine>& lines, BoundingLineProperty& property,
                                              Direction direction, Geocoordinate<double>& vanishing_point);
    bool check_horizontal_line_angle_disparity(const GeolineBase& top, const GeolineBase& bottom,
                                               BoundingLineProperty& property);
    bool check_vertical_line_angle_disparity(const BoundingLine& left, const BoundingLine& right);
    bool is_large_vertical_blob(const BoundingLine& left, const BoundingLine& right) const;

    int width, height;
    VpointBoundingLinePara para;
    float horizontal_disparity = 0.0f;
    float vertical_disparity = 0.0f;
};

class VanishingPointSelector {
public:
    static int select_vp(int width, int height, Direction direction, float tolerance,
                         const std::vector<Geocoordinate<double>>& candidates, const std::vector<GeolineBase>& lines,
                         float reference_angle, Geocoordinate<double>& vanishing_point, int previous_index,
                         bool reference_line_mode);
    static double evaluate_projective_model(const std::vector<GeolineBase>& lines, const ProjectiveMatrix& matrix,
                                            Direction direction);
    static double evaluate_rotation_model(const std::vector<GeolineBase>& lines, float reference_angle,
                                          Direction direction);
};

class VpointMarginSolver {
public:
    VpointMarginSolver(int width, int height, float tolerance, Direction direction)
        : width(width), height(height), direction(direction), tolerance(tolerance)
    {
    }
    int perform_margin_vpoint_searching(const std::vector<GeolineBase>& lines, std::vector<double>& weights,
                                        Geocoordinate<double>& vanishing_point, float reference_angle);
    int width, height;
    Direction direction;
    float tolerance;
};

struct RansacVanishingPointConstrains {
    float distance_threshold = 1e-4f;
    float probability = 0.99f;
    int32_t spare_count = 10;
    int32_t spare_size = 2;
    bool use_pairs = true;
    float angle_tolerance = 3.5f;
    float spare_value = 2.0f;
};

using LinePairs = std::vector<std::pair<int, int>>;

// RANSAC model interface over points of double.
class ParameterEstimator {
public:
    virtual void estimate(const std::vector<const Geocoordinate<double>*>& data, std::vector<double>& parameters) = 0;
    virtual void leastSquaresEstimate(const std::vector<const Geocoordinate<double>*>& data,
                                      std::vector<double>& parameters) = 0;
    virtual bool agree(const std::vector<double>& parameters, const Geocoordinate<double>& datum) = 0;
    int minimum_points = 2;

protected:
    ~ParameterEstimator() = default;
};

class GeneralLineParamEstimator final : public ParameterEstimator {
public:
    explicit GeneralLineParamEstimator(double inlier_distance) : squared_distance(inlier_distance * inlier_distance) {}
    void estimate(const std::vector<const Geocoordinate<double>*>& data, std::vector<double>& parameters) override;
    void leastSquaresEstimate(const std::vector<const Geocoordinate<double>*>& data,
                              std::vector<double>& parameters) override;
    bool agree(const std::vector<double>& parameters, const Geocoordinate<double>& datum) override;
    GeolineBase model;
    double squared_distance;
};

class RANSAC {
public:
    static double compute(std::vector<double>& parameters, ParameterEstimator& estimator,
                          const std::vector<Geocoordinate<double>>& data, double probability,
                          std::vector<int>& inliers, bool use_pairs, const LinePairs& pairs);
};

class GeoRansacLine : public GeolineBase {
public:
    bool use_ransac_method(const std::vector<Geocoordinate<double>>& points, std::vector<int>& inliers);
    double distance_threshold = 0.0;
    double probability = 0.99;
    bool use_pairs = false;
    LinePairs pairs;
};

class VpointRansacSolver {
public:
    VpointRansacSolver(Direction direction, int width, int height, const RansacVanishingPointConstrains& constraints);
    int special_treatment_for_input_lines(const std::vector<GeolineBase>& lines, std::vector<int>& inliers,
                                          Geocoordinate<double>& vanishing_point) const;
    int perform_ransac_vpoint_searching(const std::vector<GeolineBase>& lines, std::vector<int>& inliers,
                                        Geocoordinate<double>& vanishing_point);
    int perform_ransac_vpoint_searching(const std::vector<GeolineBase>& lines, const LinePairs& pairs,
                                        const std::vector<double>& weights, std::vector<int>& inliers,
                                        Geocoordinate<double>& vanishing_point, float reference_angle,
                                        bool reference_line_mode);

    Direction direction;
    double distance_threshold;
    double probability;
    bool use_pairs;
    LinePairs pairs;
    int spare_count;
    float angle_tolerance;
    int width, height;

private:
    std::vector<Geocoordinate<double>> dual_points(const std::vector<GeolineBase>& lines) const;
    // The line through the most dual points, with this solver's threshold, probability and pairs.
    bool ransac_on_duals(const std::vector<Geocoordinate<double>>& duals, std::vector<int>& found) const;
    double dual_scale() const { return direction == DIRECTION_HORIZONTAL ? 1.0 : 100000.0; }
};

class BalancedPointDistributor {
public:
    explicit BalancedPointDistributor(int n) : step(1.0 / n), minimum_points(n / 4) {}
    bool perform_path_searching(std::vector<double>& positions, std::vector<int>& path) const;
    double step;
    int minimum_points;
};

class PrioritySelector {
public:
    void obtain_natural_priority_array(const std::vector<double>& weights, const std::vector<double>& positions,
                                       LinePairs& pairs) const;
    void obtain_uniform_priority_array(const std::vector<double>& weights, const std::vector<double>& positions,
                                       LinePairs& pairs) const;
    static void obtain_priority_based_on_weighting(const std::vector<double>& weights, const std::vector<int>& indices,
                                                   const std::vector<double>& positions, LinePairs& pairs);
    int priority_count = 10;
};

} // namespace geometric
