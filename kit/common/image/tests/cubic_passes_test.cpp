// The cubic passes, computed sixteen or four pixels at a time in single precision with the pixels
// near an integer computed again in doubles, against the pixel-by-pixel double evaluation, bit for
// bit, on a table of sizes, windows and kinds of image.
#include "image/scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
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

void cubic_x_reference(const Image& source, BasicImage& target, double begin, double end)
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

void cubic_y_reference(const Image& source, BasicImage& target, double begin, double end)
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

} // namespace

namespace {

enum class Kind { Noise, Binary, Smooth, Flat, Steps };

BasicImage grey_image(int h, int w, Kind kind, unsigned seed)
{
    BasicImage image({w, h}, common::IMAGE_TYPE_GREY, 300, 300);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned v = 0;
            switch (kind) {
            case Kind::Noise: v = rng() % 256; break;
            case Kind::Binary: v = rng() % 5 ? 255 : 0; break;
            case Kind::Smooth: v = unsigned(128 + 100 * std::sin(x * 0.3) * std::cos(y * 0.2)); break;
            case Kind::Flat: v = 200; break;
            case Kind::Steps: v = unsigned(((x / 7 + y / 5) % 4) * 60 + (rng() % 3)); break;
            }
            image.set_pixel(x, y, v);
        }
    return image;
}

bool same(const BasicImage& a, const BasicImage& b)
{
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.get_nth_line(y), b.get_nth_line(y), size_t(a.width())) != 0)
            return false;
    return true;
}

TEST(CubicPasses, SinglePrecisionWithDoubleRecomputeMatchesDoubles)
{
    const int sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {3, 7}, {9, 16}, {17, 33}, {31, 64}, {40, 65}, {64, 127}};
    // Target lengths relative to the source's, and windows (begin, end) as fractions of its length.
    const double scales[] = {0.37, 0.6, 1.0, 1.7, 3.0};
    const double windows[][2] = {{0, 1}, {0.1, 0.93}, {-0.2, 1.3}, {0.9, 0.2}};
    unsigned seed = 1;
    for (const auto& size : sizes)
        for (Kind kind : {Kind::Noise, Kind::Binary, Kind::Smooth, Kind::Flat, Kind::Steps}) {
            const BasicImage source = grey_image(size[0], size[1], kind, seed++);
            for (double scale : scales)
                for (const auto& window : windows) {
                    const int n = std::max(1, int(size[1] * scale)), m = std::max(1, int(size[0] * scale));
                    const double xb = window[0] * size[1], xe = window[1] * size[1];
                    const double yb = window[0] * size[0], ye = window[1] * size[0];
                    BasicImage fast_x({n, size[0]}, common::IMAGE_TYPE_GREY, 300, 300), slow_x = fast_x.copy();
                    cubic_x_d(source, fast_x, xb, xe);
                    cubic_x_reference(source, slow_x, xb, xe);
                    ASSERT_TRUE(same(fast_x, slow_x)) << "rows of " << size[1] << " x " << size[0] << " to " << n
                                                      << ", window " << xb << " .. " << xe << ", kind " << int(kind);
                    BasicImage fast_y({size[1], m}, common::IMAGE_TYPE_GREY, 300, 300), slow_y = fast_y.copy();
                    cubic_y_d(source, fast_y, yb, ye);
                    cubic_y_reference(source, slow_y, yb, ye);
                    ASSERT_TRUE(same(fast_y, slow_y)) << "columns of " << size[1] << " x " << size[0] << " to " << m
                                                      << ", window " << yb << " .. " << ye << ", kind " << int(kind);
                }
        }
}

// Many positions between pixels over noise: values near an integer come up and take the double path.
TEST(CubicPasses, DenseFractionsOverNoise)
{
    const BasicImage source = grey_image(300, 301, Kind::Noise, 77);
    for (int n : {299, 450, 1001}) {
        BasicImage fast({n, 300}, common::IMAGE_TYPE_GREY, 300, 300), slow = fast.copy();
        cubic_x_d(source, fast, 0, 301);
        cubic_x_reference(source, slow, 0, 301);
        ASSERT_TRUE(same(fast, slow)) << n;
        BasicImage fast_y({301, n}, common::IMAGE_TYPE_GREY, 300, 300), slow_y = fast_y.copy();
        cubic_y_d(source, fast_y, 0, 300);
        cubic_y_reference(source, slow_y, 0, 300);
        ASSERT_TRUE(same(fast_y, slow_y)) << n;
    }
}

} // namespace
