// The program's discovery and HTTP control against the simulated camera over real loopback
// sockets.
#include "../../platform/tests/CamsimProcess.h"
#include "DeviceLinkTestSupport.h"
#include "FinderTestSupport.h"

#include "devices/DeviceConfig.h"
#include "devices/FindDevicesController.h"
#include "devices/FindMyDevice2.h"
#include "devices/KestalCOM.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace devices;

namespace {

MyWiFiDevice2Ptr discover(FindMyDevice2& finder)
{
    finder.initialize_DetectWiFi();
    finder.setBroadcastIPs(deviceLinkConfig().broadcastAddresses);
    finder.setCount_UDPBroadcast(-1);
    // Datagrams may be lost: a few cycles, each waited for with a bound.
    for (int cycle = 0; cycle < 5; ++cycle) {
        finder.findWiFiDevices(2, "aa-bb-cc-dd-ee-ff");
        if (finder.waitForWiFiDevices(1, std::chrono::seconds(2)))
            break;
    }
    auto list = finder.arrayDetectWiFiDevices();
    return list.empty() ? nullptr : list[0];
}

} // namespace

TEST(CamsimEndToEnd, DiscoveredAndEveryControlRoundTrips)
{
    CamsimProcess cam({"--no-audio", "--name", "Loopback Desk Cam"});
    ASSERT_TRUE(cam.ok()) << cam.ready();
    DeviceLinkConfigGuard guard;
    setDeviceLinkConfig(loopbackConfig(cam));

    FindMyDevice2 finder;
    MyWiFiDevice2Ptr found = discover(finder);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->str_ip_address, "127.0.0.1");
    EXPECT_EQ(found->str_devname, "Loopback Desk Cam");
    EXPECT_EQ(found->str_wlanmod, "client");
    EXPECT_NE(cam.ready().find("rtsp://127.0.0.1:" + found->str_rtsport + "/video1.sdp"), std::string::npos);
    EXPECT_EQ(found->nASICType, 1);
    EXPECT_EQ(found->strDisplayLocalizedName, "0: Loopback Desk Cam");
    // Further cycles do not list the camera again.
    finder.findWiFiDevices(2, "aa-bb-cc-dd-ee-ff");
    finder.stopDiscovery();
    EXPECT_EQ(finder.wifiDeviceCount(), 1u);

    KestalCOM k;
    k.setStr_ip_address(found->str_ip_address);
    EXPECT_EQ(k.GetWifiDeviceModel(), "Kestal");
    EXPECT_EQ(k.GetWifiDeviceASICType(), "Kestal");
    EXPECT_EQ(k.AP_QueryAll(), 1);
    EXPECT_EQ(k.GetAPQueryAllStatus(), 1);

    k.QueryAllPropertyState();
    EXPECT_EQ(k.nMinBrightness, 0);
    EXPECT_EQ(k.nMaxBrightness, 255);
    EXPECT_EQ(k.nBrightness, 128);
    EXPECT_EQ(k.nDefaultBrightness, 128);
    EXPECT_EQ(k.nMaxContrast, 255);
    EXPECT_EQ(k.nHue, 180);
    EXPECT_EQ(k.nMinPowerLineFrequency, 1);
    EXPECT_EQ(k.nMaxPowerLineFrequency, 2);
    EXPECT_EQ(k.nPowerLineFrequency, 2);
    EXPECT_EQ(k.nMaxBacklightCompensation, 2);

    EXPECT_EQ(k.GetFrameRate(), 2);
    EXPECT_EQ(k.GetResolution(), 0);
    k.SetResolution(6);
    EXPECT_EQ(k.GetResolution(), 6);
    EXPECT_EQ(k.GetPowerLineFrequency(), 2);
    k.SetBrightness(200);
    EXPECT_EQ(k.GetBrightness(), 200);
    k.SetBacklight(1);
    EXPECT_EQ(k.GetBacklight(), 1);
    k.SetFocus(300);
    EXPECT_EQ(k.GetFocus(), 300);
    k.SetRotate(3);
    EXPECT_EQ(k.GetRotate(), 3);
    k.SetRotate(9); // not a rotation: the camera gets rotation 0
    EXPECT_EQ(k.GetRotate(), 0);
    k.SetLamp(2);
    EXPECT_EQ(k.GetLamp(), 2);
    k.SetFreeze(1);
    EXPECT_EQ(k.GetFreeze(), 1);
    k.SetFreeze(2);
    EXPECT_EQ(k.GetFreeze(), 0);
    k.SetOneTouchAF(1);
    EXPECT_EQ(k.GetOneTouchAF(), 1);
    k.SetZoomIn();
    k.SetZoomIn();
    k.SetZoomOut();
    EXPECT_TRUE(k.isZoomInComplete);
    EXPECT_TRUE(k.isZoomOutComplete);
    httplib::Client raw("127.0.0.1", cam.httpPort());
    auto zoom = raw.Get((std::string(kCommandPath) + "id=" + std::to_string(kIdZoomIn)).c_str());
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->body, "<1179648>1</1179648>");
    // The camera refuses what it does not know.
    EXPECT_EQ(raw.Get("/cgi-bin/camcommand?id=524288,value=9")->status, 400);
    EXPECT_EQ(raw.Get("/cgi-bin/camproperty?id=1")->status, 400);
}

TEST(CamsimEndToEnd, HalvyCamerasAnswerTheAccessPointCheckWithTwo)
{
    CamsimProcess cam({"--no-audio", "--model", "Halvy"});
    ASSERT_TRUE(cam.ok()) << cam.ready();
    DeviceLinkConfigGuard guard;
    setDeviceLinkConfig(loopbackConfig(cam));
    KestalCOM k;
    k.setStr_ip_address("127.0.0.1");
    EXPECT_EQ(k.AP_QueryAll(), 2);
    EXPECT_EQ(k.GetWifiDeviceModel(), "Halvy");
    k.nPowerLineFrequency = 7;
    k.QueryAllPropertyState();
    EXPECT_EQ(k.nDefaultBrightness, 50); // whatever the tag says
    EXPECT_EQ(k.nBrightness, 128);
    EXPECT_EQ(k.nPowerLineFrequency, 7); // left as it was
}

TEST(CamsimEndToEnd, ASilentCameraEndsEveryWaitWithTheFailureValues)
{
    // A loopback listener that never answers: connections queue in its backlog.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(silent, 16), 0);
    socklen_t len = sizeof a;
    getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);

    DeviceLinkConfigGuard guard;
    DeviceLinkConfig c = deviceLinkConfig();
    c.httpPort = ntohs(a.sin_port);
    c.httpTimeout = std::chrono::milliseconds(300);
    c.accessPointCheckTimeout = std::chrono::milliseconds(300);
    setDeviceLinkConfig(c);

    KestalCOM k;
    k.setStr_ip_address("127.0.0.1");
    k.nBrightness = 42;
    k.nFocus = 9;
    EXPECT_EQ(k.AP_QueryAll(), 0);
    EXPECT_EQ(k.GetBrightness(), 42);
    EXPECT_EQ(k.GetFocus(), 9);
    EXPECT_EQ(k.GetFrameRate(), 0);
    EXPECT_EQ(k.GetWifiDeviceModel(), "");
    k.QueryAllPropertyState();
    EXPECT_EQ(k.nBrightness, 42);
    k.SetLamp(2);
    EXPECT_TRUE(k.isLampComplete);

    // A closed port fails at once the same way.
    close(silent);
    EXPECT_EQ(k.AP_QueryAll(), 0);
}

TEST(CamsimEndToEnd, WithoutACameraDiscoveryFindsNothing)
{
    // A loopback port with nobody listening: the pings go nowhere.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);

    DeviceLinkConfigGuard guard;
    DeviceLinkConfig c = deviceLinkConfig();
    c.broadcastAddresses = {"127.0.0.1"};
    c.discoveryPort = ntohs(a.sin_port);
    c.discoveryLocalPort = 0;
    setDeviceLinkConfig(c);
    FindMyDevice2 finder;
    finder.initialize_DetectWiFi();
    finder.setBroadcastIPs(c.broadcastAddresses);
    finder.findWiFiDevices(2, "aa-bb-cc-dd-ee-ff");
    EXPECT_FALSE(finder.waitForWiFiDevices(1, std::chrono::milliseconds(500)));
    EXPECT_EQ(finder.wifiDeviceCount(), 0u);
}

TEST(CamsimEndToEnd, TheFinderListsTheCameraAndTheAutomaticLoginTakesIt)
{
    GlobalVarScope scope;
    CamsimProcess cam({"--no-audio", "--name", "Finder Cam"});
    ASSERT_TRUE(cam.ok()) << cam.ready();
    DeviceLinkConfigGuard guard;
    setDeviceLinkConfig(loopbackConfig(cam));
    auto finder = std::make_shared<FindMyDevice2>(std::make_shared<FakeCapture>());
    GlobalVar::sharedInstance().setMyDevices2(finder);
    GlobalVar::sharedInstance().setNConnectionType(2);

    FindDevicesController sheet;
    sheet.timing.pass = std::chrono::milliseconds(200);
    sheet.viewDidLoad();
    EXPECT_EQ(sheet.state().panel, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.state().staRows.empty(); }, 20000));
    FinderState s = sheet.state();
    EXPECT_EQ(s.staRows[0].name, "Finder Cam");
    EXPECT_EQ(s.staRows[0].ip, "127.0.0.1");
    EXPECT_TRUE(s.staConnectVisible);
    // camsim announces the default station account: the automatic login accepts it.
    sheet.tableViewSelectionDidChange_STA(0);
    sheet.Button_STA_Connect_click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.state().closed; }, 20000));
    EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedWiFiDev_Visualizer(), 0);
    finder->stopDiscovery();
}
