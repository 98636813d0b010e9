#include "visualizer/DocumentCropPanel.h"

#include "core/GlobalVar.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

using namespace visualizer;

TEST(DocumentCropPanel, ManualCropStartsFromTheFoundRectangleOrTheCentre)
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    gv.setIsDocumentCrop_ManualCrop(false);
    gv.setArrayVNRectangleObservation_withPrevOffset({});
    gv.setNPreviewStatus_Visualizer(1);
    gv.setNPreviewStatus_PerspectiveCorrection(0);

    // Nothing found: a 100 x 100 square around the centre of the displayed picture.
    EXPECT_TRUE(toggleManualCrop(gv, 1920, 1080, 0, 0));
    EXPECT_TRUE(gv.isDocumentCrop_ManualCrop());
    EXPECT_EQ(gv.pt_PerspectiveCorrection_BL(), (platform::CGPoint{910, 490}));
    EXPECT_EQ(gv.pt_PerspectiveCorrection_BR(), (platform::CGPoint{1010, 490}));
    EXPECT_EQ(gv.pt_PerspectiveCorrection_TR(), (platform::CGPoint{1010, 590}));
    EXPECT_EQ(gv.pt_PerspectiveCorrection_TL(), (platform::CGPoint{910, 590}));
    EXPECT_EQ(gv.nPreviewStatus_PerspectiveCorrection(), 1);

    // Off again: the corners stay as they were.
    EXPECT_FALSE(toggleManualCrop(gv, 1920, 1080, 0, 0));
    EXPECT_FALSE(gv.isDocumentCrop_ManualCrop());
    EXPECT_EQ(gv.pt_PerspectiveCorrection_BL(), (platform::CGPoint{910, 490}));

    // A found rectangle gives its corners.
    VNRectangleObservation r;
    r.bottomLeft = {10, 20};
    r.bottomRight = {300, 25};
    r.topRight = {310, 200};
    r.topLeft = {5, 190};
    gv.setArrayVNRectangleObservation_withPrevOffset({r, VNRectangleObservation{}});
    gv.setNPreviewStatus_Visualizer(0);
    EXPECT_TRUE(toggleManualCrop(gv, 1920, 1080, 0, 0));
    EXPECT_EQ(gv.pt_PerspectiveCorrection_BL(), r.bottomLeft);
    EXPECT_EQ(gv.pt_PerspectiveCorrection_BR(), r.bottomRight);
    EXPECT_EQ(gv.pt_PerspectiveCorrection_TR(), r.topRight);
    EXPECT_EQ(gv.pt_PerspectiveCorrection_TL(), r.topLeft);
    EXPECT_EQ(gv.nPreviewStatus_PerspectiveCorrection(), 0);

    // Nothing on display: the square sits on the render rectangle's origin.
    gv.setIsDocumentCrop_ManualCrop(false);
    gv.setArrayVNRectangleObservation_withPrevOffset({});
    toggleManualCrop(gv, 0, 0, 30, 40);
    EXPECT_EQ(gv.pt_PerspectiveCorrection_BL(), (platform::CGPoint{-20, -10}));
    gv.setIsDocumentCrop_ManualCrop(false);
}

TEST(DocumentCropPanel, CaptureWorkerByModeAndConnection)
{
    struct Case {
        bool multi, wifi;
        const char* name;
        const char* entry;
    } cases[] = {
        {false, false, "threadName_DocCropCapture_USB", "threadFunc_DocCropCapture_USB:"},
        {false, true, "threadName_DocCropCapture_Wifi", "threadFunc_DocCropCapture_Wifi:"},
        {true, false, "threadName_DocCropCapture_USB_MultiPageScan", "threadFunc_DocCropCapture_USB_MultiPageScan:"},
        {true, true, "threadName_DocCropCapture_Wifi_MultiPageScan", "threadFunc_DocCropCapture_Wifi_MultiPageScan:"},
    };
    for (const Case& c : cases) {
        const DocCropCaptureThread t = docCropCaptureThread(c.multi, c.wifi);
        EXPECT_STREQ(t.threadName, c.name);
        EXPECT_STREQ(t.entry, c.entry);
    }
}

TEST(DocumentCropPanel, PositionHintStaysOffThePageOutline)
{
    // A picture 900 x 500 at (250, 110): the hint's top place is 460 x 32 centred, 56 below its
    // top; its bottom place 10 above its bottom.
    const QRect picture(250, 110, 900, 500);
    const QRect top(469, 166, 460, 32), bottom(469, 568, 460, 32);
    struct Case {
        const char* what;
        QRectF outline;
        QRect place;
    } cases[] = {
        {"no page found", {}, top},
        {"a page below the hint", {500, 220, 300, 300}, top},
        {"a page under the hint, clear of the bottom", {530, 180, 340, 380}, bottom},
        {"a page reaching the top, less at the bottom", {530, 120, 340, 460}, bottom},
        {"a page filling the picture", {250, 110, 900, 500}, top},
        {"a page off to the side of both places", {960, 120, 180, 480}, top},
    };
    for (const Case& c : cases)
        EXPECT_EQ(positionHintPlace(picture, c.outline), c.place) << c.what;
}

TEST(DocumentCropPanel, StatusNoteCentredAboveTheBottomPanelForTwoSeconds)
{
    EXPECT_STREQ(manualCropStatusText(true), "Enable Manual Crop");
    EXPECT_STREQ(manualCropStatusText(false), "Disable Manual Crop");
    EXPECT_EQ(statusNotePlace(1000, {200, 28}, {110, 700, 650, 64}), QPoint(400, 667));

    int argc = 0;
    QApplication app(argc, nullptr);
    QWidget window;
    window.resize(1000, 764);
    auto* label = new QLabel(&window);
    label->resize(200, 28);
    label->hide();
    window.show();
    DocCropStatusNote note;
    note.show(label, window.width(), {110, 700, 650, 64}, true);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "Enable Manual Crop");
    EXPECT_EQ(label->pos(), QPoint(400, 667));
    EXPECT_TRUE(note.showing());
    note.show(label, window.width(), {110, 700, 650, 64}, false);
    EXPECT_EQ(label->text(), "Disable Manual Crop");
    note.hideNow();
    EXPECT_TRUE(label->isHidden());
    EXPECT_FALSE(note.showing());
}
