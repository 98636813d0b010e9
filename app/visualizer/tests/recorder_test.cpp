#include "visualizer/Recorder.h"

#include "tool_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

// ffprobe's key=value lines of one stream ("v:0", "a:0") or of the format.
std::map<std::string, std::string> probe(const fs::path& file, const std::string& select)
{
    std::vector<std::string> args = {"ffprobe", "-v", "error", "-count_frames"};
    if (select == "format") {
        args.insert(args.end(), {"-show_entries", "format=duration,format_name"});
    } else {
        args.insert(args.end(), {"-select_streams", select, "-show_entries",
                                 "stream=codec_name,width,height,r_frame_rate,nb_read_frames,duration,sample_rate,channels,start_time"});
    }
    args.insert(args.end(), {"-of", "default=noprint_wrappers=1", file.string()});
    auto out = capture_test::runTool(args);
    std::map<std::string, std::string> kv;
    std::istringstream in(out.out);
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return kv;
}

std::shared_ptr<const cv::Mat> syntheticPicture(int w, int h, int i)
{
    auto m = std::make_shared<cv::Mat>(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m->at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x + i * 4), uchar(y), uchar(i * 8), 255);
    return m;
}

// 1024 stereo samples of a 440 Hz tone at 48000 Hz, starting at sample `first`.
std::shared_ptr<const std::vector<int16_t>> tone(int64_t first)
{
    auto v = std::make_shared<std::vector<int16_t>>(2048);
    for (int i = 0; i < 1024; ++i) {
        auto s = int16_t(8000 * std::sin(2 * M_PI * 440 * double(first + i) / 48000));
        (*v)[size_t(2 * i)] = s;
        (*v)[size_t(2 * i + 1)] = s;
    }
    return v;
}

struct Stream {
    int width, height, frames;
    int64_t audioLeadMicros; // sound that starts this long before the first picture
};

// Feeds pictures at 30 fps and sound at 48000 Hz, interleaved by time, as the preview would.
void feed(Recorder& rec, const Stream& s, int64_t t0)
{
    int64_t sample = 0;
    for (int i = 0; i < s.frames; ++i) {
        const int64_t vt = t0 + int64_t(i) * 1000000 / 30;
        for (;;) {
            const int64_t at = t0 - s.audioLeadMicros + sample * 1000000 / 48000;
            if (at > vt)
                break;
            rec.appendAudio(tone(sample), 2, 48000, at);
            sample += 1024;
        }
        ASSERT_TRUE(rec.appendVideo(syntheticPicture(s.width, s.height, i), vt));
    }
    ASSERT_TRUE(rec.waitUntilWritten(std::chrono::seconds(60)));
}

RecordingOutcome finish(Recorder& rec)
{
    std::promise<RecordingOutcome> done;
    rec.onFinished = [&](const RecordingOutcome& o) { done.set_value(o); };
    rec.finishRecording();
    EXPECT_TRUE(rec.waitUntilFinished(std::chrono::seconds(60)));
    auto f = done.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    return f.get();
}

} // namespace

TEST(RecordingPlan, SizesBitRatesAndSoundFollowTheSettings)
{
    capture_test::TempFolder tmp;
    struct Case {
        int w, h, rotate;
        bool sw, wifi;
        const char* quality;
        int ew, eh;
        int64_t bitRate;
        int sampleRate, perChannel;
    };
    const Case cases[] = {
        {1920, 1080, 1, true, false, "1", 1080, 1920, 6LL * 1080 * 1920, 44100, 64000},
        {1920, 1080, 1, false, false, "1", 1920, 1080, 6LL * 1920 * 1080, 44100, 64000},
        {1920, 1080, 3, false, true, "2", 1080, 1920, 8LL * 1920 * 1080, 48000, 128000},
        {1920, 1080, 2, true, false, "0", 1920, 1080, 4LL * 1920 * 1080, 22050, 64000},
        {1280, 720, 0, false, false, "5", 1280, 720, 6LL * 1280 * 720, 44100, 64000},
        {1280, 720, 0, false, true, "5", 1280, 720, 6LL * 1280 * 720, 44100, 128000},
    };
    for (const auto& c : cases) {
        RecordingRequest r;
        r.outputFolder = tmp.path();
        r.temporaryFolder = tmp.path();
        r.formatWidth = c.w, r.formatHeight = c.h, r.rotateIndex = c.rotate, r.softwareRotation = c.sw, r.wifi = c.wifi;
        r.videoQuality = c.quality;
        auto plan = planRecording(r);
        ASSERT_TRUE(plan.valid) << plan.whyInvalid;
        EXPECT_EQ(plan.movie.width, c.ew);
        EXPECT_EQ(plan.movie.height, c.eh);
        EXPECT_EQ(plan.movie.videoBitRate, c.bitRate);
        EXPECT_EQ(plan.movie.keyFrameInterval, 30);
        EXPECT_EQ(plan.movie.audioSampleRate, c.sampleRate);
        EXPECT_EQ(plan.movie.audioBitRatePerChannel, c.perChannel);
    }
    RecordingRequest bad;
    bad.temporaryFolder = tmp.path();
    bad.formatWidth = 640, bad.formatHeight = 480;
    for (auto [format, namedBy, prefix] : {std::tuple{"2", "0", ""}, {"1", "4", ""}, {"1", "0", "../up"}}) {
        bad.outputFormat = format, bad.namedBy = namedBy, bad.prefix = prefix;
        auto plan = planRecording(bad);
        EXPECT_FALSE(plan.valid) << format << namedBy << prefix;
        EXPECT_FALSE(plan.whyInvalid.empty());
    }
}

TEST(RecordingPlan, TemporaryMoviesOfTheSameSecondDoNotCollide)
{
    capture_test::TempFolder tmp;
    RecordingRequest r;
    r.outputFolder = r.temporaryFolder = tmp.path();
    r.formatWidth = 640, r.formatHeight = 480;
    const auto when = std::chrono::system_clock::now();
    auto a = planRecording(r, when), b = planRecording(r, when);
    ASSERT_TRUE(a.valid && b.valid);
    EXPECT_NE(a.temporaryPath, b.temporaryPath);
}

TEST(RecordingDuration, LabelText)
{
    EXPECT_EQ(formatRecordingDuration(0), "00:00:00");
    EXPECT_EQ(formatRecordingDuration(3725), "01:02:05");
    EXPECT_EQ(formatRecordingDuration(59), "00:00:59");
}

TEST(Recorder, SyntheticStreamWithSoundInBothContainers)
{
    struct Case {
        const char* outputFormat;
        const char* quality;
        const char* ext;
        const char* sampleRate;
        int64_t audioLeadMicros;
    };
    // Sound that begins 0.3 s before the first picture: that part is not recorded. Sound that
    // begins a second after it (a microphone slow to open): the track still starts with the
    // pictures, silent until the sound came.
    for (const Case c : {Case{"1", "1", ".mp4", "44100", 300000}, Case{"0", "2", ".mov", "48000", 300000},
                         Case{"1", "1", ".mp4", "44100", -1000000}}) {
        SCOPED_TRACE(std::string(c.ext) + " sound lead " + std::to_string(c.audioLeadMicros));
        capture_test::TempFolder out, tmp;
        RecordingRequest r;
        r.outputFormat = c.outputFormat, r.videoQuality = c.quality, r.prefix = "Rec", r.namedBy = "0";
        r.outputFolder = out.path(), r.temporaryFolder = tmp.path();
        r.formatWidth = 320, r.formatHeight = 240;
        Recorder rec;
        rec.setMaxPendingPictures(1000);
        std::vector<uint64_t> seconds;
        rec.onDuration = [&](uint64_t s) { seconds.push_back(s); };
        ASSERT_TRUE(rec.start(planRecording(r)));
        EXPECT_EQ(rec.writeState(), 2);
        feed(rec, Stream{320, 240, 60, c.audioLeadMicros}, 5000000);
        auto o = finish(rec);
        ASSERT_EQ(o.status, RecordingOutcome::Status::Saved) << o.message;
        EXPECT_EQ(rec.writeState(), 3);
        EXPECT_EQ(o.savedPath, fs::path(out.path()) / (std::string("Rec0000") + c.ext));
        EXPECT_TRUE(fs::is_empty(tmp.path())) << "the temporary movie was not removed";
        EXPECT_EQ(seconds, (std::vector<uint64_t>{0, 1}));

        auto v = probe(o.savedPath, "v:0");
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["width"], "320");
        EXPECT_EQ(v["height"], "240");
        EXPECT_EQ(v["r_frame_rate"], "30/1");
        EXPECT_EQ(v["nb_read_frames"], "60");
        EXPECT_NEAR(std::stod(v["duration"]), 2.0, 1.0 / 30 + 1e-6);
        auto a = probe(o.savedPath, "a:0");
        EXPECT_EQ(a["codec_name"], "aac");
        EXPECT_EQ(a["channels"], "2");
        EXPECT_EQ(a["sample_rate"], c.sampleRate);
        // The sound track covers the pictures and no more than the sound that came after the first one.
        EXPECT_NEAR(std::stod(a["duration"]), 2.0, 0.1);
        EXPECT_NEAR(std::stod(a["start_time"]), 0.0, 0.05);
        auto f = probe(o.savedPath, "format");
        EXPECT_NEAR(std::stod(f["duration"]), 2.0, 0.1);
    }
}

TEST(Recorder, StoppedBeforeTheFirstPictureLeavesNoFile)
{
    capture_test::TempFolder out, tmp;
    RecordingRequest r;
    r.outputFolder = out.path(), r.temporaryFolder = tmp.path();
    r.formatWidth = 320, r.formatHeight = 240;
    Recorder rec;
    ASSERT_TRUE(rec.start(planRecording(r)));
    rec.appendAudio(tone(0), 2, 48000, 0); // sound alone starts nothing
    auto o = finish(rec);
    EXPECT_EQ(o.status, RecordingOutcome::Status::NothingRecorded);
    EXPECT_TRUE(o.message.empty());
    EXPECT_TRUE(fs::is_empty(out.path()));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    EXPECT_FALSE(rec.appendVideo(syntheticPicture(32, 32, 0), 1)); // state 3 refuses
}

TEST(Recorder, AFailedCopyIsReportedAndTheTemporaryMovieKept)
{
    capture_test::TempFolder out, tmp;
    RecordingRequest r;
    r.outputFolder = fs::path(out.path()) / "removed-meanwhile";
    r.temporaryFolder = tmp.path();
    r.formatWidth = 160, r.formatHeight = 120;
    Recorder rec;
    rec.setMaxPendingPictures(1000);
    ASSERT_TRUE(rec.start(planRecording(r)));
    feed(rec, Stream{160, 120, 10, 0}, 0);
    auto o = finish(rec);
    ASSERT_EQ(o.status, RecordingOutcome::Status::Failed);
    EXPECT_FALSE(o.message.empty());
    ASSERT_FALSE(o.keptTemporary.empty());
    EXPECT_TRUE(fs::exists(o.keptTemporary));
    // The kept movie is whole and can be recovered by hand.
    EXPECT_EQ(probe(o.keptTemporary, "v:0")["nb_read_frames"], "10");
}

TEST(Recorder, AWriterThatCannotStartIsReported)
{
    capture_test::TempFolder out, tmp;
    RecordingRequest r;
    r.outputFolder = out.path(), r.temporaryFolder = tmp.path();
    r.formatWidth = 160, r.formatHeight = 120;
    auto plan = planRecording(r);
    ASSERT_TRUE(plan.valid);
    plan.temporaryPath = fs::path(tmp.path()) / "no-such-folder" / "x.mp4";
    Recorder rec;
    std::promise<RecordingOutcome> done;
    rec.onFinished = [&](const RecordingOutcome& o) { done.set_value(o); };
    ASSERT_TRUE(rec.start(plan));
    rec.appendVideo(syntheticPicture(160, 120, 0), 0);
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto o = f.get();
    EXPECT_EQ(o.status, RecordingOutcome::Status::Failed);
    EXPECT_NE(o.message.find("could not be started"), std::string::npos) << o.message;
    EXPECT_EQ(rec.writeState(), 3);
    rec.finishRecording(); // Stop afterwards reports nothing more
    EXPECT_TRUE(rec.waitUntilFinished(std::chrono::seconds(30)));
}

TEST(Recorder, AppendsNeverWaitForABusyWriter)
{
    capture_test::TempFolder out, tmp;
    RecordingRequest r;
    r.outputFolder = out.path(), r.temporaryFolder = tmp.path();
    r.formatWidth = 640, r.formatHeight = 480;
    Recorder rec;
    rec.setMaxPendingPictures(2);
    ASSERT_TRUE(rec.start(planRecording(r)));
    auto pic = syntheticPicture(640, 480, 0);
    int taken = 0;
    for (int i = 0; i < 40; ++i)
        taken += rec.appendVideo(pic, int64_t(i) * 33333) ? 1 : 0;
    EXPECT_EQ(uint64_t(40 - taken), rec.droppedPictures());
    EXPECT_GE(taken, 2);
    ASSERT_TRUE(rec.waitUntilWritten(std::chrono::seconds(60)));
    auto o = finish(rec);
    ASSERT_EQ(o.status, RecordingOutcome::Status::Saved) << o.message;
    EXPECT_EQ(probe(o.savedPath, "v:0")["nb_read_frames"], std::to_string(taken));
}

TEST(Recorder, TakesThePreviewsFramesAndSound)
{
    capture_test::TempFolder out, tmp;
    RecordingRequest r;
    r.outputFolder = out.path(), r.temporaryFolder = tmp.path(), r.outputFormat = "0";
    r.formatWidth = 192, r.formatHeight = 108;
    Recorder rec;
    rec.setMaxPendingPictures(1000);
    ASSERT_TRUE(rec.start(planRecording(r)));
    for (int i = 0; i < 15; ++i) {
        auto chunk = std::make_shared<preview::AudioChunk>();
        chunk->samples.assign(size_t(1600 * 2), int16_t(i * 100));
        chunk->ptsSeconds = 10.0 + i / 30.0;
        auto frame = std::make_shared<preview::Frame>(192, 108, i % 2 ? preview::PixelFormat::RGBA : preview::PixelFormat::BGRA);
        std::fill(frame->data(), frame->data() + frame->byteSize(), uint8_t(i * 10));
        frame->timing.ptsUs = 10000000 + int64_t(i) * 1000000 / 30;
        ASSERT_TRUE(rec.appendVideo(preview::FramePtr(frame)));
        rec.appendAudio(chunk);
    }
    auto noTime = std::make_shared<preview::Frame>(192, 108);
    EXPECT_FALSE(rec.appendVideo(preview::FramePtr(noTime))); // a frame without a time cannot be placed
    ASSERT_TRUE(rec.waitUntilWritten(std::chrono::seconds(60)));
    auto o = finish(rec);
    ASSERT_EQ(o.status, RecordingOutcome::Status::Saved) << o.message;
    EXPECT_EQ(o.savedPath.extension(), ".mov");
    auto v = probe(o.savedPath, "v:0");
    EXPECT_EQ(v["nb_read_frames"], "15");
    EXPECT_EQ(v["width"], "192");
    EXPECT_EQ(probe(o.savedPath, "a:0")["codec_name"], "aac");
}
