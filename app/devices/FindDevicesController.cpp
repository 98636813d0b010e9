#include "devices/FindDevicesController.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceLog.h"
#include "devices/Discovery.h"
#include "devices/FindMyDevice2.h"
#include "devices/StationLogin.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalTime.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace devices {

namespace {

GlobalVar& gv()
{
    return GlobalVar::sharedInstance();
}

std::shared_ptr<FindMyDevice2> finder()
{
    auto f = gv().myDevices2();
    if (!f) {
        f = FindMyDevice2::sharedPointer();
        gv().setMyDevices2(f);
    }
    return f;
}

std::string dateTimeString() { return platform::localTimeString("%Y%m%d_%H%M%S"); }

std::string lowerText(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

FindDevicesController::FindDevicesController(Mode mode) : mode_(mode) {}

FindDevicesController::~FindDevicesController()
{
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    if (joinObserver_)
        platform::NotificationCenter::defaultCenter().removeObserver(joinObserver_);
    if (finder_.joinable())
        finder_.join();
    std::vector<std::thread> helpers;
    {
        std::lock_guard lock(helpersMutex_);
        helpers.swap(helpers_);
    }
    for (auto& t : helpers)
        if (t.joinable())
            t.join();
}

FinderState FindDevicesController::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void FindDevicesController::log(const std::string& text)
{
    writeLogFile(text);
}

void FindDevicesController::onMain(const std::function<void()>& f)
{
    auto run = [this, f] {
        f();
        if (onStateChanged)
            onStateChanged();
    };
    if (platform::MainThread::isCurrent()) {
        run();
        return;
    }
    {
        std::lock_guard lock(stopMutex_);
        if (stopping_)
            return;
    }
    platform::MainThread::runAndWait(run, std::chrono::seconds(2));
}

bool FindDevicesController::pause(std::chrono::milliseconds d)
{
    std::unique_lock lock(stopMutex_);
    stopWake_.wait_for(lock, d, [&] { return stopping_ || gv().isFindDevicesFinish(); });
    return !stopping_;
}

void FindDevicesController::startHelper(const char* name, std::function<void()> body)
{
    std::lock_guard lock(helpersMutex_);
    helpers_.push_back(platform::startNamedThread(name, std::move(body)));
}

void FindDevicesController::viewDidLoad()
{
    const int type = gv().nConnectionType();
    {
        std::lock_guard lock(mutex_);
        state_.panel = (type >= kConnectionUSB && type <= kConnectionWiFiSTA) ? type : -1;
        switch (type) {
        case kConnectionUSB:
            state_.usbTitle = platform::tr("Detecting_Devices");
            state_.usbDescription = platform::tr("Detecting_Devices_Description_USB");
            state_.usbCloseVisible = false;
            break;
        case kConnectionWiFiAP:
            state_.apProgressVisible = false;
            state_.apConnectEnabled = false;
            state_.apRows.clear();
            break;
        case kConnectionWiFiSTA:
            state_.staConnectVisible = false;
            state_.staCloseVisible = false;
            break;
        default:
            break;
        }
    }
    if (type == 1) {
        isSelectedAP_ = false;
        gv().arrayScanAPResults_ensure()->removeAll();
        finder()->create_SupportBuiltInDevices();
    } else if (type == 2) {
        finder()->initialize_DetectWiFi();
        nWiFiDetectCount_backup_ = finder()->wifiDeviceCount();
        gv().setIndexOfSelectedSSWiFiDetect(-1);
        getMachineMacAddress();
    }
    if (type == 1 || type == 2) {
        joinObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            this, "event_UpdateSelectJoinAP", platform::Delivery::MainThread,
            [this](const platform::Notification&) { notify_UpdateSelectJoinAP(); });
    }
    gv().setIsFindDevicesFinish(false);
    started_ = std::chrono::steady_clock::now();
    finder_ = platform::startNamedThread("threadName_FindDevices", [this] { threadFunc_FindDevices(); });
}

void FindDevicesController::getMachineMacAddress()
{
    const auto table = readInterfaceTable();
    MachineAddresses m = machineAddresses(table, deviceLinkConfig().broadcastAddresses);
    log("\n<* ********** *>\n");
    int slot = 0;
    for (const auto& e : table) {
        platformLog(e.addressText);
        if (e.loopback)
            log("< IP " + std::to_string(slot) + " : " + e.addressText + " >\n");
        else
            log("< IP " + std::to_string(slot) + " : " + e.addressText + " -> " + broadcastAddressOf(e.address, e.netmask) +
                " >\n");
        ++slot;
    }
    log("<* ********** *>\n");
    gv().arrayMacIPs_ensure()->assign(m.macIPs);
    gv().arrayBroadcastIPs_ensure()->assign(m.broadcastIPs);
    finder()->setBroadcastIPs(m.broadcastIPs);
    strMachineMAC_ = m.machineMAC;
    strMAC_withUDPBroadcastFormat_ = m.macForPing;
    platformLog(mode_ == Mode::Visualizer ? "<* Machine mac:" + strMachineMAC_ + " *>" : "< mac:" + strMachineMAC_ + " >");
}

void FindDevicesController::threadFunc_FindDevices()
{
    log("\n< Start FindDevices... (" + dateTimeString() + ") >\n");
    gv().setNCount_UDPBroadcast(-1);
    finder()->setCount_UDPBroadcast(-1);
    while (!gv().isFindDevicesFinish()) {
        switch (gv().nConnectionType()) {
        case kConnectionUSB: usbPass(); break;
        case kConnectionWiFiAP: apPass(); break;
        case kConnectionWiFiSTA: staPass(); break;
        default: break;
        }
        if (!pause(timing.pass))
            return; // the sheet is going away
    }
    onMain([this] { closeFindDevices2(); });
}

void FindDevicesController::checkNothingFound(bool found)
{
    bool tell = false;
    {
        std::lock_guard lock(mutex_);
        if (!found && !state_.nothingFound && std::chrono::steady_clock::now() - started_ >= timing.nothingFoundAfter) {
            state_.nothingFound = true;
            state_.nothingFoundText = platform::tr("No camera was found. Check the connection and try again.");
            state_.usbCloseVisible = true;
            state_.staCloseVisible = true;
            state_.apCloseEnabled = true;
            tell = true;
        } else if (found && state_.nothingFound) {
            state_.nothingFound = false;
            tell = true;
        }
    }
    if (tell) {
        if (found)
            platformLog("< a camera was found >");
        else
            platformLog("< no camera found within the search bound >");
        onMain([] {});
    }
}

void FindDevicesController::usbPass()
{
    auto f = finder();
    f->findDevices(0);
    char line[160];
    std::snprintf(line, sizeof line, "< hasSupportBuiltInDevice:%d, hasOtherDevice:%d, hasAppleFaceTime:%d >",
                  int(f->hasSupportBuiltInDevice()), int(f->hasOtherUVCDevice()), int(f->hasAppleFaceTimeDevice()));
    platformLog(line);
    onMain([this] {
        std::lock_guard lock(mutex_);
        state_.usbCloseVisible = true;
    });
    const bool found = !f->arrayDetectVideoDevices().empty() && f->hasSupportBuiltInDevice();
    if (found) {
        gv().setIsFindDevicesFinish(true);
    } else {
        platformLog("< Maybe: 1.DetectVideoDecvices<=0, 2.No support built-in device detected. >");
    }
    checkNothingFound(found);
}

void FindDevicesController::staPass()
{
    auto f = finder();
    if (auto list = gv().arrayBroadcastIPs())
        f->setBroadcastIPs(list->items());
    f->findWiFiDevices(2, strMAC_withUDPBroadcastFormat_);
    gv().setNCount_UDPBroadcast(f->nCount_UDPBroadcast());
    const auto cameras = f->arrayDetectWiFiDevices();
    onMain([this, cameras] {
        std::lock_guard lock(mutex_);
        if (!state_.staCloseVisible) {
            state_.staCloseVisible = true;
            state_.staConnectVisible = true;
        }
        if (cameras.size() != nWiFiDetectCount_backup_) {
            nWiFiDetectCount_backup_ = cameras.size();
            state_.staRows.clear();
            for (const auto& c : cameras)
                state_.staRows.push_back({c->str_devname, c->str_ip_address});
        }
    });
    checkNothingFound(!cameras.empty());
}

void FindDevicesController::apPass()
{
    // Linux reveals network names without a location authorization: nothing to wait for.
    onMain([this] {
        std::lock_guard lock(mutex_);
        state_.locationLabelHidden = true;
    });
    auto client = gv().wifiClient();
    if (!client) {
        client = CWWiFiClient::sharedWiFiClient();
        gv().setWifiClient(client);
    }
    auto current = gv().currentInterface();
    if (!current) {
        current = client->interface();
        gv().setCurrentInterface(current);
    }
    for (const auto& i : client->interfaces())
        if (auto ssid = i->ssid())
            gv().setStrCurrentConnectedAP(*ssid);
    const std::string joined = gv().strCurrentConnectedAP();
    platformLog("< current connect AP:" + joined + " >");

    std::vector<CWNetwork> sorted = current ? CWMergeNetworks(current->cachedScanResults()) : std::vector<CWNetwork>{};
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CWNetwork& a, const CWNetwork& b) { return lowerText(a.ssid) < lowerText(b.ssid); });
    std::vector<std::shared_ptr<CWNetwork>> list;
    for (const auto& n : sorted)
        if (n.ssid == joined && !joined.empty()) {
            list.push_back(std::make_shared<CWNetwork>(n));
            break;
        }
    gv().arrayScanAPResults_ensure()->assign(list);

    onMain([this, list, joined] {
        std::lock_guard lock(mutex_);
        if (list.empty())
            state_.apCloseEnabled = true;
        state_.apRows.clear();
        for (const auto& n : list)
            state_.apRows.push_back({n->ssid, securityName(*n) != "Open", signalImageName(n->rssiValue), n->ssid == joined});
    });
    onMain([this] { update_TableView_WiFiAP_currentAPPos(); });
    checkNothingFound(!list.empty());
    pause(timing.pass / 2);
}

void FindDevicesController::update_TableView_WiFiAP_currentAPPos()
{
    auto list = gv().arrayScanAPResults_ensure()->items();
    const std::string joined = gv().strCurrentConnectedAP();
    int row = -1;
    for (size_t i = 0; i < list.size() && row < 0; ++i)
        if (list[i] && list[i]->ssid == joined)
            row = int(i);
    gv().setIndexOfSelectedScanAPResults(row);
    bool startWait = false;
    {
        std::lock_guard lock(mutex_);
        state_.apSelectedRow = row;
        if (row >= 0) {
            isSelectedAP_ = true;
            state_.apConnectEnabled = false;
            state_.apCloseEnabled = false;
            state_.apProgressVisible = true;
            startWait = true;
        }
    }
    if (startWait)
        startAccessPointWait();
}

void FindDevicesController::startAccessPointWait()
{
    bool expected = false;
    if (!apWaitRunning_.compare_exchange_strong(expected, true))
        return; // one wait at a time
    startHelper("threadName_ConnectedKestal_AP", [this] {
        threadFunc_ConnectedKestal_AP();
        apWaitRunning_ = false;
    });
}

void FindDevicesController::threadFunc_ConnectedKestal_AP()
{
    if (gv().isWaitingForAP()) {
        platformLog("< Connect AP, wait more times... >");
        if (!pause(timing.apWaitLong))
            return;
    } else {
        platformLog("< Connect AP, wait less times... >");
        if (!pause(timing.apWaitShort))
            return;
    }
    if (gv().isFindDevicesFinish())
        return; // closed meanwhile
    auto f = finder();
    f->clearDetectWiFiDevices();
    auto network = gv().arrayScanAPResults_ensure()->at(gv().indexOfSelectedScanAPResults());
    // Every pass refills the list; when the entry is gone the joined network names the camera.
    std::string name = network ? network->ssid : gv().strCurrentConnectedAP();
    if (name.empty()) {
        platformLog("< Connect AP: the network is gone, no device added >");
        return;
    }
    auto device = std::make_shared<MyWiFiDevice2>();
    device->str_ip_address = deviceLinkConfig().accessPointAddress;
    device->str_devname = name;
    device->str_vidresw = "1920";
    device->str_vidresh = "1080";
    device->str_vidfrrt = "30";
    device->str_camconn = "Connected";
    f->appendWiFiDevice(device);
    gv().setIndexOfSelectedSSWiFiDetect(0);
    if (mode_ == Mode::Visualizer) {
        gv().setIndexOfSelectedWiFiDev_Visualizer(0);
        platformLog("< Find device: " + device->str_ip_address + ", " + name + ", 1920x1080, 30fps >");
        platformLog("< ConnectType:" + std::to_string(gv().nConnectionType()) + ", add device (count, index)=(" +
                    std::to_string(f->wifiDeviceCount()) + ", 0) >");
    } else {
        platformLog("< " + device->str_ip_address + ", " + name + ", 1920 x 1080, 30fps >");
        platformLog("< Connect AP(" + std::to_string(gv().nConnectionType()) + "), add fix device(" +
                    std::to_string(f->wifiDeviceCount()) + ", 0) >");
    }
    if (!pause(timing.apWaitEnd))
        return;
    gv().setIsFindDevicesFinish(true);
    stopWake_.notify_all();
}

void FindDevicesController::closeFindDevices2()
{
    {
        std::lock_guard lock(mutex_);
        state_.closed = true;
    }
    if (onClose)
        onClose();
}

// ---- buttons ----

void FindDevicesController::Button_USB_Close_click()
{
    if (mode_ == Mode::Visualizer) {
        finder()->clearDetectVideoDevices();
        finder()->clearDetectAudioDevices();
        gv().setIndexOfSelectedVideo_Visualizer(-1);
        gv().setIndexOfSelectedAudio(-1);
    }
    gv().setIsFindDevicesFinish(true);
    stopWake_.notify_all();
}

void FindDevicesController::Button_AP_Close_click()
{
    finder()->clearDetectWiFiDevices();
    if (mode_ == Mode::Visualizer)
        gv().setIndexOfSelectedWiFiDev_Visualizer(-1);
    else
        gv().setIndexOfSelectedSSWiFiDetect(-1);
    gv().setIsFindDevicesFinish(true);
    stopWake_.notify_all();
}

void FindDevicesController::Button_STA_Close_click()
{
    gv().setIndexOfSelectedSSWiFiDetect(-1);
    if (mode_ == Mode::Visualizer)
        gv().setIndexOfSelectedWiFiDev_Visualizer(-1);
    gv().setIsFindDevicesFinish(true);
    stopWake_.notify_all();
}

void FindDevicesController::Button_Refresh_click()
{
    if (mode_ != Mode::Visualizer || !isSelectedAP_)
        return;
    isSelectedAP_ = false;
    std::lock_guard lock(mutex_);
    state_.apProgressVisible = true;
    state_.refreshVisible = false;
}

void FindDevicesController::tableViewSelectionDidChange_AP(int row)
{
    isSelectedAP_ = true;
    std::lock_guard lock(mutex_);
    state_.apSelectedRow = row;
    state_.apConnectEnabled = row >= 0;
    state_.apCloseEnabled = true;
    gv().setIndexOfSelectedScanAPResults(row);
}

void FindDevicesController::tableViewSelectionDidChange_STA(int row)
{
    std::lock_guard lock(mutex_);
    if (row >= 0) {
        platformLog(mode_ == Mode::Visualizer ? "<* select:" + std::to_string(row) + " *>" : "< select:" + std::to_string(row) + " >");
        state_.staConnectEnabled = true;
        state_.staCloseEnabled = true;
    } else {
        state_.staConnectEnabled = false;
        state_.staCloseEnabled = true;
    }
    if (mode_ == Mode::Visualizer)
        gv().setIndexOfSelectedWiFiDev_Visualizer(row);
    else
        gv().setIndexOfSelectedSSWiFiDetect(row);
}

void FindDevicesController::Button_AP_Connect_click()
{
    if (gv().nConnectionType() != kConnectionWiFiAP)
        return;
    int row;
    {
        std::lock_guard lock(mutex_);
        row = state_.apSelectedRow;
    }
    if (row < 0)
        return;
    gv().setIndexOfSelectedScanAPResults(row);
    auto network = gv().arrayScanAPResults_ensure()->at(row);
    if (!network)
        return;
    if (network->ssid == gv().strCurrentConnectedAP()) {
        gv().setIsWaitingForAP(false);
        {
            std::lock_guard lock(mutex_);
            state_.apConnectEnabled = false;
            state_.apCloseEnabled = false;
        }
        startAccessPointWait();
    } else if (securityName(*network) != "Open") {
        {
            std::lock_guard lock(mutex_);
            state_.apConnectEnabled = false;
        }
        gv().setIsWaitingForAP(true);
        if (performSegue)
            performSegue(mode_ == Mode::Visualizer ? "KeyPassword_Segue" : "SSKeyPassword_Segue");
    } else {
        auto iface = gv().currentInterface();
        std::string error;
        if (iface && iface->associateToNetwork(*network, "", &error)) {
            gv().setIsWaitingForAP(true);
            {
                std::lock_guard lock(mutex_);
                state_.apConnectEnabled = false;
                state_.apCloseEnabled = false;
                state_.apProgressVisible = true;
            }
            startAccessPointWait();
        } else {
            std::lock_guard lock(mutex_);
            state_.apConnectEnabled = true;
            state_.apCloseEnabled = true;
        }
    }
    if (onStateChanged)
        onStateChanged();
}

void FindDevicesController::notify_UpdateSelectJoinAP()
{
    update_TableView_WiFiAP_currentAPPos();
    if (mode_ == Mode::Visualizer)
        startAccessPointWait();
    if (onStateChanged)
        onStateChanged();
}

void FindDevicesController::Button_STA_Connect_click()
{
    const bool dialog = ::integerValue(gv().strSettings_General_WifiAutoConnection_Current()) == 1;
    const char* tag = mode_ == Mode::Visualizer ? "VM" : "SS";
    if (dialog) {
        platformLog(std::string("< ") + tag + " Not Wifi Auto Connection >");
        startHelper(mode_ == Mode::Visualizer ? "threadName_STALogin" : "threadName_SSSTALogin", [this] { threadFunc_STALogin(); });
    } else {
        platformLog(std::string("< ") + tag + " Wifi Auto Connect >");
        startHelper("threadName_STAAutoLogin", [this] { threadFunc_STAAutoLogin(); });
    }
}

void FindDevicesController::threadFunc_STALogin()
{
    const int64_t index = mode_ == Mode::Visualizer ? gv().indexOfSelectedWiFiDev_Visualizer() : gv().indexOfSelectedSSWiFiDetect();
    auto list = finder()->arrayDetectWiFiDevices();
    if (index < 0 || size_t(index) >= list.size())
        return; // no camera selected: nothing to log in to
    gv().setIsSTALoginDone(false);
    gv().setStringOfDisplayDeviceName(list[size_t(index)]->str_devname);
    onMain([this] {
        if (performSegue)
            performSegue(mode_ == Mode::Visualizer ? "STA_Login_Segue" : "SS_STA_Login_Segue");
    });
    // The dialog ends with Login or Cancel; the sheet going away ends the wait too.
    while (!gv().isSTALoginDone())
        if (!pause(timing.loginPoll) && !gv().isSTALoginDone())
            return;
    if (gv().isSTALoginOK()) {
        gv().setIsFindDevicesFinish(true);
        stopWake_.notify_all();
    }
}

void FindDevicesController::threadFunc_STAAutoLogin()
{
    const bool vm = mode_ == Mode::Visualizer;
    auto both = [&](const std::string& text) {
        if (vm)
            log(text);
        else
            platformLog(text);
    };
    both(vm ? "\n< threadFunc_STAAutoLogin - FindDevices >\n" : "\n< threadFunc_STAAutoLogin - FindDevices2 >\n");
    auto list = finder()->arrayDetectWiFiDevices();
    MyWiFiDevice2Ptr camera;
    const int mainMode = gv().nMainMode();
    if (mainMode == 0 || mainMode == 1) {
        const int64_t index = mainMode == 0 ? gv().indexOfSelectedWiFiDev_Visualizer() : gv().indexOfSelectedSSWiFiDetect();
        char line[128];
        std::snprintf(line, sizeof line, "%s mode, DetectWiFiDevices %ld, selecte %ld\n",
                      mainMode == 0 ? "Visualizer" : "SplitScreen", long(list.size()), long(index));
        both(line);
        if (!list.empty() && index >= 0 && size_t(index) < list.size())
            camera = list[size_t(index)];
    }
    const DeviceLinkConfig config = deviceLinkConfig();
    std::string user = config.defaultStationUser, password = config.defaultStationPassword;
    auto settings = gv().plistSettingsData();
    LoginRecord record = findLoginRecord(settings ? &*settings : nullptr, camera ? camera->str_devname : "", *secretStore());
    if (record.count < 1) {
        both("Zero STA-login record, use default value to compare.\n");
    } else if (record.index >= 0 && camera) {
        user = record.name;
        password = record.password.value_or("");
        both("Find STA-login record.\n");
    } else {
        both("Not find STA-login record.\n");
    }
    // The camera announces its account; the comparison is made here, exactly.
    const bool ok = camera && user == camera->str_acctnam && password == camera->str_acctpwd;
    if (ok) {
        platformLog("< Wifi Auto Connection. Name/pwd correct, continue... >");
        if (vm)
            log("Wifi auto connection, name/pwd correct, continue...\n");
    } else {
        platformLog("< Wifi Auto Connection. Name/pwd incorrect, display error message, and do nothing >");
        if (vm)
            log("Wifi auto connection, name/pwd incorrect, display error message...\n");
        onMain([this, vm] {
            if (performSegue)
                performSegue(vm ? "VM_STAAutoLoginErr_Segue" : "SS_STAAutoLoginErr_Segue");
        });
        gv().setIndexOfSelectedSSWiFiDetect(-1);
        if (vm)
            gv().setIndexOfSelectedWiFiDev_Visualizer(-1);
    }
    gv().setIsFindDevicesFinish(true);
    stopWake_.notify_all();
    both("</threadFunc_STAAutoLogin>\n");
}

} // namespace devices
