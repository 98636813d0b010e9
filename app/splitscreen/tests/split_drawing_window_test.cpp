// The Split Screen's tool panel and drawing as the user meets them: tool buttons clicked where
// they are, strokes and shapes dragged with real pointer events over a four-pane layout, the
// layer's pixels, the disappearing ink on a hand-driven clock, the mask and spotlight, the
// drawing in the snapshot file and in a frame of the recording, and the Delete key moving
// output files to the Trash after the question. Pictures of the window go to the build folder.
#include "FakeCaptureSource.h"
#include "WaitUntil.h"
#include "core/GlobalVar.h"
#include "core/ToolCodes.h"
#include "devices/DeviceRecords.h"
#include "platform/WindowFit.h"
#include "platform/tests/RunCommand.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "settings/KlemAnswerButton.h"
#include "splitscreen/SplitDrawingWidgets.h"
#include "splitscreen/SplitScreenWindow.h"
#include "visualizer/OutputPanel.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QPointer>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace splitscreen;
namespace fs = std::filesystem;

namespace {

GlobalVar& gv() { return GlobalVar::sharedInstance(); }

std::string run(const std::string& command) { return test_tools::runCommand(command); }

struct SplitDrawingWindow : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        platform::testApplication();
        dir = fs::temp_directory_path() / ("split-drawing-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "temp");
        fs::create_directories(dir / "data");
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        auto& g = gv();
        g.setNSplitMode(64);
        g.setNConnectionType(0);
        g.arraySSVideoDevices_ensure()->removeAll();
        g.arrayMySSObjs_ensure()->removeAll();
        g.arrayMySSDisappearInkPenObjs_ensure()->removeAll();
        g.setStringOfPath_Output((dir / "out").string());
        g.setStringOfPath_SharedPublicTemp((dir / "temp").string());
        g.setStrSettings_Snapshot_OutputFormat_Current("2");
        g.setStrSettings_Snapshot_Quality_Current("2");
        g.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Snap");
        g.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
        g.setStrSettings_Snapshot_Annotations_Current("1");
        g.setStrSettings_Recording_OutputFormat_Current("1");
        g.setStrSettings_Recording_VideoQuality_Current("1");
        g.setStrSettings_Recording_EnableMicrophone_Current("0");
        g.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
        g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    }
    void TearDown() override
    {
        gv().arrayMySSObjs_ensure()->removeAll();
        gv().arrayMySSDisappearInkPenObjs_ensure()->removeAll();
        fs::remove_all(dir);
    }
};

// A press, moves and a release through the window system at points of a widget.
void userDrag(QWidget* over, const std::vector<QPoint>& points)
{
    QWindow* handle = over->window()->windowHandle();
    ASSERT_TRUE(handle);
    auto at = [&](QPoint p) { return handle->mapFromGlobal(over->mapToGlobal(p)); };
    QTest::mouseMove(handle, at(points.front()));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(points.front()));
    for (size_t i = 1; i < points.size(); ++i)
        QTest::mouseMove(handle, at(points[i]));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(points.back()));
    QCoreApplication::processEvents();
}

// A point of a pane, from its top-left corner, in the drawing layer's points (y up).
platform::CGPoint layerPoint(SplitScreenWindow& w, int pane, QPoint inPane)
{
    QWidget* frame = w.outlet("FuncView_Preview" + std::to_string(pane));
    QWidget* layer = w.outlet("View_DrawObjsLayer");
    const QPoint p = frame->mapTo(&w, inPane) - layer->pos();
    return {double(p.x()), double(layer->height() - p.y())};
}

void clickTool(SplitScreenWindow& w, const std::string& name)
{
    ASSERT_TRUE(widget_checks::userClick(w.outlet(name))) << name << " is covered";
}

void chooseItem(SplitScreenWindow& w, const std::string& bar, const std::string& item)
{
    ASSERT_TRUE(w.outlet(bar)->isVisible()) << bar;
    ASSERT_TRUE(widget_checks::userClick(w.outlet(item))) << item << " is covered";
}

QImage layerPicture(SplitScreenWindow& w)
{
    QCoreApplication::processEvents();
    return w.outlet("View_DrawObjsLayer")->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What the layer shows at a layer point (y up).
QRgb layerPixel(SplitScreenWindow& w, const QImage& picture, platform::CGPoint p)
{
    const int h = w.outlet("View_DrawObjsLayer")->height();
    const qreal dpr = picture.devicePixelRatio();
    return picture.pixel(int(p.x * dpr), int((h - p.y) * dpr));
}

std::shared_ptr<MySSObj> object(size_t i) { return gv().arrayMySSObjs_ensure()->at(int64_t(i)); }

} // namespace

TEST_F(SplitDrawingWindow, StrokesAndShapesLandInThePaneUnderThePointer)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    ASSERT_EQ(gv().nSplitMode(), 64);
    EXPECT_TRUE(w.outlet("ViewLSide")->isVisible());

    // A filled blue square in pane 3 (bottom left).
    clickTool(w, "Button_Shape");
    chooseItem(w, "View_LBtnExpand_Shape", "Button_LBE_Shape_Square");
    w.drawingWidgets().drawing().changedColor({0, 0, 1, 1});
    QWidget* pane3 = w.outlet("FuncView_Preview3");
    userDrag(pane3, {{150, 80}, {200, 120}, {250, 160}}); // clear of the pane's menu button
    ASSERT_EQ(gv().arrayMySSObjs_ensure()->count(), 1u);
    const auto a = layerPoint(w, 3, {150, 80}), b = layerPoint(w, 3, {250, 160});
    EXPECT_EQ(object(0)->nObjType, drawing::Square);
    EXPECT_EQ(object(0)->pt_Apex2, (platform::CGPoint{a.x, a.y})) << "upper left at the press";
    EXPECT_EQ(object(0)->pt_Apex4, (platform::CGPoint{b.x, b.y})) << "lower right at the release";

    // A green smooth-pen stroke in pane 2 (top right).
    clickTool(w, "Button_Pen");
    chooseItem(w, "View_LBtnExpand_Pen", "Button_LBE_Pen_SmoothPen");
    w.drawingWidgets().drawing().changedColor({0, 1, 0, 1});
    QWidget* pane2 = w.outlet("FuncView_Preview2");
    userDrag(pane2, {{60, 60}, {80, 70}, {100, 80}, {120, 90}, {140, 100}, {160, 110}, {180, 120}});
    ASSERT_EQ(gv().arrayMySSObjs_ensure()->count(), 2u);
    const auto& stroke = object(1)->arrayPenObjs;
    ASSERT_EQ(stroke.size(), 7u);
    const auto s0 = layerPoint(w, 2, {60, 60});
    EXPECT_EQ(stroke.front(), (MySSPenPos{int32_t(s0.x), int32_t(s0.y)}));

    // The layer shows them where they were drawn.
    const QImage pic = layerPicture(w);
    const auto mid = layerPoint(w, 3, {200, 120});
    EXPECT_EQ(layerPixel(w, pic, mid), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(layerPixel(w, pic, layerPoint(w, 1, {200, 120}))), 0) << "nothing over pane 1";
    const auto onStroke = layerPoint(w, 2, {120, 90});
    EXPECT_EQ(layerPixel(w, pic, onStroke), qRgb(0, 255, 0));
    // With no tool, a click reaches the pane under it again.
    clickTool(w, "Button_Pen");
    ASSERT_TRUE(widget_checks::userClickAt(w.outlet("ImageView_Preview4")->parentWidget(), {200, 150}));
    EXPECT_EQ(w.selectedPane(), 4);
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_drawing_panes.png");
}

TEST_F(SplitDrawingWindow, ResizeRescalesTheDrawingWithTheLayer)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    clickTool(w, "Button_Shape");
    userDrag(w.outlet("FuncView_Preview4"), {{120, 80}, {220, 160}}); // clear of the pane's menu button
    ASSERT_EQ(gv().arrayMySSObjs_ensure()->count(), 1u);
    QWidget* layer = w.outlet("View_DrawObjsLayer");
    const QSize first = layer->size();
    const platform::CGPoint a1 = object(0)->pt_Apex1, a3 = object(0)->pt_Apex3;
    const auto fx = a1.x / first.width(), fy = a1.y / first.height();
    const auto gx = a3.x / first.width(), gy = a3.y / first.height();
    for (QSize size : {QSize(1000, 640), QSize(1400, 900), QSize(900, 560), QSize(1280, 800)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return w.size() == size; }, std::chrono::seconds(5)));
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QSize now = layer->size();
        EXPECT_EQ(object(0)->nWidth_CurrentView, now.width());
        EXPECT_EQ(object(0)->nHeight_CurrentView, now.height());
        // The shape keeps its place relative to the layer (single-precision factors).
        EXPECT_NEAR(object(0)->pt_Apex1.x / now.width(), fx, 1e-4);
        EXPECT_NEAR(object(0)->pt_Apex1.y / now.height(), fy, 1e-4);
        EXPECT_NEAR(object(0)->pt_Apex3.x / now.width(), gx, 1e-4);
        EXPECT_NEAR(object(0)->pt_Apex3.y / now.height(), gy, 1e-4);
    }
}

TEST_F(SplitDrawingWindow, DisappearingInkFadesOnItsClock)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    w.drawingWidgets().inkClock()->stop(); // the test drives the clock
    clickTool(w, "Button_Pen");
    chooseItem(w, "View_LBtnExpand_Pen", "Button_LBE_Pen_DisappearInk");
    auto& d = w.drawingWidgets().drawing();
    d.changedColor({1, 0, 0, 1});
    userDrag(w.outlet("FuncView_Preview1"), {{60, 100}, {80, 100}, {100, 100}, {120, 100}, {140, 100}, {160, 100}, {180, 100}});
    auto ink = gv().arrayMySSDisappearInkPenObjs_ensure();
    ASSERT_EQ(ink->count(), 1u);
    const auto p = layerPoint(w, 1, {120, 100});
    EXPECT_EQ(qAlpha(layerPixel(w, layerPicture(w), p)), 255);
    for (int i = 0; i < 8; ++i)
        d.timer_SSProcessing_DisappearInkDisplay();
    const int half = qAlpha(layerPixel(w, layerPicture(w), p));
    EXPECT_GT(half, 90);
    EXPECT_LT(half, 160) << "about half way after 8 of 15 ticks";
    for (int i = 0; i < 8; ++i)
        d.timer_SSProcessing_DisappearInkDisplay();
    EXPECT_TRUE(ink->empty()) << "gone after the 16th tick of \"3 Seconds\"";
    EXPECT_EQ(qAlpha(layerPixel(w, layerPicture(w), p)), 0);
}

TEST_F(SplitDrawingWindow, MaskAndSpotlightOverThePanes)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    QWidget* layer = w.outlet("View_DrawObjsLayer");
    const double W = layer->width(), H = layer->height();
    const platform::CGPoint centre{std::trunc(W / 2), std::trunc(H / 2)};
    clickTool(w, "Button_Mask");
    QImage pic = layerPicture(w);
    EXPECT_EQ(layerPixel(w, pic, centre), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(layerPixel(w, pic, {centre.x + 160, centre.y})), 0);
    EXPECT_TRUE(w.outlet("Button_MH_AdjCancel")->isVisible());
    EXPECT_FALSE(w.outlet("Button_Pen")->isEnabled());
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_mask.png");
    // Drag the mask by its body: it follows the pointer.
    const QPoint from(int(centre.x), int(H - centre.y));
    userDrag(layer, {from, from + QPoint(-100, 0), from + QPoint(-200, 0)});
    pic = layerPicture(w);
    EXPECT_EQ(qAlpha(layerPixel(w, pic, {centre.x - 200, centre.y})), 255);
    EXPECT_EQ(qAlpha(layerPixel(w, pic, {centre.x + 100, centre.y})), 0);
    // The cancel control turns it off.
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_MH_AdjCancel")));
    EXPECT_FALSE(gv().isSSLBtnSelected_Mask());
    EXPECT_EQ(qAlpha(layerPixel(w, layerPicture(w), {centre.x - 200, centre.y})), 0);
    EXPECT_TRUE(w.outlet("Button_Pen")->isEnabled());

    clickTool(w, "Button_Highlight");
    pic = layerPicture(w);
    EXPECT_EQ(qAlpha(layerPixel(w, pic, centre)), 0) << "the spotlight's circle is clear";
    EXPECT_EQ(qAlpha(layerPixel(w, pic, {10, 10})), 179) << "the rest darkened";
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_spotlight.png");
    clickTool(w, "Button_Highlight");
    EXPECT_EQ(qAlpha(layerPixel(w, layerPicture(w), {10, 10})), 0);
}

// The snapshot file and a frame of the recording carry the drawing where it lies on the panes.
TEST_F(SplitDrawingWindow, SnapshotAndRecordingCarryTheDrawing)
{
    auto v = std::make_shared<MyVideo2>();
    auto dev = std::make_shared<devices::CaptureDevice>();
    dev->devNode = "synthetic0";
    v->device = dev;
    gv().arraySSVideoDevices_ensure()->append(v);
    SplitScreenWindow w;
    w.controller().makeCaptureSource = [](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
        return std::make_unique<preview::test::FakeCaptureSource>(-1, nullptr, std::chrono::milliseconds(30));
    };
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    gv().pane(1).setIndexOfSelectedSSDevice(1);
    w.controller().func_ChangeSSDevice(1);
    ASSERT_TRUE(waitUntil([&] { return w.controller().ciImageSS_CombineOutput() != nullptr; }));

    clickTool(w, "Button_Shape");
    chooseItem(w, "View_LBtnExpand_Shape", "Button_LBE_Shape_Square");
    w.drawingWidgets().drawing().changedColor({0, 0, 1, 1});
    userDrag(w.outlet("FuncView_Preview4"), {{100, 80}, {160, 120}, {220, 160}});
    clickTool(w, "Button_Shape");
    ASSERT_EQ(gv().arrayMySSObjs_ensure()->count(), 1u);
    QWidget* layer = w.outlet("View_DrawObjsLayer");
    const auto mid = layerPoint(w, 4, {160, 120});
    const int row = layer->height() - int(mid.y), col = int(mid.x);

    for (const char* format : {"2", "0"}) { // PNG, JPEG
        gv().setStrSettings_Snapshot_OutputFormat_Current(format);
        const SnapshotResult r = w.controller().snapshot();
        ASSERT_TRUE(r.written) << r.error;
        cv::Mat back = cv::imread(r.path.string(), cv::IMREAD_COLOR);
        ASSERT_EQ(back.cols, layer->width());
        const cv::Vec3b px = back.at<cv::Vec3b>(row, col);
        EXPECT_GT(px[0], 230) << r.path;
        EXPECT_LT(px[1], 30) << r.path;
        EXPECT_LT(px[2], 30) << r.path;
    }

    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Record")));
    ASSERT_TRUE(w.controller().isRecording());
    const auto start = std::chrono::steady_clock::now();
    waitUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(2); },
              std::chrono::seconds(3));
    w.controller().finishRecording();
    ASSERT_TRUE(w.controller().waitRecordingFinished(std::chrono::seconds(30)));
    const fs::path movie = w.controller().lastRecording();
    ASSERT_TRUE(fs::exists(movie));
    const fs::path frame = dir / "frame.png";
    run("ffmpeg -nostdin -hide_banner -loglevel error -y -sseof -0.5 -i '" + movie.string() + "' -frames:v 1 '" +
        frame.string() + "'");
    cv::Mat picture = cv::imread(frame.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(picture.empty()) << "no frame from " << movie;
    // The movie may be scaled to even sizes: the point in proportion.
    const int fr = row * picture.rows / layer->height(), fc = col * picture.cols / layer->width();
    const cv::Vec3b px = picture.at<cv::Vec3b>(fr, fc);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 60);
    EXPECT_LT(px[2], 60);
    w.close();
}

// Delete in the Split Screen: only files the output panel lists, after the question, into the
// user's Trash with their .trashinfo; a link goes as a link.
TEST_F(SplitDrawingWindow, DeleteKeyMovesListedFilesToTheTrash)
{
    const fs::path out = dir / "out";
    {
        std::ofstream(out / "Snap0001.png") << "one";
        std::ofstream(dir / "outside.txt") << "keep";
    }
    fs::create_symlink(dir / "outside.txt", out / "Link0001.png");
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    clickTool(w, "Button_Output");
    auto* table = w.findChild<QListWidget*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitUntil([&] { return table->count() == 2; }, std::chrono::seconds(5))) << table->count();
    auto rowOf = [&](const QString& name) {
        for (int i = 0; i < table->count(); ++i)
            if (table->item(i)->text().contains(name))
                return i;
        return -1;
    };
    // Answers the question when it shows, by clicking the button with that text. The question is
    // modal, so it has been answered (or never shown) once the key press returns: the caller
    // stops the answer then, and a question that did not show is never answered by a later one.
    auto answer = [&](const QString& text) {
        auto* poll = new QTimer(&w);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove('&') == text) {
                        poll->stop();
                        b->click();
                        return;
                    }
        });
        poll->start(50);
        return poll;
    };
    table->setCurrentRow(rowOf("Snap0001"));
    table->setFocus();
    QTimer* cancel = answer("Cancel");
    QTest::keyClick(&w, Qt::Key_Delete);
    cancel->stop();
    EXPECT_TRUE(fs::exists(out / "Snap0001.png")) << "Cancel leaves the file";

    // The list was read again and selects its newest file, which of the two files written in
    // one second may be either: the user picks the file again.
    table->setCurrentRow(rowOf("Snap0001"));
    QTimer* ok = answer("OK");
    QTest::keyClick(&w, Qt::Key_Backspace, Qt::ControlModifier);
    ok->stop();
    EXPECT_FALSE(fs::exists(out / "Snap0001.png"));
    const fs::path trash = dir / "data" / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / "Snap0001.png"));
    std::ifstream info(trash / "info" / "Snap0001.png.trashinfo");
    std::string text((std::istreambuf_iterator<char>(info)), {});
    EXPECT_NE(text.find("[Trash Info]"), std::string::npos) << text;
    EXPECT_NE(text.find("Path="), std::string::npos) << text;

    // A listed link: the link goes, what it points at stays.
    ASSERT_TRUE(waitUntil([&] { return rowOf("Link0001") >= 0; }, std::chrono::seconds(5)));
    table->setCurrentRow(rowOf("Link0001"));
    QTimer* okLink = answer("OK");
    QTest::keyClick(&w, Qt::Key_Delete);
    okLink->stop();
    EXPECT_FALSE(fs::is_symlink(out / "Link0001.png"));
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
    EXPECT_TRUE(fs::is_symlink(trash / "files" / "Link0001.png"));

    // Plain Backspace and Shift+Delete do nothing.
    {
        std::ofstream(out / "Snap0002.png") << "two";
    }
    w.drawingWidgets().setNeedsDisplay();
    QTest::keyClick(&w, Qt::Key_Backspace);
    QTest::keyClick(&w, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(fs::exists(out / "Snap0002.png"));
}

// The camera's link beside the camera button is seen on the dark tool panel: its picture stands
// out of what it is drawn on, for each kind of link, and the camera button beside it takes a click.
TEST_F(SplitDrawingWindow, TheCamerasLinkIsSeenBesideTheCameraButton)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    QWidget* link = w.outlet("ImageView_DeviceConnect");
    ASSERT_TRUE(link);
    for (int kind : { 0, 1, 2 }) { // USB, the camera's access point, the camera on the user's network
        SCOPED_TRACE(kind);
        w.drawingWidgets().display_LSide_DeviceConnect(kind);
        ASSERT_TRUE(waitUntil([&] { return link->isVisible(); }));
        QCoreApplication::processEvents();
        const QImage shown = w.grab(QRect(link->mapTo(&w, QPoint(0, 0)), link->size())).toImage();
        int darkest = 255, lightest = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const int grey = qGray(shown.pixel(x, y));
                darkest = std::min(darkest, grey);
                lightest = std::max(lightest, grey);
            }
        EXPECT_GT(lightest - darkest, 120)
            << "the link's picture hardly stands out: greys " << darkest << " to " << lightest;
        // Wholly on the panel, beside the camera button, not under the panes.
        const QRect onScreen(link->mapToGlobal(QPoint(0, 0)), link->size());
        QWidget* panel = w.outlet("ViewLSide");
        EXPECT_TRUE(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()).contains(onScreen));
        EXPECT_EQ(QApplication::widgetAt(onScreen.center()), link);
    }
    fs::create_directories("screenshots");
    widget_checks::saveScreenshot(&w, "screenshots/split-camera-link.png");
    clickTool(w, "Button_DeviceConnect");
    for (QWidget* menu : QApplication::topLevelWidgets())
        if (menu != &w && menu->isVisible())
            menu->close();
}

// A maximised window leaves the font panel no room beside it: the panel stands over the panes,
// below their buttons and clear of the side panels, and every button stays where the user's
// pointer reaches it, the output files shown before the font panel or after it.
TEST_F(SplitDrawingWindow, TheFontPanelOverAMaximisedWindowLeavesItsButtonsWithinReach)
{
    auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    SplitScreenWindow w;
    // The panel open, on the screen, over none of the buttons, and a click at each reaches it.
    auto expectWithinReach = [&] {
        QWidget* panel = w.drawingWidgets().fontPanel();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
        // With the title bar and borders a window manager draws (the off-screen platform's are thinner).
        const QRect framed = panel->geometry().marginsAdded(platform::kWindowFrameAllowance);
        EXPECT_TRUE(panel->screen()->availableGeometry().contains(framed));
        std::vector<QWidget*> buttons;
        for (const char* name : { "Button_Settings", "Button_Output", "Button_Snapshot", "Button_Text",
                 "Button_ClearAll", "Button_Menu1", "Button_Menu2" })
            buttons.push_back(w.outlet(name));
        // The output files' buttons, in their own view beside the panes.
        for (const char* name : { "OutputPanel_Open", "OutputPanel_Browse" })
            for (QWidget* b : w.findChildren<QWidget*>(name))
                if (b->isVisible())
                    buttons.push_back(b);
        EXPECT_EQ(buttons.size(), w.outlet("ViewRSide")->isVisible() ? 9u : 7u);
        const auto covered = widget_checks::coveredByPanel(framed, buttons, w);
        EXPECT_TRUE(covered.empty()) << widget_checks::describe(covered);
    };
    w.showMaximized();
    ASSERT_TRUE(waitUntil([&] { return w.frameGeometry() == w.screen()->availableGeometry(); }))
        << "the window is " << text(w.frameGeometry());
    ASSERT_FALSE(w.outlet("ViewRSide")->isVisible());
    clickTool(w, "Button_Text");
    {
        SCOPED_TRACE("the output files closed");
        expectWithinReach();
    }
    clickTool(w, "Button_Output"); // the output files beside the panes
    ASSERT_TRUE(waitUntil([&] { return w.outlet("ViewRSide")->isVisible(); }));
    {
        SCOPED_TRACE("the output files come in while the font panel is open");
        expectWithinReach();
    }
    fs::create_directories("screenshots");
    EXPECT_TRUE(widget_checks::saveScreenScreenshot(&w, "screenshots/split-font-panel-maximised.png"));
    clickTool(w, "Button_Text"); // off: the panel closes
    clickTool(w, "Button_Text");
    {
        SCOPED_TRACE("the output files open before the font panel");
        expectWithinReach();
    }
}

TEST_F(SplitDrawingWindow, TextObjectsFollowTheirTextAndClearAllAsksFirst)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    clickTool(w, "Button_Text");
    ASSERT_TRUE(w.drawingWidgets().fontPanel());
    EXPECT_TRUE(w.drawingWidgets().fontPanel()->isVisible());
    userDrag(w.outlet("FuncView_Preview2"), {{200, 150}});
    ASSERT_EQ(gv().arrayMySSObjs_ensure()->count(), 1u);
    auto text = object(0);
    EXPECT_EQ(text->nObjType, drawing::Text);
    const auto press = layerPoint(w, 2, {200, 150});
    EXPECT_EQ(text->pt_Apex1, (platform::CGPoint{press.x, press.y - 13}));
    auto* field = qobject_cast<QWidget*>(text->textFieldObj.data());
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "Hello");
    EXPECT_GT(text->rect_textFieldObj.size.width, 26);
    EXPECT_EQ(text->rectBoundingBox.size.width, text->rect_textFieldObj.size.width + 20);
    // The font panel's shadow switch applies to the selected characters.
    auto* edit = qobject_cast<QTextEdit*>(field);
    ASSERT_TRUE(edit);
    edit->setFocus();
    edit->selectAll();
    ASSERT_TRUE(widget_checks::userClick(w.drawingWidgets().fontPanel()->shadowBox()));
    QTextCursor at(edit->document());
    at.setPosition(2);
    EXPECT_NE(at.charFormat().textOutline().style(), Qt::NoPen);
    edit->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(gv().arrayMySSObjs_ensure()->count(), 1u) << "a text that is not empty stays";
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_text.png");
    // The text is part of the picture the composition lays over the panes.
    w.drawingWidgets().drawing().publish();
    const auto layers = w.drawingWidgets().drawing().publishedLayers();
    ASSERT_FALSE(layers.empty());
    int inked = 0;
    const auto r = w.drawingWidgets().toView(text->rect_textFieldObj);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            inked += layers[0]->row(y)[x * 4 + 3] > 128;
    EXPECT_GT(inked, 20);

    // Clear all asks; "Cancel" keeps the drawing, "Clear All" removes it and its field.
    auto answer = [](const QString& text) {
        QTimer::singleShot(100, [text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove('&') == text)
                        b->click();
        });
    };
    answer("Cancel");
    clickTool(w, "Button_ClearAll");
    EXPECT_EQ(gv().arrayMySSObjs_ensure()->count(), 1u);
    EXPECT_FALSE(gv().isSSLBtnSelected_Text()) << "the tools go off before the question";
    EXPECT_FALSE(w.drawingWidgets().fontPanel()->isVisible());
    QPointer<QObject> gone = text->textFieldObj;
    answer("Clear All");
    clickTool(w, "Button_ClearAll");
    EXPECT_TRUE(gv().arrayMySSObjs_ensure()->empty());
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }, std::chrono::seconds(5)));
}

TEST_F(SplitDrawingWindow, PanelSlidesOutAndBackAndItsScreenshot)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    // Drawings on the panes with the pen bar open, for the picture.
    clickTool(w, "Button_Shape");
    chooseItem(w, "View_LBtnExpand_Shape", "Button_LBE_Shape_RoundLine");
    userDrag(w.outlet("FuncView_Preview1"), {{120, 80}, {200, 140}, {260, 200}});
    clickTool(w, "Button_Shape"); // off, and on again for the bar
    clickTool(w, "Button_Shape");
    chooseItem(w, "View_LBtnExpand_Shape", "Button_LBE_Shape_SingleArrow");
    userDrag(w.outlet("FuncView_Preview2"), {{60, 200}, {150, 120}, {240, 60}});
    clickTool(w, "Button_Pen");
    w.drawingWidgets().drawing().changedColor({0.1, 0.8, 0.2, 1});
    userDrag(w.outlet("FuncView_Preview3"),
             {{80, 80}, {100, 120}, {130, 90}, {160, 130}, {190, 90}, {220, 130}, {250, 90}});
    gv().setNSSLBtnSelected_GridLines(SSLBtnItem_GridLines_3x3);
    clickTool(w, "Button_GridLines");
    clickTool(w, "Button_Pen");
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_tool_panel.png");
    // With the bar closed by a choice, nothing covers anything.
    chooseItem(w, "View_LBtnExpand_Pen", "Button_LBE_Pen_SmoothPen");
    const auto problems = widget_checks::layoutProblems(&w);
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);

    // The left arrow slides the panel out: the left panes' menu buttons step back to 20.
    QWidget* menu1 = w.outlet("Button_Menu1");
    EXPECT_EQ(menu1->x(), 20 + w.outlet("ViewLSide")->width());
    clickTool(w, "Button_LSide_ArrowLeft");
    ASSERT_TRUE(waitUntil([&] { return !w.outlet("ViewLSide")->isVisible(); }, std::chrono::seconds(5)));
    EXPECT_EQ(menu1->x(), 20);
    EXPECT_TRUE(w.outlet("Button_LSide_ArrowRight")->isVisible());
    clickTool(w, "Button_LSide_ArrowRight");
    ASSERT_TRUE(waitUntil([&] { return w.outlet("ViewLSide")->x() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(menu1->x(), 20 + w.outlet("ViewLSide")->width());
}

// Each tool's option bar, open over four panes, leaves every pane's menu button in sight and
// under the pointer where the user would click it.
TEST_F(SplitDrawingWindow, OptionBarsLeaveThePanesMenuButtonsFree)
{
    const std::pair<const char*, const char*> tools[] = {
        {"Button_Mask", "View_LBtnExpand_Mask"},         {"Button_Highlight", "View_LBtnExpand_Highlight"},
        {"Button_GridLines", "View_LBtnExpand_GridLines"}, {"Button_Shape", "View_LBtnExpand_Shape"},
        {"Button_Pen", "View_LBtnExpand_Pen"},           {"Button_LineOption", "View_LBtnExpand_LineOption"},
    };
    for (const auto& [tool, barName] : tools) {
        SCOPED_TRACE(tool);
        SplitScreenWindow w;
        w.show();
        ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
        QWidget* bar = w.outlet(barName);
        ASSERT_NE(bar, nullptr);
        // A toggle whose bar opens on its second click (the tool is on from the start) is clicked again.
        for (int click = 0; click < 2 && !bar->isVisible(); ++click)
            clickTool(w, tool);
        ASSERT_TRUE(bar->isVisible());
        const QRect barRect(bar->mapTo(&w, QPoint(0, 0)), bar->size());
        for (int n = 1; n <= 4; ++n) {
            QWidget* menu = w.outlet("Button_Menu" + std::to_string(n));
            ASSERT_TRUE(menu->isVisible());
            const QRect menuRect(menu->mapTo(&w, QPoint(0, 0)), menu->size());
            EXPECT_FALSE(menuRect.intersects(barRect)) << "pane " << n;
            EXPECT_EQ(widget_checks::widgetUnderCentre(menu), menu) << "pane " << n;
        }
        // The bar still lies beside the panel, within the window.
        EXPECT_GE(barRect.left(), w.outlet("ViewLSide")->width());
        EXPECT_LE(barRect.bottom(), w.height());
        if (std::string(tool) == "Button_Mask")
            widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_mask_bar.png");
        if (std::string(tool) == "Button_Pen")
            widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_pen_bar.png");
    }
}
