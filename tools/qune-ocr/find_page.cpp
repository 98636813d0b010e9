#include "find_page.h"

#include "failure.h"
#include "paper_shape.h"

#include "image/page_enlargement.h"
#include "quneimp.h"

#include <algorithm>
#include <cstdio>

namespace qune_ocr {

namespace {

constexpr int CORNER_SEARCH_MODE = 6;              // binary, edge, then line steps
constexpr int64_t MAX_PAGE_PIXELS = 32767LL * 32767; // the engine's coordinates are 16-bit

} // namespace

road::Picture find_page(const Options& o, road::Picture photo, StepClock& clock)
{
    if (photo.bilevel)
        throw Failure{EXIT_PICTURE, "--find-page needs a grey or colour photograph, not a 1-bit picture"};
    ImageCApi in{photo.width, photo.height, photo.dpi, photo.dpi, 1, 0, photo.pixels.data()};
    struct Search {
        void* engine = create_corner_search_enginee(CORNER_SEARCH_MODE);
        ~Search()
        {
            if (engine)
                destroy_corner_search_enginee(engine);
        }
    } search;
    if (!search.engine)
        throw Failure{EXIT_RECOGNITION, "the image-geometry module cannot make its corner search"};
    ControlPointCorners c{};
    const bool found_four = perform_corner_searching(search.engine, &in, &c) == 1;
    if (!found_four || !shaped_as_paper(c.x, c.y)) {
        // No four edges: the page fills the photograph or runs off it (or no page lies there).
        // What the photograph shows is read whole, as the document road reads it.
        clock.mark(Step::FindPage);
        if (o.verbose && found_four)
            std::fprintf(stderr,
                         "qune-ocr: corners (%d,%d) (%d,%d) (%d,%d) (%d,%d) bound no sheet: the whole photograph is read\n",
                         c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]);
        else if (o.verbose)
            std::fprintf(stderr, "qune-ocr: no page edges in the photograph: the whole photograph is read\n");
        photo.camera_picture = true;
        return photo;
    }
    clock.mark(Step::FindPage);
    int width = 0, height = 0;
    if (obtain_output_image_dimension(&c, &width, &height) != 0 || width <= 0 || height <= 0 ||
        int64_t(width) * height > MAX_PAGE_PIXELS)
        throw Failure{EXIT_PICTURE, "the page found in " + o.picture + " has no usable size"};
    const ControlPointCorners found = c;
    // A small page is straightened from the photograph enlarged, at the enlarged size; only the
    // page's box is enlarged, the straightening reading nothing else.
    std::vector<uint8_t> large;
    int interpolated = 1;
    const common::PageBox box{*std::min_element(c.x, c.x + 4), *std::max_element(c.x, c.x + 4) + 2,
                              *std::min_element(c.y, c.y + 4), *std::max_element(c.y, c.y + 4) + 2};
    if (std::max(width, height) < common::kSmallStraightenedSide &&
        common::enlarge_photo_box(photo.pixels.data(), photo.width, photo.height, size_t(photo.width), box, large)) {
        constexpr int k = common::kSmallPhotoEnlargement;
        in = ImageCApi{photo.width * k, photo.height * k, photo.dpi, photo.dpi, 1, 0, large.data()};
        for (int i = 0; i < 4; ++i)
            c.x[i] *= k, c.y[i] *= k;
        interpolated = k;
        if (obtain_output_image_dimension(&c, &width, &height) != 0 || width <= 0 || height <= 0 ||
            int64_t(width) * height > MAX_PAGE_PIXELS)
            throw Failure{EXIT_PICTURE, "the page found in " + o.picture + " has no usable size"};
    }
    clock.mark(Step::Enlargement);
    if (o.verbose)
        std::fprintf(stderr, "qune-ocr: page corners (%d,%d) (%d,%d) (%d,%d) (%d,%d), straightened %d x %d\n",
                     found.x[0], found.y[0], found.x[1], found.y[1], found.x[2], found.y[2], found.x[3], found.y[3],
                     width, height);
    road::Picture page;
    page.width = width, page.height = height, page.dpi = photo.dpi, page.declared = photo.declared;
    page.camera_picture = true;
    page.interpolated = interpolated;
    page.pixels.assign(size_t(width) * size_t(height), 255);
    ImageCApi out{width, height, photo.dpi, photo.dpi, 1, 0, page.pixels.data()};
    if (perform_projective_correction(&c, &in, &out) != 0)
        throw Failure{EXIT_RECOGNITION, "the page found in " + o.picture + " could not be straightened"};
    clock.mark(Step::Correction);
    return page;
}

} // namespace qune_ocr
