#include "preview/SessionVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace preview {

namespace {

// End positions p of four-byte start codes (bytes p-3..p-1 zero, byte p one).
std::vector<int32_t> startCodeEnds(const uint8_t* d, int32_t n)
{
    std::vector<int32_t> ends;
    for (int32_t p = 3; p < n; ++p)
        if (d[p - 3] == 0 && d[p - 2] == 0 && d[p - 1] == 0 && d[p] == 1)
            ends.push_back(p);
    return ends;
}

void take(std::vector<uint8_t>& slot, const uint8_t* d, int32_t n, int32_t from, int32_t size)
{
    if (size <= 0 || from < 0 || int64_t(from) + size > n)
        return; // not positive, or past the end: not taken
    slot.assign(d + from, d + from + size);
}

} // namespace

void getNALUInfoWithVideoFormat(uint64_t kind, const uint8_t* d, int32_t n, JuxDecoderInfo& info)
{
    if ((kind != 0 && kind != 1) || !d || n <= 0)
        return;
    const std::vector<int32_t> ends = startCodeEnds(d, n);
    if (kind == 1) {
        if (ends.size() < 3)
            return;
        const int32_t A = ends[0], B = ends[1], C = ends[2];
        const bool fourth = ends.size() >= 4;
        const int32_t D = fourth ? ends[3] : n + 3; // three sets only: the PPS runs to the end
        if ((d[A + 1] & 0x4F) == 0x40)
            take(info.vps, d, n, A + 1, B - A - 4);
        if ((d[B + 1] & 0x4F) == 0x42)
            take(info.sps, d, n, B + 1, C - B - 4);
        if (C + 1 < n && (d[C + 1] & 0x4F) == 0x44)
            take(info.f_pps, d, n, C + 1, D - C - 4);
        if (fourth && D + 1 < n && (d[D + 1] & 0x4F) == 0x44)
            take(info.r_pps, d, n, D + 1, n - D - 1);
        else if (!fourth)
            info.r_pps.clear();
        return;
    }
    if (ends.size() < 2)
        return;
    const int32_t B = ends.front(), C = ends.back();
    if ((d[B + 1] & 0x1F) == 7)
        take(info.sps, d, n, B + 1, C - B - 4);
    if (C + 1 < n && (d[C + 1] & 0x1F) == 8)
        take(info.f_pps, d, n, C + 1, n - C - 1);
}

JuxVideoDecoder::JuxVideoDecoder() = default;

JuxVideoDecoder::~JuxVideoDecoder()
{
    delegate_ = nullptr;
    destoryDecoder();
}

bool JuxVideoDecoder::hasSession() const
{
    std::lock_guard lock(decoderLock_);
    return session_ != nullptr;
}

JuxDecoderInfo JuxVideoDecoder::decoderInfo() const
{
    std::lock_guard lock(decoderLock_);
    return decoderInfo_;
}

void JuxVideoDecoder::resetTimestamp()
{
    std::lock_guard lock(decoderLock_);
    decoderInfo_.last_decode_pts = 0;
}

bool JuxVideoDecoder::isNeedUpdateExtraData(const uint8_t* data, int32_t size)
{
    {
        std::lock_guard lock(decoderLock_);
        if (!lastExtraData_.empty() && lastExtraData_.size() == size_t(size) && std::memcmp(lastExtraData_.data(), data, size_t(size)) == 0)
            return false;
    }
    destoryDecoder();
    std::lock_guard lock(decoderLock_);
    lastExtraData_.assign(data, data + size);
    return true;
}

void JuxVideoDecoder::startDecodeVideoData(const JuxParseVideoDataInfo* info)
{
    if (!info)
        return;
    if (info->parameterSets && info->parameterSetsSize > 0 && isNeedUpdateExtraData(info->parameterSets, info->parameterSetsSize)) {
        std::lock_guard lock(decoderLock_);
        getNALUInfoWithVideoFormat(info->codecKind, info->parameterSets, info->parameterSetsSize, decoderInfo_);
    }
    if (!hasSession() && !createDecoder(info->codecKind))
        return; // no usable parameter sets yet: the picture is dropped
    {
        std::lock_guard lock(decoderLock_);
        if (!session_)
            return;
        decoderInfo_.last_decode_pts = info->ptsSeconds;
    }
    startDecode(info);
}

bool JuxVideoDecoder::createDecoder(uint64_t kind)
{
    std::unique_lock lock(decoderLock_);
    const JuxDecoderInfo& i = decoderInfo_;
    std::vector<uint8_t> extradata;
    auto add = [&](const std::vector<uint8_t>& set) {
        static const uint8_t startCode[] = {0, 0, 0, 1};
        extradata.insert(extradata.end(), startCode, startCode + 4);
        extradata.insert(extradata.end(), set.begin(), set.end());
    };
    AVCodecID id;
    if (kind == 0 && !i.sps.empty() && !i.f_pps.empty()) {
        id = AV_CODEC_ID_H264;
        add(i.sps);
        add(i.f_pps);
    } else if (kind == 1 && !i.vps.empty() && !i.sps.empty() && !i.f_pps.empty()) {
        id = AV_CODEC_ID_HEVC;
        add(i.vps);
        add(i.sps);
        add(i.f_pps);
        if (!i.r_pps.empty())
            add(i.r_pps);
    } else {
        lock.unlock();
        if (kind != 0 && kind != 1)
            destoryDecoder();
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx)
        return false;
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->extradata) {
        avcodec_free_context(&ctx);
        return false;
    }
    std::memcpy(ctx->extradata, extradata.data(), extradata.size());
    ctx->extradata_size = int(extradata.size());
    ctx->pkt_timebase = AVRational{1, 1000000};
    if (avcodec_open2(ctx, codec, nullptr) < 0 || !(frame_ = av_frame_alloc())) {
        avcodec_free_context(&ctx);
        return false;
    }
    session_ = ctx;
    ++sessionsBuilt_;
    return true;
}

void JuxVideoDecoder::startDecode(const JuxParseVideoDataInfo* info)
{
    if (!info->data || info->dataSize <= 0)
        return;
    std::unique_lock lock(decoderLock_);
    if (!session_)
        return;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, info->dataSize) < 0) {
        av_packet_free(&pkt);
        return;
    }
    // Length-prefixed NAL units become start-code units in place (both prefixes are 4 bytes);
    // a payload that already is in start-code form passes as it is.
    std::memcpy(pkt->data, info->data, size_t(info->dataSize));
    const bool startCodes = info->dataSize >= 4 && pkt->data[0] == 0 && pkt->data[1] == 0 &&
                            (pkt->data[2] == 1 || (pkt->data[2] == 0 && pkt->data[3] == 1));
    for (int32_t p = 0; !startCodes && p + 4 <= info->dataSize;) {
        const uint32_t len = (uint32_t(pkt->data[p]) << 24) | (uint32_t(pkt->data[p + 1]) << 16) | (uint32_t(pkt->data[p + 2]) << 8) |
                             pkt->data[p + 3];
        pkt->data[p] = pkt->data[p + 1] = pkt->data[p + 2] = 0;
        pkt->data[p + 3] = 1;
        if (len > uint32_t(info->dataSize - p - 4))
            break; // a damaged length: the decoder gets what is there
        p += 4 + int32_t(len);
    }
    pkt->pts = info->ptsUs;
    pkt->dts = info->dtsUs == INT64_MIN ? info->ptsUs : info->dtsUs;
    const int rc = avcodec_send_packet(session_, pkt);
    av_packet_free(&pkt);
    if (rc < 0 && rc != AVERROR(EAGAIN))
        return; // a picture the decoder refuses is dropped; the session stays
    std::vector<FramePtr> ready;
    while (avcodec_receive_frame(session_, frame_) == 0) {
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, AVPixelFormat(frame_->format), frame_->width,
                                    frame_->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (sws_) {
            auto out = std::make_shared<Frame>(frame_->width, frame_->height, PixelFormat::BGRA, Uninitialized{});
            uint8_t* dst[4] = {out->data(), nullptr, nullptr, nullptr};
            int stride[4] = {int(out->stride()), 0, 0, 0};
            if (sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride) == frame_->height) {
                out->timing.ptsUs = frame_->pts == AV_NOPTS_VALUE ? kNoTime : frame_->pts;
                out->timing.dtsUs = out->timing.ptsUs;
                ready.push_back(std::move(out));
            }
        }
        av_frame_unref(frame_);
    }
    lock.unlock();
    for (auto& f : ready)
        if (delegate_) {
            delegate_(f, isFirstFrame_);
            isFirstFrame_ = false;
        }
}

void JuxVideoDecoder::destoryDecoder()
{
    std::lock_guard lock(decoderLock_);
    decoderInfo_.vps.clear();
    decoderInfo_.sps.clear();
    decoderInfo_.f_pps.clear();
    decoderInfo_.r_pps.clear();
    lastExtraData_.clear();
    if (session_)
        avcodec_free_context(&session_);
    av_frame_free(&frame_);
    if (sws_) {
        sws_freeContext(sws_);
        sws_ = nullptr;
    }
}

} // namespace preview
