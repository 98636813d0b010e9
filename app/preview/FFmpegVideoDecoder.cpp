#include "preview/FFmpegVideoDecoder.h"

#include "preview/StreamRules.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace preview {

namespace {

AVPixelFormat pickVaapi(AVCodecContext*, const AVPixelFormat* formats)
{
    for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == AV_PIX_FMT_VAAPI)
            return *p;
    return formats[0]; // the decoder offers no hardware format for this stream: software
}

} // namespace

JuxFFmpegVideoDecoder::JuxFFmpegVideoDecoder(AVFormatContext* fc, int index, HardwareDecoding hw)
{
    initDecoder(fc, index, hw);
}

JuxFFmpegVideoDecoder::~JuxFFmpegVideoDecoder() { freeAllResources(); }

void JuxFFmpegVideoDecoder::setDeviceIP(std::string ip, int previewArea)
{
    ip_ = std::move(ip);
    previewArea_ = previewArea;
}

bool JuxFFmpegVideoDecoder::initDecoder(AVFormatContext* fc, int index, HardwareDecoding hw)
{
    if (!fc || index < 0 || unsigned(index) >= fc->nb_streams)
        return false;
    const AVStream* st = fc->streams[index];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return false;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    codecContext_ = avcodec_alloc_context3(codec);
    if (!codecContext_ || avcodec_parameters_to_context(codecContext_, st->codecpar) < 0) {
        freeAllResources();
        return false;
    }
    timeBaseNum_ = st->time_base.num;
    timeBaseDen_ = st->time_base.den;
    codecContext_->pkt_timebase = st->time_base;
    if (hw == HardwareDecoding::Auto && av_hwdevice_ctx_create(&hwDevice_, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) == 0) {
        codecContext_->hw_device_ctx = av_buffer_ref(hwDevice_);
        codecContext_->get_format = pickVaapi;
    } else {
        hwDevice_ = nullptr;
        codecContext_->thread_count = 2; // software: two threads keep a 30 fps camera live
    }
    if (avcodec_open2(codecContext_, codec, nullptr) < 0) {
        freeAllResources();
        return false;
    }
    frame_ = av_frame_alloc();
    swFrame_ = av_frame_alloc();
    if (!frame_ || !swFrame_) {
        freeAllResources();
        return false;
    }
    return true;
}

FramePtr JuxFFmpegVideoDecoder::toFrame(AVFrame* decoded)
{
    AVFrame* src = decoded;
    if (decoded->format == AV_PIX_FMT_VAAPI) {
        av_frame_unref(swFrame_);
        if (av_hwframe_transfer_data(swFrame_, decoded, 0) < 0)
            return nullptr;
        src = swFrame_;
    }
    if (src->width <= 0 || src->height <= 0)
        return nullptr;
    sws_ = sws_getCachedContext(sws_, src->width, src->height, AVPixelFormat(src->format), src->width, src->height,
                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_)
        return nullptr;
    auto out = std::make_shared<Frame>(src->width, src->height, PixelFormat::BGRA, Uninitialized{});
    uint8_t* dst[4] = {out->data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(out->stride()), 0, 0, 0};
    if (sws_scale(sws_, src->data, src->linesize, 0, src->height, dst, dstStride) != src->height)
        return nullptr;
    int64_t pts = decoded->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = decoded->pts;
    out->timing.ptsUs = ticksToMicroseconds(pts, AVRational{timeBaseNum_, timeBaseDen_});
    out->timing.dtsUs = out->timing.ptsUs;
    out->sequence = ++sequence_;
    return out;
}

void JuxFFmpegVideoDecoder::startDecodeVideoDataWithAVPacket(const AVPacket* packet)
{
    if (!codecContext_ || !packet)
        return;
    if (avcodec_send_packet(codecContext_, packet) < 0 && !packet->data)
        return;
    while (avcodec_receive_frame(codecContext_, frame_) == 0) {
        const bool broken = (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame_->decode_error_flags != 0;
        if (check_ && !check_(frame_->key_frame != 0, broken)) {
            av_frame_unref(frame_);
            continue;
        }
        FramePtr f = toFrame(frame_);
        av_frame_unref(frame_);
        if (f && delegate_)
            delegate_(ip_, previewArea_, std::move(f));
    }
}

void JuxFFmpegVideoDecoder::stopDecoder() { freeAllResources(); }

void JuxFFmpegVideoDecoder::freeAllResources()
{
    if (codecContext_) {
        avcodec_send_packet(codecContext_, nullptr);
        avcodec_flush_buffers(codecContext_);
        avcodec_free_context(&codecContext_); // releases its own device reference
    }
    if (hwDevice_)
        av_buffer_unref(&hwDevice_);
    av_frame_free(&frame_);
    av_frame_free(&swFrame_);
    if (sws_) {
        sws_freeContext(sws_);
        sws_ = nullptr;
    }
}

} // namespace preview
