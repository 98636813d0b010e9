// What a recording is made of: the preview's composed picture at the recording size for every
// frame the camera delivers, and the sound of the microphone or of the Wi-Fi camera. The frame
// path calls onPreviewFrame after each frame it handed to the preview; nothing is converted
// unless a recording runs.
#pragma once

#include "preview/Frame.h"
#include "preview/PreviewPipeline.h"
#include "visualizer/Microphone.h"
#include "visualizer/Recorder.h"

#include <functional>
#include <mutex>
#include <string>

namespace visualizer {

// The camera as the recording frames are cut for it.
struct RecordingFrameCamera {
    int formatWidth = 0, formatHeight = 0;
    bool softwareRotation = false;
    int64_t rotateIndex = 0;
};

class RecordingFeed {
public:
    explicit RecordingFeed(Recorder& recorder) : recorder_(recorder) {}
    ~RecordingFeed();

    // The preview the pictures come from; null detaches (and waits for a conversion under way).
    void setPipeline(preview::PreviewPipeline* pipeline);
    void setCamera(std::function<RecordingFrameCamera()> camera);

    // Any thread: a frame of this timing went to the preview. While recording, the composed
    // picture is converted and appended; false when nothing was appended.
    bool onPreviewFrame(const preview::FrameTiming& timing, preview::FeedKind kind);
    // The Wi-Fi camera's decoded sound.
    bool onCameraSound(std::shared_ptr<const preview::AudioChunk> chunk);

    // The microphone for a USB recording, from the given sound-server source (empty: the
    // server's default); false with the reason when there is no sound server or no source (the
    // recording then has pictures only).
    bool startMicrophone(std::string& why, const std::string& source = {});
    void stopMicrophone();
    bool microphoneRunning() const { return microphone_.running(); }

private:
    Recorder& recorder_;
    std::mutex mutex_; // the feed's own: guards the pipeline and camera, never the preview's lock
    preview::PreviewPipeline* pipeline_ = nullptr;
    std::function<RecordingFrameCamera()> camera_;
    Microphone microphone_;
};

} // namespace visualizer
