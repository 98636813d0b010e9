// Resampling: bicubic passes and resizing, one-axis bilinear stretching, Lanczos scaling and
// integer-factor down- and upsampling. The resamplers truncate, never round.
#pragma once

#include "image/grid_image.h"
#include "image/image.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <utility>
#include <vector>

// Catmull-Rom resampling of every row (column) of a grey source into the target's width
// (height); output 0 samples `begin`, the last output samples `end - 1`; outside reads white.
void cubic_x_d(const common::Image& source, common::BasicImage& target, double begin, double end);
void cubic_y_d(const common::Image& source, common::BasicImage& target, double begin, double end);

namespace common {

// What a normalization tells its caller: the window was cut before the image's last column or
// row; the line image was too narrow (set by the line recognizer's feature extraction).
struct NormalizationWarnings {
    uint8_t cut_at_right = 0;
    uint8_t cut_at_bottom = 0;
    uint8_t line_too_narrow = 0;
};

class ImageNormalization {
public:
    using Tables = boost::shared_ptr<ImageStatsMappingTables>;
    using Spreads = std::pair<double, double>;
    // Cut a window of 2.25 spreads around the centre of the black pixels and resample it.
    static Spreads normalize_bilinear(const Image& image, Image64_64& grid, const Tables* tables);
    static Spreads normalize_bilinear(const Image& image, Image32_32& grid, const Tables* tables);
    static Spreads precise_normalize_bilinear(const Image& image, Image64_64& grid, const Tables* tables,
                                              NormalizationWarnings* warnings);
    static Spreads precise_normalize_bilinear(const Image& image, Image32_32& grid, const Tables* tables,
                                              NormalizationWarnings* warnings);
    static Spreads precise_normalize_bicubic(const Image& image, BasicImage& target, int width, int height,
                                             const Tables* tables);
    static Spreads normalize_proportion_black_pixels_and_resize_lanczos(const Image& image, BasicImage& target,
                                                                       double proportion, int width, int height,
                                                                       const Tables* tables);

    static boost::shared_ptr<BasicImage> resize_bicubic(const Image& image, int width, int height);
    static boost::shared_ptr<BasicImage> resize_bicubic(const Image& image, int height);
    static void create_resized_bilinear_only_height(const Image& image, BasicImage& target, int height);
    static void create_resized_bilinear_only_width(const Image& image, BasicImage& target, int width);
};

boost::shared_ptr<BasicImage> scale_image_lanczos_algorithm(const Image& source, int width, int height);
// A grey picture shrunk `times` over, each pixel the mean of the `times` by `times` pixels it
// stands for (fewer at the right and bottom edges); its size in shrunkWidth and shrunkHeight.
std::vector<uint8_t> grey_shrunk(const uint8_t* grey, int width, int height, int times, int& shrunkWidth,
                                 int& shrunkHeight);
BasicImage downsample_image(const BasicImage& source, int step);
BasicImage downsample_image_slow(const BasicImage& source, int step);
BasicImage upsample_image(const BasicImage& source, int factor, int height, int width);
BasicImage upsample_image_slow(const BasicImage& source, int factor, int height, int width);

} // namespace common
