#include "rtsp_stream.h"

#include "document_scene.h"

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <mutex>
#include <thread>

namespace camsim {

namespace {

int parseInt(std::string_view text, int lo, int hi, std::string_view what)
{
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi)
        throw std::invalid_argument("bad value for " + std::string(what) + ": " + std::string(text));
    return v;
}

bool takeValue(std::string_view arg, std::string_view name, std::string_view& value)
{
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

bool parseRtspOption(std::string_view arg, RtspOptions& o)
{
    std::string_view v;
    if (arg == "--no-audio") {
        o.audio = false;
    } else if (takeValue(arg, "--rtsp-port", v)) {
        o.port = parseInt(v, 0, 65535, "--rtsp-port");
    } else if (takeValue(arg, "--codec", v)) {
        if (v != "h264" && v != "hevc")
            throw std::invalid_argument("--codec must be h264 or hevc");
        o.codec = std::string(v);
    } else if (takeValue(arg, "--size", v)) {
        const auto x = v.find('x');
        if (x == std::string_view::npos)
            throw std::invalid_argument("--size must be WIDTHxHEIGHT");
        o.width = parseInt(v.substr(0, x), 16, 7680, "--size width");
        o.height = parseInt(v.substr(x + 1), 16, 4320, "--size height");
        if (o.width % 2 || o.height % 2)
            throw std::invalid_argument("--size must be even in both directions");
    } else if (takeValue(arg, "--fps", v)) {
        o.fps = parseInt(v, 1, 120, "--fps");
    } else if (takeValue(arg, "--pattern", v)) {
        const bool solid = v.size() == 6 && v.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
        if (v != "smpte" && v != "document" && !solid)
            throw std::invalid_argument("--pattern must be smpte, document or RRGGBB");
        o.pattern = std::string(v);
    } else if (takeValue(arg, "--tone", v)) {
        o.toneHz = parseInt(v, 20, 20000, "--tone");
    } else {
        return false;
    }
    return true;
}

std::string rtspUsage()
{
    return "  --rtsp-port=N     RTSP port on 127.0.0.1 (0: any free port; default 8554)\n"
           "  --codec=h264|hevc video codec (default h264)\n"
           "  --size=WxH        picture size (default 1280x720)\n"
           "  --fps=N           frame rate (default 30)\n"
           "  --tone=HZ         frequency of the AAC tone (default 440)\n"
           "  --pattern=P       smpte (moving bars, default), document (a text page on a desk)\n"
           "                    or a solid colour RRGGBB\n"
           "  --no-audio        stream video only\n";
}

std::string rtspLaunchDescription(const RtspOptions& o)
{
    const std::string caps = "video/x-raw,format=I420,width=" + std::to_string(o.width) +
                             ",height=" + std::to_string(o.height) + ",framerate=" + std::to_string(o.fps) + "/1";
    const std::string gop = std::to_string(o.fps);
    std::string source;
    if (o.pattern == "smpte")
        source = "videotestsrc is-live=true pattern=smpte horizontal-speed=4";
    else if (o.pattern == "document")
        source = "filesrc location=\"" + o.sceneFile + "\" ! pngdec ! videoconvert ! imagefreeze is-live=true";
    else
        source = "videotestsrc is-live=true pattern=solid-color foreground-color=0xff" + o.pattern;
    // The encoders' default rate (2 Mbit/s) starves a 4K page: the key frame after the first comes
    // out with its top slices a flat grey and the rest too coarse to read, and later key frames
    // stay blocky. A document camera sends its page legible in every frame, so the page is coded
    // at a constant quantizer instead.
    std::string quality;
    if (o.pattern == "document")
        quality = o.codec == "hevc" ? " qp=22" : " pass=quant quantizer=22";
    std::string d = "( " + source + " ! " + caps + " ! ";
    if (o.codec == "hevc")
        d += "x265enc tune=zerolatency speed-preset=ultrafast" + quality + " key-int-max=" + gop +
             " ! video/x-h265,profile=main ! h265parse ! rtph265pay name=pay0 pt=96 config-interval=1";
    else
        d += "x264enc tune=zerolatency speed-preset=ultrafast bframes=0" + quality + " key-int-max=" + gop +
             " ! video/x-h264,profile=constrained-baseline ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=1";
    if (o.audio)
        d += " audiotestsrc is-live=true wave=sine volume=0.4 freq=" + std::to_string(o.toneHz) +
             " ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! avenc_aac ! aacparse ! rtpmp4gpay name=pay1 pt=97";
    return d + " )";
}

struct RtspStream::Impl {
    RtspOptions options;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    GstRTSPMediaFactory* factory = nullptr; // owned by the mount points
    std::mutex mutex;                       // guards options and factory against setSize
    guint source = 0;
    int port = -1;
    std::thread thread;
    std::string sceneFolder; // the document scene's pictures, removed with the stream

    // Renders the document scene at the options' size (the caller holds the mutex).
    bool renderScene()
    {
        if (options.pattern != "document")
            return true;
        if (sceneFolder.empty()) {
            std::string tmpl = (std::filesystem::temp_directory_path() / "camsim-scene-XXXXXX").string();
            if (!::mkdtemp(tmpl.data()))
                return false;
            sceneFolder = tmpl;
        }
        options.sceneFile = sceneFolder + "/scene-" + std::to_string(options.width) + "x" + std::to_string(options.height) + ".png";
        return std::filesystem::exists(options.sceneFile) ||
               writeDocumentScene(renderDocumentScene(options.width, options.height), options.sceneFile);
    }
};

RtspStream::RtspStream(RtspOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
}

RtspStream::~RtspStream()
{
    stop();
    if (!impl_->sceneFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(impl_->sceneFolder, ec);
    }
}

bool RtspStream::start(std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what;
        stop();
        return false;
    };
    if (impl_->server)
        return true;
    gst_init(nullptr, nullptr);
    const char* needed[] = {impl_->options.pattern == "document" ? "imagefreeze" : "videotestsrc", impl_->options.codec == "hevc" ? "x265enc" : "x264enc", "audiotestsrc",
                            "avenc_aac", "rtpmp4gpay"};
    for (const char* name : needed) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f)
            return fail(std::string("GStreamer element missing: ") + name);
        gst_object_unref(f);
    }

    impl_->context = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->context, FALSE);
    impl_->server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(impl_->server, "127.0.0.1"); // loopback only
    gst_rtsp_server_set_service(impl_->server, std::to_string(impl_->options.port).c_str());

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(impl_->server);
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->renderScene()) {
            g_object_unref(factory);
            g_object_unref(mounts);
            return fail("cannot write the document scene");
        }
        gst_rtsp_media_factory_set_launch(factory, rtspLaunchDescription(impl_->options).c_str());
        impl_->factory = factory;
    }
    gst_rtsp_media_factory_set_shared(factory, FALSE); // every client gets its own pipeline
    gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
    gst_rtsp_mount_points_add_factory(mounts, "/video1.sdp", factory);
    g_object_unref(mounts);

    impl_->source = gst_rtsp_server_attach(impl_->server, impl_->context);
    if (!impl_->source)
        return fail("cannot bind 127.0.0.1:" + std::to_string(impl_->options.port));
    impl_->port = gst_rtsp_server_get_bound_port(impl_->server);
    impl_->thread = std::thread([ctx = impl_->context, loop = impl_->loop] {
        g_main_context_push_thread_default(ctx);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(ctx);
    });
    return true;
}

void RtspStream::setSize(int width, int height)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.width = width;
    impl_->options.height = height;
    impl_->renderScene();
    if (impl_->factory)
        gst_rtsp_media_factory_set_launch(impl_->factory, rtspLaunchDescription(impl_->options).c_str());
}

void RtspStream::stop()
{
    if (impl_->loop)
        g_main_loop_quit(impl_->loop);
    if (impl_->thread.joinable())
        impl_->thread.join();
    if (impl_->server) {
        if (GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(impl_->server)) {
            gst_rtsp_session_pool_cleanup(pool);
            g_object_unref(pool);
        }
        if (impl_->source) {
            GSource* s = g_main_context_find_source_by_id(impl_->context, impl_->source);
            if (s)
                g_source_destroy(s);
        }
        g_object_unref(impl_->server);
        impl_->server = nullptr;
        std::lock_guard lock(impl_->mutex);
        impl_->factory = nullptr;
    }
    impl_->source = 0;
    if (impl_->loop)
        g_main_loop_unref(impl_->loop);
    if (impl_->context)
        g_main_context_unref(impl_->context);
    impl_->loop = nullptr;
    impl_->context = nullptr;
}

int RtspStream::port() const { return impl_->port; }

std::string RtspStream::url() const { return "rtsp://127.0.0.1:" + std::to_string(impl_->port) + "/video1.sdp"; }

} // namespace camsim
