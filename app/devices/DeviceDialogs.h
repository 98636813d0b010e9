// The small windows of the camera link, as plain controllers: the station login dialog, the
// access-point password sheet, the connection-type chooser and the auto-login error prompt.
// Results go through GlobalVar flags and "event_" notifications.
#pragma once

#include "devices/DeviceRecords.h"
#include "devices/StationLogin.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace devices {

class STALoginController {
public:
    // Finder: the camera named by the finder's selection; PaneMenu: by a split-screen pane.
    enum class Kind { Finder, PaneMenu };
    explicit STALoginController(Kind kind = Kind::Finder) : kind_(kind) {}

    std::function<void()> onClose;

    void viewDidLoad();
    void Button_LockStatus_click() { isLockStatus = !isLockStatus; }
    // The password fields mirror each other; the window calls this for either.
    void controlTextDidChange(const std::string& text) { password = text; }
    enum class Result { LoggedIn, WrongUserName, WrongPassword };
    Result Button_Login_click();
    void Button_Cancel_click();
    static std::string helpText();

    // What the dialog shows and edits.
    std::string labelDeviceName;
    std::string userName;
    std::string password;
    bool isLockStatus = true;
    bool isFindLoginRecord = false;
    int64_t nCount_plistLoginInfo = 0;
    int64_t nFindIdx_plistLoginInfo = -1;
    MyWiFiDevice2Ptr my_dev;

private:
    Kind kind_;
    LoginRecord found_;
};

class APPwdController {
public:
    ~APPwdController();
    std::function<void()> onClose;
    // Called on the main thread with the outcome of a failed join (buttons back on).
    std::function<void()> onJoinFailed;
    std::string ssid() const; // the network selected in the finder
    // Joins on "threadName_JoinAP" (the main thread stays free); on success sets
    // strCurrentConnectedAP, posts "event_UpdateSelectJoinAP" and closes.
    void Button_OK_click(const std::string& password);
    void Button_Cancel_click();
    bool busy() const { return busy_; }

private:
    std::atomic<bool> busy_{false};
    std::thread join_;
};

class SelectConnectionController {
public:
    ~SelectConnectionController();
    // 0 USB, 1 access point, 2 station: stores the choice as the start connection type (on a
    // worker) and posts its event at once.
    void choose(int type);
    static const char* eventName(int type);

private:
    std::vector<std::thread> writers_;
};

// The auto-login error prompt's texts: title, then the three message fields.
struct AutoLoginErrorTexts {
    std::string title, msg1, msg2, msg3, ok;
};
AutoLoginErrorTexts autoLoginErrorTexts();

} // namespace devices

using STALoginViewController = devices::STALoginController;
using MenuSSSTALoginViewController = devices::STALoginController;
using APPwdViewController = devices::APPwdController;
using APPwdSSViewController = devices::APPwdController;
using SelectConnectionViewController = devices::SelectConnectionController;
