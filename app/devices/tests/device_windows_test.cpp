#include <QApplication>
#include <gtest/gtest.h>

namespace {
// Widgets need a QApplication, made before the helpers would make a core application and
// deleted before the program's static objects go.
class WidgetApp : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QApplication(argc_, argv_); }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[32] = "devices-window-tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};
[[maybe_unused]] auto* const widgetAppEnv = ::testing::AddGlobalTestEnvironment(new WidgetApp);
void widgetApp() {}
} // namespace

#include "FinderTestSupport.h"

#include "core/Resources.h"
#include "devices/DeviceWindows.h"
#include "platform/LocalizedStrings.h"
#include "platform/tests/WidgetChecks.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace devices;

TEST(DeviceWindows, FinderWindowClosesWhenTheCameraIsFound)
{
    widgetApp();
    GlobalVarScope scope;
    FakeUsbPlatform usb;
    auto capture = std::make_shared<FakeCapture>();
    capture->addCamera(usb, "Tellum Desk 5 Office", 0x0c5c);
    GlobalVar::sharedInstance().setMyDevices2(std::make_shared<FindMyDevice2>(capture, &usb));
    GlobalVar::sharedInstance().setNConnectionType(0);
    FindDevicesWindow window;
    window.controller().timing.pass = std::chrono::milliseconds(20);
    window.show();
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
    EXPECT_TRUE(window.controller().state().closed);
}

TEST(DeviceWindows, LoginDialogMirrorsThePasswordAndRemembersTheLock)
{
    widgetApp();
    GlobalVarScope scope;
    auto finder = std::make_shared<FindMyDevice2>(std::make_shared<FakeCapture>());
    auto cam = std::make_shared<MyWiFiDevice2>();
    cam->str_devname = "Desk Cam";
    cam->str_acctnam = "admin";
    cam->str_acctpwd = "1234";
    finder->appendWiFiDevice(cam);
    GlobalVar::sharedInstance().setMyDevices2(finder);
    GlobalVar::sharedInstance().setIndexOfSelectedWiFiDev_Visualizer(0);
    STALoginDialog dialog;
    dialog.show();
    QTest::keyClicks(dialog.secureField(), "12");
    EXPECT_EQ(dialog.plainField()->text(), "12");
    dialog.toggleLock(); // show the password, edit it in the plain field, hide it again
    EXPECT_FALSE(dialog.controller().isLockStatus);
    QTest::keyClicks(dialog.plainField(), "34");
    dialog.toggleLock();
    EXPECT_EQ(dialog.secureField()->text(), "1234");
    EXPECT_EQ(dialog.plainField()->text(), "1234");
    QTest::keyClicks(dialog.userField(), "admin");
    dialog.login();
    EXPECT_TRUE(GlobalVar::sharedInstance().isSTALoginOK());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DeviceWindows, AutoLoginPromptShowsItsSteps)
{
    widgetApp();
    AutoLoginErrorDialog prompt;
    bool steps = false;
    for (QLabel* l : prompt.findChildren<QLabel*>())
        steps = steps || l->text().startsWith("1.Go to Settings\n2.");
    EXPECT_TRUE(steps);
}

TEST(DeviceWindows, TheChooserIsClosedThroughGlobalVar)
{
    widgetApp();
    GlobalVarScope scope;
    auto* first = new SelectConnectionWindow;
    auto* second = new SelectConnectionWindow; // the newer chooser replaces the older
    second->show();
    auto handle = GlobalVar::sharedInstance().myViewController_SelectConnection();
    ASSERT_NE(handle, nullptr);
    handle->closeWindow();
    EXPECT_FALSE(second->isVisible());
    delete second;
    handle->closeWindow(); // a window already gone is not touched
    delete first;
}

// The connection windows as the user meets them: the chooser, the finder while it searches, the
// station login and the auto-login prompt are each laid out (every enabled button under its own
// centre, nothing piled on anything else, at their own and at their minimum size); a picture of
// each is kept in the build folder.
TEST(DeviceWindows, TheConnectionWindowsAreLaidOutForTheirUser)
{
    widgetApp();
    GlobalVarScope scope;
    std::string error;
    ASSERT_TRUE(platform::LocalizedStrings::shared().loadFile(resourcesFolder() / "strings" / "en.strings", &error)) << error;
    FakeUsbPlatform usb; // no camera: the finder keeps searching
    GlobalVar::sharedInstance().setMyDevices2(std::make_shared<FindMyDevice2>(std::make_shared<FakeCapture>(), &usb));
    GlobalVar::sharedInstance().setNConnectionType(0);
    auto cam = std::make_shared<MyWiFiDevice2>();
    cam->str_devname = "Desk Cam";
    GlobalVar::sharedInstance().myDevices2()->appendWiFiDevice(cam);
    GlobalVar::sharedInstance().setIndexOfSelectedWiFiDev_Visualizer(0);
    const std::vector<std::pair<std::string, std::function<QWidget*()>>> windows = {
        {"connection-chooser", [] { return new SelectConnectionWindow; }},
        {"device-finder", [] { return new FindDevicesWindow; }},
        {"station-login", [] { return new STALoginDialog; }},
        {"auto-login-prompt", [] { return new AutoLoginErrorDialog; }},
    };
    for (const auto& [name, make] : windows) {
        std::unique_ptr<QWidget> window(make());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << name;
        widget_checks::saveScreenshot(window.get(), std::string(SCREENSHOT_DIR) + "/" + name + ".png");
        const auto problems = widget_checks::layoutProblemsAtDefaultAndMinimum(window.get());
        EXPECT_TRUE(problems.empty()) << name << ":\n" << widget_checks::describe(problems);
        window->close();
    }
}

// Every control of the connection windows has a name a screen reader or an automation tool finds.
TEST(DeviceWindows, EveryControlHasAnAccessibleName)
{
    widgetApp();
    GlobalVarScope scope;
    FakeUsbPlatform usb;
    GlobalVar::sharedInstance().setMyDevices2(std::make_shared<FindMyDevice2>(std::make_shared<FakeCapture>(), &usb));
    GlobalVar::sharedInstance().setNConnectionType(0);
    const std::vector<std::pair<std::string, std::function<QWidget*()>>> windows = {
        {"connection-chooser", [] { return new SelectConnectionWindow; }},
        {"device-finder", [] { return new FindDevicesWindow; }},
        {"station-login", [] { return new STALoginDialog; }},
        {"auto-login-prompt", [] { return new AutoLoginErrorDialog; }},
    };
    for (const auto& [name, make] : windows) {
        std::unique_ptr<QWidget> window(make());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << name;
        const auto unnamed = widget_checks::unnamedControls(window.get());
        EXPECT_TRUE(unnamed.empty()) << name << ":\n" << widget_checks::describe(unnamed);
        window->close();
    }
}
