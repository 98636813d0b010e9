// The Visualizer preview controller without a window: camera starts, the hand-off of pictures
// to the window, the disconnection notice and the sound queue for recording.
#include "../../devices/tests/FakeCameraServer.h"
#include "../../preview/tests/FakeCaptureSource.h"
#include "core/StateCodes.h"
#include "core/GlobalVar.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceRecords.h"
#include "visualizer/VisualizerPreview.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace preview;

namespace {

using FakeSource = test::FakeCaptureSource;

struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    int displays = 0, disconnects = 0, told = 0, waitingShown = 0, waitingHidden = 0;
    SizeI lastSize;
    std::string message;

    PreviewHost host()
    {
        PreviewHost h;
        h.displayPreview = [this](FramePtr f, RectD) {
            std::lock_guard l(m);
            ++displays;
            lastSize = {f->width(), f->height()};
            cv.notify_all();
        };
        h.showWaiting = [this] { bump(waitingShown); };
        h.hideWaiting = [this] { bump(waitingHidden); };
        h.areaSize = [] { return SizeI{160, 120}; };
        h.deviceDisconnected = [this] { bump(disconnects); };
        h.tellUser = [this](const std::string& msg, const std::string& informative) {
            std::lock_guard l(m);
            message = msg + " / " + informative;
            ++told;
            cv.notify_all();
        };
        return h;
    }
    void bump(int& counter)
    {
        std::lock_guard l(m);
        ++counter;
        cv.notify_all();
    }
    bool waitFor(const std::function<bool()>& pred, std::chrono::seconds bound = std::chrono::seconds(20))
    {
        std::unique_lock l(m);
        return cv.wait_for(l, bound, pred);
    }
};

void chooseUsbCamera(bool chosen)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setNConnectionType(0);
    gv.setNMainMode(0);
    gv.setFZoomValue_Visualizer(1.f);
    gv.setIndexOfSelectedVideo_Visualizer(chosen ? 0 : -1);
    auto camera = std::make_shared<MyVideo2>();
    camera->strEU_Class = "Invalid";
    camera->device = std::make_shared<devices::CaptureDevice>(devices::CaptureDevice{"/dev/no-such-video", "", "", 0, 0, 0});
    gv.setMySelectedVideo_Visualizer(chosen ? camera : nullptr);
}

} // namespace

TEST(VisualizerPreview, StreamAddressCarriesAnAnnouncedPort)
{
    struct Case {
        const char* ip;
        const char* port;
        const char* expected;
    } cases[] = {
        {"192.168.1.20", "", "192.168.1.20"},          {"192.168.1.20", "554", "192.168.1.20"},
        {"127.0.0.1", "8554", "127.0.0.1:8554"},       {"127.0.0.1", "0", "127.0.0.1"},
        {"127.0.0.1", "65536", "127.0.0.1"},           {"127.0.0.1", "80/x", "127.0.0.1"},
        {"127.0.0.1", "-1", "127.0.0.1"},              {"127.0.0.1", "123456", "127.0.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisualizerPreview::streamAddress(c.ip, c.port), c.expected) << c.ip << " " << c.port;
}

TEST(AudioSampleQueue, KeepsTheNewestChunksWithinItsBoundAndFeedsASink)
{
    AudioSampleQueue q(3);
    for (int i = 0; i < 5; ++i) {
        auto c = std::make_shared<AudioChunk>();
        c->ptsSeconds = i;
        q.push(c);
    }
    EXPECT_EQ(q.size(), 3u);
    EXPECT_EQ(q.dropped(), 2u);
    EXPECT_EQ(q.take()->ptsSeconds, 2);
    EXPECT_EQ(q.take()->ptsSeconds, 3);
    EXPECT_EQ(q.take()->ptsSeconds, 4);
    EXPECT_EQ(q.take(std::chrono::milliseconds(10)), nullptr);

    std::vector<double> got;
    q.setSink([&](AudioSampleQueue::Chunk c) { got.push_back(c->ptsSeconds); });
    auto c = std::make_shared<AudioChunk>();
    c->ptsSeconds = 7;
    q.push(c);
    EXPECT_EQ(got, std::vector<double>{7});
    EXPECT_EQ(q.size(), 0u);
}

TEST(VisualizerPreview, UsbStartWithoutACameraBuildsNothing)
{
    chooseUsbCamera(false);
    Recorder r;
    VisualizerPreview p(r.host(), false);
    int made = 0;
    p.makeCaptureSource = [&](const std::string&) {
        ++made;
        return std::make_unique<FakeSource>();
    };
    p.startRunning_AVFoundation_AfterFindDevices_Visualizer();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(r.waitingShown, 0);
}

TEST(VisualizerPreview, UsbFramesReachTheWindowAndARemovedCameraIsReportedOnce)
{
    chooseUsbCamera(true);
    Recorder r;
    VisualizerPreview p(r.host(), false);
    std::string node;
    p.makeCaptureSource = [&](const std::string& devNode) {
        node = devNode;
        return std::make_unique<FakeSource>(20);
    };
    p.startRunning_AVFoundation_AfterFindDevices_Visualizer();
    EXPECT_EQ(node, "/dev/no-such-video");
    ASSERT_TRUE(r.waitFor([&] { return r.displays >= 3; }));
    EXPECT_EQ(r.waitingShown, 1);
    EXPECT_TRUE(r.waitFor([&] { return r.waitingHidden >= 1; })); // the first pictures hide it
    {
        std::lock_guard l(r.m);
        EXPECT_EQ(r.lastSize, (SizeI{160, 120})); // fitted into the area
    }
    ASSERT_TRUE(r.waitFor([&] { return r.disconnects >= 1; }));
    p.stopCaptureSessions();
    ASSERT_TRUE(p.drain(std::chrono::seconds(5)));
    std::lock_guard l(r.m);
    EXPECT_EQ(r.disconnects, 1);
    ASSERT_NE(p.pipeline().live(), nullptr);
    EXPECT_EQ(p.pipeline().live()->width(), 320);
}

TEST(VisualizerPreview, AWiFiCameraThatCannotBeOpenedIsToldWithinTheBound)
{
    // A loopback port with nobody listening: the camera's requests and the stream open fail.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    close(fd);

    const auto saved = devices::deviceLinkConfig();
    auto config = saved;
    config.httpPort = uint16_t(port);
    config.httpTimeout = std::chrono::milliseconds(500);
    devices::setDeviceLinkConfig(config);

    auto& gv = GlobalVar::sharedInstance();
    gv.setNConnectionType(2);
    auto camera = std::make_shared<MyWiFiDevice2>();
    camera->str_ip_address = "127.0.0.1";
    camera->str_rtsport = std::to_string(port);
    camera->str_devname = "Gone Cam";
    gv.setMySelectedWiFiDev_Visualizer(camera);

    Recorder r;
    {
        VisualizerPreview p(r.host(), false);
        p.demuxerOptions.attempts = 1;
        p.demuxerOptions.attemptTimeout = std::chrono::milliseconds(1000);
        p.startRunning_WiFi_AfterFindDevices_Visualizer();
        ASSERT_TRUE(r.waitFor([&] { return r.told >= 1; }, std::chrono::seconds(60)));
        EXPECT_NE(r.message.find("Gone Cam"), std::string::npos) << r.message;
        EXPECT_EQ(p.wifiAddress(), "127.0.0.1:" + std::to_string(port));
        EXPECT_FALSE(p.wifiStream().isParseHandlerRunning());
    }
    EXPECT_EQ(r.waitingShown, 1);
    EXPECT_EQ(r.waitingHidden, 1);
    gv.setMySelectedWiFiDev_Visualizer(nullptr);
    gv.setNConnectionType(-1);
    devices::setDeviceLinkConfig(saved);
}

namespace {

std::shared_ptr<MyVideoFormat2> format(int w, int h)
{
    auto f = std::make_shared<MyVideoFormat2>();
    f->width = w;
    f->height = h;
    return f;
}

// Remembers the formats the sources were given.
struct SourceLog {
    std::mutex m;
    std::vector<CaptureFormat> formats;
    std::vector<std::string> nodes;
};

class LoggingSource final : public CaptureSource {
public:
    explicit LoggingSource(SourceLog& log) : log_(log), inner_(std::make_unique<FakeSource>()) {}
    bool setFormat(const CaptureFormat& f) override
    {
        std::lock_guard l(log_.m);
        log_.formats.push_back(f);
        return inner_->setFormat(f);
    }
    CaptureFormat format() const override { return inner_->format(); }
    bool startRunning() override
    {
        inner_->setFrameHandler(onFrame_);
        inner_->setErrorHandler(onError_);
        return inner_->startRunning();
    }
    void stopRunning() override { inner_->stopRunning(); }
    bool isRunning() const override { return inner_->isRunning(); }

private:
    SourceLog& log_;
    std::unique_ptr<FakeSource> inner_;
};

} // namespace

TEST(VisualizerPreview, FormatSwitchRestartsTheCameraInItAndSavesTheSize)
{
    chooseUsbCamera(true);
    auto& gv = GlobalVar::sharedInstance();
    gv.setStrApp_Visualizer_Resolution("1280 x 720");
    Recorder r;
    SourceLog log;
    VisualizerPreview p(r.host(), false);
    p.listFormats = [](const MyVideo2&, bool) { return std::vector{format(640, 480), format(1280, 720)}; };
    p.makeCaptureSource = [&](const std::string& node) {
        std::lock_guard l(log.m);
        log.nodes.push_back(node);
        return std::make_unique<LoggingSource>(log);
    };
    p.startRunning_AVFoundation_AfterFindDevices_Visualizer();
    EXPECT_EQ(gv.indexOfSelectedVideoFormat_Visualizer(), 1); // the last used size
    ASSERT_TRUE(r.waitFor([&] { return r.displays >= 1; }));

    gv.setIndexOfSelectedVideoFormat_Visualizer(0);
    gv.setMySelectedVideoFormat_Visualizer(gv.arrayMySelectedVideoFormats_Visualizer()->at(0));
    p.changeDeviceFormat();
    const int before = [&] {
        std::lock_guard l(r.m);
        return r.displays;
    }();
    ASSERT_TRUE(r.waitFor([&] { return r.displays > before + 2; })); // streaming again
    p.stopCaptureSessions();
    std::lock_guard l(log.m);
    ASSERT_EQ(log.formats.size(), 2u);
    EXPECT_EQ(log.formats[0].width, 1280);
    EXPECT_EQ(log.formats[1].width, 640);
    EXPECT_EQ(log.formats[1].height, 480);
    EXPECT_EQ(log.nodes.size(), 1u); // the same source, restarted
    EXPECT_EQ(gv.strApp_Visualizer_Resolution(), "640 x 480");
}

TEST(VisualizerPreview, APipCameraThatIsTheMainCameraTakesItsFormatAndShowsItsFrames)
{
    chooseUsbCamera(true);
    auto& gv = GlobalVar::sharedInstance();
    auto main = gv.mySelectedVideo_Visualizer();
    auto other = std::make_shared<MyVideo2>();
    other->device = std::make_shared<devices::CaptureDevice>(devices::CaptureDevice{"/dev/other-video", "", "", 0, 0, 0});
    gv.setArrayVideo_VisualizerPIP(std::make_shared<SharedArray<std::shared_ptr<MyVideo2>>>(std::vector{main, other}));
    gv.setIndexOfSelectedVideo_VisualizerPIP(0);
    gv.setIndexOfSelectedVideoFormat_Visualizer(2);

    Recorder r;
    int pipShown = 0;
    auto host = r.host();
    host.displayPIP = [&](FramePtr) { r.bump(pipShown); };
    VisualizerPreview p(host, false);
    p.listFormats = [](const MyVideo2&, bool) { return std::vector{format(640, 480), format(800, 600), format(1280, 720)}; };
    std::vector<std::string> nodes;
    p.makeCaptureSource = [&](const std::string& node) {
        nodes.push_back(node);
        return std::make_unique<FakeSource>();
    };
    p.changePIPDevice(false);
    EXPECT_EQ(gv.indexOfSelectedVideoFormat_VisualizerPIP(), 2);
    EXPECT_EQ(gv.mySelectedVideoFormat_VisualizerPIP()->width, 1280);

    // Switched on, the PIP view shows the main camera's frames: one device streams once.
    p.startRunning_AVFoundation_AfterFindDevices_Visualizer();
    p.startPIPSession();
    EXPECT_TRUE(p.pipFollowsMain());
    ASSERT_TRUE(r.waitFor([&] { return pipShown >= 2; }));
    EXPECT_EQ(nodes, std::vector<std::string>{"/dev/no-such-video"});

    // Another PIP camera gets the first format and a source of its own.
    gv.setIndexOfSelectedVideo_VisualizerPIP(1);
    p.changePIPDevice(true);
    EXPECT_FALSE(p.pipFollowsMain());
    EXPECT_EQ(gv.indexOfSelectedVideoFormat_VisualizerPIP(), 0);
    EXPECT_EQ(gv.mySelectedVideo_VisualizerPIP(), other);
    p.stopCaptureSessions();
    EXPECT_EQ(nodes.back(), "/dev/other-video");
    gv.setArrayVideo_VisualizerPIP(nullptr);
    gv.setIndexOfSelectedVideo_VisualizerPIP(-1);
}

TEST(VisualizerPreview, ThePipButtonStartsAndStopsThePipCameraInClickOrder)
{
    chooseUsbCamera(true);
    auto& gv = GlobalVar::sharedInstance();
    auto other = std::make_shared<MyVideo2>();
    other->device = std::make_shared<devices::CaptureDevice>(devices::CaptureDevice{"/dev/pip-video", "", "", 0, 0, 0});
    gv.setArrayVideo_VisualizerPIP(std::make_shared<SharedArray<std::shared_ptr<MyVideo2>>>(std::vector{other}));
    gv.setIndexOfSelectedVideo_VisualizerPIP(0);
    gv.setMySelectedVideo_VisualizerPIP(other);

    Recorder r;
    std::vector<bool> flags; // every write of the PIP flag, in order
    int pipShown = 0;
    auto host = r.host();
    host.setPIPOn = [&](bool on) {
        std::lock_guard l(r.m);
        flags.push_back(on);
    };
    host.displayPIP = [&](FramePtr) { r.bump(pipShown); };
    VisualizerPreview p(host, false);
    p.listFormats = [](const MyVideo2&, bool) { return std::vector{format(640, 480)}; };
    int opened = 0;
    p.makeCaptureSource = [&](const std::string&) {
        ++opened;
        return std::make_unique<FakeSource>();
    };
    auto flagsNow = [&] {
        std::lock_guard l(r.m);
        return flags;
    };
    const auto bound = std::chrono::seconds(10);

    // Off while nothing runs: no flag write.
    p.switchPIP(false);
    ASSERT_TRUE(p.drainPIPSessions(bound));
    EXPECT_TRUE(flagsNow().empty());

    p.switchPIP(true);
    ASSERT_TRUE(p.drainPIPSessions(bound));
    EXPECT_TRUE(p.pipRunning());
    EXPECT_EQ(flagsNow(), std::vector<bool>{true});
    ASSERT_TRUE(r.waitFor([&] { return pipShown >= 2; }));

    // On again while it runs: nothing changes.
    p.switchPIP(true);
    ASSERT_TRUE(p.drainPIPSessions(bound));
    EXPECT_EQ(flagsNow(), std::vector<bool>{true});
    EXPECT_EQ(opened, 1);

    p.switchPIP(false);
    ASSERT_TRUE(p.drainPIPSessions(bound));
    EXPECT_FALSE(p.pipRunning());
    EXPECT_EQ(flagsNow(), (std::vector<bool>{true, false}));

    // On and off at once: start then stop, left stopped with the flag cleared.
    p.switchPIP(true);
    p.switchPIP(false);
    ASSERT_TRUE(p.drainPIPSessions(bound));
    EXPECT_FALSE(p.pipRunning());
    EXPECT_EQ(flagsNow(), (std::vector<bool>{true, false, true, false}));

    p.shutdown();
    gv.setArrayVideo_VisualizerPIP(nullptr);
    gv.setIndexOfSelectedVideo_VisualizerPIP(-1);
    gv.setMySelectedVideo_VisualizerPIP(nullptr);
}

TEST(VisualizerPreview, TheMicrophoneSwitchTakesTheSoundServersSourceOfTheChosenMicrophone)
{
    chooseUsbCamera(true);
    auto& gv = GlobalVar::sharedInstance();
    auto mic = std::make_shared<MyAudio2>();
    mic->strLocalizedName = "Desk Mic";
    mic->device = std::make_shared<devices::CaptureDevice>(devices::CaptureDevice{"hw:CARD=NotHere", "alsa", "", 0, 0, 0});
    gv.setMySelectedAudio(mic);

    struct Server : SoundSourceList {
        std::mutex m;
        std::optional<std::vector<SoundSource>> list;
        std::optional<std::vector<SoundSource>> sources(std::string& error) override
        {
            std::lock_guard l(m);
            if (!list)
                error = "no sound server is running";
            return list;
        }
    };
    auto server = std::make_shared<Server>();
    server->list = std::vector<SoundSource>{{"alsa_input.desk.mono", "Desk", false, 4, "Desk Mic"},
                                            {"alsa_output.desk.monitor", "Monitor", true, 4, "Desk Mic"}};
    Recorder r;
    VisualizerPreview p(r.host(), false);
    p.soundSources = server;
    p.listFormats = [](const MyVideo2&, bool) { return std::vector{format(640, 480)}; };
    p.makeCaptureSource = [](const std::string&) { return std::make_unique<FakeSource>(); };
    p.restartMainCamera();
    ASSERT_TRUE(p.drainSessions(std::chrono::seconds(10)));
    EXPECT_EQ(p.microphoneSource(), "alsa_input.desk.mono");

    // No sound server any more: no source, and the camera still runs.
    {
        std::lock_guard l(server->m);
        server->list.reset();
    }
    p.restartMainCamera();
    ASSERT_TRUE(p.drainSessions(std::chrono::seconds(10)));
    EXPECT_EQ(p.microphoneSource(), "");
    ASSERT_TRUE(r.waitFor([&] { return r.displays >= 1; }));
    p.shutdown();
    gv.setMySelectedAudio(nullptr);
}

TEST(VisualizerPreview, RecordingFramesAreComposedAtTheRecordingSizeWithTheFramesTiming)
{
    chooseUsbCamera(true);
    auto& gv = GlobalVar::sharedInstance();
    Recorder r;
    std::atomic<bool> recording{false};
    auto host = r.host();
    host.isRecording = [&] { return recording.load(); };
    VisualizerPreview p(host, false);
    p.listFormats = [](const MyVideo2&, bool) { return std::vector{format(640, 480)}; };
    p.makeCaptureSource = [](const std::string&) { return std::make_unique<FakeSource>(); };
    std::mutex m;
    std::vector<FramePtr> recorded;
    p.setRecordingVideoSink([&](FramePtr f) {
        std::lock_guard l(m);
        recorded.push_back(std::move(f));
    });
    gv.setStrApp_Visualizer_Resolution("640 x 480");
    p.startRunning_AVFoundation_AfterFindDevices_Visualizer();
    gv.setIndexOfSelectedRotate_Visualizer(1); // a quarter turn: the recording turns with it
    ASSERT_TRUE(r.waitFor([&] { return r.displays >= 2; }));
    {
        std::lock_guard l(m);
        EXPECT_TRUE(recorded.empty()); // not recording yet
    }
    recording = true;
    ASSERT_TRUE(r.waitFor([&] {
        std::lock_guard l(m);
        return recorded.size() >= 3;
    }));
    recording = false;
    p.stopCaptureSessions();
    gv.setIndexOfSelectedRotate_Visualizer(0);
    std::lock_guard l(m);
    for (const auto& f : recorded) {
        EXPECT_EQ(f->width(), 480);
        EXPECT_EQ(f->height(), 640);
        EXPECT_GT(f->timing.ptsUs, 0);
        EXPECT_EQ(f->timing.ptsUs % 40000, 0); // the camera frame's own time
    }
}

namespace {

// A Wi-Fi camera chosen at 127.0.0.1 whose control server misbehaves and whose stream port
// has nobody listening.
struct MisbehavingWifiCamera {
    devices_test::FakeCameraServer server;
    devices::DeviceLinkConfig saved = devices::deviceLinkConfig();
    MisbehavingWifiCamera(devices_test::Misbehaviour mode, std::chrono::milliseconds httpTimeout) : server(mode)
    {
        auto config = saved;
        config.httpPort = server.port();
        config.httpTimeout = httpTimeout;
        devices::setDeviceLinkConfig(config);
        auto& gv = GlobalVar::sharedInstance();
        gv.setNConnectionType(2);
        auto camera = std::make_shared<MyWiFiDevice2>();
        camera->str_ip_address = "127.0.0.1";
        camera->str_rtsport = std::to_string(closedPort());
        camera->str_devname = "Babbling Cam";
        camera->nASICType = kASICTypeStandard;
        gv.setMySelectedWiFiDev_Visualizer(camera);
    }
    ~MisbehavingWifiCamera()
    {
        auto& gv = GlobalVar::sharedInstance();
        gv.setMySelectedWiFiDev_Visualizer(nullptr);
        gv.setNConnectionType(-1);
        devices::setDeviceLinkConfig(saved);
    }
    static int closedPort()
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
};

} // namespace

// A camera whose control replies never end: the start asks it nothing more after the first
// unanswered request, tries its stream, and tells the user the camera does not answer.
TEST(VisualizerPreview, ACameraWhoseRepliesNeverEndIsToldAsNotAnswering)
{
    using devices_test::Misbehaviour;
    for (Misbehaviour mode : {Misbehaviour::EndlessBody, Misbehaviour::EndlessHeaders, Misbehaviour::SlowDrip}) {
        MisbehavingWifiCamera camera(mode, std::chrono::milliseconds(1000));
        Recorder r;
        {
            VisualizerPreview p(r.host(), false);
            p.demuxerOptions.attempts = 1;
            p.demuxerOptions.attemptTimeout = std::chrono::milliseconds(1000);
            p.startRunning_WiFi_AfterFindDevices_Visualizer();
            ASSERT_TRUE(r.waitFor([&] { return r.told >= 1; }, std::chrono::seconds(30))) << nameOf(mode);
            EXPECT_NE(r.message.find("Babbling Cam"), std::string::npos) << r.message;
            EXPECT_NE(r.message.find("does not answer"), std::string::npos) << r.message;
        }
        EXPECT_EQ(camera.server.connections(), 1) << nameOf(mode) << ": asked again after no answer";
        EXPECT_TRUE(camera.server.waitClientClosed(1, std::chrono::seconds(5))) << nameOf(mode);
    }
}

// The window going away while the start waits on a camera that drips its reply (with a long
// time limit): the preview's end abandons the request and the camera sees the connection closed.
TEST(VisualizerPreview, ClosingNeverWaitsOnTheCamera)
{
    using devices_test::Misbehaviour;
    for (Misbehaviour mode : {Misbehaviour::SlowDrip, Misbehaviour::Silent}) {
        MisbehavingWifiCamera camera(mode, std::chrono::seconds(60));
        Recorder r;
        auto p = std::make_unique<VisualizerPreview>(r.host(), false);
        p->startRunning_WiFi_AfterFindDevices_Visualizer();
        ASSERT_TRUE(camera.server.waitConnections(1, std::chrono::seconds(10)));
        auto closed = std::async(std::launch::async, [&] { p.reset(); });
        ASSERT_EQ(closed.wait_for(std::chrono::seconds(2)), std::future_status::ready) << nameOf(mode);
        EXPECT_TRUE(camera.server.waitClientClosed(1, std::chrono::seconds(5))) << nameOf(mode);
        EXPECT_EQ(r.told, 0);
    }
}
