// The Split Screen's own camera finding: the start-up decision, the finder wait for USB, the
// access point's check and the station, pane 1 connected with the camera found, the microphone
// chosen for it, the connection chooser starting a new search, and the window's controls in each
// outcome. Wi-Fi cameras are camsim on loopback, found by the program's discovery and checked by
// its command channel.
#include "../../devices/tests/DeviceLinkTestSupport.h"
#include "../../platform/tests/CamsimProcess.h"
#include "FakeCaptureSource.h"
#include "WaitUntil.h"
#include "core/GlobalVar.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceRecords.h"
#include "devices/FindMyDevice2.h"
#include "devices/KestalCOM.h"
#include "platform/tests/TestApplication.h"
#include "preview/DropImageView.h"
#include "splitscreen/SplitScreenViewController.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <filesystem>
#include <mutex>

using namespace splitscreen;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What camera finding showed, as the window would show it.
struct FinderView : SplitScreenView {
    std::mutex m;
    int connected = -1, tools = -1, menus = -1, bottom = -1; // -1: never told
    std::string connectionError;
    std::array<preview::FramePtr, kMaxPanes> pictures{};
    void showPanePicture(int n, const preview::FramePtr& d) override { pictures[size_t(n - 1)] = d; }
    void setSpinnerShown(int, bool) override {}
    void setPaneNotice(int, const std::string&) override {}
    void paneStatusChanged(int n) override { paneOneChanges += n == 1; }
    void layoutChanged() override {}
    void recordingChanged(bool) override {}
    void outputWritten(const fs::path&) override {}
    void showMessage(const std::string&) override {}
    std::atomic<int> paneOneChanges{0};
    void showDeviceConnection(bool c) override { connected = c; }
    void setDrawingToolsEnabled(bool e) override { tools = e; }
    void setMenuButtonsEnabled(bool e) override { menus = e; }
    void setBottomPanelEnabled(bool e) override { bottom = e; }
    void showConnectionError(const std::string& name) override { connectionError = name; }
};

SplitScreenViewController::FinderTiming quick()
{
    SplitScreenViewController::FinderTiming t;
    t.finderDelay = 10ms;
    t.poll = 10ms;
    t.settle = 10ms;
    t.apFirstWait = 10ms;
    // The camera simulator answers the access-point query over HTTP: under the sanitizers on a
    // busy machine that takes more than the ten polls of 10 ms (the program polls each second).
    t.apPoll = 500ms;
    t.bound = 60s;
    return t;
}

DetectedVideoDevice camera(const std::string& name, int type, bool ownMic = false, int64_t micIndex = 0)
{
    auto r = std::make_shared<MyVideo2>();
    r->strLocalizedName_Video = name;
    r->strUniqueID = "uid-" + name;
    r->nDeviceType = type;
    r->isInclude_Audio = ownMic;
    r->indexOfDetectAudioDevices = micIndex;
    auto d = std::make_shared<devices::CaptureDevice>();
    d->devNode = "synthetic-" + name;
    r->device = d;
    return {r, type, r->strUniqueID, ownMic, ownMic ? name + " Mic" : ""};
}

DetectedAudioDevice microphone(const std::string& name, bool builtIn = false)
{
    auto r = std::make_shared<MyAudio2>();
    r->strLocalizedName = name;
    r->isSystemBuiltInMic = builtIn;
    return {r, builtIn, name};
}

// What the program's discovery object lists, in the form the finder wait reads.
DiscoveryResults resultsOf(const FindMyDevice2& finder)
{
    DiscoveryResults r;
    for (auto& w : finder.arrayDetectWiFiDevices())
        r.arrayDetectWiFiDevices.push_back({w, w->str_devname, w->str_ip_address});
    return r;
}

struct SplitFinder : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        platform::testApplication();
        dir = fs::temp_directory_path() / ("split-finder-" + std::to_string(getpid()));
        fs::create_directories(dir);
        auto& g = GlobalVar::sharedInstance();
        g.setIsFindDevicesFinish(false);
        g.setIndexOfSelectedSSWiFiDetect(-1);
        g.setIndexOfSelectedWiFiDev_Visualizer(-1);
        g.setIndexOfSelectedSSAudio(-1);
        g.setNSplitMode(32);
    }
    void TearDown() override
    {
        GlobalVar::sharedInstance().setNConnectionType(kConnectionUSB);
        fs::remove_all(dir);
    }
};

} // namespace

// USB: with a supported camera at hand no finder is shown and pane 1 takes the first supported
// camera, recording from the camera's own microphone, else the built-in one, else the first;
// without one the finder is shown and, once it closes, the window has no camera to offer.
TEST_F(SplitFinder, UsbStartDecisionPaneOneAndMicrophone)
{
    struct Case {
        const char* name;
        std::vector<DetectedVideoDevice> cameras;
        std::vector<DetectedAudioDevice> mics;
        bool finderShown;
        int64_t paneOneItem; // 0: pane 1 stays empty
        int64_t mic;
    };
    const Case cases[] = {
        {"own microphone", {camera("Desk", kDeviceTypeSupported, true, 1)},
         {microphone("Built-in Microphone", true), microphone("Desk Mic")}, false, 1, 1},
        {"built-in microphone", {camera("Face", kDeviceTypeBuiltIn), camera("Desk", kDeviceTypeSupported)},
         {microphone("Headset"), microphone("Built-in Microphone", true)}, false, 2, 1},
        {"first microphone", {camera("Desk", kDeviceTypeSupported)}, {microphone("Headset"), microphone("Line")}, false, 1, 0},
        {"unsupported only", {camera("Other", kDeviceTypeOther)}, {microphone("Headset")}, true, 0, -1},
        {"nothing attached", {}, {}, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& g = GlobalVar::sharedInstance();
        g.setNConnectionType(kConnectionUSB);
        g.setIsFindDevicesFinish(false);
        g.setIndexOfSelectedSSAudio(-1);
        FinderView view;
        SplitScreenViewController controller(&view);
        controller.viewDidLoad();
        controller.finderTiming = quick();
        DiscoveryResults found;
        found.arrayDetectVideoDevices = c.cameras;
        found.arrayDetectAudioDevices = c.mics;
        for (auto& d : c.cameras)
            found.hasSupportBuiltInDevice = found.hasSupportBuiltInDevice || d.nDeviceType == kDeviceTypeSupported;
        controller.deviceHooks = {};
        controller.deviceHooks.discoveryResults = [found] { return found; };
        controller.deviceHooks.canOpenUVC = [](const std::string& id) { return id.rfind("uid-", 0) == 0; };
        std::atomic<int> finderShown{0};
        controller.presentFinder = [&] { ++finderShown; };
        std::vector<std::string> opened;
        controller.makeCaptureSource = [&](const std::string& node) -> std::unique_ptr<preview::CaptureSource> {
            opened.push_back(node);
            return std::make_unique<preview::test::FakeCaptureSource>();
        };

        controller.startCameraFinding();
        if (c.finderShown) {
            ASSERT_TRUE(waitUntil([&] { return finderShown == 1; }, 10s));
            EXPECT_FALSE(g.isFindDevicesFinish());
            EXPECT_EQ(controller.connectionState(), ConnectionState::Finding);
            g.setIsFindDevicesFinish(true); // the user closes the finder
        }
        ASSERT_TRUE(waitUntil([&] { return controller.connectionState() != ConnectionState::Finding; }, 10s));
        waitUntil([&] { return c.paneOneItem == 0 || controller.pane(1).status() == preview::kPaneStreaming; }, 10s);
        EXPECT_EQ(finderShown, c.finderShown ? 1 : 0);
        EXPECT_EQ(g.pane(1).indexOfSelectedSSDevice(), c.paneOneItem);
        if (c.paneOneItem > 0) {
            EXPECT_EQ(controller.connectionState(), ConnectionState::Connected);
            EXPECT_EQ(controller.pane(1).status(), preview::kPaneStreaming);
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], c.cameras[size_t(c.paneOneItem - 1)].record->device->devNode);
            EXPECT_EQ(view.connected, 1);
            EXPECT_EQ(view.tools, 1);
            EXPECT_EQ(view.menus, 1);
            EXPECT_EQ(view.bottom, 1);
            // The panes' device pop-ups list every camera discovery found.
            EXPECT_EQ(g.arraySSVideoDevices()->count(), c.cameras.size());
        } else {
            EXPECT_EQ(controller.connectionState(), ConnectionState::Disconnected);
            EXPECT_EQ(controller.pane(1).status(), preview::kPaneEmpty);
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(view.connected, 0);
            EXPECT_EQ(view.tools, 0); // no camera, no drawing tools
            EXPECT_EQ(view.menus, 0);
            EXPECT_EQ(view.bottom, 0);
        }
        EXPECT_EQ(g.indexOfSelectedSSAudio(), c.mic);
        if (c.mic >= 0) {
            EXPECT_EQ(g.mySelectedSSAudio(), c.mics[size_t(c.mic)].record);
        }
    }
}

// The access point's check: a Halvy camera is marked so before pane 1 starts; a failed check is
// read once and told at once; a check that never answers is read ten times, then told.
TEST_F(SplitFinder, AccessPointCheckDecidesPaneOne)
{
    struct Case {
        const char* name;
        long status;
        bool connected;
        int reads;
        int64_t asic;
    };
    const Case cases[] = {
        {"Halvy answers", kAPQueryAnsweredByHalvy, true, 1, kASICTypeHalvy},
        {"camera answers", kAPQueryAnswered, true, 1, kASICTypeStandard},
        {"check failed", kAPQueryFailed, false, 1, -1},
        {"no answer", kAPQueryPending, false, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& g = GlobalVar::sharedInstance();
        g.setNConnectionType(kConnectionWiFiAP);
        g.setIndexOfSelectedSSWiFiDetect(0);
        FinderView view;
        SplitScreenViewController controller(&view);
        controller.viewDidLoad();
        controller.finderTiming = quick();
        auto cam = std::make_shared<MyWiFiDevice2>();
        cam->str_devname = "AP Cam";
        cam->str_ip_address = "127.0.0.1";
        cam->str_rtsport = "1"; // nothing listens: the stream start is all this test looks at
        cam->nASICType = -1;
        DiscoveryResults found;
        found.arrayDetectWiFiDevices.push_back({cam, cam->str_devname, cam->str_ip_address});
        std::atomic<int> queried{0}, reads{0};
        controller.deviceHooks = {};
        controller.deviceHooks.discoveryResults = [found] { return found; };
        controller.deviceHooks.AP_QueryAll = [&](const std::string& ip) { queried += ip == "127.0.0.1"; };
        controller.deviceHooks.GetAPQueryAllStatus = [&] {
            ++reads;
            return c.status;
        };
        controller.deviceHooks.setNASICType = [](MyWiFiDevice2& d, int v) { d.nASICType = v; };
        std::atomic<int> finderShown{0};
        controller.presentFinder = [&] { ++finderShown; };

        controller.startCameraFinding(); // a camera is listed: no finder
        ASSERT_TRUE(waitUntil([&] {
            const auto s = controller.connectionState();
            return s == ConnectionState::Connected || s == ConnectionState::Disconnected;
        }, 20s));
        EXPECT_EQ(finderShown, 0);
        EXPECT_EQ(queried, 1);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(cam->nASICType, c.asic);
        if (c.connected) {
            EXPECT_EQ(controller.connectionState(), ConnectionState::Connected);
            // Pane 1 was given the camera (nothing answers its stream here).
            ASSERT_TRUE(waitUntil([&] { return view.paneOneChanges > 0; }, 10s));
            EXPECT_EQ(g.pane(1).mySelectedSSWiFiDevice(), cam);
            EXPECT_TRUE(view.connectionError.empty());
            EXPECT_EQ(view.tools, 1);
        } else {
            EXPECT_EQ(controller.connectionState(), ConnectionState::Disconnected);
            ASSERT_TRUE(waitUntil([&] { return !view.connectionError.empty(); }, 10s));
            EXPECT_EQ(view.connectionError, "AP Cam");
            EXPECT_EQ(view.tools, 0);
            EXPECT_EQ(view.menus, 0);
            EXPECT_EQ(view.paneOneChanges, 0);
        }
    }
}

// Station mode over loopback: the program's discovery finds camsim, the Split Screen takes the
// Visualizer's choice, and pane 1 shows camsim's picture. Then access-point mode against the same
// camera: its command channel answers the check and pane 1 streams again. A change of connection
// stops the cameras, keeps the pictures and shows the finder again.
TEST_F(SplitFinder, CamsimFoundCheckedStreamedAndConnectionChanged)
{
    CamsimProcess cam({"--size=320x240", "--fps=10", "--no-audio", "--name", "Loopback SS Cam"});
    ASSERT_FALSE(cam.url().empty());
    ASSERT_GT(cam.discoveryPort(), 0);
    DeviceLinkConfigGuard guard;
    const devices::DeviceLinkConfig config = loopbackConfig(cam);
    devices::setDeviceLinkConfig(config);

    FindMyDevice2 finder;
    finder.initialize_DetectWiFi();
    finder.setBroadcastIPs(config.broadcastAddresses);
    finder.setCount_UDPBroadcast(-1);
    for (int cycle = 0; cycle < 5 && finder.wifiDeviceCount() == 0; ++cycle) {
        finder.findWiFiDevices(2, "aa-bb-cc-dd-ee-ff");
        finder.waitForWiFiDevices(1, 2s);
    }
    finder.stopDiscovery();
    ASSERT_EQ(finder.wifiDeviceCount(), 1u);

    auto& g = GlobalVar::sharedInstance();
    g.setNConnectionType(kConnectionWiFiSTA);
    g.setIndexOfSelectedWiFiDev_Visualizer(0); // the camera the Visualizer showed
    FinderView view;
    SplitScreenViewController controller(&view);
    controller.viewDidLoad();
    controller.finderTiming = quick();
    controller.deviceHooks = {};
    controller.deviceHooks.discoveryResults = [&] { return resultsOf(finder); };
    controller.deviceHooks.AP_QueryAll = [](const std::string& ip) {
        auto& k = devices::KestalCOM::sharedInstance();
        k.setStr_ip_address(ip);
        k.AP_QueryAll();
    };
    controller.deviceHooks.GetAPQueryAllStatus = [] { return long(devices::KestalCOM::sharedInstance().GetAPQueryAllStatus()); };
    controller.deviceHooks.setNASICType = [](MyWiFiDevice2& d, int v) { d.nASICType = v; };
    std::atomic<int> finderShown{0};
    controller.presentFinder = [&] { ++finderShown; };

    controller.startCameraFinding();
    ASSERT_TRUE(waitUntil([&] { return view.pictures[0] != nullptr; }, 30s));
    EXPECT_EQ(finderShown, 0);
    EXPECT_EQ(g.indexOfSelectedSSWiFiDetect(), 0);
    EXPECT_EQ(controller.connectionState(), ConnectionState::Connected);
    EXPECT_EQ(controller.pane(1).source(), PaneSource::Wifi);
    EXPECT_EQ(g.pane(1).mySelectedSSWiFiDevice()->str_devname, "Loopback SS Cam");

    // A picture in pane 2 stays through a change of connection; the camera stops.
    const fs::path picture = dir / "pane2.png";
    ASSERT_TRUE(cv::imwrite(picture.string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar(0, 200, 0))));
    g.pane(2).setStringOfOpenImage(picture.string());
    controller.func_OpenImage(2);
    ASSERT_EQ(controller.pane(2).status(), preview::kPanePicture);

    // Access point: the command channel asks the camera; camsim answers, pane 1 streams again.
    controller.func_SelectConnection(kConnectionWiFiAP);
    EXPECT_EQ(g.nConnectionType(), kConnectionWiFiAP);
    EXPECT_EQ(controller.pane(1).source(), PaneSource::None);
    EXPECT_EQ(controller.pane(2).status(), preview::kPanePicture);
    EXPECT_EQ(controller.connectionState(), ConnectionState::Finding);
    EXPECT_FALSE(g.isFindDevicesFinish());
    ASSERT_TRUE(waitUntil([&] { return finderShown == 1; }, 10s));
    view.pictures[0] = nullptr;
    g.setIndexOfSelectedSSWiFiDetect(0); // the finder's choice
    g.setIsFindDevicesFinish(true);
    ASSERT_TRUE(waitUntil([&] { return view.pictures[0] != nullptr; }, 30s));
    EXPECT_EQ(controller.connectionState(), ConnectionState::Connected);
    EXPECT_TRUE(view.connectionError.empty());

    // Back to USB with nothing attached: the finder opens once more and the Wi-Fi pane stops.
    controller.func_SelectConnection(kConnectionUSB);
    EXPECT_EQ(controller.pane(1).source(), PaneSource::None);
    ASSERT_TRUE(waitUntil([&] { return finderShown == 2; }, 10s));
}

// A USB camera unplugged while two USB panes stream and pane 3 shows a picture: both cameras
// stop, the picture stays, and the finder is shown again; while the camera is
// away the finder waits, and when discovery lists it again pane 1 streams it. A second report of
// the same loss starts no second recovery.
TEST_F(SplitFinder, CameraLossStopsThePanesAndTheFinderFindsItAgain)
{
    auto& g = GlobalVar::sharedInstance();
    g.setNConnectionType(kConnectionUSB);
    g.setIsFindDevicesFinish(false);
    g.setNSplitMode(kSplitThreeSideBySide);
    FinderView view;
    SplitScreenViewController controller(&view);
    controller.viewDidLoad();
    controller.finderTiming = quick();
    const fs::path picture = dir / "picture.png";
    ASSERT_TRUE(cv::imwrite(picture.string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar(0, 200, 0))));

    std::mutex m;
    DiscoveryResults present;
    present.arrayDetectVideoDevices = {camera("Desk", kDeviceTypeSupported), camera("Side", kDeviceTypeOther)};
    present.hasSupportBuiltInDevice = true;
    DiscoveryResults found = present;
    controller.deviceHooks = {};
    controller.deviceHooks.discoveryResults = [&] {
        std::lock_guard lock(m);
        return found;
    };
    controller.deviceHooks.canOpenUVC = [](const std::string& id) { return id == "uid-Desk"; };
    std::atomic<int> finderShown{0};
    controller.presentFinder = [&] { ++finderShown; };
    // The side camera goes away after 30 frames; the desk camera runs on.
    std::atomic<int> opened{0};
    controller.makeCaptureSource = [&](const std::string& node) -> std::unique_ptr<preview::CaptureSource> {
        ++opened;
        if (node == "synthetic-Side")
            return std::make_unique<preview::test::FakeCaptureSource>(30);
        return std::make_unique<preview::test::FakeCaptureSource>();
    };
    controller.startCameraFinding();
    ASSERT_TRUE(waitUntil([&] { return controller.pane(1).status() == preview::kPaneStreaming && view.pictures[0]; }, 10s));
    EXPECT_EQ(finderShown, 0);
    g.pane(3).setStringOfOpenImage(picture.string());
    controller.func_OpenImage(3);
    ASSERT_EQ(controller.pane(3).source(), PaneSource::Picture);

    // The side camera is unplugged: discovery no longer lists it, nor the desk camera for now.
    {
        std::lock_guard lock(m);
        found = {};
    }
    g.setIsFindDevicesFinish(false);
    g.pane(2).setIndexOfSelectedSSDevice(2);
    controller.func_ChangeSSDevice(2);
    ASSERT_TRUE(waitUntil([&] { return finderShown == 1; }, 10s)) << "no finder after the loss";
    EXPECT_TRUE(g.isAVCaptureSessionErrorKey());
    EXPECT_EQ(controller.connectionState(), ConnectionState::Finding);
    EXPECT_EQ(controller.pane(1).source(), PaneSource::None);
    EXPECT_EQ(controller.pane(2).source(), PaneSource::None);
    EXPECT_EQ(g.pane(1).indexOfSelectedSSDevice(), 0);
    EXPECT_EQ(g.pane(2).indexOfSelectedSSDevice(), 0);
    EXPECT_EQ(controller.pane(3).source(), PaneSource::None); // the picture goes too
    EXPECT_EQ(g.pane(3).nStatus_Preview(), preview::kPaneEmpty);
    EXPECT_FALSE(view.pictures[0]);
    EXPECT_FALSE(view.pictures[2]);
    // A late report of the same loss is only logged.
    controller.cameraDisconnected(2, controller.pane(2).generation());
    const int openedBefore = opened;

    // While nothing is listed the finder goes on looking; pane 1 stays empty.
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(controller.pane(1).source(), PaneSource::None);
    EXPECT_EQ(finderShown, 1);
    // The desk camera comes back: the finder finds it and pane 1 streams it.
    {
        std::lock_guard lock(m);
        found = present;
    }
    g.setIsFindDevicesFinish(true);
    ASSERT_TRUE(waitUntil([&] { return controller.pane(1).status() == preview::kPaneStreaming && view.pictures[0]; }, 10s));
    EXPECT_EQ(controller.connectionState(), ConnectionState::Connected);
    EXPECT_EQ(g.pane(1).indexOfSelectedSSDevice(), 1);
    EXPECT_EQ(opened, openedBefore + 1);
    EXPECT_FALSE(g.isAVCaptureSessionErrorKey());
    EXPECT_EQ(finderShown, 1);
    controller.viewWillDisappear();
}
