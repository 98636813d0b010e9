// Straight lines by voting in a (distance, angle) accumulator, and the four sides of a
// photographed document chosen from the points of its outline: the strongest line, a parallel
// partner on the other side, the strongest roughly perpendicular line and its partner. Each
// side is re-fitted to the largest connected run of the points that voted for it.
#pragma once

#include "geometry/geo_types.h"
#include "image/image.h"

#include <utility>

namespace geometric {

struct HoughTransformPara {
    HoughTransformPara() = default;
    HoughTransformPara(const HoughTransformPara&) = default;
    // Copies every field but smooth_accumulator, which keeps the target's value.
    HoughTransformPara& operator=(const HoughTransformPara& other);

    float angle_resolution = 1.0f;
    float distance_resolution = 1.0f;
    bool smooth_accumulator = true;
    float min_length_ratio = 0.2f;
    int horizontal_angle_tolerance = 17;
    int vertical_angle_tolerance = 37;
    float min_parallel_distance_ratio = 0.25f;
    float distance_weight = 0.3f;
    float min_vote_ratio = 0.3f;
    int vote_attempts = 2;
    int band_half_width = 20;
    float min_perimeter_ratio = 0.3f;
};

using HoughSegment = std::pair<Geocoordinate<int>, Geocoordinate<int>>;

void trans_endpoint_line(const HoughSegment& segment, GeolineBasePoints<float>& line);

class HoughTransform {
public:
    HoughTransform(int width, int height);
    explicit HoughTransform(const common::Image* image);

    void initialize_hough_table();
    void set_up_accumulator_map(std::vector<uint32_t>& accumulator, const std::vector<int>& xs,
                                const std::vector<int>& ys) const;
    void set_up_accumulator_map(std::vector<uint32_t>& accumulator) const;
    void smooth_accumulator_map(std::vector<uint32_t>& accumulator) const;
    int peak(const std::vector<uint32_t>& accumulator, int& distance, int& angle, uint32_t& count) const;
    uint32_t peak(const std::vector<uint32_t>& accumulator, const std::vector<int>& lows,
                  const std::vector<int>& highs, int& distance, int& angle, uint32_t& count) const;
    bool supporting_double_end_line(int distance, int angle, int& x1, int& y1, int& x2, int& y2) const;
    bool estimate_double_end_line(int distance, int angle, HoughSegment& segment) const;
    bool estimate_double_end_line(int distance, int angle, std::vector<HoughSegment>& segments) const;
    GeolineBase obtain_largest_segment_around_selected_hough_line(const std::vector<int>& xs,
                                                                  const std::vector<int>& ys,
                                                                  const std::vector<uint32_t>& accumulator,
                                                                  const HoughSegment& segment, int distance,
                                                                  int angle, bool near_horizontal, Geobox<int>& box,
                                                                  bool& good_support) const;
    bool evalute_selected_hough_line(const std::vector<int>& xs, const std::vector<int>& ys,
                                     const std::vector<uint32_t>& accumulator, const HoughSegment& segment,
                                     int distance, int angle, bool near_horizontal, BoundingLine& record,
                                     const BoundingLine* reference) const;
    static void obtain_angle_search_range(int centre, int half_width, std::vector<int>& lows, std::vector<int>& highs);
    bool collect_parallel_lines(const std::vector<uint32_t>& accumulator, uint32_t threshold,
                                const std::vector<int>& lows, const std::vector<int>& highs,
                                std::vector<HoughSegment>& segments, std::vector<uint32_t>& counts,
                                std::vector<int>& distances, std::vector<int>& angles) const;
    static bool is_parallel_line_qualified(const HoughSegment& first, const HoughSegment& second, double& distance,
                                           bool& side, float max_angle_difference, float min_distance);
    int obtain_best_parallel_line_index(std::vector<double>& vote_scores, std::vector<double>& distance_scores,
                                        const std::vector<int>& candidates) const;
    bool select_best_parallel_line(const HoughSegment& segment, const std::vector<HoughSegment>& candidates,
                                   const std::vector<uint32_t>& counts, int& index, bool near_horizontal) const;
    bool perform_parallel_line_selection(const std::vector<uint32_t>& accumulator, uint32_t threshold,
                                         const std::vector<int>& lows, const std::vector<int>& highs,
                                         const HoughSegment& segment, bool near_horizontal, HoughSegment& out,
                                         int& distance, int& angle) const;
    bool select_hough_line_same_direction(const std::vector<uint32_t>& accumulator, const HoughSegment& segment,
                                          int angle, uint32_t count, bool near_horizontal, HoughSegment& out,
                                          int& out_distance, int& out_angle) const;
    bool get_bounding_lines(const std::vector<int>& xs, const std::vector<int>& ys, std::vector<BoundingLine>& sides,
                            std::vector<BoundingLine>& fallback, bool& near_horizontal) const;

    HoughTransformPara para;
    int distance_count = 0;
    int angle_count = 0;
    float half_diagonal = 0.0f;
    double angle_step = 0.0;
    int width = 0;
    int height = 0;
    std::vector<double> sin_table;
    std::vector<double> cos_table;
    const common::Image* image = nullptr;

private:
    void vote(std::vector<uint32_t>& accumulator, int x, int y) const;
};

} // namespace geometric
