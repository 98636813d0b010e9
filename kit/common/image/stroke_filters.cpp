#include "image/stroke_filters.h"

#include "image/convolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace common {

namespace {
// Ring positions of the neighbourhood code, bit 0 up-left then clockwise.
constexpr int RING[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

constexpr std::array<uint8_t, 256> make_articulation()
{
    std::array<uint8_t, 256> t{};
    for (int n = 0; n < 256; ++n) {
        int group[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int groups = 0;
        for (int start = 0; start < 8; ++start) {
            if (!((n >> start) & 1) || group[start] >= 0)
                continue;
            // Flood the group of `start` over set ring cells that touch (Chebyshev distance 1).
            int stack[8], top = 0;
            stack[top++] = start;
            group[start] = groups;
            while (top) {
                const int c = stack[--top];
                for (int o = 0; o < 8; ++o) {
                    if (!((n >> o) & 1) || group[o] >= 0)
                        continue;
                    const int dx = RING[c][0] - RING[o][0], dy = RING[c][1] - RING[o][1];
                    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
                        group[o] = groups;
                        stack[top++] = o;
                    }
                }
            }
            ++groups;
        }
        t[n] = groups >= 2 ? 1 : 0;
    }
    return t;
}

constexpr double DEG = 0.01745329252;
} // namespace

const std::array<uint8_t, 256> ImageFilterTools::is_local_articulation_point = make_articulation();

boost::shared_ptr<BasicImage> skeletonize(const Image& image)
{
    const int W = image.width(), H = image.height();
    const int gw = W + 2;
    std::vector<int> grid(size_t(W + 2) * size_t(H + 2), 0);
    auto at = [&](int x, int y) -> int& { return grid[size_t(y + 1) * gw + size_t(x + 1)]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            at(x, y) = image.get_pixel(x, y) == 1;
    while (W > 0 && H > 0) {
        bool interior = false;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(x, y)) {
                    const bool inside = at(x, y - 1) && at(x, y + 1) && at(x - 1, y) && at(x + 1, y);
                    at(x, y) = inside ? 2 : 1;
                    interior |= inside;
                }
        if (!interior)
            break;
        bool removed = false;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (at(x, y) != 1)
                    continue;
                int code = 0;
                bool next_to_interior = false;
                for (int b = 0; b < 8; ++b) {
                    const int v = at(x + RING[b][0], y + RING[b][1]);
                    if (v)
                        code |= 1 << b;
                    next_to_interior |= v == 2;
                }
                if (next_to_interior && !ImageFilterTools::is_local_articulation_point[size_t(code)]) {
                    at(x, y) = 0;
                    removed = true;
                }
            }
        if (!removed)
            break;
    }
    boost::shared_ptr<BasicImage> out(
        new BasicImage({ W, H }, IMAGE_TYPE_BINARY, image.x_resolution(), image.y_resolution()));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (at(x, y))
                out->set_pixel(x, y, 1);
    return out;
}

boost::shared_ptr<BasicImage> create_image_ntimes_darker(const BasicImage& image, double factor, int blur_size)
{
    const double d = image.nb_black_pixels() / (double(image.width()) * image.height());
    const double target = factor < 1 ? d * factor : 1 - (1 - d) / factor;
    boost::shared_ptr<BasicImage> out(new BasicImage(image.copy()));
    out->normalize_image_with_given_proportion_of_black_pixels(target, 0.01, blur_size);
    return out;
}

boost::shared_ptr<BasicImage> subtract_images(const Image& a, const Image& b)
{
    boost::shared_ptr<BasicImage> out(
        new BasicImage({ a.width(), a.height() }, IMAGE_TYPE_GREY, a.x_resolution(), a.y_resolution()));
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            out->set_pixel(x, y, unsigned(std::max(0, int(a.get_pixel(x, y)) - int(b.get_pixel(x, y)))));
    return out;
}

boost::shared_ptr<BasicImage> add_or_remove_high_frequencies_pixels(const BasicImage& source)
{
    if (source.type() == IMAGE_TYPE_BINARY) {
        BasicImage grey;
        grey.create_grey_level_from_binary(source);
        return add_or_remove_high_frequencies_pixels(grey);
    }
    const int W = source.width(), H = source.height();
    boost::shared_ptr<BasicImage> out(new BasicImage(source.copy()));
    if (W < 3 || H < 3)
        return out;
    const unsigned char* s = source.image();
    unsigned char* o = out->image();
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            auto p = [&](int dx, int dy) { return int(s[int64_t(y + dy) * W + x + dx]); };
            const int c = p(0, 0), U = p(0, -1), D = p(0, 1), L = p(-1, 0), R = p(1, 0);
            const int UL = p(-1, -1), UR = p(1, -1), DL = p(-1, 1), DR = p(1, 1);
            int v = c;
            if (c == 0) {
                v = 0;
                if (U == 255 && D == 255) {
                    if (L == 255 && R != 255)
                        v = UL == 255 || DL == 255 ? 255 : 0;
                    else if (L != 255 && R == 255)
                        v = UR == 255 || DR == 255 ? 255 : 0;
                } else if (L == 255 && R == 255) {
                    if (U == 255)
                        v = UL == 255 || UR == 255 ? 255 : 0;
                    else if (D == 255)
                        v = DL == 255 || DR == 255 ? 255 : 0;
                }
            } else if (c == 255) {
                v = 255;
                if (U == 0 && D == 0) {
                    if (L == 0 && R == 0)
                        v = 0;
                    else if (L == 0)
                        v = UL == 0 ? 0 : (DL != 0 ? 255 : 0);
                    else if (R == 0)
                        v = UR == 0 ? 0 : (DR != 0 ? 255 : 0);
                } else if (L == 0 && R == 0) {
                    if (U == 0)
                        v = UL == 0 ? 0 : (UR != 0 ? 255 : 0);
                    else if (D == 0)
                        v = DL == 0 ? 0 : (DR != 0 ? 255 : 0);
                }
            }
            o[int64_t(y) * W + x] = uint8_t(v);
        }
    return out;
}

void create_matrix_direction_of_gradient_for_each_pixel(const Image& image, std::vector<std::vector<int>>& matrix)
{
    const int W = image.width(), H = image.height();
    matrix.resize(size_t(std::max(W, 0)));
    for (auto& column : matrix)
        column.resize(size_t(std::max(H, 0)), -1);
    if (W <= 2 || H <= 2)
        return;
    for (int x = 1; x <= W - 2; ++x)
        for (int y = 1; y <= H - 2; ++y) {
            const int gx = int(image.get_pixel(x + 1, y)) - int(image.get_pixel(x - 1, y));
            const int gy = int(image.get_pixel(x, y + 1)) - int(image.get_pixel(x, y - 1));
            int& e = matrix[size_t(x)][size_t(y)];
            if (gx == 0) {
                e = gy == 0 ? -1 : gy > 0 ? 90 : 270;
            } else {
                e = int(std::atan(double(gy) / gx) * 57.295779);
                if (e < 0)
                    e += 360;
            }
        }
}

boost::shared_ptr<BasicImage> create_directional_derivative_image(const Image& image, double angle)
{
    const int W = image.width(), H = image.height();
    const double s = std::sin(angle * DEG), c = std::cos(angle * DEG);
    const double norm = std::max(255 * s, -255 * s) + std::max(255 * c, -255 * c);
    boost::shared_ptr<BasicImage> out(
        new BasicImage({ W, H }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution()));
    for (int y = 0; y + 1 < H; ++y)
        for (int x = 0; x + 1 < W; ++x) {
            const double p = image.get_pixel(x, y);
            const double t = (image.get_pixel(x, y + 1) - p) * s + (image.get_pixel(x + 1, y) - p) * c;
            if (t >= 0)
                out->set_pixel(x, y, unsigned(int(t * 255 / norm)));
        }
    return out;
}

void create_n_directional_derivative_images(const BasicImage& image, std::vector<boost::shared_ptr<Image>>& images,
                                            int n)
{
    const int W = image.width(), H = image.height();
    std::vector<std::pair<int, int>> d(size_t(std::max(W, 0)) * size_t(std::max(H, 0)), {0, 0});
    if (W >= 3 && H >= 3) {
        const unsigned char* p = image.image();
        for (int y = 1; y <= H - 2; ++y)
            for (int x = 1; x <= W - 2; ++x)
                d[size_t(y) * W + x] = {p[int64_t(y) * W + x + 1] - p[int64_t(y) * W + x - 1],
                                        p[int64_t(y + 1) * W + x] - p[int64_t(y - 1) * W + x]};
    }
    images.resize(size_t(std::max(n, 0)));
    double theta = 0;
    for (int k = 0; k < n; ++k, theta += 360.0 / n) {
        const double s = std::sin(theta * DEG), c = std::cos(theta * DEG);
        auto out = boost::shared_ptr<BasicImage>(
            new BasicImage({ W, H }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution()));
        for (int y = 0; y + 1 < H; ++y)
            for (int x = 0; x + 1 < W; ++x) {
                const auto [dx, dy] = d[size_t(y) * W + x];
                const double v = dy * s + dx * c;
                if (v >= 0)
                    out->image()[int64_t(y) * W + x] =
                        uint8_t(int64_t((v * 255) / ((std::fabs(s) + std::fabs(c)) * 255)) & 0xFF);
            }
        images[size_t(k)] = out;
    }
}

namespace {
template <class T, class Value>
void gabor(std::vector<std::vector<T>>& kernel, double sigma, double f, double theta, double extent, Value value)
{
    const int R = int(extent * sigma);
    kernel.assign(size_t(2 * R + 1), std::vector<T>(size_t(2 * R + 1)));
    for (int j = -R; j <= R; ++j)
        for (int k = -R; k <= R; ++k) {
            const double u = std::sin(theta) * f * k + std::cos(theta) * f * j;
            const double g = fast_exp(-0.5 * (double(k * k) / (sigma * sigma) + double(j * j) / (sigma * sigma)));
            kernel[size_t(j + R)][size_t(k + R)] = value(u, g);
        }
}
} // namespace

void make_gabor_real_part_filter(std::vector<std::vector<double>>& kernel, double sigma, double frequency,
                                 double theta, double extent)
{
    gabor(kernel, sigma, frequency, theta, extent,
          [sigma](double u, double g) { return std::cos(6.283 * u) * (1 / (6.283 * sigma * sigma)) * g; });
}

void make_gabor_real_part_filter(std::vector<std::vector<int>>& kernel, double sigma, double frequency, double theta,
                                 double extent)
{
    gabor(kernel, sigma, frequency, theta, extent, [](double u, double g) { return int(std::cos(6.283 * u) * g * 256); });
}

void make_gabor_imaginary_part_filter(std::vector<std::vector<double>>& kernel, double sigma, double frequency,
                                      double theta, double extent)
{
    gabor(kernel, sigma, frequency, theta, extent,
          [sigma](double u, double g) { return std::sin(-6.283 * u) * (1 / (6.283 * sigma * sigma)) * g; });
}

void make_gabor_imaginary_part_filter(std::vector<std::vector<int>>& kernel, double sigma, double frequency,
                                      double theta, double extent)
{
    gabor(kernel, sigma, frequency, theta, extent, [](double u, double g) { return int(std::sin(6.283 * u) * g * -256); });
}

ImagePair real_imaginary_2_rho_theta(const Image& real, const Image& imaginary, int offset)
{
    boost::shared_ptr<BasicImage> magnitude(new BasicImage(real)), phase(new BasicImage(real));
    for (int y = 0; y < real.height(); ++y) {
        const unsigned char *a = real.get_nth_line(y), *b = imaginary.get_nth_line(y);
        unsigned char *m = magnitude->get_nth_line(y), *t = phase->get_nth_line(y);
        for (int x = 0; x < real.width(); ++x) {
            const double xr = a[x] - offset, yi = b[x] - offset;
            m[x] = uint8_t(int64_t(std::sqrt(yi * yi + xr * xr)) & 0xFF);
            double phi = std::atan2(yi, xr);
            if (phi < 0)
                phi += 6.28318530718;
            t[x] = uint8_t(int(phi * 40.74366543152252));
        }
    }
    return {magnitude, phase};
}

ImagePair rho_theta_2_real_imaginary(const Image& magnitude, const Image& phase, int offset)
{
    boost::shared_ptr<BasicImage> real(new BasicImage(magnitude)), imaginary(new BasicImage(magnitude));
    for (int y = 0; y < magnitude.height(); ++y) {
        const unsigned char *m = magnitude.get_nth_line(y), *t = phase.get_nth_line(y);
        unsigned char *r = real->get_nth_line(y), *i = imaginary->get_nth_line(y);
        for (int x = 0; x < magnitude.width(); ++x) {
            const double phi = t[x] * 0.024543692606171875;
            r[x] = uint8_t(int64_t(std::cos(phi) * m[x] + offset) & 0xFF);
            i[x] = uint8_t(int64_t(std::sin(phi) * m[x] + offset) & 0xFF);
        }
    }
    return {real, imaginary};
}

} // namespace common
