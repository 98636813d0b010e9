#include "preview/FFmpegAudioDecoder.h"

#include "preview/StreamRules.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace preview {

JuxFFmpegAudioDecoder::JuxFFmpegAudioDecoder(AVFormatContext* fc, int index) { initDecoder(fc, index); }

JuxFFmpegAudioDecoder::~JuxFFmpegAudioDecoder() { freeAllResources(); }

void JuxFFmpegAudioDecoder::setDeviceIP(std::string ip, int previewArea)
{
    ip_ = std::move(ip);
    previewArea_ = previewArea;
}

bool JuxFFmpegAudioDecoder::initDecoder(AVFormatContext* fc, int index)
{
    if (!fc || index < 0 || unsigned(index) >= fc->nb_streams)
        return false; // a stream without sound: this decoder stays closed
    const AVStream* st = fc->streams[index];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    codecContext_ = avcodec_alloc_context3(codec);
    if (!codecContext_ || avcodec_parameters_to_context(codecContext_, st->codecpar) < 0 ||
        avcodec_open2(codecContext_, codec, nullptr) < 0) {
        freeAllResources();
        return false;
    }
    timeBaseNum_ = st->time_base.num;
    timeBaseDen_ = st->time_base.den;
    frame_ = av_frame_alloc();
    if (!frame_) {
        freeAllResources();
        return false;
    }
    return true;
}

bool JuxFFmpegAudioDecoder::ensureResampler(const AVFrame* f)
{
    AVChannelLayout in{};
    if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&in, &f->ch_layout);
    else if (f->ch_layout.nb_channels > 0)
        av_channel_layout_default(&in, f->ch_layout.nb_channels);
    else
        return false; // no channels: nothing can be converted
    const uint64_t mask = in.order == AV_CHANNEL_ORDER_NATIVE ? in.u.mask : 0;
    if (swr_ && swrInRate_ == f->sample_rate && swrInFormat_ == f->format && swrInChannels_ == in.nb_channels &&
        swrInMask_ == mask) {
        av_channel_layout_uninit(&in);
        return true; // the same input as before: keep the resampler and what it holds
    }
    swr_free(&swr_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int rc = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, AudioChunk::kSampleRate, &in,
                                 AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || !swr_ || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return false;
    }
    swrInRate_ = f->sample_rate;
    swrInFormat_ = f->format;
    swrInChannels_ = f->ch_layout.nb_channels;
    swrInMask_ = mask;
    return true;
}

void JuxFFmpegAudioDecoder::deliver(int64_t pts, double currentTime, const uint8_t** in, int inSamples)
{
    const int capacity = swr_get_out_samples(swr_, inSamples);
    if (capacity <= 0)
        return;
    chunk_.samples.resize(size_t(capacity) * AudioChunk::kChannels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk_.samples.data())};
    const int converted = swr_convert(swr_, out, capacity, in, inSamples);
    if (converted <= 0)
        return;
    chunk_.samples.resize(size_t(converted) * AudioChunk::kChannels);
    chunk_.ptsSeconds = currentTime;
    tailTime_ = currentTime + double(converted) / AudioChunk::kSampleRate;
    if (!delegate_)
        return; // decoded and dropped; the first-frame flag stays
    delegate_(ip_, previewArea_, DecodedAudio{&chunk_, pts, isFirstFrame_, currentTime});
    isFirstFrame_ = false;
}

void JuxFFmpegAudioDecoder::startDecodeAudioDataWithAVPacket(const AVPacket* packet)
{
    if (!codecContext_ || !packet || !packet->data)
        return;
    if (avcodec_send_packet(codecContext_, packet) < 0)
        return;
    const AVRational tb{timeBaseNum_, timeBaseDen_};
    const double currentTime = ticksToSeconds(packet->pts, tb);
    while (avcodec_receive_frame(codecContext_, frame_) == 0) {
        const int64_t pts = int64_t(ticksToSeconds(frame_->pts, tb)); // whole seconds, truncated
        if (ensureResampler(frame_))
            deliver(pts, currentTime, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        av_frame_unref(frame_);
    }
}

void JuxFFmpegAudioDecoder::stopDecoder()
{
    if (swr_ && codecContext_)
        deliver(int64_t(tailTime_), tailTime_, nullptr, 0); // the resampler's tail
    isFirstFrame_ = true;
    freeAllResources();
}

void JuxFFmpegAudioDecoder::freeAllResources()
{
    if (codecContext_) {
        avcodec_send_packet(codecContext_, nullptr);
        avcodec_flush_buffers(codecContext_);
        avcodec_free_context(&codecContext_);
    }
    av_frame_free(&frame_);
    swr_free(&swr_);
}

} // namespace preview
