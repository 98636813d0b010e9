// Sound of a Split Screen recording whose pane 1 is a USB camera: the synthetic USB source in
// pane 1 and a sound server of the test's own whose tone sources stand for microphones. ffprobe
// judges the streams and their lengths, sox the tone's frequency.
#include "WaitUntil.h"
#include "core/GlobalVar.h"
#include "devices/DeviceRecords.h"
#include "platform/NotificationCenter.h"
#include "platform/tests/RunCommand.h"
#include "platform/tests/TestApplication.h"
#include "splitscreen/SplitScreenViewController.h"
#include "visualizer/tests/sound_server.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <mutex>
#include <regex>

using namespace splitscreen;
using preview::FramePtr;
namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) { return test_tools::runCommand(command); }

struct FakeView : SplitScreenView {
    std::array<int, kMaxPanes> shown{};
    std::string message;
    void showPanePicture(int n, const FramePtr& d) override
    {
        if (d)
            ++shown[size_t(n - 1)];
    }
    void setSpinnerShown(int, bool) override {}
    void setPaneNotice(int, const std::string&) override {}
    void paneStatusChanged(int) override {}
    void layoutChanged() override {}
    void recordingChanged(bool) override {}
    void outputWritten(const fs::path&) override {}
    void showMessage(const std::string& t) override { message = t; }
};

// Microphones of 440 and 1000 Hz.
const std::vector<capture_test::SoundServer::Tone> kMicrophones = {{"tone440", 440}, {"tone1000", 1000}};

double probeNumber(const fs::path& file, const std::string& stream, const std::string& entry)
{
    const std::string out = run("ffprobe -v error -select_streams " + stream + " -show_entries " + entry +
                                " -of csv=p=0 '" + file.string() + "'");
    try {
        return std::stod(out);
    } catch (...) {
        return -1;
    }
}

// The tone's frequency in a stretch of the recording's sound, as sox's rough estimate finds it.
double toneFrequency(const fs::path& movie, double from, double length, const fs::path& scratch)
{
    const fs::path wav = scratch / "stretch.wav";
    run("ffmpeg -nostdin -hide_banner -loglevel error -y -ss " + std::to_string(from) + " -t " +
        std::to_string(length) + " -i '" + movie.string() + "' -map 0:a -ac 1 '" + wav.string() + "'");
    const std::string stat = run("sox '" + wav.string() + "' -n stat 2>&1");
    std::smatch m;
    if (!std::regex_search(stat, m, std::regex("Rough\\s+frequency:\\s+([0-9]+)")))
        return -1;
    return std::stod(m[1]);
}

struct SplitSound : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        platform::testApplication();
        dir = fs::temp_directory_path() / ("split-sound-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "temp");
        auto& g = GlobalVar::sharedInstance();
        g.setStringOfPath_Output((dir / "out").string());
        g.setStringOfPath_SharedPublicTemp((dir / "temp").string());
        g.setStrSettings_Recording_OutputFormat_Current("1");
        g.setStrSettings_Recording_VideoQuality_Current("1");
        g.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
        g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
        g.setNConnectionType(0);
        auto list = g.arraySSVideoDevices_ensure();
        list->removeAll();
        auto v = std::make_shared<MyVideo2>();
        auto d = std::make_shared<devices::CaptureDevice>();
        d->devNode = "synthetic";
        v->device = d;
        list->append(v);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Two panes side by side in 640 x 360; pane 1 alone shows a camera.
    static PaneGeometry geometry()
    {
        PaneGeometry g;
        g.compose.mode = kSplitTwoSideBySide;
        g.compose.canvasWidth = 640;
        g.compose.canvasHeight = 360;
        const PaneFrames frames = paneFrames(kSplitTwoSideBySide, 640, 360 + kTopBand);
        for (int n = 1; n <= kMaxPanes; ++n) {
            const platform::CGSize size = frames[size_t(n - 1)] ? frames[size_t(n - 1)]->size : platform::CGSize{320, 240};
            g.compose.frames[size_t(n - 1)] = size;
            g.compose.clips[size_t(n - 1)] = {size.width - 2 * kPictureInset, size.height - 2 * kPictureInset};
            GlobalVar::sharedInstance().pane(n).setRectSSClipView({{kPictureInset, kPictureInset}, g.compose.clips[size_t(n - 1)]});
        }
        return g;
    }

    // Pane 1 streams the synthetic USB source with the microphone the hook names.
    void startPaneOne(SplitScreenViewController& c, FakeView& view)
    {
        c.makeCaptureSource = [](const std::string&) { return std::make_unique<preview::SyntheticCaptureSource>(); };
        c.viewDidLoad();
        c.setSplitMode(kSplitTwoSideBySide);
        c.setGeometry(geometry());
        GlobalVar::sharedInstance().pane(1).setIndexOfSelectedSSDevice(1);
        c.func_ChangeSSDevice(1);
        ASSERT_TRUE(waitUntil([&] { return view.shown[0] > 3; }));
        ASSERT_TRUE(c.pane(1).drain(std::chrono::seconds(10))); // the microphone's opening has run
    }

    static void recordFor(std::chrono::milliseconds length)
    {
        const auto start = std::chrono::steady_clock::now();
        waitUntil([&] { return std::chrono::steady_clock::now() - start > length; }, std::chrono::seconds(60));
    }

    fs::path finish(SplitScreenViewController& c)
    {
        c.finishRecording();
        if (!c.waitRecordingFinished(std::chrono::seconds(30)))
            return {};
        return c.lastRecording();
    }
};

} // namespace

// The microphone setting and the microphone's presence decide whether the recording carries the
// microphone's tone; the sound lasts as long as the pictures.
TEST_F(SplitSound, UsbPaneOneRecordsTheChosenMicrophone)
{
    struct Case {
        const char* name;
        const char* enableMicrophone;
        bool soundServer;
        bool sound;
    };
    const Case cases[] = {
        {"microphone on", "1", true, true},
        {"microphone off in the settings", "0", true, false},
        {"no sound server: pictures only, and the user is told", "1", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path folder = dir / "sound";
        fs::create_directories(folder);
        auto server = std::make_unique<capture_test::SoundServer>(folder);
        if (k.soundServer)
            ASSERT_TRUE(server->start(kMicrophones));
        else
            setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
        GlobalVar::sharedInstance().setStrSettings_Recording_EnableMicrophone_Current(k.enableMicrophone);
        FakeView view;
        SplitScreenViewController c(&view);
        c.microphoneSource = [] { return std::string("tone440.monitor"); };
        startPaneOne(c, view);
        EXPECT_EQ(c.pane(1).microphoneRunning(), k.soundServer);
        ASSERT_TRUE(c.Button_Record_click()) << view.message;
        recordFor(std::chrono::seconds(4));
        const fs::path movie = finish(c);
        c.viewWillDisappear();
        ASSERT_FALSE(movie.empty()) << view.message;
        const std::string streams =
            run("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + movie.string() + "'");
        EXPECT_NE(streams.find("h264,video"), std::string::npos) << streams;
        if (!k.sound) {
            EXPECT_EQ(streams.find("audio"), std::string::npos) << streams;
            if (!k.soundServer) {
                EXPECT_NE(view.message.find("microphone"), std::string::npos) << view.message;
            }
            fs::remove(movie);
            continue;
        }
        EXPECT_NE(streams.find("aac,audio"), std::string::npos) << streams;
        const double video = probeNumber(movie, "v:0", "stream=duration");
        const double audio = probeNumber(movie, "a:0", "stream=duration");
        EXPECT_GT(video, 3.0);
        EXPECT_NEAR(audio, video, 0.5) << "the sound does not last as long as the pictures";
        EXPECT_NEAR(toneFrequency(movie, 0.5, 2.0, dir), 440, 30);
        fs::remove(movie);
    }
    unsetenv("PULSE_SERVER");
}

// A microphone change during a recording: the sound goes on from the new microphone, the
// pictures go on, and the file is one recording.
TEST_F(SplitSound, MicrophoneChangeDuringARecordingIsFollowed)
{
    capture_test::SoundServer server(dir);
    ASSERT_TRUE(server.start(kMicrophones));
    GlobalVar::sharedInstance().setStrSettings_Recording_EnableMicrophone_Current("1");
    std::mutex m;
    std::string chosen = "tone440.monitor";
    FakeView view;
    SplitScreenViewController c(&view);
    c.microphoneSource = [&] {
        std::lock_guard lock(m);
        return chosen;
    };
    startPaneOne(c, view);
    ASSERT_TRUE(c.Button_Record_click()) << view.message;
    recordFor(std::chrono::seconds(3));
    {
        std::lock_guard lock(m);
        chosen = "tone1000.monitor";
    }
    platform::NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
    recordFor(std::chrono::seconds(3));
    const fs::path movie = finish(c);
    c.viewWillDisappear();
    ASSERT_FALSE(movie.empty()) << view.message;
    const double video = probeNumber(movie, "v:0", "stream=duration");
    EXPECT_GT(video, 5.0);
    EXPECT_NEAR(probeNumber(movie, "a:0", "stream=duration"), video, 0.5);
    EXPECT_NEAR(toneFrequency(movie, 0.5, 1.5, dir), 440, 30);
    EXPECT_NEAR(toneFrequency(movie, video - 2.0, 1.5, dir), 1000, 50);
}
