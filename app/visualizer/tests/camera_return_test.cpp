// A Wi-Fi camera on loopback (tools/camsim): one that goes away and comes back (stopped and
// started again on the same ports), for which the preview tells the loss, keeps looking for the
// camera, and shows its live picture again once it answers, with no click, a stop ending the
// search; and one whose size is chosen while its first connection is still being made.
#include "../../platform/tests/CamsimProcess.h"
#include "core/GlobalVar.h"
#include "core/StateCodes.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceRecords.h"
#include "devices/VideoFormats.h"
#include "visualizer/VisualizerPreview.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// camsim as the chosen Wi-Fi camera at its control and stream ports, last used at its smallest
// size (the start tells the camera, and camsim streams it).
struct ChosenCamsim {
    devices::DeviceLinkConfig saved = devices::deviceLinkConfig();
    ChosenCamsim(int http, int rtsp)
    {
        auto config = saved;
        config.httpPort = uint16_t(http);
        config.httpTimeout = std::chrono::milliseconds(1000);
        devices::setDeviceLinkConfig(config);
        auto& gv = GlobalVar::sharedInstance();
        gv.setNConnectionType(kConnectionWiFiSTA);
        auto camera = std::make_shared<MyWiFiDevice2>();
        camera->str_ip_address = "127.0.0.1";
        camera->str_rtsport = std::to_string(rtsp);
        camera->str_devname = "Tellum Cam";
        camera->nASICType = kASICTypeStandard;
        gv.setMySelectedWiFiDev_Visualizer(camera);
        gv.setStrApp_Visualizer_Resolution("1024 x 768");
        gv.setMySelectedWiFiDevFormat_Visualizer(nullptr);
    }
    ~ChosenCamsim()
    {
        auto& gv = GlobalVar::sharedInstance();
        gv.setMySelectedWiFiDev_Visualizer(nullptr);
        gv.setNConnectionType(kConnectionNotChosen);
        devices::setDeviceLinkConfig(saved);
    }
};

std::vector<std::string> camsimArgs(int http, int rtsp, int fps)
{
    return {"--discovery-port=0", "--http-port=" + std::to_string(http), "--rtsp-port=" + std::to_string(rtsp),
            "--size=320x240", "--fps=" + std::to_string(fps)};
}

} // namespace

TEST(CameraReturn, ALostCameraThatComesBackShowsItsPictureAgain)
{
    const int http = freePort(), rtsp = freePort();
    const std::vector<std::string> args = camsimArgs(http, rtsp, 10);
    auto camsim = std::make_unique<CamsimProcess>(args);
    ASSERT_FALSE(camsim->url().empty()) << "camsim did not start";
    ChosenCamsim chosen(http, rtsp);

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
        // The next recording takes the returned camera's pictures. Pictures must come while no
        // recording runs (that ends the lost one): counted from when it stops, not from the loss,
        // as a slow test thread may find the pictures since the loss already counted.
        e.recording = false;
        int stopped = 0;
        {
            std::lock_guard l(e.m);
            stopped = e.displays;
        }
        ASSERT_TRUE(e.waitFor([&] { return e.displays >= stopped + 3; }, std::chrono::seconds(30)));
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
}

// The user chooses a size (or several, one after the other) while the start's connection is
// still reading the stream's first pictures (a slow camera: few pictures a second). The start
// in flight gives way, and so does each choice to the next: the last size chosen is streamed and
// shown, and no abandoned stream is taken for a lost camera.
TEST(CameraReturn, TheLastSizeChosenWhileTheStartOpensTheStreamIsShown)
{
    const int http = freePort(), rtsp = freePort();
    CamsimProcess camsim(camsimArgs(http, rtsp, 3));
    ASSERT_FALSE(camsim.url().empty()) << "camsim did not start";
    ChosenCamsim chosen(http, rtsp);
    auto& gv = GlobalVar::sharedInstance();
    const auto formats = devices::findWiFiDeviceFormats("Kestal");
    auto formatOf = [&](int w, int h) {
        for (size_t i = 0; i < formats.size(); ++i)
            if (formats[i]->width == w && formats[i]->height == h)
                return i;
        return formats.size();
    };
    const std::vector<std::vector<SizeI>> choices = {
        {{1280, 720}},
        {{1920, 1080}, {1024, 768}},
        {{1024, 768}, {1920, 1080}, {1280, 720}},
    };

    Events e;
    VisualizerPreview p(e.host(), false);
    for (const auto& sizes : choices) {
        const SizeI last = sizes.back();
        SCOPED_TRACE(testing::Message() << sizes.size() << " choices, the last " << last.width << "x" << last.height);
        p.stopWifiParseHandlerRunning();
        p.startRunning_WiFi_AfterFindDevices_Visualizer();
        // The start has told the camera its size and opens the stream.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (p.wifiStream().address().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(p.wifiStream().address().empty()) << "the start did not open the stream";
        // Past the stream's set-up, into the reading of its first pictures.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        for (const SizeI size : sizes) {
            const size_t i = formatOf(size.width, size.height);
            ASSERT_LT(i, formats.size());
            gv.setIndexOfSelectedWiFiDevFormat_Visualizer(int64_t(i));
            gv.setMySelectedWiFiDevFormat_Visualizer(formats[i]);
            p.changeDeviceFormat();
        }
        int before = 0;
        {
            std::lock_guard l(e.m);
            before = e.displays;
        }
        const bool shown = e.waitFor(
            [&] {
                const auto live = p.pipeline().live();
                return e.displays >= before + 3 && live && live->width() == last.width && live->height() == last.height;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(p.wifiStream().isParseHandlerRunning());
        std::lock_guard l(e.m);
        EXPECT_TRUE(shown) << "the last size was not shown within 20 s of the choice (" << e.displays - before
                           << " pictures shown, stream " << p.wifiStream().videoWidth() << "x"
                           << p.wifiStream().videoHeight() << ")";
        EXPECT_EQ(e.lost, 0) << "an abandoned start's stream was taken for a lost camera";
        EXPECT_EQ(e.told, 0);
    }
}
