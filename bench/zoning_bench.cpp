// Page zoning against Tesseract 5's page layout analysis (automatic layout with orientation and
// script detection, no recognition) on one A4 two-column page at 300 dpi, in the same run, one
// thread each. The program ends with the ratio of our time to Tesseract's and a table of both
// layouts' agreement with the truth of every rendered test page.
#include "page_zones.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int DPI = 300;

const layout::Page& a4_page()
{
    static const layout::Page page = layout::render(layout::Design::TwoColumns, DPI, true);
    return page;
}

layout::TesseractLayout& tesseract()
{
    static layout::TesseractLayout t;
    return t;
}

void Zoning_Ours(benchmark::State& state)
{
    const layout::Page& page = a4_page();
    for (auto _ : state) {
        layout::Zoning z = layout::zone_page(page);
        if (z.status != 0)
            state.SkipWithError(z.messages.c_str());
        benchmark::DoNotOptimize(z.areas.data());
    }
}

void Zoning_Tesseract(benchmark::State& state)
{
    if (!tesseract().ready()) {
        state.SkipWithError("Tesseract's English model is missing");
        return;
    }
    const layout::Page& page = a4_page();
    for (auto _ : state) {
        std::vector<layout::Area> areas = tesseract().layout(page);
        benchmark::DoNotOptimize(areas.data());
    }
}

BENCHMARK(Zoning_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Zoning_Tesseract)->Unit(benchmark::kMillisecond);

void agreement_report()
{
    std::printf("\nagreement with the truth (whole blocks, no mixed zone, order, picture, table), A5 pages\n");
    std::printf("  %-14s %5s %8s %10s\n", "page", "dpi", "ours", "Tesseract");
    double ours_sum = 0, theirs_sum = 0;
    int pages = 0;
    for (const layout::PageCase& c : layout::page_cases()) {
            const layout::Page page = layout::render(c.design, c.dpi);
            const layout::Zoning z = layout::zone_page(page);
            const double ours = z.status == 0 ? layout::score(page.truth, z.areas).agreement() : 0.0;
            const double theirs =
                tesseract().ready() ? layout::score(page.truth, tesseract().layout(page)).agreement() : 0.0;
            std::printf("  %-14s %5d %8.2f %10.2f\n", layout::name(c.design), c.dpi, ours, theirs);
            ours_sum += ours, theirs_sum += theirs, ++pages;
        }
    std::printf("  %-14s %5s %8.2f %10.2f\n", "mean", "", ours_sum / pages, theirs_sum / pages);
}

} // namespace

int main(int argc, char** argv)
{
    // Tesseract runs on one thread, as our zoning does.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    a4_page();
    tesseract();
    bench::PeerRatioReporter reporter("Zoning_Ours", "Zoning_Tesseract",
                                      "A4 two columns at " + std::to_string(DPI) + " dpi", agreement_report);
    return bench::run_against_peer(argc, argv, reporter);
}
