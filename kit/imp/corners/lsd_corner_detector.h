// Document sides and corners from line segments: the segments become lines, the dominant
// near-horizontal and near-vertical directions come from a smoothed angle histogram, one
// vanishing point per family is estimated, and the corners are placed from the two vanishing
// points and four extreme segment ends; or an earlier result lacking one side is completed
// with the longest fitting line.
#pragma once

#include "boundary/boundary_array.h"

namespace geometric_test {

class CornerDetectorViaLsd {
public:
    struct LineSegmentIndex {
        int index;
    };
    class LineSegmentManager {
    public:
        LineSegmentManager() = default;
        LineSegmentManager(const LineSegmentManager&) = delete;
        LineSegmentManager& operator=(const LineSegmentManager&) = delete;
        ~LineSegmentManager();
        void formulate_lines();
        static bool find_hor_ver_angle_peak(std::vector<float>& histogram, int& horizontal, int& vertical, int window);
        void sort_based_on_length(geometric::Direction direction);
        void classify_horizontal_vertical_lines(geometric::Direction direction, Geocoordinate<double>& point,
                                                int& result, bool keep_inliers);
        void calculate_vanishing_points(Geocoordinate<double>& horizontal, Geocoordinate<double>& vertical,
                                        int& horizontal_result, int& vertical_result, bool keep_inliers);
        bool is_near_boundary(LineSegmentIndex index) const;
        int left_most(LineSegmentIndex index, Geocoordinate<int>& point) const;
        int right_most(LineSegmentIndex index, Geocoordinate<int>& point) const;
        int top_most(LineSegmentIndex index, Geocoordinate<int>& point) const;
        int bottom_most(LineSegmentIndex index, Geocoordinate<int>& point) const;

        std::vector<LineSegmentIndex> horizontal;
        std::vector<LineSegmentIndex> vertical;
        std::vector<GeolineBasePoints<int>> lines;
        std::vector<int> angles;
        double* segments = nullptr;
        int segment_count = 0;
        int width = 0, height = 0;
        int margin = 5;
        int x_min = 5, x_max = 0, y_min = 5, y_max = 0;
    };

    explicit CornerDetectorViaLsd(BoundingLineArrayWrapper& wrapper);
    void generate_line_segements();
    int pick_up_boundaries();
    void generate_boundary_corners_based_on_vps(const Geocoordinate<double>& horizontal,
                                                const Geocoordinate<double>& vertical, int horizontal_result,
                                                int vertical_result);
    void generate_anchor_points(Geocoordinate<int>& left, Geocoordinate<int>& right, Geocoordinate<int>& top,
                                Geocoordinate<int>& bottom) const;
    void help_fun_generate_anchor_points(const std::vector<LineSegmentIndex>& family, Geocoordinate<int>& left,
                                         Geocoordinate<int>& right, Geocoordinate<int>& top, Geocoordinate<int>& bottom,
                                         const GeolineBasePoints<int>* filter, const GeolineBasePoints<int>* unused,
                                         int filter_position, int unused_position) const;

    const common::Image* image;
    BoundingLineArrayWrapper* wrapper;
    LineSegmentManager manager;
};

} // namespace geometric_test
