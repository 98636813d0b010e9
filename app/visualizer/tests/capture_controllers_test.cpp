#include "visualizer/CaptureControllers.h"

#include "core/GlobalVar.h"
#include "platform/NotificationCenter.h"
#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <condition_variable>
#include <future>
#include <mutex>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

void runHere(std::function<void()> f) { f(); }

preview::FramePtr frameAt(int w, int h, int64_t ptsUs)
{
    auto f = std::make_shared<preview::Frame>(w, h);
    std::fill(f->data(), f->data() + f->byteSize(), uint8_t(ptsUs / 1000));
    f->timing.ptsUs = ptsUs;
    return f;
}

// A photo output that answers only when the test lets it.
class GatedPhoto : public PhotoOutput {
public:
    void capturePhoto(std::function<void(std::vector<uint8_t>, std::string)> done) override
    {
        std::thread([this, done = std::move(done)] {
            gate.get_future().wait();
            cv::Mat m(48, 64, CV_8UC3, cv::Scalar(0, 0, 255));
            std::vector<uint8_t> jpeg;
            cv::imencode(".jpg", m, jpeg);
            done(jpeg, {});
        }).detach();
    }
    std::promise<void> gate;
};

} // namespace

TEST(RecordingController, RecordAndStopWithTheMenuNotifications)
{
    capture_test::TempFolder out, temp;
    GlobalVar& gv = GlobalVar::sharedInstance();
    gv.setStringOfPath_Output(out.path());
    gv.setStringOfPath_SharedPublicTemp(temp.path());
    gv.setStrSettings_Recording_OutputFormat_Current("1");
    gv.setStrSettings_Recording_VideoQuality_Current("1");
    gv.setStrSettings_Recording_FileNameSettings_Prefix_Current("Movie");
    gv.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    gv.setStrSettings_Recording_EnableMicrophone_Current("0");
    gv.setIndexOfSelectedRotate_Visualizer(0);
    gv.setNConnectionType(0);
    std::vector<std::string> notes, labels, told;
    auto& nc = platform::NotificationCenter::defaultCenter();
    int token = 0;
    for (const char* name : {"event_disableMenuVBtn", "event_enableMenuVBtn"})
        nc.addObserver(&token, name, platform::Delivery::PostingThread, [&](const platform::Notification& n) { notes.push_back(n.name); });
    std::promise<void> refreshed;
    Recorder recorder;
    recorder.setMaxPendingPictures(1000);
    RecordingController rc(recorder, {[] { return RecordingCamera{160, 120, false, true, true}; }, {}, {},
                                      [&](const std::string& t) { labels.push_back(t); }, [&] { refreshed.set_value(); },
                                      [&](const std::string& m) { told.push_back(m); }});
    rc.Button_Record_click();
    EXPECT_TRUE(gv.isVideoRecording());
    EXPECT_TRUE(rc.isRecording());
    EXPECT_FALSE(rc.wantsSound()); // the microphone setting is off
    for (int i = 0; i < 45; ++i)
        ASSERT_TRUE(recorder.appendVideo(frameAt(160, 120, 1000000 + int64_t(i) * 1000000 / 30)));
    ASSERT_TRUE(recorder.waitUntilWritten(std::chrono::seconds(60)));
    rc.Button_StopRecord_click();
    ASSERT_TRUE(recorder.waitUntilFinished(std::chrono::seconds(60)));
    EXPECT_EQ(refreshed.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(gv.isVideoRecording());
    EXPECT_EQ(notes, (std::vector<std::string>{"event_disableMenuVBtn", "event_enableMenuVBtn"}));
    EXPECT_EQ(labels.front(), "00:00:00");
    EXPECT_EQ(labels.back(), "00:00:00");
    EXPECT_TRUE(fs::exists(fs::path(out.path()) / "Movie0000.mp4"));
    EXPECT_TRUE(told.empty());
    nc.removeObserver(&token);

    // A recording that cannot have a writer says so when it is stopped.
    gv.setStrSettings_Recording_OutputFormat_Current("7");
    rc.Button_Record_click();
    rc.Button_StopRecord_click();
    ASSERT_TRUE(recorder.waitUntilFinished(std::chrono::seconds(30)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("format"), std::string::npos);
}

TEST(StopMotionController, OneCaptureAtATimeAndExportWithReminder)
{
    capture_test::TempFolder pub, out;
    fs::path frames = fs::path(pub.path()) / "StopMotion";
    fs::create_directory(frames);
    auto photo = std::make_shared<GatedPhoto>();
    StillSources stills({}, photo, nullptr);
    stills.setPhotoTimeout(std::chrono::seconds(30));
    StopMotionStrip strip(frames);
    std::vector<std::string> counts, told;
    bool deleteAnswer = true;
    StopMotionController c(strip, stills,
                           {[&](const std::string& p, size_t n) { counts.push_back(p + " / " + std::to_string(n)); }, {}, {},
                            [&](const std::string& m) { told.push_back(m); }, {},
                            [&](const fs::path&) { return deleteAnswer; }, {}, {}});
    ASSERT_TRUE(c.capture(true, false, 1.0f, 0, pub.path(), runHere));
    EXPECT_FALSE(c.capture(true, false, 1.0f, 0, pub.path(), runHere)) << "a second capture ran while one was running";
    photo->gate.set_value();
    ASSERT_TRUE(c.waitIdle(std::chrono::seconds(30)));
    ASSERT_EQ(strip.count(), 1u);
    EXPECT_EQ(counts, (std::vector<std::string>{"1 / 1"}));
    EXPECT_TRUE(fs::exists(frames / "00000000.jpg"));
    EXPECT_EQ(cv::imread((frames / "00000000.jpg").string()).size(), cv::Size(64, 48));

    // A failed export tells the user and keeps the frames; a saved one offers to delete them.
    StopMotionExportRequest bad;
    bad.outputFolder = fs::path(out.path()) / "gone";
    bad.formatWidth = 64, bad.formatHeight = 48;
    ASSERT_TRUE(c.exportFilm(bad, runHere));
    ASSERT_TRUE(c.waitIdle(std::chrono::seconds(60)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(strip.count(), 1u);
    StopMotionExportRequest good = bad;
    good.outputFolder = out.path();
    ASSERT_TRUE(c.exportFilm(good, runHere));
    ASSERT_TRUE(c.waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(strip.count(), 0u);
    EXPECT_TRUE(fs::is_empty(frames));
    EXPECT_EQ(counts.back(), "0 / 0");
    EXPECT_TRUE(fs::exists(fs::path(out.path()) / "0000.mp4"));
    EXPECT_FALSE(c.exportFilm(good, runHere)); // nothing to export
}

// A recording that cannot start (its writer cannot open the temporary movie) or whose plan
// cannot be recorded ends at once: Record comes back, the timer is reset, the camera menu is
// enabled again and the user is told, without a click on Stop.
TEST(RecordingController, AFailedStartShowsTheRecordingEnded)
{
    capture_test::TempFolder out;
    GlobalVar& gv = GlobalVar::sharedInstance();
    gv.setStringOfPath_Output(out.path());
    gv.setStrSettings_Recording_VideoQuality_Current("1");
    gv.setStrSettings_Recording_FileNameSettings_Prefix_Current("Movie");
    gv.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    gv.setStrSettings_Recording_EnableMicrophone_Current("0");
    gv.setIndexOfSelectedRotate_Visualizer(0);
    gv.setNConnectionType(0);
    struct Case {
        const char* name;
        const char* outputFormat;
        std::string temporaryFolder;
        const char* told;
    } cases[] = {
        // The folder goes away after Record and before the first picture opens the writer.
        {"the temporary movie cannot be made", "1", (fs::path(out.path()) / "gone").string(), "could not be started"},
        {"the plan has no writer", "7", out.path(), "format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.temporaryFolder);
        gv.setStringOfPath_SharedPublicTemp(c.temporaryFolder);
        gv.setStrSettings_Recording_OutputFormat_Current(c.outputFormat);
        std::mutex m;
        std::condition_variable cv;
        std::vector<bool> buttons; // every showRecordButtons call
        std::vector<std::string> labels, told;
        std::vector<std::string> notes;
        auto& nc = platform::NotificationCenter::defaultCenter();
        int token = 0;
        for (const char* name : {"event_disableMenuVBtn", "event_enableMenuVBtn"})
            nc.addObserver(&token, name, platform::Delivery::PostingThread, [&](const platform::Notification& n) {
                std::lock_guard l(m);
                notes.push_back(n.name);
            });
        Recorder recorder;
        RecordingController::Hooks hooks;
        hooks.camera = [] { return RecordingCamera{160, 120, false, true, true}; };
        hooks.showRecordButtons = [&](bool recording) {
            std::lock_guard l(m);
            buttons.push_back(recording);
            cv.notify_all();
        };
        hooks.setDuration = [&](const std::string& t) {
            std::lock_guard l(m);
            labels.push_back(t);
        };
        hooks.tellUser = [&](const std::string& msg) {
            std::lock_guard l(m);
            told.push_back(msg);
            cv.notify_all();
        };
        {
            RecordingController rc(recorder, hooks);
            rc.Button_Record_click();
            if (c.temporaryFolder != out.path())
                fs::remove_all(c.temporaryFolder);
            // The writer opens at the first picture.
            recorder.appendVideo(frameAt(160, 120, 1000000));
            recorder.waitUntilWritten(std::chrono::seconds(30));
            std::unique_lock l(m);
            ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return !told.empty(); }));
            EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
            EXPECT_FALSE(buttons.empty());
            if (!buttons.empty()) {
                EXPECT_FALSE(buttons.back()) << "Stop is still shown";
            }
            ASSERT_FALSE(labels.empty());
            EXPECT_EQ(labels.back(), "00:00:00");
            EXPECT_FALSE(gv.isVideoRecording());
            EXPECT_FALSE(rc.isRecording());
            if (!notes.empty()) {
                EXPECT_EQ(notes.back(), "event_enableMenuVBtn");
            }
        }
        recorder.finishRecording();
        EXPECT_TRUE(recorder.waitUntilFinished(std::chrono::seconds(30)));
        EXPECT_EQ(told.size(), 1u) << "told once";
        nc.removeObserver(&token);
    }
}
