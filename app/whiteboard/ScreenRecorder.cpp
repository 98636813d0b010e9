#include "whiteboard/ScreenRecorder.h"

#include "whiteboard/PipeWireScreen.h"
#include "whiteboard/ScreenCastPortal.h"

#include "core/Log.h"
#include "platform/LocalizedStrings.h"
#include "visualizer/Microphone.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <X11/Xlib.h>

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace whiteboard {
namespace {

std::string displayName(const std::string& display)
{
    if (!display.empty())
        return display;
    const char* env = std::getenv("DISPLAY");
    return env ? env : "";
}

std::string averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Bits per second for H.264 of a screen: about 0.1 bit a pixel at the frame rate, at least 1 Mb/s.
int64_t defaultBitRate(int w, int h, int fps) { return std::max<int64_t>(1000000, int64_t(w) * h * fps / 10); }

} // namespace

ScreenArea screenSize(const std::string& display)
{
    const std::string name = displayName(display);
    Display* dpy = name.empty() ? nullptr : XOpenDisplay(name.c_str());
    if (!dpy)
        return {};
    const int screen = DefaultScreen(dpy);
    ScreenArea a{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
    XCloseDisplay(dpy);
    return a;
}

std::string screenUnreadableReason(const std::string& display)
{
    const std::string name = displayName(display);
    // The desktop is asked for the screen when recording starts.
    if (screenNeedsPortal(display))
        return {};
    if (name.empty())
        return platform::tr("The screen cannot be recorded: there is no X display.");
    Display* dpy = XOpenDisplay(name.c_str());
    if (!dpy)
        return platform::tr("The screen cannot be recorded: the X display cannot be opened.");
    XCloseDisplay(dpy);
    return {};
}

QImage sharedScreenPicture(std::string* why, const std::string& portalBus)
{
    ScreenCastPortal portal(portalBus);
    return sharedScreenPicture(portal, why);
}

QImage sharedScreenPicture(ScreenCastPortal& portal, std::string* why)
{
    const PortalOutcome outcome = portal.request();
    if (outcome.status != PortalStatus::Granted) {
        *why = outcome.message;
        return {};
    }
    std::mutex mutex;
    std::condition_variable came;
    QImage picture;
    std::string failure;
    PipeWireScreen screen;
    auto frame = [&](const uint8_t* pixels, int w, int h, int stride, visualizer::PixelLayout layout) {
        std::lock_guard lock(mutex);
        if (!picture.isNull())
            return;
        // BGRx in memory is Qt's RGB32 on this little-endian machine; RGBx is RGBX8888.
        const QImage view(pixels, w, h, stride,
                          layout == visualizer::PixelLayout::RGBA ? QImage::Format_RGBX8888 : QImage::Format_RGB32);
        picture = view.convertToFormat(QImage::Format_RGB32);
        came.notify_all();
    };
    auto failed = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        failure = text;
        came.notify_all();
    };
    if (!screen.open(portal.takePipeWireFd(), portal.node(), frame, failed)) {
        *why = screen.error();
        return {};
    }
    {
        std::unique_lock lock(mutex);
        came.wait_for(lock, std::chrono::seconds(5), [&] { return !picture.isNull() || !failure.empty(); });
    }
    screen.close();
    std::lock_guard lock(mutex);
    if (picture.isNull())
        *why = failure.empty() ? platform::tr("The shared screen gave no picture.") : failure;
    return picture;
}

struct ScreenRecorder::Impl {
    ScreenRecordingRequest request;
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr; // x11grab's raw video, with its size and layout
    std::mutex writerMutex;
    visualizer::MovieWriter writer;
    visualizer::Microphone microphone;
    int64_t firstPts = -1;
    std::atomic<int64_t> lastPts{0};
    std::atomic<int64_t> frames{0};
    int64_t startMicros = 0;
    // A shared screen: the portal's session lives as long as the recording.
    std::unique_ptr<ScreenCastPortal> portal;
    std::unique_ptr<PipeWireScreen> shared;
    std::atomic<bool> writerReady{false};
    std::atomic<bool> failureTold{false};

    ~Impl()
    {
        shared.reset(); // its thread ends before the writer goes
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
};

ScreenRecorder::ScreenRecorder() : d(std::make_unique<Impl>()) {}

ScreenRecorder::~ScreenRecorder()
{
    if (running_)
        stop();
}

int64_t ScreenRecorder::seconds() const { return d->lastPts / 1000000; }
int64_t ScreenRecorder::framesWritten() const { return d->frames; }

bool ScreenRecorder::start(const ScreenRecordingRequest& request)
{
    error_.clear();
    warning_.clear();
    if (running_) {
        error_ = "already recording";
        return false;
    }
    if (asked_) {
        asked_ = false;
        return startShared(request);
    }
    d = std::make_unique<Impl>();
    d->request = request;
    if (screenNeedsPortal(request.display))
        return askForSharedScreen(request) && startShared(request);
    error_ = screenUnreadableReason(request.display);
    if (!error_.empty())
        return false;
    ScreenArea area = request.area;
    if (area.width <= 0 || area.height <= 0)
        area = screenSize(request.display);
    // H.264 in 4:2:0 wants even sizes.
    area.width &= ~1;
    area.height &= ~1;
    if (area.width <= 0 || area.height <= 0) {
        error_ = platform::tr("The screen cannot be recorded: the area to record is empty.");
        return false;
    }

    avdevice_register_all();
    const AVInputFormat* grab = av_find_input_format("x11grab");
    if (!grab) {
        error_ = platform::tr("The screen cannot be recorded: screen capture is not available.");
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_size", (std::to_string(area.width) + "x" + std::to_string(area.height)).c_str(), 0);
    av_dict_set(&options, "framerate", std::to_string(request.frameRate).c_str(), 0);
    av_dict_set(&options, "draw_mouse", "1", 0);
    const std::string url =
        displayName(request.display) + "+" + std::to_string(area.x) + "," + std::to_string(area.y);
    const int rc = avformat_open_input(&d->input, url.c_str(), grab, &options);
    av_dict_free(&options);
    if (rc < 0) {
        platformLog("< x11grab " + url + ": " + averror(rc) + " >");
        error_ = platform::tr("The screen cannot be recorded: the screen cannot be read.") + " (" + averror(rc) + ")";
        return false;
    }
    if (avformat_find_stream_info(d->input, nullptr) < 0 || d->input->nb_streams < 1) {
        error_ = platform::tr("The screen cannot be recorded: the screen cannot be read.");
        return false;
    }
    const AVCodecParameters* par = d->input->streams[0]->codecpar;
    if (par->codec_id != AV_CODEC_ID_RAWVIDEO || (par->format != AV_PIX_FMT_BGR0 && par->format != AV_PIX_FMT_BGRA)) {
        error_ = platform::tr("The screen cannot be recorded: the screen's pixel layout is not supported.");
        return false;
    }

    if (!startWriterAndMicrophone(request, par->width, par->height))
        return false;
    running_ = true;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

bool ScreenRecorder::askForSharedScreen(const ScreenRecordingRequest& request)
{
    error_.clear();
    if (running_) {
        error_ = "already recording";
        return false;
    }
    auto portal = std::make_unique<ScreenCastPortal>(request.portalBus);
    {
        std::lock_guard lock(askMutex_);
        if (askCancelled_) {
            error_ = platform::tr("The screen cannot be recorded.") + " " + platform::tr("Sharing the screen was cancelled.");
            return false;
        }
        d = std::make_unique<Impl>();
        d->request = request;
        d->portal = std::move(portal);
    }
    const PortalOutcome outcome = d->portal->request();
    auto forget = [this] {
        std::lock_guard lock(askMutex_);
        d->shared.reset();
        d->portal.reset();
    };
    if (outcome.status != PortalStatus::Granted) {
        error_ = platform::tr("The screen cannot be recorded.") + " " + outcome.message;
        forget();
        return false;
    }
    d->shared = std::make_unique<PipeWireScreen>();
    Impl* impl = d.get();
    auto frame = [this, impl](const uint8_t* pixels, int w, int h, int stride, visualizer::PixelLayout layout) {
        if (!impl->writerReady || stopping_)
            return;
        const int64_t pts = visualizer::monotonicMicros() - impl->startMicros;
        std::lock_guard lock(impl->writerMutex);
        if (!impl->writer.writeVideo(pixels, w, h, stride, layout, pts)) {
            if (!impl->failureTold.exchange(true) && onFailure)
                onFailure(platform::tr("The recording file cannot be written.") + " " + impl->writer.error());
            return;
        }
        impl->lastPts = pts;
        ++impl->frames;
    };
    auto failure = [this, impl](const std::string& why) {
        if (!stopping_ && !impl->failureTold.exchange(true) && onFailure)
            onFailure(why);
    };
    if (!d->shared->open(d->portal->takePipeWireFd(), d->portal->node(), frame, failure)) {
        error_ = platform::tr("The screen cannot be recorded.") + " " + d->shared->error();
        forget();
        return false;
    }
    asked_ = true;
    return true;
}

void ScreenRecorder::cancelAsking()
{
    std::lock_guard lock(askMutex_);
    askCancelled_ = true;
    if (d && d->portal)
        d->portal->cancel();
}

bool ScreenRecorder::startShared(const ScreenRecordingRequest& request)
{
    // The writer's size is the screen's; frames of another size later are scaled to it.
    if (!startWriterAndMicrophone(request, d->shared->width() & ~1, d->shared->height() & ~1)) {
        d->shared.reset();
        d->portal.reset();
        return false;
    }
    running_ = true;
    stopping_ = false;
    d->writerReady = true;
    return true;
}

bool ScreenRecorder::startWriterAndMicrophone(const ScreenRecordingRequest& request, int width, int height)
{
    if (width <= 0 || height <= 0) {
        error_ = platform::tr("The screen cannot be recorded: the area to record is empty.");
        return false;
    }
    visualizer::MovieSettings settings;
    settings.container = request.container;
    settings.width = width;
    settings.height = height;
    settings.videoBitRate = request.videoBitRate > 0 ? request.videoBitRate
                                                     : defaultBitRate(width, height, request.frameRate);
    settings.nominalFrameRate = request.frameRate;
    settings.keyFrameInterval = request.frameRate * 2;
    settings.x264Preset = request.x264Preset;
    settings.withAudio = request.withMicrophone;
    settings.audioSampleRate = 48000;
    if (!d->writer.open(request.file, settings)) {
        error_ = platform::tr("The recording file cannot be written.") + " " + d->writer.error();
        return false;
    }
    d->startMicros = visualizer::monotonicMicros();
    if (request.withMicrophone) {
        std::string why;
        std::lock_guard lock(micMutex_);
        if (!startMicrophone(request.microphoneSource, &why))
            warning_ = platform::tr("The microphone cannot be used: the recording has no sound.") + " " + why;
    }
    return true;
}

// Under micMutex_.
bool ScreenRecorder::startMicrophone(const std::string& source, std::string* why)
{
    d->microphone.stop();
    micOpen_ = false;
    d->microphone.setSource(source);
    Impl* impl = d.get();
    const bool ok = d->microphone.start(
        [impl](std::shared_ptr<const std::vector<int16_t>> samples, int channels, int rate, int64_t pts) {
            std::lock_guard lock(impl->writerMutex);
            impl->writer.writeAudio(samples->data(), int(samples->size()) / channels, channels, rate,
                                    pts - impl->startMicros);
        });
    if (!ok) {
        if (why)
            *why = d->microphone.error();
        return false;
    }
    micOpen_ = true;
    micSource_ = source;
    return true;
}

bool ScreenRecorder::changeMicrophone(const std::string& source, std::string* why)
{
    // Under the lock the stop takes too: a stopping recording opens no microphone again.
    std::lock_guard lock(micMutex_);
    if (!running_ || stopping_ || !d->request.withMicrophone) {
        if (why)
            *why = platform::tr("The recording has no sound track.");
        return false;
    }
    platformLog("< recording microphone: " + (source.empty() ? std::string("default") : source) + " >");
    return startMicrophone(source, why);
}

std::string ScreenRecorder::microphoneSource() const
{
    std::lock_guard lock(micMutex_);
    return micOpen_ ? (micSource_.empty() ? std::string("default") : micSource_) : std::string();
}

void ScreenRecorder::run()
{
    pthread_setname_np(pthread_self(), "ScreenRecordWB");
    AVPacket* packet = av_packet_alloc();
    const AVCodecParameters* par = d->input->streams[0]->codecpar;
    const int stride = par->width * 4;
    bool failed = false;
    std::string why;
    while (!stopping_) {
        // x11grab paces itself to the frame rate, so a read returns within a frame time.
        const int rc = av_read_frame(d->input, packet);
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc < 0) {
            failed = true;
            why = platform::tr("The screen could not be read any more.") + " (" + averror(rc) + ")";
            break;
        }
        if (packet->size >= stride * par->height) {
            const int64_t pts = visualizer::monotonicMicros() - d->startMicros;
            std::lock_guard lock(d->writerMutex);
            if (!d->writer.writeVideo(packet->data, par->width, par->height, stride, visualizer::PixelLayout::BGRA, pts)) {
                failed = true;
                why = platform::tr("The recording file cannot be written.") + " " + d->writer.error();
            } else {
                d->lastPts = pts;
                ++d->frames;
            }
        }
        av_packet_unref(packet);
        if (failed)
            break;
    }
    av_packet_free(&packet);
    if (failed && onFailure)
        onFailure(why);
}

bool ScreenRecorder::stop()
{
    if (!running_)
        return false;
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (d->shared)
        d->shared->close(); // no frame arrives after this
    d->portal.reset();      // the desktop stops sharing
    {
        std::lock_guard lock(micMutex_);
        d->microphone.stop();
        micOpen_ = false;
    }
    running_ = false;
    std::lock_guard lock(d->writerMutex);
    if (!d->writer.finish()) {
        error_ = platform::tr("The recording file cannot be written.") + " " + d->writer.error();
        return false;
    }
    return true;
}

} // namespace whiteboard
