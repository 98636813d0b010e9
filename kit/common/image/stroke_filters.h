// Filters that describe strokes: thinning, protrusion removal, gradients and directional
// derivatives, Gabor kernels, magnitude and phase, darkening and clipped subtraction.
#pragma once

#include "image/image.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <utility>
#include <vector>

namespace common {

struct ImageFilterTools {
    // Neighbourhood code (bit 0 up-left, then clockwise to bit 7 left) -> 1 when the set
    // neighbours form two or more groups within the ring.
    static const std::array<uint8_t, 256> is_local_articulation_point;
};

using ImagePair = std::pair<boost::shared_ptr<BasicImage>, boost::shared_ptr<BasicImage>>;

boost::shared_ptr<BasicImage> skeletonize(const Image& image);
boost::shared_ptr<BasicImage> create_image_ntimes_darker(const BasicImage& image, double factor, int blur_size);
boost::shared_ptr<BasicImage> subtract_images(const Image& a, const Image& b);
boost::shared_ptr<BasicImage> add_or_remove_high_frequencies_pixels(const BasicImage& image);
void create_matrix_direction_of_gradient_for_each_pixel(const Image& image, std::vector<std::vector<int>>& matrix);
boost::shared_ptr<BasicImage> create_directional_derivative_image(const Image& image, double angle);
void create_n_directional_derivative_images(const BasicImage& image, std::vector<boost::shared_ptr<Image>>& images,
                                            int n);
void make_gabor_real_part_filter(std::vector<std::vector<double>>& kernel, double sigma, double frequency,
                                 double theta, double extent);
void make_gabor_real_part_filter(std::vector<std::vector<int>>& kernel, double sigma, double frequency, double theta,
                                 double extent);
void make_gabor_imaginary_part_filter(std::vector<std::vector<double>>& kernel, double sigma, double frequency,
                                      double theta, double extent);
void make_gabor_imaginary_part_filter(std::vector<std::vector<int>>& kernel, double sigma, double frequency,
                                      double theta, double extent);
ImagePair real_imaginary_2_rho_theta(const Image& real, const Image& imaginary, int offset);
ImagePair rho_theta_2_real_imaginary(const Image& magnitude, const Image& phase, int offset);

} // namespace common
