// From the bottom points of the text to lines on the page: the typical spacing of the points
// and every distance limit derived from it, point groups grown along near-horizontal lines,
// groups joined across gaps, left and right text margins as near-vertical lines, straight text
// lines with their weights, and long slim blobs as vertical evidence.
#pragma once

#include "analysis/text_blobs.h"
#include "geometry/line_fits.h"
#include "geometry/registration_para.h"
#include "geometry/vanishing.h"

#include <map>
#include <set>

namespace geometric {

using PointList = std::vector<Geocoordinate<float>>;
using GroupList = std::vector<PointList>;

struct MarginConstraints {
    int32_t minimum_margin_points = 5;
    float point_line_distance = 0.0f;
    float minimum_inlier_ratio = 0.6f;
    float maximum_vertical_deviation = 45.0f;
    float maximum_angle_difference = 15.0f;
    float minimum_quality = 0.5f;
    float group_join_distance = 0.0f;
    int32_t minimum_group_points = 5;
    float edge_distance = 0.0f;
    float line_merge_distance = 0.0f;
    float length_ratio = 0.5f;
    float minimum_separation_ratio = 0.2f;
};

struct EignpointsClusteringConstraints {
    int32_t minimum_points_on_line = 8;
    float maximum_neighbour_distance = 0.0f;
    float maximum_line_distance = 0.0f;
    float maximum_line_angle = 20.0f;
    float neighbour_distance_factor = 3.0f;
    float closest_distance = 0.0f;
};

struct EignpointsMergerConstraints {
    float blob_gap = 0.0f;
    float end_point_distance = 0.0f;
    float line_offset = 0.0f;
};

// Document registration's parameter record: the three records above, the vanishing-point search
// constraints and the registration limits.
struct HybridProjectivePara {
    enum InsertDirection : int32_t { INSERT_FRONT = 0, INSERT_BACK = 1 };
    HybridProjectivePara& operator=(const HybridProjectivePara& o)
    {
        margin = o.margin;
        clustering = o.clustering;
        merging = o.merging;
        const int32_t spare_size = ransac.spare_size;
        const float spare_value = ransac.spare_value;
        ransac = o.ransac;
        ransac.spare_size = spare_size;
        ransac.spare_value = spare_value;
        registration = o.registration;
        return *this;
    }
    HybridProjectivePara() = default;
    HybridProjectivePara(const HybridProjectivePara&) = default;
    MarginConstraints margin;
    EignpointsClusteringConstraints clustering;
    EignpointsMergerConstraints merging;
    RansacVanishingPointConstrains ransac;
    hybrid::ProjectiveRegistrationPara registration;
};

template <class T>
void Mean_closest_coordinate_pair_distance(const std::vector<Geocoordinate<T>>& points, float& mean, float& median);

class EignpointsParaSetup {
public:
    void set_up_eignpoints_para(Pageanalysis* analysis, PointList& points, HybridProjectivePara& para) const;
};

class EignpointsCluster {
public:
    explicit EignpointsCluster(const EignpointsClusteringConstraints& c) : constraints(c) {}
    bool perform_eignpoints_clustering(PointList& points, GroupList& groups);
    static void pick_up_seeding(PointList& points, Geocoordinate<float>& seed);
    void formulate_points_on_line(PointList& candidates, PointList& line,
                                  HybridProjectivePara::InsertDirection direction) const;
    static void collect_point_group(const PointList& line, PointList& rejected, GroupList& groups, int minimum);
    static bool verify_line_constraint(PointList& line, const Geocoordinate<float>& candidate, GeolineLeastSquare& fit,
                                       float distance_limit, float angle_limit);
    static bool verify_line_constraint_single_point(const Geocoordinate<float>& point,
                                                    const Geocoordinate<float>& candidate, GeolineLeastSquare& fit,
                                                    float angle_limit);
    static bool verify_line_constraint_multiple_points(PointList& line, const Geocoordinate<float>& candidate,
                                                       GeolineLeastSquare& fit, float distance_limit,
                                                       float angle_limit);

    EignpointsClusteringConstraints constraints;
    Geocoordinate<float> first_point, last_point, leftmost_point, rightmost_point;
};

class CorrespondingPairs {
public:
    static void build_map(const std::vector<std::vector<int>>& arrays, std::map<int, int>& owner);
    static void find_correponding(const std::vector<std::vector<int>>& arrays, const std::map<int, int>& owner,
                                  std::set<std::vector<int>>& pairs);
    static void find_corresponding_margins(const std::vector<std::vector<int>>& first,
                                           const std::vector<std::vector<int>>& second,
                                           std::set<std::vector<int>>& pairs);
    static void search_corresponding_margins(const std::vector<std::vector<int>>& first,
                                             const std::vector<std::vector<int>>& second,
                                             std::vector<std::pair<int, int>>& pairs);
};

class EignpointsMerger {
public:
    EignpointsMerger(Pageanalysis* analysis, const EignpointsMergerConstraints& c) : constraints(c), page_analysis(analysis)
    {
    }
    bool perform_eignpoint_group_merge(const GroupList& groups, GroupList& merged);
    bool obtain_eignpoints_on_margins(const GroupList& groups, PointList& left, PointList& right,
                                      PointList& carried) const;

    EignpointsMergerConstraints constraints;
    Pageanalysis* page_analysis;
    Geocoordinate<float> top_point, bottom_point, leftmost_point, rightmost_point;
};

class BlobLineCreator {
public:
    explicit BlobLineCreator(Pageanalysis* analysis) : page_analysis(analysis) {}
    int perform_blob_line_formulation(std::vector<GeolineBasePoints<float>>& lines, std::vector<double>& weights,
                                      LinePairs& priorities) const;
    Pageanalysis* page_analysis;
};

enum MarginDir : int32_t { MARGIN_LEFT = 0, MARGIN_RIGHT = 1 };

class MarginLineCreator {
public:
    MarginLineCreator(const MarginConstraints& c, int width, int height, Pageanalysis* analysis)
        : constraints(c), image_width(width), image_height(height), page_analysis(analysis)
    {
    }
    bool perform_margin_line_formulation(const GroupList& text_lines, GroupList& margin_points,
                                         std::vector<GeolineBase>& margin_lines, std::vector<double>& weights);

    bool identify_left_right_eignpoints(const GroupList& text_lines, GroupList& left, GroupList& right,
                                        std::vector<std::pair<int, int>>& pairs) const;
    static void obtain_unique_margin_line_pair_indicator(const std::vector<std::pair<int, int>>& pairs,
                                                         std::vector<int>& left_labels, int left_count,
                                                         std::vector<int>& right_labels, int right_count);
    void formulate_margin_points(const GroupList& groups, GroupList& corners, MarginDir direction) const;
    bool eleminate_margin_points(const GroupList& corners, std::vector<int>& labels, GroupList& kept,
                                 std::vector<GeolineBase>& lines, MarginDir direction) const;
    bool compare_neighboring_margin_length_threshold(GroupList& left_points, std::vector<GeolineBase>& left_lines,
                                                     const std::vector<int>& left_labels, GroupList& right_points,
                                                     std::vector<GeolineBase>& right_lines,
                                                     const std::vector<int>& right_labels);
    void merge_margin_lines(const GroupList& points, const std::vector<GeolineBase>& lines, GroupList& out_points,
                            std::vector<GeolineBase>& out_lines, std::vector<double>& weights) const;
    static std::vector<bool> eliminate_small_point_array(GroupList& groups, int minimum);
    int add_point_to_margin_group(const Geocoordinate<float>& point, GroupList& groups) const;
    bool verify_vertical_margin_line(PointList& points, GeolineBase& line, MarginDir direction) const;
    bool verify_point_dispersion(PointList& points, const GeolineBase& line, float& inlier_share) const;
    void verfiy_point_away_frame(PointList& points, MarginDir direction, float& away_share) const;
    void formulate_coordinates_with_index(const std::vector<GeolineBase>& lines,
                                          std::vector<std::pair<float, int>>& positions) const;
    bool formulate_merged_groups(const std::vector<std::pair<float, int>>& positions,
                                 std::vector<std::set<int>>& sets) const;

    MarginConstraints constraints;
    int image_width, image_height;
    Pageanalysis* page_analysis;
};

class TextLineCreator {
public:
    bool formulate_text_line(const GroupList& groups, std::vector<GeolineBase>& lines, std::vector<double>& weights,
                             LinePairs& priorities) const;
};

} // namespace geometric
