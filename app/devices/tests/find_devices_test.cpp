#include "FinderTestSupport.h"

#include "devices/DeviceConfig.h"
#include "devices/DeviceDialogs.h"
#include "devices/DeviceLog.h"
#include "devices/FindDevicesController.h"

#include <gtest/gtest.h>

using namespace devices;

namespace {

FindDevicesController::Timing fast()
{
    FindDevicesController::Timing t;
    t.pass = std::chrono::milliseconds(20);
    t.apWaitShort = std::chrono::milliseconds(30);
    t.apWaitLong = std::chrono::milliseconds(60);
    t.apWaitEnd = std::chrono::milliseconds(10);
    t.loginPoll = std::chrono::milliseconds(10);
    t.nothingFoundAfter = std::chrono::milliseconds(100);
    return t;
}

bool waitClosed(FindDevicesController& c, int ms = 10000)
{
    return QTest::qWaitFor([&] { return c.state().closed; }, ms);
}

struct UsbBench {
    FakeUsbPlatform usb;
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<FindMyDevice2> finder;
    UsbBench() { finder = std::make_shared<FindMyDevice2>(capture, &usb); }
};

MyWiFiDevice2Ptr stationCamera(const std::string& name, const std::string& user, const std::string& pw)
{
    auto d = std::make_shared<MyWiFiDevice2>();
    d->str_MAC_address = "02:00:00:00:00:" + std::to_string(name.size());
    d->str_ip_address = "127.0.0.1";
    d->str_devname = name;
    d->str_wlanmod = "client";
    d->str_acctnam = user;
    d->str_acctpwd = pw;
    return d;
}

} // namespace

TEST(FindDevices, UsbSearchEndsWhenASupportedCameraIsFound)
{
    GlobalVarScope scope;
    UsbBench bench;
    bench.capture->addCamera(bench.usb, "Tellum Desk 5", 0x0b18);
    GlobalVar::sharedInstance().setMyDevices2(bench.finder);
    GlobalVar::sharedInstance().setNConnectionType(0);
    FindDevicesController c;
    c.timing = fast();
    c.viewDidLoad();
    EXPECT_EQ(c.state().panel, 0);
    ASSERT_TRUE(waitClosed(c));
    EXPECT_TRUE(GlobalVar::sharedInstance().isFindDevicesFinish());
    auto video = bench.finder->arrayDetectVideoDevices();
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]->strEU_Class, "Ombrel");
    EXPECT_FALSE(c.state().nothingFound);
}

TEST(FindDevices, WithoutCamerasTheSheetSaysNothingWasFoundAndCloseEndsIt)
{
    GlobalVarScope scope;
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        UsbBench bench;
        bench.capture->addCamera(bench.usb, "Webcam", 0x1234); // a camera outside the table
        GlobalVar::sharedInstance().setMyDevices2(bench.finder);
        GlobalVar::sharedInstance().setNConnectionType(type);
        GlobalVar::sharedInstance().setIsFindDevicesFinish(false);
        // Station mode pings a loopback port where nobody answers.
        DeviceLinkConfig saved = deviceLinkConfig(), cfg = saved;
        cfg.broadcastAddresses = {"127.0.0.1"};
        cfg.discoveryPort = 9; // discard: nothing answers on loopback
        cfg.discoveryLocalPort = 0;
        setDeviceLinkConfig(cfg);
        std::vector<std::string> lines;
        setPlatformLogSink([&](const std::string& l) { lines.push_back(l); });
        FindDevicesController c;
        c.timing = fast();
        c.viewDidLoad();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.state().nothingFound; }, 10000));
        FinderState s = c.state();
        EXPECT_FALSE(s.nothingFoundText.empty());
        EXPECT_FALSE(s.closed); // the search goes on until Close
        if (type == 0) {
            EXPECT_TRUE(s.usbCloseVisible);
            c.Button_USB_Close_click();
            EXPECT_TRUE(bench.finder->arrayDetectVideoDevices().empty());
            EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedVideo_Visualizer(), -1);
        } else {
            EXPECT_TRUE(s.staCloseVisible);
            EXPECT_TRUE(s.staRows.empty());
            c.Button_STA_Close_click();
            EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedWiFiDev_Visualizer(), -1);
        }
        EXPECT_TRUE(waitClosed(c));
        setPlatformLogSink(nullptr);
        bench.finder->stopDiscovery();
        setDeviceLinkConfig(saved);
        if (type == 0) {
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                "< Maybe: 1.DetectVideoDecvices<=0, 2.No support built-in device detected. >"),
                      lines.end());
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), "< no camera found within the search bound >"), lines.end());
    }
}

TEST(FindDevices, AccessPointOfTheJoinedNetworkIsSelectedAndBecomesTheCamera)
{
    GlobalVarScope scope;
    auto wifi = std::make_shared<FakeWifi>();
    wifi->joined = "Tellum-AP";
    wifi->scan = {network("Office", -40, {kCWSecurityWPA2Personal}), network("Tellum-AP", -60, {kCWSecurityWPA2Personal, kCWSecurityNone}),
                  network("Tellum-AP", -75, {kCWSecurityWPA2Personal}), network("cafe", -90, {kCWSecurityNone})};
    setWifiBackend(wifi);
    UsbBench bench;
    GlobalVar::sharedInstance().setMyDevices2(bench.finder);
    GlobalVar::sharedInstance().setNConnectionType(1);
    FindDevicesController c;
    c.timing = fast();
    c.viewDidLoad();
    ASSERT_TRUE(waitClosed(c));
    FinderState s = c.state();
    ASSERT_EQ(s.apRows.size(), 1u); // only the joined network is listed
    EXPECT_EQ(s.apRows[0].ssid, "Tellum-AP");
    EXPECT_TRUE(s.apRows[0].connectedMark);
    EXPECT_TRUE(s.apRows[0].lockShown); // WPA2 Personal comes first
    EXPECT_EQ(s.apRows[0].signalImage, "Signal_3_Hover"); // merged: the strongest entry
    auto list = bench.finder->arrayDetectWiFiDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->str_devname, "Tellum-AP");
    EXPECT_EQ(list[0]->str_ip_address, deviceLinkConfig().accessPointAddress);
    EXPECT_EQ(list[0]->str_vidresw, "1920");
    EXPECT_EQ(list[0]->str_vidfrrt, "30");
    EXPECT_EQ(list[0]->str_camconn, "Connected");
    EXPECT_TRUE(list[0]->str_MAC_address.empty());
    EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedWiFiDev_Visualizer(), 0);
    EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedSSWiFiDetect(), 0);
}

TEST(FindDevices, NotJoinedToAnyNetworkListsNothingAndOnlyCloseEnds)
{
    GlobalVarScope scope;
    auto wifi = std::make_shared<FakeWifi>();
    wifi->scan = {network("Office", -40, {kCWSecurityWPA2Personal})};
    setWifiBackend(wifi);
    UsbBench bench;
    GlobalVar::sharedInstance().setMyDevices2(bench.finder);
    GlobalVar::sharedInstance().setNConnectionType(1);
    FindDevicesController c;
    c.timing = fast();
    c.viewDidLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.state().nothingFound; }, 10000));
    EXPECT_TRUE(c.state().apRows.empty());
    EXPECT_TRUE(c.state().apCloseEnabled);
    c.Button_AP_Close_click();
    ASSERT_TRUE(waitClosed(c));
    EXPECT_EQ(bench.finder->wifiDeviceCount(), 0u);
}

TEST(FindDevices, SecurityNamesAndSignalBars)
{
    struct Case {
        std::vector<CWSecurity> sec;
        const char* name;
    } cases[] = {{{kCWSecurityNone, kCWSecurityWPA2Personal}, "WPA2/PSK"}, {{kCWSecurityNone}, "Open"},
                 {{kCWSecurityWPA2Enterprise, kCWSecurityWEP}, "WPA2"},     {{kCWSecurityWEP}, "WEP"},
                 {{kCWSecurityWPAPersonal}, "WPA/PSK"},                     {{kCWSecurityWPAEnterprise}, "WPA/TKIP"},
                 {{kCWSecurityWPAPersonalMixed}, "WPA mixed"},              {{}, "Other/Unknow"}};
    for (const Case& c : cases)
        EXPECT_EQ(FindDevicesController::funcFind_SecurityName(network("x", -50, c.sec)), c.name);
    struct Bars {
        int rssi;
        const char* image;
    } bars[] = {{-50, "Signal_4_Hover"}, {-51, "Signal_3_Hover"}, {-69, "Signal_3_Hover"}, {-70, "Signal_2_Hover"},
                {-79, "Signal_2_Hover"}, {-80, "Signal_1_Hover"}};
    for (const Bars& b : bars)
        EXPECT_EQ(signalImageName(b.rssi), b.image) << b.rssi;
    // NetworkManager's percent: full is -50 dBm, nothing -100.
    EXPECT_EQ(rssiFromPercent(100), -50);
    EXPECT_EQ(rssiFromPercent(62), -69);
    EXPECT_EQ(rssiFromPercent(40), -80);
    EXPECT_EQ(rssiFromPercent(250), -50);
}

TEST(FindDevices, AutomaticStationLoginComparesTheStoredOrDefaultAccount)
{
    struct Case {
        const char* name;
        std::string user, pw;          // what the camera announces
        bool storeRecord;              // a record for this camera with admin/9999
        bool accepted;
    } cases[] = {
        {"default account", "admin", deviceLinkConfig().defaultStationPassword, false, true},
        {"capital user name", "Admin", deviceLinkConfig().defaultStationPassword, false, false},
        {"record decides alone", "admin", deviceLinkConfig().defaultStationPassword, true, false},
        {"record matches", "admin", "9999", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GlobalVarScope scope;
        UsbBench bench;
        bench.finder->appendWiFiDevice(stationCamera("Desk Cam", k.user, k.pw));
        GlobalVar& g = GlobalVar::sharedInstance();
        g.setMyDevices2(bench.finder);
        g.setNConnectionType(3); // no pass of its own: only the login runs
        if (k.storeRecord) {
            g.editPlistSettings([&](platform::PValue* root) {
                storeLoginRecord(*root, LoginRecord{}, "Desk Cam", "admin", "9999", *secretStore());
            });
        }
        std::vector<std::string> segues;
        FindDevicesController c;
        c.timing = fast();
        c.performSegue = [&](const std::string& s) { segues.push_back(s); };
        c.viewDidLoad();
        c.tableViewSelectionDidChange_STA(0);
        c.Button_STA_Connect_click();
        ASSERT_TRUE(waitClosed(c));
        EXPECT_EQ(g.indexOfSelectedWiFiDev_Visualizer(), k.accepted ? 0 : -1);
        EXPECT_EQ(segues.empty(), k.accepted);
        if (!k.accepted) {
            EXPECT_EQ(segues.at(0), "VM_STAAutoLoginErr_Segue");
        }
    }
}

TEST(FindDevices, LoginDialogPathWaitsForTheDialog)
{
    GlobalVarScope scope;
    UsbBench bench;
    bench.finder->appendWiFiDevice(stationCamera("Desk Cam", "admin", "1234"));
    GlobalVar& g = GlobalVar::sharedInstance();
    g.setMyDevices2(bench.finder);
    g.setNConnectionType(3);
    g.setStrSettings_General_WifiAutoConnection_Current("1");
    FindDevicesController c;
    c.timing = fast();
    std::unique_ptr<STALoginController> dialog;
    c.performSegue = [&](const std::string& s) {
        EXPECT_EQ(s, "STA_Login_Segue");
        dialog = std::make_unique<STALoginController>();
        dialog->viewDidLoad();
    };
    c.viewDidLoad();
    c.tableViewSelectionDidChange_STA(0);
    c.Button_STA_Connect_click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog != nullptr; }, 10000));
    EXPECT_EQ(dialog->labelDeviceName, "Desk Cam");
    dialog->userName = "admin";
    dialog->password = "1234";
    EXPECT_EQ(dialog->Button_Login_click(), STALoginController::Result::LoggedIn);
    ASSERT_TRUE(waitClosed(c));
    EXPECT_TRUE(g.isSTALoginOK());
    EXPECT_EQ(g.indexOfSelectedWiFiDev_Visualizer(), 0);
}
