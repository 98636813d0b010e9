// The session video decoder of a stream set: decodes the video records of the demultiplexer's
// record mode (one picture, its timing and the stream's parameter sets in start-code form)
// through a decoding session it builds from those parameter sets, and rebuilds the session
// whenever they change. The payload is NAL units each led by a 4-byte big-endian length.
#pragma once

#include "preview/Frame.h"
#include "preview/RtspDemuxer.h"

#include <functional>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace preview {

// The parameter sets taken out of start-code extradata.
struct JuxDecoderInfo {
    std::vector<uint8_t> vps, sps, f_pps, r_pps;
    double last_decode_pts = 0;
};

// Takes the parameter sets out of extradata with four-byte start codes: VPS, SPS and up to
// two PPS for HEVC (kind 1), SPS and PPS for H.264 (kind 0); other kinds change nothing. A set
// whose length is not positive or would reach past the end is not taken; with HEVC and three
// sets only, the PPS runs to the end of the extradata.
void getNALUInfoWithVideoFormat(uint64_t codecKind, const uint8_t* extraData, int32_t extraDataSize, JuxDecoderInfo& info);

class JuxVideoDecoder {
public:
    using Delegate = std::function<void(FramePtr picture, bool isFirstFrame)>;

    JuxVideoDecoder();
    ~JuxVideoDecoder();
    JuxVideoDecoder(const JuxVideoDecoder&) = delete;
    JuxVideoDecoder& operator=(const JuxVideoDecoder&) = delete;

    void setDelegate(Delegate d) { delegate_ = std::move(d); }
    void startDecodeVideoData(const JuxParseVideoDataInfo* info);
    void stopDecoder() { destoryDecoder(); }
    void resetTimestamp();

    bool hasSession() const;
    int sessionsBuilt() const { return sessionsBuilt_; }
    JuxDecoderInfo decoderInfo() const;

private:
    bool isNeedUpdateExtraData(const uint8_t* data, int32_t size);
    bool createDecoder(uint64_t codecKind);
    void startDecode(const JuxParseVideoDataInfo* info);
    void deliver(AVFrame* frame);
    void destoryDecoder();

    mutable std::mutex decoderLock_;
    AVCodecContext* session_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    JuxDecoderInfo decoderInfo_;
    std::vector<uint8_t> lastExtraData_;
    bool isFirstFrame_ = true;
    int sessionsBuilt_ = 0;
    Delegate delegate_;
};
using JuxVideoDecoder1 = JuxVideoDecoder;
using JuxVideoDecoder2 = JuxVideoDecoder;
using JuxVideoDecoder3 = JuxVideoDecoder;
using JuxVideoDecoder4 = JuxVideoDecoder;

} // namespace preview
