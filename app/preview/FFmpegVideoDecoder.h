// Video decoder of a Wi-Fi camera's stream: H.264 or HEVC packets from the demultiplexer become
// BGRA frames with the packet's presentation time, handed to the owner's delegate. Decodes with
// VAAPI when the machine has a usable device, else in software. One class serves the four
// stream sets.
#pragma once

#include "preview/Frame.h"

#include <functional>
#include <string>

struct AVBufferRef;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace preview {

enum class HardwareDecoding { Auto, Off };

class JuxFFmpegVideoDecoder {
public:
    // device address, preview area, decoded frame (lent: keep the pointer to keep the frame)
    using Delegate = std::function<void(const std::string&, int, FramePtr)>;
    // Asked of every decoded picture before it is converted: whether it is a key picture and
    // whether the decoder knows it broken (corrupt, or decoded with errors). False drops it.
    using PictureCheck = std::function<bool(bool keyPicture, bool broken)>;

    JuxFFmpegVideoDecoder(AVFormatContext* formatContext, int videoStreamIndex, HardwareDecoding hw = HardwareDecoding::Auto);
    ~JuxFFmpegVideoDecoder();
    JuxFFmpegVideoDecoder(const JuxFFmpegVideoDecoder&) = delete;
    JuxFFmpegVideoDecoder& operator=(const JuxFFmpegVideoDecoder&) = delete;

    void setDeviceIP(std::string ip, int previewArea);
    void setDelegate(Delegate d) { delegate_ = std::move(d); }
    void setPictureCheck(PictureCheck c) { check_ = std::move(c); }
    bool isOpen() const { return codecContext_ != nullptr; }
    bool isHardware() const { return hwDevice_ != nullptr; }

    // Decodes one packet and delivers every picture that becomes ready, in output order.
    void startDecodeVideoDataWithAVPacket(const AVPacket* packet);
    // Frees the decoder; later packets decode nothing. Harmless when repeated.
    void stopDecoder();

private:
    bool initDecoder(AVFormatContext* fc, int index, HardwareDecoding hw);
    FramePtr toFrame(AVFrame* frame);
    void freeAllResources();

    AVCodecContext* codecContext_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* swFrame_ = nullptr;
    AVBufferRef* hwDevice_ = nullptr;
    SwsContext* sws_ = nullptr;
    int timeBaseNum_ = 0, timeBaseDen_ = 0;
    std::string ip_;
    int previewArea_ = 0;
    uint64_t sequence_ = 0;
    Delegate delegate_;
    PictureCheck check_;
};
using JuxFFmpegVideoDecoder1 = JuxFFmpegVideoDecoder;
using JuxFFmpegVideoDecoder2 = JuxFFmpegVideoDecoder;
using JuxFFmpegVideoDecoder3 = JuxFFmpegVideoDecoder;
using JuxFFmpegVideoDecoder4 = JuxFFmpegVideoDecoder;

} // namespace preview
