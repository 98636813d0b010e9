// The annotation output picture and the pane's picture drop.
#include "core/GlobalVar.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/tests/TestApplication.h"
#include "preview/DropImageView.h"
#include "preview/MyVMObjsOutputView.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using namespace preview;

namespace {

QApplication& app() { return platform::testApplication(); }

std::shared_ptr<MyVMObj> shape(int64_t type, platform::CGPoint a1, platform::CGPoint a2, platform::CGPoint a3 = {}, int thickness = 2)
{
    auto o = std::make_shared<MyVMObj>();
    o->nObjType = type;
    o->objColor = {1, 0, 0, 1};
    o->nObjThickness = thickness;
    o->pt_Apex1_PrevDisp = a1;
    o->pt_Apex2_PrevDisp = a2;
    o->pt_Apex3_PrevDisp = a3;
    return o;
}

std::shared_ptr<MyVMObj> pen(int points, int64_t type = 10)
{
    auto o = shape(type, {}, {}, {}, 4);
    for (int i = 0; i < points; ++i) {
        o->arrayPenObjs.push_back({i, i});
        o->arrayPenObjs_PrevDisp.push_back({10 + 10 * i, 20 + 5 * i});
    }
    return o;
}

int cubicCount(const QPainterPath& p)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).type == QPainterPath::CurveToElement;
    return n;
}

int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

} // namespace

TEST(OutputView, ArrowBarbsAreAFifthOfTheShaftAtMostTwenty)
{
    struct Case {
        double length;
        int barb;
    } cases[] = {{50, 10}, {100, 20}, {300, 20}, {4.9, 0}, {0, 0}, {99, 19}};
    for (const auto& c : cases)
        EXPECT_EQ(arrowBarbLength(3, 4, 3 + c.length, 4), c.barb) << c.length;
}

TEST(OutputView, PenStrokesDrawWholeGroupsOfThreePoints)
{
    struct Case {
        int points, curves;
    } cases[] = {{3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {10, 3}};
    for (const auto& c : cases) {
        auto o = pen(c.points);
        EXPECT_EQ(cubicCount(objectPath(*o)), c.curves) << c.points;
    }
}

TEST(OutputView, EmptyListIsTransparentAndTextLeavesNoMark)
{
    EXPECT_EQ(opaquePixels(renderObjects(40, 30, {})), 0);
    auto text = shape(MyVMObj::kObjTypeText, {0, 0}, {40, 30}, {40, 30});
    EXPECT_EQ(opaquePixels(renderObjects(40, 30, {text})), 0);
    EXPECT_TRUE(text->mutablePathRef_Draw.isEmpty());
}

TEST(OutputView, ShapesDrawInPictureCoordinatesWithTheOriginBottomLeft)
{
    // A filled square in the lower left corner of the picture lands in the raster's bottom rows.
    auto square = shape(1, {0, 0}, {0, 0}, {10, 10});
    const QImage image = renderObjects(40, 30, {square});
    EXPECT_GT(qAlpha(image.pixel(5, 25)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    EXPECT_EQ(qRed(image.pixel(5, 25)), 255);
    // Given from the opposite corner, the same rectangle.
    auto flipped = shape(1, {10, 10}, {0, 0}, {0, 0});
    EXPECT_EQ(renderObjects(40, 30, {flipped}), image);
}

TEST(OutputView, DisappearingInkUsesItsOwnOpacityAndShortStrokesKeepTheirPath)
{
    auto ink = pen(7, MyVMObj::kObjTypeDisappearInk);
    ink->fDisappearInk_AlphaValue = 0;
    EXPECT_EQ(opaquePixels(renderObjects(120, 80, {ink})), 0);
    EXPECT_EQ(cubicCount(ink->mutablePathRef_Draw), 2); // rebuilt all the same
    ink->fDisappearInk_AlphaValue = 1;
    EXPECT_GT(opaquePixels(renderObjects(120, 80, {ink})), 0);

    auto shortStroke = pen(3);
    shortStroke->mutablePathRef_Draw.addRect(0, 0, 1, 1);
    renderObjects(120, 80, {shortStroke});
    EXPECT_EQ(shortStroke->mutablePathRef_Draw.elementCount(), 5); // untouched
}

TEST(OutputView, DottedLineHasGaps)
{
    // Thickness 3: dashes and gaps of 6 along the line (round caps narrow the gaps to 3).
    auto clearAlongLine = [](const QImage& image) {
        int n = 0;
        for (int x = 10; x < 110; ++x)
            n += qAlpha(image.pixel(x, 15)) == 0;
        return n;
    };
    auto dotted = shape(7, {2, 15}, {118, 15}, {}, 3);
    auto solid = shape(6, {2, 15}, {118, 15}, {}, 3);
    EXPECT_EQ(clearAlongLine(renderObjects(120, 30, {solid})), 0);
    const int gaps = clearAlongLine(renderObjects(120, 30, {dotted}));
    EXPECT_GE(gaps, 100 / 12 * 2);
    EXPECT_LE(gaps, 100 / 12 * 4 + 4);
}

TEST(DropImageView, RefusalsByFileTypeAndPaneState)
{
    struct Case {
        const char* path;
        int64_t status;
        const char* refusal;
    } cases[] = {
        {"/p/a.jpg", kPaneEmpty, ""},           {"/p/a.jpeg", kPaneEmpty, ""},
        {"/p/a.png", kPaneEmpty, ""},           {"/p/a.tif", kPaneEmpty, ""},
        {"/p/a.tiff", kPaneEmpty, ""},          {"/p/a.JPG", kPaneEmpty, "Not support file type"},
        {"/p/a.bmp", kPaneEmpty, "Not support file type"}, {"/p/a.png", kPanePicture, "Exist image"},
        {"/p/a.png", kPaneStreaming, "Streaming"}, {"/p/a.png", 7, "Streaming"},
        {"/p/a.gif", kPanePicture, "Not support file type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropRefusal(c.path, c.status), c.refusal) << c.path << " " << c.status;
}

// Each accepted type shows its picture; Qt here has no TIFF reader, the program's decode path
// has one.
TEST(DropImageView, EveryAcceptedTypeShowsItsPicture)
{
    app();
    QTemporaryDir dir;
    for (const char* name : {"page.tif", "page.tiff", "page.jpg", "page.png"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.filePath(name).toStdString();
        ASSERT_TRUE(cv::imwrite(file, cv::Mat(6, 8, CV_8UC3, cv::Scalar(0, 255, 0))));
        DropImageView view;
        EXPECT_TRUE(view.acceptDroppedPath(file, {1, 1}));
        const QImage shown = view.pixmap().toImage();
        ASSERT_EQ(shown.size(), QSize(8, 6));
        EXPECT_GT(qGreen(shown.pixel(4, 3)), 200);
    }
}

TEST(DropImageView, ADropOnAnEmptyPaneShowsThePictureAndTellsTheSplitScreen)
{
    app();
    QTemporaryDir dir;
    const std::string file = dir.filePath("page.png").toStdString();
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));

    QWidget window;
    window.resize(200, 100);
    DropImageView view(&window);
    view.setGeometry(0, 0, 200, 100);
    std::vector<std::string> refusals;
    view.showRefusal = [&](const std::string& m) { refusals.push_back(m); };
    int notices = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        nullptr, "Update_StatusPreviewNotification", platform::Delivery::PostingThread,
        [&](const platform::Notification&) { ++notices; });

    EXPECT_TRUE(view.acceptDroppedPath(file, {30, 20}));
    EXPECT_EQ(view.getStatus(), kPanePicture);
    EXPECT_EQ(view.getDropImageFilePath(), file);
    EXPECT_FALSE(view.pixmap().isNull());
    EXPECT_EQ(GlobalVar::sharedInstance().location_Dragging(), (platform::CGPoint{30, 80}));
    EXPECT_EQ(notices, 1);

    // A second drop keeps the first picture.
    EXPECT_FALSE(view.acceptDroppedPath(dir.filePath("other.png").toStdString(), {1, 1}));
    EXPECT_EQ(view.getDropImageFilePath(), file);
    EXPECT_EQ(refusals, std::vector<std::string>{"Exist image"});
    EXPECT_EQ(notices, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}
