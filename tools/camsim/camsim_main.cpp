// A Wi-Fi document camera on loopback. Discovery, HTTP control and the RTSP stream are added
// with the camera link and the preview; until then it only stays up until it is stopped.
#include <csignal>
#include <cstdio>
#include <unistd.h>

static volatile std::sig_atomic_t stop = 0;

int main()
{
    std::signal(SIGTERM, [](int) { stop = 1; });
    std::signal(SIGINT, [](int) { stop = 1; });
    std::fprintf(stderr, "camsim: up on 127.0.0.1 (no services yet)\n");
    while (!stop)
        pause();
    return 0;
}
