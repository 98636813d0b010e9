// The camera menu bars and pop-ups as the user meets them: opened and clicked where the user
// clicks, against the fake UVC camera (the exact request bytes) and the simulated Wi-Fi camera
// (each value read back over its HTTP control), including a camera that stops answering.
#include "../../platform/tests/CamsimProcess.h"
#include "FakeUvc.h"

#include "core/GlobalVar.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceRecords.h"
#include "devices/KestalCOM.h"
#include "devices/StationLogin.h"
#include "devices/VVUVCController.h"
#include "menus/CameraPopups.h"
#include "menus/MenuBar.h"
#include "menus/PipZoomMenus.h"
#include "menus/SettingsDeviceFacts.h"
#include "settings/DeviceFacts.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "settings/KlemAnswerButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace menus;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> le16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// Unit numbers of the fake camera: input terminal 1, processing unit 3, extension unit 4, on
// interface 1.
constexpr int kTerminal = 1, kProcessing = 3, kExtension = 4, kInterface = 1;

std::shared_ptr<FakeCameraState> tableCamera()
{
    auto cam = std::make_shared<FakeCameraState>();
    cam->controls[{kProcessing, 0x02}] = {0x03, le16(40), le16(0), le16(255), le16(128)}; // brightness
    cam->controls[{kProcessing, 0x01}] = {0x03, le16(1), le16(0), le16(2), le16(0)};      // backlight
    cam->controls[{kProcessing, 0x05}] = {0x03, {1}, {0}, {2}, {2}};                      // power line
    cam->controls[{kTerminal, 0x06}] = {0x03, le16(30), le16(0), le16(100), le16(50)};    // focus
    cam->controls[{kTerminal, 0x08}] = {0x03, {0}, {0}, {1}, {1}};                        // auto focus
    return cam;
}

RecordedRequest setCur(int unit, int selector, std::vector<uint8_t> data)
{
    return {0x21, 0x01, uint16_t(selector << 8), uint16_t(unit << 8 | kInterface), uint16_t(data.size()), data};
}

bool sent(const FakeCameraState& cam, const RecordedRequest& r)
{
    return std::find(cam.requests.begin(), cam.requests.end(), r) != cam.requests.end();
}

void screenshot(QWidget* w, const std::string& name)
{
    EXPECT_TRUE(widget_checks::saveScreenshot(w, std::string(SCREENSHOT_DIR) + "/" + name + ".png")) << name;
}

// The space under the lowest shown control of a bar: the same as above its first row.
int marginBelowLastRow(MenuBar* bar)
{
    int bottom = 0;
    for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            bottom = std::max(bottom, w->geometry().bottom() + 1);
    return bar->height() - bottom;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 8s)
{
    return platform::processEventsUntil(done, bound);
}

// One shared state for each test: the Visualizer's camera and the panes' fields.
struct MenusFixture : ::testing::Test {
    MenusFixture()
    {
        platform::testApplication();
        auto& gv = GlobalVar::sharedInstance();
        gv.setNConnectionType(0);
        gv.setNFuncExpandSelected(1);
        gv.setIsVideoRecording(false);
        gv.setIsSSVideoRecording(false);
        gv.setNPreviewStatus_Visualizer(0);
        gv.setIsEnable_FreezeLiveVideo_Visualizer(false);
        gv.setIndexOfSelectedRotate_Visualizer(0);
        gv.setIndexOfSelectedLamp_Visualizer(0);
        gv.setStrSettings_General_ShowTooltip_Current("1");
        gv.setMySelectedWiFiDev_Visualizer(nullptr);
        for (int p = 1; p <= 4; ++p) {
            PaneState& pane = gv.pane(p);
            pane.setUvcSS(nullptr);
            pane.setMySelectedSSVideo(nullptr);
            pane.setObjKestal(nullptr);
            pane.setIndexOfSelectedSSDevice(0);
            pane.setIndexOfSelectedSSWiFiDevice(0);
            pane.setNStatus_Preview(0);
            pane.setNSSRotate(0);
            pane.setNSSLamp(0);
        }
    }
    ~MenusFixture() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        // The panes' channels a test made go with it: the shared state outlives the program's
        // last test, and a channel kept there would never join its finished request threads.
        for (int p = 1; p <= 4; ++p)
            GlobalVar::sharedInstance().pane(p).setObjKestal(nullptr);
    }

    std::shared_ptr<VVUVCController> usbCamera(const std::shared_ptr<FakeCameraState>& cam, const std::string& model = "Kestal",
                                               int64_t kind = kDeviceTypeSupported)
    {
        auto uvc = std::make_shared<VVUVCController>(std::make_unique<FakeTransport>(cam, kInterface), 1 << 24, kTerminal,
                                                     kProcessing, kExtension);
        auto record = std::make_shared<MyVideo2>();
        record->strEU_Class = model;
        record->nDeviceType = kind;
        record->isSupportEU_Lamp = true;
        record->isSupportEU_OneButtonAF = true;
        record->lVID = 0x1234;
        record->lPID = 0x0001;
        auto& gv = GlobalVar::sharedInstance();
        gv.setMySelectedVideo_Visualizer(record);
        gv.setUvcSelectedVideo_Visualizer(uvc);
        return uvc;
    }

    // Opens the Visualizer's bar as its camera-menu button does.
    MenuBar* openBar(MenuTarget target = MenuTarget::visualizer())
    {
        auto* bar = new MenuBar(target);
        bar->move(200, 200);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar));
        return bar;
    }

    // Clicks a bar button where the user clicks and returns the pop-up it opened.
    template <class Popup>
    Popup* openPopup(MenuBar* bar, const std::string& outlet)
    {
        KlemAnswerButton* b = bar->button(outlet);
        EXPECT_TRUE(b && b->isVisible()) << outlet;
        if (!b)
            return nullptr;
        EXPECT_TRUE(widget_checks::userClick(b)) << outlet;
        EXPECT_TRUE(eventually([&] { return bar->openPopup() != nullptr; })) << outlet;
        auto* popup = qobject_cast<Popup*>(bar->openPopup());
        EXPECT_NE(popup, nullptr) << outlet;
        if (popup) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        }
        EXPECT_EQ(b->buttonState(), uint64_t(AnswerButtonStateSelected)) << outlet;
        return popup;
    }

    void clickRow(QListWidget* table, int row)
    {
        QRect r = table->visualItemRect(table->item(row));
        ASSERT_TRUE(widget_checks::userClickAt(table->viewport(), r.center())) << row;
        QApplication::processEvents();
    }

    // Closes a pop-up as the user does (Escape) and checks the bar's button returns to normal.
    void closePopup(MenuBar* bar, QWidget* popup, const std::string& outlet)
    {
        QTest::keyClick(popup, Qt::Key_Escape);
        EXPECT_TRUE(eventually([&] { return bar->button(outlet)->buttonState() == AnswerButtonStateNormal; })) << outlet;
    }
};

// ---- layouts ----

struct RowCase {
    const char* name;
    BarState state;
    std::vector<std::pair<const char*, int>> rows; // every shown control
};

BarState usbTable()
{
    BarState s;
    s.hasRecord = true;
    s.brightSupported = s.backlightSupported = s.autoFocusSupported = s.lampSupported = true;
    return s;
}

TEST(MenuBarLayout, VisualizerRowsFollowConnectionAndCamera)
{
    BarState wifi;
    wifi.usb = false;
    BarState builtIn;
    builtIn.hasRecord = true;
    builtIn.deviceType = kDeviceTypeBuiltIn;
    builtIn.brightSupported = true;
    BarState other;
    other.hasRecord = true;
    other.deviceType = kDeviceTypeOther;
    other.brightSupported = other.focusSupported = true;
    BarState noBright = usbTable();
    noBright.vid = 0x2B7E;
    noBright.pid = 0xC561;
    BarState oneToOne = wifi;
    oneToOne.previewStatus = 1;
    BarState noCamera;
    const std::vector<RowCase> cases = {
        {"usb table camera", usbTable(),
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Backlight", 275},
          {"Button_Lamp", 239}, {"Button_Fit", 203}, {"Button_Focus", 167}, {"Button_Freeze", 131},
          {"HorizontalLine_Separate", 127}, {"Button_ZoomIn", 92}, {"Button_ZoomOut", 56}, {"Button_Rotate", 20}}},
        {"wifi", wifi,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Lamp", 275},
          {"Button_Fit", 239}, {"Button_Focus", 203}, {"Button_Freeze", 167}, {"HorizontalLine_Separate", 163},
          {"Button_ZoomIn", 128}, {"Button_ZoomOut", 92}, {"Button_Rotate", 56}}},
        {"built-in", builtIn,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Fit", 311}, {"Button_Freeze", 275},
          {"HorizontalLine_Separate", 271}, {"Button_ZoomIn", 236}, {"Button_ZoomOut", 200}, {"Button_Rotate", 164}}},
        {"other camera", other,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Fit", 275},
          {"Button_Focus", 239}, {"Button_Freeze", 203}, {"HorizontalLine_Separate", 199}, {"Button_ZoomIn", 164},
          {"Button_ZoomOut", 128}, {"Button_Rotate", 92}}},
        {"no-brightness pair", noBright,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Backlight", 311}, {"Button_Lamp", 275},
          {"Button_Fit", 239}, {"Button_Focus", 203}, {"Button_Freeze", 167}, {"HorizontalLine_Separate", 163},
          {"Button_ZoomIn", 128}, {"Button_ZoomOut", 92}, {"Button_Rotate", 56}}},
        {"one-to-one", oneToOne,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Lamp", 275},
          {"Button_1by1", 239}, {"Button_Focus", 203}, {"Button_Freeze", 167}, {"HorizontalLine_Separate", 163},
          {"Button_ZoomIn", 128}, {"Button_ZoomOut", 92}, {"Button_Rotate", 56}}},
        {"usb without camera", noCamera,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Fit", 311}, {"Button_Freeze", 275},
          {"HorizontalLine_Separate", 271}, {"Button_ZoomIn", 236}, {"Button_ZoomOut", 200}, {"Button_Rotate", 164}}},
    };
    for (const auto& c : cases) {
        BarRows expected;
        for (const auto& [name, y] : c.rows)
            expected[name] = y;
        EXPECT_EQ(visualizerBarRows(c.state), expected) << c.name;
    }
}

TEST(MenuBarLayout, PaneRowsFollowPaneState)
{
    BarState wifi;
    wifi.usb = false;
    BarState builtIn;
    builtIn.hasRecord = true;
    builtIn.deviceType = kDeviceTypeBuiltIn;
    builtIn.brightSupported = builtIn.autoFocusSupported = true;
    BarState empty;
    empty.paneStatus = 0;
    BarState picture;
    picture.paneStatus = 2;
    struct PaneCase {
        const char* name;
        int pane;
        BarState state;
        std::vector<std::pair<const char*, int>> rows;
    };
    const std::vector<PaneCase> cases = {
        {"usb table camera", 2, usbTable(),
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Backlight", 275},
          {"Button_Lamp", 239}, {"Button_Fit", 203}, {"Button_Focus", 167}, {"Button_Freeze", 131},
          {"HorizontalLine_Separate", 127}, {"Button_ZoomIn", 92}, {"Button_ZoomOut", 56}, {"Button_Rotate", 20}}},
        {"wifi", 3, wifi,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Lamp", 275},
          {"Button_Fit", 239}, {"Button_Focus", 203}, {"Button_Freeze", 167}, {"HorizontalLine_Separate", 163},
          {"Button_ZoomIn", 128}, {"Button_ZoomOut", 92}, {"Button_Rotate", 56}}},
        {"built-in without focus mode", 4, builtIn,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Fit", 311}, {"Button_Freeze", 275},
          {"HorizontalLine_Separate", 271}, {"Button_ZoomIn", 236}, {"Button_ZoomOut", 200}, {"Button_Rotate", 164}}},
        {"empty pane 2", 2, empty, {{"Button_Device", 383}, {"Button_OpenImage", 347}}},
        {"empty pane 1", 1, empty, {{"Button_Device", 383}}},
        {"picture at fit", 2, picture, {{"Button_Fit", 383}, {"HorizontalLine_Separate", 379}}},
    };
    for (const auto& c : cases) {
        BarRows expected;
        for (const auto& [name, y] : c.rows)
            expected[name] = y;
        EXPECT_EQ(paneBarRows(c.pane, c.state), expected) << c.name;
    }
}

TEST(MenuBarLayout, DefaultFormatIsTheDefaultSizeElseTheLargest)
{
    EXPECT_EQ(chooseDefaultFormat({{640, 480}, {1920, 1080}, {3840, 2160}}, 1920, 1080), 1);
    EXPECT_EQ(chooseDefaultFormat({{640, 480}, {1920, 1080}, {3840, 2160}}, 1280, 720), 2);
    EXPECT_EQ(chooseDefaultFormat({{1280, 720}, {640, 960}}, 1, 1), 1); // taller replaces wider
    EXPECT_EQ(chooseDefaultFormat({}, 1920, 1080), -1);
}


struct LoginCase {
    const char* name;
    const char* autoConnection;
    const char* storedPassword; // null: no stored login
    const char* advertisedUser;
    const char* advertisedPassword;
    int64_t otherPaneEntry; // pane 2's Wi-Fi entry (pane 1 chooses entry 1)
    bool dialog;
};

TEST(PaneStationLogin, TheDialogOpensOnlyWhenNoAccountIsKnown)
{
    auto& gv = GlobalVar::sharedInstance();
    const auto config = devices::deviceLinkConfig();
    const std::filesystem::path store = std::filesystem::temp_directory_path() / ("menus-logins-" + std::to_string(getpid()) + ".plist");
    auto secrets = std::make_shared<devices::FileSecretStore>(store);
    devices::setSecretStore(secrets);
    const std::string defUser = config.defaultStationUser, defPwd = config.defaultStationPassword;
    const std::vector<LoginCase> cases = {
        {"ask, camera free", "1", nullptr, "admin", "x", 0, true},
        {"ask, camera shown in pane 2", "1", nullptr, "admin", "x", 1, false},
        {"auto, default account", "0", nullptr, defUser.c_str(), defPwd.c_str(), 0, false},
        {"auto, unknown account", "0", nullptr, "teacher", "secret", 0, true},
        {"auto, unknown account in use", "0", nullptr, "teacher", "secret", 1, false},
        {"auto, stored login matches", "0", "secret", "teacher", "secret", 0, false},
        {"auto, stored password differs", "0", "old", "teacher", "secret", 0, true},
    };
    for (const auto& c : cases) {
        platform::PValue root = platform::PValue::dict();
        root.set("App", platform::PValue::dict());
        if (c.storedPassword) {
            ASSERT_TRUE(devices::storeLoginRecord(root, {}, "Desk Cam", "teacher", c.storedPassword, *secrets)) << c.name;
        }
        gv.setPlistSettingsData(root);
        gv.setStrSettings_General_WifiAutoConnection_Current(c.autoConnection);
        gv.setNSplitMode(32);
        gv.pane(1).setIndexOfSelectedSSWiFiDevice(1);
        gv.pane(2).setIndexOfSelectedSSWiFiDevice(c.otherPaneEntry);
        MyWiFiDevice2 camera;
        camera.str_devname = "Desk Cam";
        camera.str_acctnam = c.advertisedUser;
        camera.str_acctpwd = c.advertisedPassword;
        EXPECT_EQ(paneNeedsLoginDialog(1, camera), c.dialog) << c.name;
    }
    gv.setPlistSettingsData(std::nullopt);
    devices::setSecretStore(nullptr);
    std::filesystem::remove(store);
}

// ---- USB: the exact requests ----

TEST_F(MenusFixture, UsbBarAndPopupsSendTheCameraRequests)
{
    auto cam = tableCamera();
    usbCamera(cam);
    MenuBar* bar = openBar();
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(bar)), "");
    EXPECT_EQ(bar->rowOf("Button_Brightness"), 311);
    EXPECT_EQ(bar->rowOf("Button_Backlight"), 275);
    EXPECT_EQ(bar->button("Button_Brightness")->toolTip().toStdString(), platform::tr("Tooltip_Brightness"));
    EXPECT_EQ(marginBelowLastRow(bar), MenuBar::kBarHeight - 383 - 32);
    screenshot(bar, "visualizer_bar_usb");

    // Brightness: the slider starts at the camera's value and each step is written.
    auto* bright = openPopup<BrightnessPopup>(bar, "Button_Brightness");
    ASSERT_NE(bright, nullptr);
    EXPECT_EQ(bright->slider()->value(), 40);
    EXPECT_EQ(bright->slider()->maximum(), 255);
    EXPECT_EQ(bright->valueText()->text(), "40");
    screenshot(bright, "popup_brightness_usb");
    bright->slider()->setFocus();
    QTest::keyClick(bright->slider(), Qt::Key_Right);
    EXPECT_EQ(bright->valueText()->text(), "41");
    EXPECT_TRUE(sent(*cam, setCur(kProcessing, 0x02, le16(41))));
    ASSERT_TRUE(widget_checks::userClick(bright->defaultButton()));
    EXPECT_TRUE(sent(*cam, setCur(kProcessing, 0x02, le16(128))));
    EXPECT_EQ(bright->valueText()->text(), "128");
    closePopup(bar, bright, "Button_Brightness");

    auto* backlight = openPopup<BacklightPopup>(bar, "Button_Backlight");
    ASSERT_NE(backlight, nullptr);
    EXPECT_EQ(backlight->slider()->value(), 1);
    screenshot(backlight, "popup_backlight_usb");
    backlight->slider()->setFocus();
    QTest::keyClick(backlight->slider(), Qt::Key_End);
    EXPECT_TRUE(sent(*cam, setCur(kProcessing, 0x01, le16(2))));
    closePopup(bar, backlight, "Button_Backlight");

    // Lamp: the extension-unit command of the chosen level.
    auto* lamp = openPopup<LampPopup>(bar, "Button_Lamp");
    ASSERT_NE(lamp, nullptr);
    screenshot(lamp, "popup_lamp_usb");
    clickRow(lamp->table(), 2);
    EXPECT_TRUE(sent(*cam, setCur(kExtension, 0x05, {9, 0, 2, 0})));
    EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedLamp_Visualizer(), 2);
    closePopup(bar, lamp, "Button_Lamp");

    // Focus: auto focus off, so the slider is live; ticking the box writes auto focus on.
    auto* focus = openPopup<FocusPopup>(bar, "Button_Focus");
    ASSERT_NE(focus, nullptr);
    screenshot(focus, "popup_focus_usb");
    EXPECT_FALSE(focus->autoFocus()->isChecked());
    EXPECT_TRUE(focus->slider()->isEnabled());
    EXPECT_EQ(focus->valueText()->text(), "30");
    focus->slider()->setFocus();
    QTest::keyClick(focus->slider(), Qt::Key_Right);
    EXPECT_TRUE(sent(*cam, setCur(kTerminal, 0x06, le16(31))));
    ASSERT_TRUE(widget_checks::userClick(focus->autoFocus()));
    EXPECT_TRUE(sent(*cam, setCur(kTerminal, 0x08, {1})));
    EXPECT_FALSE(focus->slider()->isEnabled());
    EXPECT_EQ(focus->valueText()->text(), "");
    closePopup(bar, focus, "Button_Focus");

    // Device: the power line of the camera, changed by the radio buttons.
    auto* device = openPopup<DevicePopup>(bar, "Button_Device");
    ASSERT_NE(device, nullptr);
    screenshot(device, "popup_device_usb");
    EXPECT_TRUE(device->radio50()->isChecked());
    ASSERT_TRUE(widget_checks::userClick(device->radio60()));
    EXPECT_TRUE(sent(*cam, setCur(kProcessing, 0x05, {2})));
    closePopup(bar, device, "Button_Device");

    // Rotation is kept in the shared state; the camera gets nothing.
    const size_t before = cam->requests.size();
    auto* rotate = openPopup<RotatePopup>(bar, "Button_Rotate");
    ASSERT_NE(rotate, nullptr);
    screenshot(rotate, "popup_rotate");
    clickRow(rotate->table(), 2);
    EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedRotate_Visualizer(), 2);
    EXPECT_EQ(cam->requests.size(), before);
    closePopup(bar, rotate, "Button_Rotate");
    bar->close();
}

TEST_F(MenusFixture, LampSendsNothingForOtherModelsAndRotateHasFourRowsInStopMotion)
{
    auto cam = tableCamera();
    usbCamera(cam, "Morun");
    auto& gv = GlobalVar::sharedInstance();
    gv.setNFuncExpandSelected(2);
    gv.setIndexOfSelectedRotate_Visualizer(2);
    MenuBar* bar = openBar();
    EXPECT_FALSE(bar->button("Button_Fit")->isEnabled());
    auto* lamp = openPopup<LampPopup>(bar, "Button_Lamp");
    ASSERT_NE(lamp, nullptr);
    const size_t before = cam->requests.size();
    clickRow(lamp->table(), 3);
    EXPECT_EQ(cam->requests.size(), before);
    EXPECT_EQ(gv.indexOfSelectedLamp_Visualizer(), 0);
    closePopup(bar, lamp, "Button_Lamp");

    auto* rotate = openPopup<RotatePopup>(bar, "Button_Rotate");
    ASSERT_NE(rotate, nullptr);
    ASSERT_EQ(rotate->table()->count(), 4);
    EXPECT_EQ(rotate->table()->currentRow(), 1); // 180°
    screenshot(rotate, "popup_rotate_stop_motion");
    clickRow(rotate->table(), 2);
    EXPECT_EQ(gv.indexOfSelectedRotate_Visualizer(), 4); // Flip
    closePopup(bar, rotate, "Button_Rotate");
    bar->close();
}

TEST_F(MenusFixture, FreezeAndZoomPostTheirNotificationsAndClosingResetsTheMenuButton)
{
    usbCamera(tableCamera());
    std::vector<std::string> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    int token = 0;
    for (const char* name : {"event_MenuV_Freeze", "event_MenuV_ZoomIn", "event_MenuV_1by1", "event_SetButtonMenuVisualizerStatus_Normal"})
        center.addObserver(&token, name, platform::Delivery::PostingThread, [&seen, name](const platform::Notification& n) {
            std::string object;
            if (auto* s = std::any_cast<std::string>(&n.object))
                object = *s;
            seen.push_back(std::string(name) + (object.empty() ? "" : ":" + object));
        });
    MenuBar* bar = openBar();
    ASSERT_TRUE(widget_checks::userClick(bar->button("Button_Freeze")));
    ASSERT_TRUE(widget_checks::userClick(bar->button("Button_ZoomIn")));
    ASSERT_TRUE(widget_checks::userClick(bar->button("Button_Fit")));
    EXPECT_TRUE(eventually([&] { return seen.size() >= 3; }));
    EXPECT_TRUE(bar->button("Button_1by1")->isVisible());
    EXPECT_FALSE(bar->button("Button_Fit")->isVisible());
    // Escape goes where the keyboard is, after the clicks on the bar's buttons.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : bar, Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return seen.size() >= 4; }));
    center.removeObserver(&token);
    EXPECT_EQ(seen, (std::vector<std::string>{"event_MenuV_Freeze:1", "event_MenuV_ZoomIn", "event_MenuV_1by1",
                                              "event_SetButtonMenuVisualizerStatus_Normal"}));
}

// ---- resolution ----

std::shared_ptr<SharedArray<std::shared_ptr<MyVideoFormat2>>> formats(std::vector<std::tuple<int, int, bool, bool>> sizes)
{
    std::vector<std::shared_ptr<MyVideoFormat2>> list;
    for (const auto& [w, h, fhd, uhd] : sizes) {
        auto f = std::make_shared<MyVideoFormat2>();
        f->width = w;
        f->height = h;
        f->strDisplayDescription = std::to_string(w) + " x " + std::to_string(h);
        f->isFormatUnder_FHD = fhd;
        f->isFormatUnder_4K = uhd;
        list.push_back(f);
    }
    return std::make_shared<SharedArray<std::shared_ptr<MyVideoFormat2>>>(list);
}

TEST_F(MenusFixture, ResolutionListsWhatThePanelTakesAndAnnouncesTheChoice)
{
    usbCamera(tableCamera());
    auto& gv = GlobalVar::sharedInstance();
    auto list = formats({{1280, 720, true, true}, {3840, 2160, false, true}, {4208, 3120, false, false}});
    gv.setArrayMySelectedVideoFormats_Visualizer(list);
    gv.setArrayMySelectedVideoFormats_VisualizerPIP(list);
    gv.setIndexOfSelectedVideoFormat_Visualizer(0);
    gv.setIndexOfSelectedVideo_Visualizer(0);
    gv.setIndexOfSelectedVideo_VisualizerPIP(0); // the inset shows the same camera
    gv.setNFuncExpandSelected(3);
    int changes = 0, token = 0;
    platform::NotificationCenter::defaultCenter().addObserver(&token, "event_ChangeDeviceFormat_Visualizer",
                                                              platform::Delivery::PostingThread, [&changes](const auto&) { ++changes; });
    MenuBar* bar = openBar();
    auto* resolution = openPopup<ResolutionPopup>(bar, "Button_Resolution");
    ASSERT_NE(resolution, nullptr);
    EXPECT_FALSE(resolution->table()->item(0)->isHidden());
    EXPECT_FALSE(resolution->table()->item(1)->isHidden());
    EXPECT_TRUE(resolution->table()->item(2)->isHidden()); // above 4K while recording
    EXPECT_EQ(resolution->table()->currentRow(), 0);
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(resolution)), "");
    screenshot(resolution, "popup_resolution_usb");
    clickRow(resolution->table(), 1);
    EXPECT_EQ(gv.indexOfSelectedVideoFormat_Visualizer(), 1);
    EXPECT_EQ(gv.mySelectedVideoFormat_Visualizer()->width, 3840);
    EXPECT_EQ(gv.indexOfSelectedVideoFormat_VisualizerPIP(), 1);
    EXPECT_EQ(changes, 1);
    closePopup(bar, resolution, "Button_Resolution");
    bar->close();
    platform::NotificationCenter::defaultCenter().removeObserver(&token);
}

TEST(SettingsDeviceFacts, TheSettingsPagesReadTheDeviceLists)
{
    auto& gv = GlobalVar::sharedInstance();
    menus::installSettingsDeviceFacts();
    auto cam = std::make_shared<MyWiFiDevice2>();
    cam->str_devname = "Cam A";
    cam->str_ip_address = "10.0.0.2";
    cam->str_camconn = "Ready";
    gv.setArrayWiFiDev_Visualizer(std::make_shared<SharedArray<std::shared_ptr<MyWiFiDevice2>>>(
        std::vector<std::shared_ptr<MyWiFiDevice2>>{cam}));
    gv.setArrayMySelectedVideoFormats_VisualizerPIP(formats({{640, 480, true, true}, {4208, 3120, false, false}}));
    auto mic = std::make_shared<MyAudio2>();
    mic->strLocalizedName = "USB Mic";
    mic->strDisplayLocalizedName = "1: USB Mic";
    gv.setArrayWBAudioDevices(std::make_shared<SharedArray<std::shared_ptr<MyAudio2>>>(std::vector<std::shared_ptr<MyAudio2>>{mic}));
    const auto wifi = settings::deviceRows(settings::DeviceList::VisualizerWiFi);
    ASSERT_EQ(wifi.size(), 1u);
    EXPECT_EQ(wifi[0].devName, "Cam A");
    EXPECT_EQ(wifi[0].ipAddress, "10.0.0.2");
    EXPECT_EQ(wifi[0].connection, "Ready");
    const auto pip = settings::deviceRows(settings::DeviceList::VisualizerPIPFormats);
    ASSERT_EQ(pip.size(), 2u);
    EXPECT_EQ(pip[1].displayName, "4208 x 3120");
    EXPECT_FALSE(pip[1].under4K);
    EXPECT_TRUE(pip[0].underFHD);
    const auto audio = settings::deviceRows(settings::DeviceList::WBAudio);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].localName, "USB Mic");
    auto record = std::make_shared<MyVideo2>();
    record->strLocalizedName_Video = "Tellum Desk 5";
    gv.setMySelectedVideo_Visualizer(record);
    gv.setUvcSelectedVideo_Visualizer(nullptr);
    EXPECT_EQ(settings::deviceFacts().cameraInUse(0).name, "Tellum Desk 5");
    EXPECT_EQ(settings::deviceFacts().cameraInUse(0).firmware, "");
    gv.setMyDevices2(nullptr);
    EXPECT_FALSE(settings::deviceFacts().supportedCameraDetected());
    settings::deviceFacts() = settings::DeviceFacts{};
}

// ---- the zoom slider and the picture-in-picture camera menus ----

TEST_F(MenusFixture, ZoomSliderWritesTheCameraZoom)
{
    auto cam = tableCamera();
    cam->controls[{kTerminal, 0x0B}] = {0x03, le16(120), le16(0), le16(500), le16(0)};
    usbCamera(cam);
    std::vector<std::string> closed;
    int token = 0;
    platform::NotificationCenter::defaultCenter().addObserver(&token, "event_SetButtonZoomStatus_Normal",
                                                              platform::Delivery::PostingThread,
                                                              [&closed](const auto&) { closed.push_back("zoom"); });
    auto* zoom = new ZoomPopup;
    zoom->popUpBeside(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zoom));
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(zoom)), "");
    EXPECT_TRUE(zoom->Slider_Zoom()->isEnabled());
    EXPECT_EQ(zoom->Slider_Zoom()->minimum(), 0);
    EXPECT_EQ(zoom->Slider_Zoom()->maximum(), 500);
    EXPECT_EQ(zoom->Slider_Zoom()->value(), 120);
    EXPECT_EQ(zoom->TextField_Zoom()->text(), "120");
    screenshot(zoom, "popup_zoom_usb");
    ASSERT_TRUE(widget_checks::userClick(zoom->Slider_Zoom()));
    QTest::keyClick(zoom->Slider_Zoom(), Qt::Key_End);
    EXPECT_TRUE(sent(*cam, setCur(kTerminal, 0x0B, le16(500))));
    EXPECT_EQ(zoom->TextField_Zoom()->text(), "500");
    QTest::keyClick(zoom, Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return closed.size() == 1; }));

    // Without the control, and over Wi-Fi: disabled and empty; closing still reports.
    for (int connection : {0, 2}) {
        GlobalVar::sharedInstance().setNConnectionType(connection);
        usbCamera(tableCamera());
        auto* none = new ZoomPopup;
        none->popUpBeside(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(none));
        EXPECT_FALSE(none->Slider_Zoom()->isEnabled()) << connection;
        EXPECT_EQ(none->TextField_Zoom()->text(), "") << connection;
        none->close();
    }
    EXPECT_TRUE(eventually([&] { return closed.size() == 3; }));
    platform::NotificationCenter::defaultCenter().removeObserver(&token);
}

struct PIPCase {
    const char* name;
    PIPDeviceMenu::Window window;
    int64_t connection;
    int cameras;
    int64_t selected;
    int downPresses;              // the user's moves through the list
    bool enabled;
    int64_t selectionAfter;
    std::vector<std::string> posted;
};

TEST_F(MenusFixture, PIPDeviceMenusStoreAndAnnounceTheChoice)
{
    using W = PIPDeviceMenu::Window;
    const std::vector<PIPCase> cases = {
        {"second of three", W::Visualizer, 0, 3, 0, 1, true, 1, {"event_Update_PIPSetting_Device"}},
        {"whiteboard, third of three", W::Whiteboard, 0, 3, 1, 1, true, 2,
         {"event_Update_WB_PIPSetting_Device", "event_Set_Button_ChangeDevicePIP_StatusNormal"}},
        {"the camera already chosen", W::Visualizer, 0, 3, 2, 0, true, 2, {}},
        {"no camera", W::Whiteboard, 0, 0, 0, 1, false, 0, {"event_Set_Button_ChangeDevicePIP_StatusNormal"}},
        {"Wi-Fi offers none", W::Visualizer, 2, 3, 0, 1, false, 0, {}},
    };
    auto& gv = GlobalVar::sharedInstance();
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<MyVideo2>> list;
        for (int i = 0; i < c.cameras; ++i) {
            list.push_back(std::make_shared<MyVideo2>());
            list.back()->strDisplayLocalizedName = std::to_string(i) + ": Camera " + std::to_string(i);
        }
        auto array = std::make_shared<SharedArray<std::shared_ptr<MyVideo2>>>(list);
        gv.setNConnectionType(c.connection);
        gv.setArrayVideo_VisualizerPIP(array);
        gv.setArrayWBVideoPIPDevices(array);
        gv.setIndexOfSelectedVideo_VisualizerPIP(c.selected);
        gv.setIndexOfSelectedWBVideoPIP(c.selected);
        std::vector<std::string> posted;
        int token = 0;
        for (const char* name : {"event_Update_PIPSetting_Device", "event_Update_WB_PIPSetting_Device",
                                 "event_Set_Button_ChangeDevicePIP_StatusNormal"})
            center.addObserver(&token, name, platform::Delivery::PostingThread,
                               [&posted, name](const auto&) { posted.push_back(name); });
        // Opened as the inset's camera button opens it.
        QPushButton cameraButton("Camera");
        attachPIPDeviceMenu(&cameraButton, c.window);
        cameraButton.move(300, 300);
        cameraButton.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cameraButton));
        ASSERT_TRUE(widget_checks::userClick(&cameraButton)) << c.name;
        PIPDeviceMenu* menu = nullptr;
        ASSERT_TRUE(eventually([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((menu = qobject_cast<PIPDeviceMenu*>(w)) && w->isVisible())
                    return true;
            return false;
        })) << c.name;
        EXPECT_EQ(menu->Label_DevicePIP()->text().toStdString(), platform::tr("Tooltip_Device"));
        EXPECT_EQ(menu->PopUpButton_DevicePIP()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(menu->PopUpButton_DevicePIP()->count(), c.enabled ? c.cameras : 0) << c.name;
        if (c.enabled) {
            EXPECT_EQ(menu->PopUpButton_DevicePIP()->currentIndex(), c.selected) << c.name;
            EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(menu)), "") << c.name;
            if (c.window == W::Visualizer && c.selected == 0)
                screenshot(menu, "popup_pip_device");
            for (int i = 0; i < c.downPresses; ++i) {
                menu->PopUpButton_DevicePIP()->setFocus();
                QTest::keyClick(menu->PopUpButton_DevicePIP(), Qt::Key_Down);
            }
            // Picking the shown entry again from the list activates it once more.
            if (c.downPresses == 0)
                emit menu->PopUpButton_DevicePIP()->activated(int(c.selected));
        }
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(eventually([&] { return !menu->isVisible() || QApplication::activePopupWidget() == nullptr; }));
        QApplication::processEvents();
        const int64_t after = c.window == W::Visualizer ? gv.indexOfSelectedVideo_VisualizerPIP() : gv.indexOfSelectedWBVideoPIP();
        EXPECT_EQ(after, c.selectionAfter) << c.name;
        EXPECT_EQ(posted, c.posted) << c.name;
        center.removeObserver(&token);
    }
    gv.setNConnectionType(0);
}

// ---- Wi-Fi: values read back from the simulated camera ----

class ConfigGuard {
public:
    ConfigGuard() : saved_(devices::deviceLinkConfig()) {}
    ~ConfigGuard() { devices::setDeviceLinkConfig(saved_); }

private:
    devices::DeviceLinkConfig saved_;
};

struct WifiFixture : MenusFixture {
    CamsimProcess cam{{"--no-audio"}};
    ConfigGuard guard;
    WifiFixture()
    {
        auto config = devices::deviceLinkConfig();
        config.httpPort = uint16_t(cam.httpPort());
        devices::setDeviceLinkConfig(config);
        auto& gv = GlobalVar::sharedInstance();
        gv.setNConnectionType(2);
        KestalCOM::sharedInstance().setStr_ip_address("127.0.0.1");
        auto record = std::make_shared<MyWiFiDevice2>();
        record->str_ip_address = "127.0.0.1";
        record->str_devname = "Loopback Desk Cam";
        record->nASICType = 0;
        gv.setMySelectedWiFiDev_Visualizer(record);
        gv.setArrayWiFiDev_Visualizer(std::make_shared<SharedArray<std::shared_ptr<MyWiFiDevice2>>>(
            std::vector<std::shared_ptr<MyWiFiDevice2>>{record}));
        gv.setIndexOfSelectedWiFiDev_Visualizer(0);
    }
    // The camera's value as its HTTP control reports it, through a channel of its own.
    static KestalCOM& reader()
    {
        static KestalCOM k;
        k.setStr_ip_address("127.0.0.1");
        return k;
    }
};

TEST_F(WifiFixture, EveryPopupChangesTheCameraValue)
{
    ASSERT_TRUE(cam.ok()) << cam.ready();
    MenuBar* bar = openBar();
    EXPECT_EQ(bar->rowOf("Button_Backlight"), -1);
    EXPECT_EQ(bar->rowOf("Button_Lamp"), 275);
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(bar)), "");
    EXPECT_EQ(marginBelowLastRow(bar), MenuBar::kBarHeight - 383 - 32);
    screenshot(bar, "visualizer_bar_wifi");

    auto* bright = openPopup<BrightnessPopup>(bar, "Button_Brightness");
    ASSERT_NE(bright, nullptr);
    ASSERT_TRUE(eventually([&] { return !bright->busy(); }));
    EXPECT_EQ(bright->slider()->maximum(), 255);
    EXPECT_EQ(bright->valueText()->text(), "128");
    screenshot(bright, "popup_brightness_wifi");
    bright->slider()->setFocus();
    QTest::keyClick(bright->slider(), Qt::Key_End);
    EXPECT_TRUE(eventually([&] { return reader().GetBrightness() == 255; }));
    closePopup(bar, bright, "Button_Brightness");

    auto* lamp = openPopup<LampPopup>(bar, "Button_Lamp");
    ASSERT_NE(lamp, nullptr);
    ASSERT_TRUE(eventually([&] { return !lamp->busy(); }));
    screenshot(lamp, "popup_lamp_wifi");
    clickRow(lamp->table(), 3);
    EXPECT_TRUE(eventually([&] { return reader().GetLamp() == 3; }));
    closePopup(bar, lamp, "Button_Lamp");

    auto* focus = openPopup<FocusPopup>(bar, "Button_Focus");
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(eventually([&] { return !focus->busy(); }));
    EXPECT_FALSE(focus->defaultButton()->isVisible());
    EXPECT_EQ(focus->slider()->maximum(), 255);
    screenshot(focus, "popup_focus_wifi");
    focus->slider()->setFocus();
    QTest::keyClick(focus->slider(), Qt::Key_Home);
    EXPECT_TRUE(eventually([&] { return reader().GetFocus() == 0; }));
    // The check box rests while the focus request runs, as a user sees it greyed.
    ASSERT_TRUE(eventually([&] { return !focus->busy(); }));
    ASSERT_TRUE(widget_checks::userClick(focus->autoFocus()));
    EXPECT_TRUE(eventually([&] { return reader().GetOneTouchAF() == 1; }));
    closePopup(bar, focus, "Button_Focus");

    auto* device = openPopup<DevicePopup>(bar, "Button_Device");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(eventually([&] { return !device->busy(); }));
    EXPECT_EQ(device->devices()->currentText().toStdString(), "Loopback Desk Cam (127.0.0.1)");
    EXPECT_TRUE(device->radio60()->isChecked()); // the camera reports 60 Hz
    EXPECT_FALSE(device->radio60()->isEnabled());
    screenshot(device, "popup_device_wifi");
    closePopup(bar, device, "Button_Device");
    bar->close();
}

// What the user sees as a pop-up appears, taken when it is shown: the request it sent as it
// opened is out then, whatever a loaded machine does to the test's own pace afterwards.
struct FirstSight : QObject {
    struct Seen {
        bool busy = false, busyNote = false, sliderEnabled = true;
        QString value;
        QPixmap picture;
    };
    std::optional<Seen> seen;
    QPointer<CameraPopup> popup;
    FirstSight() { qApp->installEventFilter(this); }
    ~FirstSight() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* p = e->type() == QEvent::Show ? qobject_cast<CameraPopup*>(o) : nullptr;
        if (!p || seen)
            return false;
        Seen s;
        s.busy = p->busy();
        s.busyNote = p->busyNote()->isVisible();
        if (auto* slider = qobject_cast<SliderPopup*>(p)) {
            s.sliderEnabled = slider->slider()->isEnabled();
            s.value = slider->valueText()->text();
        }
        s.picture = p->grab();
        seen = std::move(s);
        popup = p;
        return false;
    }
};

TEST_F(WifiFixture, ACameraThatStopsAnsweringLeavesTheWindowResponsive)
{
    ASSERT_TRUE(cam.ok()) << cam.ready();
    KestalCOM::sharedInstance().QueryAllPropertyState(); // the last answer: 128
    MenuBar* bar = openBar();
    cam.freeze();
    // The brightness pop-up's request waits long enough for the event loop to be seen turning
    // many times on a loaded machine; the other pop-ups' requests give up sooner.
    auto config = devices::deviceLinkConfig();
    config.httpTimeout = 2s;
    devices::setDeviceLinkConfig(config);
    FirstSight sight;
    // The event loop's turns while the pop-up waits for the silent camera.
    int ticksWhileBusy = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sight.popup && sight.popup->busy())
            ++ticksWhileBusy;
    });
    ticker.start(50);
    auto* bright = openPopup<BrightnessPopup>(bar, "Button_Brightness");
    ASSERT_NE(bright, nullptr);
    ASSERT_TRUE(sight.seen);
    ASSERT_EQ(sight.popup, bright);
    // As it opens: the old value, the busy note, and no control to act on meanwhile.
    EXPECT_TRUE(sight.seen->busy);
    EXPECT_TRUE(sight.seen->busyNote);
    EXPECT_EQ(sight.seen->value, "128");
    EXPECT_FALSE(sight.seen->sliderEnabled);
    EXPECT_TRUE(sight.seen->picture.save(QString(SCREENSHOT_DIR) + "/popup_brightness_busy.png", "PNG"));
    // The request's time-out plus the channel's margin bounds the wait.
    EXPECT_TRUE(eventually([&] { return !bright->busy(); }, 8s));
    EXPECT_GT(ticksWhileBusy, 5); // the event loop kept turning
    EXPECT_FALSE(bright->busyNote()->isVisible());
    EXPECT_TRUE(bright->slider()->isEnabled());
    EXPECT_EQ(bright->valueText()->text(), "128");
    closePopup(bar, bright, "Button_Brightness");
    config.httpTimeout = 600ms;
    devices::setDeviceLinkConfig(config);
    // Each pop-up that asks the camera when it opens ends its wait within the bound as well.
    struct Case {
        const char* outlet;
        std::function<CameraPopup*()> open;
    };
    const std::vector<Case> cases = {
        {"Button_Lamp", [&] { return static_cast<CameraPopup*>(openPopup<LampPopup>(bar, "Button_Lamp")); }},
        {"Button_Focus", [&] { return static_cast<CameraPopup*>(openPopup<FocusPopup>(bar, "Button_Focus")); }},
        {"Button_Device", [&] { return static_cast<CameraPopup*>(openPopup<DevicePopup>(bar, "Button_Device")); }},
    };
    for (const auto& c : cases) {
        FirstSight opening;
        CameraPopup* popup = c.open();
        ASSERT_NE(popup, nullptr) << c.outlet;
        ASSERT_TRUE(opening.seen) << c.outlet;
        EXPECT_TRUE(opening.seen->busy) << c.outlet;
        EXPECT_TRUE(opening.seen->busyNote) << c.outlet;
        EXPECT_TRUE(eventually([&] { return !popup->busy(); }, 6s)) << c.outlet;
        EXPECT_FALSE(popup->busyNote()->isVisible()) << c.outlet;
        closePopup(bar, popup, c.outlet);
    }
    cam.thaw();
    bar->close();
}


// ---- panes ----

struct PaneCameras : MenusFixture {
    std::array<std::shared_ptr<FakeCameraState>, 4> cams;
    // Gives pane p (1 to 4) the USB list entry `entry`, with its own controller unless told not to.
    void usbPane(int p, int64_t entry, bool controller = true)
    {
        auto& pane = GlobalVar::sharedInstance().pane(p);
        cams[size_t(p - 1)] = tableCamera();
        auto record = std::make_shared<MyVideo2>();
        record->strEU_Class = "Kestal";
        record->isSupportEU_Lamp = true;
        pane.setMySelectedSSVideo(record);
        pane.setIndexOfSelectedSSDevice(entry);
        pane.setNStatus_Preview(entry > 0 ? 1 : 0);
        pane.setUvcSS(controller ? std::make_shared<VVUVCController>(std::make_unique<FakeTransport>(cams[size_t(p - 1)], kInterface),
                                                                      1 << 24, kTerminal, kProcessing, kExtension)
                                 : nullptr);
    }
    std::vector<int> panesThatGot(const RecordedRequest& r) const
    {
        std::vector<int> got;
        for (int p = 1; p <= 4; ++p)
            if (cams[size_t(p - 1)] && sent(*cams[size_t(p - 1)], r))
                got.push_back(p);
        return got;
    }
};

struct SameCameraCase {
    const char* name;
    int pane;                         // the pane whose menu is used
    std::array<int64_t, 4> entries;   // USB list entries of panes 1 to 4
    std::array<bool, 4> controllers;  // which panes have a controller
    int64_t splitMode;
    std::vector<int> expected;        // panes whose camera gets the write
};

TEST_F(PaneCameras, UsbWritesRepeatToEveryPaneOfTheSameCamera)
{
    const std::vector<SameCameraCase> cases = {
        {"panes 1 and 3 share, 2 differs", 1, {1, 2, 1, 0}, {true, true, true, false}, 64, {1, 3}},
        {"same entry without controller is passed over", 4, {0, 2, 1, 2}, {false, false, true, true}, 64, {4}},
        {"no layout test over USB", 1, {1, 0, 1, 1}, {true, false, true, true}, 32, {1, 3, 4}},
        {"alone", 2, {1, 2, 3, 0}, {true, true, true, false}, 48, {2}},
    };
    for (const auto& c : cases) {
        for (int p = 1; p <= 4; ++p)
            usbPane(p, c.entries[size_t(p - 1)], c.controllers[size_t(p - 1)]);
        GlobalVar::sharedInstance().setNSplitMode(c.splitMode);
        MenuBar* bar = openBar(MenuTarget::ofPane(c.pane));
        auto* bright = openPopup<BrightnessPopup>(bar, "Button_Brightness");
        ASSERT_NE(bright, nullptr) << c.name;
        bright->slider()->setFocus();
        QTest::keyClick(bright->slider(), Qt::Key_Right);
        EXPECT_EQ(panesThatGot(setCur(kProcessing, 0x02, le16(41))), c.expected) << c.name << " (brightness)";
        closePopup(bar, bright, "Button_Brightness");
        auto* backlight = openPopup<BacklightPopup>(bar, "Button_Backlight");
        ASSERT_NE(backlight, nullptr) << c.name;
        ASSERT_TRUE(widget_checks::userClick(backlight->defaultButton()));
        EXPECT_EQ(panesThatGot(setCur(kProcessing, 0x01, le16(0))), c.expected) << c.name << " (backlight default)";
        closePopup(bar, backlight, "Button_Backlight");
        bar->close();
        QApplication::processEvents();
    }
}

TEST_F(PaneCameras, PaneBarsRotateAndLampFollowThePaneState)
{
    usbPane(3, 1);
    usbPane(2, 2);
    auto& gv = GlobalVar::sharedInstance();
    gv.pane(2).setNStatus_Preview(2); // an opened picture
    gv.setNSplitMode(48);
    MenuBar* bar = openBar(MenuTarget::ofPane(3));
    EXPECT_EQ(bar->objectName(), "Menu3SSViewController");
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(bar)), "");
    screenshot(bar, "pane3_bar_usb");
    auto* rotate = openPopup<RotatePopup>(bar, "Button_Rotate");
    ASSERT_NE(rotate, nullptr);
    clickRow(rotate->table(), 5);
    EXPECT_EQ(gv.pane(3).nSSRotate(), 5);
    closePopup(bar, rotate, "Button_Rotate");
    // The pane's lamp level is read from its camera when the menu opens.
    cams[2]->getReplies.push_back({0, 0, 2, 0});
    auto* lamp = openPopup<LampPopup>(bar, "Button_Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(gv.pane(3).nSSLamp(), 2);
    EXPECT_EQ(lamp->table()->currentRow(), 2);
    screenshot(lamp, "pane3_popup_lamp");
    clickRow(lamp->table(), 1);
    EXPECT_TRUE(sent(*cams[2], setCur(kExtension, 0x05, {9, 0, 1, 0})));
    EXPECT_EQ(gv.pane(3).nSSLamp(), 1);
    closePopup(bar, lamp, "Button_Lamp");
    bar->close();
    QApplication::processEvents();

    // A pane showing a picture keeps its rotation, and its bar offers only the display mode.
    MenuBar* pictureBar = openBar(MenuTarget::ofPane(2));
    EXPECT_EQ(pictureBar->rowOf("Button_Fit"), 383);
    EXPECT_EQ(pictureBar->rowOf("Button_Rotate"), -1);
    EXPECT_EQ(marginBelowLastRow(pictureBar), MenuBar::kBarHeight - 383 - 32);
    screenshot(pictureBar, "pane2_bar_picture");
    pictureBar->close();
    RotatePopup picture(MenuTarget::ofPane(2));
    picture.table()->setCurrentRow(3);
    EXPECT_EQ(gv.pane(2).nSSRotate(), 0);
}

TEST_F(PaneCameras, PaneZoomStaysWithinItsBounds)
{
    usbPane(1, 1);
    auto& pane = GlobalVar::sharedInstance().pane(1);
    pane.setLSSZoom(29);
    pane.setFSSZoom(2.95f);
    MenuBar* bar = openBar(MenuTarget::ofPane(1));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(widget_checks::userClick(bar->button("Button_ZoomIn")));
    EXPECT_TRUE(eventually([&] { return pane.lSSZoom() == 30; }));
    EXPECT_FLOAT_EQ(pane.fSSZoom(), 3.0f);
    pane.setLSSZoom(11);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(widget_checks::userClick(bar->button("Button_ZoomOut")));
    EXPECT_TRUE(eventually([&] { return pane.lSSZoom() == 10; }));
    bar->close();
}

struct WifiPaneCase {
    const char* name;
    int pane;
    int64_t splitMode;
    std::array<int64_t, 4> entries;
    std::array<int64_t, 4> status;
    std::vector<int> expected; // panes whose channel holds the new value afterwards
};

TEST_F(WifiFixture, PaneWifiBrightnessIsCopiedToLiveSameCameraPanes)
{
    ASSERT_TRUE(cam.ok()) << cam.ready();
    const std::vector<WifiPaneCase> cases = {
        {"pane 1 streams the same camera", 2, 32, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 2}},
        {"pane 1 not streaming", 2, 32, {1, 1, 0, 0}, {0, 1, 0, 0}, {2}},
        {"three panes, pane 4 out of the layout", 1, 48, {2, 1, 2, 2}, {1, 1, 1, 1}, {1, 3}},
        {"four panes", 4, 64, {3, 3, 1, 3}, {1, 1, 1, 1}, {1, 2, 4}},
    };
    auto& gv = GlobalVar::sharedInstance();
    for (const auto& c : cases) {
        gv.setNSplitMode(c.splitMode);
        std::array<std::shared_ptr<KestalCOM>, 4> channels;
        for (int p = 1; p <= 4; ++p) {
            auto& pane = gv.pane(p);
            channels[size_t(p - 1)] = std::make_shared<KestalCOM>();
            channels[size_t(p - 1)]->setStr_ip_address("127.0.0.1");
            channels[size_t(p - 1)]->nBrightness = 10;
            channels[size_t(p - 1)]->nMaxBrightness = 255;
            pane.setObjKestal(channels[size_t(p - 1)]);
            pane.setIndexOfSelectedSSWiFiDevice(c.entries[size_t(p - 1)]);
            pane.setNStatus_Preview(c.status[size_t(p - 1)]);
            auto record = std::make_shared<MyWiFiDevice2>();
            record->nASICType = 1; // the panes keep the value themselves: no query
            pane.setMySelectedSSWiFiDevice(record);
        }
        MenuBar* bar = openBar(MenuTarget::ofPane(c.pane));
        auto* bright = openPopup<BrightnessPopup>(bar, "Button_Brightness");
        ASSERT_NE(bright, nullptr) << c.name;
        EXPECT_FALSE(bright->busy()) << c.name;
        EXPECT_EQ(bright->valueText()->text(), "10") << c.name;
        bright->slider()->setFocus();
        QTest::keyClick(bright->slider(), Qt::Key_End);
        std::vector<int> got;
        for (int p = 1; p <= 4; ++p)
            if (channels[size_t(p - 1)]->nBrightness == 255)
                got.push_back(p);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(eventually([&] { return reader().GetBrightness() == 255; })) << c.name;
        closePopup(bar, bright, "Button_Brightness");
        bar->close();
        QApplication::processEvents();
        reader().SetBrightness(128);
    }
}

} // namespace

// The camera menu bar and its pop-ups: every control has a name a screen reader or an automation
// tool finds.
TEST_F(MenusFixture, EveryControlOfTheBarAndItsPopupsHasAnAccessibleName)
{
    auto cam = tableCamera();
    usbCamera(cam);
    MenuBar* bar = openBar();
    auto unnamed = widget_checks::unnamedControls(bar);
    EXPECT_TRUE(unnamed.empty()) << "bar:\n" << widget_checks::describe(unnamed);
    const char* buttons[] = {"Button_Brightness", "Button_Backlight", "Button_Lamp", "Button_Focus", "Button_Device",
                             "Button_Rotate"};
    for (const char* b : buttons) {
        QWidget* popup = openPopup<CameraPopup>(bar, b);
        ASSERT_NE(popup, nullptr) << b;
        unnamed = widget_checks::unnamedControls(popup);
        EXPECT_TRUE(unnamed.empty()) << b << ":\n" << widget_checks::describe(unnamed);
        closePopup(bar, popup, b);
    }
    bar->close();
}
