#include "drawing/Renderer.h"

#include "drawing/PathBuilder.h"

#include <QGuiApplication>

#include <cmath>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace drawing;
using platform::CGPoint;

namespace {

constexpr int kW = 200, kH = 150;

QImage blank()
{
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws the records as a layer of kW x kH, y up.
QImage draw(const std::vector<DrawItem>& items)
{
    QImage image = blank();
    QPainter p(&image);
    p.setTransform(flipTransform(kH));
    drawItems(p, items);
    return image;
}

// The pixel at record point (x, y).
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, kH - 1 - y); }

DrawRecord rectangle(int64_t type, CGPoint a1, CGPoint a3)
{
    DrawRecord o;
    o.nObjType = type;
    o.objColor = {1, 0, 0, 1};
    o.nObjThickness = 6;
    o.pt_Apex1 = a1;
    o.pt_Apex2 = {a1.x, a3.y};
    o.pt_Apex3 = a3;
    o.pt_Apex4 = {a3.x, a1.y};
    return o;
}

} // namespace

TEST(Renderer, DrawingRefreshesTheTightBoundingBoxOfAStroke)
{
    DrawRecord pen;
    pen.nObjType = SmoothPen;
    pen.objColor = {0, 0, 1, 1};
    pen.nObjThickness = 6;
    // One curve from (20, 20) to (120, 20) pulled up by controls at y 120: its top is at y 95.
    pen.arrayPenObjs = {{20, 20}, {20, 120}, {120, 120}, {120, 20}};
    draw({{&pen}});
    EXPECT_DOUBLE_EQ(pen.rectBoundingBox.origin.x, 20);
    EXPECT_DOUBLE_EQ(pen.rectBoundingBox.origin.y, 20);
    EXPECT_DOUBLE_EQ(pen.rectBoundingBox.size.width, 100);
    EXPECT_NEAR(pen.rectBoundingBox.size.height, 75, 1e-9);
    EXPECT_EQ(pen.pt_BB3, (CGPoint{120, pen.rectBoundingBox.origin.y + pen.rectBoundingBox.size.height}));
    EXPECT_EQ(pen.mutablePathRef_BoundingBox.boundingRect(), QRectF(20, 20, 100, 75));
}

TEST(Renderer, ShortStrokesAndUnknownKindsKeepTheirGeometry)
{
    DrawRecord pen;
    pen.nObjType = SmoothPen;
    pen.arrayPenObjs = {{1, 1}, {2, 2}, {3, 3}};
    DrawRecord other;
    other.nObjType = 12 + 10;
    draw({{&pen}, {&other}});
    EXPECT_TRUE(pen.mutablePathRef_Draw.isEmpty());
    EXPECT_EQ(pen.rectBoundingBox, platform::CGRect{});
    EXPECT_TRUE(other.mutablePathRef_BoundingBox.isEmpty());
}

TEST(Renderer, TextKeepsItsBoxCornersAndIsFramedTenPointsOutsideItsBox)
{
    DrawRecord text;
    text.nObjType = Text;
    setTextCorners(text, {{50, 40}, {60, 30}});
    text.pt_BB1 = {-1, -1};
    text.isObjSelected = true;
    const QImage image = draw({{&text}});
    EXPECT_EQ(text.rectBoundingBox, (platform::CGRect{{40, 30}, {80, 50}}));
    EXPECT_EQ(text.pt_BB1, (CGPoint{-1, -1}));
    // Frame, no body and no handles: inside the box nothing is drawn.
    EXPECT_EQ(qAlpha(at(image, 80, 55)), 0);
    EXPECT_GT(qAlpha(at(image, 40, 55)), 200);
    EXPECT_EQ(qAlpha(at(image, 50, 40)), 0); // apex 1: no handle for text
}

TEST(Renderer, SelectedShapesShowTheDashedFrameAndWhiteHandlesOnTheirApexes)
{
    struct Case {
        int64_t type;
        int handles;
    } cases[] = {{SquareLine, 4}, {Triangle, 3}, {Line, 2}};
    for (auto c : cases) {
        DrawRecord o = rectangle(c.type, {40, 30}, {160, 110});
        if (c.type == Triangle) {
            o.pt_Apex2 = {100, 110};
            o.pt_Apex3 = {160, 30};
        }
        if (c.type == Line)
            o.pt_Apex2 = {160, 110};
        o.isObjSelected = true;
        const QImage image = draw({{&o}});
        auto apex = o.apexes();
        for (int i = 0; i < 4; ++i) {
            const QRgb px = at(image, int(apex[size_t(i)]->x) + 2, int(apex[size_t(i)]->y) + 2);
            if (i < c.handles) {
                EXPECT_EQ(px, qRgba(255, 255, 255, 255)) << c.type << " apex " << i + 1;
            }
        }
        // The frame along the bounding box's bottom edge (away from the handles): black and
        // white both appear, and nothing else.
        const int y = int(o.rectBoundingBox.origin.y);
        int black = 0, white = 0;
        for (int x = int(o.rectBoundingBox.origin.x) + 10;
             x < int(o.rectBoundingBox.origin.x + o.rectBoundingBox.size.width) - 10; ++x) {
            const QRgb px = at(image, x, y);
            black += qRed(px) < 40 && qGreen(px) < 40 && qAlpha(px) > 200;
            white += qRed(px) > 215 && qGreen(px) > 215 && qBlue(px) > 215;
        }
        EXPECT_GT(black, 10) << c.type;
        EXPECT_GT(white, 10) << c.type;
    }
}

TEST(Renderer, MarkedButUnselectedObjectsShowTheFrameWithoutHandles)
{
    DrawRecord o = rectangle(Square, {40, 30}, {160, 110});
    o.objColor = {0, 1, 0, 1};
    o.isDrawBoundingBox = true;
    const QImage image = draw({{&o}});
    // Apex 1 carries the frame's corner, but no white handle square beside it.
    EXPECT_NE(at(image, 42, 32), qRgba(255, 255, 255, 255));
    EXPECT_EQ(at(image, 100, 70), qRgba(0, 255, 0, 255)); // the filled body
}

TEST(Renderer, DottedLinesBreakEveryTwiceTheirThickness)
{
    DrawRecord o = rectangle(DottedLine, {10, 70}, {190, 70});
    o.pt_Apex2 = {190, 70};
    o.objColor = {0, 0, 0, 1};
    o.nObjThickness = 4;
    const QImage image = draw({{&o}});
    int gaps = 0, runs = 0;
    bool inked = false;
    for (int x = 10; x < 190; ++x) {
        const bool now = qAlpha(at(image, x, 70)) > 128;
        if (now != inked)
            (now ? runs : gaps) += 1;
        inked = now;
    }
    // 180 points of 8-point dashes and 8-point gaps (round caps eat 4 of each gap): about 11 of each.
    EXPECT_NEAR(runs, 180 / 16, 1);
    EXPECT_NEAR(gaps, 180 / 16, 1);
}

TEST(Renderer, LayerCacheDrawsWhatDirectDrawingDrawsAndDrawsAgainOnlyWhereSomethingChanged)
{
    // With the strokes' kept pictures, and without (each stroke drawn where it passes a change).
    for (const bool keptStrokes : {true, false}) {
        SCOPED_TRACE(keptStrokes ? "kept strokes" : "no kept strokes");
        std::vector<std::unique_ptr<DrawRecord>> records;
        for (int i = 0; i < 6; ++i) {
            auto o = std::make_unique<DrawRecord>(rectangle(i % 3 == 0 ? SquareLine : (i % 3 == 1 ? Round : Line),
                {10.0 + 15 * i, 10.0 + 10 * i}, {60.0 + 20 * i, 70.0 + 8 * i}));
            o->objColor = {i / 6.0, 0.5, 1 - i / 6.0, 0.8};
            records.push_back(std::move(o));
        }
        auto itemsOf = [&] {
            std::vector<DrawItem> items;
            for (auto& r : records)
                items.push_back({r.get()});
            return items;
        };
        LayerCache cache;
        if (!keptStrokes)
            cache.setKeptStrokeBudget(0);
        auto viaCache = [&] {
            QImage image = blank();
            QPainter p(&image);
            cache.paint(p, image.size(), itemsOf());
            return image;
        };
        struct Step {
            const char* what;
            std::function<void()> change;
            bool whole;
        };
        const Step steps[] = {
            {"first paint", [] {}, true},
            {"nothing changed", [] {}, false},
            {"the last grows, as a drag does",
                [&] {
                    records.back()->pt_Apex2 = {165, 112};
                },
                false},
            {"a new object",
                [&] {
                    records.push_back(std::make_unique<DrawRecord>(rectangle(Square, {100, 10}, {130, 40})));
                },
                false},
            {"an early object selected", [&] { records.front()->isObjSelected = true; }, false},
            {"one taken from the middle", [&] { records.erase(records.begin() + 2); }, false},
            {"an object moved under others",
                [&] {
                    records[1]->pt_Apex1 = {5, 5};
                },
                false},
            {"a new order", [&] { std::swap(records[0], records[3]); }, true},
            {"long strokes added across the layer",
                [&] {
                    for (int k = 0; k < 3; ++k) {
                        auto pen = std::make_unique<DrawRecord>();
                        pen->nObjType = k == 1 ? HighlighterPen : SmoothPen;
                        pen->nObjThickness = 3 + 3 * k;
                        pen->objColor = {0.2 * k, 0.7, 0.3, k == 1 ? 0.5 : 0.9};
                        for (int i = 0; i < 120; ++i)
                            pen->arrayPenObjs.push_back(
                                {int(5 + i * 1.6), int(75 + 60 * std::sin(i / (7.0 + k)) * (k == 2 ? -1 : 1))});
                        records.insert(records.end() - 1, std::move(pen));
                    }
                },
                false},
            {"a small object under the strokes changes: they are drawn again where they pass over it",
                [&] {
                    records[1]->pt_Apex3.x += 6;
                },
                false},
        };
        for (const Step& s : steps) {
            s.change();
            EXPECT_EQ(viaCache(), draw(itemsOf())) << s.what;
            EXPECT_EQ(cache.lastWasWhole(), s.whole) << s.what;
            // Nothing changed, the last one changed: only the last one is drawn; a new object: the
            // former last goes into the kept picture.
            if (std::string(s.what) == "nothing changed" || std::string(s.what) == "the last grows, as a drag does") {
                EXPECT_EQ(cache.lastDrawn(), 1u) << s.what;
            }
            if (std::string(s.what) == "a new object") {
                EXPECT_EQ(cache.lastDrawn(), 2u);
            }
        }
        // A change over most of the layer draws it whole.
        for (auto& r : records)
            r->isObjSelected = !r->isObjSelected;
        records.front()->pt_Apex3 = {195, 145};
        EXPECT_EQ(viaCache(), draw(itemsOf()));
        EXPECT_TRUE(cache.lastWasWhole());
        EXPECT_EQ(cache.keptStrokeBytes() > 0, keptStrokes);
    }
}

TEST(Renderer, OpacityOfAnItemOverridesTheColoursAlpha)
{
    DrawRecord o = rectangle(Square, {40, 30}, {160, 110});
    o.objColor = {0, 0, 1, 1};
    const QImage faded = draw({{&o, 0.2}});
    EXPECT_NEAR(qAlpha(at(faded, 100, 70)), 51, 1);
    o.isObjSelected = true; // the frame stays opaque whatever the fade
    const QImage framed = draw({{&o, 0.1}});
    EXPECT_EQ(qAlpha(at(framed, 42, 32)), 255);
}
