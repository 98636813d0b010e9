#include "visualizer/AnnotationMapping.h"
#include "visualizer/AnnotationOutput.h"

#include "core/AnnotationRecords.h"
#include "core/GlobalVar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace visualizer;
using platform::CGPoint;

namespace {

struct Geometry {
    int32_t cw, ch, p, q;
    int64_t r, s;
};

MyVMObj shape(int64_t type, Geometry g, std::vector<CGPoint> apexes)
{
    MyVMObj o;
    o.nObjType = type;
    o.nWidth_ClipView = g.cw;
    o.nHeight_ClipView = g.ch;
    o.nWidth_PreviewDisp = g.p;
    o.nHeight_PreviewDisp = g.q;
    o.nRotateIndex = g.r;
    o.nPreviewStatus = g.s;
    CGPoint* live[] = {&o.pt_Apex1, &o.pt_Apex2, &o.pt_Apex3, &o.pt_Apex4};
    for (size_t i = 0; i < apexes.size(); ++i)
        *live[i] = apexes[i];
    return o;
}

} // namespace

TEST(AnnotationMapping, Margins)
{
    struct Case {
        int32_t cw, ch, w, h;
        int64_t s;
        int32_t mx, my;
    } cases[] = {
        {1000, 700, 800, 600, 0, 100, 50},
        {1007, 700, 1000, 700, 0, 3, 0},   // odd differences truncate toward zero
        {993, 700, 1000, 700, 0, -3, 0},   // also when negative under fit
        {800, 600, 1920, 1080, 1, 0, 0},   // one-to-one, picture larger than the clip view
        {1000, 700, 800, 600, 1, 100, 50}, // one-to-one, smaller picture: centred
        {1000, 500, 800, 600, 1, 100, 0},
    };
    for (const Case& c : cases) {
        const Margins m = previewMargins(c.cw, c.ch, c.w, c.h, c.s);
        EXPECT_EQ(m.mx, c.mx) << c.cw << "-" << c.w << " s" << c.s;
        EXPECT_EQ(m.my, c.my) << c.ch << "-" << c.h << " s" << c.s;
    }
}

TEST(AnnotationMapping, ToRotationZero)
{
    struct Case {
        const char* what;
        Geometry g;
        CGPoint live, copy;
        int32_t p, q; // stored size afterwards
    } cases[] = {
        {"fit margins", {1000, 700, 800, 600, 0, 0}, {300, 250}, {200, 200}, 800, 600},
        {"one-to-one, large picture", {800, 600, 1920, 1080, 0, 1}, {300, 250}, {300, 250}, 1920, 1080},
        {"quarter turn", {480, 640, 480, 640, 1, 0}, {100, 50}, {590, 100}, 640, 480},
        {"half turn", {800, 600, 800, 600, 2, 0}, {10, 20}, {790, 580}, 800, 600},
        {"quarter turn back", {480, 640, 480, 640, 3, 0}, {100, 50}, {50, 380}, 640, 480},
        {"flip", {800, 600, 800, 600, 4, 0}, {10, 20}, {10, 580}, 800, 600},
        {"mirror", {800, 600, 800, 600, 5, 0}, {10, 20}, {790, 20}, 800, 600},
        {"unknown rotation as none", {800, 600, 800, 600, 9, 0}, {10, 20}, {10, 20}, 800, 600},
    };
    for (const Case& c : cases) {
        MyVMObj o = shape(0, c.g, {c.live, c.live, c.live, c.live});
        updateMyVMObj_toRotate0(o);
        EXPECT_EQ(o.pt_Apex1_PrevDisp, c.copy) << c.what;
        EXPECT_EQ(o.pt_Apex4_PrevDisp, c.copy) << c.what;
        EXPECT_EQ(o.pt_Apex1, c.live) << c.what << ": the live points stay";
        EXPECT_EQ(o.nWidth_PreviewDisp, c.p) << c.what;
        EXPECT_EQ(o.nHeight_PreviewDisp, c.q) << c.what;
    }
}

TEST(AnnotationMapping, ApexCountsFollowTheKind)
{
    const CGPoint far{999, 999};
    struct Case {
        int64_t type;
        int apexes; // -1: not an annotation kind, left alone
    } cases[] = {{0, 4}, {3, 4}, {MyVMObj::kObjTypeText, 4}, {4, 3}, {5, 3}, {6, 2}, {9, 2}, {20, -1}};
    for (const Case& c : cases) {
        MyVMObj o = shape(c.type, {800, 600, 800, 600, 0, 1}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
        o.pt_Apex1_PrevDisp = o.pt_Apex2_PrevDisp = o.pt_Apex3_PrevDisp = o.pt_Apex4_PrevDisp = far;
        updateMyVMObj_toRotate0(o);
        const CGPoint copies[] = {o.pt_Apex1_PrevDisp, o.pt_Apex2_PrevDisp, o.pt_Apex3_PrevDisp, o.pt_Apex4_PrevDisp};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(copies[i] == far, i >= c.apexes) << "type " << c.type << " apex " << i + 1;
    }
}

TEST(AnnotationMapping, PenStrokes)
{
    // Margins come off, then the rotation is undone, in 32-bit integers.
    MyVMObj pen;
    pen.nObjType = 10;
    pen.nWidth_ClipView = 1007;
    pen.nHeight_ClipView = 700;
    pen.nWidth_PreviewDisp = 1000;
    pen.nHeight_PreviewDisp = 600;
    pen.nRotateIndex = 2;
    pen.nPreviewStatus = 0;
    pen.arrayPenObjs = {{103, 50}, {503, 350}};
    pen.arrayPenObjs_PrevDisp = {{7, 7}, {7, 7}, {7, 7}}; // stale: rebuilt
    updateMyVMObj_toRotate0(pen);
    ASSERT_EQ(pen.arrayPenObjs_PrevDisp.size(), 2u);
    EXPECT_EQ(pen.arrayPenObjs_PrevDisp[0].x, 900);
    EXPECT_EQ(pen.arrayPenObjs_PrevDisp[0].y, 600);
    EXPECT_EQ(pen.arrayPenObjs_PrevDisp[1].x, 500);
    EXPECT_EQ(pen.arrayPenObjs_PrevDisp[1].y, 300);

    // A stroke without points under a quarter turn: still exchanges the size.
    MyVMObj empty;
    empty.nObjType = 12;
    empty.nWidth_PreviewDisp = 640;
    empty.nHeight_PreviewDisp = 480;
    empty.nRotateIndex = 3;
    updateMyVMObj_toRotate0(empty);
    EXPECT_TRUE(empty.arrayPenObjs_PrevDisp.empty());
    EXPECT_EQ(empty.nWidth_PreviewDisp, 480);
    EXPECT_EQ(empty.nHeight_PreviewDisp, 640);

    // Scaling truncates toward zero: sx = 0.5 makes 101 -> 50 and -101 -> -50.
    MyVMObj half;
    half.nObjType = 11;
    half.nWidth_PreviewDisp = 800;
    half.nHeight_PreviewDisp = 600;
    half.nPreviewStatus = 1;
    half.nWidth_ClipView = 400;
    half.nHeight_ClipView = 300;
    half.arrayPenObjs = {{101, 101}, {-101, -101}};
    updateMyVMObj_toRotate0(half);
    updateMyVMObj_Rotate0toTarget(half, 400, 300, 0, 1, 400, 300);
    ASSERT_EQ(half.arrayPenObjs.size(), 2u);
    EXPECT_EQ(half.arrayPenObjs[0].x, 50);
    EXPECT_EQ(half.arrayPenObjs[0].y, 50);
    EXPECT_EQ(half.arrayPenObjs[1].x, -50);
    EXPECT_EQ(half.arrayPenObjs[1].y, -50);
}

TEST(AnnotationMapping, ToTarget)
{
    struct Case {
        const char* what;
        int32_t p0, q0; // rotation-0 size
        CGPoint copy;
        int32_t W, H;
        int64_t R;
        int32_t S, cw, ch;
        CGPoint live;
    } cases[] = {
        {"scaled twice, fit margins", 640, 480, {100, 50}, 1280, 960, 0, 0, 1400, 1000, {260, 120}},
        {"quarter turn, same size", 640, 480, {590, 100}, 480, 640, 1, 1, 480, 640, {100, 50}},
        {"one-to-one, picture over the clip view", 640, 480, {100, 50}, 1920, 1440, 0, 1, 800, 600, {300, 150}},
        {"half turn", 800, 600, {10, 20}, 800, 600, 2, 1, 800, 600, {790, 580}},
        {"flip", 800, 600, {10, 20}, 800, 600, 4, 1, 800, 600, {10, 580}},
        {"mirror", 800, 600, {10, 20}, 800, 600, 5, 1, 800, 600, {790, 20}},
    };
    for (const Case& c : cases) {
        MyVMObj o = shape(6, {0, 0, c.p0, c.q0, 0, 0}, {});
        o.pt_Apex1_PrevDisp = o.pt_Apex2_PrevDisp = c.copy;
        updateMyVMObj_Rotate0toTarget(o, c.W, c.H, c.R, c.S, c.cw, c.ch);
        EXPECT_EQ(o.pt_Apex1, c.live) << c.what;
        EXPECT_EQ(o.pt_Apex2, c.live) << c.what;
        EXPECT_EQ(o.nWidth_PreviewDisp, c.W) << c.what;
        EXPECT_EQ(o.nHeight_PreviewDisp, c.H) << c.what;
        EXPECT_EQ(o.nRotateIndex, c.R) << c.what;
        EXPECT_EQ(o.nPreviewStatus, c.S) << c.what;
        EXPECT_EQ(o.nWidth_ClipView, c.cw) << c.what;
        EXPECT_EQ(o.nHeight_ClipView, c.ch) << c.what;
    }
}

TEST(AnnotationMapping, RemapToTheSameGeometryKeepsEveryPoint)
{
    for (int64_t r = 0; r <= 5; ++r)
        for (int64_t s : {0, 1}) {
            const bool quarter = r == 1 || r == 3;
            const Geometry g{1000, 700, quarter ? 480 : 640, quarter ? 640 : 480, r, s};
            MyVMObj tri = shape(5, g, {{200, 100}, {300, 400}, {510, 130}});
            MyVMObj pen;
            pen.nObjType = 10;
            pen.nWidth_ClipView = g.cw;
            pen.nHeight_ClipView = g.ch;
            pen.nWidth_PreviewDisp = g.p;
            pen.nHeight_PreviewDisp = g.q;
            pen.nRotateIndex = r;
            pen.nPreviewStatus = s;
            pen.arrayPenObjs = {{200, 100}, {201, 103}, {450, 600}};
            for (MyVMObj* o : {&tri, &pen}) {
                const MyVMObj before = *o;
                updateMyVMObj_toRotate0(*o);
                updateMyVMObj_Rotate0toTarget(*o, g.p, g.q, r, int32_t(s), g.cw, g.ch);
                EXPECT_EQ(o->pt_Apex1, before.pt_Apex1) << "r" << r << " s" << s;
                EXPECT_EQ(o->pt_Apex2, before.pt_Apex2) << "r" << r << " s" << s;
                EXPECT_EQ(o->pt_Apex3, before.pt_Apex3) << "r" << r << " s" << s;
                ASSERT_EQ(o->arrayPenObjs.size(), before.arrayPenObjs.size());
                for (size_t i = 0; i < o->arrayPenObjs.size(); ++i) {
                    EXPECT_EQ(o->arrayPenObjs[i].x, before.arrayPenObjs[i].x) << "r" << r << " s" << s;
                    EXPECT_EQ(o->arrayPenObjs[i].y, before.arrayPenObjs[i].y) << "r" << r << " s" << s;
                }
                EXPECT_EQ(o->nWidth_PreviewDisp, g.p);
                EXPECT_EQ(o->nHeight_PreviewDisp, g.q);
            }
        }
}

TEST(AnnotationMapping, TextBoxes)
{
    struct Case {
        const char* what;
        int32_t W, H, S, cw, ch;
        CGPoint copy;            // rotation-0 apex 1
        platform::CGSize box;    // box before, at the stored 640 x 480 scale sx = W / 640
        platform::CGRect result; // laid out
    } cases[] = {
        // Same scale, inside: the box stays at its anchor.
        {"inside", 640, 480, 0, 640, 480, {100, 100}, {200, 40}, {{100, 100}, {200, 40}}},
        // Close to the lower-left edge: 12 inside the margins.
        {"lower left", 640, 480, 0, 680, 500, {5, 3}, {100, 20}, {{32, 22}, {100, 20}}},
        // Past the right edge but narrow enough: moved left to end 22 short of it.
        {"moved left", 640, 480, 0, 640, 480, {600, 100}, {100, 20}, {{518, 100}, {100, 20}}},
        // Wider than the picture: wraps into lines of W - 24 (1000 / 400: 3 lines).
        {"wraps", 424, 480, 0, 424, 480, {100, 100}, {1000 * 640.0 / 424, 20}, {{12, 100}, {400, 60}}},
        // Past the upper edge: moved down by what it passes plus 14.
        {"moved down", 640, 480, 0, 640, 480, {100, 450}, {100, 20}, {{100, 446}, {100, 20}}},
        // Taller than the picture: pinned below the margin and shrunk.
        {"too tall", 640, 480, 0, 640, 480, {100, 100}, {100, 470}, {{100, -12}, {516, 432}}},
        // One-to-one: may reach past the right and upper edges.
        {"one-to-one keeps", 640, 480, 1, 640, 480, {600, 450}, {100, 20}, {{600, 450}, {100, 20}}},
    };
    for (const Case& c : cases) {
        MyVMObj o = shape(MyVMObj::kObjTypeText, {0, 0, 640, 480, 0, 0}, {});
        o.pt_Apex1_PrevDisp = o.pt_Apex2_PrevDisp = o.pt_Apex3_PrevDisp = o.pt_Apex4_PrevDisp = c.copy;
        o.rect_textFieldObj = {{0, 0}, c.box};
        o.fFont_PointSize = 24;
        updateMyVMObj_Rotate0toTarget(o, c.W, c.H, 0, c.S, c.cw, c.ch);
        const platform::CGRect& r = o.rect_textFieldObj;
        EXPECT_NEAR(r.origin.x, c.result.origin.x, 1e-3) << c.what;
        EXPECT_NEAR(r.origin.y, c.result.origin.y, 1e-3) << c.what;
        EXPECT_NEAR(r.size.width, c.result.size.width, 1e-3) << c.what;
        EXPECT_NEAR(r.size.height, c.result.size.height, 1e-3) << c.what;
        // Corners, handles and the path follow the box.
        EXPECT_EQ(o.pt_Apex1, r.origin) << c.what;
        EXPECT_EQ(o.pt_Apex3, (CGPoint{r.origin.x + r.size.width, r.origin.y + r.size.height})) << c.what;
        EXPECT_EQ(o.pt_Outer1, (CGPoint{r.origin.x - 10, r.origin.y - 10})) << c.what;
        EXPECT_EQ(o.pt_Outer3, (CGPoint{r.origin.x + r.size.width + 10, r.origin.y + r.size.height + 10})) << c.what;
        EXPECT_NEAR(o.rectBoundingBox.size.width, r.size.width + 20, 1e-6) << c.what;
        EXPECT_NEAR(o.rectBoundingBox.size.height, r.size.height + 20, 1e-6) << c.what;
    }
}

TEST(AnnotationMapping, TextFontTakesTheLargerScaleAndTheBoxIsNotTurned)
{
    MyVMObj o = shape(MyVMObj::kObjTypeText, {0, 0, 640, 480, 0, 1}, {});
    o.pt_Apex1_PrevDisp = o.pt_Apex2_PrevDisp = o.pt_Apex3_PrevDisp = o.pt_Apex4_PrevDisp = {100, 100};
    o.rect_textFieldObj = {{0, 0}, {100, 20}};
    o.fFont_PointSize = 24;
    updateMyVMObj_Rotate0toTarget(o, 1280, 720, 0, 1, 1280, 720); // sx 2, sy 1.5
    EXPECT_FLOAT_EQ(o.fFont_PointSize, 48);
    EXPECT_DOUBLE_EQ(o.rect_textFieldObj.size.width, 200);
    EXPECT_DOUBLE_EQ(o.rect_textFieldObj.size.height, 30);

    MyVMObj turned = shape(MyVMObj::kObjTypeText, {0, 0, 640, 480, 0, 1}, {});
    turned.pt_Apex1_PrevDisp = turned.pt_Apex2_PrevDisp = turned.pt_Apex3_PrevDisp = turned.pt_Apex4_PrevDisp = {100, 100};
    turned.rect_textFieldObj = {{0, 0}, {100, 20}};
    turned.fFont_PointSize = 24;
    updateMyVMObj_Rotate0toTarget(turned, 480, 640, 1, 1, 480, 640); // scale 1 after the turn
    EXPECT_DOUBLE_EQ(turned.rect_textFieldObj.size.width, 100);
    EXPECT_DOUBLE_EQ(turned.rect_textFieldObj.size.height, 20);
}

TEST(AnnotationMapping, RecordsWithoutASizeOrTinyPicturesStayFinite)
{
    MyVMObj o = shape(MyVMObj::kObjTypeText, {0, 0, 0, 0, 0, 0}, {{5, 5}});
    o.rect_textFieldObj = {{5, 5}, {50, 50}};
    o.fFont_PointSize = 12;
    updateMyVMObj_toRotate0(o);
    updateMyVMObj_Rotate0toTarget(o, 20, 20, 0, 0, 20, 20); // no room for the wrap's inner edges
    EXPECT_TRUE(std::isfinite(o.rect_textFieldObj.origin.x));
    EXPECT_TRUE(std::isfinite(o.fFont_PointSize));
    EXPECT_GE(o.rect_textFieldObj.size.width, 0);
    EXPECT_GE(o.rect_textFieldObj.size.height, 0);

    MyVMObj pen;
    pen.nObjType = 10;
    pen.nWidth_PreviewDisp = 1;
    pen.nHeight_PreviewDisp = 1;
    pen.arrayPenObjs = {{2000000000, -2000000000}};
    updateMyVMObj_toRotate0(pen);
    updateMyVMObj_Rotate0toTarget(pen, 100000, 100000, 0, 1, 10, 10); // far past 32 bits: held at the ends
    EXPECT_EQ(pen.arrayPenObjs[0].x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(pen.arrayPenObjs[0].y, std::numeric_limits<int32_t>::min());
}

TEST(AnnotationMapping, SnapshotRemapsCopiesAndLeavesTheWindowsObjects)
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    // A line drawn under fit in a 1000 x 700 clip view on a 800 x 600 picture; the snapshot's
    // picture is 1600 x 1200 one-to-one.
    auto line = std::make_shared<MyVMObj>(shape(6, {1000, 700, 800, 600, 0, 0}, {{300, 250}, {500, 350}}));
    auto shown = std::make_shared<MyVMObj>(shape(0, {1600, 1200, 1600, 1200, 0, 1}, {{10, 10}, {10, 20}, {20, 20}, {20, 10}}));
    gv.arrayMyVMObjs_ensure()->assign({line, shown});
    gv.arrayMyVMDisappearInkPenObjs_ensure()->assign({});
    ASSERT_TRUE(funcBuild_MyVMObjsOutput(gv)); // the fit mark
    remapOutputListToOneToOne(gv, 1600, 1200, 0, 1600, 1200);
    auto out = gv.arrayMyVMObjsOutput()->items();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NE(out[0], line);
    EXPECT_EQ(out[0]->pt_Apex1, (CGPoint{400, 400})); // (300 - 100) x 2, (250 - 50) x 2
    EXPECT_EQ(out[0]->pt_Apex2_PrevDisp, (CGPoint{800, 600}));
    EXPECT_EQ(out[0]->nPreviewStatus, 1);
    EXPECT_EQ(out[1]->pt_Apex3, (CGPoint{20, 20})); // drawn one-to-one already: re-mapped in place
    // The window's own objects keep their display geometry.
    EXPECT_EQ(line->pt_Apex1, (CGPoint{300, 250}));
    EXPECT_EQ(line->nPreviewStatus, 0);
    funcClear_MyVMObjsOutput(gv);
    gv.arrayMyVMObjs()->assign({});
}
