// Smoothing: Gaussian and box blurs, their kernels, the matrix and image convolution engines,
// reverse convolution, a fixed 3 x 3 smoothing and smoothing inside a mask.
#pragma once

#include "image/basic_box.h"
#include "image/image.h"

#include <boost/shared_ptr.hpp>

#include <unordered_map>
#include <utility>
#include <vector>

namespace common {

using Matrix = std::vector<std::vector<double>>;

// Schraudolph's approximation of e^t used by every Gaussian of the library.
double fast_exp(double t);

boost::shared_ptr<BasicImage> blur(const Image& image, double size_x, double size_y, int spread);
boost::shared_ptr<BasicImage> blur(const Image& image, double size);
boost::shared_ptr<BasicImage> blur_uniform(const Image& image, double size_x, double size_y);
boost::shared_ptr<BasicImage> fast_smooth_image(const Image& image);

void make_2_pass_gaussian_blur_convolution_matrices(Matrix& column, Matrix& row, double size_x, double size_y,
                                                    int spread);
void make_2_pass_gaussian_blur_convolution_matrices(Matrix& column, Matrix& row, double size);
void make_gaussian_blur_convolution_matrix(Matrix& matrix, double size);
void make_2_pass_uniform_blur_convolution_matrices(Matrix& row, Matrix& column, double size_x, double size_y);

// True convolution over [outer][inner] with zeros outside; adds into `out`.
template <class T>
void apply_convolution_2D(std::vector<std::vector<T>>& out, const std::vector<std::vector<T>>& in,
                          std::vector<std::vector<T>> kernel);
template <class T>
void apply_convolution_2D_kernel_line_optimized(std::vector<std::vector<T>>& out, const std::vector<std::vector<T>>& in,
                                                std::vector<std::vector<T>> kernel);

// Correlation of the ink (255 - grey) with white outside; the destination starts at `fill`.
void apply_convolution(const Image& source, Image& destination, const Matrix& kernel, int fill);
double apply_convolution(const Image& image, const BasicCoordinate<double>& point, const Matrix& kernel);
int apply_convolution(const Image& image, const BasicCoordinate<double>& point,
                      const std::vector<std::vector<int>>& kernel);
double apply_reverse_convolution(const Image& observed, BasicImage& estimate, const Matrix& kernel, double gain,
                                 double iterations, int fill);

class SelectiveSmoothing {
public:
    SelectiveSmoothing() = default;
    std::pair<Matrix, Matrix>& get_or_create_blur_matrices(double size);
    void apply_selective_smoothing(boost::shared_ptr<BasicImage>& image, const BasicImage& mask, double size,
                                   bool uniform);

private:
    std::unordered_map<double, std::pair<Matrix, Matrix>> cache_;
};

} // namespace common
