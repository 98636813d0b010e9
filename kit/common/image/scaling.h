// Resampling: bicubic passes and resizing, one-axis bilinear stretching, Lanczos scaling and
// integer-factor down- and upsampling. The resamplers truncate, never round.
#pragma once

#include "image/image.h"

#include <boost/shared_ptr.hpp>

// Catmull-Rom resampling of every row (column) of a grey source into the target's width
// (height); output 0 samples `begin`, the last output samples `end - 1`; outside reads white.
void cubic_x_d(const common::Image& source, common::BasicImage& target, double begin, double end);
void cubic_y_d(const common::Image& source, common::BasicImage& target, double begin, double end);

namespace common {

class ImageNormalization {
public:
    static boost::shared_ptr<BasicImage> resize_bicubic(const Image& image, int width, int height);
    static boost::shared_ptr<BasicImage> resize_bicubic(const Image& image, int height);
    static void create_resized_bilinear_only_height(const Image& image, BasicImage& target, int height);
    static void create_resized_bilinear_only_width(const Image& image, BasicImage& target, int width);
};

boost::shared_ptr<BasicImage> scale_image_lanczos_algorithm(const Image& source, int width, int height);
BasicImage downsample_image(const BasicImage& source, int step);
BasicImage downsample_image_slow(const BasicImage& source, int step);
BasicImage upsample_image(const BasicImage& source, int factor, int height, int width);
BasicImage upsample_image_slow(const BasicImage& source, int factor, int height, int width);

} // namespace common
