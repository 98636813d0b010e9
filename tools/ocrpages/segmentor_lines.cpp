// Prints the lines a page segmentor of the recurrent-network path finds on page pictures, one TSV
// file per page: left, top, right and bottom of each line (right and bottom one past the last ink
// pixel), in the segmentor's reading order.
//
// usage: qune_segmentor_lines --segmentor projection|erosion|nearest [--resources DIR]
//                             [--language N] PAGE OUT.tsv [PAGE OUT.tsv ...]
//
// projection: the projection line segmentor; erosion: the erosion-profile line finder; nearest:
// the nearest-neighbour segmentor, whose area weight (fast_invert_x_power_y.bin) is searched in
// DIR. Each segmentor has its default settings, as a model document that names it with no field
// changed. The page is made binary at Otsu's level of its grey, the same for every segmentor.
#include "segmentors.h"

#include "base/basic_exception.h"
#include "line_boxes.h"
#include "binarize.h"
#include "image/boxed_image.h"
#include "image/image_file.h"
#include "result/meta_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <boost/make_shared.hpp>

namespace {

common::BasicImage binary_of(const common::BasicImage& picture)
{
    const int w = picture.width(), h = picture.height();
    common::BasicImage page(common::ImageSize { w, h }, common::IMAGE_TYPE_BINARY, picture.x_resolution(),
                            picture.y_resolution());
    page.set_all_pixels_to_white();
    if (picture.type() == common::IMAGE_TYPE_BINARY) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (picture.get_pixel(x, y))
                    page.set_pixel(x, y, 1);
        return page;
    }
    const common::GreyLevelImage grey(picture);
    uint32_t histogram[256] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ++histogram[grey.get_pixel(x, y) & 255];
    bool separable = false;
    const uint8_t level = bi_otsu_level(histogram, &separable);
    if (!separable)
        return page;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (grey.get_pixel(x, y) <= level)
                page.set_pixel(x, y, 1);
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    std::string kind, resources = ".";
    int language = 1, first = 1;
    for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
        const std::string a = argv[first];
        if (a == "--segmentor")
            kind = argv[first + 1];
        else if (a == "--resources")
            resources = argv[first + 1];
        else if (a == "--language")
            language = std::atoi(argv[first + 1]);
        else
            break;
    }
    if ((kind != "projection" && kind != "erosion" && kind != "nearest") || argc - first < 2 || (argc - first) % 2) {
        std::fprintf(stderr,
                     "usage: %s --segmentor projection|erosion|nearest [--resources DIR] [--language N] PAGE OUT.tsv "
                     "[PAGE OUT.tsv ...]\n",
                     argv[0]);
        return 2;
    }
    try {
        boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor;
        if (kind == "projection")
            segmentor = ocr_rnn::create_projection_line_text_segmentor();
        else if (kind == "erosion")
            segmentor = ocr_rnn::create_sep_segmentor();
        else
            segmentor = boost::make_shared<ocr_rnn::NearestNeighborSegmentor>(); // its document's defaults
        const auto manager = segmentor->create_resources_manager();
        const boost::filesystem::path folders[] = { resources };
        segmentor->init(folders, folders + 1, *manager);
        for (int i = first; i < argc; i += 2) {
            const common::BasicImage picture = common::read_image(argv[i]);
            const common::BasicImage page = binary_of(picture);
            const common::GreyLevelImage grey(picture.type() == common::IMAGE_TYPE_BINARY ? page : picture);
            common::Language lang(language);
            common::DummyProgressMonitor progress;
            ocr::MetaData metadata;
            const ocr_rnn::SegmentedText* text = segmentor->segment(grey, page, lang, progress, metadata);
            if (!ocrpages::write_line_boxes(*text, argv[i + 1])) {
                std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
