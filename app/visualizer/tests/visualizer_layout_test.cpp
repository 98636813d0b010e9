// The Visualizer window as its user meets it, in each of its states and at its default and its
// minimum size: every shown, enabled button can be clicked where it is drawn and nothing is
// piled on anything else. Buttons are clicked where the user clicks them. A picture of each
// state is kept in the build folder.
#include "core/GlobalVar.h"
#include "core/ModeWindowFrame.h"
#include "core/Resources.h"
#include "core/tests/core_test_support.h"
#include "devices/DeviceWindows.h"
#include "platform/LocalizedStrings.h"
#include "platform/WindowFit.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "preview/PreviewPipeline.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace visualizer;
using widget_checks::describe;
using widget_checks::layoutProblemsAtDefaultAndMinimum;
using widget_checks::userClick;

namespace {

bool waitFor(const std::function<bool()>& done, int seconds = 20)
{
    return platform::processEventsUntil(done, std::chrono::seconds(seconds));
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

preview::FramePtr solidFrame(int w, int h, uint8_t shade, int64_t ptsUs)
{
    auto f = std::make_shared<preview::Frame>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->row(y) + 4 * x;
            p[0] = uint8_t(x * 255 / w), p[1] = shade, p[2] = uint8_t(y * 255 / h), p[3] = 255;
        }
    f->timing.ptsUs = ptsUs;
    return f;
}

// A window with a live picture, its folders in a temporary home, its camera linked.
struct Shown {
    TempHome home;
    preview::PreviewSettings settings;
    preview::PreviewPipeline pipeline{[this] { return settings; }, preview::PreviewHooks{}, false};
    std::unique_ptr<VisualizerWindow> window;

    Shown()
    {
        platform::testApplication();
        // The program's own texts, as the user reads them.
        std::string error;
        EXPECT_TRUE(platform::LocalizedStrings::shared().loadFile(resourcesFolder() / "strings" / "en.strings", &error)) << error;
        auto& gv = GlobalVar::sharedInstance();
        for (const char* folder : {"Output", "Temp", "StopMotion"})
            fs::create_directories(home.root() / folder);
        gv.setStringOfPath_Output((home.root() / "Output").string());
        gv.setStringOfPath_SharedPublicTemp((home.root() / "Temp").string());
        gv.setStringOfPath_SharedPublicStopMotion((home.root() / "StopMotion").string());
        gv.setStrSettings_Recording_EnableMicrophone_Current("0");
        gv.setStrSettings_Recording_OutputFormat_Current("1");
        gv.setStrSettings_Recording_VideoQuality_Current("1");
        gv.setStrSettings_StopMotion_OutputFormat_Current("1");
        gv.setStrSettings_StopMotion_VideoQuality_Current("1");
        gv.setNConnectionType(0);
        gv.setRectWindowPos({});
        settings.mainFormatWidth = settings.areaWidth = 640;
        settings.mainFormatHeight = settings.areaHeight = 480;
        window = std::make_unique<VisualizerWindow>();
        window->move(0, 0);
        window->show();
        window->controller().viewDidLoad();
        pipeline.deliverFrame(solidFrame(640, 480, 90, 0));
        EXPECT_TRUE(pipeline.drain(std::chrono::seconds(10)));
        window->capture().attachPreview(&pipeline);
        // The camera is linked: the tools and the bottom panel are on.
        window->controller().display_LSide_DeviceConnect();
        window->controller().enable_Most_Button_LSide();
        window->controller().enable_ButtonInViewBSide();
        settle();
    }
    ~Shown()
    {
        window->capture().attachPreview(nullptr);
        window->close();
        window.reset();
        resetShellState();
    }
    QWidget* outlet(const char* name) { return window->outlet(name); }
    // Lets the panels end their slides, as they have by the time a user clicks.
    void settle()
    {
        ::settle();
        EXPECT_TRUE(waitFor([&] {
            auto& slide = window->capture().panelSlide();
            for (const char* panel : {"View_BSide_Expand", "View_RSide", "View_LSide", "View_StopMotionThumb"})
                if (slide.sliding(outlet(panel)))
                    return false;
            return true;
        }));
        ::settle();
    }
    bool shown(const char* name) { return outlet(name)->isVisible(); }
    // The controller fits the picture to the size it was told the picture area has: the size
    // the area has now.
    bool controllerKnowsTheArea()
    {
        const QSize clip = outlet("ClipView_RenderPreview_Visualizer")->size();
        auto& c = window->controller();
        return c.nCurrent_ClipViewW_Visualizer.load() == clip.width() && c.nCurrent_ClipViewH_Visualizer.load() == clip.height();
    }
    // Checks the window at both sizes and keeps its picture.
    void check(const std::string& state)
    {
        settle();
        widget_checks::saveScreenshot(window.get(), std::string(SCREENSHOT_DIR) + "/visualizer-" + state + ".png");
        const auto problems = layoutProblemsAtDefaultAndMinimum(window.get());
        EXPECT_TRUE(problems.empty()) << state << ":\n" << describe(problems);
    }
    void choose(const char* function)
    {
        if (!shown("View_BSide_Expand")) {
            ASSERT_TRUE(userClick(outlet("Button_BSideExpand")));
        }
        ASSERT_TRUE(waitFor([&] { return shown("View_BSide_Expand"); }));
        settle();
        ASSERT_TRUE(userClick(outlet(function))) << function << " is not under its own centre";
        settle();
    }
};

} // namespace

TEST(VisualizerLayout, IdleWindowAndItsOutputPanel)
{
    Shown s;
    EXPECT_GE(s.window->width(), s.window->minimumWidth());
    s.check("idle");
    // The output panel opens from its arrow and takes its room from the picture; closed, the
    // picture has the room again.
    const int pictureWidth = s.outlet("ScrollView_RenderPreview_Visualizer")->width();
    ASSERT_TRUE(userClick(s.outlet("Button_RSide_ArrowLeft")));
    ASSERT_TRUE(waitFor([&] { return s.shown("View_RSide"); }));
    s.settle();
    EXPECT_LT(s.outlet("ScrollView_RenderPreview_Visualizer")->width(), pictureWidth);
    EXPECT_TRUE(waitFor([&] { return s.controllerKnowsTheArea(); }));
    s.check("output-panel");
    ASSERT_TRUE(userClick(s.outlet("Button_RSide_ArrowRight")));
    ASSERT_TRUE(waitFor([&] { return !s.shown("View_RSide"); }));
    s.settle();
    EXPECT_EQ(s.outlet("ScrollView_RenderPreview_Visualizer")->width(), pictureWidth);
    EXPECT_TRUE(waitFor([&] { return s.controllerKnowsTheArea(); }));
}

// The output panel takes room from the picture and the bottom plate moves with the picture's
// middle: the open function chooser goes with its button, as a pop-up stays by what opened it.
TEST(VisualizerLayout, TheFunctionChooserStaysAboveItsButtonWhenTheOutputPanelOpensOrCloses)
{
    Shown s;
    QWidget* chooser = s.outlet("View_BSide_Expand");
    QWidget* button = s.outlet("Button_BSideExpand");
    auto onScreen = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    ASSERT_TRUE(userClick(button));
    ASSERT_TRUE(waitFor([&] { return s.shown("View_BSide_Expand"); }));
    for (const char* arrow : {"Button_RSide_ArrowLeft", "Button_RSide_ArrowRight"}) {
        s.settle();
        ASSERT_TRUE(userClick(s.outlet(arrow))) << arrow << " is not under its own centre";
        s.settle();
        ASSERT_TRUE(s.shown("View_BSide_Expand")) << arrow;
        const QRect c = onScreen(chooser), b = onScreen(button);
        EXPECT_EQ(c.right(), b.right()) << arrow << ": the chooser's right edge is not over its button's";
        EXPECT_LT(c.bottom(), b.top()) << arrow << ": the chooser is not above its button";
    }
    s.check("function-chooser-after-output-panel");
}

TEST(VisualizerLayout, TheFunctionChooserReachesEveryFunctionAndBack)
{
    Shown s;
    ASSERT_TRUE(userClick(s.outlet("Button_BSideExpand")));
    ASSERT_TRUE(waitFor([&] { return s.shown("View_BSide_Expand"); }));
    s.check("function-chooser");
    for (const char* f : {"Button_FuncExpand_Record", "Button_FuncExpand_StopMotion", "Button_FuncExpand_DocumentCrop",
                          "Button_FuncExpand_Snapshot"}) {
        s.choose(f);
        EXPECT_EQ(static_cast<KlemAnswerButton*>(s.outlet(f))->buttonState(), 3u) << f;
    }
    EXPECT_EQ(s.window->capture().modes().current(), kSnapshot);
    EXPECT_TRUE(s.shown("Button_Snapshot"));
}

TEST(VisualizerLayout, ANoticeNeverCoversTheOpenFunctionChooser)
{
    // A lost camera's notice sits low over the picture, where the open chooser's last row lies.
    Shown s;
    ASSERT_TRUE(userClick(s.outlet("Button_BSideExpand")));
    ASSERT_TRUE(waitFor([&] { return s.shown("View_BSide_Expand"); }));
    s.window->showStatus("Device: Desk Cam — Connection Error! The camera stopped sending pictures.", "Reconnect", [] {});
    s.settle();
    s.check("function-chooser-over-notice");
    s.choose("Button_FuncExpand_Record");
    EXPECT_EQ(s.window->capture().modes().current(), kRecord);
}

TEST(VisualizerLayout, RecordingShowsItsTimerAndStops)
{
    Shown s;
    s.choose("Button_FuncExpand_Record");
    EXPECT_TRUE(s.shown("View_RecordingDuration"));
    EXPECT_EQ(static_cast<QLabel*>(s.outlet("Label_RecordingDuration"))->text().toStdString(), "00:00:00");
    s.check("record");
    // Settings a recording can be made with (a start that cannot record is told at once).
    auto& gv = GlobalVar::sharedInstance();
    gv.setStrSettings_Recording_OutputFormat_Current("1");
    gv.setStrSettings_Recording_VideoQuality_Current("1");
    gv.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    gv.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
    ASSERT_TRUE(userClick(s.outlet("Button_Record")));
    ASSERT_TRUE(waitFor([&] { return s.shown("Button_StopRecord"); }));
    // The time label is big enough for its text.
    auto* time = static_cast<QLabel*>(s.outlet("Label_RecordingDuration"));
    EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance("00:00:00"));
    EXPECT_GE(time->height(), time->fontMetrics().height());
    s.check("recording");
    ASSERT_TRUE(userClick(s.outlet("Button_StopRecord")));
    ASSERT_TRUE(s.window->capture().recorder().waitUntilFinished(std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return s.shown("Button_Record"); }));
}

TEST(VisualizerLayout, StopMotionStripCounterExitAndTheExportDialog)
{
    Shown s;
    s.choose("Button_FuncExpand_StopMotion");
    ASSERT_TRUE(waitFor([&] { return s.shown("View_StopMotionThumb"); }));
    // The strip takes its room from the picture, which is fitted to what is left.
    EXPECT_TRUE(waitFor([&] { return s.controllerKnowsTheArea(); }));
    EXPECT_LE(s.outlet("ScrollView_RenderPreview_Visualizer")->geometry().bottom(), s.outlet("View_StopMotionThumb")->y());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(userClick(s.outlet("Button_StopMotion_Capture")));
        ASSERT_TRUE(waitFor([&] { return s.window->capture().waitForStopMotion(std::chrono::milliseconds(0)); }));
    }
    ASSERT_TRUE(waitFor([&] { return s.window->capture().stripView().count() == 3; }));
    EXPECT_EQ(static_cast<QLabel*>(s.outlet("Label_StopMotion_Counting"))->text().toStdString(), "3 / 3");
    // The strip, the counter and the exit stand clear of each other and of the bottom plate.
    const QRect strip = s.outlet("View_StopMotionThumb")->geometry();
    for (const char* over : {"View_StopMotion_Counting", "Button_StopMotion_Exit", "View_BSide"})
        EXPECT_FALSE(s.outlet(over)->geometry().intersects(strip)) << over;
    s.check("stop-motion");

    ASSERT_TRUE(userClick(s.outlet("Button_StopMotion_Export")));
    ASSERT_TRUE(waitFor([&] { return s.shown("View_StopMotion_ExportDialog"); }));
    // Everything in the dialog stands inside it.
    const QRect dialog = s.outlet("View_StopMotion_ExportDialog")->rect();
    for (const char* part : {"Label_StopMotion_ExportTitle", "Label_StopMotion_ExportDescription", "Label_FPS", "PopUpButton_FPS",
                             "Button_StopMotionExport_Cancel", "Button_StopMotionExport_Export"})
        EXPECT_TRUE(dialog.contains(s.outlet(part)->geometry())) << part;
    s.check("stop-motion-export-dialog");
    ASSERT_TRUE(userClick(s.outlet("Button_StopMotionExport_Cancel")));
    ASSERT_TRUE(waitFor([&] { return !s.shown("View_StopMotion_ExportDialog"); }));

    // The progress plate of an export, as the export shows it.
    s.outlet("View_StopMotion_ExportProcessing")->show();
    s.check("stop-motion-export-progress");
    s.outlet("View_StopMotion_ExportProcessing")->hide();

    ASSERT_TRUE(userClick(s.outlet("Button_StopMotion_Exit")));
    ASSERT_TRUE(waitFor([&] { return s.window->capture().modes().current() == kSnapshot; }));
    ASSERT_TRUE(waitFor([&] { return !s.shown("View_StopMotionThumb"); }));
}

TEST(VisualizerLayout, DocumentCropFunction)
{
    Shown s;
    s.choose("Button_FuncExpand_DocumentCrop");
    EXPECT_TRUE(s.shown("Button_DocumentCrop_Capture"));
    s.check("document-crop");
    // The multi-page switch stands on a plate of its own size: an even rim all round, and
    // wherever the user points on the plate there is the switch or the plate, nothing beside it.
    {
        QWidget* plate = s.outlet("View_Doc_MultiPageScan");
        QWidget* button = s.outlet("Button_DocMultiPageScanMode");
        ASSERT_TRUE(plate->isVisible() && button->isVisible());
        const QRect b = button->geometry();
        const int left = b.left(), top = b.top(), right = plate->width() - 1 - b.right(), bottom = plate->height() - 1 - b.bottom();
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_EQ(left, right);
        EXPECT_EQ(top, bottom);
        EXPECT_EQ(left, top);
        EXPECT_LT(left, b.width() / 4) << "the plate is wider than its switch";
        EXPECT_EQ(widget_checks::widgetUnderCentre(button), button);
        const QWidget* background = s.outlet("Label_Doc_MultiPageScan");
        for (int y = 1; y < plate->height(); y += 4)
            for (int x = 1; x < plate->width(); x += 4) {
                QWidget* hit = QApplication::widgetAt(plate->mapToGlobal(QPoint(x, y)));
                EXPECT_TRUE(hit == plate || hit == background || hit == button || button->isAncestorOf(hit))
                    << "at " << x << "," << y << " of the plate: " << (hit ? hit->objectName().toStdString() : "nothing");
            }
    }
    // The saving plate of a multi-page document, as the saving shows it.
    s.outlet("View_DocMultiPageSaving")->show();
    s.check("document-saving");
    // Its text, then the four export threads' bars, each on a row of its own with room between
    // them, the same width, then Cancel, clickable where it is drawn; all inside the plate.
    {
        QWidget* plate = s.outlet("View_DocMultiPageSaving");
        const QRect text = s.outlet("Label_Export")->geometry();
        const QRect cancel = s.outlet("Button_DocMultiPageSaving_Cancel")->geometry();
        EXPECT_TRUE(plate->rect().contains(text));
        EXPECT_TRUE(plate->rect().contains(cancel));
        EXPECT_EQ(widget_checks::widgetUnderCentre(s.outlet("Button_DocMultiPageSaving_Cancel")),
                  s.outlet("Button_DocMultiPageSaving_Cancel"));
        QRect above = text;
        for (const char* name : {"ProgressIndicator_DocMultiPageSaving01", "ProgressIndicator_DocMultiPageSaving02",
                                 "ProgressIndicator_DocMultiPageSaving03", "ProgressIndicator_DocMultiPageSaving04"}) {
            QWidget* bar = s.outlet(name);
            const QRect r = bar->geometry();
            EXPECT_TRUE(bar->isVisible()) << name;
            EXPECT_TRUE(plate->rect().contains(r)) << name;
            EXPECT_GE(r.height(), 10) << name << " is a hairline";
            EXPECT_GE(r.top() - above.bottom() - 1, r.height()) << name << " is pressed against what is above it";
            EXPECT_EQ(r.width(), s.outlet("ProgressIndicator_DocMultiPageSaving01")->width()) << name;
            EXPECT_EQ(widget_checks::widgetUnderCentre(bar), bar) << name;
            above = r;
        }
        EXPECT_GE(cancel.top() - above.bottom() - 1, above.height()) << "Cancel is pressed against the last bar";
    }
    s.outlet("View_DocMultiPageSaving")->hide();
    // Multi-page scanning on: the switch's note stands centred over the switch, just above the
    // bottom plate, as the window lays it out and as the controller places it after a resize.
    ASSERT_TRUE(userClick(s.outlet("Button_DocMultiPageScanMode")));
    ASSERT_TRUE(waitFor([&] { return s.shown("View_DocRSide_MultiPageScan"); }));
    for (const char* when : {"laid out", "after a resize"}) {
        SCOPED_TRACE(when);
        s.settle();
        const QRect note = s.outlet("Label_Doc_MultiPageScan_Tooltip")->geometry();
        const QRect plate = s.outlet("View_Doc_MultiPageScan")->geometry();
        EXPECT_LE(std::abs((note.left() + note.right()) - (plate.left() + plate.right())), 1);
        EXPECT_EQ(note.bottom() + 1 + 5, s.outlet("View_BSide")->y());
        s.window->controller().mainViewWindowDidEndLiveResize();
    }
    s.check("document-multipage");
    ASSERT_TRUE(userClick(s.outlet("Button_DocMultiPageScanMode"))); // no pages: the mode goes off
    ASSERT_TRUE(waitFor([&] { return !s.shown("View_DocRSide_MultiPageScan"); }));
}

TEST(VisualizerLayout, EveryModeButtonIsOnAndTheTooltipsSayWhatTheyDo)
{
    Shown s;
    s.window->controller().enable_MenuVisualizer();
    s.window->controller().setupTooltips_Enable();
    for (const char* b : {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode",
                          "Button_Menu_Visualizer"}) {
        EXPECT_TRUE(s.outlet(b)->isEnabled()) << b;
        EXPECT_EQ(s.outlet(b)->toolTip().indexOf("Not available in this version"), -1) << b;
    }
}

TEST(VisualizerLayout, TheCameraButtonOpensTheConnectionChooser)
{
    Shown s;
    ASSERT_TRUE(userClick(s.outlet("Button_DeviceConnect")));
    devices::SelectConnectionWindow* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto open = s.window->findChildren<devices::SelectConnectionWindow*>();
        chooser = open.isEmpty() ? nullptr : open.front();
        return chooser && chooser->isVisible();
    }));
    chooser->move(s.window->geometry().right() + 20, 0); // its own place on the test screen
    s.settle();
    const auto problems = layoutProblemsAtDefaultAndMinimum(chooser);
    EXPECT_TRUE(problems.empty()) << describe(problems);
    widget_checks::saveScreenshot(chooser, std::string(SCREENSHOT_DIR) + "/connection-chooser.png");
    chooser->close();
}

TEST(VisualizerLayout, ALostCameraIsToldWithAWayToReconnect)
{
    Shown s;
    bool reconnect = false;
    s.window->showStatus("Device: Desk Cam — Connection Error!", "Reconnect", [&] { reconnect = true; });
    s.check("camera-lost");
    auto* action = s.window->findChild<QWidget*>("Button_StatusLine_Action");
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(userClick(action));
    ASSERT_TRUE(waitFor([&] { return reconnect; }));
    EXPECT_FALSE(s.window->findChild<QWidget*>("View_StatusLine")->isVisible());
}

TEST(VisualizerLayout, TheWindowKeepsItsSizeAndPlaceForTheNextRun)
{
    QSize saved;
    {
        Shown s;
        s.window->resize(1180, 790);
        s.settle();
        s.window->close();
        saved = s.window->size();
        GlobalVar::sharedInstance().setRectWindowPos({}); // a new run knows no earlier mode window
        VisualizerWindow next;
        EXPECT_EQ(next.size(), saved);
        // The next mode window of that run opens where this one stands, though it never moved.
        EXPECT_EQ(lastModeWindowFrame(), std::optional<QRect>(next.geometry()));
    }
    GlobalVar::sharedInstance().setRectWindowPos({});
}

// Every control of the window, the icon-only ones included (the function chooser, the camera
// link, the panels' arrows, the tool buttons), has a name a screen reader or an automation tool
// finds, with tooltips on and off.
TEST(VisualizerLayout, EveryControlHasAnAccessibleName)
{
    Shown s;
    for (bool tooltips : {false, true}) {
        SCOPED_TRACE(tooltips ? "tooltips on" : "tooltips off");
        if (tooltips)
            s.window->controller().setupTooltips_Enable();
        else
            s.window->controller().setupTooltips_Disable();
        const auto unnamed = widget_checks::unnamedControls(s.window.get());
        EXPECT_TRUE(unnamed.empty()) << describe(unnamed);
    }
    s.check("named-controls");
}

// On a 1920 x 1080 and on a 1280 x 720 screen, the window at the size it opens with there shows
// every tool of its left panel whole in the panel, with no scroll bar between the user and Text
// or Clear All, and a click at a tool's centre reaches that tool.
TEST(VisualizerLayout, EveryToolOfTheLeftPanelIsInSightOnLargeAndSmallScreens)
{
    Shown s;
    auto* scroll = qobject_cast<QScrollArea*>(s.outlet("ScrollView_LSideFuncBtn"));
    ASSERT_NE(scroll, nullptr);
    const QSize opening = s.window->size();
    const char* tools[] = {"Button_PIP",    "Button_Mask",  "Button_Highlight", "Button_GridLines",   "Button_Select",
                           "Button_Move",   "Button_Shape", "Button_Pen",       "Button_Eraser",      "Button_LineOption",
                           "Button_ColorOption", "Button_Text", "Button_ClearAll"};
    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 720)}) {
        const std::string at = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        const QSize size = platform::fittedWindowSize(opening, s.window->minimumSize(), QRect(QPoint(0, 0), screen),
                                                      platform::kWindowFrameAllowance);
        s.window->resize(size);
        ASSERT_TRUE(waitFor([&] { return s.window->size() == size; })) << at;
        s.settle();
        const QRect sight(scroll->viewport()->mapTo(s.window.get(), QPoint(0, 0)), scroll->viewport()->size());
        for (const char* name : tools) {
            QWidget* tool = s.outlet(name);
            ASSERT_TRUE(tool->isVisible()) << at << ": " << name;
            const QRect r(tool->mapTo(s.window.get(), QPoint(0, 0)), tool->size());
            EXPECT_TRUE(sight.contains(r)) << at << ": " << name << " is cut by the panel";
            EXPECT_EQ(widget_checks::widgetUnderCentre(tool), tool) << at << ": " << name;
            // Its icon and a line of its name fit.
            EXPECT_GE(tool->height(), QFontMetrics(tool->font()).height() + 4) << at << ": " << name;
        }
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << at;
        widget_checks::saveScreenshot(s.window.get(), std::string(SCREENSHOT_DIR) + "/visualizer-tools-" + at + ".png");
    }
    // The pen colour shows on its two swatches while the tools are on, and on nothing while
    // they are off; the colour well that holds it is never a control of its own.
    struct Case {
        bool toolsOn;
        bool swatches;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        if (c.toolsOn)
            s.window->controller().enable_Most_Button_LSide();
        else
            s.window->controller().disable_Most_Button_LSide();
        s.settle();
        const std::string state = c.toolsOn ? "tools on" : "tools off";
        EXPECT_FALSE(s.shown("ColorWell_ColorOption")) << state;
        EXPECT_EQ(s.shown("TextField_ColorOptionL1"), c.swatches) << state;
        EXPECT_EQ(s.shown("TextField_ColorOptionL2"), c.swatches) << state;
    }
}
