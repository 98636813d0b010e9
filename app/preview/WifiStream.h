// The Wi-Fi camera's stream as the Visualizer (or a split-screen pane) runs it: opens
// "rtsp://ADDRESS/video1.sdp" with a demultiplexer, feeds its packets to the video and audio
// decoders on the demultiplexer's queue, gates video on the first key frame, and hands decoded
// pictures to the preview and, while recording, pictures and sound to the recording.
// Every start and every stop resets the key-frame gate and replaces the decoders, so nothing of
// the previous camera reaches the next preview or recording.
#pragma once

#include <cstdint>

#include "preview/FFmpegAudioDecoder.h"
#include "preview/FFmpegVideoDecoder.h"
#include "preview/Frame.h"
#include "preview/RtspDemuxer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace preview {

struct WifiStreamHooks {
    std::function<void(FramePtr)> showFrame;            // the chosen camera's picture, for the preview
    std::function<bool()> isRecording;                  // a recording accepts samples
    std::function<void(FramePtr)> recordVideo;          // decoded picture while recording
    std::function<void(const DecodedAudio&)> recordAudio; // decoded sound while recording
    std::function<void()> streamEnded;                  // end of stream or read error
};

// Whether the packet's first picture slice is its picture's first: first_mb_in_slice 0 (H.264)
// or first_slice_segment_in_pic_flag (HEVC). True when it holds no slice to judge.
bool startsPicture(const uint8_t* data, int size, bool hevc);

// The stream address of a camera: "rtsp://%@/video1.sdp".
std::string wifiStreamPath(const std::string& address);

// The key-frame gate: video packets pass from the first packet whose flags are exactly the
// key-frame flag and which starts its picture. A stream joined in the middle of a key frame
// sent as several slices (one packet each) would else begin with a picture missing its first
// slices, grey there until the next key frame.
// Decoded pictures pass from the first clean key picture. One the decoder knows broken is
// dropped and closes the gate again: the pictures predicted from it carry its damage, so
// nothing more is shown, stored or captured until the next clean key frame.
class KeyFrameGate {
public:
    // `data` and `size` are the packet's H.264 or HEVC units in start-code form; without them
    // the flags alone decide.
    bool pass(int packetFlags, const uint8_t* data = nullptr, int size = 0, bool hevc = false);
    // Whether a decoded picture is handed on.
    bool admit(bool keyPicture, bool broken);
    void reset()
    {
        open_ = false;
        clean_ = false;
    }
    bool isOpen() const { return open_; }

private:
    bool open_ = false;  // packets reach the decoder
    bool clean_ = false; // a clean key picture came out since the gate opened
};

class WifiStream {
public:
    WifiStream(int set, WifiStreamHooks hooks, HardwareDecoding hw = HardwareDecoding::Auto);
    ~WifiStream();
    WifiStream(const WifiStream&) = delete;
    WifiStream& operator=(const WifiStream&) = delete;

    // Opens the camera's stream (blocking, within the options' bounds) and starts reading.
    // A running stream is stopped first. False when the camera could not be opened.
    bool startWifiParseHandlerRunning(const std::string& address, const DemuxerOptions& options = {});
    // Stops reading, waits (bounded) for the read loop to end and frees the decoders.
    void stopWifiParseHandlerRunning();
    // Abandons a start that is waiting for a camera (from another thread).
    void cancelStart();

    bool isParseHandlerRunning() const { return running_; }
    std::string address() const;
    const std::string& lastError() const { return lastError_; }
    int videoWidth() const { return width_; }
    int videoHeight() const { return height_; }
    bool hasAudio() const { return hasAudio_; }
    bool hardwareDecoding() const { return hardware_; }

private:
    struct Session;
    int set_;
    WifiStreamHooks hooks_;
    HardwareDecoding hw_;
    std::mutex mutex_; // guards session_ and address_
    std::shared_ptr<Session> session_;
    std::shared_ptr<JuxAVParseHandler> opening_;
    std::string address_;
    std::string lastError_;
    std::atomic<bool> running_{false};
    std::atomic<int> width_{0}, height_{0};
    std::atomic<bool> hasAudio_{false}, hardware_{false};
};

} // namespace preview
