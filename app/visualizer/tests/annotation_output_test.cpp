#include "visualizer/AnnotationOutput.h"

#include "core/AnnotationRecords.h"
#include "core/GlobalVar.h"
#include "platform/tests/TestApplication.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace visualizer;

namespace {

void app() { platform::testApplication(); }

std::shared_ptr<MyVMObj> object(int64_t type, int64_t status)
{
    auto o = std::make_shared<MyVMObj>();
    o->nObjType = type;
    o->nPreviewStatus = status;
    return o;
}

} // namespace

TEST(AnnotationOutput, EveryObjectIsCopiedSoTheSnapshotLeavesTheWindowsObjectsAlone)
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    auto shape = object(2, 1), text = object(MyVMObj::kObjTypeText, 1), ink = object(MyVMObj::kObjTypeDisappearInk, 1);
    gv.arrayMyVMObjs_ensure()->assign({shape, text});
    gv.arrayMyVMDisappearInkPenObjs_ensure()->assign({ink});
    gv.arrayMyVMObjsOutput_ensure()->assign({object(5, 1)}); // a leftover is dropped
    EXPECT_FALSE(funcBuild_MyVMObjsOutput(gv));
    auto out = gv.arrayMyVMObjsOutput()->items();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[0], shape);
    EXPECT_EQ(out[0]->nObjType, 2);
    EXPECT_NE(out[1], text);
    EXPECT_EQ(out[1]->nObjType, MyVMObj::kObjTypeText);
    EXPECT_NE(out[2], ink);
    EXPECT_EQ(out[2]->nObjType, MyVMObj::kObjTypeDisappearInk);
    // Drawing the output list (its points on the picture) leaves the path the window's hit tests
    // read as it was.
    shape->pt_Apex1_PrevDisp = {0, 0};
    shape->pt_Apex3_PrevDisp = {30, 30};
    shape->mutablePathRef_Draw.addRect(1, 2, 3, 4);
    funcBuild_MyVMObjsOutput(gv);
    app();
    generateAnnotationLayer(gv.arrayMyVMObjsOutput()->items(), 40, 40);
    EXPECT_EQ(shape->mutablePathRef_Draw.boundingRect(), QRectF(1, 2, 3, 4));

    ink->nPreviewStatus = 0; // drawn under fit
    EXPECT_TRUE(funcBuild_MyVMObjsOutput(gv));
    funcClear_MyVMObjsOutput(gv);
    EXPECT_EQ(gv.arrayMyVMObjsOutput()->count(), 0u);
    gv.arrayMyVMObjs()->assign({});
    gv.arrayMyVMDisappearInkPenObjs()->assign({});
}

TEST(AnnotationOutput, TextFrameCornersAndHandles)
{
    MyVMObj o;
    o.rect_textFieldObj = {{100, 50}, {200, 40}};
    updateSnapshotTextFrame(o);
    EXPECT_EQ(o.pt_Apex1, (platform::CGPoint{100, 50}));
    EXPECT_EQ(o.pt_Apex2, (platform::CGPoint{100, 90}));
    EXPECT_EQ(o.pt_Apex3, (platform::CGPoint{300, 90}));
    EXPECT_EQ(o.pt_Apex4, (platform::CGPoint{300, 50}));
    EXPECT_EQ(o.pt_Outer1, (platform::CGPoint{90, 40}));
    EXPECT_EQ(o.pt_Outer2, (platform::CGPoint{90, 100}));
    EXPECT_EQ(o.pt_Outer3, (platform::CGPoint{310, 100}));
    EXPECT_EQ(o.pt_Outer4, (platform::CGPoint{310, 40}));
}

TEST(AnnotationOutput, TheLayerIsTransparentWithTextsInTheirBoxes)
{
    app();
    auto empty = generateAnnotationLayer({}, 64, 48);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width(), 64);
    EXPECT_EQ(empty->height(), 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(empty->row(y)[4 * x + 3], 0);
    EXPECT_EQ(generateAnnotationLayer({}, 0, 10), nullptr);

    QLineEdit field("WWWW");
    auto text = object(MyVMObj::kObjTypeText, 1);
    text->textFieldObj = &field;
    text->objColor = {1, 0, 0, 1};
    text->fFont_PointSize = 20;
    text->rect_textFieldObj = {{0, 0}, {64, 24}}; // the lower half (origin bottom left)
    auto layer = generateAnnotationLayer({text}, 64, 48);
    ASSERT_TRUE(layer);
    int upper = 0, lower = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = layer->row(y) + 4 * x;
            if (p[3] > 128) {
                (y < 24 ? upper : lower)++;
                EXPECT_GT(p[2], 200); // red
            }
        }
    EXPECT_EQ(upper, 0);
    EXPECT_GT(lower, 20);
}

TEST(AnnotationOutput, AShapeDrawnUnderFitLandsInThePicturesOneToOnePlace)
{
    app();
    GlobalVar& gv = GlobalVar::sharedInstance();
    // A filled square drawn under fit: clip view 200 x 150, picture shown at 100 x 75 in its
    // middle (margins 50, 37); its corners cover the picture's lower-left quarter.
    auto square = object(1, 0);
    square->objColor = {0, 0, 1, 1};
    square->nWidth_ClipView = 200, square->nHeight_ClipView = 150;
    square->nWidth_PreviewDisp = 100, square->nHeight_PreviewDisp = 75;
    square->pt_Apex1 = {50, 37}, square->pt_Apex2 = {50, 74.5}, square->pt_Apex3 = {100, 74.5}, square->pt_Apex4 = {100, 37};
    gv.arrayMyVMObjs_ensure()->assign({square});
    gv.arrayMyVMDisappearInkPenObjs_ensure()->assign({});
    ASSERT_TRUE(funcBuild_MyVMObjsOutput(gv));
    // The snapshot's picture is 400 x 300 one-to-one.
    remapOutputListToOneToOne(gv, 400, 300, 0, 400, 300);
    auto layer = generateAnnotationLayer(gv.arrayMyVMObjsOutput()->items(), 400, 300);
    ASSERT_TRUE(layer);
    auto alphaAt = [&](int x, int yUp) { return layer->row(300 - 1 - yUp)[4 * x + 3]; };
    EXPECT_GT(alphaAt(100, 75), 200);  // inside the lower-left quarter
    EXPECT_EQ(alphaAt(300, 75), 0);    // right half
    EXPECT_EQ(alphaAt(100, 225), 0);   // upper half
    EXPECT_GT(layer->row(300 - 1 - 75)[4 * 100 + 0], 200); // blue (BGRA)
    funcClear_MyVMObjsOutput(gv);
    gv.arrayMyVMObjs()->assign({});
}
