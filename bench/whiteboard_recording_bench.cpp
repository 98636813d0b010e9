// The Whiteboard's screen recording of a 1920 x 1080 X screen at 30 fps (run on an X server of
// that size, e.g. xvfb-run -s "-screen 0 1920x1080x24", and under taskset for two cores), and
// `ffmpeg -f x11grab ... -c:v libx264 -preset veryfast` with the same size, rate, bit rate and
// key-frame interval, in the same run. Counters: real-time factor of each (frames written per
// frame due), CPU milliseconds per frame of each, and their ratios (ours / ffmpeg).
#include "whiteboard/ScreenRecorder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int W = 1920, H = 1080, FPS = 30, SECONDS = 5;
constexpr int64_t BIT_RATE = int64_t(W) * H * FPS / 10;

double cpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
    double frames = 0, cpu = 0, wall = 0;
};

Result recordOurs(const fs::path& dir)
{
    whiteboard::ScreenRecorder rec;
    whiteboard::ScreenRecordingRequest r;
    r.area = {0, 0, W, H};
    r.frameRate = FPS;
    r.file = dir / "ours.mp4";
    r.videoBitRate = BIT_RATE;
    r.withMicrophone = false;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    if (!rec.start(r)) {
        std::fprintf(stderr, "%s\n", rec.error().c_str());
        return {};
    }
    std::this_thread::sleep_for(std::chrono::seconds(SECONDS)); // the recording's length
    rec.stop();
    getrusage(RUSAGE_SELF, &after);
    return {double(rec.framesWritten()), cpuSeconds(after) - cpuSeconds(before),
            std::chrono::duration<double>(Clock::now() - start).count()};
}

Result recordFfmpeg(const fs::path& dir)
{
    const char* display = std::getenv("DISPLAY");
    const std::string out = (dir / "peer.mp4").string();
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                                     std::to_string(W) + "x" + std::to_string(H), "-framerate", std::to_string(FPS),
                                     "-i", display ? display : ":0", "-t", std::to_string(SECONDS), "-c:v", "libx264",
                                     "-preset", "veryfast", "-b:v", std::to_string(BIT_RATE), "-g",
                                     std::to_string(FPS * 2), "-pix_fmt", "yuv420p", "-f", "mp4", out};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Frames in the file.
    std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " + out;
    double frames = 0;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &frames) != 1)
            frames = 0;
        pclose(p);
    }
    return {frames, cpuSeconds(usage), wall};
}

void BM_ScreenRecording1080p30(benchmark::State& state)
{
    const auto screen = whiteboard::screenSize("");
    if (screen.width < W || screen.height < H) {
        state.SkipWithError("needs an X screen of at least 1920 x 1080 in DISPLAY");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("solvik-wb-recording-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Result ours, peer;
    int n = 0;
    for (auto _ : state) {
        const Result o = recordOurs(dir), p = recordFfmpeg(dir);
        if (o.frames <= 0 || p.frames <= 0) {
            state.SkipWithError("a recording failed");
            break;
        }
        ours.frames += o.frames, ours.cpu += o.cpu;
        peer.frames += p.frames, peer.cpu += p.cpu;
        ++n;
    }
    fs::remove_all(dir);
    if (n == 0)
        return;
    const double due = double(n) * SECONDS * FPS;
    state.counters["realtime_ours"] = ours.frames / due;
    state.counters["realtime_ffmpeg"] = peer.frames / due;
    state.counters["cpu_ms_per_frame_ours"] = 1000 * ours.cpu / ours.frames;
    state.counters["cpu_ms_per_frame_ffmpeg"] = 1000 * peer.cpu / peer.frames;
    state.counters["cpu_ratio_ours_vs_ffmpeg"] = (ours.cpu / ours.frames) / (peer.cpu / peer.frames);
}
BENCHMARK(BM_ScreenRecording1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
