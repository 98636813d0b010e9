#include "visualizer/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace visualizer {

static std::string averr(int code)
{
    // A full disk in the words the other save messages use.
    if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT) || code == AVERROR(EFBIG))
        return "there is no space left on the disk";
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct MovieWriter::Impl {
    MovieSettings settings;
    fs::path path;
    std::string error;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vstream = nullptr;
    AVStream* astream = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    int swrInRate = 0, swrInChannels = 0;
    AVAudioFifo* fifo = nullptr;
    bool headerWritten = false;
    bool finished = false;
    int64_t firstVideoPts = AV_NOPTS_VALUE;
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    int64_t videoFrames = 0;
    int64_t audioNextPts = AV_NOPTS_VALUE; // in samples of the output rate

    ~Impl() { release(); }

    void release()
    {
        sws_freeContext(sws);
        sws = nullptr;
        swr_free(&swr);
        if (fifo)
            av_audio_fifo_free(fifo);
        fifo = nullptr;
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        av_packet_free(&packet);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (fmt) {
            if (fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
            fmt = nullptr;
        }
    }

    bool fail(const std::string& what)
    {
        if (error.empty())
            error = what;
        return false;
    }

    bool drain(AVCodecContext* enc, AVStream* stream)
    {
        for (;;) {
            int rc = avcodec_receive_packet(enc, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail("encoding failed: " + averr(rc));
            // Give every picture its frame time, so the last one is not shown for no time at all.
            if (enc == venc && packet->duration <= 0)
                packet->duration = av_rescale_q(1, AVRational{1, std::max(1, settings.nominalFrameRate)}, enc->time_base);
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(fmt, packet);
            if (rc < 0)
                return fail("writing " + path.string() + " failed: " + averr(rc));
        }
    }

    bool encode(AVCodecContext* enc, AVStream* stream, AVFrame* frame)
    {
        int rc = avcodec_send_frame(enc, frame);
        if (rc < 0 && rc != AVERROR_EOF)
            return fail("encoding failed: " + averr(rc));
        return drain(enc, stream);
    }

    bool open(const fs::path& p, const MovieSettings& s)
    {
        settings = s;
        path = p;
        settings.width &= ~1; // 4:2:0 needs even sizes
        settings.height &= ~1;
        if (settings.width < 2 || settings.height < 2 || settings.timeBaseDen <= 0)
            return fail("the video size is not valid");
        const char* muxer = s.container == MovieContainer::Mov ? "mov" : "mp4";
        int rc = avformat_alloc_output_context2(&fmt, nullptr, muxer, p.c_str());
        if (rc < 0 || !fmt)
            return fail(std::string("no ") + muxer + " writer: " + averr(rc));

        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264)
            return fail("no H.264 encoder (libx264) in this FFmpeg");
        venc = avcodec_alloc_context3(h264);
        venc->width = settings.width;
        venc->height = settings.height;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->time_base = AVRational{1, settings.timeBaseDen};
        venc->framerate = AVRational{std::max(1, settings.nominalFrameRate), 1};
        venc->bit_rate = settings.videoBitRate;
        venc->gop_size = std::max(1, settings.keyFrameInterval);
        venc->max_b_frames = 0;
        venc->sample_aspect_ratio = AVRational{1, 1};
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(venc->priv_data, "preset", settings.x264Preset.c_str(), 0);
        if ((rc = avcodec_open2(venc, h264, nullptr)) < 0)
            return fail("the H.264 encoder refused the settings: " + averr(rc));
        vstream = avformat_new_stream(fmt, nullptr);
        avcodec_parameters_from_context(vstream->codecpar, venc);
        vstream->time_base = venc->time_base;
        vstream->sample_aspect_ratio = venc->sample_aspect_ratio;

        if (settings.withAudio) {
            const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!aac)
                return fail("no AAC encoder in this FFmpeg");
            aenc = avcodec_alloc_context3(aac);
            aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
            aenc->sample_rate = settings.audioSampleRate;
            av_channel_layout_default(&aenc->ch_layout, 2);
            aenc->bit_rate = int64_t(settings.audioBitRatePerChannel) * 2;
            aenc->time_base = AVRational{1, settings.audioSampleRate};
            if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
                aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if ((rc = avcodec_open2(aenc, aac, nullptr)) < 0)
                return fail("the AAC encoder refused the settings: " + averr(rc));
            astream = avformat_new_stream(fmt, nullptr);
            avcodec_parameters_from_context(astream->codecpar, aenc);
            astream->time_base = aenc->time_base;
            fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, aenc->frame_size > 0 ? aenc->frame_size * 4 : 4096);
            aframe = av_frame_alloc();
        }

        packet = av_packet_alloc();
        vframe = av_frame_alloc();
        vframe->format = AV_PIX_FMT_YUV420P;
        vframe->width = settings.width;
        vframe->height = settings.height;
        if (!packet || !vframe || av_frame_get_buffer(vframe, 0) < 0)
            return fail("out of memory");

        if ((rc = avio_open(&fmt->pb, p.c_str(), AVIO_FLAG_WRITE)) < 0)
            return fail("cannot create " + p.string() + ": " + averr(rc));
        AVDictionary* options = nullptr;
        if (settings.fragmented) {
            av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
            av_dict_set(&options, "frag_duration", "250000", 0); // microseconds
            av_dict_set(&options, "flush_packets", "1", 0);
            // A sound track that gets no sound (no microphone) must not hold the pictures back
            // in the interleaving queue, which waits up to 10 s by default.
            av_dict_set(&options, "max_interleave_delta", "100000", 0);
            // With that short wait a sound packet can be written before the first picture. The
            // muxer's default for fragments shifts every track by the first packet it writes, so
            // a later picture would lie before zero (FFmpeg aborts on that): no shift is made, and
            // no packet is ever below zero (pictures start at zero, sound past the encoder's priming).
            av_dict_set(&options, "avoid_negative_ts", "make_non_negative", 0);
        }
        rc = avformat_write_header(fmt, &options);
        av_dict_free(&options);
        if (rc < 0) {
            fail("cannot write the header of " + p.string() + ": " + averr(rc));
            return false;
        }
        headerWritten = true;
        return true;
    }

    static AVPixelFormat avLayout(PixelLayout l)
    {
        switch (l) {
        case PixelLayout::BGRA: return AV_PIX_FMT_BGRA;
        case PixelLayout::BGR: return AV_PIX_FMT_BGR24;
        case PixelLayout::RGBA: return AV_PIX_FMT_RGBA;
        case PixelLayout::RGB: return AV_PIX_FMT_RGB24;
        }
        return AV_PIX_FMT_BGRA;
    }

    bool writeVideo(const uint8_t* pixels, int w, int h, int stride, PixelLayout layout, int64_t pts)
    {
        if (!headerWritten || finished)
            return fail("the movie is not open");
        if (!pixels || w <= 0 || h <= 0)
            return fail("an empty picture was given");
        if (lastVideoPts != AV_NOPTS_VALUE && pts <= lastVideoPts)
            return true; // not after the last frame: dropped
        sws = sws_getCachedContext(sws, w, h, avLayout(layout), settings.width, settings.height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return fail("the picture cannot be converted");
        int rc = av_frame_make_writable(vframe);
        if (rc < 0)
            return fail("out of memory");
        const uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
        const int srcStride[4] = {stride, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, h, vframe->data, vframe->linesize);
        if (firstVideoPts == AV_NOPTS_VALUE)
            firstVideoPts = pts;
        lastVideoPts = pts;
        vframe->pts = pts - firstVideoPts; // the file starts at the first picture
        ++videoFrames;
        return encode(venc, vstream, vframe);
    }

    bool pumpAudio(bool flushAll)
    {
        const int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (flushAll && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo));
            av_frame_unref(aframe);
            aframe->format = AV_SAMPLE_FMT_FLTP;
            aframe->nb_samples = n;
            aframe->sample_rate = aenc->sample_rate;
            av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
            if (av_frame_get_buffer(aframe, 0) < 0)
                return fail("out of memory");
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), n);
            aframe->pts = audioNextPts;
            audioNextPts += n;
            if (!encode(aenc, astream, aframe))
                return false;
        }
        return true;
    }

    bool writeSilence(int64_t samples)
    {
        const int chunk = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        std::vector<float> zeros(size_t(chunk), 0.0f);
        void* planes[2] = {zeros.data(), zeros.data()};
        while (samples > 0) {
            const int n = int(std::min<int64_t>(samples, chunk));
            if (av_audio_fifo_write(fifo, planes, n) < n)
                return fail("out of memory");
            samples -= n;
            if (!pumpAudio(false))
                return false;
        }
        return true;
    }

    bool writeAudio(const int16_t* samples, int frames, int channels, int rate, int64_t pts)
    {
        if (!headerWritten || finished)
            return fail("the movie is not open");
        if (!aenc || frames <= 0)
            return true;
        if (channels < 1 || channels > 2 || rate <= 0 || !samples)
            return fail("sound of this form cannot be recorded");
        if (firstVideoPts == AV_NOPTS_VALUE)
            return true; // sound before the first picture is not in the file
        int skip = 0;
        int64_t silence = 0;
        if (audioNextPts == AV_NOPTS_VALUE) {
            // The track begins with the first picture. Sound from before it is cut; sound that
            // began after it (a microphone slow to open) is preceded by silence: the file's
            // index is written ahead, so a track cannot start late, and a late start would
            // play the sound early, out of step with the pictures.
            const int64_t offsetUs = av_rescale_q(pts - firstVideoPts, AVRational{1, settings.timeBaseDen}, AVRational{1, 1000000});
            if (offsetUs < 0)
                skip = int(std::min<int64_t>(frames, av_rescale(-offsetUs, rate, 1000000)));
            else
                silence = av_rescale(offsetUs, aenc->sample_rate, 1000000);
            if (skip >= frames)
                return true;
            // The encoder's priming samples come first and are dropped by players.
            audioNextPts = aenc->initial_padding;
        }
        if (silence > 0 && !writeSilence(silence))
            return false;
        if (!swr || swrInRate != rate || swrInChannels != channels) {
            swr_free(&swr);
            AVChannelLayout in;
            av_channel_layout_default(&in, channels);
            int rc = swr_alloc_set_opts2(&swr, &aenc->ch_layout, AV_SAMPLE_FMT_FLTP, aenc->sample_rate, &in, AV_SAMPLE_FMT_S16,
                                         rate, 0, nullptr);
            if (rc < 0 || swr_init(swr) < 0)
                return fail("the sound cannot be converted");
            swrInRate = rate;
            swrInChannels = channels;
        }
        const int inFrames = frames - skip;
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples + size_t(skip) * size_t(channels))};
        const int outMax = swr_get_out_samples(swr, inFrames);
        uint8_t** out = nullptr;
        if (av_samples_alloc_array_and_samples(&out, nullptr, 2, std::max(1, outMax), AV_SAMPLE_FMT_FLTP, 0) < 0)
            return fail("out of memory");
        const int got = swr_convert(swr, out, outMax, in, inFrames);
        bool ok = true;
        if (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), got) < got)
            ok = fail("out of memory");
        av_freep(&out[0]);
        av_freep(&out);
        return ok && pumpAudio(false);
    }

    bool finish()
    {
        if (!headerWritten || finished)
            return fail("the movie is not open");
        finished = true;
        bool ok = error.empty();
        if (aenc && audioNextPts != AV_NOPTS_VALUE) {
            ok = pumpAudio(true) && ok;
        }
        ok = encode(venc, vstream, nullptr) && ok;
        if (aenc)
            ok = encode(aenc, astream, nullptr) && ok;
        int rc = av_write_trailer(fmt);
        if (rc < 0)
            ok = fail("cannot finish " + path.string() + ": " + averr(rc));
        rc = avio_closep(&fmt->pb);
        if (rc < 0)
            ok = fail("cannot close " + path.string() + ": " + averr(rc));
        if (videoFrames == 0)
            ok = fail("no picture was recorded");
        return ok;
    }
};

MovieWriter::MovieWriter() : d(std::make_unique<Impl>()) {}

// An unfinished file is closed as it stands and kept: it is what a failed recording leaves.
MovieWriter::~MovieWriter() = default;

bool MovieWriter::open(const fs::path& path, const MovieSettings& settings)
{
    if (d->fmt)
        return d->fail("the writer is already in use");
    if (d->open(path, settings))
        return true;
    const bool created = d->fmt && d->fmt->pb;
    d->release();
    if (created) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    return false;
}

bool MovieWriter::writeVideo(const uint8_t* pixels, int width, int height, int stride, PixelLayout layout, int64_t pts)
{
    return d->writeVideo(pixels, width, height, stride, layout, pts);
}

bool MovieWriter::writeAudio(const int16_t* samples, int frames, int channels, int sampleRate, int64_t pts)
{
    return d->writeAudio(samples, frames, channels, sampleRate, pts);
}

bool MovieWriter::finish() { return d->finish(); }
bool MovieWriter::isOpen() const { return d->headerWritten && !d->finished; }
int64_t MovieWriter::videoFramesWritten() const { return d->videoFrames; }
const std::string& MovieWriter::error() const { return d->error; }
const fs::path& MovieWriter::path() const { return d->path; }

} // namespace visualizer
