#include "whiteboard/PipeWireScreen.h"

#include "core/Log.h"
#include "platform/LocalizedStrings.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <unistd.h>

namespace whiteboard {
namespace {

struct Hooks {
    spa_hook stream{};
    spa_hook core{};
};

void onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PipeWireScreen*>(data);
    if (!param || id != SPA_PARAM_Format)
        return;
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    visualizer::PixelLayout layout;
    switch (info.format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        layout = visualizer::PixelLayout::BGRA;
        break;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        layout = visualizer::PixelLayout::RGBA;
        break;
    default:
        self->failed("unsupported pixel format " + std::to_string(info.format));
        return;
    }
    self->formatChanged(int(info.size.width), int(info.size.height), layout);
    self->askForMappableBuffers();
}

void onProcess(void* data) { static_cast<PipeWireScreen*>(data)->frame(); }

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        static_cast<PipeWireScreen*>(data)->failed(error ? error : "the screen's stream ended");
}

void onCoreError(void* data, uint32_t id, int, int res, const char* message)
{
    if (id == PW_ID_CORE)
        static_cast<PipeWireScreen*>(data)->failed(std::string(message ? message : "") + " (" + spa_strerror(res) + ")");
}

const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onStateChanged;
    e.param_changed = onParamChanged;
    e.process = onProcess;
    return e;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = onCoreError;
    return e;
}();

} // namespace

PipeWireScreen::PipeWireScreen() { pw_init(nullptr, nullptr); }

PipeWireScreen::~PipeWireScreen() { close(); }

void PipeWireScreen::formatChanged(int width, int height, visualizer::PixelLayout layout)
{
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
    layout_ = layout;
    negotiated_ = width > 0 && height > 0;
    changed_.notify_all();
}

// Shared memory only: a DMA buffer of the graphics card is not readable as plain memory here.
void PipeWireScreen::askForMappableBuffers()
{
    uint8_t space[256];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
    pw_stream_update_params(stream_, params, 1);
}

void PipeWireScreen::failed(const std::string& why)
{
    std::function<void(const std::string&)> tell;
    {
        std::lock_guard lock(mutex_);
        if (failedOnce_)
            return;
        failedOnce_ = true;
        failure_ = why;
        changed_.notify_all();
        // Before the picture came, open() tells it; afterwards the recording does.
        if (negotiated_)
            tell = onFailure_;
    }
    platformLog("< PipeWire screen: " + why + " >");
    if (tell)
        tell(platform::tr("The screen could not be read any more.") + " (" + why + ")");
}

void PipeWireScreen::frame()
{
    pw_buffer* b = pw_stream_dequeue_buffer(stream_);
    if (!b)
        return;
    const spa_buffer* buf = b->buffer;
    int w, h;
    visualizer::PixelLayout layout;
    {
        std::lock_guard lock(mutex_);
        w = width_;
        h = height_;
        layout = layout_;
    }
    if (buf->n_datas > 0 && buf->datas[0].data && buf->datas[0].chunk && w > 0 && h > 0) {
        const spa_data& d = buf->datas[0];
        const int stride = d.chunk->stride > 0 ? d.chunk->stride : w * 4;
        const uint64_t end = uint64_t(d.chunk->offset) + uint64_t(stride) * uint64_t(h);
        // A buffer shorter than the picture it claims is skipped, never read past.
        if (stride >= w * 4 && end <= d.maxsize && onFrame_)
            onFrame_(static_cast<const uint8_t*>(d.data) + d.chunk->offset, w, h, stride, layout);
    }
    pw_stream_queue_buffer(stream_, b);
}

bool PipeWireScreen::open(int fd, uint32_t node, Frame onFrame, std::function<void(const std::string&)> onFailure,
                          std::chrono::milliseconds timeout)
{
    close();
    error_.clear();
    onFrame_ = std::move(onFrame);
    onFailure_ = std::move(onFailure);
    {
        std::lock_guard lock(mutex_);
        negotiated_ = failedOnce_ = false;
        failure_.clear();
        width_ = height_ = 0;
    }
    auto fail = [&](const std::string& why) {
        platformLog("< PipeWire screen: " + why + " >");
        close();
        error_ = platform::tr("The shared screen cannot be read.") + " (" + why + ")";
        return false;
    };
    if (fd < 0)
        return fail("no connection to PipeWire was given");
    loop_ = pw_thread_loop_new("PipeWireScreenWB", nullptr);
    if (!loop_) {
        ::close(fd);
        return fail("no PipeWire loop");
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_) {
        ::close(fd);
        return fail("no PipeWire context");
    }
    auto* hooks = new Hooks;
    listeners_ = hooks;
    if (pw_thread_loop_start(loop_) < 0) {
        ::close(fd);
        return fail("the PipeWire thread does not start");
    }
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect_fd(context_, fd, nullptr, 0); // takes the fd
    if (!core_) {
        pw_thread_loop_unlock(loop_);
        return fail("no connection to PipeWire");
    }
    pw_core_add_listener(core_, &hooks->core, &kCoreEvents, this);
    stream_ = pw_stream_new(core_, "Solvik screen recording",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream_) {
        pw_thread_loop_unlock(loop_);
        return fail("no PipeWire stream");
    }
    pw_stream_add_listener(stream_, &hooks->stream, &kStreamEvents, this);
    uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_rectangle size{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    spa_fraction rate{30, 1}, minRate{0, 1}, maxRate{240, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
    const int rc = pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                                     pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(loop_);
    if (rc < 0)
        return fail(std::string("connect to node ") + std::to_string(node) + ": " + spa_strerror(rc));
    std::unique_lock lock(mutex_);
    const bool done = changed_.wait_for(lock, timeout, [this] { return negotiated_ || failedOnce_; });
    if (!done || !negotiated_) {
        const std::string why = failedOnce_ ? failure_ : "the shared screen gave no picture";
        lock.unlock();
        return fail(why);
    }
    return true;
}

void PipeWireScreen::close()
{
    if (loop_)
        pw_thread_loop_stop(loop_); // no callback runs after this
    // Destroying the stream reports its end in this thread: nobody is told of a stop asked for.
    if (auto* hooks = static_cast<Hooks*>(listeners_)) {
        if (stream_)
            spa_hook_remove(&hooks->stream);
        if (core_)
            spa_hook_remove(&hooks->core);
    }
    if (stream_)
        pw_stream_destroy(stream_);
    stream_ = nullptr;
    if (core_)
        pw_core_disconnect(core_);
    core_ = nullptr;
    if (context_)
        pw_context_destroy(context_);
    context_ = nullptr;
    if (loop_)
        pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
    delete static_cast<Hooks*>(listeners_);
    listeners_ = nullptr;
}

} // namespace whiteboard
