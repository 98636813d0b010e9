#include "image/scaling.h"
#include "base/basic_exception.h"

#include "image/boxed_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using common::BasicImage;
using common::Image;

namespace {

inline uint8_t cubic(double p0, double p1, double p2, double p3, double t)
{
    const double v =
        0.5 * (2 * p1 + t * ((p2 - p0) + t * ((2 * p0 - 5 * p1 + 4 * p2 - p3) + t * (3 * p1 - 3 * p2 - p0 + p3))));
    const int i = int(v);
    return uint8_t(i >= 256 ? 255 : i < 0 ? 0 : i);
}

// Where each output sample of a line falls: base index D = floor(pos) and fraction t.
struct Sample {
    int64_t d;
    double t;
};

std::vector<Sample> samples(int n_out, double begin, double end)
{
    // A target of one sample has no step; it takes the sample at `begin`.
    const double step = n_out > 1 ? (end - begin - 1) / (n_out - 1) : 0.0;
    std::vector<Sample> out(static_cast<size_t>(std::max(n_out, 0)));
    for (int c = 0; c < n_out; ++c) {
        const double pos = c * step + begin;
        const double fl = std::floor(pos);
        out[size_t(c)] = {int64_t(fl), pos - fl};
    }
    return out;
}

} // namespace

void cubic_x_d(const Image& source, BasicImage& target, double begin, double end)
{
    const int w = source.width(), n = target.width();
    const auto at = samples(n, begin, end);
    for (int y = 0; y < source.height(); ++y) {
        const unsigned char* in = source.get_nth_line(y);
        unsigned char* out = target.get_nth_line(y);
        auto px = [&](int64_t i) -> double { return i < 0 || i >= w ? 255.0 : double(in[i]); };
        for (int c = 0; c < n; ++c) {
            const int64_t d = at[size_t(c)].d;
            if (d >= 1 && d + 2 < w)
                out[c] = cubic(in[d - 1], in[d], in[d + 1], in[d + 2], at[size_t(c)].t);
            else
                out[c] = cubic(px(d - 1), px(d), px(d + 1), px(d + 2), at[size_t(c)].t);
        }
    }
}

void cubic_y_d(const Image& source, BasicImage& target, double begin, double end)
{
    const int h = source.height(), m = target.height(), w = target.width();
    if (h <= 0)
        return;
    const auto at = samples(m, begin, end);
    std::vector<unsigned char> white(static_cast<size_t>(std::max(w, 0)), 255);
    auto row = [&](int64_t i) -> const unsigned char* { return i < 0 || i >= h ? white.data() : source.get_nth_line(int(i)); };
    for (int k = 0; k < m; ++k) {
        const int64_t d = at[size_t(k)].d;
        const double t = at[size_t(k)].t;
        const unsigned char *r0 = row(d - 1), *r1 = row(d), *r2 = row(d + 1), *r3 = row(d + 2);
        unsigned char* out = target.get_nth_line(k);
        for (int x = 0; x < w; ++x)
            out[x] = cubic(r0[x], r1[x], r2[x], r3[x], t);
    }
}

namespace common {

boost::shared_ptr<BasicImage> ImageNormalization::resize_bicubic(const Image& image, int width, int height)
{
    if (image.type() == IMAGE_TYPE_BINARY) {
        BasicImage grey;
        grey.create_grey_level_from_binary(image);
        auto result = resize_bicubic(grey, width, height);
        result->from_grey_to_binary(128);
        return result;
    }
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ width, height }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution()));
    BasicImage middle({ width, image.height() }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution());
    cubic_x_d(image, middle, 0, image.width());
    cubic_y_d(middle, *result, 0, image.height());
    return result;
}

boost::shared_ptr<BasicImage> ImageNormalization::resize_bicubic(const Image& image, int height)
{
    const int width = image.height() ? int(int64_t(height) * image.width() / image.height()) : 0;
    return resize_bicubic(image, width, height);
}

void ImageNormalization::create_resized_bilinear_only_height(const Image& image, BasicImage& target, int height)
{
    const int W = image.width(), H = image.height();
    target.reset({ W, std::max(height, 0) }, image.type(), 300, 300);
    if (height <= 0 || W <= 0)
        return;
    const double ratio = double(H) / height;
    for (int j = 0; j < height; ++j) {
        const double f = ratio * j;
        const int g = int(std::floor(f));
        const double t = f - g;
        for (int x = 0; x < W; ++x) {
            unsigned v;
            if (g + 1 < H)
                v = unsigned(image.get_pixel(x, g) * (1 - t) + image.get_pixel(x, g + 1) * t);
            else
                v = image.get_pixel(x, std::min(g, H - 1));
            target.set_pixel(x, j, v);
        }
    }
}

void ImageNormalization::create_resized_bilinear_only_width(const Image& image, BasicImage& target, int width)
{
    const auto* basic = dynamic_cast<const BasicImage*>(&image);
    const auto* boxed = dynamic_cast<const BoxedImage*>(&image);
    if (!basic && !boxed)
        throw common::KitError("Can not cast input image to BasicImage or BoxedImage");
    const int W = image.width(), H = image.height();
    target.reset({ std::max(width, 0), H }, image.type(), 300, 300);
    if (H < 1 || width < 1)
        return;
    const int indent = image.get_indent();
    const double step = double(W) / width;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = image.get_nth_line(y);
        auto bit = [&](int x) { return int(BoxedImage::fast_get_pixel_binary_image(row, x, indent)); };
        double position = 0;
        for (int x = 0; x < width; ++x, position += step) {
            const int d = int(std::floor(position));
            const double t = position - d;
            int v = d + 1 < W ? int(bit(d + 1) * t + bit(d) * (1 - t)) : bit(std::min(d, W - 1));
            if (v)
                target.set_pixel(x, y, 1);
        }
    }
}

// ---- Lanczos -------------------------------------------------------------------------------

namespace {
constexpr double PI_PRIME = 3.14159265358978;

std::vector<double> lanczos_taps(int a, double r)
{
    std::vector<double> k(size_t(2 * a + 1));
    k[size_t(a)] = 1;
    for (int j = 1; j <= a; ++j) {
        const double x = (j * r) * PI_PRIME;
        const double v = std::sin(x / 2) * (std::sin(x) / x) / (x / 2);
        k[size_t(a + j)] = k[size_t(a - j)] = v;
    }
    return k;
}

// 1 + 2 * (K(1) + ... + K(a)), summed in this order.
double kernel_total(const std::vector<double>& k, int a)
{
    double sum = 0;
    for (int j = 1; j <= a; ++j)
        sum += k[size_t(a + j)];
    return 1 + 2 * sum;
}

double clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
} // namespace

boost::shared_ptr<BasicImage> scale_image_lanczos_algorithm(const Image& source, int w, int h)
{
    const int W = source.width(), H = source.height();
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ w, h }, IMAGE_TYPE_GREY, source.x_resolution(), source.y_resolution()));
    const int a = int(2.0 * W / w);
    const unsigned char* first = H > 0 ? source.get_nth_line(0) : nullptr;
    const int64_t stride = source.byte_width();

    // Weights of a window [lo, hi] around centre c: the normalised kernel when whole, else the
    // used taps renormalised.
    auto weights_for = [&](const std::vector<double>& k, double total, int c, int n, int& lo, int& hi,
                           std::vector<double>& out) {
        lo = std::max(c - a, 0);
        hi = std::min(c + a, n - 1);
        out.clear();
        if (hi < lo)
            return;
        const bool whole = c - a >= 0 && c + a <= n - 1;
        double sum = 0;
        for (int x = lo; x <= hi; ++x)
            sum += k[size_t(x - c + a)];
        for (int x = lo; x <= hi; ++x)
            out.push_back(k[size_t(x - c + a)] / (whole ? total : sum));
    };

    const auto kx = lanczos_taps(a, double(w) / W);
    const double tx = kernel_total(kx, a);
    // Windows and weights per target column, computed once.
    std::vector<int> col_lo(static_cast<size_t>(w)), col_hi(static_cast<size_t>(w));
    std::vector<std::vector<double>> col_weights(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i) {
        const double s0 = double(i) * W / w, s1 = double(i + 1) * W / w;
        const int c = int(s0 + 0.5 * (s1 - s0));
        weights_for(kx, tx, c, W, col_lo[size_t(i)], col_hi[size_t(i)], col_weights[size_t(i)]);
    }
    // Intermediate rows (w doubles per source row) are made when a window first needs them and
    // kept in a ring of 2a + 1 rows: the windows only move down.
    const int ring_size = 2 * a + 1;
    std::vector<double> ring(size_t(w) * size_t(ring_size));
    std::vector<int> ring_row(static_cast<size_t>(ring_size), -1);
    auto intermediate = [&](int y) -> const double* {
        double* out = ring.data() + size_t(y % ring_size) * w;
        if (ring_row[size_t(y % ring_size)] == y)
            return out;
        ring_row[size_t(y % ring_size)] = y;
        const unsigned char* row = first + y * stride;
        for (int i = 0; i < w; ++i) {
            const int lo = col_lo[size_t(i)], hi = col_hi[size_t(i)];
            const double* wt = col_weights[size_t(i)].data();
            double v = 0;
            for (int x = lo; x <= hi; ++x)
                v += wt[x - lo] * row[x];
            out[i] = clamp255(v);
        }
        return out;
    };
    const auto ky = lanczos_taps(a, double(h) / H);
    const double ty = kernel_total(ky, a);
    std::vector<double> weights, acc(static_cast<size_t>(w));
    for (int k = 0; k < h; ++k) {
        const double t0 = double(k) * H / h, t1 = double(k + 1) * H / h;
        const int c = int(t0 + 0.5 * (t1 - t0));
        int lo, hi;
        weights_for(ky, ty, c, H, lo, hi, weights);
        std::fill(acc.begin(), acc.end(), 0.0);
        for (int y = lo; y <= hi; ++y) {
            const double wt = weights[size_t(y - lo)];
            const double* in = intermediate(y);
            for (int i = 0; i < w; ++i)
                acc[size_t(i)] += wt * in[i];
        }
        unsigned char* out = result->get_nth_line(k);
        for (int i = 0; i < w; ++i)
            out[i] = uint8_t(int(clamp255(acc[size_t(i)])));
    }
    return result;
}

// ---- integer factors -----------------------------------------------------------------------

namespace {
int down_size(int n, int step) { return int(std::ceil(float(n) / float(step))); }
} // namespace

BasicImage downsample_image(const BasicImage& source, int step)
{
    const int h = down_size(source.height(), step), w = down_size(source.width(), step);
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    const unsigned char* in = source.image();
    const int64_t W = source.width();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = in + int64_t(y) * step * W;
        unsigned char* out = result.get_nth_line(y);
        for (int x = 0; x < w; ++x)
            out[x] = row[int64_t(x) * step];
    }
    return result;
}

BasicImage downsample_image_slow(const BasicImage& source, int step)
{
    const int h = down_size(source.height(), step), w = down_size(source.width(), step);
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.set_pixel(x, y, source.get_pixel(x * step, y * step));
    return result;
}

BasicImage upsample_image(const BasicImage& source, int factor, int height, int width)
{
    const int h = height ? height : source.height() * factor, w = width ? width : source.width() * factor;
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    const int64_t W = source.width();
    for (int y = 0; y < h; ++y) {
        unsigned char* out = result.image() + int64_t(y) * w;
        if (y % factor == 0) {
            const unsigned char* row = source.image() + int64_t(y / factor) * W;
            for (int x = 0; x < w; ++x)
                out[x] = row[x / factor];
        } else {
            std::memcpy(out, out - w, size_t(w));
        }
    }
    return result;
}

BasicImage upsample_image_slow(const BasicImage& source, int factor, int height, int width)
{
    const int h = height ? height : source.height() * factor, w = width ? width : source.width() * factor;
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.set_pixel(x, y, source.get_pixel(x / factor, y / factor));
    return result;
}

} // namespace common
