#include "drawing/PathBuilder.h"

#include <gtest/gtest.h>

using namespace drawing;
using platform::CGPoint;

namespace {

// The points a path passes through (end points of its elements; curve control points excluded).
std::vector<QPointF> onCurve(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.type == QPainterPath::CurveToElement) {
            i += 2;
            points.push_back(QPointF(path.elementAt(i).x, path.elementAt(i).y));
        } else {
            points.push_back(QPointF(e.x, e.y));
        }
    }
    return points;
}

int curves(const QPainterPath& path)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).type == QPainterPath::CurveToElement;
    return n;
}

std::vector<PenPos> stroke(int n)
{
    std::vector<PenPos> p;
    for (int i = 0; i < n; ++i)
        p.push_back({i * 10, (i % 2) * 10});
    return p;
}

} // namespace

TEST(PathBuilder, ArrowHeadIsAFifthOfTheLineCutToWholePointsAndAtMost20)
{
    struct Case {
        double length;
        int head;
    } cases[] = {{4, 0}, {4.99, 0}, {5, 1}, {60, 12}, {99, 19}, {100, 20}, {1000, 20}, {0, 0}};
    for (auto c : cases)
        EXPECT_EQ(arrowHeadLength({10, 10}, {10 + c.length, 10}), c.head) << c.length;
}

TEST(PathBuilder, ArrowHeadsOpenAtThirtyDegreesBackAlongTheShaft)
{
    // A 100-point arrow to the right: the head at the end goes back left, 20 points long.
    const QPainterPath single = shapePath(SingleArrow, {CGPoint{0, 0}, CGPoint{100, 0}, CGPoint{}, CGPoint{}});
    const auto p = onCurve(single);
    ASSERT_EQ(p.size(), 6u); // shaft, then two strokes from the tip
    EXPECT_EQ(p[0], QPointF(0, 0));
    EXPECT_EQ(p[1], QPointF(100, 0));
    EXPECT_EQ(p[2], QPointF(100, 0));
    EXPECT_NEAR(p[3].x(), 100 - 20 * std::cos(kArrowHeadHalfAngle), 1e-9);
    EXPECT_NEAR(p[3].y(), -20 * std::sin(kArrowHeadHalfAngle), 1e-9); // angle pi + 30 degrees
    EXPECT_NEAR(p[5].y(), 20 * std::sin(kArrowHeadHalfAngle), 1e-9);
    // The double arrow draws the head at the start first, pointing forward from it.
    const auto d = onCurve(shapePath(DoubleArrow, {CGPoint{0, 0}, CGPoint{100, 0}, CGPoint{}, CGPoint{}}));
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[2], QPointF(0, 0));
    EXPECT_NEAR(d[3].x(), 20 * std::cos(kArrowHeadHalfAngle), 1e-9);
    EXPECT_EQ(d[6], QPointF(100, 0));
}

TEST(PathBuilder, PenStrokeIsOneCurvePerWholeGroupOfThreePoints)
{
    struct Case {
        int points, curves;
        size_t endIndex; // the last point the curve reaches
    } cases[] = {{4, 1, 3}, {5, 1, 3}, {6, 1, 3}, {7, 2, 6}, {10, 3, 9}, {200, 66, 198}};
    for (auto c : cases) {
        const auto points = stroke(c.points);
        const QPainterPath path = penPath(points);
        EXPECT_EQ(curves(path), c.curves) << c.points;
        EXPECT_EQ(path.currentPosition(), QPointF(points[c.endIndex].x, points[c.endIndex].y)) << c.points;
    }
    for (int n : {0, 1, 3})
        EXPECT_TRUE(penPath(stroke(n)).isEmpty()) << n;
}

TEST(PathBuilder, ShapesByKind)
{
    const std::array<CGPoint, 4> box{CGPoint{10, 20}, CGPoint{10, 60}, CGPoint{110, 60}, CGPoint{110, 20}};
    EXPECT_EQ(shapePath(SquareLine, box).boundingRect(), QRectF(10, 20, 100, 40));
    EXPECT_EQ(shapePath(Square, box).boundingRect(), QRectF(10, 20, 100, 40));
    EXPECT_EQ(shapePath(RoundLine, box).boundingRect(), QRectF(10, 20, 100, 40));
    // A rectangle whose apex 3 passed to the lower left of apex 1 is the same rectangle.
    const std::array<CGPoint, 4> turned{CGPoint{110, 60}, CGPoint{110, 20}, CGPoint{10, 20}, CGPoint{10, 60}};
    EXPECT_EQ(shapePath(SquareLine, turned).boundingRect(), QRectF(10, 20, 100, 40));
    EXPECT_EQ(shapePath(Round, turned).boundingRect(), QRectF(10, 20, 100, 40));
    const std::array<CGPoint, 4> tri{CGPoint{0, 0}, CGPoint{50, 80}, CGPoint{100, 0}, CGPoint{}};
    const auto t = onCurve(shapePath(Triangle, tri));
    EXPECT_EQ(t.front(), QPointF(0, 0));
    EXPECT_EQ(shapePath(TriangleLine, tri).boundingRect(), QRectF(0, 0, 100, 80));
    EXPECT_EQ(shapePath(Line, tri).boundingRect(), QRectF(0, 0, 50, 80));
    for (int64_t other : {int64_t(SmoothPen), int64_t(Text), int64_t(14), int64_t(-1)})
        EXPECT_TRUE(shapePath(other, box).isEmpty()) << other;
}

TEST(PathBuilder, TextCornersAndOuterPointsFollowTheBox)
{
    DrawRecord o;
    setTextCorners(o, {{100, 50}, {200, 40}});
    EXPECT_EQ(o.pt_Apex1, (CGPoint{100, 50}));
    EXPECT_EQ(o.pt_Apex2, (CGPoint{100, 90}));
    EXPECT_EQ(o.pt_Apex3, (CGPoint{300, 90}));
    EXPECT_EQ(o.pt_Apex4, (CGPoint{300, 50}));
    EXPECT_EQ(o.pt_Outer1, (CGPoint{90, 40}));
    EXPECT_EQ(o.pt_Outer2, (CGPoint{90, 100}));
    EXPECT_EQ(o.pt_Outer3, (CGPoint{310, 100}));
    EXPECT_EQ(o.pt_Outer4, (CGPoint{310, 40}));
    o.nObjType = Text;
    EXPECT_EQ(objectPath(o).boundingRect(), QRectF(90, 40, 220, 60));
}
