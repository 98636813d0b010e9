// The image library against OpenCV and Leptonica on one A4 page at 300 dpi (2480 x 3508).
// Each operation is timed for all peers in the same run, every peer on one thread and under the
// same terms: where our call makes its result anew each time, so do the peers'; where ours
// writes into memory kept across rounds (dilation, integral tables), the peers write into a kept
// output too. The program ends with the ratios (below 1: we are faster).
#include "image/connected_components.h"
#include "image/directional_morphology.h"
#include "image/integral_image.h"
#include "image/rotation.h"
#include "image/scaling.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>
#include <string>

using namespace common;

namespace {

constexpr int W = 2480, H = 3508;

// A page: lines of glyph-sized blobs, a frame and a few rules.
const BasicImage& page()
{
    static const BasicImage image = [] {
        BasicImage p({ W, H }, IMAGE_TYPE_BINARY, 300, 300);
        std::mt19937 rng(42);
        for (int line = 150; line + 40 < H - 150; line += 50)
            for (int x = 150; x + 25 < W - 150; x += 22 + int(rng() % 8)) {
                const int gh = 20 + int(rng() % 14), gw = 10 + int(rng() % 10);
                for (int y = 0; y < gh; ++y)
                    for (int k = 0; k < gw; ++k)
                        if ((k < 3 || y < 3 || y > gh - 4 || rng() % 7 == 0))
                            p.set_pixel(x + k, line + y, 1);
            }
        for (int x = 100; x < W - 100; ++x)
            for (int t = 0; t < 4; ++t) {
                p.set_pixel(x, 100 + t, 1);
                p.set_pixel(x, H - 104 + t, 1);
            }
        return p;
    }();
    return image;
}

const BasicImage& grey_page()
{
    static const BasicImage grey = [] {
        BasicImage g;
        g.create_grey_level_from_binary(page());
        return g;
    }();
    return grey;
}

cv::Mat mat_of(const BasicImage& grey) { return cv::Mat(grey.height(), grey.width(), CV_8U, grey.image()); }
const cv::Mat& cv_ink()
{
    static const cv::Mat m = 255 - mat_of(grey_page());
    return m;
}

PIX* pix_of_page()
{
    static PIX* pix = [] {
        PIX* p = pixCreate(W, H, 1);
        l_uint32* data = pixGetData(p);
        const int wpl = pixGetWpl(p);
        for (int y = 0; y < H; ++y) {
            const unsigned char* row = page().get_nth_line(y);
            l_uint32* line = data + y * wpl;
            for (int i = 0; i < wpl; ++i)
                line[i] = l_uint32(row[4 * i]) << 24 | l_uint32(row[4 * i + 1]) << 16 | l_uint32(row[4 * i + 2]) << 8 |
                          row[4 * i + 3];
        }
        return p;
    }();
    return pix;
}

PIX* grey_pix()
{
    static PIX* pix = pixConvert1To8(nullptr, pix_of_page(), 255, 0);
    return pix;
}

// ---- connected components
void CC_Ours(benchmark::State& s)
{
    for (auto _ : s) {
        ConnectedComponentsOfImage cc(page(), true);
        benchmark::DoNotOptimize(cc.components().size());
    }
}
void CC_OpenCV(benchmark::State& s)
{
    for (auto _ : s) {
        cv::Mat labels, stats, centroids;
        benchmark::DoNotOptimize(cv::connectedComponentsWithStats(cv_ink(), labels, stats, centroids, 8, CV_32S));
    }
}
// A camera's grain or a noise picture: one component of half the pixels, joined from thousands
// of chains.
const BasicImage& noise_page()
{
    static const BasicImage image = [] {
        BasicImage b({ 1200, 900 }, IMAGE_TYPE_BINARY, 300, 300);
        std::mt19937 rng(110);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1200; ++x)
                b.set_pixel(x, y, rng() % 2);
        return b;
    }();
    return image;
}
void CC_Noise_Ours(benchmark::State& s)
{
    for (auto _ : s) {
        ConnectedComponentsOfImage cc(noise_page(), true);
        benchmark::DoNotOptimize(cc.components().size());
    }
}
void CC_Noise_OpenCV(benchmark::State& s)
{
    static const cv::Mat ink = [] {
        cv::Mat m(900, 1200, CV_8U);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1200; ++x)
                m.at<uint8_t>(y, x) = noise_page().get_pixel(x, y) ? 255 : 0;
        return m;
    }();
    for (auto _ : s) {
        cv::Mat labels, stats, centroids;
        benchmark::DoNotOptimize(cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S));
    }
}
void CC_Leptonica(benchmark::State& s)
{
    for (auto _ : s) {
        BOXA* boxa = pixConnComp(pix_of_page(), nullptr, 8);
        boxaDestroy(&boxa);
    }
}

// ---- rotation by 3.5 degrees
void Rotate_Ours(benchmark::State& s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(ImageRotation::rotate_binary(page(), 3.5));
}
void Rotate_OpenCV(benchmark::State& s)
{
    int h, w;
    get_new_rotated_image_dimension(3.5, H, W, h, w);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(W / 2.f, H / 2.f), -3.5, 1.0);
    m.at<double>(0, 2) += (w - W) / 2.0;
    m.at<double>(1, 2) += (h - H) / 2.0;
    for (auto _ : s) {
        cv::Mat out;
        cv::warpAffine(cv_ink(), out, m, cv::Size(w, h), cv::INTER_LINEAR);
    }
}
void Rotate_Leptonica(benchmark::State& s)
{
    for (auto _ : s) {
        PIX* r = pixRotate(pix_of_page(), float(3.5 * 3.14159265 / 180), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
        pixDestroy(&r);
    }
}

// ---- scaling to 60 %
void Bicubic_Ours(benchmark::State& s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(ImageNormalization::resize_bicubic(grey_page(), W * 6 / 10, H * 6 / 10));
}
void Bicubic_OpenCV(benchmark::State& s)
{
    for (auto _ : s) {
        cv::Mat out;
        cv::resize(mat_of(grey_page()), out, cv::Size(W * 6 / 10, H * 6 / 10), 0, 0, cv::INTER_CUBIC);
    }
}
void Bicubic_Leptonica(benchmark::State& s)
{
    for (auto _ : s) {
        PIX* r = pixScaleGeneral(grey_pix(), 0.6f, 0.6f, 0, 0); // Leptonica's own smooth scaler
        pixDestroy(&r);
    }
}
void Lanczos_Ours(benchmark::State& s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(scale_image_lanczos_algorithm(grey_page(), W * 6 / 10, H * 6 / 10));
}
void Lanczos_OpenCV(benchmark::State& s)
{
    for (auto _ : s) {
        cv::Mat out;
        cv::resize(mat_of(grey_page()), out, cv::Size(W * 6 / 10, H * 6 / 10), 0, 0, cv::INTER_LANCZOS4);
    }
}

// ---- morphology: horizontal dilation by 5 pixels each side (a 1 x 11 line)
void Dilate_Ours(benchmark::State& s)
{
    for (auto _ : s) {
        s.PauseTiming();
        BasicImage copy = page().copy();
        s.ResumeTiming();
        dilate_n_pixels_hor(copy, 5);
        dilate_n_pixels_vert(copy, 5);
    }
}
// Ours works in place on a copy made outside the timing; the peers write into an output kept
// across rounds.
void Dilate_OpenCV(benchmark::State& s)
{
    const cv::Mat h = cv::getStructuringElement(cv::MORPH_RECT, {11, 1}), v = cv::getStructuringElement(cv::MORPH_RECT, {1, 11});
    cv::Mat out, tmp;
    for (auto _ : s) {
        cv::dilate(cv_ink(), tmp, h);
        cv::dilate(tmp, out, v);
    }
}
void Dilate_Leptonica(benchmark::State& s)
{
    PIX* r = pixDilateBrick(nullptr, pix_of_page(), 11, 11);
    for (auto _ : s)
        pixDilateBrick(r, pix_of_page(), 11, 11);
    pixDestroy(&r);
}

// ---- integral image of black pixels
// Integral: each side writes into a table kept across rounds (ours rebuilt in the memory of the
// one before, OpenCV's output Mat kept), so no round pays for fresh pages; Leptonica's call has
// no kept output and is timed in IntegralNew only. IntegralNew: a new table every round, all sides.
void Integral_Ours(benchmark::State& s)
{
    IntegralImage ii(grey_page(), IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
    for (auto _ : s) {
        ii.rebuild(grey_page(), IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
        benchmark::DoNotOptimize(ii.width());
    }
}
void Integral_OpenCV(benchmark::State& s)
{
    cv::Mat sums;
    cv::integral(cv_ink(), sums, CV_32S);
    for (auto _ : s)
        cv::integral(cv_ink(), sums, CV_32S);
}
void IntegralNew_Ours(benchmark::State& s)
{
    for (auto _ : s) {
        IntegralImage ii(grey_page(), IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
        benchmark::DoNotOptimize(ii.width());
    }
}
void IntegralNew_OpenCV(benchmark::State& s)
{
    for (auto _ : s) {
        cv::Mat sums;
        cv::integral(cv_ink(), sums, CV_32S);
    }
}
void IntegralNew_Leptonica(benchmark::State& s)
{
    for (auto _ : s) {
        PIX* acc = pixBlockconvAccum(grey_pix());
        pixDestroy(&acc);
    }
}

BENCHMARK(CC_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CC_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(CC_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(CC_Noise_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CC_Noise_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(Bicubic_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Bicubic_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Bicubic_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(Lanczos_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Lanczos_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Dilate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Dilate_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Dilate_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(Integral_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Integral_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(IntegralNew_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(IntegralNew_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(IntegralNew_Leptonica)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setMsgSeverity(L_SEVERITY_NONE);
    cv::setNumThreads(1); // one thread each: the kit's operations are single-threaded
    benchmark::Initialize(&argc, argv);
    // The inputs are made before any timing, so no first round carries their cost.
    page();
    grey_page();
    cv_ink();
    pix_of_page();
    grey_pix();
    RatioReporter reporter({"CC", "CC_Noise", "Rotate", "Bicubic", "Lanczos", "Dilate", "Integral", "IntegralNew"},
                           {"OpenCV", "Leptonica"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
