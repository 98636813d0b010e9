// The corrector's own registrations: the edge registration (document sides from the page
// outline, each pair meeting in a vanishing point or running parallel) and the feature
// registration (vanishing points from text lines, text margins and long blobs, compared with the
// inherited edge result), with the control-point estimators that place its corners.
#pragma once

#include "analysis/page_analyses.h"
#include "analysis/text_lines.h"
#include "corners/corner_preprocessing.h"
#include "geometry/bounding_lines.h"
#include "registration/projective_registration.h"

#include <memory>

namespace hybrid {

class EdgeRegistration : public geometric::ProjectiveRegistration {
public:
    explicit EdgeRegistration(const common::Image* image) : geometric::ProjectiveRegistration(image) {}
    int run_registration() override;
    int getResultsFromBoundingBox();
    geometric::CornerSearchPara corner_search_para;
};

struct FeatureRegistrationPara {
    geometric::HybridProjectivePara projective;
    geometric::SauvolaPara sauvola;
    geometric::SimplePageanalysisPara simple;
    geometric::TextPictureSeperatorPara separation;
    float angle_agreement_tolerance = 1.1f;
    float margin_side_angle_tolerance = 4.0f;
    int max_trusted_text_lines = 50;
    float few_text_lines = 10.0f;
    float gap_fraction = 0.35f;
    float span_fraction = 0.5f;
    int max_trusted_blob_lines = 20;
    int vertical_lean_limit = 7;
};

class FeatureRegistration : public geometric::ProjectiveRegistration {
public:
    explicit FeatureRegistration(const common::Image* image) : geometric::ProjectiveRegistration(image) {}
    void set_previous_registration_result(const geometric::ProjectiveRegistration& previous);
    bool set_vp_property(int& outcome);
    int run_registration() override;
    bool perform_edge_corner_searching() override;

    bool execute_page_anlysis();
    bool execute_eigen_clustering(geometric::GroupList& groups);
    int perform_horizontal_vp_searching(const geometric::GroupList& groups, bool& reliable);
    bool is_text_line_parallel(const std::vector<geometric::GeolineBase>& lines, const geometric::LinePairs& pairs,
                               float& angle_a, float& angle_b, float& gap) const;
    bool is_previous_horizontal_detection_trustable(int n, float angle_a, float angle_b, float gap, float span,
                                                    bool reliable) const;
    bool can_provide_hor_boundingline_indicator(std::vector<geometric::GeolineBase>& lines,
                                                std::vector<double>& weights, float angle_a, float angle_b) const;
    int perform_vertical_vp_searching_via_margin_lines(const geometric::GroupList& groups);
    int perform_vertical_vp_searching_via_blob_analysis();
    bool is_margin_line_parallel(const std::vector<geometric::GeolineBase>& lines, const std::vector<double>& weights);
    bool is_blob_line_parallel(const std::vector<geometric::GeolineBase>& lines, const geometric::LinePairs& pairs,
                               float& angle_a, float& angle_b, float& gap);
    bool is_previous_vertical_detection_trustable(int n, float angle_a, float angle_b, float gap) const;
    bool can_provide_ver_boundingline_indicator(std::vector<geometric::GeolineBase>& lines,
                                                std::vector<double>& weights, float angle_a, float angle_b,
                                                bool relaxed) const;

    FeatureRegistrationPara feature_para;
    std::unique_ptr<geometric::Pageanalysis> page_analysis;
    geometric::Geocoordinate<float> reference_points[4];
    int four_sides = 0;
    bool adopt_previous_result = false;

private:
    bool analyse_binarized_copy();
    int settle_output_type() const;
    void adopt_secondary(geometric::VanishingPointInfo& block, const geometric::VanishingPointInfo& secondary) const;
    std::unique_ptr<common::BasicImage> binarized_page;
};

} // namespace hybrid

namespace geometric {

class LineDistanceCalculator {
public:
    template <class Line>
    static void select_left_right_vertical_line(const std::vector<Line>& lines, int& left, int& right);
};

bool is_all_lines_in_same_direction(const std::vector<GeolineBase>& lines, const std::vector<int>& indices);

class CPointEstimator {
public:
    void extend_pt(Geocoordinate<float>& point, BoundingLinePosition side) const;
    int width = 0;
    int height = 0;
    int parameter = 0;
    bool allow_outside = false;
    int outside_factor = 1;
    int extension_factor = 2;
    int unit_x = 0;
    int unit_y = 0;

protected:
    bool is_outside(const Geocoordinate<float>& p, const GeolineBase& line, BoundingLinePosition side) const;
    // The anchor point of one side: the fallback without a line, pushed outwards when it lies
    // outside the line, otherwise the line's anchor point.
    void place_anchor(const std::vector<BoundingLine>& lines, int index, Geocoordinate<float>& p,
                      const Geocoordinate<float>& fallback, BoundingLinePosition position) const;
};

class CPointBoundingLinesEstimator : public CPointEstimator {
public:
    void fetch_control_points(std::vector<BoundingLine>& lines, const BoundingLineProperty& property,
                              const VanishingPointHorVerInfo& info, Geocoordinate<float>& top,
                              Geocoordinate<float>& bottom, Geocoordinate<float>& left, Geocoordinate<float>& right,
                              Corners& corners) const;
};

class CPointParallelEstimator : public CPointEstimator {
public:
    bool fetch_control_points(const std::vector<BoundingLine>& lines, const BoundingLineProperty& property,
                              const VanishingPointHorVerInfo& info, Geocoordinate<float>& top,
                              Geocoordinate<float>& bottom, Geocoordinate<float>& left, Geocoordinate<float>& right,
                              Corners& corners) const;
};

class CPointProjectiveEstimator : public CPointEstimator {
public:
    bool fetch_control_points(const std::vector<BoundingLine>& lines, const BoundingLineProperty& property,
                              const VanishingPointHorVerInfo& info, Geocoordinate<float>& top,
                              Geocoordinate<float>& bottom, Geocoordinate<float>& left, Geocoordinate<float>& right,
                              Corners& corners) const;
};

} // namespace geometric
