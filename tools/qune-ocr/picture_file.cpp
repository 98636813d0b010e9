#include "picture_file.h"

#include "failure.h"
#include "vek_limits.h"

#include "image/image_file.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace qune_ocr {

static_assert(road::kEngineSide == VEK_MAX_COORDINATE && uint64_t(road::kEngineArea) == VEK_MAX_AREA);

namespace {

// A picture the engine would refuse is refused from its header, before it is decoded.
void limit_to_the_engine()
{
    common::set_max_image_file_side(VEK_MAX_COORDINATE);
    common::set_max_image_file_pixels(int64_t(VEK_MAX_AREA));
}

} // namespace

int picture_pages(const Options& o)
{
    if (!fs::exists(o.picture))
        throw Failure{EXIT_PICTURE, "no picture " + o.picture};
    try {
        return common::image_file_pages(o.picture);
    } catch (const std::exception& e) {
        throw Failure{EXIT_PICTURE, "cannot read the picture " + o.picture + ": " + e.what()};
    }
}

common::BasicImage read_picture_file(const Options& o, int page)
{
    if (!fs::exists(o.picture))
        throw Failure{EXIT_PICTURE, "no picture " + o.picture};
    limit_to_the_engine();
    try {
        return common::read_image(o.picture, page);
    } catch (const std::exception& e) {
        throw Failure{EXIT_PICTURE, "cannot read the picture " + o.picture + ": " + e.what()};
    }
}

road::PictureRows rows_of(const common::BasicImage& image)
{
    using Kind = road::PictureRows::Kind;
    road::PictureRows rows;
    rows.width = image.width(), rows.height = image.height();
    rows.kind = image.type() == common::IMAGE_TYPE_BINARY ? Kind::Bits
                : image.type() == common::IMAGE_TYPE_GREY ? Kind::Grey
                : image.type() == common::IMAGE_TYPE_RGB  ? Kind::Rgb
                                                          : Kind::Rgba;
    rows.rows = image.height() > 0 ? image.get_nth_line(0) : nullptr;
    rows.stride = image.height() > 1 ? size_t(image.get_nth_line(1) - image.get_nth_line(0)) : 0;
    rows.dpi_across = image.x_resolution(), rows.dpi_down = image.y_resolution();
    return rows;
}

road::Notes notes_of(const Options& o)
{
    road::Notes notes;
    notes.said = [](const std::string& text) { std::fprintf(stderr, "qune-ocr: %s\n", text.c_str()); };
    if (o.verbose)
        notes.detail = notes.said;
    return notes;
}

road::Picture load_picture(const Options& o, int page)
{
    const common::BasicImage image = read_picture_file(o, page);
    if (image.width() <= 0 || image.height() <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    try {
        return road::take_picture(rows_of(image), o.dpi, notes_of(o));
    } catch (const road::RoadError& e) {
        throw Failure{EXIT_PICTURE, e.what()};
    }
}

} // namespace qune_ocr
