// The Lanczos scaling (weights once per window, paper windows from their paper value, two columns
// a step) against the straightforward evaluation, pixel by pixel and tap by tap, bit for bit, over
// random pictures and target sizes.
#include "image/scaling.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using common::BasicImage;
using common::Image;

namespace
{

constexpr double PI_PRIME = 3.14159265358978;

double reference_kernel(int j, double r)
{
    if (j == 0)
        return 1;
    const double x = (std::abs(j) * r) * PI_PRIME;
    return std::sin(x / 2) * (std::sin(x) / x) / (x / 2);
}

double clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The weights of the window of target t on an axis of n source samples, from lo to hi.
std::vector<double> reference_weights(int t, int n_target, int n, int a, int& lo, int& hi)
{
    const double r = double(n_target) / n;
    double total = 0;
    for (int j = 1; j <= a; ++j)
        total += reference_kernel(j, r);
    total = 1 + 2 * total;
    const double s0 = double(t) * n / n_target, s1 = double(t + 1) * n / n_target;
    const int c = int(s0 + 0.5 * (s1 - s0));
    lo = std::max(c - a, 0);
    hi = std::min(c + a, n - 1);
    const bool whole = c - a >= 0 && c + a <= n - 1;
    double sum = 0;
    for (int x = lo; x <= hi; ++x)
        sum += reference_kernel(x - c, r);
    std::vector<double> out;
    for (int x = lo; x <= hi; ++x)
        out.push_back(reference_kernel(x - c, r) / (whole ? total : sum));
    return out;
}

BasicImage reference_lanczos(const Image& source, int w, int h)
{
    const int W = source.width(), H = source.height();
    const int a = int(2.0 * W / w);
    std::vector<std::vector<double>> middle(size_t(H), std::vector<double>(static_cast<size_t>(w)));
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < w; ++i) {
            int lo, hi;
            const auto wt = reference_weights(i, w, W, a, lo, hi);
            double v = 0;
            for (int x = lo; x <= hi; ++x)
                v += wt[size_t(x - lo)] * source.get_pixel(x, y);
            middle[size_t(y)][size_t(i)] = clamp255(v);
        }
    BasicImage out({ w, h }, common::IMAGE_TYPE_GREY, 300, 300);
    for (int k = 0; k < h; ++k) {
        int lo, hi;
        const auto wt = reference_weights(k, h, H, a, lo, hi);
        for (int i = 0; i < w; ++i) {
            double v = 0;
            for (int y = lo; y <= hi; ++y)
                v += wt[size_t(y - lo)] * middle[size_t(y)][size_t(i)];
            out.set_pixel(i, k, unsigned(int(clamp255(v))));
        }
    }
    return out;
}

enum class Kind { Noise, Text, Paper, Ink };

// Noise; text-like pictures (paper with strokes of ink and grey edges); all paper; all ink.
BasicImage picture(int w, int h, Kind kind, std::mt19937& rng)
{
    BasicImage image({ w, h }, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned v = 255;
            switch (kind) {
            case Kind::Noise:
                v = rng() % 256;
                break;
            case Kind::Text:
                v = (x / 3 + y / 4) % 5 == 0 ? rng() % 256 : rng() % 9 ? 255 : 0;
                break;
            case Kind::Paper:
                v = 255;
                break;
            case Kind::Ink:
                v = 0;
                break;
            }
            image.set_pixel(x, y, v);
        }
    return image;
}

TEST(LanczosScaling, SameBytesAsTheStraightforwardEvaluation)
{
    std::mt19937 rng(5);
    struct Case {
        int W, H, w, h;
    };
    const Case cases[] = {
        { 1, 1, 1, 1 },
        { 1, 1, 3, 2 },
        { 1, 9, 1, 4 },
        { 9, 1, 4, 1 },
        { 7, 5, 1, 1 },
        { 32, 32, 32, 32 },
        { 301, 32, 301, 32 },
        { 300, 32, 450, 48 },
        { 301, 32, 200, 20 },
        { 257, 33, 111, 17 },
        { 64, 40, 640, 400 },
        { 40, 64, 13, 211 },
        { 1000, 32, 3, 2 },
        { 5, 300, 5, 2 },
        { 2, 2, 5, 7 },
    };
    for (const Case& c : cases)
        for (Kind kind : { Kind::Noise, Kind::Text, Kind::Paper, Kind::Ink }) {
            const BasicImage source = picture(c.W, c.H, kind, rng);
            const auto fast = common::scale_image_lanczos_algorithm(source, c.w, c.h);
            const BasicImage slow = reference_lanczos(source, c.w, c.h);
            ASSERT_EQ(fast->width(), c.w);
            ASSERT_EQ(fast->height(), c.h);
            for (int y = 0; y < c.h; ++y)
                ASSERT_EQ(std::memcmp(fast->get_nth_line(y), slow.get_nth_line(y), size_t(c.w)), 0)
                    << c.W << "x" << c.H << " to " << c.w << "x" << c.h << ", kind " << int(kind) << ", row " << y;
        }
}

// Random sizes and text-like pictures, as the line model's features scale them: mostly the
// same height or a few rows fewer or more.
TEST(LanczosScaling, RandomLinesAndSizes)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        const int W = 1 + int(rng() % 700), H = 1 + int(rng() % 64);
        const int h = 1 + int(rng() % 64), w = std::max(1, int(int64_t(W) * h / H) + int(rng() % 3) - 1);
        const BasicImage source = picture(W, H, round % 5 ? Kind::Text : Kind::Noise, rng);
        const auto fast = common::scale_image_lanczos_algorithm(source, w, h);
        const BasicImage slow = reference_lanczos(source, w, h);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(fast->get_nth_line(y), slow.get_nth_line(y), size_t(w)), 0)
                << W << "x" << H << " to " << w << "x" << h << ", row " << y;
    }
}

TEST(LanczosScaling, EmptyTargetIsAnError)
{
    const BasicImage source({ 4, 4 }, common::IMAGE_TYPE_GREY, 300, 300);
    EXPECT_THROW(common::scale_image_lanczos_algorithm(source, 0, 3), common::KitError);
    EXPECT_THROW(common::scale_image_lanczos_algorithm(source, 3, -1), common::KitError);
}

} // namespace
