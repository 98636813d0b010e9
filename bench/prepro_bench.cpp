// The pre-processing module's deskew (measure and correct) of an A4 page at 300 dpi, grey and
// 1-bit, against Leptonica's pixFindSkew and pixRotate on the same pages, and its mixed-raster
// separation of an A4 colour page. Every peer runs on one thread in the same run; the program ends
// with the ratios of CPU time (below 1: we are faster) and the seconds a page takes to separate.
#include "quneprepro.h"
#include "test_pages.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>

using namespace preprotest;

namespace {

constexpr int W = 2480, H = 3508;
constexpr double kTurn = 3.2; // degrees, text rising to the right

const cv::Mat& grey_page()
{
    static const cv::Mat m = turned(text_page(W, H, 17, true), kTurn, cv::INTER_LINEAR);
    return m;
}

const Bitonal& bitonal_page()
{
    static const Bitonal b = to_bitonal(grey_page());
    return b;
}

PIX* grey_pix()
{
    static PIX* pix = [] {
        PIX* p = pixCreate(W, H, 8);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                pixSetPixel(p, x, y, grey_page().at<uint8_t>(y, x));
        return p;
    }();
    return pix;
}

PIX* bitonal_pix()
{
    static PIX* pix = [] {
        PIX* p = pixCreate(W, H, 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (bitonal_page().at(x, y))
                    pixSetPixel(p, x, y, 1);
        return p;
    }();
    return pix;
}

const cv::Mat& colour_page()
{
    static const cv::Mat m = [] {
        cv::Mat bgr = colour_text_page(W, H, 23), rgb;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        return rgb;
    }();
    return m;
}

struct MatRows {
    const cv::Mat* page;
    int next = 0;
};
int read_row(void* context, int mode, uint8_t* row)
{
    auto* r = static_cast<MatRows*>(context);
    if (mode == 0)
        r->next = 0;
    std::copy(r->page->ptr<uint8_t>(r->next), r->page->ptr<uint8_t>(r->next) + r->page->cols, row);
    ++r->next;
    return 0;
}

void DeskewGrey_Ours(benchmark::State& state)
{
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        MatRows rows{&grey_page()};
        int s = 0, den = 0, nh = 0, nw = 0;
        sk_color_mem(read_row, &rows, 1, H, W, &s, &den);
        skrotdim(s, den, H, W, &nh, &nw);
        buffer.assign(size_t(nh) * nw, 0);
        std::copy(grey_page().data, grey_page().data + size_t(W) * H, buffer.begin());
        const uint8_t white[1] = {255};
        skrotimg_bg_mem(s, den, 1, buffer.data(), H, W, white, nh, nw, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void DeskewGrey_Leptonica(benchmark::State& state)
{
    for (auto _ : state) {
        PIX* bits = pixConvertTo1(grey_pix(), 128);
        l_float32 angle = 0, conf = 0;
        pixFindSkew(bits, &angle, &conf);
        PIX* out = pixRotate(grey_pix(), angle * float(std::numbers::pi / 180), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
        pixDestroy(&bits);
        pixDestroy(&out);
    }
}

void DeskewBitonal_Ours(benchmark::State& state)
{
    const Bitonal& b = bitonal_page();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        int s = 0, den = 0, nh = 0, nw = 0;
        skbitmap_mem(b.bits.data(), H, W, b.bpl, &s, &den, &nh, &nw);
        const int obpl = (nw + 31) / 32 * 4;
        out.assign(size_t(nh) * obpl, 0);
        skrotbmp_mem(s, den, const_cast<uint8_t*>(b.bits.data()), H, W, b.bpl, out.data(), nh, nw, obpl, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void DeskewBitonal_Leptonica(benchmark::State& state)
{
    for (auto _ : state) {
        l_float32 angle = 0, conf = 0;
        pixFindSkew(bitonal_pix(), &angle, &conf);
        PIX* out = pixRotate(bitonal_pix(), angle * float(std::numbers::pi / 180), L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
        pixDestroy(&out);
    }
}

// The measurement alone, on the 1-bit page.
void MeasureBitonal_Ours(benchmark::State& state)
{
    const Bitonal& b = bitonal_page();
    for (auto _ : state) {
        int s = 0, den = 0, nh = 0, nw = 0;
        skbitmap_mem(b.bits.data(), H, W, b.bpl, &s, &den, &nh, &nw);
        benchmark::DoNotOptimize(s);
    }
}

void MeasureBitonal_Leptonica(benchmark::State& state)
{
    for (auto _ : state) {
        l_float32 angle = 0, conf = 0;
        pixFindSkew(bitonal_pix(), &angle, &conf);
        benchmark::DoNotOptimize(angle);
    }
}

void SeparateColourPage(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const int mbpl = (W + 31) / 32 * 4;
    std::vector<uint8_t> mask(size_t(H) * mbpl), fg(size_t(H / 4) * (W / 4) * 3), bg(size_t(H / 3) * (W / 3) * 3);
    for (auto _ : state) {
        stt_mrcparam* r = mrc_setup_mem();
        mrc_do_segment_with_threads(r, 3, colour_page().data, nullptr, H, W, 0, mask.data(), H, W, mbpl, fg.data(),
                                    H / 4, W / 4, bg.data(), H / 3, W / 3, threads);
        mrc_upset(r);
    }
}

BENCHMARK(DeskewGrey_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(DeskewGrey_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(DeskewBitonal_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(DeskewBitonal_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(MeasureBitonal_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(MeasureBitonal_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(SeparateColourPage)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);


} // namespace

int main(int argc, char** argv)
{
    setMsgSeverity(L_SEVERITY_NONE);
    // The pages and their copies for each library are made before any timing.
    grey_pix();
    bitonal_pix();
    colour_page();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({"DeskewGrey", "DeskewBitonal", "MeasureBitonal"}, {"Leptonica"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double mrc = reporter.cpu("SeparateColourPage/1/iterations:3"); mrc > 0)
        std::printf("  mixed-raster separation of an A4 colour page: %.2f s per page\n", mrc / 1000);
    benchmark::Shutdown();
    return 0;
}
