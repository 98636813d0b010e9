// A Wi-Fi camera that goes away and comes back (tools/camsim stopped and started again on the
// same ports): the preview tells the loss, keeps looking for the camera, and shows its live
// picture again once it answers, with no click; a stop ends the search.
#include "../../platform/tests/CamsimProcess.h"
#include "core/GlobalVar.h"
#include "core/StateCodes.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceRecords.h"
#include "visualizer/VisualizerPreview.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace preview;

namespace {

int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

struct Events {
    std::mutex m;
    std::condition_variable cv;
    int displays = 0, lost = 0, back = 0, told = 0, recorded = 0;
    std::atomic<bool> recording{false};
    PreviewHost host()
    {
        PreviewHost h;
        h.isRecording = [this] { return recording.load(); };
        h.displayPreview = [this](FramePtr, RectD) { bump(displays); };
        h.areaSize = [] { return SizeI{160, 120}; };
        h.cameraLost = [this] { bump(lost); };
        h.cameraBack = [this] { bump(back); };
        h.tellUser = [this](const std::string&, const std::string&) { bump(told); };
        return h;
    }
    void bump(int& n)
    {
        std::lock_guard l(m);
        ++n;
        cv.notify_all();
    }
    bool waitFor(const std::function<bool()>& pred, std::chrono::seconds bound)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, bound, pred);
    }
};

} // namespace

TEST(CameraReturn, ALostCameraThatComesBackShowsItsPictureAgain)
{
    const int http = freePort(), rtsp = freePort();
    const std::vector<std::string> args = {"--discovery-port=0", "--http-port=" + std::to_string(http),
                                           "--rtsp-port=" + std::to_string(rtsp), "--size=320x240", "--fps=10"};
    auto camsim = std::make_unique<CamsimProcess>(args);
    ASSERT_FALSE(camsim->url().empty()) << "camsim did not start";

    const auto saved = devices::deviceLinkConfig();
    auto config = saved;
    config.httpPort = uint16_t(http);
    config.httpTimeout = std::chrono::milliseconds(1000);
    devices::setDeviceLinkConfig(config);
    auto& gv = GlobalVar::sharedInstance();
    gv.setNConnectionType(2);
    auto camera = std::make_shared<MyWiFiDevice2>();
    camera->str_ip_address = "127.0.0.1";
    camera->str_rtsport = std::to_string(rtsp);
    camera->str_devname = "Tellum Cam";
    camera->nASICType = kASICTypeStandard;
    gv.setMySelectedWiFiDev_Visualizer(camera);
    // The camera's smallest size, as last used: the start tells the camera (camsim streams it).
    gv.setStrApp_Visualizer_Resolution("1024 x 768");
    gv.setMySelectedWiFiDevFormat_Visualizer(nullptr);

    Events e;
    {
        VisualizerPreview p(e.host(), false);
        p.reconnectInterval = std::chrono::milliseconds(300);
        p.setRecordingVideoSink([&](FramePtr) { e.bump(e.recorded); });
        p.startRunning_WiFi_AfterFindDevices_Visualizer();
        ASSERT_TRUE(e.waitFor([&] { return e.displays >= 3; }, std::chrono::seconds(60))) << "no picture at the start";
        // A recording runs when the camera goes away.
        e.recording = true;
        ASSERT_TRUE(e.waitFor([&] { return e.recorded >= 3; }, std::chrono::seconds(30))) << "the recording got no pictures";

        camsim->killNow();
        ASSERT_TRUE(e.waitFor([&] { return e.lost >= 1; }, std::chrono::seconds(30))) << "the loss was not noticed";
        int before = 0, recordedBefore = 0;
        {
            std::lock_guard l(e.m);
            before = e.displays;
            recordedBefore = e.recorded;
        }
        camsim = std::make_unique<CamsimProcess>(args);
        ASSERT_FALSE(camsim->url().empty()) << "camsim did not start again";
        EXPECT_TRUE(e.waitFor([&] { return e.back >= 1 && e.displays >= before + 3; }, std::chrono::seconds(60)))
            << "the camera's picture did not come back";
        EXPECT_TRUE(p.wifiStream().isParseHandlerRunning());
        {
            std::lock_guard l(e.m);
            EXPECT_EQ(e.told, 0) << "the search told a failure while it looked";
            EXPECT_EQ(e.lost, 1);
            // The recording keeps its file as it was when the camera went away.
            EXPECT_EQ(e.recorded, recordedBefore) << "the returned camera fed the recording it had left";
        }
        // The next recording takes the returned camera's pictures.
        e.recording = false;
        ASSERT_TRUE(e.waitFor([&] { return e.displays >= before + 6; }, std::chrono::seconds(30)));
        e.recording = true;
        EXPECT_TRUE(e.waitFor([&] { return e.recorded >= recordedBefore + 3; }, std::chrono::seconds(30)))
            << "a new recording got no pictures";
        e.recording = false;

        // Lost again and stopped by the program: the search ends with the stop (the preview's
        // end below joins it).
        camsim->killNow();
        ASSERT_TRUE(e.waitFor([&] { return e.lost >= 2; }, std::chrono::seconds(30)));
        p.stopWifiParseHandlerRunning();
    }
    EXPECT_EQ(e.back, 1);
    gv.setMySelectedWiFiDev_Visualizer(nullptr);
    gv.setNConnectionType(-1);
    devices::setDeviceLinkConfig(saved);
}
