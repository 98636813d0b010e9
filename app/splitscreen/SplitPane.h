// One Split Screen pane: what it shows (a USB camera, a Wi-Fi camera's stream or an opened
// picture), its one-frame slot and its render job. The four panes are four instances of this
// class, numbered 1 to 4; the number picks the pane's fields in GlobalVar and names its queues.
//
// Threads: sources deliver frames on their own threads into the slot; each delivery queues one
// render job on the pane's render queue ("PreviewRaw2NSImageNQueue"), which renders the newest
// frame and ends at once when the slot is empty. A frame carries the generation it was delivered
// under through the render: one rendered after the pane moved on is dropped, and the rendered
// hook gets the generation, so that whoever shows it compares it where it is shown. Starting and stopping a source happens on the
// pane's session queue ("CaptureSessionNQueue"), a stop always before the following start, so
// the main thread never waits for a camera. A source that goes away is reported once through
// the lost hook (from the source's thread); the pane itself keeps no widget.
#pragma once

#include "preview/CaptureSource.h"
#include "preview/FFmpegAudioDecoder.h"
#include "preview/Frame.h"
#include "preview/RtspDemuxer.h"
#include "platform/DispatchQueue.h"
#include "splitscreen/PaneRender.h"
#include "visualizer/Microphone.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace preview {
class WifiStream;
}

namespace splitscreen {

enum class PaneSource { None, Usb, Wifi, Picture };

// The ring of a camera pane's most recent frames: slots 1 to 15, the index names the slot
// written last (0 before the first frame).
inline constexpr int kRingSlots = 15;
// The slot a still is taken from: the one before the newest (index 1 takes slot 15); 0 when the
// index names no slot, and the latest frame serves.
int ringSlotBefore(int64_t index);

struct PaneHooks {
    // A new display picture was stored (render queue), rendered from a frame delivered under
    // `generation`; an emptied pane's clear comes with the generation that emptied it. Pane 1's
    // hook composes the split view.
    std::function<void(int pane, const preview::FramePtr& display, const preview::FramePtr& frame,
                       uint64_t generation)>
        rendered;
    // A render job took a frame and is about to render it (render queue); tests hold the queue here.
    std::function<void(int pane)> rendering;
    // The pane's camera went away or its stream ended (source thread); reported once per start,
    // with the start's generation so that a report overtaken by a newer start is dropped.
    std::function<void(int pane, uint64_t generation, const std::string& reason)> lost;
    // The pane's USB camera was unplugged (source thread); reported instead of `lost`.
    std::function<void(int pane, uint64_t generation)> disconnected;
    // A Wi-Fi camera could not be opened (session queue).
    std::function<void(int pane, uint64_t generation, const std::string& reason)> startFailed;
    // Decoded sound of the pane's Wi-Fi camera, while wantsAudio answers true (decoder thread).
    std::function<bool()> wantsAudio;
    std::function<void(int pane, const preview::DecodedAudio&)> audio;
    // Sound of the pane's microphone (the sound server's thread), times on the monotonic clock.
    std::function<void(int pane, std::shared_ptr<const std::vector<int16_t>> samples, int channels, int sampleRate,
                       int64_t ptsMicros)>
        microphoneSound;
};

// Where a pane's microphone is read from: the sound-server source, asked on the session queue
// (the answer may take the server's bound); empty is the server's default.
using MicrophoneSourceFn = std::function<std::string()>;

class SplitPane {
public:
    SplitPane(int number, PaneHooks hooks);
    ~SplitPane(); // shutDown()
    SplitPane(const SplitPane&) = delete;
    SplitPane& operator=(const SplitPane&) = delete;

    int number() const { return number_; }
    PaneSource source() const { return kind_.load(); }
    // PaneStatus as the pane keeps it (also mirrored into GlobalVar's nStatus_PreviewN).
    int64_t status() const;
    // Counts the starts and closes: each names what the pane shows.
    uint64_t generation() const { return generation_.load(); }

    // Replaces what the pane shows by a USB camera; the start runs on the session queue.
    // With a microphone source, the microphone is opened with the camera and closed with it.
    void startUsb(std::unique_ptr<preview::CaptureSource> camera, std::optional<preview::CaptureFormat> format,
                  MicrophoneSourceFn microphone = {});
    // Another microphone for a running USB camera that has one: the old one is closed and the new
    // one opened on the session queue; the camera goes on.
    void changeMicrophone(MicrophoneSourceFn microphone);
    // The microphone delivers sound; when it could not be opened, why (empty before a try).
    bool microphoneRunning() const { return microphoneRunning_.load(); }
    std::string microphoneError() const;
    // Replaces what the pane shows by the camera's RTSP stream at "host[:port]".
    void startWifi(const std::string& address, const preview::DemuxerOptions& options = {});
    // Shows a picture file; false (and nothing changes) when it cannot be read.
    bool openPicture(const std::filesystem::path& path);
    const std::filesystem::path& picturePath() const { return picturePath_; }
    // Stops the camera or drops the picture; the pane becomes empty.
    void close();

    // Renders the newest frame (or the picture) again with the pane's present view settings.
    void refresh();
    // The last display picture and the last camera frame (or the picture).
    preview::FramePtr display() const { return display_.load(); }
    preview::FramePtr lastFrame() const { return lastFrame_.load(); }
    // The ring: its index, and the still it gives (the frame before the newest; the latest frame
    // before the first; null when that slot is still empty).
    int64_t ringIndex() const;
    preview::FramePtr ringStill() const;
    // The window goes away: the ring lets its frames go (its index stays).
    void emptyRing();
    // The USB camera's own still photo (JPEG data), asked on the session queue within the bound.
    std::optional<std::vector<uint8_t>> capturePhoto(std::chrono::milliseconds bound);
    // The view settings read from GlobalVar and the clip size the layout recorded.
    PaneView view() const;

    // Waits until the session and render queues have run what was queued before the call.
    bool drain(std::chrono::milliseconds bound);
    // Stops the source and drains both queues (bounded); nothing is rendered afterwards unless
    // the pane is started again. The owner calls it on every pane before destroying any, since a
    // render job of one pane may look at the others.
    void shutDown();

private:
    // A frame in the slot with the generation it was delivered under.
    struct Delivery {
        preview::FramePtr frame;
        uint64_t generation = 0;
    };

    void stopOnQueue();
    void put(uint64_t generation, preview::FramePtr frame);
    void deliver(uint64_t generation, preview::FramePtr frame);
    void render();
    void setStatus(int64_t status);
    void reportLost(uint64_t generation, const std::string& reason, bool unplugged = false);
    void openMicrophoneOnQueue(uint64_t generation);

    const int number_;
    PaneHooks hooks_;
    platform::DispatchQueue sessionQueue_;
    platform::DispatchQueue renderQueue_;
    preview::Mailbox<Delivery> slot_;
    preview::SharedSlot<preview::Frame> display_;
    preview::SharedSlot<preview::Frame> lastFrame_;
    mutable std::mutex ringMutex_;
    std::array<preview::FramePtr, kRingSlots> ring_{};
    int64_t ringIndex_ = 0;
    std::atomic<PaneSource> kind_{PaneSource::None};
    std::atomic<uint64_t> generation_{0};
    std::atomic<uint64_t> lostGeneration_{0};
    // Owned and touched on the session queue only.
    std::unique_ptr<preview::CaptureSource> usb_;
    std::unique_ptr<preview::WifiStream> wifi_;
    MicrophoneSourceFn microphoneSource_;
    visualizer::Microphone microphone_;
    std::atomic<bool> microphoneRunning_{false};
    mutable std::mutex microphoneErrorMutex_;
    std::string microphoneError_;
    std::filesystem::path picturePath_; // main thread
};

} // namespace splitscreen
