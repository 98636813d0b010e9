#include "drawing/HitTests.h"

#include <gtest/gtest.h>

using namespace drawing;
using platform::CGPoint;
using platform::CGRect;

TEST(HitTests, PointInRectTakesLeftAndBottomEdgesButNotRightAndTop)
{
    const CGRect r{{10, 20}, {30, 40}};
    struct Case {
        CGPoint p;
        bool in;
    } cases[] = {{{10, 20}, true}, {{39.9, 59.9}, true}, {{40, 30}, false}, {{20, 60}, false}, {{9.9, 30}, false},
        {{20, 19.9}, false}};
    for (auto c : cases)
        EXPECT_EQ(pointInRect(c.p, r), c.in) << c.p.x << "," << c.p.y;
    // A negative size is the same rectangle.
    EXPECT_TRUE(pointInRect({15, 25}, CGRect{{40, 60}, {-30, -40}}));
    EXPECT_FALSE(pointInRect({0, 0}, CGRect{}));
}

TEST(HitTests, HandleSquaresAreSevenPointsFromThreeBelowTheApex)
{
    EXPECT_EQ(handleRect({100, 100}), (CGRect{{97, 97}, {7, 7}}));
    EXPECT_TRUE(pointInRect({97, 103.9}, handleRect({100, 100})));
    EXPECT_FALSE(pointInRect({104, 100}, handleRect({100, 100})));
}

TEST(HitTests, BandEnclosesOnlyWholeNonEmptyRectangles)
{
    const CGRect band{{0, 0}, {100, 100}};
    struct Case {
        CGRect object;
        bool inside;
    } cases[] = {
        {{{10, 10}, {20, 20}}, true},
        {{{0, 0}, {100, 100}}, true}, // edges on the band's edges
        {{{90, 90}, {20, 5}}, false}, // crosses the band
        {{{10, 10}, {0, 30}}, false}, // empty: zero width
        {{{10, 10}, {30, 0}}, false}, // empty: zero height
        {{{200, 200}, {5, 5}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rectContainsRect(band, c.object), c.inside) << c.object.origin.x << " " << c.object.size.width;
    // A band dragged toward the lower left has a negative size and still encloses.
    EXPECT_TRUE(rectContainsRect(CGRect{{100, 100}, {-100, -100}}, CGRect{{10, 10}, {20, 20}}));
    // An untouched band (empty) encloses nothing.
    EXPECT_FALSE(rectContainsRect(CGRect{}, CGRect{{0, 0}, {1, 1}}));
}

TEST(HitTests, HoverOverASelectedObjectSetsItsBodyAndHandleFlagsByKind)
{
    struct Case {
        int64_t type;
        int handles;
    } cases[] = {{SquareLine, 4}, {Round, 4}, {TriangleLine, 3}, {Triangle, 3}, {Line, 2}, {DoubleArrow, 2},
        {SmoothPen, 0}, {HighlighterPen, 0}, {Text, 0}};
    for (auto c : cases) {
        DrawRecord o;
        o.nObjType = c.type;
        o.rectBoundingBox = {{0, 0}, {100, 100}};
        o.pt_Apex1 = {0, 0};
        o.pt_Apex2 = {0, 100};
        o.pt_Apex3 = {100, 100};
        o.pt_Apex4 = {100, 0};
        auto apex = o.apexes();
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(hoverSelected(o, *apex[size_t(i)]) || i > 0) << c.type; // apex 1 lies on the box
            auto hits = o.apexHits();
            EXPECT_EQ(*hits[size_t(i)], i < c.handles) << c.type << " apex " << i + 1;
        }
        EXPECT_TRUE(hoverSelected(o, {50, 50}));
        EXPECT_FALSE(o.isPosIn_Apex1 || o.isPosIn_Apex2 || o.isPosIn_Apex3 || o.isPosIn_Apex4);
        EXPECT_FALSE(hoverSelected(o, {150, 50}));
    }
}
