// Composing the Split Screen's four 1920 x 1080 panes into one 1920 x 1080 frame (two by two,
// each pane fitted into its clip box), as pane 1's render job does for every frame at 30 fps:
// ours against the obvious OpenCV sequence (resize each pane, copy it into the canvas), one core.
#include "../ratio_reporter.h"
#include "preview/CaptureSource.h"
#include "splitscreen/PaneRender.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

using namespace splitscreen;
using preview::FramePtr;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The panes' pictures at the camera size, and the layout of a view whose pane area is 1920 x 1080.
struct Scene {
    std::array<FramePtr, kMaxPanes> frames;
    ComposeGeometry geometry;
    Scene()
    {
        for (int n = 0; n < kMaxPanes; ++n)
            frames[size_t(n)] = preview::SyntheticCaptureSource::makeFrame(kWidth, kHeight, uint64_t(n + 1));
        geometry.mode = kSplitFourGrid;
        geometry.canvasWidth = kWidth;
        geometry.canvasHeight = kHeight;
        const PaneFrames f = paneFrames(kSplitFourGrid, kWidth, kHeight + kTopBand);
        for (int n = 0; n < kMaxPanes; ++n) {
            geometry.frames[size_t(n)] = f[size_t(n)]->size;
            geometry.clips[size_t(n)] = {f[size_t(n)]->size.width - 2 * kPictureInset,
                                         f[size_t(n)]->size.height - 2 * kPictureInset};
        }
    }
};

const Scene& scene()
{
    static const Scene s;
    return s;
}

void BM_ComposeFourPanes_Ours(benchmark::State& state)
{
    const Scene& s = scene();
    std::array<PanePlacement, kMaxPanes> panes;
    for (int n = 1; n <= kMaxPanes; ++n)
        panes[size_t(n - 1)] = {s.frames[size_t(n - 1)], composeBox(n, s.geometry)};
    for (auto _ : state) {
        FramePtr out = composeSplitFrame(s.geometry, panes);
        benchmark::DoNotOptimize(out->data());
    }
}

void BM_ComposeFourPanes_OpenCV(benchmark::State& state)
{
    const Scene& s = scene();
    for (auto _ : state) {
        cv::Mat canvas(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 0, 0, 255));
        for (int n = 1; n <= kMaxPanes; ++n) {
            const auto& f = *s.frames[size_t(n - 1)];
            const cv::Mat src(f.height(), f.width(), CV_8UC4, const_cast<uint8_t*>(f.data()), f.stride());
            const platform::CGRect box = composeBox(n, s.geometry);
            const double scale = std::min(box.size.width / f.width(), box.size.height / f.height());
            const cv::Size size(int(std::lround(f.width() * scale)), int(std::lround(f.height() * scale)));
            cv::Mat scaled;
            cv::resize(src, scaled, size, 0, 0, cv::INTER_LINEAR);
            const int x = int(std::lround(box.origin.x + (box.size.width - size.width) / 2));
            const int y = int(std::lround(kHeight - (box.origin.y + (box.size.height + size.height) / 2)));
            scaled.copyTo(canvas(cv::Rect(x, y, size.width, size.height)));
        }
        benchmark::DoNotOptimize(canvas.data);
    }
}

BENCHMARK(BM_ComposeFourPanes_Ours)->Name("ComposeFourPanes_Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeFourPanes_OpenCV)->Name("ComposeFourPanes_OpenCV")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    scene(); // the frames are made before any timing
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({"ComposeFourPanes"}, {"OpenCV"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.cpu("ComposeFourPanes_Ours");
    if (ours > 0)
        std::printf("  composed frame: %.2f ms (one core); budget of a 30 fps frame 33.3 ms\n", ours);
    benchmark::Shutdown();
    return 0;
}
