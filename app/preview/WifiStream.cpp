#include "preview/WifiStream.h"

#include <cstdio>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

namespace preview {

std::string wifiStreamPath(const std::string& address) { return "rtsp://" + address + "/video1.sdp"; }

bool startsPicture(const uint8_t* data, int size, bool hevc)
{
    if (!data)
        return true;
    for (int i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int unit = i + 3; // the unit's header
        if (hevc) {
            if (unit + 2 >= size)
                break;
            if (((data[unit] >> 1) & 0x3f) <= 31) // a slice segment
                return (data[unit + 2] & 0x80) != 0;
        } else {
            if (unit + 1 >= size)
                break;
            const int type = data[unit] & 0x1f;
            if (type >= 1 && type <= 5) // a slice: first_mb_in_slice, ue(v), is 0 when its first bit is 1
                return (data[unit + 1] & 0x80) != 0;
        }
        i = unit;
    }
    return true;
}

bool KeyFrameGate::pass(int flags, const uint8_t* data, int size, bool hevc)
{
    if (!open_ && flags == AV_PKT_FLAG_KEY && startsPicture(data, size, hevc))
        open_ = true;
    return open_;
}

bool KeyFrameGate::admit(bool keyPicture, bool broken)
{
    if (broken) {
        open_ = false;
        clean_ = false;
        return false;
    }
    if (keyPicture)
        clean_ = true;
    return clean_;
}

struct WifiStream::Session {
    std::shared_ptr<JuxAVParseHandler> handler;
    std::shared_ptr<JuxFFmpegVideoDecoder> video;
    std::shared_ptr<JuxFFmpegAudioDecoder> audio;
    KeyFrameGate gate; // touched only on the read queue
    std::string address;
};

WifiStream::WifiStream(int set, WifiStreamHooks hooks, HardwareDecoding hw) : set_(set), hooks_(std::move(hooks)), hw_(hw) {}

WifiStream::~WifiStream() { stopWifiParseHandlerRunning(); }

std::string WifiStream::address() const
{
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    return address_;
}

void WifiStream::cancelStart()
{
    std::lock_guard lock(mutex_);
    if (opening_)
        opening_->cancel();
}

bool WifiStream::startWifiParseHandlerRunning(const std::string& address, const DemuxerOptions& options)
{
    stopWifiParseHandlerRunning();
    {
        std::lock_guard lock(mutex_);
        address_ = address;
    }
    auto handler = std::make_shared<JuxAVParseHandler>(set_);
    {
        std::lock_guard lock(mutex_);
        opening_ = handler;
    }
    const bool opened = handler->initWithPath(wifiStreamPath(address), options);
    {
        std::lock_guard lock(mutex_);
        opening_.reset();
    }
    if (!opened) {
        lastError_ = handler->lastError();
        std::fprintf(stderr, "< cannot open the camera stream at %s: %s >\n", address.c_str(), lastError_.c_str());
        return false;
    }

    auto s = std::make_shared<Session>();
    s->handler = handler;
    s->address = address;
    s->video = std::make_shared<JuxFFmpegVideoDecoder>(handler->getFormatContext(), handler->getVideoStreamIndex(), hw_);
    s->video->setDeviceIP(address, set_);
    Session* session = s.get();
    // Runs on the read queue, as the decoder does.
    s->video->setPictureCheck([session](bool key, bool broken) { return session->gate.admit(key, broken); });
    s->audio = std::make_shared<JuxFFmpegAudioDecoder>(handler->getFormatContext(), handler->getAudioStreamIndex());
    s->audio->setDeviceIP(address, set_);
    width_ = handler->videoWidth();
    height_ = handler->videoHeight();
    hasAudio_ = s->audio->isOpen();
    hardware_ = s->video->isHardware();

    // Pictures and sound of this session only: after a switch, its address is no longer the
    // chosen one and nothing of it is shown or recorded.
    s->video->setDelegate([this, set = set_](const std::string& ip, int area, FramePtr frame) {
        if (!frame) {
            std::fprintf(stderr, "< empty sample buffer >\n");
            return;
        }
        if (ip != this->address())
            return;
        if (area == set && hooks_.showFrame)
            hooks_.showFrame(frame);
        if (hooks_.isRecording && hooks_.isRecording() && hooks_.recordVideo)
            hooks_.recordVideo(frame);
    });
    s->audio->setDelegate([this](const std::string& ip, int, const DecodedAudio& audio) {
        if (ip == this->address() && hooks_.isRecording && hooks_.isRecording() && hooks_.recordAudio)
            hooks_.recordAudio(audio);
    });

    const int audioIndex = handler->getAudioStreamIndex();
    const AVFormatContext* format = handler->getFormatContext();
    const int videoIndex = handler->getVideoStreamIndex();
    const bool hevc = format && videoIndex >= 0 && unsigned(videoIndex) < format->nb_streams &&
                      format->streams[videoIndex]->codecpar->codec_id == AV_CODEC_ID_HEVC;
    Session* raw = s.get();
    handler->startParseGetAVPackeWithCompletionHandler([this, raw, audioIndex, hevc](bool isVideo, bool isFinish,
                                                                                     const AVPacket* packet) {
        if (isFinish) {
            raw->gate.reset();
            raw->video->stopDecoder();
            raw->audio->stopDecoder();
            if (hooks_.streamEnded)
                hooks_.streamEnded();
            return;
        }
        if (isVideo) {
            if (!raw->gate.pass(packet->flags, packet->data, packet->size, hevc))
                return; // nothing reaches the decoder before the first whole key frame
            raw->video->startDecodeVideoDataWithAVPacket(packet);
            running_ = true;
        } else if (packet->stream_index == audioIndex) {
            raw->audio->startDecodeAudioDataWithAVPacket(packet);
        }
    });
    std::lock_guard lock(mutex_);
    session_ = std::move(s);
    std::fprintf(stderr, "<* ***** *>\n");
    return true;
}

void WifiStream::stopWifiParseHandlerRunning()
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        s = std::move(session_);
        address_.clear();
    }
    if (!s) {
        running_ = false;
        return;
    }
    s->handler->stopParse();
    // The interrupt callback breaks off a waiting read, so the loop ends promptly.
    if (!s->handler->waitUntilFinished(std::chrono::seconds(10)))
        std::fprintf(stderr, "< the stream's read loop did not end in time >\n");
    s->handler.reset(); // joins the read queue: the decoders are idle from here on
    s->video.reset();
    s->audio.reset();
    running_ = false;
}

} // namespace preview
