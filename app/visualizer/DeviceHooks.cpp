#include "visualizer/DeviceHooks.h"

#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceWindows.h"
#include "devices/Discovery.h"
#include "devices/FindMyDevice2.h"
#include "devices/KestalCOM.h"
#include "devices/VVUVCController.h"
#include "platform/DispatchQueue.h"
#include "visualizer/MainViewController.h"

#include <mutex>
#include <thread>

namespace {

DiscoveryResults currentResults()
{
    auto& finder = devices::FindMyDevice2::sharedInstance();
    DiscoveryResults r;
    for (auto& v : finder.arrayDetectVideoDevices())
        if (v)
            r.arrayDetectVideoDevices.push_back(
                {v, int(v->nDeviceType), v->strUniqueID, v->isInclude_Audio, v->strLocalizedName_Audio});
    for (auto& a : finder.arrayDetectAudioDevices())
        if (a)
            r.arrayDetectAudioDevices.push_back({a, a->isSystemBuiltInMic, a->strLocalizedName});
    for (auto& w : finder.arrayDetectWiFiDevices())
        if (w)
            r.arrayDetectWiFiDevices.push_back({w, w->str_devname, w->str_ip_address});
    r.hasSupportBuiltInDevice = finder.hasSupportBuiltInDevice();
    return r;
}

// Station mode: a few broadcast cycles on the configured addresses, each waited for with a
// bound (datagrams may be lost); the first camera that answers is chosen when none is (the
// Visualizer's choice, or the Split Screen's).
void findStationCameras(bool splitScreen)
{
    auto& finder = devices::FindMyDevice2::sharedInstance();
    const auto addresses = devices::machineAddresses(devices::readInterfaceTable(), devices::deviceLinkConfig().broadcastAddresses);
    finder.initialize_DetectWiFi();
    finder.setBroadcastIPs(addresses.broadcastIPs);
    finder.setCount_UDPBroadcast(-1);
    const std::string mac = addresses.macForPing.empty() ? "00-00-00-00-00-00" : addresses.macForPing;
    for (int cycle = 0; cycle < 5; ++cycle) {
        finder.findWiFiDevices(2, mac);
        if (finder.waitForWiFiDevices(1, std::chrono::seconds(2)))
            break;
    }
    finder.stopDiscovery();
    auto& gv = GlobalVar::sharedInstance();
    if (finder.arrayDetectWiFiDevices().empty())
        return;
    if (splitScreen && gv.indexOfSelectedSSWiFiDetect() < 0)
        gv.setIndexOfSelectedSSWiFiDetect(0);
    if (!splitScreen && gv.indexOfSelectedWiFiDev_Visualizer() < 0)
        gv.setIndexOfSelectedWiFiDev_Visualizer(0);
}

// The USB finder sheet over a window: it searches until a supported camera is attached (telling
// the user when none comes within its bound) or the user closes it, then ends the device wait.
// One sheet per window; a second request raises the open one.
void openUsbFinderSheet(QWidget* window, devices::FindDevicesController::Mode mode)
{
    for (auto* open : window->findChildren<devices::FindDevicesWindow*>(Qt::FindDirectChildrenOnly))
        if (open->isVisible()) {
            open->raise();
            return;
        }
    auto* sheet = new devices::FindDevicesWindow(mode, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

// The Wi-Fi search thread; one at a time, joined at exit. A run that ends without joining it
// (a window test cut short) still joins it here instead of ending in std::terminate.
std::mutex searchMutex;
struct SearchThread {
    std::thread thread;
    ~SearchThread()
    {
        if (thread.joinable())
            thread.join();
    }
} search;
std::thread& searchThread = search.thread;

// The Wi-Fi searches choose the camera without asking, as the headless run needs.
void startWiFiSearch(bool splitScreen)
{
    std::lock_guard lock(searchMutex);
    if (searchThread.joinable())
        searchThread.join();
    searchThread = platform::startNamedThread("threadName_FindDevices", [splitScreen] {
        auto& gv = GlobalVar::sharedInstance();
        if (gv.nConnectionType() == kConnectionWiFiSTA)
            findStationCameras(splitScreen);
        else
            devices::FindMyDevice2::sharedInstance().findDevices(gv.nConnectionType());
        gv.setIsFindDevicesFinish(true);
    });
}

} // namespace

void installDeviceHooks(VisualizerHooks& hooks)
{
    auto& d = hooks.devices;
    d.discoveryResults = currentResults;
    d.canOpenUVC = [](const std::string& id) { return devices::VVUVCController::initWithDeviceIDString(id) != nullptr; };
    d.AP_QueryAll = [](const std::string& ip) {
        auto& kestal = devices::KestalCOM::sharedInstance();
        kestal.setStr_ip_address(ip);
        kestal.AP_QueryAll();
    };
    d.GetAPQueryAllStatus = [] { return long(devices::KestalCOM::sharedInstance().GetAPQueryAllStatus()); };
    d.setNASICType = [](MyWiFiDevice2& camera, int value) { camera.nASICType = value; };
    if (!d.func_EnterFindDevicesUI)
        d.func_EnterFindDevicesUI = [](MainViewController& controller) {
            // USB (the start, and the way back after a camera was removed): the finder sheet.
            // The Wi-Fi searches choose the camera without asking, as the headless run needs.
            if (GlobalVar::sharedInstance().nConnectionType() == kConnectionUSB)
                if (auto* window = dynamic_cast<QWidget*>(&controller.view())) {
                    openUsbFinderSheet(window, devices::FindDevicesController::Mode::Visualizer);
                    return;
                }
            startWiFiSearch(false);
        };
    if (!d.func_EnterFindDevices2UI)
        d.func_EnterFindDevices2UI = [](QWidget* window) {
            if (GlobalVar::sharedInstance().nConnectionType() == kConnectionUSB && window) {
                openUsbFinderSheet(window, devices::FindDevicesController::Mode::SplitScreen);
                return;
            }
            startWiFiSearch(true);
        };
}

void joinDeviceSearch()
{
    std::lock_guard lock(searchMutex);
    if (searchThread.joinable())
        searchThread.join();
}
