// Recording 1920 x 1080 at 30 fps from synthetic frames through the program's recorder, and the
// ffmpeg command line encoding the same raw frames with the same encoder settings (libx264,
// preset, bit rate, key-frame interval, no B-frames, MP4), in the same run. Counters: real-time
// factor of each (seconds of video per second of work) and their ratio (ours / ffmpeg).
#include "visualizer/Recorder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int W = 1920, H = 1080, FPS = 30, FRAMES = 60, DISTINCT = 8;
constexpr int64_t BIT_RATE = 6LL * W * H; // quality "1"

const std::vector<std::shared_ptr<const cv::Mat>>& frames()
{
    static std::vector<std::shared_ptr<const cv::Mat>> all = [] {
        std::vector<std::shared_ptr<const cv::Mat>> v;
        cv::RNG rng(7);
        for (int i = 0; i < DISTINCT; ++i) {
            auto m = std::make_shared<cv::Mat>(H, W, CV_8UC4);
            for (int y = 0; y < H; ++y) {
                auto* row = m->ptr<uint8_t>(y);
                for (int x = 0; x < W; ++x) {
                    row[4 * x + 0] = uint8_t(x + 6 * i);
                    row[4 * x + 1] = uint8_t(y + 3 * i);
                    row[4 * x + 2] = uint8_t((x ^ y) + i);
                    row[4 * x + 3] = 255;
                }
            }
            cv::Mat noise(H, W, CV_8UC4);
            rng.fill(noise, cv::RNG::UNIFORM, 0, 24);
            *m += noise;
            v.push_back(m);
        }
        return v;
    }();
    return all;
}

double recordOurs(const fs::path& dir)
{
    visualizer::Recorder rec;
    rec.setMaxPendingPictures(FRAMES + 1); // measure the encoder, not the drop policy
    visualizer::RecordingPlan plan;
    plan.valid = true;
    plan.movie.container = visualizer::MovieContainer::Mp4;
    plan.movie.width = W;
    plan.movie.height = H;
    plan.movie.videoBitRate = BIT_RATE;
    plan.movie.keyFrameInterval = 30;
    plan.movie.nominalFrameRate = FPS;
    plan.temporaryPath = dir / "ours.tmp.mp4";
    plan.output = {dir, "ours", visualizer::NamedBy::Serial, ".mp4"};
    auto start = Clock::now();
    rec.start(plan);
    for (int i = 0; i < FRAMES; ++i)
        rec.appendVideo(frames()[size_t(i % DISTINCT)], int64_t(i) * 1000000 / FPS);
    rec.waitUntilWritten(std::chrono::minutes(10));
    rec.finishRecording();
    rec.waitUntilFinished(std::chrono::minutes(10));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double recordFfmpeg(const fs::path& dir)
{
    const std::string size = std::to_string(W) + "x" + std::to_string(H);
    const std::string out = (dir / "peer.mp4").string();
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size,
                                     "-r", std::to_string(FPS), "-i", "pipe:0", "-c:v", "libx264", "-preset", "veryfast", "-b:v",
                                     std::to_string(BIT_RATE), "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "mp4", out};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    auto start = Clock::now();
    pid_t pid;
    int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return -1;
    }
    for (int i = 0; i < FRAMES; ++i) {
        const cv::Mat& m = *frames()[size_t(i % DISTINCT)];
        const auto* p = m.data;
        size_t left = m.total() * m.elemSize();
        while (left > 0) {
            ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= size_t(n);
        }
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Recording1080p30(benchmark::State& state)
{
    std::signal(SIGPIPE, SIG_IGN);
    frames();
    const fs::path dir = fs::temp_directory_path() / ("solvik-recording-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const double videoSeconds = double(FRAMES) / FPS;
    double ours = 0, peer = 0;
    int n = 0;
    for (auto _ : state) {
        for (auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        ours += recordOurs(dir);
        const double p = recordFfmpeg(dir);
        if (p < 0) {
            state.SkipWithError("the ffmpeg command line failed");
            break;
        }
        peer += p;
        ++n;
    }
    fs::remove_all(dir);
    if (n > 0) {
        state.counters["realtime_ours"] = videoSeconds * n / ours;
        state.counters["realtime_ffmpeg"] = videoSeconds * n / peer;
        state.counters["ratio_ours_vs_ffmpeg"] = (videoSeconds * n / ours) / (videoSeconds * n / peer);
    }
}
BENCHMARK(BM_Recording1080p30)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
