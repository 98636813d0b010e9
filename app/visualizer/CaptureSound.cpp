#include "visualizer/CaptureSound.h"

#include "platform/DispatchQueue.h"
#include "preview/AudioQueuePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdio>

namespace fs = std::filesystem;

namespace visualizer {

std::vector<int16_t> decodeSoundFile(const fs::path& path, double maxSeconds, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why + ": " + path.string();
        return std::vector<int16_t>{};
    };
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return fail("the sound file cannot be opened");
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> fmtGuard(&fmt, avformat_close_input);
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return fail("the sound file cannot be read");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return fail("the sound file has no sound");
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> decGuard(&dec, avcodec_free_context);
    if (!dec || avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
        return fail("the sound file's codec cannot be opened");
    if (dec->sample_rate <= 0 || dec->ch_layout.nb_channels <= 0)
        return fail("the sound file has no valid format");

    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 48000, &dec->ch_layout, dec->sample_fmt, dec->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return fail("the sound cannot be converted");
    }
    std::unique_ptr<SwrContext*, void (*)(SwrContext**)> swrGuard(&swr, swr_free);

    const size_t maxFrames = size_t(maxSeconds * 48000);
    std::vector<int16_t> out;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::unique_ptr<AVPacket*, void (*)(AVPacket**)> pktGuard(&pkt, av_packet_free);
    std::unique_ptr<AVFrame*, void (*)(AVFrame**)> frameGuard(&frame, av_frame_free);
    if (!pkt || !frame)
        return fail("no memory for the sound");
    auto convert = [&](const uint8_t** in, int inFrames) {
        const int room = swr_get_out_samples(swr, inFrames);
        if (room <= 0)
            return;
        std::vector<int16_t> block(size_t(room) * 2);
        uint8_t* dst = reinterpret_cast<uint8_t*>(block.data());
        const int got = swr_convert(swr, &dst, room, in, inFrames);
        if (got > 0)
            out.insert(out.end(), block.begin(), block.begin() + long(got) * 2);
    };
    bool full = false;
    auto drainDecoder = [&] {
        while (!full && avcodec_receive_frame(dec, frame) == 0) {
            convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            full = out.size() / 2 >= maxFrames;
        }
    };
    while (!full && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0)
            drainDecoder();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drainDecoder();
    convert(nullptr, 0); // what the resampler still holds
    if (out.size() / 2 > maxFrames)
        out.resize(maxFrames * 2);
    if (out.empty())
        return fail("the sound file holds no samples");
    return out;
}

CaptureSound::CaptureSound(fs::path file)
    : file_(std::move(file)), queue_(std::make_unique<platform::DispatchQueue>("CaptureSoundQueue"))
{
}

CaptureSound::~CaptureSound()
{
    queue_.reset(); // plays what was asked, then stops
    if (player_) {
        player_->stopAudioPlayer();
        player_->freeAudioPlayer();
    }
}

void CaptureSound::play()
{
    queue_->async([this] { playNow(); });
}

bool CaptureSound::drain(int milliseconds) { return queue_->drain(std::chrono::milliseconds(milliseconds)); }

size_t CaptureSound::samplesPlayed() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

void CaptureSound::playNow()
{
    if (!loaded_) {
        loaded_ = true;
        pcm_ = decodeSoundFile(file_, 5.0, &error_);
        if (pcm_.empty()) {
            std::fprintf(stderr, "<* capture sound: %s *>\n", error_.c_str());
            return;
        }
        player_ = std::make_unique<preview::JuxAudioQueuePlayer>(0);
        preview::AudioStreamDescription format; // 48 kHz stereo 16-bit
        const int32_t buffer = preview::JuxAudioQueuePlayer::computeRecordBufferSizeFrom(format, 0.02f);
        if (!player_->configureAudioPlayerWithAudioFormat(format, buffer)) {
            player_.reset();
            return;
        }
        player_->startAudioPlayer();
    }
    if (!player_ || pcm_.empty())
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm_.data());
    const size_t total = pcm_.size() * sizeof(int16_t);
    size_t done = 0;
    // A full pool drops the rest of the sound rather than waiting.
    while (done < total) {
        const size_t n = std::min<size_t>(total - done, preview::JuxCustomQueueProcess::kNodeBytes);
        if (!player_->audioBufferQueue().appendPcm(bytes + done, n))
            break;
        done += n;
    }
    std::lock_guard lock(mutex_);
    played_ += done / sizeof(int16_t);
}

} // namespace visualizer
