// Capture to JPEG of one 3840 x 2160 frame of camsim's document scene: finding the page,
// straightening it, the grey colour mode and writing the JPEG. Ours (the document capture's
// steps) against the obvious OpenCV sequence: findContours on the frame's edges, the largest
// four-sided outline, warpPerspective, cvtColor and imwrite. One core.
#include "../ratio_reporter.h"
#include "document_scene.h"
#include "preview/DocumentTracker.h"
#include "visualizer/DocumentCapture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

struct Scene {
    preview::FramePtr frame; // BGRA, as a still reaches the capture
    cv::Mat bgr;
    fs::path folder;
    Scene()
    {
        const camsim::DocumentScene s = camsim::renderDocumentScene(kWidth, kHeight);
        bgr = s.picture;
        auto f = std::make_shared<preview::Frame>(kWidth, kHeight);
        cv::Mat view(kHeight, kWidth, CV_8UC4, f->data(), f->stride());
        cv::cvtColor(bgr, view, cv::COLOR_BGR2BGRA);
        frame = f;
        folder = fs::temp_directory_path() / ("document-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~Scene()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_CaptureToJpeg_Ours(benchmark::State& state)
{
    Scene& s = scene();
    preview::OpenCvRectangleDetector detector;
    size_t found = 0;
    for (auto _ : state) {
        const auto rects = detector.detect(*s.frame, false);
        if (rects.empty())
            continue;
        ++found;
        const auto& r = rects.front();
        // Normalised corners (y up) to frame pixels (y up).
        auto px = [](preview::PointD p) { return preview::PointD{p.x * kWidth, p.y * kHeight}; };
        const DocumentCorners c{px(r.bottomLeft), px(r.bottomRight), px(r.topRight), px(r.topLeft)};
        const cv::Mat base = turnedFrame(s.frame, kWidth, kHeight, 1.f, 0);
        const cv::Mat doc = straightenDocument(base, c);
        const DocumentWriteResult w = saveDocumentJpeg(doc, s.folder / "ours.jpg", kColorGrey, 95);
        benchmark::DoNotOptimize(w.ok);
    }
    if (found == 0)
        state.SkipWithError("no page found");
}

void BM_CaptureToJpeg_OpenCV(benchmark::State& state)
{
    Scene& s = scene();
    size_t found = 0;
    for (auto _ : state) {
        cv::Mat grey, edges;
        cv::cvtColor(s.bgr, grey, cv::COLOR_BGR2GRAY);
        cv::GaussianBlur(grey, grey, {5, 5}, 0);
        cv::Canny(grey, edges, 50, 150);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        std::vector<cv::Point> best;
        double bestArea = 0;
        for (const auto& ct : contours) {
            std::vector<cv::Point> quad;
            cv::approxPolyDP(ct, quad, 0.02 * cv::arcLength(ct, true), true);
            const double area = quad.size() == 4 ? cv::contourArea(quad) : 0;
            if (area > bestArea && cv::isContourConvex(quad))
                best = quad, bestArea = area;
        }
        if (best.empty())
            continue;
        ++found;
        std::sort(best.begin(), best.end(), [](auto& a, auto& b) { return a.y < b.y; });
        const cv::Point2f tl = best[0].x < best[1].x ? best[0] : best[1], tr = best[0].x < best[1].x ? best[1] : best[0];
        const cv::Point2f bl = best[2].x < best[3].x ? best[2] : best[3], br = best[2].x < best[3].x ? best[3] : best[2];
        const float w = float(std::max(cv::norm(tr - tl), cv::norm(br - bl))), h = float(std::max(cv::norm(bl - tl), cv::norm(br - tr)));
        const cv::Point2f src[4] = {tl, tr, br, bl}, dst[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        cv::Mat doc, out;
        cv::warpPerspective(s.bgr, doc, cv::getPerspectiveTransform(src, dst), cv::Size(int(w), int(h)));
        cv::cvtColor(doc, out, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(cv::imwrite((s.folder / "opencv.jpg").string(), out, {cv::IMWRITE_JPEG_QUALITY, 95}));
    }
    if (found == 0)
        state.SkipWithError("no page found");
}

BENCHMARK(BM_CaptureToJpeg_Ours)->Name("CaptureToJpeg_Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureToJpeg_OpenCV)->Name("CaptureToJpeg_OpenCV")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    scene(); // the frame is made before any timing
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({"CaptureToJpeg"}, {"OpenCV"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.cpu("CaptureToJpeg_Ours");
    if (ours > 0)
        std::printf("  capture to JPEG of one 3840 x 2160 frame: %.1f ms (one core)\n", ours);
    benchmark::Shutdown();
    return 0;
}
