// Audio decoder of a Wi-Fi camera's stream: AAC packets become interleaved 16-bit stereo PCM at
// 48000 Hz for the owner's delegate. One resampler lives as long as the stream, so the samples
// it holds back between frames are never lost. One class serves the four stream sets.
#pragma once

#include "preview/Frame.h"

#include <cstdint>
#include <functional>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace preview {

struct DecodedAudio {
    const AudioChunk* chunk;   // lent for the call
    int64_t pts;               // frame presentation time, whole seconds
    bool isFirstFrame;
    double currentTime;        // packet presentation time, seconds
};

class JuxFFmpegAudioDecoder {
public:
    // device address, preview area, decoded audio
    using Delegate = std::function<void(const std::string&, int, const DecodedAudio&)>;

    JuxFFmpegAudioDecoder(AVFormatContext* formatContext, int audioStreamIndex);
    ~JuxFFmpegAudioDecoder();
    JuxFFmpegAudioDecoder(const JuxFFmpegAudioDecoder&) = delete;
    JuxFFmpegAudioDecoder& operator=(const JuxFFmpegAudioDecoder&) = delete;

    void setDeviceIP(std::string ip, int previewArea);
    void setDelegate(Delegate d) { delegate_ = std::move(d); }
    bool isOpen() const { return codecContext_ != nullptr; }

    void startDecodeAudioDataWithAVPacket(const AVPacket* packet);
    // Hands on what the resampler still holds, then frees the decoder. Harmless when repeated.
    void stopDecoder();

    int64_t baseTime = 0; // stored only

private:
    bool initDecoder(AVFormatContext* fc, int index);
    bool ensureResampler(const AVFrame* frame);
    void deliver(int64_t pts, double currentTime, const uint8_t** in, int inSamples);
    void freeAllResources();

    AVCodecContext* codecContext_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* swr_ = nullptr;
    int swrInRate_ = 0, swrInFormat_ = -1, swrInChannels_ = 0;
    uint64_t swrInMask_ = 0;
    int timeBaseNum_ = 0, timeBaseDen_ = 0;
    bool isFirstFrame_ = true;
    double tailTime_ = 0;
    std::string ip_;
    int previewArea_ = 0;
    AudioChunk chunk_; // reused output buffer
    Delegate delegate_;
};
using JuxFFmpegAudioDecoder1 = JuxFFmpegAudioDecoder;
using JuxFFmpegAudioDecoder2 = JuxFFmpegAudioDecoder;
using JuxFFmpegAudioDecoder3 = JuxFFmpegAudioDecoder;
using JuxFFmpegAudioDecoder4 = JuxFFmpegAudioDecoder;

} // namespace preview
