// A Wi-Fi document camera on loopback for tests and for ./run.sh when no camera is attached.
// Every service binds to 127.0.0.1 only. Prints one "camsim: ready ..." line with the bound
// addresses on stdout (the RTSP address last), then serves until SIGTERM or SIGINT.
#include "camsim.h"
#include "rtsp_stream.h"

#include "base/whole_number.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: camsim [options], each as --name=VALUE or --name VALUE\n"
                 "  --discovery-port=N  discovery port on 127.0.0.1 (0: any free port; default 0)\n"
                 "  --http-port=N       HTTP control port on 127.0.0.1 (0: any free port; default 0)\n"
                 "  --name=TEXT         the camera's name (default \"Tellum Cam\")\n"
                 "  --model=Kestal|Halvy  what the camera says it is (default Kestal)\n"
                 "  --mac=TEXT --product=HEX4 --wlan-mode=TEXT --account=TEXT --password=TEXT\n"
                 "%s",
                 camsim::rtspUsage().c_str());
}

bool parsePort(const std::string& text, uint16_t& out)
{
    constexpr int LAST_PORT = 65535;
    int v = 0;
    if (!common::whole_number(text, 0, LAST_PORT, v))
        return false;
    out = uint16_t(v);
    return true;
}

// The RTSP stream as one of the services.
class RtspService : public camsim::Service {
public:
    explicit RtspService(camsim::RtspOptions options) : stream_(std::move(options)) {}
    bool start(std::string* error) override { return stream_.start(error); }
    void stop() override { stream_.stop(); }
    std::string ready() const override { return "rtsp " + stream_.url(); }
    void resize(int w, int h) { stream_.setSize(w, h); }
    int port() const { return stream_.port(); }

private:
    camsim::RtspStream stream_;
};

} // namespace

int main(int argc, char** argv)
{
    camsim::Options options;
    camsim::RtspOptions rtsp;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                usage();
                return 0;
            }
            std::string name = arg, value;
            bool hasValue = false;
            if (size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                hasValue = true;
            }
            static const char* const ours[] = {"--discovery-port", "--http-port", "--name", "--model", "--mac",
                                               "--product", "--wlan-mode", "--account", "--password"};
            bool isOurs = false;
            for (const char* o : ours)
                isOurs = isOurs || name == o;
            if (!isOurs) {
                // An RTSP option; "--rtsp-port N" is taken like "--rtsp-port=N".
                if (!hasValue && name != "--no-audio" && i + 1 < argc && name.rfind("--", 0) == 0)
                    arg = name + "=" + argv[++i];
                if (!camsim::parseRtspOption(arg, rtsp)) {
                    std::fprintf(stderr, "camsim: unknown option %s\n", argv[i]);
                    usage();
                    return 2;
                }
                continue;
            }
            if (!hasValue) {
                if (i + 1 >= argc) {
                    usage();
                    return 2;
                }
                value = argv[++i];
            }
            bool ok = true;
            if (name == "--discovery-port")
                ok = parsePort(value, options.discoveryPort);
            else if (name == "--http-port")
                ok = parsePort(value, options.httpPort);
            else if (name == "--name")
                options.name = value;
            else if (name == "--model")
                options.model = value;
            else if (name == "--mac")
                options.mac = value;
            else if (name == "--product")
                options.productId = value;
            else if (name == "--wlan-mode")
                options.wlanMode = value;
            else if (name == "--account")
                options.account = value;
            else if (name == "--password")
                options.password = value;
            if (!ok) {
                std::fprintf(stderr, "camsim: bad value for %s\n", name.c_str());
                return 2;
            }
        }
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "camsim: %s\n", e.what());
        return 2;
    }

    // Signals are taken by sigwait below, not by the service threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    camsim::CameraState state;
    // The stream starts first: the discovery reply announces its port.
    auto stream = std::make_unique<RtspService>(rtsp);
    std::string error;
    if (!stream->start(&error)) {
        std::fprintf(stderr, "camsim: RTSP stream not started: %s\n", error.c_str());
        return 1;
    }
    options.rtspPort = stream->port();
    options.videoWidth = rtsp.width;
    options.videoHeight = rtsp.height;
    state.videoWidth = rtsp.width;
    state.videoHeight = rtsp.height;
    state.onResolution = [&stream](int w, int h) { stream->resize(w, h); };
    options.videoFps = rtsp.fps;
    std::vector<std::unique_ptr<camsim::Service>> services;
    services.push_back(camsim::makeDiscoveryService(options, state));
    services.push_back(camsim::makeHttpControlService(options, state));

    std::string readyLine = "camsim: ready";
    for (auto& s : services) {
        if (!s->start(&error)) {
            std::fprintf(stderr, "camsim: %s\n", error.c_str());
            for (auto& started : services)
                started->stop();
            stream->stop();
            return 1;
        }
        readyLine += " " + s->ready();
    }
    readyLine += " " + stream->ready();
    std::printf("%s\n", readyLine.c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    for (auto& s : services)
        s->stop();
    stream->stop();
    return 0;
}
