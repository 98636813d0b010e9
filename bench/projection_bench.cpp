// The projection line segmentor on an A4 page of running text at 300 dpi against Tesseract 5's
// layout analysis with its line finding, in the same run, one thread each; then both engines'
// line F1 against the truth of the rendered pages at IoU 0.5. (The Pango pages with accents,
// Vietnamese and Thai are measured by tools/ocrpages/projection_f1.py.)
#include "projection_line_segmentor.h"
#include "segment_pages.h"

#include "peer_ratio.h"
#include "result/meta_data.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{

common::BasicImage to_image(const sgpage::Page& page)
{
    common::BasicImage img(
        common::ImageSize { page.width, page.height }, common::IMAGE_TYPE_BINARY, page.dpi, page.dpi);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            img.set_pixel(x, y, page.bitmap[size_t(y) * size_t(page.bytes_per_row) + size_t(x / 8)] >> (7 - x % 8) & 1);
    return img;
}

std::vector<sgpage::Box> find_lines(const ocr::ProjectionLineSegmentor& segmentor, const common::BasicImage& img)
{
    common::Language language(1);
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    ocr_rnn::SegmentedText* text = segmentor.segment(img, img, language, progress, metadata);
    std::vector<sgpage::Box> out;
    for (auto l = text->get_first_line(); !l.is_null(); l = text->get_next_line(l)) {
        const auto& b = text->get_bounding_box(l);
        out.push_back({ int(b.left()), int(b.right()), int(b.top()), int(b.bottom()) });
    }
    return out;
}

ocr::ProjectionLineSegmentor& segmentor()
{
    static ocr::ProjectionLineSegmentor s = [] {
        ocr::ProjectionLineSegmentor p;
        common::RessourcesManager manager;
        p.init(nullptr, nullptr, manager);
        return p;
    }();
    return s;
}

const sgpage::Page& a4_page()
{
    static const sgpage::Page page = [] {
        sgpage::Options o;
        o.width_inches = 8.27, o.height_inches = 11.69;
        return sgpage::render(o);
    }();
    return page;
}

sgpage::Tesseract& tesseract()
{
    static sgpage::Tesseract t;
    return t;
}

void ProjectionLines_Ours(benchmark::State& state)
{
    const common::BasicImage img = to_image(a4_page());
    for (auto _ : state) {
        const auto lines = find_lines(segmentor(), img);
        if (lines.empty())
            state.SkipWithError("no lines found");
        benchmark::DoNotOptimize(lines.data());
    }
}

void ProjectionLines_Tesseract(benchmark::State& state)
{
    if (!tesseract().ready()) {
        state.SkipWithError("Tesseract's English model is missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tesseract().layout(a4_page()));
}

BENCHMARK(ProjectionLines_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ProjectionLines_Tesseract)->Unit(benchmark::kMillisecond);

void f1_report()
{
    struct Case {
        const char* name;
        double angle;
    } cases[] = { { "straight", 0 }, { "turned +1", 1 }, { "turned -3", -3 } };
    std::printf("\nLine F1 against the truth at IoU 0.5, A5 pages at 300 dpi, 8 to 16 pt\n");
    std::printf("  %-10s %12s %12s\n", "page", "ours", "Tesseract");
    for (const Case& c : cases) {
        sgpage::Options o;
        o.angle_degrees = c.angle;
        const sgpage::Page page = sgpage::render(o);
        const auto truth = sgpage::truth_lines(page);
        const auto ours = find_lines(segmentor(), to_image(page));
        const auto theirs = tesseract().ready() ? tesseract().boxes(page).lines : std::vector<sgpage::Box> {};
        std::printf("  %-10s %12.3f %12.3f\n", c.name, sgpage::score(truth, ours, 0.5).f1(),
            sgpage::score(truth, theirs, 0.5).f1());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Tesseract runs on one thread, as the segmentor does.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    bench::PeerRatioReporter reporter(
        "ProjectionLines_Ours", "ProjectionLines_Tesseract", "A4 page projection line segmentation", f1_report);
    return bench::run_against_peer(argc, argv, reporter);
}
