// The shared screen read over PipeWire from a daemon of the test's own: the test plays the
// desktop, offering a BGRx picture of one colour as a video source node, links it to the
// reader's stream as the desktop's session manager would, and checks the picture that arrives.
// A connection that is no PipeWire daemon is told, not waited on for ever.
#include "whiteboard/PipeWireScreen.h"
#include "whiteboard/ScreenRecorder.h"

#include "PrivatePortalBus.h"

#include <gtest/gtest.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using whiteboard::PipeWireScreen;

namespace {

constexpr int kW = 64, kH = 48;

// A PipeWire daemon on a socket in a fresh folder, with a driver that paces linked nodes.
struct Daemon {
    std::string dir;
    std::unique_ptr<portal_test::Child> process;
    bool start()
    {
        char tmpl[] = "/tmp/solvik-pw-XXXXXX";
        if (!::mkdtemp(tmpl))
            return false;
        dir = tmpl;
        FILE* f = std::fopen((dir + "/pw.conf").c_str(), "w");
        if (!f)
            return false;
        std::fputs("context.properties = { core.daemon = true core.name = pipewire-0 support.dbus = false }\n"
                   "context.spa-libs = { support.* = support/libspa-support }\n"
                   "context.modules = [ { name = libpipewire-module-protocol-native }\n"
                   "  { name = libpipewire-module-client-node } { name = libpipewire-module-adapter }\n"
                   "  { name = libpipewire-module-spa-node-factory } { name = libpipewire-module-link-factory }\n"
                   "  { name = libpipewire-module-access } ]\n"
                   "context.objects = [ { factory = spa-node-factory args = { factory.name = support.node.driver\n"
                   "  node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } } ]\n",
                   f);
        std::fclose(f);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(watch, dir.c_str(), IN_CREATE);
        process = std::make_unique<portal_test::Child>(std::vector<std::string>{
            "env", "XDG_RUNTIME_DIR=" + dir, "PIPEWIRE_RUNTIME_DIR=" + dir, "PIPEWIRE_CONFIG_DIR=" + dir,
            "pipewire", "-c", dir + "/pw.conf"});
        // Until the daemon's socket takes connections; each wait ends on a change in the folder.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        bool up = false;
        while (!up && std::chrono::steady_clock::now() < deadline) {
            const int fd = connectFd();
            if (fd >= 0) {
                ::close(fd);
                up = true;
                break;
            }
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 200) > 0) {
                char buf[4096];
                (void)!::read(watch, buf, sizeof buf);
            }
        }
        ::close(watch);
        return up;
    }
    int connectFd() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s/pipewire-0", dir.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    ~Daemon()
    {
        process.reset();
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

// The desktop's side: a BGRx source node, and the link to the reader's stream once it shows.
struct Desktop {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* source = nullptr;
    pw_registry* registry = nullptr;
    spa_hook sourceHook{}, registryHook{};
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t sourceNode = SPA_ID_INVALID;
    uint32_t readerNode = SPA_ID_INVALID;
    int produced = 0;
    bool linked = false;
    pw_proxy* link = nullptr;

    // Buffers the size of the picture, in shared memory the reader can map.
    static void paramChanged(void* data, uint32_t id, const spa_pod* param)
    {
        if (id != SPA_PARAM_Format || !param)
            return;
        auto* self = static_cast<Desktop*>(data);
        uint8_t space[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(kW * kH * 4),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kW * 4), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)))};
        pw_stream_update_params(self->source, params, 1);
    }

    static void process(void* data)
    {
        auto* self = static_cast<Desktop*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self->source);
        if (!b)
            return;
        spa_data& d = b->buffer->datas[0];
        if (d.data && d.maxsize >= uint32_t(kW * kH * 4)) {
            auto* px = static_cast<uint8_t*>(d.data);
            for (int i = 0; i < kW * kH; ++i) {
                px[i * 4 + 0] = 0x20; // B
                px[i * 4 + 1] = 0x80; // G
                px[i * 4 + 2] = 0xE0; // R
                px[i * 4 + 3] = 0xFF;
            }
            d.chunk->offset = 0;
            d.chunk->stride = kW * 4;
            d.chunk->size = kW * kH * 4;
        }
        pw_stream_queue_buffer(self->source, b);
        std::lock_guard lock(self->mutex);
        ++self->produced;
        self->changed.notify_all();
    }
    // True once `n` more frames went out.
    bool waitFrames(int n)
    {
        std::unique_lock lock(mutex);
        const int target = produced + n;
        return changed.wait_for(lock, 10s, [&] { return produced >= target; });
    }
    // The source and the reader's stream (a node with the Screen role) show up in the registry:
    // once both are there, the source is linked to the reader.
    static void global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
    {
        auto* self = static_cast<Desktop*>(data);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props)
            return;
        const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
        const char* role = spa_dict_lookup(props, PW_KEY_MEDIA_ROLE);
        std::lock_guard lock(self->mutex);
        if (name && std::strcmp(name, "test-screen") == 0)
            self->sourceNode = id;
        else if (role && std::strcmp(role, "Screen") == 0)
            self->readerNode = id;
        self->changed.notify_all();
        if (self->sourceNode == SPA_ID_INVALID || self->readerNode == SPA_ID_INVALID || self->link)
            return;
        const std::string out = std::to_string(self->sourceNode), in = std::to_string(self->readerNode);
        pw_properties* p = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, out.c_str(), PW_KEY_LINK_INPUT_NODE, in.c_str(),
                                             PW_KEY_OBJECT_LINGER, "false", nullptr);
        self->link = static_cast<pw_proxy*>(pw_core_create_object(self->core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                                  PW_VERSION_LINK, &p->dict, 0));
        pw_properties_free(p);
    }

    uint32_t node()
    {
        std::lock_guard lock(mutex);
        return sourceNode;
    }

    bool start(int fd)
    {
        static const pw_stream_events streamEvents = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = process;
            e.param_changed = paramChanged;
            return e;
        }();
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = global;
            return e;
        }();
        loop = pw_thread_loop_new("test-desktop", nullptr);
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        pw_thread_loop_start(loop);
        pw_thread_loop_lock(loop);
        core = pw_context_connect_fd(context, fd, nullptr, 0);
        if (!core) {
            pw_thread_loop_unlock(loop);
            return false;
        }
        source = pw_stream_new(core, "test screen",
                               pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, "test-screen", nullptr));
        pw_stream_add_listener(source, &sourceHook, &streamEvents, this);
        uint8_t space[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
        spa_video_info_raw info{};
        info.format = SPA_VIDEO_FORMAT_BGRx;
        info.size = SPA_RECTANGLE(kW, kH);
        info.framerate = SPA_FRACTION(30, 1);
        const spa_pod* params[1] = {spa_format_video_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(source, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          PW_STREAM_FLAG_MAP_BUFFERS, params, 1);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry, &registryHook, &registryEvents, this);
        pw_thread_loop_unlock(loop);
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [this] { return sourceNode != SPA_ID_INVALID; });
    }
    ~Desktop()
    {
        if (loop)
            pw_thread_loop_stop(loop);
        if (link)
            pw_proxy_destroy(link);
        if (registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (source)
            pw_stream_destroy(source);
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
    }
};

TEST(PipeWireScreen, TheSharedPictureArrivesWithItsSizeAndColours)
{
    pw_init(nullptr, nullptr);
    Daemon daemon;
    ASSERT_TRUE(daemon.start()) << "the private PipeWire daemon did not start";
    Desktop desktop;
    ASSERT_TRUE(desktop.start(daemon.connectFd()));

    std::mutex mutex;
    std::condition_variable came;
    int frames = 0, width = 0, height = 0;
    uint32_t firstPixel = 0;
    PipeWireScreen screen;
    const bool opened = screen.open(
        daemon.connectFd(), desktop.node(),
        [&](const uint8_t* px, int w, int h, int, visualizer::PixelLayout layout) {
            std::lock_guard lock(mutex);
            if (layout != visualizer::PixelLayout::BGRA)
                return;
            width = w;
            height = h;
            std::memcpy(&firstPixel, px, 4);
            ++frames;
            came.notify_all();
        },
        [](const std::string&) {}, 10s);
    ASSERT_TRUE(opened) << screen.error();
    EXPECT_EQ(screen.width(), kW);
    EXPECT_EQ(screen.height(), kH);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(came.wait_for(lock, 10s, [&] { return frames >= 3; })) << frames << " frames";
    EXPECT_EQ(width, kW);
    EXPECT_EQ(height, kH);
    EXPECT_EQ(firstPixel & 0x00FFFFFFu, 0x00E08020u); // B 0x20, G 0x80, R 0xE0 in memory order
    lock.unlock();
    screen.close();
}

// The whole way on a Wayland desktop: the portal (a fake on a private bus) grants the screen,
// the picture comes over PipeWire and is recorded into a file ffprobe reads.
TEST(PipeWireScreen, TheRecordingOfASharedScreenHoldsItsPicture)
{
    pw_init(nullptr, nullptr);
    Daemon daemon;
    ASSERT_TRUE(daemon.start());
    Desktop desktop;
    ASSERT_TRUE(desktop.start(daemon.connectFd()));
    portal_test::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    ASSERT_TRUE(bus.startPortal("accept", {daemon.dir + "/pipewire-0", std::to_string(desktop.node())}));
    setenv("WAYLAND_DISPLAY", "solvik-test-wayland", 1);
    const std::string file = daemon.dir + "/shared.mp4";
    {
        whiteboard::ScreenRecorder recorder;
        whiteboard::ScreenRecordingRequest request;
        request.portalBus = bus.address();
        request.withMicrophone = false;
        request.file = file;
        const bool started = recorder.start(request);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(started) << recorder.error();
        ASSERT_TRUE(desktop.waitFrames(30));
        ASSERT_TRUE(recorder.stop()) << recorder.error();
        EXPECT_GT(recorder.framesWritten(), 0);
    }
    // The desktop's sharing ends with the recording.
    EXPECT_TRUE(bus.portal().expect("Close org.freedesktop.portal.Session"));
    FILE* probe = ::popen(("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                           file + "'").c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, probe) != nullptr;
    ::pclose(probe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "h264,64,48\n");
}

// The window's way: the desktop's question waits on a worker while the user takes their time,
// and the recording then starts on the caller's thread with the screen that was found.
TEST(PipeWireScreen, AnAnswerThatComesLateStartsTheRecording)
{
    pw_init(nullptr, nullptr);
    Daemon daemon;
    ASSERT_TRUE(daemon.start());
    Desktop desktop;
    ASSERT_TRUE(desktop.start(daemon.connectFd()));
    portal_test::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    ASSERT_TRUE(bus.startPortal("late", {daemon.dir + "/pipewire-0", std::to_string(desktop.node())}));
    setenv("WAYLAND_DISPLAY", "solvik-test-wayland", 1);
    whiteboard::ScreenRecorder recorder;
    whiteboard::ScreenRecordingRequest request;
    request.portalBus = bus.address();
    request.withMicrophone = false;
    request.file = daemon.dir + "/late.mp4";
    std::atomic<bool> asked{false}, found{false};
    std::thread worker([&] {
        found = recorder.askForSharedScreen(request);
        asked = true;
    });
    const bool startAsked = bus.portal().expect("Start");
    EXPECT_FALSE(asked) << "the question waits for the user's answer";
    bus.portal().signal(SIGUSR1);
    worker.join();
    ASSERT_TRUE(startAsked);
    ASSERT_TRUE(found) << recorder.error();
    const bool started = recorder.start(request);
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(started) << recorder.error();
    ASSERT_TRUE(desktop.waitFrames(30));
    ASSERT_TRUE(recorder.stop()) << recorder.error();
    EXPECT_GT(recorder.framesWritten(), 0);
}

// A question cancelled from another thread is withdrawn at the portal and ends with no screen.
TEST(PipeWireScreen, ACancelledQuestionIsWithdrawn)
{
    portal_test::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    ASSERT_TRUE(bus.startPortal("late"));
    setenv("WAYLAND_DISPLAY", "solvik-test-wayland", 1);
    whiteboard::ScreenRecorder recorder;
    whiteboard::ScreenRecordingRequest request;
    request.portalBus = bus.address();
    request.withMicrophone = false;
    request.file = "/nonexistent-solvik/never.mp4";
    bool found = true;
    std::thread worker([&] { found = recorder.askForSharedScreen(request); });
    const bool startAsked = bus.portal().expect("Start");
    recorder.cancelAsking();
    worker.join();
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(startAsked);
    EXPECT_FALSE(found);
    EXPECT_NE(recorder.error().find("Sharing the screen was cancelled"), std::string::npos) << recorder.error();
    EXPECT_TRUE(bus.portal().expect("Close org.freedesktop.portal.Request"));
    EXPECT_FALSE(recorder.running());
}

TEST(PipeWireScreen, AConnectionThatIsNoDaemonIsTold)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ::close(pair[1]); // the far end is gone at once
    PipeWireScreen screen;
    EXPECT_FALSE(screen.open(pair[0], 42, [](const uint8_t*, int, int, int, visualizer::PixelLayout) {},
                             [](const std::string&) {}, 5s));
    EXPECT_NE(screen.error().find("The shared screen cannot be read"), std::string::npos) << screen.error();
}

} // namespace
