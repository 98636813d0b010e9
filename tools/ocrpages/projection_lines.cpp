// Prints the lines the projection segmentor finds on page pictures, one TSV file per page:
// left, top, right and bottom of each line (right and bottom one past the last ink pixel).
//
// usage: qune_projection_lines [--language N] PAGE.png OUT.tsv [PAGE.png OUT.tsv ...]
//
// A grey picture is binarized at half intensity, which is how the rendered test pages are made.
#include "projection_line_segmentor.h"

#include "base/basic_exception.h"
#include "line_boxes.h"
#include "image/image_file.h"
#include "result/meta_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int first = 1, language = 1;
    if (argc > 2 && std::strcmp(argv[1], "--language") == 0) {
        language = std::atoi(argv[2]);
        first = 3;
    }
    if (argc - first < 2 || (argc - first) % 2) {
        std::fprintf(stderr, "usage: %s [--language N] PAGE.png OUT.tsv [PAGE.png OUT.tsv ...]\n", argv[0]);
        return 2;
    }
    try {
        ocr::ProjectionLineSegmentor segmentor;
        const auto manager = segmentor.create_resources_manager();
        segmentor.init(nullptr, nullptr, *manager);
        for (int i = first; i < argc; i += 2) {
            const common::BasicImage picture = common::read_png(argv[i]);
            common::BasicImage page(
                common::ImageSize { picture.width(), picture.height() }, common::IMAGE_TYPE_BINARY, 300, 300);
            page.set_all_pixels_to_white();
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (picture.get_pixel(x, y) < 128)
                        page.set_pixel(x, y, 1);
            common::Language lang(language);
            common::DummyProgressMonitor progress;
            ocr::MetaData metadata;
            ocr_rnn::SegmentedText* text = segmentor.segment(page, page, lang, progress, metadata);
            if (!ocrpages::write_line_boxes(*text, argv[i + 1])) {
                std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
                return 1;
            }
        }
    } catch (const common::BasicException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
