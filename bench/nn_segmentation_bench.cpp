// The nearest-neighbour segmentor (lines, words and blob lattice, automatic direction) against
// Tesseract's layout analysis on the same pages.
#include "line_pages_bench.h"
#include "nearest_neighbor_segmentor.h"

#include "result/meta_data.h"
#include "text/ProgressMonitor.h"

#include <boost/make_shared.hpp>

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    return bench::run_line_pages_bench(argc, argv, "NearestNeighbor", "A4 page nearest-neighbour segmentation", segment);
}
