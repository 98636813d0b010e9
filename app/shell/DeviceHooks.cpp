#include "shell/DeviceHooks.h"

#include "devices/FindMyDevice2.h"
#include "devices/KestalCOM.h"
#include "devices/VVUVCController.h"
#include "platform/DispatchQueue.h"
#include "shell/GlobalVar.h"
#include "shell/MainViewController.h"
#include "shell/SubsystemHooks.h"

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

// The search thread of the stand-in finder; one at a time, joined at exit.
std::mutex searchMutex;
std::thread searchThread;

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
        d.func_EnterFindDevicesUI = [](MainViewController&) {
            std::lock_guard lock(searchMutex);
            if (searchThread.joinable())
                searchThread.join();
            searchThread = platform::startNamedThread("threadName_FindDevices", [] {
                auto& gv = GlobalVar::sharedInstance();
                devices::FindMyDevice2::sharedInstance().findDevices(gv.nConnectionType());
                gv.setIsFindDevicesFinish(true);
            });
        };
}

void joinDeviceSearch()
{
    std::lock_guard lock(searchMutex);
    if (searchThread.joinable())
        searchThread.join();
}
