// A Wi-Fi document camera on loopback. Discovery and HTTP control are added with the camera
// link; the RTSP stream runs from the start.
#include "rtsp_stream.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

static volatile std::sig_atomic_t stop = 0;

int main(int argc, char** argv)
{
    camsim::RtspOptions rtsp;
    try {
        for (int i = 1; i < argc; ++i) {
            if (!camsim::parseRtspOption(argv[i], rtsp)) {
                std::fprintf(stderr, "camsim: unknown option %s\noptions:\n%s", argv[i], camsim::rtspUsage().c_str());
                return 2;
            }
        }
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "camsim: %s\n", e.what());
        return 2;
    }
    std::signal(SIGTERM, [](int) { stop = 1; });
    std::signal(SIGINT, [](int) { stop = 1; });

    camsim::RtspStream stream(rtsp);
    std::string error;
    if (!stream.start(&error)) {
        std::fprintf(stderr, "camsim: RTSP stream not started: %s\n", error.c_str());
        return 1;
    }
    std::printf("camsim: rtsp %s\n", stream.url().c_str());
    std::fflush(stdout);
    while (!stop)
        pause();
    stream.stop();
    return 0;
}
