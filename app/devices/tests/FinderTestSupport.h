// Shared pieces of the finder and dialog tests: a Qt core application for main-thread work,
// GlobalVar reset to a known state, fake capture and Wi-Fi backends.
#pragma once

#include "FakeUvc.h"

#include "core/GlobalVar.h"
#include "devices/CaptureBackend.h"
#include "devices/CoreWlan.h"
#include "devices/DeviceConfig.h"
#include "devices/FindMyDevice2.h"
#include "devices/StationLogin.h"
#include "devices/SupportedCameras.h"

#include <QCoreApplication>
#include <QTest>
#include <filesystem>

inline QCoreApplication& testApp()
{
    static int argc = 1;
    static char name[] = "devices-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

class FakeCapture : public devices::CaptureBackend {
public:
    std::vector<devices::CaptureDeviceInfo> cameras, mics;
    std::vector<devices::CaptureDeviceInfo> externalCameras() override { return cameras; }
    std::vector<devices::CaptureDeviceInfo> builtInCameras() override { return {}; }
    std::vector<devices::CaptureDeviceInfo> audioInputs() override { return mics; }
    std::vector<devices::NativeFormat> formats(const devices::CaptureDevice&) override { return {}; }

    // A UVC camera at 3-1 with the given name and product id, attached to the fake bus.
    void addCamera(FakeUsbPlatform& usb, const std::string& name, uint16_t product)
    {
        devices::CaptureDeviceInfo info;
        info.name = name;
        info.modelId = devices::modelIdDecimal(devices::kMakerVendorId, product);
        const uint32_t location = 0x03100000u + uint32_t(cameras.size()) * 0x10000u;
        info.uniqueId = devices::uniqueIdFor(location, devices::kMakerVendorId, product);
        auto dev = std::make_shared<devices::CaptureDevice>();
        dev->busPath = "3-1";
        info.device = dev;
        cameras.push_back(info);
        usb.attached.push_back({location, "3-1"});
    }
};

class FakeWifi : public devices::WifiBackend {
public:
    std::mutex m;
    std::vector<std::string> names = {"wlan0"};
    std::optional<std::string> joined;
    std::vector<CWNetwork> scan;
    bool acceptJoin = true;
    std::vector<std::pair<std::string, std::optional<std::string>>> joins;

    std::vector<std::string> interfaceNames() override { return names; }
    std::optional<std::string> currentSsid(const std::string&) override
    {
        std::lock_guard l(m);
        return joined;
    }
    std::vector<CWNetwork> cachedScanResults(const std::string&) override
    {
        std::lock_guard l(m);
        return scan;
    }
    bool associate(const std::string&, const CWNetwork& n, const std::optional<std::string>& pw, std::string* error,
                   std::chrono::milliseconds) override
    {
        std::lock_guard l(m);
        joins.emplace_back(n.ssid, pw);
        if (!acceptJoin) {
            if (error)
                *error = "refused";
            return false;
        }
        joined = n.ssid;
        return true;
    }
};

inline CWNetwork network(const std::string& ssid, int rssi, std::vector<CWSecurity> sec)
{
    CWNetwork n;
    n.ssid = ssid;
    n.rssiValue = rssi;
    n.securities = std::move(sec);
    return n;
}

// GlobalVar as a fresh start leaves it, with a settings document in a temporary folder.
class GlobalVarScope {
public:
    std::filesystem::path dir;
    GlobalVarScope()
    {
        testApp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "solvik-devices-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        setenv("SOLVIK_CONFIG_DIR", (dir / "config").c_str(), 1);
        GlobalVar& g = GlobalVar::sharedInstance();
        platform::PValue root = platform::PValue::dict();
        root.set("Version", platform::PValue(int64_t(1)));
        platform::PValue app = platform::PValue::dict();
        platform::PValue start = platform::PValue::dict();
        start.set("Current", platform::PValue("0"));
        start.set("Default", platform::PValue("0"));
        app.set("StartConnectionType", start);
        root.set("App", app);
        root.set("Settings", platform::PValue::dict());
        g.setPlistSettingsPath_SharedPublic((dir / "Settings.plist").string());
        g.setPlistSettingsData(root);
        g.setIsFindDevicesFinish(false);
        g.setIndexOfSelectedWiFiDev_Visualizer(-1);
        g.setIndexOfSelectedSSWiFiDetect(-1);
        g.setIndexOfSelectedScanAPResults(-1);
        g.setStrCurrentConnectedAP("");
        g.setIsWaitingForAP(false);
        g.setWifiClient(nullptr);
        g.setCurrentInterface(nullptr);
        g.setArrayScanAPResults(nullptr);
        g.setNMainMode(0);
        g.setIsSTALoginDone(false);
        g.setIsSTALoginOK(false);
        g.setStrSettings_General_WifiAutoConnection_Current("0");
        devices::setSecretStore(std::make_shared<devices::FileSecretStore>(dir / "config/station-logins.plist"));
    }
    ~GlobalVarScope()
    {
        devices::setSecretStore(nullptr);
        devices::setWifiBackend(nullptr);
        GlobalVar::sharedInstance().setMyDevices2(nullptr);
        std::filesystem::remove_all(dir);
    }
};
