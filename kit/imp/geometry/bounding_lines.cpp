#include "geometry/bounding_lines.h"

#include <algorithm>

namespace geometric {

namespace {
bool is_horizontal_position(int p) { return p == POSITION_TOP || p == POSITION_BOTTOM; }
bool is_vertical_position(int p) { return p == POSITION_LEFT || p == POSITION_RIGHT; }
bool index_ok(const std::vector<BoundingLine>& lines, int i) { return i >= 0 && i < int(lines.size()); }
} // namespace

int BoundingLineJudger::SetSingleVerticalLinePosition(BoundingLine& line) const
{
    line.position = centre_x > line.start.x ? POSITION_LEFT : POSITION_RIGHT;
    return line.position;
}

int BoundingLineJudger::setSingleHorizontalLinePostion(BoundingLine& line) const
{
    line.position = centre_y > line.start.y ? POSITION_TOP : POSITION_BOTTOM;
    return line.position;
}

bool BoundingLineJudger::setTwoVerticalLinePosition(BoundingLine& first, BoundingLine& second) const
{
    const int before = first.position;
    const bool differs = SetSingleVerticalLinePosition(second) != before;
    if (second.start.x > first.start.x) {
        second.position = POSITION_RIGHT;
        first.position = POSITION_LEFT;
    } else {
        second.position = POSITION_LEFT;
        first.position = POSITION_RIGHT;
    }
    return differs;
}

bool BoundingLineJudger::setTwoHorizontalLinePositon(BoundingLine& first, BoundingLine& second) const
{
    const int before = first.position;
    const bool differs = setSingleHorizontalLinePostion(second) != before;
    if (second.start.y > first.start.y) {
        second.position = POSITION_BOTTOM;
        first.position = POSITION_TOP;
    } else {
        second.position = POSITION_TOP;
        first.position = POSITION_BOTTOM;
    }
    return differs;
}

bool BoundingLineJudger::formulateBoundingLine(std::vector<BoundingLine>& lines, BoundingLine& line,
                                               bool horizontal) const
{
    auto same_orientation = [&](const BoundingLine& l) {
        return horizontal ? is_horizontal_position(l.position) : is_vertical_position(l.position);
    };
    BoundingLine* partner = nullptr;
    const size_t n = lines.size();
    if (n == 1 && same_orientation(lines[0]))
        partner = &lines[0];
    else if (n == 2 && same_orientation(lines[1]))
        partner = &lines[1];
    else if (n >= 3)
        partner = &lines[2];
    bool result = true;
    if (partner)
        result = horizontal ? setTwoHorizontalLinePositon(*partner, line) : setTwoVerticalLinePosition(*partner, line);
    else if (horizontal)
        setSingleHorizontalLinePostion(line);
    else
        SetSingleVerticalLinePosition(line);
    lines.push_back(line);
    return result;
}

void BoundingLinesMerger::merge_bounding_lines(std::vector<BoundingLine>& target,
                                               const std::vector<BoundingLine>& incoming)
{
    std::vector<BoundingLine> aside;
    for (auto& s : incoming) {
        bool found = false;
        for (auto& t : target)
            if (t.position == s.position) {
                found = true;
                if (t.length < s.length)
                    t = s;
            }
        if (!found)
            aside.push_back(s);
    }
    target.insert(target.end(), aside.begin(), aside.end());
}

void BoundingLinesOperator::initializeBoundingLineProperty(std::vector<BoundingLine>& lines,
                                                           BoundingLineProperty& property)
{
    for (int i = 0; i < int(lines.size()); ++i) {
        BoundingLine& l = lines[i];
        switch (l.position) {
        case POSITION_LEFT:
            if (l.end.y < l.start.y)
                std::swap(l.start, l.end);
            property.left_index = i;
            property.vertical_indices.push_back(i);
            break;
        case POSITION_TOP:
            property.top_index = i;
            property.horizontal_indices.push_back(i);
            if (l.end.x < l.start.x)
                std::swap(l.start, l.end);
            break;
        case POSITION_RIGHT:
            if (l.end.y < l.start.y)
                std::swap(l.start, l.end);
            property.right_index = i;
            property.vertical_indices.push_back(i);
            break;
        case POSITION_BOTTOM:
            if (l.end.x < l.start.x)
                std::swap(l.start, l.end);
            property.bottom_index = i;
            property.horizontal_indices.push_back(i);
            break;
        default:
            break;
        }
    }
}

static float mean_angle(const std::vector<BoundingLine>& lines, const std::vector<int>& indices)
{
    float sum = 0.0f;
    int n = 0;
    for (int i : indices)
        if (index_ok(lines, i)) {
            sum += float(lines[i].line.angle());
            ++n;
        }
    return sum / float(n);
}

float BoundingLinesOperator::getHorizontalAngle(const std::vector<BoundingLine>& lines,
                                                const BoundingLineProperty& property)
{
    return mean_angle(lines, property.horizontal_indices);
}

float BoundingLinesOperator::getVerticalAngle(const std::vector<BoundingLine>& lines,
                                              const BoundingLineProperty& property)
{
    return mean_angle(lines, property.vertical_indices);
}

int BoundingLinesOperator::obtainSegmentLenSum(const std::vector<BoundingLine>& lines)
{
    int sum = 0;
    for (auto& l : lines)
        sum += l.length;
    return sum;
}

bool BoundingLinesOperator::has_four_sides(const std::vector<BoundingLine>& lines, const BoundingLineProperty& p)
{
    return index_ok(lines, p.left_index) && index_ok(lines, p.right_index) && index_ok(lines, p.top_index) &&
           index_ok(lines, p.bottom_index);
}

float BoundingLinesOperator::obtainUnclosedDistance(const std::vector<BoundingLine>& lines,
                                                    const BoundingLineProperty& p)
{
    if (!has_four_sides(lines, p))
        return 0.0f;
    const BoundingLine &left = lines[p.left_index], &top = lines[p.top_index];
    const BoundingLine &right = lines[p.right_index], &bottom = lines[p.bottom_index];
    float sum = point_distance(left.start, top.start);
    sum += point_distance(right.start, top.end);
    sum += point_distance(bottom.end, right.end);
    sum += point_distance(left.end, bottom.start);
    return sum;
}

void BoundingLinesOperator::obtainBoundingLineControlPoints(const std::vector<BoundingLine>& lines,
                                                            const BoundingLineProperty& p,
                                                            std::vector<Geocoordinate<float>>& corners)
{
    if (!has_four_sides(lines, p))
        return;
    corners.resize(4);
    const GeolineBase &left = lines[p.left_index].line, &top = lines[p.top_index].line;
    const GeolineBase &right = lines[p.right_index].line, &bottom = lines[p.bottom_index].line;
    Intersection(left, top, corners[0]);
    Intersection(top, right, corners[1]);
    Intersection(right, bottom, corners[2]);
    Intersection(bottom, left, corners[3]);
}

bool BoudingBoxEvaluator::calculate_property(int width, int height, int box_width, int box_height,
                                             const std::vector<BoundingLine>& lines,
                                             const BoundingLineProperty& property)
{
    calculate_openness(lines, property);
    const int sum = BoundingLinesOperator::obtainSegmentLenSum(lines);
    area_ratio = float(box_height) * float(box_width) / (float(width) * float(height));
    perimeter_ratio = float(sum) / (2.0f * float(width + height));
    is_rectangular = double(max_horizontal_disparity) > property.horizontal_disparity &&
                     double(max_vertical_disparity) > property.vertical_disparity;
    return is_rectangular;
}

void BoudingBoxEvaluator::calculate_openness(const std::vector<BoundingLine>& lines,
                                             const BoundingLineProperty& property)
{
    const int sum = BoundingLinesOperator::obtainSegmentLenSum(lines);
    openness = BoundingLinesOperator::obtainUnclosedDistance(lines, property) / float(sum);
}

void BoundingLineAnchorCornerCalculator::obtainAnchorPoint(const GeolineBase& line, BoundingLinePosition position,
                                                           Geocoordinate<float>& point) const
{
    if (position == POSITION_LEFT || position == POSITION_RIGHT) {
        const float y = float(height / 2);
        const double x = -(line.b * double(y) + line.c) / line.a;
        point = {std::clamp(float(x), 0.0f, float(width - 1)), y};
    } else if (position == POSITION_TOP || position == POSITION_BOTTOM) {
        const float x = float(width / 2);
        const double y = -(line.a * double(x) + line.c) / line.b;
        point = {x, std::clamp(float(y), 0.0f, float(height - 1))};
    }
}

} // namespace geometric
