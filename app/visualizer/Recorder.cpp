#include "visualizer/Recorder.h"

#include "core/StateCodes.h"
#include "platform/DispatchQueue.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace visualizer {

int recordingBitRateFactor(std::string_view quality)
{
    auto q = settingInteger(quality);
    if (q && *q == 0)
        return 4;
    if (q && *q == 2)
        return 8;
    return 6;
}

void recordingAudioSettings(std::string_view quality, bool wifi, int& sampleRate, int& bitRatePerChannel)
{
    auto q = settingInteger(quality);
    if (q && *q == 0) {
        sampleRate = 22050, bitRatePerChannel = 64000;
    } else if (q && *q == 1) {
        sampleRate = 44100, bitRatePerChannel = 64000;
    } else if (q && *q == 2) {
        sampleRate = 48000, bitRatePerChannel = 128000;
    } else {
        sampleRate = 44100, bitRatePerChannel = wifi ? 128000 : 64000;
    }
}

std::string formatRecordingDuration(uint64_t s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int(s % 3600 / 60), int(s % 60));
    return text;
}

// A temporary movie name that no earlier recording (a kept failed one, say) already has.
static fs::path claimTemporary(const fs::path& folder, const std::string& stamp, const std::string& ext)
{
    for (int i = 1; i < 1000; ++i) {
        fs::path p = folder / (stamp + (i == 1 ? std::string() : std::string("_").append(std::to_string(i))) + ext);
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return p;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

RecordingPlan planRecording(const RecordingRequest& r, std::chrono::system_clock::time_point when)
{
    RecordingPlan plan;
    auto ext = movieExtensionFromOutputFormat(r.outputFormat);
    const NamedBy namedBy = namedByForMovie(r.namedBy);
    if (!ext) {
        plan.whyInvalid = "The recording format setting is not valid.";
        return plan;
    }
    if (namedBy == NamedBy::None) {
        plan.whyInvalid = "The recording file-name setting is not valid.";
        return plan;
    }
    if (!isSafeFileNamePrefix(r.prefix)) {
        plan.whyInvalid = "The recording file-name prefix may not contain \"/\" or \"..\".";
        return plan;
    }
    int w = r.formatWidth, h = r.formatHeight;
    const bool quarterTurn = isQuarterTurn(r.rotateIndex);
    if (quarterTurn && (r.wifi || r.softwareRotation))
        std::swap(w, h);
    MovieSettings& m = plan.movie;
    m.container = *ext == ".mov" ? MovieContainer::Mov : MovieContainer::Mp4;
    m.width = w;
    m.height = h;
    m.videoBitRate = int64_t(w) * int64_t(h) * recordingBitRateFactor(r.videoQuality);
    m.keyFrameInterval = 30;
    m.timeBaseDen = 1000000;
    m.nominalFrameRate = r.nominalFrameRate;
    m.withAudio = r.wifi || r.hasAudio;
    m.fragmented = true; // a recording cut off by a crash still plays up to its last half second
    recordingAudioSettings(r.videoQuality, r.wifi, m.audioSampleRate, m.audioBitRatePerChannel);
    if (!r.wifi && !r.hasVideo) {
        plan.whyInvalid = "The camera gives no picture to record.";
        return plan;
    }
    plan.temporaryPath = claimTemporary(r.temporaryFolder, dateTimeStamp(when), *ext);
    if (plan.temporaryPath.empty()) {
        plan.whyInvalid = "No temporary movie can be made in " + r.temporaryFolder.string() + ".";
        return plan;
    }
    plan.output = OutputNameRequest{r.outputFolder, r.prefix, namedBy, *ext};
    plan.valid = true;
    return plan;
}

struct Recorder::Session {
    RecordingPlan plan;
    MovieWriter writer;
    bool canWrite = false; // the writer started at the first picture
    bool failed = false;
    bool reported = false;
    std::atomic<bool> stopped{false}; // Stop was pressed: jobs still queued drop their buffers
    int64_t startPts = 0;
    uint64_t lastSeconds = UINT64_MAX;
};

Recorder::Recorder() : queue_(std::make_unique<platform::DispatchQueue>("AssetWriterQueue")) {}

Recorder::~Recorder()
{
    if (writeState_.load() == kWriteRecording)
        finishRecording();
    waitUntilFinished(std::chrono::seconds(30));
    queue_.reset(); // runs what is left, then joins
}

bool Recorder::start(const RecordingPlan& plan)
{
    auto s = std::make_shared<Session>();
    s->plan = plan;
    {
        std::lock_guard lock(mutex_);
        session_ = s;
    }
    {
        std::lock_guard lock(finishedMutex_);
        finishDone_ = false;
    }
    pending_.store(0);
    dropped_.store(0);
    if (!plan.valid) {
        // No writer: nothing is recorded, and the reason is reported now rather than at Stop.
        s->failed = true;
        writeState_.store(kWriteFinished);
        report(s, {RecordingOutcome::Status::NothingRecorded, {}, {}, plan.whyInvalid});
        return false;
    }
    writeState_.store(kWriteRecording);
    return true;
}

bool Recorder::appendVideo(std::shared_ptr<const cv::Mat> picture, int64_t pts)
{
    if (!picture)
        return false;
    return appendPicture(picture, pts, picture->channels() == 4 ? PixelLayout::BGRA : PixelLayout::BGR);
}

std::shared_ptr<Recorder::Session> Recorder::recordingSession()
{
    if (writeState_.load() != kWriteRecording)
        return nullptr;
    std::lock_guard lock(mutex_);
    return session_;
}

bool Recorder::appendPicture(std::shared_ptr<const cv::Mat> picture, int64_t pts, PixelLayout layout)
{
    if (!picture || picture->empty())
        return false;
    const std::shared_ptr<Session> s = recordingSession();
    if (!s)
        return false;
    if (pending_.load() >= maxPending_.load()) {
        dropped_.fetch_add(1);
        std::fprintf(stderr, "<* video input not ready for more media data, dropping buffer *>\n");
        return false;
    }
    pending_.fetch_add(1);
    queue_->async([this, s, picture, pts, layout] {
        pending_.fetch_sub(1);
        const cv::Mat& m = *picture;
        writeJob(
            s, [&](MovieWriter& w) { return w.writeVideo(m.data, m.cols, m.rows, int(m.step), layout, pts); }, true, pts);
    });
    return true;
}

bool Recorder::appendVideo(preview::FramePtr frame)
{
    if (!frame || frame->empty() || frame->timing.ptsUs == preview::kNoTime)
        return false;
    // The matrix shares the frame's pixels and keeps the frame alive: no copy.
    auto holder = std::shared_ptr<const cv::Mat>(
        new cv::Mat(frame->height(), frame->width(), CV_8UC4, const_cast<uint8_t*>(frame->data()), frame->stride()),
        [frame](const cv::Mat* m) { delete m; });
    return appendPicture(holder, frame->timing.ptsUs,
                         frame->format() == preview::PixelFormat::RGBA ? PixelLayout::RGBA : PixelLayout::BGRA);
}

bool Recorder::appendAudio(std::shared_ptr<const preview::AudioChunk> chunk)
{
    if (!chunk || chunk->samples.empty())
        return false;
    auto samples = std::shared_ptr<const std::vector<int16_t>>(chunk, &chunk->samples);
    return appendAudio(samples, preview::AudioChunk::kChannels, preview::AudioChunk::kSampleRate,
                       int64_t(std::llround(chunk->ptsSeconds * 1e6)));
}

bool Recorder::appendAudio(std::shared_ptr<const std::vector<int16_t>> samples, int channels, int rate, int64_t pts)
{
    if (!samples || channels < 1)
        return false;
    const std::shared_ptr<Session> s = recordingSession();
    if (!s)
        return false;
    queue_->async([this, s, samples, channels, rate, pts] {
        writeJob(
            s,
            [&](MovieWriter& w) {
                return w.writeAudio(samples->data(), int(samples->size() / size_t(channels)), channels, rate, pts);
            },
            false, pts);
    });
    return true;
}

void Recorder::writeJob(const std::shared_ptr<Session>& s, const std::function<bool(MovieWriter&)>& job, bool video, int64_t pts)
{
    if (s->stopped.load() || s->failed || s->reported)
        return; // the recording has been finished: the picture or sound is dropped
    if (!s->canWrite) {
        if (!video)
            return; // sound before the first picture is not recorded
        if (!s->writer.open(s->plan.temporaryPath, s->plan.movie)) {
            s->failed = true;
            writeState_.store(kWriteFinished);
            report(s, {RecordingOutcome::Status::Failed, {}, {}, "The recording could not be started: " + s->writer.error()});
            return;
        }
        s->canWrite = true;
        s->startPts = pts;
    }
    if (!job(s->writer)) {
        // A failed append ends the recording at once; the file as written so far is kept.
        s->failed = true;
        writeState_.store(kWriteFinished);
        std::fprintf(stderr, "<* Input fail with error: %s *>\n", s->writer.error().c_str());
        report(s, {RecordingOutcome::Status::Failed, {}, s->plan.temporaryPath,
                   "The recording failed: " + s->writer.error() + ". The unfinished movie is kept at "
                       + s->plan.temporaryPath.string() + "."});
        return;
    }
    if (video)
        written_.fetch_add(1);
    if (video && onDuration) {
        const uint64_t seconds = uint64_t((pts - s->startPts) / 1000000);
        if (seconds != s->lastSeconds) {
            s->lastSeconds = seconds;
            onDuration(seconds);
        }
    }
}

void Recorder::finishRecording()
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        s = session_;
    }
    writeState_.store(kWriteFinished);
    if (s)
        s->stopped.store(true);
    if (!s) {
        std::lock_guard lock(finishedMutex_);
        finishDone_ = true;
        finishedCv_.notify_all();
        return;
    }
    queue_->async([this, s] { finishJob(s); });
}

void Recorder::finishJob(const std::shared_ptr<Session>& s)
{
    std::error_code ec;
    if (s->reported) {
        report(s, {}); // only marks the finish as done
        return;
    }
    if (!s->plan.valid) {
        report(s, {RecordingOutcome::Status::NothingRecorded, {}, {}, s->plan.whyInvalid});
        return;
    }
    if (!s->canWrite) {
        // Stopped before the first picture: no file, no error.
        fs::remove(s->plan.temporaryPath, ec);
        report(s, {RecordingOutcome::Status::NothingRecorded, {}, {}, {}});
        return;
    }
    if (!s->writer.finish()) {
        report(s, {RecordingOutcome::Status::Failed, {}, s->plan.temporaryPath,
                   "The recording could not be finished: " + s->writer.error() + ". The movie is kept at "
                       + s->plan.temporaryPath.string() + "."});
        return;
    }
    PublishResult copied = copyWithoutOverwrite(s->plan.temporaryPath, s->plan.output);
    if (!copied.path) {
        report(s, {RecordingOutcome::Status::Failed, {}, s->plan.temporaryPath,
                   "The recording could not be saved in the output folder (" + copied.error + "). The movie is kept at "
                       + s->plan.temporaryPath.string() + "."});
        return;
    }
    fs::remove(s->plan.temporaryPath, ec);
    report(s, {RecordingOutcome::Status::Saved, *copied.path, {}, {}});
}

void Recorder::report(const std::shared_ptr<Session>& s, RecordingOutcome outcome)
{
    if (!s->reported) {
        s->reported = true;
        if (onFinished)
            onFinished(outcome);
    }
    std::lock_guard lock(mutex_);
    if (session_ == s && writeState_.load() == kWriteFinished) {
        std::lock_guard done(finishedMutex_);
        finishDone_ = true;
        finishedCv_.notify_all();
    }
}

bool Recorder::waitUntilWritten(std::chrono::milliseconds bound) { return queue_->drain(bound); }

bool Recorder::waitUntilFinished(std::chrono::milliseconds bound)
{
    std::unique_lock lock(finishedMutex_);
    return finishedCv_.wait_for(lock, bound, [&] { return finishDone_; });
}

} // namespace visualizer
