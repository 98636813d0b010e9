// The RTSP demultiplexer of a Wi-Fi camera's stream: opens "rtsp://ADDRESS/video1.sdp" over TCP,
// checks that the video can be decoded (H.264 or HEVC within the size and rate limits) and
// reads the stream packet by packet on a serial queue of its own ("parse_queueN"), handing each
// packet to its owner's block. One class serves the four stream sets; the set number names the
// queue. Opening retries a bounded number of times, every blocking FFmpeg call is bounded by an
// interrupt callback, and a stream without sound still plays its video.
#pragma once

#include "platform/DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVPacket;
struct AVBSFContext;

namespace preview {

struct DemuxerOptions {
    int attempts = 3;                                    // tries of the whole preparation
    std::chrono::milliseconds attemptTimeout{8000};      // bound of one open + stream probe
    std::chrono::milliseconds readTimeout{5000};         // a silent camera ends the read loop
    bool requireAudio = false;                           // a camera without sound still plays
};

// A video packet of the record mode: payload as read, parameter sets in start-code form.
struct JuxParseVideoDataInfo {
    const uint8_t* data = nullptr;
    int32_t dataSize = 0;
    const uint8_t* parameterSets = nullptr;
    int32_t parameterSetsSize = 0;
    double ptsSeconds = 0;
    double timeBaseSeconds = 0;
    int32_t rotation = 0;
    int32_t fps = 0;
    int64_t ptsUs = 0;        // presentation time, microseconds
    int64_t dtsUs = 0;        // decode time, microseconds
    uint64_t codecKind = 0;   // 0 H.264, 1 HEVC
};
using JuxParseVideoDataInfo1 = JuxParseVideoDataInfo;
using JuxParseVideoDataInfo2 = JuxParseVideoDataInfo;
using JuxParseVideoDataInfo3 = JuxParseVideoDataInfo;
using JuxParseVideoDataInfo4 = JuxParseVideoDataInfo;

struct JuxParseAudioDataInfo {
    const uint8_t* data = nullptr;
    int32_t dataSize = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    double ptsSeconds = 0;
};

class JuxAVParseHandler {
public:
    // isVideoFrame, isFinish, packet (valid during the call only).
    using PacketBlock = std::function<void(bool, bool, const AVPacket*)>;
    using RecordBlock = std::function<void(bool, bool, const JuxParseVideoDataInfo*, const JuxParseAudioDataInfo*)>;

    explicit JuxAVParseHandler(int set = 1);
    ~JuxAVParseHandler();
    JuxAVParseHandler(const JuxAVParseHandler&) = delete;
    JuxAVParseHandler& operator=(const JuxAVParseHandler&) = delete;

    // Opens and checks the stream, retrying within the options' bounds. False when the camera
    // could not be opened or its stream is not supported (lastError() tells why).
    bool initWithPath(const std::string& path, const DemuxerOptions& options = {});
    const std::string& lastError() const { return lastError_; }

    AVFormatContext* getFormatContext() const { return formatContext_; }
    int getVideoStreamIndex() const { return videoStreamIndex_; }
    int getAudioStreamIndex() const { return audioStreamIndex_; } // -1: the stream has no sound
    int videoWidth() const { return videoWidth_; }
    int videoHeight() const { return videoHeight_; }
    int videoFps() const { return videoFps_; }

    void startParseGetAVPackeWithCompletionHandler(PacketBlock block);
    void startParseWithCompletionHandler(RecordBlock block);
    // Ends the read loop at the next packet boundary; a read waiting on the network is broken
    // off. The loop then ends without a finishing call.
    void stopParse();
    // Waits until the read loop has ended and freed the stream. False on time-out.
    bool waitUntilFinished(std::chrono::milliseconds bound);
    // Abandons an open in progress from another thread (initWithPath then returns false).
    void cancel();

    static double getCurrentTimestamp();

private:
    bool prepareParseWithPath1(const std::string& path);
    AVFormatContext* createFormatContextbyFilePath(const std::string& path);
    void packetLoop(PacketBlock block);
    void recordLoop(RecordBlock block);
    void freeAllResources();
    void finished();
    static int interrupt(void* self);
    void armDeadline(std::chrono::milliseconds bound);

    int set_;
    DemuxerOptions options_;
    std::string lastError_;
    AVFormatContext* formatContext_ = nullptr;
    AVBSFContext* bitFilterContext_ = nullptr;
    int videoStreamIndex_ = -1;
    int audioStreamIndex_ = -1;
    int videoWidth_ = 0, videoHeight_ = 0, videoFps_ = 0;

    std::atomic<bool> isStopParse_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<int64_t> deadlineNs_{0};
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool running_ = false;
    std::unique_ptr<platform::DispatchQueue> queue_;
};

// Stream-choice rule: the last stream of the wanted kind; -1 when there is none.
int lastStreamOfType(const std::vector<int>& mediaTypes, int wanted);

} // namespace preview
