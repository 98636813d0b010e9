// Character normalizations: a window of 2.25 spreads each side of the centre of the black
// pixels, resampled into a grid or a given size.
#include "image/convolution.h"
#include "image/scaling.h"

#include <cmath>

namespace common {

namespace {
constexpr double FACTOR = 2.25;

struct Window {
    double mx, my, sx, sy;
};

Window statistics(const Image& image, const ImageNormalization::Tables* tables)
{
    Window w{};
    image.fast_image_stats(w.mx, w.my, w.sx, w.sy, tables);
    return w;
}

// The larger spread stays; the smaller moves to the geometric mean of the two.
void balance(Window& w)
{
    if (w.sx > w.sy)
        w.sy = std::sqrt(w.sx * w.sy);
    else if (w.sy > w.sx)
        w.sx = std::sqrt(w.sx * w.sy);
}

BasicImage crop_window(const Image& image, const Window& w)
{
    const int left = int(std::floor(w.mx - FACTOR * w.sx)), right = int(std::ceil(w.mx + FACTOR * w.sx));
    const int top = int(std::floor(w.my - FACTOR * w.sy)), bottom = int(std::ceil(w.my + FACTOR * w.sy));
    BasicImage crop(
        { right - left + 1, bottom - top + 1 }, IMAGE_TYPE_BINARY, image.x_resolution(), image.y_resolution());
    crop.add(image, BasicCoordinate<double>(-left, -top));
    return crop;
}

struct Bounds {
    double x_begin, x_end, y_begin, y_end;
};

Bounds precise_bounds(const Window& w)
{
    return {w.mx - FACTOR * w.sx + 0.5, w.mx + FACTOR * w.sx + 0.5, w.my - FACTOR * w.sy + 0.5,
            w.my + FACTOR * w.sy + 0.5};
}

template <class Grid>
ImageNormalization::Spreads bilinear_into(const Image& image, Grid& grid, const ImageNormalization::Tables* tables)
{
    const Window w = statistics(image, tables);
    Grid fresh(crop_window(image, w));
    unsigned char* p = fresh.image();
    for (int i = 0; i < fresh.buffer_size(); ++i)
        p[i] = p[i] < 128 ? 0 : 255;
    grid.swap(fresh);
    return {w.sx, w.sy};
}

template <class Grid>
ImageNormalization::Spreads precise_bilinear_into(const Image& image, Grid& grid,
                                                  const ImageNormalization::Tables* tables,
                                                  NormalizationWarnings* warnings)
{
    Window w = statistics(image, tables);
    balance(w);
    const Bounds b = precise_bounds(w);
    // Both grid sizes report the cuts, so that callers of either learn about them.
    if (warnings) {
        if (int(b.x_end) < image.width() - 1)
            warnings->cut_at_right = 1;
        if (int(b.y_end) < image.height() - 1)
            warnings->cut_at_bottom = 1;
    }
    BasicImage grey;
    grey.create_grey_level_from_binary(image);
    Grid fresh(grey, b.x_begin, b.x_end, b.y_begin, b.y_end);
    grid.swap(fresh);
    return {w.sx, w.sy};
}
} // namespace

ImageNormalization::Spreads ImageNormalization::normalize_bilinear(const Image& image, Image64_64& grid,
                                                                   const Tables* tables)
{
    return bilinear_into(image, grid, tables);
}

ImageNormalization::Spreads ImageNormalization::normalize_bilinear(const Image& image, Image32_32& grid,
                                                                   const Tables* tables)
{
    return bilinear_into(image, grid, tables);
}

ImageNormalization::Spreads ImageNormalization::precise_normalize_bilinear(const Image& image, Image64_64& grid,
                                                                           const Tables* tables,
                                                                           NormalizationWarnings* warnings)
{
    return precise_bilinear_into(image, grid, tables, warnings);
}

ImageNormalization::Spreads ImageNormalization::precise_normalize_bilinear(const Image& image, Image32_32& grid,
                                                                           const Tables* tables,
                                                                           NormalizationWarnings* warnings)
{
    return precise_bilinear_into(image, grid, tables, warnings);
}

ImageNormalization::Spreads ImageNormalization::precise_normalize_bicubic(const Image& image, BasicImage& target,
                                                                          int width, int height, const Tables* tables)
{
    Window w = statistics(image, tables);
    balance(w);
    const Bounds b = precise_bounds(w);
    auto blurred = blur(image, 0.95);
    target.reset({ width, height }, IMAGE_TYPE_GREY, 300, 300);
    BasicImage middle({ width, blurred->height() }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution());
    cubic_x_d(*blurred, middle, b.x_begin, b.x_end);
    cubic_y_d(middle, target, b.y_begin, b.y_end);
    return {w.sx, w.sy};
}

ImageNormalization::Spreads ImageNormalization::normalize_proportion_black_pixels_and_resize_lanczos(
    const Image& image, BasicImage& target, double proportion, int width, int height, const Tables* tables)
{
    const Window w = statistics(image, tables);
    BasicImage copy(crop_window(image, w));
    const double p = copy.nb_black_pixels() / (double(copy.height()) * copy.width());
    copy.normalize_image_with_given_proportion_of_black_pixels((p + proportion) / 2, 0.00001, 1);
    BasicImage grey;
    grey.create_grey_level_from_binary(copy);
    auto scaled = scale_image_lanczos_algorithm(grey, width, height);
    target.swap(static_cast<Image&>(*scaled));
    return {w.sx, w.sy};
}

} // namespace common
