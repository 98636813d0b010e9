#include "devices/DeviceDialogs.h"

#include "core/GlobalVar.h"
#include "devices/CoreWlan.h"
#include "devices/DeviceLog.h"
#include "devices/FindMyDevice2.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"

namespace devices {

using platform::tr;

namespace {

GlobalVar& gv()
{
    return GlobalVar::sharedInstance();
}

} // namespace

void STALoginController::viewDidLoad()
{
    isLockStatus = true;
    my_dev = nullptr;
    if (kind_ == Kind::Finder) {
        auto finder = gv().myDevices2() ? gv().myDevices2() : FindMyDevice2::sharedPointer();
        auto list = finder->arrayDetectWiFiDevices();
        int64_t index = -1;
        if (gv().nMainMode() == kModeVisualizer)
            index = gv().indexOfSelectedWiFiDev_Visualizer();
        else if (gv().nMainMode() == kModeSplitScreen)
            index = gv().indexOfSelectedSSWiFiDetect();
        if (index >= 0 && size_t(index) < list.size())
            my_dev = list[size_t(index)];
        labelDeviceName = gv().stringOfDisplayDeviceName();
    } else {
        const int64_t pane = gv().nSSNum_MenuDevice_STALogin();
        const int64_t index =
            pane >= 1 && pane <= GlobalVar::kPaneCount ? gv().pane(int(pane)).indexOfSelectedSSWiFiDevice() : -1;
        if (auto list = gv().arraySSWiFiDevices(); list && index >= 1)
            my_dev = list->at(index - 1);
        labelDeviceName = my_dev ? my_dev->str_devname : "";
    }
    auto settings = gv().plistSettingsData();
    found_ = findLoginRecord(settings ? &*settings : nullptr, my_dev ? my_dev->str_devname : "", *secretStore());
    nCount_plistLoginInfo = found_.count;
    isFindLoginRecord = my_dev && found_.index >= 0;
    nFindIdx_plistLoginInfo = isFindLoginRecord ? found_.index : -1;
    if (isFindLoginRecord) {
        userName = found_.name;
        password = found_.password.value_or("");
    } else {
        userName.clear();
        password.clear();
    }
}

STALoginController::Result STALoginController::Button_Login_click()
{
    if (!my_dev || userName != my_dev->str_acctnam)
        return Result::WrongUserName;
    if (password != my_dev->str_acctpwd)
        return Result::WrongPassword;
    LoginRecord where = found_;
    if (!isFindLoginRecord)
        where.index = -1;
    const std::string device = my_dev->str_devname, user = userName, pw = password;
    bool stored = true;
    gv().editPlistSettings([&](platform::PValue* root) {
        if (root)
            stored = storeLoginRecord(*root, where, device, user, pw, *secretStore());
    });
    if (!stored)
        platformLog("< the station password could not be kept >");
    gv().setIsSTALoginOK(true);
    gv().setIsSTALoginDone(true);
    if (onClose)
        onClose();
    return Result::LoggedIn;
}

void STALoginController::Button_Cancel_click()
{
    gv().setIsSTALoginOK(false);
    gv().setIsSTALoginDone(true);
    if (onClose)
        onClose();
}

std::string STALoginController::helpText()
{
    return tr("The default username password is") + "\n\n" + tr("Please update the password on the Web Setting Page.") +
           "\n\n" +
           tr("If you have any issues while connecting to the device, please reach out to the support team for assistance.");
}

APPwdController::~APPwdController()
{
    if (join_.joinable())
        join_.join();
}

std::string APPwdController::ssid() const
{
    auto list = gv().arrayScanAPResults();
    auto network = list ? list->at(gv().indexOfSelectedScanAPResults()) : nullptr;
    return network ? network->ssid : "";
}

void APPwdController::Button_OK_click(const std::string& password)
{
    if (busy_.exchange(true))
        return;
    if (join_.joinable())
        join_.join();
    join_ = platform::startNamedThread("threadName_JoinAP", [this, password] {
        auto list = gv().arrayScanAPResults();
        auto network = list ? list->at(gv().indexOfSelectedScanAPResults()) : nullptr;
        auto iface = gv().currentInterface();
        std::string error;
        const bool ok = network && iface && iface->associateToNetwork(*network, password, &error);
        platform::MainThread::post([this, ok, ssid = network ? network->ssid : std::string()] {
            busy_ = false;
            if (ok) {
                gv().setStrCurrentConnectedAP(ssid);
                platform::NotificationCenter::defaultCenter().post("event_UpdateSelectJoinAP");
                if (onClose)
                    onClose();
            } else if (onJoinFailed) {
                onJoinFailed();
            }
        });
    });
}

void APPwdController::Button_Cancel_click()
{
    if (onClose)
        onClose();
}

SelectConnectionController::~SelectConnectionController()
{
    for (auto& t : writers_)
        if (t.joinable())
            t.join();
}

const char* SelectConnectionController::eventName(int type)
{
    switch (type) {
    case kConnectionUSB: return "event_SelectConnection_USB";
    case kConnectionWiFiAP: return "event_SelectConnection_WiFiAP";
    case kConnectionWiFiSTA: return "event_SelectConnection_WiFiSTA";
    default: return "";
    }
}

void SelectConnectionController::choose(int type)
{
    static const char* const threads[] = {"threadName_Update_StartConnectionType_USB",
                                          "threadName_Update_StartConnectionType_WifiAP",
                                          "threadName_Update_StartConnectionType_WifiSTA"};
    if (type < 0 || type > 2)
        return;
    // GlobalVar serialises every change and save of the document.
    writers_.push_back(platform::startNamedThread(threads[type], [type] {
        gv().updatePlistSettings({"App", "StartConnectionType", "Current"}, platform::PValue(std::to_string(type)));
    }));
    platform::NotificationCenter::defaultCenter().post(eventName(type));
}

AutoLoginErrorTexts autoLoginErrorTexts()
{
    AutoLoginErrorTexts t;
    t.title = tr("Error");
    t.msg1 = tr("It looks like you are having trouble connecting to the device.") + "\n" +
             tr("To proceed, you need to enter a password.") + "\n" + tr("Please follow these steps:");
    t.msg2 = tr("1.Go to Settings") + "\n" + tr("2.Uncheck Wi-Fi Auto Connection") + "\n" +
             tr("3.Enter your username and password to connect");
    t.msg3 = tr("If you continue to experience difficulties, please contact the support team for further assistance.");
    t.ok = tr("OK");
    return t;
}

} // namespace devices
