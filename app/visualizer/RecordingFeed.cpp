#include "visualizer/RecordingFeed.h"

namespace visualizer {

RecordingFeed::~RecordingFeed()
{
    stopMicrophone();
    setPipeline(nullptr);
}

void RecordingFeed::setPipeline(preview::PreviewPipeline* pipeline)
{
    std::lock_guard lock(mutex_);
    pipeline_ = pipeline;
}

void RecordingFeed::setCamera(std::function<RecordingFrameCamera()> camera)
{
    std::lock_guard lock(mutex_);
    camera_ = std::move(camera);
}

bool RecordingFeed::onPreviewFrame(const preview::FrameTiming& timing, preview::FeedKind kind)
{
    if (recorder_.writeState() != kWriteRecording)
        return false;
    preview::FramePtr frame;
    {
        std::lock_guard lock(mutex_);
        if (!pipeline_ || !camera_)
            return false;
        const RecordingFrameCamera cam = camera_();
        preview::FrameTiming t = timing;
        if (t.ptsUs == preview::kNoTime)
            t.ptsUs = monotonicMicros();
        frame = pipeline_->convertForRecording(t, cam.formatWidth, cam.formatHeight, cam.softwareRotation, cam.rotateIndex,
                                               kind);
    }
    return frame && recorder_.appendVideo(frame);
}

bool RecordingFeed::onCameraSound(std::shared_ptr<const preview::AudioChunk> chunk)
{
    if (recorder_.writeState() != kWriteRecording)
        return false;
    return recorder_.appendAudio(std::move(chunk));
}

bool RecordingFeed::startMicrophone(std::string& why, const std::string& source)
{
    microphone_.setSource(source);
    const bool ok = microphone_.start([this](std::shared_ptr<const std::vector<int16_t>> samples, int channels, int rate,
                                             int64_t pts) { recorder_.appendAudio(std::move(samples), channels, rate, pts); });
    if (!ok)
        why = microphone_.error();
    return ok;
}

void RecordingFeed::stopMicrophone() { microphone_.stop(); }

} // namespace visualizer
