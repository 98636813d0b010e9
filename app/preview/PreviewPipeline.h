// The preview frame pipeline of the Visualizer: frames from a capture source or a decoder go
// into a one-slot mailbox, and a render step on its own serial queue takes the newest one,
// keeps it as the live picture and in a ring of recent pictures, applies freeze, zoom, crop,
// rotation and the picture-in-picture merge, scales it for the window and hands it to the main
// thread. Every stage is kept in a named slot that stills, recording and document capture read.
#pragma once

#include "platform/DispatchQueue.h"
#include "preview/Frame.h"
#include "preview/Picture.h"
#include "preview/PreviewGeometry.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace preview {

// The PIP Capture With Merge setting's value that merges the PIP picture into the recording.
constexpr int kCaptureWithMergeOn = 1;

// What the render step reads of the shared state, taken once per frame.
struct PreviewSettings {
    int64_t rotateIndex = 0;          // requested rotation
    int64_t previewStatus = kPreviewFit; // a PreviewStatus
    bool freeze = false;
    float zoom = kZoomValueMin;       // kZoomValueMin .. kZoomValueMax
    ColourControls colour;            // defaults leave the picture unchanged
    bool pipOn = false;
    int pipCaptureWithMerge = 0;      // kCaptureWithMergeOn: merge the PIP picture into the recording picture
    int pipMergePosition = kMergeLowerLeft; // a PipMergePosition
    int mainFormatWidth = 0, mainFormatHeight = 0; // chosen capture format
    int areaWidth = 0, areaHeight = 0;             // preview area (clip view)
    int64_t funcExpandSelected = kSnapshot; // a CaptureFunction (kDocumentCrop: the document crop panel is open)
    bool snapshotFinish = true;
    bool maskOn = false, highlightOn = false;
    bool mainModeVisualizer = true;
};

// Main-thread work of the render step; every call is made on the main thread and waited for.
struct PreviewHooks {
    std::function<void(FramePtr display, RectD placement)> displayPreview;
    std::function<void(FramePtr display, int64_t previewStatus, PointD scrollPoint)> layoutCentre;
    std::function<void()> hideWaitingIndicator;
    std::function<void()> updateAnnotations1stRender;
    std::function<void()> updateDocCrop1stRender;
    std::function<void()> updateMask;
    std::function<void()> updateHighlight;
    std::function<void(FramePtr pip)> displayPIP;
    // Document rectangle tracking on the render queue (document-crop panel open).
    std::function<void(const PicturePtr& display, RectD placement)> trackDocument;
};

enum class FeedKind { USB, WiFi };

class PreviewPipeline {
public:
    using SettingsSource = std::function<PreviewSettings()>;

    PreviewPipeline(SettingsSource settings, PreviewHooks hooks, bool hopToMainThread = true);
    ~PreviewPipeline();
    PreviewPipeline(const PreviewPipeline&) = delete;
    PreviewPipeline& operator=(const PreviewPipeline&) = delete;

    // Frame hand-off (capture or decoder thread): store in the mailbox, queue one render step.
    // A Wi-Fi frame whose size is not the chosen format's is not shown.
    void deliverFrame(FramePtr frame, FeedKind kind = FeedKind::USB);
    void deliverPipFrame(FramePtr frame);

    // Asks the next frames to re-lay out and re-centre the picture (starts and switches).
    void requestFirstRender() { firstRender_ = true; }
    bool firstRenderPending() const { return firstRender_; }
    // A start resets the backups so that the first frame notices every setting as changed.
    void resetBackups();

    // Waits until the render steps queued so far have run (tests, stops). False on time-out.
    bool drain(std::chrono::milliseconds bound);

    // Picture slots, each replaced whole by the render step.
    PicturePtr live() const { return live_.load(); }
    PicturePtr ring(int slot) const; // 1 .. kRingSize
    int64_t ringIndex() const { return ringIndex_; }
    PicturePtr latestRingPicture() const { return ring(int(ringIndex_)); }
    PicturePtr rotateMove() const { return rotateMove_.load(); }
    PicturePtr combinePIP() const { return combinePIP_.load(); }
    PicturePtr wifiOutput4Recording() const { return wifiRecording_.load(); }
    PicturePtr display() const { return display_.load(); }
    PicturePtr pipLive() const { return pipLive_.load(); }
    PicturePtr pipResize() const { return pipResize_.load(); }
    RectD renderRect() const;
    float docScale() const { return docScale_; }
    float docFitScale() const { return docFitScale_; }
    int docFitDiffX() const { return docFitDiffX_; }
    int docFitDiffY() const { return docFitDiffY_; }
    uint64_t renderedFrames() const { return rendered_; }
    uint64_t droppedFrames() const { return dropped_; }

    // Recording frame of the composed picture at the recording size, with the frame's timing;
    // null when the size is not a recording size or there is no picture yet. Destination
    // buffers are reused once no earlier frame holds them.
    FramePtr convertForRecording(const FrameTiming& timing, int formatW, int formatH, bool softwareRotation,
                                 int64_t rotateIndex, FeedKind kind = FeedKind::USB);

    platform::DispatchQueue& renderQueue() { return renderQueue_; }

private:
    void renderStep(FeedKind kind);
    void renderStepPIP();
    void onMain(const std::function<void()>& work);
    std::shared_ptr<Frame> recordingBuffer(SizeI size, PixelFormat format);

    SettingsSource settings_;
    PreviewHooks hooks_;
    bool hopToMainThread_;

    Mailbox<Frame> mailbox_;
    Mailbox<Frame> pipMailbox_;

    // Backups of the settings at the last re-layout (render queue only).
    int64_t rotateBackup_ = -1;
    int64_t previewStatusBackup_ = -1;
    int areaWBackup_ = 0, areaHBackup_ = 0;
    std::atomic<bool> firstRender_{false};
    uint64_t count1stRender_ = 0;

    SharedSlot<Picture> live_, zoom_, crop_, rotate_, rotateMove_, combinePIP_, wifiRecording_, display_;
    SharedSlot<Picture> pipLive_, pipResize_;
    std::array<SharedSlot<Picture>, kRingSize> ring_;
    std::atomic<int64_t> ringIndex_{0};
    mutable std::mutex rectMutex_;
    RectD renderRect_;
    std::atomic<float> docScale_{1.f}, docFitScale_{1.f};
    std::atomic<int> docFitDiffX_{0}, docFitDiffY_{0};
    std::atomic<uint64_t> rendered_{0}, dropped_{0};
    std::atomic<bool> stopping_{false};

    std::mutex poolMutex_;
    std::map<std::pair<int, int>, std::vector<std::shared_ptr<Frame>>> pools_;

    platform::DispatchQueue renderQueue_{"PreviewRaw2NSImageQueue_Visualizer"};
    platform::DispatchQueue pipQueue_{"PreviewRaw2NSImageQueue_VisualizerPIP"};
};

} // namespace preview
