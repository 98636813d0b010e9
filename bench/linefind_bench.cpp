// The erosion-profile line finder against Tesseract's layout analysis on the same pages.
#include "line_finder.h"
#include "line_pages_bench.h"

#include <shared_mutex>

int main(int argc, char** argv)
{
    return bench::run_line_pages_bench(argc, argv, "LineFinding", "A4 page line finding", [](const common::BasicImage& img) {
        ocr_rnn::BasicSegmentedText h, v;
        std::shared_mutex mutex;
        ocr_rnn::LineFinder(ocr_rnn::LineFinderSettings{}, mutex).segment(img, img, h, v);
        std::vector<sgpage::Box> out;
        for (const auto& l : h.lines) {
            const auto& b = l.bounding_box;
            out.push_back({int(b.min_corner.x), int(b.max_corner.x), int(b.min_corner.y), int(b.max_corner.y)});
        }
        return out;
    });
}
