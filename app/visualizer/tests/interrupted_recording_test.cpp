// Recordings that are cut off keep what was recorded: the camera (camsim) killed in the middle
// of a Wi-Fi recording leaves a movie of what it sent, and the program killed (SIGKILL) in the
// middle of a recording leaves its temporary movie playable up to its last fragment.
#include "visualizer/Recorder.h"

#include "../../platform/tests/CamsimProcess.h"
#include "preview/WifiStream.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

// The movie's duration as ffprobe reads it; negative when ffprobe cannot read the file.
double probedDuration(const fs::path& movie)
{
    const auto out = capture_test::runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                            "csv=p=0", movie.string()});
    if (out.exitCode != 0 || out.out.empty())
        return -1;
    try {
        return std::stod(out.out);
    } catch (...) {
        return -1;
    }
}

// Every frame ffprobe can decode from the video stream; -1 when it cannot read the file.
long decodedFrames(const fs::path& movie)
{
    const auto out = capture_test::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", movie.string()});
    if (out.exitCode != 0 || out.out.empty())
        return -1;
    return std::atol(out.out.c_str());
}

RecordingRequest request(const capture_test::TempFolder& out, const capture_test::TempFolder& tmp, int w, int h)
{
    RecordingRequest r;
    r.outputFormat = std::string("1"), r.videoQuality = std::string("1"), r.prefix = std::string("Rec"),
    r.namedBy = std::string("0");
    r.outputFolder = out.path(), r.temporaryFolder = tmp.path();
    r.formatWidth = w, r.formatHeight = h;
    return r;
}

std::vector<fs::path> filesIn(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        files.push_back(e.path());
    return files;
}

} // namespace

TEST(InterruptedRecording, CameraKilledMidRecordingLeavesAMovieOfWhatItSent)
{
    CamsimProcess camsim({"--rtsp-port=0", "--size=320x240", "--fps=15", "--tone=440"});
    ASSERT_FALSE(camsim.url().empty()) << "camsim did not start";
    capture_test::TempFolder out, tmp;
    RecordingRequest r = request(out, tmp, 320, 240);
    r.wifi = true;
    Recorder rec;
    rec.setMaxPendingPictures(1000);
    std::promise<RecordingOutcome> done;
    rec.onFinished = [&](const RecordingOutcome& o) { done.set_value(o); };
    ASSERT_TRUE(rec.start(planRecording(r)));

    std::mutex m;
    std::condition_variable cv;
    int64_t firstPts = preview::kNoTime, lastPts = preview::kNoTime;
    bool ended = false;
    preview::WifiStreamHooks h;
    h.isRecording = [] { return true; };
    h.recordVideo = [&](preview::FramePtr f) {
        if (!rec.appendVideo(f))
            return;
        std::lock_guard l(m);
        if (firstPts == preview::kNoTime)
            firstPts = f->timing.ptsUs;
        lastPts = f->timing.ptsUs;
        cv.notify_all();
    };
    h.recordAudio = [&](const preview::DecodedAudio& a) {
        if (!a.chunk)
            return;
        auto chunk = std::make_shared<preview::AudioChunk>(*a.chunk); // lent for the call only
        chunk->ptsSeconds = a.currentTime;
        rec.appendAudio(std::shared_ptr<const preview::AudioChunk>(std::move(chunk)));
    };
    h.streamEnded = [&] {
        std::lock_guard l(m);
        ended = true;
        cv.notify_all();
    };
    preview::WifiStream stream(1, h, preview::HardwareDecoding::Off);
    ASSERT_TRUE(stream.startWifiParseHandlerRunning(camsim.address())) << stream.lastError();
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] {
            return firstPts != preview::kNoTime && lastPts - firstPts >= 3000000;
        })) << "three seconds of pictures did not come";
    }
    camsim.killNow();
    {
        std::unique_lock l(m);
        EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return ended; })) << "the lost camera was not noticed";
    }
    stream.stopWifiParseHandlerRunning();
    double truth = 0;
    {
        std::lock_guard l(m);
        truth = double(lastPts - firstPts) / 1e6;
    }
    ASSERT_TRUE(rec.waitUntilWritten(std::chrono::seconds(60)));
    rec.finishRecording();
    ASSERT_TRUE(rec.waitUntilFinished(std::chrono::seconds(60)));
    auto outcome = done.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const RecordingOutcome o = outcome.get();
    ASSERT_EQ(o.status, RecordingOutcome::Status::Saved) << o.message;
    const double duration = probedDuration(o.savedPath);
    EXPECT_NEAR(duration, truth, 1.0) << "what the camera sent: " << truth << " s";
}

// The program is a child that records three seconds of pictures, says so, and is then killed
// without any chance to finish the movie.
TEST(InterruptedRecording, ProgramKilledMidRecordingLeavesAPlayableMovie)
{
    capture_test::TempFolder out, tmp;
    constexpr int kFrames = 90, kFps = 30;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        Recorder rec;
        rec.setMaxPendingPictures(1000);
        if (!rec.start(planRecording(request(out, tmp, 320, 240))))
            _exit(1);
        for (int i = 0; i < kFrames; ++i) {
            auto picture = std::make_shared<cv::Mat>(240, 320, CV_8UC4);
            cv::randu(*picture, cv::Scalar::all(0), cv::Scalar::all(256)); // changes every frame
            rec.appendVideo(std::shared_ptr<const cv::Mat>(std::move(picture)), 1000000 + int64_t(i) * 1000000 / kFps);
        }
        if (!rec.waitUntilWritten(std::chrono::seconds(60)))
            _exit(2);
        const char yes = 'y';
        if (write(ready[1], &yes, 1) != 1)
            _exit(3);
        pollfd none{-1, 0, 0};
        poll(&none, 0, 120000); // waits for the kill; ends on its own after the bound
        _exit(4);
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    const bool recorded = poll(&p, 1, 120000) == 1;
    char got = 0;
    const bool said = recorded && read(ready[0], &got, 1) == 1 && got == 'y';
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_TRUE(said) << "the recording child failed before the kill";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_TRUE(filesIn(out.path()).empty()) << "nothing is published under a final name";
    const std::vector<fs::path> left = filesIn(tmp.path());
    ASSERT_EQ(left.size(), 1u);
    const double duration = probedDuration(left[0]);
    const double truth = double(kFrames) / kFps;
    // Lost are the pictures the encoder still held (its look-ahead and threads, about half a
    // second here) and the last unfinished fragment (a quarter of a second).
    EXPECT_GT(duration, truth / 2) << "the temporary movie does not play as far as it should";
    EXPECT_LE(duration, truth + 1e-6);
    EXPECT_GT(decodedFrames(left[0]), long(kFrames) / 2);
}
