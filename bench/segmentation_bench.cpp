// Line, word and character segmentation (zoning included) of an A4 page of running text at
// 300 dpi against Tesseract 5's layout analysis with its line finding (no recognition), in the
// same run, one thread each. The program ends with the ratio of our time to Tesseract's and a
// table of line and word F1 against the truth of the rendered pages, ours beside Tesseract's line
// and word boxes of the same pages.
#include "segment_pages.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr double A4_WIDTH = 8.27, A4_HEIGHT = 11.69;
constexpr double SPECKS_PER_MILLION = 40;

const sgpage::Page& a4_page()
{
    static const sgpage::Page page = [] {
        sgpage::Options o;
        o.width_inches = A4_WIDTH, o.height_inches = A4_HEIGHT;
        return sgpage::render(o);
    }();
    return page;
}

sgpage::Tesseract& tesseract()
{
    static sgpage::Tesseract t;
    return t;
}

void Segmentation_Ours(benchmark::State& state)
{
    const sgpage::Page& page = a4_page();
    for (auto _ : state) {
        const sgpage::Found found = sgpage::segment(page);
        if (found.lines.empty())
            state.SkipWithError("no lines found");
        benchmark::DoNotOptimize(found.lines.data());
    }
}

void Segmentation_Tesseract(benchmark::State& state)
{
    if (!tesseract().ready()) {
        state.SkipWithError("Tesseract's English model is missing");
        return;
    }
    const sgpage::Page& page = a4_page();
    for (auto _ : state)
        benchmark::DoNotOptimize(tesseract().layout(page));
}

BENCHMARK(Segmentation_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Segmentation_Tesseract)->Unit(benchmark::kMillisecond);

struct PageCase {
    const char* name;
    double angle, noise;
};

void f1_report()
{
    const PageCase cases[] = {{"straight", 0, 0},
                              {"turned +3", 3, 0},
                              {"turned -3", -3, 0},
                              {"specks", 0, SPECKS_PER_MILLION},
                              {"turned+specks", 1.5, SPECKS_PER_MILLION}};
    std::printf("\nF1 against the truth (IoU >= %.1f), A5 pages at 300 dpi, 8 to 16 pt\n", sgpage::MATCH_IOU);
    std::printf("  %-14s %11s %11s %11s %11s\n", "page", "lines ours", "lines Tess", "words ours", "words Tess");
    double sums[4] = {};
    for (const PageCase& c : cases) {
        sgpage::Options o;
        o.angle_degrees = c.angle, o.noise = c.noise;
        const sgpage::Page page = sgpage::render(o);
        const sgpage::Found ours = sgpage::segment(page);
        const sgpage::Found theirs = tesseract().boxes(page);
        const double v[4] = {sgpage::score(sgpage::truth_lines(page), ours.lines).f1(),
                             sgpage::score(sgpage::truth_lines(page), theirs.lines).f1(),
                             sgpage::score(sgpage::truth_words(page), ours.words).f1(),
                             sgpage::score(sgpage::truth_words(page), theirs.words).f1()};
        std::printf("  %-14s %11.3f %11.3f %11.3f %11.3f\n", c.name, v[0], v[1], v[2], v[3]);
        for (int i = 0; i < 4; ++i)
            sums[i] += v[i];
    }
    const double n = double(std::size(cases));
    std::printf("  %-14s %11.3f %11.3f %11.3f %11.3f\n", "mean", sums[0] / n, sums[1] / n, sums[2] / n, sums[3] / n);
}

} // namespace

int main(int argc, char** argv)
{
    // Tesseract runs on one thread, as our segmentation does.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    a4_page();
    tesseract();
    bench::PeerRatioReporter reporter("Segmentation_Ours", "Segmentation_Tesseract", "A4 text page at 300 dpi", f1_report);
    return bench::run_against_peer(argc, argv, reporter);
}
