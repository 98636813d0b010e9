#include "preview/WifiStream.h"

#include <cstdio>

extern "C" {
#include <libavcodec/packet.h>
}

namespace preview {

std::string wifiStreamPath(const std::string& address) { return "rtsp://" + address + "/video1.sdp"; }

bool KeyFrameGate::pass(int flags)
{
    if (!open_ && flags == AV_PKT_FLAG_KEY)
        open_ = true;
    return open_;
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
    Session* raw = s.get();
    handler->startParseGetAVPackeWithCompletionHandler([this, raw, audioIndex](bool isVideo, bool isFinish, const AVPacket* packet) {
        if (isFinish) {
            raw->gate.reset();
            raw->video->stopDecoder();
            raw->audio->stopDecoder();
            if (hooks_.streamEnded)
                hooks_.streamEnded();
            return;
        }
        if (isVideo) {
            if (!raw->gate.pass(packet->flags))
                return; // nothing reaches the decoder before the first key frame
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
