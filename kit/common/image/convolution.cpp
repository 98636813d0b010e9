#include "image/convolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace common {

double fast_exp(double t)
{
    if (t < -100)
        return 0;
    const auto high = uint32_t(int32_t(1512775 * t + 1072632447));
    const uint64_t bits = uint64_t(high) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void make_2_pass_gaussian_blur_convolution_matrices(Matrix& column, Matrix& row, double size_x, double size_y,
                                                    int spread)
{
    column.clear();
    row.assign(1, {});
    const double s = size_x * 0.5;
    const int r = int(s * spread + 1);
    for (int i = -r; i <= r; ++i)
        column.push_back({fast_exp(-double(i) * i / (2 * s * s)) / std::sqrt(6.28318 * s * s)});
    const double s2 = size_y * 0.5;
    const int r2 = int(spread * s2 + 1);
    for (int i = -r2; i <= r2; ++i)
        row[0].push_back(fast_exp(-double(i) * i / (2 * s2 * s2)) / std::sqrt(6.28318 * s2 * s2));
}

void make_2_pass_gaussian_blur_convolution_matrices(Matrix& column, Matrix& row, double size)
{
    make_2_pass_gaussian_blur_convolution_matrices(column, row, size, size, 2);
}

void make_gaussian_blur_convolution_matrix(Matrix& matrix, double size)
{
    const double s = size * 0.5;
    const int r = int(2 * s + 1);
    matrix.assign(size_t(2 * r + 1), std::vector<double>(size_t(2 * r + 1)));
    for (int j = 0; j <= 2 * r; ++j)
        for (int i = 0; i <= 2 * r; ++i)
            matrix[size_t(j)][size_t(i)] =
                fast_exp(-(double(i - r) * (i - r) + double(j - r) * (j - r)) / (2 * s * s)) / (6.28318 * s * s);
}

void make_2_pass_uniform_blur_convolution_matrices(Matrix& row, Matrix& column, double size_x, double size_y)
{
    const int k = int(2 * size_x), m = int(2 * size_y);
    row.assign(1, std::vector<double>(size_t(std::max(k, 0)), k > 0 ? 1.0 / k : 0.0));
    if (k <= 0)
        row[0].clear();
    column.assign(size_t(std::max(m, 0)), std::vector<double>{m > 0 ? 1.0 / m : 0.0});
}

template <class T>
void apply_convolution_2D_kernel_line_optimized(std::vector<std::vector<T>>& out, const std::vector<std::vector<T>>& in,
                                                std::vector<std::vector<T>> kernel)
{
    const int nu = int(in.size()), nv = nu ? int(in[0].size()) : 0;
    if (out.size() < in.size())
        out.resize(in.size(), std::vector<T>(size_t(nv), T(0)));
    std::reverse(kernel.begin(), kernel.end());
    const int ku = int(kernel.size()), hu = ku / 2;
    for (int u = 0; u < nu; ++u) {
        auto& o = out[size_t(u)];
        for (int a = 0; a < ku; ++a) {
            const int iu = u - hu + a;
            if (iu < 0 || iu >= nu)
                continue;
            const T k = kernel[size_t(a)][0];
            const auto& row = in[size_t(iu)];
            for (int v = 0; v < nv; ++v)
                o[size_t(v)] += k * row[size_t(v)];
        }
    }
}

template <class T>
void apply_convolution_2D(std::vector<std::vector<T>>& out, const std::vector<std::vector<T>>& in,
                          std::vector<std::vector<T>> kernel)
{
    if (kernel.empty())
        return;
    const int kv = int(kernel[0].size());
    if (kv == 1) {
        apply_convolution_2D_kernel_line_optimized(out, in, std::move(kernel));
        return;
    }
    const int nu = int(in.size()), nv = nu ? int(in[0].size()) : 0;
    if (out.size() < in.size())
        out.resize(in.size(), std::vector<T>(size_t(nv), T(0)));
    std::reverse(kernel.begin(), kernel.end());
    for (auto& k : kernel) {
        k.resize(size_t(kv));
        std::reverse(k.begin(), k.end());
    }
    const int ku = int(kernel.size()), hu = ku / 2, hv = kv / 2;
    for (int u = 0; u < nu; ++u) {
        auto& o = out[size_t(u)];
        for (int v = 0; v < nv; ++v) {
            T sum = 0;
            for (int a = 0; a < ku; ++a) {
                const int iu = u - hu + a;
                if (iu < 0 || iu >= nu)
                    continue;
                const auto& row = in[size_t(iu)];
                for (int b = 0; b < kv; ++b) {
                    const int iv = v - hv + b;
                    if (iv >= 0 && iv < nv)
                        sum += kernel[size_t(a)][size_t(b)] * row[size_t(iv)];
                }
            }
            o[size_t(v)] += sum;
        }
    }
}

template void apply_convolution_2D<double>(Matrix&, const Matrix&, Matrix);
template void apply_convolution_2D_kernel_line_optimized<double>(Matrix&, const Matrix&, Matrix);

void apply_convolution(const Image& source, Image& destination, const Matrix& kernel, int fill)
{
    const int w = source.width(), h = source.height();
    const int kr = int(kernel.size()), kc = kr ? int(kernel[0].size()) : 0;
    for (int y = 0; y < h; ++y) {
        unsigned char* d = destination.get_nth_line(y);
        std::memset(d, fill & 0xFF, size_t(w));
        for (int i = 0; i < kr; ++i) {
            const int t = y - kr / 2 + i;
            if (t < 0 || t >= h)
                continue;
            const unsigned char* s = source.get_nth_line(t);
            const auto& k = kernel[size_t(i)];
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                const int first = std::max(0, kc / 2 - x), last = std::min(kc, w - x + kc / 2);
                for (int m = first; m < last; ++m)
                    sum += (255 - s[x - kc / 2 + m]) * k[size_t(m)];
                d[x] = uint8_t(std::clamp(int(d[x] - sum), 0, 255));
            }
        }
    }
}

namespace {
template <class K, class Sum>
Sum point_convolution(const Image& image, const BasicCoordinate<double>& p, const std::vector<std::vector<K>>& kernel)
{
    const int kr = int(kernel.size()), kc = kr ? int(kernel[0].size()) : 0;
    Sum sum = 0;
    for (int j = 0; j < kr; ++j) {
        const int row = int(j + (p.y - (kr >> 1)));
        if (row < 0 || row >= image.height())
            continue;
        const unsigned char* g = image.get_nth_line(row);
        for (int k = 0; k < kc; ++k) {
            const int col = int((p.x - kc / 2) + k);
            if (col >= 0 && col < image.width())
                sum += Sum(255 - g[col]) * kernel[size_t(j)][size_t(k)];
        }
    }
    return 255 - sum;
}
} // namespace

double apply_convolution(const Image& image, const BasicCoordinate<double>& point, const Matrix& kernel)
{
    return point_convolution<double, double>(image, point, kernel);
}

int apply_convolution(const Image& image, const BasicCoordinate<double>& point,
                      const std::vector<std::vector<int>>& kernel)
{
    return point_convolution<int, int>(image, point, kernel);
}

double apply_reverse_convolution(const Image& observed, BasicImage& estimate, const Matrix& kernel, double gain,
                                 double iterations, int fill)
{
    BasicImage working(observed);
    if (estimate.height() == observed.height() && estimate.width() == observed.width() &&
        estimate.type() == observed.type())
        estimate.swap(working);
    double sum = 0;
    for (int c = 0; c < iterations; ++c) {
        sum = 0;
        const BasicImage copy = working.copy();
        BasicImage blurred(
            { working.width(), working.height() }, IMAGE_TYPE_GREY, working.x_resolution(), working.y_resolution());
        apply_convolution(copy, blurred, kernel, fill);
        for (int x = 0; x < working.width(); ++x)
            for (int y = 0; y < working.height(); ++y) {
                const double d = double(observed.get_pixel(x, y)) - double(blurred.get_pixel(x, y));
                const double v = d * gain + working.get_pixel(x, y);
                working.set_pixel(x, y, unsigned(std::clamp(int(std::clamp(v, -1.0, 256.0)), 0, 255)));
                sum += std::fabs(d);
            }
    }
    estimate.swap(working);
    return sum;
}

boost::shared_ptr<BasicImage> blur(const Image& image, double size_x, double size_y, int spread)
{
    const int w = image.width(), h = image.height();
    const int px = int(size_x + 1), py = int(size_y + 1);
    Matrix padded(size_t(w + 2 * px), std::vector<double>(size_t(h + 2 * py), 255.0));
    const bool grey = image.type() == IMAGE_TYPE_GREY;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned v = image.get_pixel(x, y);
            padded[size_t(x + px)][size_t(y + py)] = grey ? double(v) : (v ? 0.0 : 255.0);
        }
    Matrix column, row;
    make_2_pass_gaussian_blur_convolution_matrices(column, row, size_x, size_y, spread);
    Matrix horizontal, both;
    apply_convolution_2D(horizontal, padded, column);
    apply_convolution_2D(both, horizontal, row);
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ w, h }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution()));
    for (int y = 0; y < h; ++y) {
        unsigned char* out = result->get_nth_line(y);
        for (int x = 0; x < w; ++x)
            out[x] = uint8_t(std::clamp(int(std::min(255.0, both[size_t(x + px)][size_t(y + py)])), 0, 255));
    }
    return result;
}

boost::shared_ptr<BasicImage> blur(const Image& image, double size) { return blur(image, size, size, 2); }

boost::shared_ptr<BasicImage> blur_uniform(const Image& image, double size_x, double size_y)
{
    const int w = image.width(), h = image.height();
    const int px = int(size_x + 1), py = int(size_y + 1);
    BasicImage padded({ w + 2 * px, h + 2 * py }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution());
    padded.set_all_pixels_to_white();
    const bool grey = image.type() == IMAGE_TYPE_GREY;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned v = image.get_pixel(x, y);
            padded.set_pixel(x + px, y + py, grey ? v : (v ? 0u : 255u));
        }
    BasicImage second({ padded.width(), padded.height() }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution());
    Matrix row, column;
    make_2_pass_uniform_blur_convolution_matrices(row, column, size_x, size_y);
    apply_convolution(padded, second, row, 255);
    apply_convolution(second, padded, column, 255);
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ w, h }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution()));
    for (int y = 0; y < h; ++y)
        std::memcpy(result->get_nth_line(y), padded.get_nth_line(y + py) + px, size_t(w));
    return result;
}

boost::shared_ptr<BasicImage> fast_smooth_image(const Image& image)
{
    const int w = image.width(), h = image.height();
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ w, h }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution()));
    for (int y = 0; y < h; ++y)
        std::memcpy(result->get_nth_line(y), image.get_nth_line(y), size_t(w));
    if (h < 3 || w < 3)
        return result;
    for (int y = 1; y < h - 1; ++y) {
        const unsigned char *a = image.get_nth_line(y - 1), *b = image.get_nth_line(y), *c = image.get_nth_line(y + 1);
        unsigned char* out = result->get_nth_line(y);
        for (int x = 1; x < w - 1; ++x)
            out[x] = uint8_t((a[x - 1] + a[x] + a[x + 1] + b[x - 1] + 6 * b[x] + b[x + 1] + c[x - 1] + c[x] + c[x + 1]) / 14);
    }
    return result;
}

std::pair<Matrix, Matrix>& SelectiveSmoothing::get_or_create_blur_matrices(double size)
{
    auto it = cache_.find(size);
    if (it != cache_.end())
        return it->second;
    auto& entry = cache_[size];
    make_2_pass_gaussian_blur_convolution_matrices(entry.first, entry.second, size, size, 2);
    return entry;
}

void SelectiveSmoothing::apply_selective_smoothing(boost::shared_ptr<BasicImage>& image, const BasicImage& mask,
                                                   double size, bool uniform)
{
    const float share = float(mask.nb_black_pixels() * 100.0) / float(mask.width() * mask.height());
    if (!(share > 5.0f))
        return;
    if (uniform) {
        auto blurred = blur_uniform(*image, size, size);
        image->replace_with_mask(*blurred, mask);
        return;
    }
    BasicImage copy = image->copy();
    BasicImage temp({ image->width(), image->height() }, IMAGE_TYPE_GREY, image->x_resolution(), image->y_resolution());
    const std::pair<Matrix, Matrix> pair = get_or_create_blur_matrices(size);
    apply_convolution(copy, temp, pair.first, 255);
    apply_convolution(temp, copy, pair.second, 255);
    image->replace_with_mask(copy, mask);
}

} // namespace common
