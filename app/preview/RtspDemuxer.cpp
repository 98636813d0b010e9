#include "preview/RtspDemuxer.h"

#include "preview/StreamRules.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace preview {

namespace {

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void logLine(int set, const char* fmt, auto... args)
{
    if (set != 1 && std::string_view(fmt).starts_with("< fps"))
        return; // only set 1 writes the frame-rate lines
    std::fprintf(stderr, fmt, args...);
    std::fputc('\n', stderr);
}

} // namespace

int lastStreamOfType(const std::vector<int>& mediaTypes, int wanted)
{
    int found = -1;
    for (size_t i = 0; i < mediaTypes.size(); ++i)
        if (mediaTypes[i] == wanted)
            found = int(i);
    return found;
}

JuxAVParseHandler::JuxAVParseHandler(int set) : set_(set) {}

JuxAVParseHandler::~JuxAVParseHandler()
{
    stopParse();
    queue_.reset(); // joins the read loop, which frees the stream
    freeAllResources();
}

double JuxAVParseHandler::getCurrentTimestamp() { return double(av_gettime_relative()) / 1e6; }

int JuxAVParseHandler::interrupt(void* opaque)
{
    auto* self = static_cast<JuxAVParseHandler*>(opaque);
    if (self->cancelled_ || self->isStopParse_)
        return 1;
    const int64_t deadline = self->deadlineNs_;
    return deadline && nowNs() > deadline ? 1 : 0;
}

void JuxAVParseHandler::armDeadline(std::chrono::milliseconds bound)
{
    deadlineNs_ = nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(bound).count();
}

void JuxAVParseHandler::cancel() { cancelled_ = true; }

bool JuxAVParseHandler::initWithPath(const std::string& path, const DemuxerOptions& options)
{
    options_ = options;
    for (int attempt = 0; attempt < std::max(1, options_.attempts) && !cancelled_; ++attempt) {
        freeAllResources(); // a failed preparation may have left its context open
        // A stream probe broken off by a cancel ends early yet may succeed with what it read: a
        // cancelled opening fails all the same, or its stream would run for a start given up.
        if (prepareParseWithPath1(path) && !cancelled_)
            return true;
    }
    freeAllResources();
    if (cancelled_)
        lastError_ = "opening was cancelled";
    return false;
}

AVFormatContext* JuxAVParseHandler::createFormatContextbyFilePath(const std::string& path)
{
    if (path.empty())
        return nullptr;
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        return nullptr;
    ctx->interrupt_callback.callback = &JuxAVParseHandler::interrupt;
    ctx->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", "tcp", 0);
    // Socket time-out in microseconds: a camera that stops answering does not block forever.
    av_dict_set_int(&opts, "timeout", int64_t(options_.attemptTimeout.count()) * 1000, 0);
    armDeadline(options_.attemptTimeout);
    int rc = avformat_open_input(&ctx, path.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        char msg[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, msg, sizeof msg);
        lastError_ = "cannot open " + path + ": " + msg;
        if (ctx)
            avformat_free_context(ctx);
        return nullptr;
    }
    rc = avformat_find_stream_info(ctx, nullptr);
    if (rc < 0) {
        lastError_ = "no stream information in " + path;
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

bool JuxAVParseHandler::prepareParseWithPath1(const std::string& path)
{
    formatContext_ = createFormatContextbyFilePath(path);
    if (!formatContext_)
        return false;
    std::vector<int> types;
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i)
        types.push_back(formatContext_->streams[i]->codecpar->codec_type);

    videoStreamIndex_ = lastStreamOfType(types, AVMEDIA_TYPE_VIDEO);
    if (videoStreamIndex_ < 0) {
        lastError_ = "the stream has no video";
        logLine(set_, "< Not support the video stream >");
        return false;
    }
    AVStream* vs = formatContext_->streams[videoStreamIndex_];
    videoWidth_ = vs->codecpar->width;
    videoHeight_ = vs->codecpar->height;
    const AVRational tb = vs->time_base;
    logLine(set_, "< fps-0 (%d, %d, %f) >", tb.den, tb.num, tb.den ? double(tb.num) / tb.den : 0.0);
    videoFps_ = streamFrameRate(tb, vs->avg_frame_rate, vs->r_frame_rate);
    logLine(set_, "< video index:%d, width:%d, height:%d, fps:%d >", videoStreamIndex_, videoWidth_, videoHeight_, videoFps_);
    if (!isSupportedVideo(vs->codecpar->codec_id, videoWidth_, videoHeight_, videoFps_)) {
        lastError_ = "video stream not supported";
        logLine(set_, "< Not support the video stream >");
        return false;
    }

    audioStreamIndex_ = lastStreamOfType(types, AVMEDIA_TYPE_AUDIO);
    logLine(set_, "< audio index:%d >", audioStreamIndex_);
    if (audioStreamIndex_ >= 0 && !isSupportedAudio(formatContext_->streams[audioStreamIndex_]->codecpar->codec_id)) {
        logLine(set_, "< Not support the audio stream >");
        if (options_.requireAudio) {
            lastError_ = "audio stream not supported";
            return false;
        }
        audioStreamIndex_ = -1; // play the picture without sound
    } else if (audioStreamIndex_ < 0 && options_.requireAudio) {
        lastError_ = "the stream has no audio";
        return false;
    }
    return true;
}

void JuxAVParseHandler::stopParse() { isStopParse_ = true; }

bool JuxAVParseHandler::waitUntilFinished(std::chrono::milliseconds bound)
{
    std::unique_lock lock(doneMutex_);
    return doneCv_.wait_for(lock, bound, [&] { return !running_; });
}

void JuxAVParseHandler::finished()
{
    freeAllResources();
    {
        std::lock_guard lock(doneMutex_);
        running_ = false;
    }
    doneCv_.notify_all();
}

void JuxAVParseHandler::startParseGetAVPackeWithCompletionHandler(PacketBlock block)
{
    isStopParse_ = false;
    {
        std::lock_guard lock(doneMutex_);
        running_ = true;
    }
    queue_ = std::make_unique<platform::DispatchQueue>("parse_queue" + std::to_string(set_));
    queue_->async([this, block = std::move(block)] { packetLoop(block); });
}

void JuxAVParseHandler::startParseWithCompletionHandler(RecordBlock block)
{
    isStopParse_ = false;
    {
        std::lock_guard lock(doneMutex_);
        running_ = true;
    }
    queue_ = std::make_unique<platform::DispatchQueue>("parse_queue" + std::to_string(set_));
    queue_->async([this, block = std::move(block)] { recordLoop(block); });
}

void JuxAVParseHandler::packetLoop(PacketBlock block)
{
    AVPacket* packet = av_packet_alloc();
    while (packet && !isStopParse_ && formatContext_) {
        armDeadline(options_.readTimeout);
        const int rc = av_read_frame(formatContext_, packet);
        if (isStopParse_ && rc >= 0) {
            // A read already under way when the stop came is still delivered.
            block(packet->stream_index == videoStreamIndex_, false, packet);
            av_packet_unref(packet);
            break;
        }
        if (isStopParse_)
            break; // stopped: no finishing call
        if (rc < 0 || packet->size < 0) {
            isStopParse_ = true;
            block(true, true, packet);
            break;
        }
        block(packet->stream_index == videoStreamIndex_, false, packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    finished();
}

void JuxAVParseHandler::recordLoop(RecordBlock block)
{
    AVPacket* packet = av_packet_alloc();
    AVStream* vs = formatContext_ ? formatContext_->streams[videoStreamIndex_] : nullptr;
    const int32_t fps = vs ? streamFrameRate(vs->time_base, vs->avg_frame_rate, vs->r_frame_rate) : 0;
    std::vector<uint8_t> parameterSets;
    while (packet && vs && !isStopParse_ && formatContext_) {
        armDeadline(options_.readTimeout);
        if (av_read_frame(formatContext_, packet) < 0) {
            if (!isStopParse_)
                block(true, true, nullptr, nullptr);
            break;
        }
        if (packet->stream_index == videoStreamIndex_) {
            if (const AVDictionaryEntry* rot = av_dict_get(vs->metadata, "rotate", nullptr, 0)) {
                const int r = std::atoi(rot->value);
                if (r == 90 || r == 180 || r == 270)
                    break; // rotated streams are not read in this mode
            }
            const AVCodecID id = vs->codecpar->codec_id;
            if (id != AV_CODEC_ID_H264 && id != AV_CODEC_ID_HEVC)
                break;
            if (!bitFilterContext_) {
                const AVBitStreamFilter* f = av_bsf_get_by_name(id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb" : "h264_mp4toannexb");
                if (!f || av_bsf_alloc(f, &bitFilterContext_) < 0)
                    break;
                avcodec_parameters_copy(bitFilterContext_->par_in, vs->codecpar);
                bitFilterContext_->time_base_in = vs->time_base;
                if (av_bsf_init(bitFilterContext_) < 0)
                    break;
                // The parameter sets in start-code form, as the filter puts them out.
                const AVCodecParameters* out = bitFilterContext_->par_out;
                parameterSets.assign(out->extradata, out->extradata + out->extradata_size);
            }
            JuxParseVideoDataInfo info;
            info.data = packet->data;
            info.dataSize = packet->size;
            info.parameterSets = parameterSets.empty() ? nullptr : parameterSets.data();
            info.parameterSetsSize = int32_t(parameterSets.size());
            info.ptsSeconds = ticksToSeconds(packet->pts, vs->time_base);
            info.fps = fps;
            info.ptsUs = ticksToMicroseconds(packet->pts, vs->time_base);
            info.dtsUs = packet->dts == AV_NOPTS_VALUE ? INT64_MIN : av_rescale_q(packet->dts, vs->time_base, AVRational{1, 1000}) * 1000;
            info.codecKind = id == AV_CODEC_ID_HEVC ? 1 : 0;
            block(true, false, &info, nullptr);
        } else if (packet->stream_index == audioStreamIndex_) {
            AVStream* as = formatContext_->streams[audioStreamIndex_];
            JuxParseAudioDataInfo info;
            info.data = packet->data;
            info.dataSize = packet->size;
            info.channels = as->codecpar->ch_layout.nb_channels;
            info.sampleRate = as->codecpar->sample_rate;
            info.ptsSeconds = ticksToSeconds(packet->pts, as->time_base);
            block(false, false, nullptr, &info);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    finished();
}

void JuxAVParseHandler::freeAllResources()
{
    if (formatContext_)
        avformat_close_input(&formatContext_);
    if (bitFilterContext_)
        av_bsf_free(&bitFilterContext_);
}

} // namespace preview
