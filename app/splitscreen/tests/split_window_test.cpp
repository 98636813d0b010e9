// The Split Screen window as its user meets it: every arrangement reached by clicking the layout
// button, panes placed where the layout puts them, no control covered, a picture opened in a
// pane, its close button, a camera loss notice, and the record button's rule. A picture of every
// arrangement goes to the build folder.
#include "FakeCaptureSource.h"
#include "WaitUntil.h"
#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "devices/DeviceWindows.h"
#include "devices/DeviceRecords.h"
#include "platform/LocalizedStrings.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "preview/DropImageView.h"
#include "settings/KlemAnswerButton.h"
#include "splitscreen/SplitScreenWindow.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QLabel>
#include <QListWidget>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace splitscreen;
namespace fs = std::filesystem;

namespace {


struct SplitWindow : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        platform::testApplication();
        dir = fs::temp_directory_path() / ("split-window-" + std::to_string(getpid()));
        fs::create_directories(dir);
        auto& g = GlobalVar::sharedInstance();
        g.setNSplitMode(32);
        g.setNConnectionType(0);
        g.arraySSVideoDevices_ensure()->removeAll();
    }
    void TearDown() override { fs::remove_all(dir); }
};

QRect globalRect(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

TEST_F(SplitWindow, EveryArrangementByTheLayoutButton)
{
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    const QRect area = w.paneArea();
    // Clicking the layout button steps through the six arrangements and back.
    for (int64_t mode : {33, 48, 49, 64, 65, 32}) {
        ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Shuffle")));
        QApplication::processEvents();
        SCOPED_TRACE("mode " + std::to_string(mode));
        EXPECT_EQ(GlobalVar::sharedInstance().nSplitMode(), mode);
        const PaneFrames frames = paneFrames(mode, area.width(), area.height() + kTopBand);
        for (int n = 1; n <= kMaxPanes; ++n) {
            QWidget* pane = w.outlet("FuncView_Preview" + std::to_string(n));
            EXPECT_EQ(pane->isVisible(), frames[size_t(n - 1)].has_value()) << "pane " << n;
            if (!frames[size_t(n - 1)])
                continue;
            const auto& f = *frames[size_t(n - 1)];
            // Bottom-left frame against the widget's top-left geometry.
            EXPECT_EQ(pane->x(), int(std::lround(f.origin.x)));
            EXPECT_EQ(pane->y() + pane->height(), area.bottom() + 1 - int(std::lround(f.origin.y)));
            EXPECT_EQ(pane->width(), int(std::lround(f.size.width)));
            // The menu button sits in the pane's top-left corner, beside the tool panel in the
            // panes along the left edge, and reacts to a click there.
            QWidget* menu = w.outlet("Button_Menu" + std::to_string(n));
            const int panel = paneAtLeftEdge(n, mode) ? w.outlet("ViewLSide")->width() : 0;
            EXPECT_EQ(menu->pos(), QPoint(20 + panel, 20));
            EXPECT_EQ(widget_checks::widgetUnderCentre(menu), menu);
        }
        const auto problems = widget_checks::layoutProblems(&w);
        EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
        widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_layout_" + std::to_string(mode) + ".png");
    }
}

TEST_F(SplitWindow, PictureInAPaneCloseButtonAndCameraLoss)
{
    // One USB camera (pane 1) whose source goes away after a while.
    auto& g = GlobalVar::sharedInstance();
    auto v = std::make_shared<MyVideo2>();
    auto d = std::make_shared<devices::CaptureDevice>();
    d->devNode = "synthetic0";
    v->device = d;
    g.arraySSVideoDevices_ensure()->append(v);

    SplitScreenWindow w;
    std::atomic<bool> unplug{false};
    w.controller().makeCaptureSource = [&](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
        // Ten pictures a second: pane 1 paces the composed recording, and fewer frames keep the
        // encoder from falling behind on a loaded machine.
        return std::make_unique<preview::test::FakeCaptureSource>(-1, nullptr, std::chrono::milliseconds(100));
    };
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));

    // A picture in pane 2 through the pane's Open Image event.
    const fs::path picture = dir / "teal.png";
    ASSERT_TRUE(cv::imwrite(picture.string(), cv::Mat(300, 400, CV_8UC3, cv::Scalar(160, 128, 0))));
    g.pane(2).setStringOfOpenImage(picture.string());
    platform::NotificationCenter::defaultCenter().post("event_OpenImage2");
    auto* image2 = static_cast<QLabel*>(w.outlet("ImageView_Preview2"));
    ASSERT_TRUE(waitUntil([&] { return !image2->pixmap().isNull(); }));
    EXPECT_EQ(g.pane(2).nStatus_Preview(), preview::kPanePicture);
    QWidget* cancel2 = w.outlet("Button_Cancel2");
    EXPECT_TRUE(cancel2->isVisible());
    EXPECT_FALSE(w.outlet("Button_Cancel1")->isVisible()); // pane 1 never has one

    // Pane 1's camera through the device event, as the pane's device pop-up posts it.
    g.pane(1).setIndexOfSelectedSSDevice(1);
    platform::NotificationCenter::defaultCenter().post("event_ChangeSSDevice1");
    auto* image1 = static_cast<QLabel*>(w.outlet("ImageView_Preview1"));
    ASSERT_TRUE(waitUntil([&] { return !image1->pixmap().isNull(); }));
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_camera_and_picture.png");
    auto problems = widget_checks::layoutProblems(&w);
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);

    // Recording needs pane 1's camera: here it starts, and Stop replaces Record.
    g.setStringOfPath_Output(dir.string());
    g.setStrSettings_Recording_OutputFormat_Current("1");
    g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    g.setStrSettings_Recording_EnableMicrophone_Current("0");
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Record")));
    EXPECT_TRUE(w.outlet("Button_StopRecord")->isVisible());
    EXPECT_FALSE(w.outlet("Button_Snapshot")->isEnabled());
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_recording.png");
    // Stopped before its first picture a recording leaves no file; a loaded machine may take a
    // while to compose it.
    ASSERT_TRUE(waitUntil([&] { return w.controller().recordingHasPictures(); }));
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_StopRecord")));
    EXPECT_TRUE(w.outlet("Button_Record")->isVisible());
    ASSERT_TRUE(w.controller().waitRecordingFinished(std::chrono::seconds(30)));

    // Closing pane 2 by its button empties it.
    ASSERT_TRUE(widget_checks::userClick(cancel2));
    ASSERT_TRUE(waitUntil([&] { return image2->pixmap().isNull(); }));
    EXPECT_EQ(g.pane(2).nStatus_Preview(), preview::kPaneEmpty);
    EXPECT_FALSE(cancel2->isVisible());

    // Pane 1's camera goes away: its notice shows over the pane.
    w.controller().paneLost(1, "disconnected");
    QWidget* notice = w.outlet("Label_Notice1");
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(static_cast<QLabel*>(notice)->text(), "Camera disconnected");
    EXPECT_TRUE(globalRect(w.outlet("FuncView_Preview1")).contains(globalRect(notice)));
    // The pane stays empty: a frame its render queue finished as the camera went is not shown.
    ASSERT_TRUE(w.controller().pane(1).drain(std::chrono::seconds(10)));
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainThread::post([ran] { *ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran->load(); }));
    EXPECT_TRUE(image1->pixmap().isNull()) << "pane 1 shows a picture after its camera was lost";
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_camera_lost.png");

    // With pane 1 empty the record button says why nothing happens.
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Record")));
    EXPECT_FALSE(w.lastMessage().empty());
    EXPECT_TRUE(w.outlet("Label_Message")->isVisible());
}

TEST_F(SplitWindow, TooltipsSelectionStripAndOutputFiles)
{
    auto& g = GlobalVar::sharedInstance();
    g.setStrSettings_General_ShowTooltip_Current("0");
    g.setStringOfPath_Output(dir.string());
    SplitScreenWindow w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    EXPECT_TRUE(w.outlet("Button_Shuffle")->toolTip().isEmpty());
    // The General page turns tooltips on: they show at once, missing keys as the key itself.
    g.setStrSettings_General_ShowTooltip_Current("1");
    platform::NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Tooltip");
    ASSERT_TRUE(waitUntil([&] { return !w.outlet("Button_Shuffle")->toolTip().isEmpty(); }));
    EXPECT_EQ(w.outlet("Button_Snapshot")->toolTip().toStdString(), platform::tr("Tooltip_Snapshot"));
    EXPECT_EQ(w.outlet("Button_Shuffle")->toolTip().toStdString(), platform::tr("Switch"));
    EXPECT_EQ(w.outlet("Button_Menu3")->toolTip(), w.outlet("Button_Menu1")->toolTip());

    // A click in pane 2 selects it: its title strip takes the selected colour.
    EXPECT_EQ(w.selectedPane(), 1);
    ASSERT_TRUE(widget_checks::userClickAt(w.outlet("FuncView_Preview2"), QPoint(200, 200)));
    EXPECT_EQ(w.selectedPane(), 2);
    EXPECT_NE(w.outlet("TextField_Preview2_bg")->styleSheet().indexOf("0, 255, 230"), -1);
    EXPECT_EQ(w.outlet("TextField_Preview1_bg")->styleSheet().indexOf("0, 255, 230"), -1);

    // A snapshot of the (empty) panes lands in the output folder and in the Files panel.
    g.setStrSettings_Snapshot_OutputFormat_Current("2");
    g.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Split");
    g.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Snapshot")));
    ASSERT_TRUE(waitUntil([&] { return !w.lastOutput().empty(); }));
    EXPECT_EQ(w.lastOutput().filename(), "Split0000.png");
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Output")));
    QWidget* panel = w.outlet("ViewRSide");
    ASSERT_TRUE(panel->isVisible());
    auto problems = widget_checks::layoutProblems(&w);
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_output_panel.png");
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Output")));
    EXPECT_FALSE(panel->isVisible());
}

// No camera found: the finder closes without one, the tool panel shows the camera off and its
// drawing tools, the panes' menus and the bottom panel do not take clicks; the camera button opens
// the connection chooser, and a choice there opens the finder again.
TEST_F(SplitWindow, WithoutACameraTheToolsRestAndTheChooserSearchesAgain)
{
    auto& g = GlobalVar::sharedInstance();
    auto& hooks = VisualizerHooks::shared().devices;
    const DeviceHooks saved = hooks;
    int finderShown = 0;
    hooks.func_EnterFindDevices2UI = [&](QWidget* window) {
        EXPECT_NE(window, nullptr);
        ++finderShown;
        g.setIsFindDevicesFinish(true); // the user closes the finder without a camera
    };
    struct Restore {
        DeviceHooks& hooks;
        DeviceHooks saved;
        ~Restore() { hooks = saved; }
    } restore{hooks, saved};

    SplitScreenWindow w;
    auto& c = w.controller();
    c.deviceHooks = {};
    c.deviceHooks.discoveryResults = [] { return DiscoveryResults{}; };
    c.finderTiming.finderDelay = c.finderTiming.poll = c.finderTiming.settle = std::chrono::milliseconds(10);
    w.show();
    ASSERT_TRUE(waitUntil([&] { return c.connectionState() == ConnectionState::Disconnected; }));
    EXPECT_EQ(finderShown, 1);
    QApplication::processEvents();

    EXPECT_TRUE(w.outlet("Button_DeviceDisconnect")->isVisible());
    EXPECT_FALSE(w.outlet("Button_DeviceConnect")->isVisible());
    for (const char* tool : {"Button_Mask", "Button_Highlight", "Button_GridLines", "Button_Select", "Button_Move",
                             "Button_Shape", "Button_Pen", "Button_Text", "Button_Eraser", "Button_LineOption",
                             "Button_ColorOption", "Button_ClearAll"})
        EXPECT_FALSE(w.outlet(tool)->isEnabled()) << tool;
    EXPECT_FALSE(w.outlet("TextField_ColorOption1")->isVisible());
    // A click on the pen selects nothing; the layout button and pane 1's menu do not react.
    auto* pen = static_cast<KlemAnswerButton*>(w.outlet("Button_Pen"));
    widget_checks::userClick(pen);
    EXPECT_NE(pen->buttonState(), AnswerButtonStateSelected);
    widget_checks::userClick(w.outlet("Button_Shuffle"));
    EXPECT_EQ(g.nSplitMode(), 32);
    EXPECT_FALSE(w.outlet("Button_Menu1")->isEnabled());
    EXPECT_FALSE(w.outlet("Button_Snapshot")->isEnabled());
    widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_no_camera.png");

    // The camera button: the chooser, and a choice there searches again.
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_DeviceDisconnect")));
    devices::SelectConnectionWindow* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto open = w.findChildren<devices::SelectConnectionWindow*>();
        chooser = open.isEmpty() ? nullptr : open.front();
        return chooser && chooser->isVisible();
    }));
    widget_checks::saveScreenshot(chooser, std::string(SCREENSHOT_DIR) + "/split_connection_chooser.png");
    const auto problems = widget_checks::layoutProblems(chooser);
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
    QPointer<devices::SelectConnectionWindow> watched(chooser);
    ASSERT_TRUE(widget_checks::userClick(chooser->findChild<QWidget*>("Button_ConnectionUSB")));
    ASSERT_TRUE(waitUntil([&] { return finderShown == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); })); // the choice closes it
    EXPECT_EQ(g.nConnectionType(), kConnectionUSB);
}

// Every control of the window, icon-only ones included, has a name a screen reader or an
// automation tool finds, whether tooltips are on or off, in the largest arrangement.
TEST_F(SplitWindow, EveryControlHasAnAccessibleName)
{
    auto& g = GlobalVar::sharedInstance();
    g.setNSplitMode(64);
    for (const char* tooltips : {"0", "1"}) {
        SCOPED_TRACE(std::string("tooltips ") + tooltips);
        g.setStrSettings_General_ShowTooltip_Current(tooltips);
        SplitScreenWindow w;
        w.resize(1280, 800);
        w.show();
        ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
        const auto unnamed = widget_checks::unnamedControls(&w);
        EXPECT_TRUE(unnamed.empty()) << widget_checks::describe(unnamed);
        // The camera link, the panel's arrow and a shape follow the tooltip setting.
        for (const char* icon : {"Button_DeviceDisconnect", "Button_LSide_ArrowLeft", "Button_LBE_Shape_Round"})
            EXPECT_EQ(w.outlet(icon)->toolTip().isEmpty(), std::string(tooltips) == "0") << icon;
        EXPECT_EQ(w.outlet("Button_LBE_Shape_Round")->accessibleName().toStdString(), platform::tr("Tooltip_Shape_Round"));
        if (std::string(tooltips) == "1")
            widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_four_panes_named.png");
    }
}

// A USB pane's resolution menu as its user meets it: pane 1's menu button, then Resolution, lists
// the camera's formats with the stored size checked; a click on another row runs the camera at
// that size. A picture of the open menu goes to the build folder.
TEST_F(SplitWindow, PaneResolutionMenuListsTheCamerasFormats)
{
    auto& g = GlobalVar::sharedInstance();
    auto v = std::make_shared<MyVideo2>();
    auto d = std::make_shared<devices::CaptureDevice>();
    d->devNode = "synthetic0";
    v->device = d;
    v->nDefaultResolutionWidth = 1280;
    v->nDefaultResolutionHeight = 720;
    g.arraySSVideoDevices_ensure()->append(v);
    g.setStrApp_Visualizer_Resolution("1920 x 1080");
    g.setPlistSettingsData(std::nullopt); // nothing is written beside the test

    SplitScreenWindow w;
    w.resize(1280, 800);
    std::vector<std::shared_ptr<MyVideoFormat2>> formats;
    for (auto [fw, fh] : {std::pair{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}}) {
        auto f = std::make_shared<MyVideoFormat2>();
        f->width = fw;
        f->height = fh;
        f->strDisplayDescription = std::to_string(fw) + " x " + std::to_string(fh);
        formats.push_back(f);
    }
    w.controller().listFormats = [&](const MyVideo2&) { return formats; };
    w.controller().openUvc = [](const MyVideo2&) { return nullptr; };
    // The synthetic camera sends frames at the size it was set to.
    w.controller().makeCaptureSource = [](const std::string&) { return std::make_unique<preview::SyntheticCaptureSource>(); };
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    g.pane(1).setIndexOfSelectedSSDevice(1);
    platform::NotificationCenter::defaultCenter().post("event_ChangeSSDevice1");
    auto* image1 = static_cast<QLabel*>(w.outlet("ImageView_Preview1"));
    ASSERT_TRUE(waitUntil([&] { return !image1->pixmap().isNull(); }));

    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Menu1")));
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QWidget* bar = QApplication::activePopupWidget();
    auto* resolution = bar->findChild<QWidget*>("Button_Resolution");
    ASSERT_TRUE(resolution);
    ASSERT_TRUE(waitUntil([&] { return resolution->isVisible(); }));
    ASSERT_TRUE(widget_checks::userClick(resolution));
    ASSERT_TRUE(waitUntil([&] {
        auto* p = QApplication::activePopupWidget();
        return p && p != bar && p->findChild<QListWidget*>();
    }));
    auto* list = QApplication::activePopupWidget()->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), int(formats.size()));
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->text().toStdString(), formats[size_t(i)]->strDisplayDescription);
    EXPECT_EQ(list->currentRow(), 2) << "the stored size is checked";
    EXPECT_TRUE(widget_checks::saveScreenScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_pane_resolution_menu.png"));

    const QRect row = list->visualItemRect(list->item(0));
    ASSERT_TRUE(widget_checks::userClickAt(list->viewport(), row.center()));
    ASSERT_TRUE(waitUntil([&] {
        auto f = w.controller().pane(1).lastFrame();
        return f && f->width() == 640;
    }));
    EXPECT_EQ(g.pane(1).indexOfSelectedSSDeviceFormat(), 0);
    EXPECT_EQ(g.strApp_Visualizer_Resolution(), "640 x 480");
}

// Pane 1 after the USB cameras are found, as its user meets it: with a supported camera in the
// list it starts by itself (UVC channel, formats, the size written back); with only another USB
// camera nothing happens to it until the user picks that camera in pane 1's device menu, and a
// later start asked of it leaves the picked camera running as it is. Pictures of the waiting
// window and of its device menu go to the build folder.
TEST_F(SplitWindow, PaneOneStartsByItselfOnlyWithASupportedCamera)
{
    struct Case {
        const char* what;
        int type;
        bool startsByItself;
    };
    const Case cases[] = {
        {"supported camera", kDeviceTypeSupported, true},
        {"another USB camera", kDeviceTypeOther, false},
    };
    auto& hooks = VisualizerHooks::shared().devices;
    struct Restore {
        DeviceHooks& hooks;
        DeviceHooks saved;
        ~Restore() { hooks = saved; }
    } restore{hooks, hooks};
    // The finder sheet, shown when no supported camera answers, is closed at once.
    hooks.func_EnterFindDevices2UI = [](QWidget*) { GlobalVar::sharedInstance().setIsFindDevicesFinish(true); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& g = GlobalVar::sharedInstance();
        g.setNConnectionType(kConnectionUSB);
        g.setIsFindDevicesFinish(false);
        g.setStrApp_Visualizer_Resolution("1920 x 1080");
        g.setPlistSettingsData(std::nullopt); // nothing is written beside the test
        g.pane(1).setIndexOfSelectedSSDevice(0);
        auto record = std::make_shared<MyVideo2>();
        record->strLocalizedName_Video = "Desk";
        record->strUniqueID = "uid-desk";
        record->nDeviceType = c.type;
        record->nDefaultResolutionWidth = 640, record->nDefaultResolutionHeight = 480;
        auto device = std::make_shared<devices::CaptureDevice>();
        device->devNode = "synthetic-desk";
        record->device = device;
        DiscoveryResults found;
        found.arrayDetectVideoDevices = {{record, c.type, record->strUniqueID, false, ""}};
        // The finder saw a supported device on the bus either way; only the first case lists it.
        found.hasSupportBuiltInDevice = true;

        SplitScreenWindow w;
        w.resize(1280, 800);
        auto& ctl = w.controller();
        ctl.deviceHooks = {};
        ctl.deviceHooks.discoveryResults = [found] { return found; };
        ctl.deviceHooks.canOpenUVC = [](const std::string&) { return true; };
        ctl.finderTiming.finderDelay = ctl.finderTiming.poll = ctl.finderTiming.settle = std::chrono::milliseconds(10);
        std::atomic<int> uvcOpened{0}, formatsListed{0}, camerasOpened{0};
        ctl.openUvc = [&](const MyVideo2&) {
            ++uvcOpened;
            return nullptr;
        };
        ctl.listFormats = [&](const MyVideo2&) {
            ++formatsListed;
            auto f = std::make_shared<MyVideoFormat2>();
            f->width = 640, f->height = 480;
            return std::vector<std::shared_ptr<MyVideoFormat2>>{f};
        };
        ctl.makeCaptureSource = [&](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
            ++camerasOpened;
            return std::make_unique<preview::SyntheticCaptureSource>();
        };
        w.show();
        ASSERT_TRUE(waitUntil([&] { return ctl.connectionState() != ConnectionState::Finding; }));
        auto* image1 = static_cast<QLabel*>(w.outlet("ImageView_Preview1"));
        if (c.startsByItself) {
            ASSERT_TRUE(waitUntil([&] { return !image1->pixmap().isNull(); }));
            EXPECT_EQ(g.pane(1).indexOfSelectedSSDevice(), 1);
            EXPECT_EQ(uvcOpened, 1);
            EXPECT_EQ(formatsListed, 1);
            EXPECT_EQ(g.strApp_Visualizer_Resolution(), "640 x 480") << "the default size, written back";
            continue;
        }
        EXPECT_EQ(ctl.pane(1).status(), preview::kPaneEmpty);
        EXPECT_EQ(g.pane(1).indexOfSelectedSSDevice(), 0);
        EXPECT_EQ(camerasOpened, 0);
        EXPECT_EQ(uvcOpened, 0);
        EXPECT_EQ(formatsListed, 0);
        EXPECT_EQ(g.strApp_Visualizer_Resolution(), "1920 x 1080") << "the stored size is left alone";
        EXPECT_TRUE(image1->pixmap().isNull());
        ASSERT_TRUE(w.outlet("Button_Menu1")->isEnabled()) << "the pane's menu stays usable";
        widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_pane_one_waits.png");

        // The user picks the camera in pane 1's device menu: now it runs.
        ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_Menu1")));
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        QWidget* bar = QApplication::activePopupWidget();
        auto* deviceButton = bar->findChild<QWidget*>("Button_Device");
        ASSERT_TRUE(deviceButton);
        ASSERT_TRUE(waitUntil([&] { return deviceButton->isVisible(); }));
        ASSERT_TRUE(widget_checks::userClick(deviceButton));
        QComboBox* devices = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            auto* p = QApplication::activePopupWidget();
            devices = p && p != bar ? p->findChild<QComboBox*>("PopUpButton_Device") : nullptr;
            return devices && devices->isVisible();
        }));
        ASSERT_EQ(devices->count(), 2) << "no camera, and the listed one";
        EXPECT_TRUE(widget_checks::saveScreenScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_pane_one_device_menu.png"));
        devices->setFocus();
        QTest::keyClick(devices, Qt::Key_Down);
        ASSERT_TRUE(waitUntil([&] { return !image1->pixmap().isNull(); }));
        EXPECT_EQ(g.pane(1).indexOfSelectedSSDevice(), 1);
        EXPECT_EQ(camerasOpened, 1);
        EXPECT_EQ(uvcOpened, 1);
        EXPECT_EQ(formatsListed, 1);
        // Pane 1's start asked again, as a later discovery would: the camera the user picked runs
        // on, not opened again.
        ctl.startRunning_AVFoundation1_SS();
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(camerasOpened, 1);
        EXPECT_EQ(uvcOpened, 1);
        EXPECT_EQ(formatsListed, 1);
        EXPECT_EQ(ctl.pane(1).status(), preview::kPaneStreaming);
        widget_checks::saveScreenshot(&w, std::string(SCREENSHOT_DIR) + "/split_pane_one_picked.png");
    }
}
