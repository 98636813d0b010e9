#include "image/degradation.h"

#include "image/convolution.h"
#include "image/drawing.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace common {

namespace {

int clamp_byte(double v) { return v < 0 ? 0 : v >= 256 ? 255 : int(v); }

bool is_black(const Image& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.get_pixel(x, y) != 0;
}

enum Scan { SCAN_LEFT, SCAN_UP, SCAN_DOWN, SCAN_RIGHT };

// The four scans around a black pixel whose neighbour on that side is white; `found` gets the
// scan and the first black candidate at the drawn distance.
template <class Found>
void scan_neighbours(Image& image, int x, int y, RandomizerWithInterval& lengths, Found found)
{
    if (!is_black(image, x, y))
        return;
    static constexpr int NEIGHBOURS[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    for (int scan = SCAN_LEFT; scan <= SCAN_RIGHT; ++scan) {
        if (is_black(image, x + NEIGHBOURS[scan][0], y + NEIGHBOURS[scan][1]))
            continue;
        const int l = lengths.get_random_value();
        if (l <= 0)
            continue;
        for (int k = 0; k < 2 * l; ++k) {
            int cx = 0, cy = 0;
            switch (scan) {
            case SCAN_LEFT: cx = x - (l - k), cy = y - l; break;
            case SCAN_UP: cx = x - l, cy = y - l + k; break;
            case SCAN_DOWN: cx = x + l, cy = y + (l - k); break;
            default: cx = x + (l - k), cy = y + l; break;
            }
            if (is_black(image, cx, cy)) {
                found(scan, cx, cy);
                break;
            }
        }
    }
}

} // namespace

void add_noise(Image& image, int spread, double density)
{
    const int w = image.width(), h = image.height();
    if (w == 0 || h == 0)
        return;
    RandomizerWithInterval xs(0, w - 1, 0), ys(0, h - 1, 1), ds(-spread, spread, 0);
    const double rounds = double(w) * double(h) * density;
    if (!(rounds >= 1))
        return;
    const int64_t n = int64_t(rounds);
    for (int64_t i = 0; i < n; ++i) {
        const int sx = xs.get_random_value(), sy = ys.get_random_value();
        const int tx = sx + ds.get_random_value(), ty = sy + ds.get_random_value();
        if (tx >= 1 && tx < w && ty >= 1 && ty < h)
            image.set_pixel(tx, ty, image.get_pixel(sx, sy));
    }
}

void add_grey_level_noise(Image& image, double density, double amplitude)
{
    const int w = image.width(), h = image.height();
    if (w < 3 || h < 3)
        return;
    RandomizerWithInterval xs(0, w - 1, 0), ys(0, h - 1, 1), as(int(-amplitude), int(amplitude), 2);
    const double rounds = double(w) * double(h) * density;
    const int64_t n = rounds >= 1 ? int64_t(rounds) : 0;
    for (int64_t i = 0; i < n; ++i) {
        const int x = xs.get_random_value(), y = ys.get_random_value(), v = as.get_random_value();
        image.set_pixel(x, y, unsigned(clamp_byte(double(int(image.get_pixel(x, y)) + v))));
    }
}

void simulate_additive_jpg_artifacts(Image& image, int x, int y, RandomizerWithInterval& lengths)
{
    scan_neighbours(image, x, y, lengths, [&](int scan, int cx, int cy) {
        const int a = cx - x, b = cy - y;
        const bool sideways = scan == SCAN_LEFT || scan == SCAN_RIGHT;
        const BasicCoordinate<double> from(sideways ? x + b : x - b, sideways ? y - a : y + a);
        const BasicCoordinate<double> to(from.x + int(0.5f * float(a)), from.y + int(0.5f * float(b)));
        draw_segment(image, from, to, 1, 1);
    });
}

void simulate_substractive_jpg_artifacts(Image& image, int x, int y, RandomizerWithInterval& lengths)
{
    scan_neighbours(image, x, y, lengths, [&](int, int cx, int cy) {
        const BasicCoordinate<double> to(int(0.5f * float(cx) + 0.5f * float(x)),
                                         int(0.5f * float(cy) + 0.5f * float(y)));
        draw_segment(image, BasicCoordinate<double>(x, y), to, 0, 2);
    });
}

void simulate_jpg_artifacts(Image& image, double density)
{
    const int w = image.width(), h = image.height();
    if (w < 3 || h < 3)
        return;
    RandomizerWithInterval xs(1, w - 2, 0), ys(1, h - 2, 0), lengths(1, 4, 0);
    const double area = double(w) * double(h) * density;
    const int64_t additive = area >= 1 ? int64_t(area) : 0;
    for (int64_t i = 0; i < additive; ++i) {
        const int x = xs.get_random_value();
        simulate_additive_jpg_artifacts(image, x, ys.get_random_value(), lengths);
    }
    const double quarter = area * 0.25;
    const int64_t subtractive = quarter >= 1 ? int64_t(quarter) : 0;
    for (int64_t i = 0; i < subtractive; ++i) {
        const int x = xs.get_random_value();
        simulate_substractive_jpg_artifacts(image, x, ys.get_random_value(), lengths);
    }
}

void simulate_camera_uneven_contrast(Image& image, double far_gain, double far_offset, double near_gain,
                                     double near_offset)
{
    const int w = image.width(), h = image.height();
    const double R = std::sqrt(double(int64_t(w) * w + int64_t(h) * h));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const double r = std::sqrt(double(int64_t(x) * x + int64_t(y) * y));
            const double gain = ((R - r) * near_gain + r * far_gain) / R;
            const double offset = ((R - r) * near_offset + r * far_offset) / R;
            image.set_pixel(x, y, unsigned(clamp_byte(std::trunc(gain * image.get_pixel(x, y) + offset))));
        }
}

boost::shared_ptr<BasicImage> simulate_movement_blur(const Image& image, double length, int seed)
{
    int k = int(length);
    if (k == 0)
        k = 1;
    if (k < 0)
        throw std::length_error("simulate_movement_blur: negative length");
    const int w = image.width(), h = image.height();
    const bool grey = image.type() == IMAGE_TYPE_GREY;
    Matrix in(size_t(w) + 2 * size_t(k) + 2, std::vector<double>(size_t(h) + 2 * size_t(k) + 2, 255.0));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const unsigned p = image.get_pixel(x, y);
            in[size_t(x + k + 1)][size_t(y + k + 1)] = grey ? double(p) : (p ? 0.0 : 255.0);
        }
    RandomizerWithInterval draws(0, 1000, seed);
    Matrix kernel(size_t(k), std::vector<double>(size_t(k), 0.0));
    double sum = 0;
    for (auto& column : kernel)
        for (auto& v : column) {
            v = draws.get_random_value();
            sum += v;
        }
    if (sum == 0) {
        kernel[0][0] = 1;
        sum = 1;
    }
    for (auto& column : kernel)
        for (auto& v : column)
            v /= sum;
    Matrix out;
    apply_convolution_2D(out, in, kernel);
    auto result = boost::make_shared<BasicImage>(
        ImageSize { w, h }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution());
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            result->set_pixel(x, y, unsigned(clamp_byte(std::min(255.0, out[size_t(x + k + 1)][size_t(y + k + 1)]))));
    return result;
}

} // namespace common
