#include "tool_modes.h"

#include "engine_entries.h"
#include "failure.h"
#include "page_bits.h"
#include "picture_file.h"
#include "resources.h"

#include "line_finder.h"

#include <cstdio>
#include <shared_mutex>

namespace qune_ocr {

void tell_first_page_only(const Options& o, const char* what)
{
    const int pages = picture_pages(o);
    if (pages > 1)
        std::fprintf(stderr, "qune-ocr: %s holds %d pages: %s only the first\n", o.picture.c_str(), pages, what);
}

int print_lines(const Options& o)
{
    tell_first_page_only(o, "its lines are found on");
    const common::BasicImage image = read_picture_file(o);
    if (image.width() <= 0 || image.height() <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    const common::BasicImage page = binary_page(image);
    ocr_rnn::BasicSegmentedText horizontal, vertical;
    std::shared_mutex mutex;
    ocr_rnn::LineFinderSettings settings;
    settings.nb_threads = 4;
    ocr_rnn::LineFinder(settings, mutex).segment(page, page, horizontal, vertical);
    for (const auto& line : horizontal.lines) {
        const auto& b = line.bounding_box;
        std::printf("%d %d %d %d\n", int(b.min_corner.x), int(b.min_corner.y), int(b.max_corner.x), int(b.max_corner.y));
    }
    return 0;
}

int print_orientation(const Options& o)
{
    const std::string model = (orientation_model(o) / "orientation.xml").string();
    tell_first_page_only(o, "it is asked about");
    const common::BasicImage image = read_picture_file(o);
    if (image.width() <= 0 || image.height() <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    if (image.width() > road::kEngineSide || image.height() > road::kEngineSide)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is larger than the engine reads"};
    // A camera's capture is cut as the page road cuts it for the engine.
    const common::BasicImage page = binary_page(image, o.camera ? GreyCut::InkAndPaperMiddle : GreyCut::Otsu);
    int bpr = 0;
    const std::vector<uint8_t> bits = engine_rows(page, bpr);
    road::FoundOrientation best;
    try {
        best = road::find_orientation(engine_entries(o, model).orientation, model, bits, page.width(), page.height(), bpr);
    } catch (const road::RoadError& e) {
        throw Failure{e.fault() == road::Fault::Resources ? EXIT_RESOURCES : EXIT_RECOGNITION, e.what()};
    }
    // The engine's classic alphabet codes.
    static const char* const names[] = {"UNKNOWN_ALPHABET", "LATIN_ALPHABET",  "GREEK_ALPHABET",
                                        "CYRILLIC_ALPHABET", "HEBREW_ALPHABET", "KOREAN_ALPHABET",
                                        "CHINESE_ALPHABET",  "THAI_ALPHABET",   "JAPANESE_ALPHABET",
                                        "ARABIC_ALPHABET"};
    std::printf("alphabet=%s orientation=%d confidence=%.3f\n", names[best.alphabet], 90 * best.turned,
                best.confidence);
    return 0;
}

} // namespace qune_ocr
