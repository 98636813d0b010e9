// The panes and the controller over real sources: four camsim cameras of different sizes, codecs
// and colours, the synthetic USB source, and a picture file. The composed frame, the snapshot
// files (read back by identify and tiffinfo) and the recording (ffprobe, ffmpeg's volume
// detection) are judged by real tools.
#include "../../platform/tests/CamsimProcess.h"
#include "FakeCaptureSource.h"
#include "FakeUvc.h"
#include "WaitUntil.h"
#include "core/GlobalVar.h"
#include "core/SettingsTemplate.h"
#include "devices/DeviceRecords.h"
#include "devices/VVUVCController.h"
#include "platform/DispatchQueue.h"
#include "platform/PropertyList.h"
#include "platform/tests/RunCommand.h"
#include "platform/tests/TestApplication.h"
#include "preview/DropImageView.h"
#include "splitscreen/SplitScreenViewController.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <QCoreApplication>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace splitscreen;
using preview::FramePtr;
namespace fs = std::filesystem;

namespace {

// Records what the controller asks of its window.
struct FakeView : SplitScreenView {
    std::array<FramePtr, kMaxPanes> pictures{};
    std::array<std::string, kMaxPanes> notices{};
    std::array<int, kMaxPanes> shown{};
    std::vector<fs::path> outputs;
    std::string message;
    bool recording = false;
    void showPanePicture(int n, const FramePtr& d) override
    {
        pictures[size_t(n - 1)] = d;
        if (d)
            ++shown[size_t(n - 1)];
    }
    void setSpinnerShown(int, bool) override {}
    void setPaneNotice(int n, const std::string& t) override { notices[size_t(n - 1)] = t; }
    void paneStatusChanged(int) override {}
    void layoutChanged() override {}
    void recordingChanged(bool r) override { recording = r; }
    void outputWritten(const fs::path& f) override { outputs.push_back(f); }
    void showMessage(const std::string& t) override { message = t; }
};


std::string run(const std::string& command) { return test_tools::runCommand(command); }

// A layout of the window's size as the window would report it: frames from the arrangement,
// clip areas 2 points in on each side.
PaneGeometry geometryFor(int64_t mode, int width, int height)
{
    PaneGeometry g;
    g.compose.mode = mode;
    g.compose.canvasWidth = width;
    g.compose.canvasHeight = height;
    const PaneFrames frames = paneFrames(mode, width, height + kTopBand);
    for (int n = 1; n <= kMaxPanes; ++n) {
        const auto& f = frames[size_t(n - 1)];
        const platform::CGSize size = f ? f->size : platform::CGSize{320, 240};
        g.compose.frames[size_t(n - 1)] = size;
        g.compose.clips[size_t(n - 1)] = {size.width - 2 * kPictureInset, size.height - 2 * kPictureInset};
        GlobalVar::sharedInstance().pane(n).setRectSSClipView({{kPictureInset, kPictureInset}, g.compose.clips[size_t(n - 1)]});
    }
    return g;
}

// The centre of pane n's clip box in the composed frame (top-left pixel coordinates).
cv::Point paneCentre(int n, const PaneGeometry& g)
{
    const platform::CGRect box = composeBox(n, g.compose);
    return {int(box.origin.x + box.size.width / 2), int(g.compose.canvasHeight - (box.origin.y + box.size.height / 2))};
}

cv::Vec3b pixel(const preview::Frame& f, cv::Point p)
{
    const uint8_t* q = f.row(p.y) + 4 * p.x;
    return {q[0], q[1], q[2]};
}

bool near(cv::Vec3b got, cv::Vec3b want, int tolerance = 40)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(got[c]) - int(want[c])) > tolerance)
            return false;
    return true;
}

std::string show(cv::Vec3b v)
{
    return "BGR(" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + ")";
}

std::shared_ptr<MyWiFiDevice2> wifiRecord(const CamsimProcess& cam)
{
    auto r = std::make_shared<MyWiFiDevice2>();
    const std::string a = cam.address();
    r->str_ip_address = a.substr(0, a.find(':'));
    r->str_rtsport = a.substr(a.find(':') + 1);
    return r;
}

struct Fixture : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        platform::testApplication();
        dir = fs::temp_directory_path() / ("split-panes-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "temp");
        auto& g = GlobalVar::sharedInstance();
        g.setStringOfPath_Output((dir / "out").string());
        g.setStringOfPath_SharedPublicTemp((dir / "temp").string());
        g.setStrSettings_Snapshot_OutputFormat_Current("0");
        g.setStrSettings_Snapshot_Quality_Current("2");
        g.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Snap");
        g.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
        g.setStrSettings_Snapshot_Annotations_Current("1");
        g.setStrSettings_Recording_OutputFormat_Current("1");
        g.setStrSettings_Recording_VideoQuality_Current("1");
        g.setStrSettings_Recording_EnableMicrophone_Current("1");
        g.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
        g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    }
    void TearDown() override { fs::remove_all(dir); }
};

using SplitPanes = Fixture;

// Solid colours of the four cameras (RRGGBB for camsim) and what the frame shows (BGR).
struct Camera {
    const char* pattern;
    const char* codec;
    const char* size;
    cv::Vec3b bgr;
};
const std::array<Camera, 4> kCameras = {{{"ff0000", "h264", "640x360", {0, 0, 255}},
                                             {"00ff00", "hevc", "320x240", {0, 255, 0}},
                                             {"0000ff", "h264", "480x270", {255, 0, 0}},
                                             {"ffff00", "hevc", "400x300", {0, 255, 255}}}};

// Holds one render job of a pane at its start until released, with bounded waits on both sides.
struct RenderLatch {
    std::mutex m;
    std::condition_variable cv;
    int pane = 0;
    bool armed = false, held = false, released = false;
    // The render queue's side (the hook).
    void atRender(int n)
    {
        std::unique_lock l(m);
        if (!armed || n != pane)
            return;
        armed = false;
        held = true;
        cv.notify_all();
        cv.wait_for(l, std::chrono::seconds(30), [&] { return released; });
    }
    // Arms the latch for pane n and waits until a render job of it is held.
    bool holdNext(int n)
    {
        std::unique_lock l(m);
        pane = n;
        armed = true;
        return cv.wait_for(l, std::chrono::seconds(30), [&] { return held; });
    }
    void release()
    {
        std::lock_guard l(m);
        released = true;
        cv.notify_all();
    }
};

// Releases the latch when the test leaves, before the pane or controller it holds is destroyed.
struct ReleaseAtExit {
    RenderLatch& latch;
    ~ReleaseAtExit() { latch.release(); }
};

// Runs what was posted to the main thread before the call.
bool runPosted()
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    platform::MainThread::post([done] { *done = true; });
    return waitUntil([&] { return done->load(); }, std::chrono::seconds(10));
}

// The USB cameras the Split Screen finds: one device per node, on the USB connection.
void useUsbCameras(const std::vector<std::string>& nodes)
{
    auto& g = GlobalVar::sharedInstance();
    g.setNConnectionType(0);
    auto list = g.arraySSVideoDevices_ensure();
    list->removeAll();
    for (const std::string& node : nodes) {
        auto v = std::make_shared<MyVideo2>();
        auto d = std::make_shared<devices::CaptureDevice>();
        d->devNode = node;
        v->device = d;
        list->append(v);
    }
}

} // namespace

TEST_F(SplitPanes, FourCamerasAndAPictureComposeInEveryLayout)
{
    std::vector<std::unique_ptr<CamsimProcess>> cams;
    for (const auto& c : kCameras)
        cams.push_back(std::make_unique<CamsimProcess>(std::vector<std::string>{
            "--rtsp-port=0", std::string("--pattern=") + c.pattern, std::string("--codec=") + c.codec,
            std::string("--size=") + c.size, "--fps=15", "--no-audio"}));
    for (auto& c : cams)
        ASSERT_FALSE(c->url().empty()) << "camsim did not start";
    auto& g = GlobalVar::sharedInstance();
    g.setNConnectionType(2);
    auto list = g.arraySSWiFiDevices_ensure();
    list->removeAll();
    for (auto& c : cams)
        list->append(wifiRecord(*c));

    FakeView view;
    SplitScreenViewController c(&view);
    c.viewDidLoad();
    c.setSplitMode(64);
    PaneGeometry geo = geometryFor(64, 960, 540);
    c.setGeometry(geo);
    for (int n = 1; n <= 4; ++n) {
        g.pane(n).setIndexOfSelectedSSWiFiDevice(n);
        c.func_ChangeSSDevice(n);
    }
    ASSERT_TRUE(waitUntil([&] {
        for (int n = 0; n < 4; ++n)
            if (view.shown[size_t(n)] < 3)
                return false;
        return true;
    })) << "not every pane showed pictures";

    // A picture file in pane 3 for the second half of the check.
    cv::Mat magenta(200, 300, CV_8UC3, cv::Scalar(255, 0, 255));
    const fs::path picture = dir / "magenta.png";
    ASSERT_TRUE(cv::imwrite(picture.string(), magenta));

    for (bool withPicture : {false, true}) {
        if (withPicture) {
            g.pane(3).setStringOfOpenImage(picture.string());
            c.func_OpenImage(3);
        }
        for (int64_t mode : kSplitModes) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (withPicture ? " with picture" : ""));
            g.setNSplitMode(mode);
            geo = geometryFor(mode, 960, 540);
            c.setGeometry(geo);
            // The next pane-1 run composes with the new geometry; let every pane render again first.
            const int before = view.shown[0];
            ASSERT_TRUE(waitUntil([&] { return view.shown[0] > before + 3; }));
            auto want = [&](int n) {
                return (withPicture && n == 3) ? cv::Vec3b(255, 0, 255) : kCameras[size_t(n - 1)].bgr;
            };
            // On a loaded machine a pane's decoder may still be catching up with its new size: the
            // composed frame is judged once every pane has had the time to render into it.
            waitUntil([&] {
                FramePtr composed = c.ciImageSS_CombineOutput();
                if (!composed || composed->width() != 960 || composed->height() != 540)
                    return false;
                for (int n = 1; n <= paneCount(mode); ++n)
                    if (!near(pixel(*composed, paneCentre(n, geo)), want(n)))
                        return false;
                return true;
            }, std::chrono::seconds(10));
            FramePtr composed = c.ciImageSS_CombineOutput();
            ASSERT_TRUE(composed);
            EXPECT_EQ(composed->width(), 960);
            EXPECT_EQ(composed->height(), 540);
            for (int n = 1; n <= paneCount(mode); ++n) {
                const cv::Vec3b got = pixel(*composed, paneCentre(n, geo));
                EXPECT_TRUE(near(got, want(n))) << "pane " << n << " " << show(got) << " want " << show(want(n));
            }
        }
    }
    c.viewWillDisappear();
}

// An unplugged USB camera stops every USB pane, not only its own, and shows its notice: the
// finder then looks for a camera again (split_finder_test follows it back).
TEST_F(SplitPanes, UsbPaneRemovedMidStreamStopsTheUsbPanesAndShowsItsNotice)
{
    auto& g = GlobalVar::sharedInstance();
    useUsbCameras({"synthetic0", "synthetic1"});
    FakeView view;
    SplitScreenViewController c(&view);
    c.deviceHooks = {};
    int finderShown = 0;
    c.presentFinder = [&] { ++finderShown; };
    // Pane 2's camera goes away after 40 frames; pane 1's is the synthetic pattern source.
    c.makeCaptureSource = [](const std::string& node) -> std::unique_ptr<preview::CaptureSource> {
        if (node == "synthetic1")
            return std::make_unique<preview::test::FakeCaptureSource>(40);
        return std::make_unique<preview::SyntheticCaptureSource>();
    };
    c.viewDidLoad();
    c.setSplitMode(32);
    c.setGeometry(geometryFor(32, 800, 450));
    for (int n = 1; n <= 2; ++n) {
        g.pane(n).setIndexOfSelectedSSDevice(n);
        c.func_ChangeSSDevice(n);
    }
    ASSERT_TRUE(waitUntil([&] { return !view.notices[1].empty(); })) << "pane 2's loss was not shown";
    EXPECT_EQ(view.notices[1], "Camera disconnected");
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(g.pane(n).nStatus_Preview(), preview::kPaneEmpty);
        EXPECT_EQ(g.pane(n).indexOfSelectedSSDevice(), 0);
        // Emptied with the notice: no frame its render queue finished meanwhile comes back.
        EXPECT_FALSE(view.pictures[size_t(n - 1)]);
    }
    EXPECT_TRUE(view.notices[0].empty());
    EXPECT_EQ(c.connectionState(), ConnectionState::Finding);
    EXPECT_TRUE(waitUntil([&] { return finderShown == 1; }));
    c.viewWillDisappear();
}

TEST_F(SplitPanes, KillingOneCameraLeavesTheOthersStreaming)
{
    std::vector<std::unique_ptr<CamsimProcess>> cams;
    for (int i = 0; i < 3; ++i)
        cams.push_back(std::make_unique<CamsimProcess>(std::vector<std::string>{
            "--rtsp-port=0", std::string("--pattern=") + kCameras[size_t(i)].pattern, "--size=320x240", "--fps=15",
            "--no-audio"}));
    for (auto& cam : cams)
        ASSERT_FALSE(cam->url().empty());
    auto& g = GlobalVar::sharedInstance();
    g.setNConnectionType(2);
    auto list = g.arraySSWiFiDevices_ensure();
    list->removeAll();
    for (auto& cam : cams)
        list->append(wifiRecord(*cam));
    FakeView view;
    SplitScreenViewController c(&view);
    c.demuxerOptions.readTimeout = std::chrono::milliseconds(1500);
    c.viewDidLoad();
    c.setSplitMode(48);
    c.setGeometry(geometryFor(48, 900, 400));
    for (int n = 1; n <= 3; ++n) {
        g.pane(n).setIndexOfSelectedSSWiFiDevice(n);
        c.func_ChangeSSDevice(n);
    }
    ASSERT_TRUE(waitUntil([&] { return view.shown[0] > 2 && view.shown[1] > 2 && view.shown[2] > 2; }));
    cams[1].reset(); // pane 2's camera goes away
    ASSERT_TRUE(waitUntil([&] { return !view.notices[1].empty(); })) << "pane 2's loss was not shown";
    EXPECT_EQ(g.pane(2).nStatus_Preview(), preview::kPaneEmpty);
    const int one = view.shown[0], three = view.shown[2];
    ASSERT_TRUE(waitUntil([&] { return view.shown[0] > one + 5 && view.shown[2] > three + 5; }));
    EXPECT_TRUE(view.notices[0].empty());
    EXPECT_TRUE(view.notices[2].empty());
    c.viewWillDisappear();
}

TEST_F(SplitPanes, SnapshotInEveryFormatAndAPanePhoto)
{
    auto& g = GlobalVar::sharedInstance();
    useUsbCameras({"synthetic0"});
    FakeView view;
    SplitScreenViewController c(&view);
    c.makeCaptureSource = [](const std::string&) { return std::make_unique<preview::SyntheticCaptureSource>(); };
    c.viewDidLoad();
    c.setSplitMode(32);
    const PaneGeometry geo = geometryFor(32, 800, 450);
    c.setGeometry(geo);
    g.pane(1).setIndexOfSelectedSSDevice(1);
    c.func_ChangeSSDevice(1);
    ASSERT_TRUE(waitUntil([&] { return view.shown[0] > 2; }));

    struct Case {
        const char* format;
        const char* extension;
        const char* identifyType;
    };
    const Case cases[] = {{"0", ".jpg", "JPEG"}, {"1", ".bmp", "BMP3"}, {"2", ".png", "PNG"}, {"3", ".tiff", "TIFF"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.extension);
        g.setStrSettings_Snapshot_OutputFormat_Current(k.format);
        const SnapshotResult r = c.snapshot();
        ASSERT_TRUE(r.written) << r.error;
        EXPECT_EQ(r.path.extension(), k.extension);
        const std::string id = run("identify -format '%m %w %h' '" + r.path.string() + "' 2>&1");
        EXPECT_EQ(id, std::string(k.identifyType) + " 800 450");
        // Pane 2 is empty: the background colour shows at its centre; pane 1's picture is there.
        cv::Mat back = cv::imread(r.path.string(), cv::IMREAD_COLOR);
        ASSERT_FALSE(back.empty());
        const cv::Vec3b empty = back.at<cv::Vec3b>(225, 600);
        EXPECT_TRUE(near(empty, {52, 44, 51}, 6)) << show(empty);
    }
    const std::string tiff = run("tiffinfo " + (dir / "out" / "Snap0003.tiff").string() + " 2>&1");
    EXPECT_NE(tiff.find("Image Width: 800 Image Length: 450"), std::string::npos) << tiff;
    EXPECT_NE(tiff.find("Compression Scheme: None"), std::string::npos) << tiff; // quality 2: no compression

    // One pane's picture at the camera's own size.
    const fs::path photo = dir / "pane1.jpg";
    ASSERT_TRUE(c.capturePanePhoto(1, photo));
    EXPECT_EQ(run("identify -format '%m %w %h' '" + photo.string() + "'"), "JPEG 640 480");
    EXPECT_FALSE(c.capturePanePhoto(2, dir / "pane2.jpg")); // nothing shown there
    // No temporary file is left behind.
    EXPECT_TRUE(fs::is_empty(dir / "temp"));
    c.viewWillDisappear();
}

TEST_F(SplitPanes, RecordingOfTheComposedViewWithPaneOnesSound)
{
    CamsimProcess a({"--rtsp-port=0", "--pattern=ff0000", "--size=640x360", "--fps=25", "--tone=1000"});
    CamsimProcess b({"--rtsp-port=0", "--pattern=00ff00", "--codec=hevc", "--size=320x240", "--fps=15", "--no-audio"});
    ASSERT_FALSE(a.url().empty());
    ASSERT_FALSE(b.url().empty());
    auto& g = GlobalVar::sharedInstance();
    g.setNConnectionType(2);
    auto list = g.arraySSWiFiDevices_ensure();
    list->removeAll();
    list->append(wifiRecord(a));
    list->append(wifiRecord(b));
    FakeView view;
    SplitScreenViewController c(&view);
    c.viewDidLoad();
    c.setSplitMode(32);
    c.setGeometry(geometryFor(32, 640, 360));
    for (int n = 1; n <= 2; ++n) {
        g.pane(n).setIndexOfSelectedSSWiFiDevice(n);
        c.func_ChangeSSDevice(n);
    }
    ASSERT_TRUE(waitUntil([&] { return view.shown[0] > 3 && view.shown[1] > 3; }));
    ASSERT_TRUE(c.Button_Record_click()) << view.message;
    EXPECT_TRUE(view.recording);
    const auto start = std::chrono::steady_clock::now();
    waitUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(5); },
              std::chrono::seconds(6));
    c.finishRecording();
    EXPECT_FALSE(view.recording);
    ASSERT_TRUE(c.waitRecordingFinished(std::chrono::seconds(30)));
    const fs::path movie = c.lastRecording();
    EXPECT_EQ(movie.filename(), "Rec0000.mp4");
    const std::string streams = run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                                    movie.string() + "'");
    EXPECT_NE(streams.find("h264,640,360"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
    const std::string duration =
        run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + movie.string() + "'");
    EXPECT_GT(std::stod(duration), 3.5) << duration;
    // The sound is pane 1's tone, not silence.
    const std::string volume = run("ffmpeg -nostdin -hide_banner -i '" + movie.string() +
                                   "' -map 0:a -af volumedetect -f null - 2>&1 | grep mean_volume");
    const auto at = volume.find("mean_volume:");
    ASSERT_NE(at, std::string::npos) << volume;
    EXPECT_GT(std::stod(volume.substr(at + 12)), -40.0) << volume;
    c.viewWillDisappear();
}

TEST_F(SplitPanes, AnUnreachableCameraIsToldAndThePaneStaysEmpty)
{
    auto& g = GlobalVar::sharedInstance();
    g.setNConnectionType(2);
    auto list = g.arraySSWiFiDevices_ensure();
    list->removeAll();
    auto nobody = std::make_shared<MyWiFiDevice2>();
    nobody->str_ip_address = "127.0.0.1";
    nobody->str_rtsport = "9"; // nothing listens there
    list->append(nobody);
    FakeView view;
    SplitScreenViewController c(&view);
    c.demuxerOptions.attempts = 1;
    c.demuxerOptions.attemptTimeout = std::chrono::milliseconds(2000);
    c.viewDidLoad();
    c.setGeometry(geometryFor(32, 640, 360));
    g.pane(2).setIndexOfSelectedSSWiFiDevice(1);
    c.func_ChangeSSDevice(2);
    ASSERT_TRUE(waitUntil([&] { return !view.notices[1].empty(); })) << "the failed start was not told";
    EXPECT_EQ(view.notices[1], "The camera cannot be reached");
    EXPECT_EQ(g.pane(2).nStatus_Preview(), preview::kPaneEmpty);
    EXPECT_EQ(g.pane(2).indexOfSelectedSSWiFiDevice(), 0);
    c.viewWillDisappear();
}

// The ring's slot before the newest: index 1 wraps to slot 15; no slot before the first frame.
// A frame whose render ends after its pane was emptied is dropped by the pane: the render hook
// reports nothing but the clear, which carries the emptying's generation, and the pane keeps no
// picture of it.
TEST_F(SplitPanes, PaneDropsAFrameRenderedAfterItWasEmptied)
{
    RenderLatch latch;
    std::mutex m;
    std::vector<std::pair<bool, uint64_t>> reports; // (with a picture, generation)
    PaneHooks hooks;
    hooks.rendering = [&](int n) { latch.atRender(n); };
    hooks.rendered = [&](int, const FramePtr& display, const FramePtr&, uint64_t generation) {
        std::lock_guard l(m);
        reports.emplace_back(bool(display), generation);
    };
    SplitPane pane(2, hooks);
    ReleaseAtExit releaseAtExit{latch};
    pane.startUsb(std::make_unique<preview::test::FakeCaptureSource>(), std::nullopt);
    const uint64_t streaming = pane.generation();
    ASSERT_TRUE(waitUntil([&] { return pane.display() != nullptr; }));
    ASSERT_TRUE(latch.holdNext(2)) << "no frame came to be rendered";
    pane.close();
    const uint64_t emptied = pane.generation();
    size_t before;
    {
        std::lock_guard l(m);
        before = reports.size();
    }
    latch.release();
    ASSERT_TRUE(pane.drain(std::chrono::seconds(10)));
    EXPECT_FALSE(pane.display());
    EXPECT_FALSE(pane.lastFrame());
    std::lock_guard l(m);
    ASSERT_EQ(reports.size(), before + 1) << "more than the clear was reported after the emptying";
    EXPECT_FALSE(reports.back().first);
    EXPECT_EQ(reports.back().second, emptied);
    for (size_t i = 0; i < before; ++i)
        EXPECT_EQ(reports[i].second, streaming);
}

// The window never shows a camera's frame that the pane's render queue finished after the pane
// moved on (emptied by its close button, its camera lost, a picture opened in it): one render is
// held at its start across the change, then let go.
TEST_F(SplitPanes, AFrameRenderedAfterThePaneMovedOnIsNeverShown)
{
    const fs::path picture = dir / "teal.png";
    const cv::Vec3b teal(160, 128, 0); // no colour of the synthetic frames' bars
    ASSERT_TRUE(cv::imwrite(picture.string(), cv::Mat(300, 400, CV_8UC3, cv::Scalar(teal[0], teal[1], teal[2]))));
    enum class Change { CloseButton, CameraLost, Picture };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {{"close button", Change::CloseButton},
                          {"camera lost", Change::CameraLost},
                          {"picture opened", Change::Picture}};
    auto& g = GlobalVar::sharedInstance();
    useUsbCameras({"synthetic0"});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // What pane 2 showed, with the pane's generation at the showing.
        struct RecordingView : FakeView {
            SplitScreenViewController* controller = nullptr;
            std::vector<std::pair<FramePtr, uint64_t>> paneTwo;
            void showPanePicture(int n, const FramePtr& d) override
            {
                FakeView::showPanePicture(n, d);
                if (n == 2)
                    paneTwo.emplace_back(d, controller->pane(2).generation());
            }
        } view;
        RenderLatch latch;
        SplitScreenViewController c(&view);
        ReleaseAtExit releaseAtExit{latch};
        view.controller = &c;
        c.deviceHooks = {};
        c.paneRendering = [&](int n) { latch.atRender(n); };
        c.makeCaptureSource = [](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
            return std::make_unique<preview::test::FakeCaptureSource>();
        };
        c.viewDidLoad();
        c.setSplitMode(32);
        c.setGeometry(geometryFor(32, 800, 450));
        g.pane(2).setIndexOfSelectedSSDevice(1);
        c.func_ChangeSSDevice(2);
        ASSERT_TRUE(waitUntil([&] { return view.shown[1] >= 2; })) << "pane 2 showed no frames";

        ASSERT_TRUE(latch.holdNext(2)) << "no frame came to be rendered";
        switch (k.change) {
        case Change::CloseButton:
            c.func_Button_Cancel_click(2);
            break;
        case Change::CameraLost:
            c.paneLost(2, "disconnected");
            ASSERT_TRUE(waitUntil([&] { return g.pane(2).nStatus_Preview() == preview::kPaneEmpty; }));
            break;
        case Change::Picture:
            g.pane(2).setStringOfOpenImage(picture.string());
            c.func_OpenImage(2);
            break;
        }
        const uint64_t movedOn = c.pane(2).generation();
        latch.release();
        ASSERT_TRUE(c.pane(2).drain(std::chrono::seconds(10)));
        ASSERT_TRUE(runPosted());

        int after = 0;
        for (const auto& [display, generation] : view.paneTwo) {
            if (generation < movedOn)
                continue;
            ++after;
            if (k.change == Change::Picture) {
                ASSERT_TRUE(display) << "the picture was cleared";
                const cv::Vec3b got = pixel(*display, {display->width() / 2, display->height() / 2});
                EXPECT_TRUE(near(got, teal)) << "a camera frame was shown over the picture: " << show(got);
            } else {
                EXPECT_FALSE(display) << "a camera frame was shown in the emptied pane";
            }
        }
        if (k.change == Change::Picture) {
            EXPECT_GE(after, 1) << "the picture was not shown";
        }
        EXPECT_EQ(bool(view.pictures[1]), k.change == Change::Picture);
        c.viewWillDisappear();
    }
}

TEST(PaneRing, SlotBeforeTheNewest)
{
    const std::pair<int64_t, int> cases[] = {{0, 0}, {1, 15}, {2, 1}, {9, 8}, {15, 14}, {16, 0}, {-1, 0}};
    for (auto [index, slot] : cases)
        EXPECT_EQ(ringSlotBefore(index), slot) << "index " << index;
}

// A camera pane's ring: after the first frame the slot before it is still empty; later the still
// is an earlier frame than the newest; a picture pane feeds no ring.
TEST_F(SplitPanes, PaneRingKeepsTheRecentFrames)
{
    struct Case {
        const char* name;
        int frames; // delivered before the camera goes away
        bool still;
    };
    const Case cases[] = {{"one frame: slot 15 still empty", 1, false}, {"twenty frames", 20, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SplitPane pane(2, {});
        pane.startUsb(std::make_unique<preview::test::FakeCaptureSource>(k.frames + 1), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return pane.lastFrame() &&
                                           preview::SyntheticCaptureSource::readNumber(*pane.lastFrame()) == k.frames; }));
        ASSERT_TRUE(pane.drain(std::chrono::seconds(10)));
        const int64_t index = pane.ringIndex();
        EXPECT_GE(index, 1);
        EXPECT_LE(index, kRingSlots);
        const FramePtr still = pane.ringStill();
        ASSERT_EQ(bool(still), k.still);
        if (still) {
            const int64_t n = preview::SyntheticCaptureSource::readNumber(*still);
            EXPECT_GE(n, 1);
            EXPECT_LT(n, k.frames);
        }
        pane.emptyRing();
        EXPECT_FALSE(pane.ringStill());
        EXPECT_EQ(pane.ringIndex(), index); // the index stays
        pane.shutDown();
    }
}

// A pane photo: the camera's own still photo byte for byte where it gives one, else the latest
// frame at the camera's size, and the ring's frame with the setting for stills from the ring.
TEST_F(SplitPanes, PanePhotoIsTheCamerasStillWhereItGivesOne)
{
    std::vector<uint8_t> still;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(720, 1280, CV_8UC3, cv::Scalar(10, 200, 30)), still));
    struct Case {
        const char* name;
        const char* fromRing;
        bool cameraGivesStill;
        const char* identify;
        bool camerasBytes;
    };
    const Case cases[] = {
        {"the camera's still", "0", true, "JPEG 1280 720", true},
        {"no still from the camera: the latest frame", "0", false, "JPEG 320 240", false},
        {"stills from the ring", "1", true, "JPEG 320 240", false},
    };
    auto& g = GlobalVar::sharedInstance();
    useUsbCameras({"fake"});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g.setStrApp_USB_Main_CapNew(k.fromRing);
        FakeView view;
        SplitScreenViewController c(&view);
        c.makeCaptureSource = [&](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
            auto s = std::make_unique<preview::test::FakeCaptureSource>();
            if (k.cameraGivesStill)
                s->setPhoto(still);
            return s;
        };
        c.viewDidLoad();
        c.setSplitMode(32);
        c.setGeometry(geometryFor(32, 800, 450));
        g.pane(2).setIndexOfSelectedSSDevice(1);
        c.func_ChangeSSDevice(2);
        ASSERT_TRUE(waitUntil([&] { return view.shown[1] > 3; }));
        const fs::path photo = dir / "out" / "pane2.jpg";
        ASSERT_TRUE(c.capturePanePhoto(2, photo));
        EXPECT_EQ(run("identify -format '%m %w %h' '" + photo.string() + "'"), k.identify);
        std::ifstream in(photo, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes == still, k.camerasBytes);
        EXPECT_FALSE(fs::exists(photo.string() + ".part"));
        // The composed snapshot shows the same still in the pane, through no file left behind:
        // the camera's green photo, else the test pattern's frame.
        const SnapshotResult r = c.snapshot();
        ASSERT_TRUE(r.written) << r.error;
        cv::Mat back = cv::imread(r.path.string(), cv::IMREAD_COLOR);
        ASSERT_FALSE(back.empty());
        const PaneGeometry geo = geometryFor(32, 800, 450);
        const cv::Vec3b centre = back.at<cv::Vec3b>(paneCentre(2, geo));
        EXPECT_EQ(near(centre, {10, 200, 30}, 12), k.camerasBytes) << show(centre);
        EXPECT_TRUE(fs::is_empty(dir / "temp"));
        c.viewWillDisappear();
    }
    g.setStrApp_USB_Main_CapNew("0");
}

namespace {

std::shared_ptr<MyVideoFormat2> usbFormat(int w, int h)
{
    auto f = std::make_shared<MyVideoFormat2>();
    f->width = w;
    f->height = h;
    f->strDisplayDescription = std::to_string(w) + " x " + std::to_string(h);
    return f;
}

} // namespace

// A USB pane's start fills the pane's format list (what its resolution menu lists), chooses the
// stored resolution or else the camera's default size, switches the lamp of the two models that
// start with it off, and pane 1 alone writes its size back to the settings file.
TEST_F(SplitPanes, UsbPaneStartChoosesItsFormatAndSwitchesTheLampOff)
{
    enum Lamp { Lit, Off, Unreadable };
    struct Case {
        const char* why;
        int pane;
        const char* stored;
        const char* model;
        int64_t deviceType;
        Lamp lamp;
        int64_t wantIndex;
        bool wantLampSwitched;
    };
    const Case cases[] = {
        {"stored size offered", 1, "1920 x 1080", "Kestal", kDeviceTypeSupported, Lit, 2, true},
        {"stored text must match exactly", 1, "1920x1080", "Halvy", kDeviceTypeSupported, Unreadable, 1, true},
        {"stored size missing: default size", 2, "3840 x 2160", "Kestal", kDeviceTypeSupported, Off, 1, false},
        {"other models keep their lamp", 3, "640 x 480", "Morun", kDeviceTypeOther, Lit, 0, false},
        {"a phone camera gets no channel", 2, "1920 x 1080", "Kestal", kDeviceTypeBuiltIn, Lit, 2, false},
    };
    auto& g = GlobalVar::sharedInstance();
    const fs::path settings = dir / "Settings.plist";
    g.setPlistSettingsPath_SharedPublic(settings.string());
    const fs::path log = dir / "day.log";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        g.setPlistSettingsData(makeSettingsTemplate());
        g.setStrApp_Visualizer_Resolution(k.stored);
        useUsbCameras({"synthetic0"});
        auto camera = g.arraySSVideoDevices()->at(0);
        camera->strEU_Class = k.model;
        camera->nDeviceType = k.deviceType;
        camera->nDefaultResolutionWidth = 1280;
        camera->nDefaultResolutionHeight = 720;
        auto uvcState = std::make_shared<FakeCameraState>();
        int channels = 0;
        FakeView view;
        SplitScreenViewController c(&view);
        c.deviceHooks = {};
        c.makeCaptureSource = [](const std::string&) { return std::make_unique<preview::SyntheticCaptureSource>(); };
        c.listFormats = [](const MyVideo2&) {
            return std::vector{usbFormat(640, 480), usbFormat(1280, 720), usbFormat(1920, 1080)};
        };
        c.openUvc = [&](const MyVideo2&) {
            ++channels;
            auto uvc = std::make_shared<VVUVCController>(std::make_unique<FakeTransport>(uvcState), 0x01000000, 1, 2, 4);
            // What the channel asked while it opened is not the lamp's business.
            uvcState->requests.clear();
            uvcState->getReplies.clear();
            if (k.lamp == Unreadable)
                uvcState->failAll = true;
            else
                uvcState->getReplies.push_back({0, 0, uint8_t(k.lamp == Lit ? 2 : 0), 0});
            return uvc;
        };
        c.viewDidLoad();
        g.pane(k.pane).setNSSLamp(3);
        g.pane(k.pane).setIndexOfSelectedSSDevice(1);
        c.func_ChangeSSDevice(k.pane);

        auto formats = g.pane(k.pane).arraySSVideoFormats();
        ASSERT_TRUE(formats);
        EXPECT_EQ(formats->count(), 3u);
        EXPECT_EQ(g.pane(k.pane).indexOfSelectedSSDeviceFormat(), k.wantIndex);
        ASSERT_TRUE(g.pane(k.pane).mySelectedSSVideoFormat());
        EXPECT_EQ(g.pane(k.pane).mySelectedSSVideoFormat(), formats->at(k.wantIndex));
        EXPECT_EQ(channels, k.deviceType == kDeviceTypeBuiltIn ? 0 : 1);
        const bool kestalModel = std::string(k.model) == "Kestal" || std::string(k.model) == "Halvy";
        // A lamp read is a set and a get on the extension unit (a refused set ends it); switching
        // it off is one more set.
        const size_t reads = channels && kestalModel ? (k.lamp == Unreadable ? 1 : 2) : 0;
        ASSERT_EQ(uvcState->requests.size(), reads + (k.wantLampSwitched ? 1 : 0));
        if (k.wantLampSwitched) {
            EXPECT_EQ(uvcState->requests.back().data, (std::vector<uint8_t>{9, 0, 0, 0}));
            EXPECT_EQ(g.pane(k.pane).nSSLamp(), 0);
        } else {
            EXPECT_EQ(g.pane(k.pane).nSSLamp(), 3);
        }
        const std::string chosen = formats->at(k.wantIndex)->strDisplayDescription;
        if (k.pane == 1) {
            EXPECT_EQ(g.strApp_Visualizer_Resolution(), chosen);
            auto file = platform::readPropertyList(settings);
            ASSERT_TRUE(std::holds_alternative<platform::PValue>(file));
            auto stored = std::get<platform::PValue>(file).findPath({"App", "Visualizer", "Resolution"});
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->asString(), chosen);
        } else {
            EXPECT_EQ(g.strApp_Visualizer_Resolution(), k.stored) << "only pane 1 stores its size";
        }
        // The pane runs with the chosen size.
        ASSERT_TRUE(waitUntil([&] { return c.pane(k.pane).lastFrame() != nullptr; }));
        EXPECT_EQ(c.pane(k.pane).lastFrame()->width(), formats->at(k.wantIndex)->width);
        c.viewWillDisappear();
    }
}

// The menu's choice is kept: a resolution change starts the camera with the chosen row, and pane 1
// stores it.
TEST_F(SplitPanes, ResolutionMenuChoiceIsKeptAndPaneOneStoresIt)
{
    auto& g = GlobalVar::sharedInstance();
    g.setPlistSettingsPath_SharedPublic((dir / "Settings.plist").string());
    g.setPlistSettingsData(makeSettingsTemplate());
    g.setStrApp_Visualizer_Resolution("1280 x 720");
    useUsbCameras({"synthetic0"});
    FakeView view;
    SplitScreenViewController c(&view);
    c.deviceHooks = {};
    c.makeCaptureSource = [](const std::string&) { return std::make_unique<preview::SyntheticCaptureSource>(); };
    auto formats = std::vector{usbFormat(640, 480), usbFormat(1280, 720)};
    c.listFormats = [&](const MyVideo2&) { return formats; };
    c.openUvc = [](const MyVideo2&) { return nullptr; };
    c.viewDidLoad();
    g.pane(1).setIndexOfSelectedSSDevice(1);
    c.func_ChangeSSDevice(1);
    EXPECT_EQ(g.pane(1).indexOfSelectedSSDeviceFormat(), 1);
    // What the resolution menu stores for a row, then its event.
    g.pane(1).setIndexOfSelectedSSDeviceFormat(0);
    g.pane(1).setMySelectedSSVideoFormat(formats[0]);
    c.func_ChangeSSResolution(1);
    EXPECT_EQ(g.pane(1).indexOfSelectedSSDeviceFormat(), 0);
    EXPECT_EQ(g.strApp_Visualizer_Resolution(), "640 x 480");
    ASSERT_TRUE(waitUntil([&] { auto f = c.pane(1).lastFrame(); return f && f->width() == 640; }));
    c.viewWillDisappear();
}

// A lost camera's recovery is written to the day's log as well as to the error stream: the
// runtime error for every report, the way back once.
TEST_F(SplitPanes, CameraLossGoesToTheDaysLog)
{
    auto& g = GlobalVar::sharedInstance();
    const fs::path log = dir / "day.log";
    std::ofstream(log).close();
    g.setStringOfPath_LogFile(log.string());
    g.setStrSettings_ExportLog_Current("1");
    useUsbCameras({"synthetic0", "synthetic1"});
    FakeView view;
    SplitScreenViewController c(&view);
    c.deviceHooks = {};
    c.presentFinder = [] {};
    c.listFormats = [](const MyVideo2&) { return std::vector<std::shared_ptr<MyVideoFormat2>>{}; };
    c.openUvc = [](const MyVideo2&) { return nullptr; };
    c.makeCaptureSource = [](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
        return std::make_unique<preview::test::FakeCaptureSource>(20);
    };
    c.viewDidLoad();
    c.setSplitMode(32);
    c.setGeometry(geometryFor(32, 800, 450));
    for (int n = 1; n <= 2; ++n) {
        g.pane(n).setIndexOfSelectedSSDevice(n);
        c.func_ChangeSSDevice(n);
    }
    auto text = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string back = "AVErrorDeviceWasDisconnected, go back to FindDevices...\n";
    ASSERT_TRUE(waitUntil([&] { return text().find(back) != std::string::npos; }));
    c.viewWillDisappear();
    ASSERT_TRUE(runPosted());
    const std::string t = text();
    EXPECT_NE(t.find("\nCaptureSessionRuntimeError:pane "), std::string::npos) << t;
    EXPECT_EQ(t.find(back), t.rfind(back)) << "one recovery per loss\n" << t;
    g.setStrSettings_ExportLog_Current("0");
    g.setStringOfPath_LogFile({});
}
