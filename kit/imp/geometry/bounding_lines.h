// Operations on sets of candidate page sides: which side a new line stands for, merging two sets
// (longest line per side), the summary of four sides, their corners, how closed and how large
// the box is, and the anchor point of a side.
#pragma once

#include "geometry/geo_types.h"

namespace geometric {

class BoundingLineJudger {
public:
    BoundingLineJudger(int width, int height)
        : width(width), height(height), centre_x(float(width / 2)), centre_y(float(height / 2))
    {
    }
    int SetSingleVerticalLinePosition(BoundingLine& line) const;
    int setSingleHorizontalLinePostion(BoundingLine& line) const;
    bool setTwoVerticalLinePosition(BoundingLine& first, BoundingLine& second) const;
    bool setTwoHorizontalLinePositon(BoundingLine& first, BoundingLine& second) const;
    // Gives the line its side, pairing it with the line appended before it when that has the same
    // orientation, and appends it. False when the pair landed on one side of the centre.
    bool formulateBoundingLine(std::vector<BoundingLine>& lines, BoundingLine& line, bool horizontal) const;

    int width, height;
    float centre_x, centre_y;
};

class BoundingLinesMerger {
public:
    static void merge_bounding_lines(std::vector<BoundingLine>& target, const std::vector<BoundingLine>& incoming);
};

class BoundingLinesOperator {
public:
    static void initializeBoundingLineProperty(std::vector<BoundingLine>& lines, BoundingLineProperty& property);
    static float getHorizontalAngle(const std::vector<BoundingLine>& lines, const BoundingLineProperty& property);
    static float getVerticalAngle(const std::vector<BoundingLine>& lines, const BoundingLineProperty& property);
    static int obtainSegmentLenSum(const std::vector<BoundingLine>& lines);
    static float obtainUnclosedDistance(const std::vector<BoundingLine>& lines, const BoundingLineProperty& property);
    static void obtainBoundingLineControlPoints(const std::vector<BoundingLine>& lines,
                                                const BoundingLineProperty& property,
                                                std::vector<Geocoordinate<float>>& corners);
    // All four side indices name lines of the list.
    static bool has_four_sides(const std::vector<BoundingLine>& lines, const BoundingLineProperty& property);
};

class BoudingBoxEvaluator {
public:
    bool calculate_property(int width, int height, int box_width, int box_height, const std::vector<BoundingLine>& lines,
                            const BoundingLineProperty& property);
    void calculate_openness(const std::vector<BoundingLine>& lines, const BoundingLineProperty& property);

    float area_ratio = 0.0f;
    float perimeter_ratio = 0.0f;
    float openness = 0.0f;
    bool is_rectangular = false;
    float min_area_ratio = 0.2f;
    float min_perimeter_ratio = 0.4f;
    float max_openness = 0.2f;
    int max_horizontal_disparity = 2;
    int max_vertical_disparity = 3;
};

class BoundingLineAnchorCornerCalculator {
public:
    BoundingLineAnchorCornerCalculator(int width, int height) : width(width), height(height) {}
    void obtainAnchorPoint(const GeolineBase& line, BoundingLinePosition position, Geocoordinate<float>& point) const;
    int width, height;
};

} // namespace geometric
