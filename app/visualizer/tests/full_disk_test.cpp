// Saving on a full disk: the recording, the stop-motion export and the snapshot each report the failure, leave no half
// file under the final name, and leave earlier files as they were. A child process with a
// file-size limit stands in for the full disk (writes past the limit fail with EFBIG, as they
// fail with ENOSPC on a full file system).
#include "visualizer/Recorder.h"
#include "visualizer/StillSources.h"
#include "visualizer/StopMotion.h"

#include "real_full_disk.h"
#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <utility>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

constexpr rlim_t kDiskRoom = 64 * 1024; // bytes any one file may grow to
const std::string kEarlier = "an earlier file, which must survive";

// Runs `body` in a child whose files cannot grow past kDiskRoom; the child's exit code is
// body's: 0 for what the test expects.
int onFullDisk(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{kDiskRoom, kDiskRoom};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Random pixels: they do not compress, so the files outgrow the room quickly.
cv::Mat noise(int w, int h, int seed)
{
    cv::Mat m(h, w, CV_8UC4);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(256));
    m += cv::Scalar::all(seed % 7);
    return m;
}

// `frames` pictures of noise at 30 a second, then the recording's end: whether it finished within
// a minute.
bool recordNoise(Recorder& rec, int frames)
{
    for (int i = 0; i < frames; ++i)
        rec.appendVideo(std::make_shared<const cv::Mat>(noise(320, 240, i)), 1000000 + int64_t(i) * 1000000 / 30);
    rec.waitUntilWritten(std::chrono::seconds(60));
    rec.finishRecording();
    return rec.waitUntilFinished(std::chrono::seconds(60));
}

} // namespace

TEST(FullDisk, RecordingFailsAndTellsTheUserAndNothingHalfIsSaved)
{
    capture_test::TempFolder out, tmp;
    const fs::path earlier = fs::path(out.path()) / "Rec0000.mp4";
    std::ofstream(earlier) << kEarlier;
    const int rc = onFullDisk([&] {
        RecordingRequest r;
        r.outputFormat = "1", r.videoQuality = "2", r.prefix = "Rec", r.namedBy = "0";
        r.outputFolder = out.path(), r.temporaryFolder = tmp.path();
        r.formatWidth = 320, r.formatHeight = 240;
        Recorder rec;
        rec.setMaxPendingPictures(1000);
        // The failure is reported when the writing fails, which may be before the stop.
        std::promise<RecordingOutcome> done;
        bool reported = false;
        rec.onFinished = [&](const RecordingOutcome& o) {
            if (!std::exchange(reported, true))
                done.set_value(o);
        };
        if (!rec.start(planRecording(r)))
            return 1;
        if (!recordNoise(rec, 150))
            return 2;
        auto outcome = done.get_future();
        if (outcome.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return 4;
        const RecordingOutcome o = outcome.get();
        if (o.status != RecordingOutcome::Status::Failed || o.message.empty())
            return 3; // the user must be told
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(contents(earlier), kEarlier);
    // Only the earlier movie is in the output folder: no half movie under a final name.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// The movie is written whole in the temporary folder, and the output folder's disk is full when
// it is copied there: the user is told the disk is full and where the movie is kept.
TEST(FullDisk, AMovieThatCannotBeCopiedToAFullOutputDiskIsToldWithWhereItIsKept)
{
    capture_test::TempFolder out, tmp, said;
    const fs::path message = fs::path(said.path()) / "message.txt";
    const int rc = capture_test::onRealFullDisk(out.path(), 16 * 1024, [&] {
        RecordingRequest r;
        r.outputFormat = "1", r.videoQuality = "2", r.prefix = "Rec", r.namedBy = "0";
        r.outputFolder = out.path(), r.temporaryFolder = tmp.path();
        r.formatWidth = 320, r.formatHeight = 240;
        Recorder rec;
        rec.setMaxPendingPictures(1000);
        std::promise<RecordingOutcome> done;
        rec.onFinished = [&](const RecordingOutcome& o) { done.set_value(o); };
        if (!rec.start(planRecording(r)))
            return 1;
        if (!recordNoise(rec, 60))
            return 2;
        auto outcome = done.get_future();
        if (outcome.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return 3;
        const RecordingOutcome o = outcome.get();
        std::ofstream(message) << o.message << "\n" << o.keptTemporary.string();
        if (o.status != RecordingOutcome::Status::Failed)
            return 4;
        return std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()) == 0 ? 0 : 5;
    });
    if (rc == capture_test::kNoFullDisk)
        GTEST_SKIP() << "no mount namespace for a full disk here";
    ASSERT_EQ(rc, 0) << contents(message);
    std::ifstream in(message);
    std::string told, kept;
    std::getline(in, told);
    std::getline(in, kept);
    EXPECT_NE(told.find("no space left on the disk"), std::string::npos) << told;
    EXPECT_EQ(told.find("Success"), std::string::npos) << told;
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(told.find(kept), std::string::npos) << told;
    EXPECT_GT(fs::file_size(kept), 16u * 1024) << "the kept movie is whole";
}

TEST(FullDisk, SnapshotFailsAndKeepsTheEarlierPicture)
{
    capture_test::TempFolder out;
    const fs::path path = fs::path(out.path()) / "Snapshot.jpg";
    std::ofstream(path) << kEarlier;
    const int rc = onFullDisk([&] {
        auto frame = std::make_shared<preview::Frame>(800, 600);
        cv::Mat view(600, 800, CV_8UC4, frame->data(), frame->stride());
        noise(800, 600, 1).copyTo(view);
        return writeFrameAsJpeg(frame, path) ? 1 : 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(contents(path), kEarlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1) << "a temporary copy stayed";
}

TEST(FullDisk, StopMotionExportFailsAndTellsTheUserAndKeepsTheFrames)
{
    capture_test::TempFolder out, frames;
    const fs::path earlier = fs::path(out.path()) / "StopMotion0000.mp4";
    std::ofstream(earlier) << kEarlier;
    // Frames of noise: each is well under the room, the movie of all of them far over it.
    std::vector<StopMotionThumbObj> strip;
    for (int i = 0; i < 60; ++i) {
        const fs::path p = fs::path(frames.path()) / stopMotionFrameName(size_t(i));
        cv::Mat bgr;
        cv::cvtColor(noise(320, 240, i), bgr, cv::COLOR_BGRA2BGR);
        ASSERT_TRUE(cv::imwrite(p.string(), bgr, {cv::IMWRITE_JPEG_QUALITY, 90}));
        strip.push_back({p, p.filename().string(), false});
    }
    std::vector<std::string> before;
    for (const auto& f : strip)
        before.push_back(contents(f.stringOfFile));
    const int rc = onFullDisk([&] {
        StopMotionExportRequest r;
        r.outputFormat = "1", r.videoQuality = "2", r.prefix = "StopMotion", r.namedBy = "0";
        r.outputFolder = out.path();
        r.formatWidth = 320, r.formatHeight = 240;
        r.fpsIndex = 11;
        const StopMotionExportResult result = exportStopMotion(strip, r);
        if (result.saved)
            return 1;
        if (result.message.empty())
            return 2; // the user must be told
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(contents(earlier), kEarlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1) << "a half movie stayed";
    for (size_t i = 0; i < strip.size(); ++i)
        EXPECT_EQ(contents(strip[i].stringOfFile), before[i]) << "frame " << i << " changed";
}
