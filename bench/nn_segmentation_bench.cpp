// The nearest-neighbour segmentor (lines, words and blob lattice, automatic direction) on an A4
// page of running text at 300 dpi against Tesseract 5's layout analysis with its line finding,
// in the same run, one thread each; then both engines' line F1 against the truth of the rendered
// pages at IoU 0.5 and 0.75.
#include "nearest_neighbor_segmentor.h"
#include "segment_pages.h"

#include "peer_ratio.h"
#include "result/meta_data.h"
#include "text/ProgressMonitor.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cstdio>

namespace {

common::BasicImage to_image(const sgpage::Page& page)
{
    common::BasicImage img(common::ImageSize{page.width, page.height}, common::IMAGE_TYPE_BINARY, page.dpi, page.dpi);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            img.set_pixel(x, y, page.bitmap[size_t(y) * size_t(page.bytes_per_row) + size_t(x / 8)] >> (7 - x % 8) & 1);
    return img;
}

ocr_rnn::NearestNeighborSegmentor& segmentor()
{
    static const auto s = [] {
        auto n = boost::make_shared<ocr_rnn::NearestNeighborSegmentor>();
        n->force_text_direction = common::AUTOMATIC;
        const std::vector<boost::filesystem::path> folders{QUNE_RESOURCE_DIR};
        const auto m = n->create_resources_manager();
        n->init(folders.data(), folders.data() + 1, *m);
        return n;
    }();
    return *s;
}

std::vector<sgpage::Box> segment(const common::BasicImage& img)
{
    common::Language language;
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    const auto& text = dynamic_cast<ocr_rnn::BasicSegmentedText&>(*segmentor().segment(img, img, language, progress, metadata));
    std::vector<sgpage::Box> out;
    for (int l = text.lines.empty() ? -1 : 0; l >= 0; l = text.lines[size_t(l)].next_line.id) {
        const auto& b = text.lines[size_t(l)].bounding_box;
        out.push_back({int(b.min_corner.x), int(b.max_corner.x), int(b.min_corner.y), int(b.max_corner.y)});
    }
    return out;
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

void NearestNeighbor_Ours(benchmark::State& state)
{
    const common::BasicImage img = to_image(a4_page());
    for (auto _ : state) {
        const auto lines = segment(img);
        if (lines.empty())
            state.SkipWithError("no lines found");
        benchmark::DoNotOptimize(lines.data());
    }
}

void NearestNeighbor_Tesseract(benchmark::State& state)
{
    if (!tesseract().ready()) {
        state.SkipWithError("Tesseract's English model is missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tesseract().layout(a4_page()));
}

BENCHMARK(NearestNeighbor_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(NearestNeighbor_Tesseract)->Unit(benchmark::kMillisecond);

void f1_report()
{
    struct Case {
        const char* name;
        double angle;
    } cases[] = {{"straight", 0}, {"turned +3", 3}, {"turned -3", -3}};
    std::printf("\nLine F1 against the truth, A5 pages at 300 dpi, 8 to 16 pt\n");
    std::printf("  %-10s %12s %12s %12s %12s\n", "page", "ours @.5", "Tess @.5", "ours @.75", "Tess @.75");
    for (const Case& c : cases) {
        sgpage::Options o;
        o.angle_degrees = c.angle;
        const sgpage::Page page = sgpage::render(o);
        const auto truth = sgpage::truth_lines(page);
        const auto ours = segment(to_image(page));
        const auto theirs = tesseract().ready() ? tesseract().boxes(page).lines : std::vector<sgpage::Box>{};
        std::printf("  %-10s %12.3f %12.3f %12.3f %12.3f\n", c.name, sgpage::score(truth, ours, 0.5).f1(),
                    sgpage::score(truth, theirs, 0.5).f1(), sgpage::score(truth, ours, 0.75).f1(),
                    sgpage::score(truth, theirs, 0.75).f1());
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::PeerRatioReporter reporter("NearestNeighbor_Ours", "NearestNeighbor_Tesseract", "A4 page nearest-neighbour segmentation",
                                      f1_report);
    return bench::run_against_peer(argc, argv, reporter);
}
