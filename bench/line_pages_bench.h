// A finder of text lines on an A4 page of running text at 300 dpi against Tesseract 5's layout
// analysis with its line finding, in the same run, one thread each; then both engines' line F1
// against the truth of rendered pages at IoU 0.5 and 0.75. Each line bench gives its finder.
#pragma once

#include "segment_pages.h"

#include "image/image.h"
#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using LineFinderUnderTest = std::function<std::vector<sgpage::Box>(const common::BasicImage&)>;

inline common::BasicImage to_image(const sgpage::Page& page)
{
    common::BasicImage img(common::ImageSize{page.width, page.height}, common::IMAGE_TYPE_BINARY, page.dpi, page.dpi);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            img.set_pixel(x, y, page.bitmap[size_t(y) * size_t(page.bytes_per_row) + size_t(x / 8)] >> (7 - x % 8) & 1);
    return img;
}

inline const sgpage::Page& a4_page()
{
    static const sgpage::Page page = [] {
        sgpage::Options o;
        o.width_inches = 8.27, o.height_inches = 11.69;
        return sgpage::render(o);
    }();
    return page;
}

inline sgpage::Tesseract& tesseract()
{
    static sgpage::Tesseract t;
    return t;
}

inline void line_f1_report(const LineFinderUnderTest& find)
{
    struct Case {
        const char* name;
        double angle;
    } cases[] = {{"straight", 0}, {"turned +1.5", 1.5}, {"turned -1.5", -1.5}, {"turned +3", 3}, {"turned -3", -3}};
    std::printf("\nLine F1 against the truth, A5 pages at 300 dpi, 8 to 16 pt\n");
    std::printf("  %-12s %12s %12s %12s %12s\n", "page", "ours @.5", "Tess @.5", "ours @.75", "Tess @.75");
    for (const Case& c : cases) {
        sgpage::Options o;
        o.angle_degrees = c.angle;
        const sgpage::Page page = sgpage::render(o);
        const auto truth = sgpage::truth_lines(page);
        const auto ours = find(to_image(page));
        const auto theirs = tesseract().ready() ? tesseract().boxes(page).lines : std::vector<sgpage::Box>{};
        std::printf("  %-12s %12.3f %12.3f %12.3f %12.3f\n", c.name, sgpage::score(truth, ours, 0.5).f1(),
                    sgpage::score(truth, theirs, 0.5).f1(), sgpage::score(truth, ours, 0.75).f1(),
                    sgpage::score(truth, theirs, 0.75).f1());
    }
}

// Registers "<name>_Ours" and "<name>_Tesseract", runs them and prints the ratio and the F1 table.
inline int run_line_pages_bench(int argc, char** argv, const std::string& name, const std::string& what,
                                LineFinderUnderTest find)
{
    const std::string ours = name + "_Ours", theirs = name + "_Tesseract";
    benchmark::RegisterBenchmark(ours.c_str(), [find](benchmark::State& state) {
        const common::BasicImage img = to_image(a4_page());
        for (auto _ : state) {
            const auto lines = find(img);
            if (lines.empty())
                state.SkipWithError("no lines found");
            benchmark::DoNotOptimize(lines.data());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(theirs.c_str(), [](benchmark::State& state) {
        if (!tesseract().ready()) {
            state.SkipWithError("Tesseract's English model is missing");
            return;
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(tesseract().layout(a4_page()));
    })->Unit(benchmark::kMillisecond);
    PeerRatioReporter reporter(ours, theirs, what, [find] { line_f1_report(find); });
    return run_against_peer(argc, argv, reporter);
}

} // namespace bench
