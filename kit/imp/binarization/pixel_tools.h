// Integer down-sampling by block means and the page pyramid of successive halvings; pixel
// sampling at fractional positions for the perspective warp; RGB to luma/chroma and back; a
// box blur of a float signal; and small statistics and tests on pictures.
#pragma once

#include "image/image.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

namespace geometric {

class ImageIntegerDownSampling {
public:
    static void DownSampling2(const common::Image& source, common::BasicImage& destination);
    static void DownSampling2(common::BasicImage& image);
    static void DownSamplingN(const common::Image& source, common::BasicImage& destination, int n);
    static void DownSamplingCombined(const common::Image& source, common::BasicImage& destination, int n);
    static void DownSamplingSummedAreaTable(const common::Image& source, common::BasicImage& destination, int n);
    // Gives the image the dimensions of a grey picture of width × height whose bytes are the
    // first width · height bytes of its buffer.
    static void change_image_dimension(common::BasicImage& image, int width, int height);
};

int determine_level_units(int level);

class ImagePyramid {
public:
    struct ImagePyramidPara {
        ImagePyramidPara(int base_size, int min_size, int dimension_a, int dimension_b);
        int levels = 0;
    };
    ImagePyramid(const common::Image& page, int base_size, int min_size);
    void increase_pyramid(const common::Image& source);
    static int compute_levels(int largest_side, int base_size, int min_size);

    int levels = 0;
    std::vector<boost::shared_ptr<common::BasicImage>> images;
};

enum InterpolationType : int32_t {
    NEAREST_INTERPOLATION = 0,
    LINEAR_INTERPOLATION = 1,
    BICUBIC_INTERPOLATION = 2,
    COLOR_INTERPOLATION = 3,
    COLOR_LINEAR_INTERPOLATION = 4,
};

class Sampling {
public:
    Sampling(common::ImageType type, int width, InterpolationType method);
    ~Sampling() { sampling_function.clear(); }

    void sampling_nearest(const unsigned char* base, float fx, float fy, unsigned char* out);
    void sampling_linear(const unsigned char* base, float fx, float fy, unsigned char* out);
    void sampling_bicubic(const unsigned char* base, float fx, float fy, unsigned char* out);
    void sampling_color(const unsigned char* base, float fx, float fy, unsigned char* out);
    void color_linear(const unsigned char* base, float fx, float fy, unsigned char* out);

    int interpolation_order = 0;
    int bytes_per_pixel = 1;
    int row_stride = 0;
    boost::function<void(Sampling*, const unsigned char*, float, float, unsigned char*)> sampling_function;

private:
    unsigned char bilinear(const unsigned char* base, float fx, float fy) const;
};

class ColorTransform {
public:
    void trans_RGB2YUV(common::BasicImage& image) const;
    void trans_YUV2RGB(common::BasicImage& image) const;
    void color_transform(common::BasicImage& image) const;
    int transform_direction = 0;
};

class ImageOperator {
public:
    static void fetch_image_patch_central(const common::BasicImage& image, double fraction, common::BasicImage& patch);
    static void substract(const common::BasicImage& a, common::BasicImage& b);
    static float calculate_background_std(const common::BasicImage& grey, float* smallest);
    static float mean(const common::BasicImage& image);
    static bool is_complete_background(const common::BasicImage& image);
    static bool image_border_contains_text(const common::BasicImage& binary);
    static void obtain_object_coordinates(const common::BasicImage& binary, std::vector<int>& columns,
                                          std::vector<int>& rows);
};

} // namespace geometric

namespace common {
// Box mean of `window` samples; the signal is extended by mirroring or by `fill`.
void uniform_blur(const float* source, int count, float* destination, float fill, int window, bool mirror);
boost::shared_ptr<std::vector<float>> fast_uniform_blur(const std::vector<float>& signal, int window, bool mirror);
} // namespace common
