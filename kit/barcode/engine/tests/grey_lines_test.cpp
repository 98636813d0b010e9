// Reading lines through grey pictures: the profile a line samples is the plain per-sample
// reading (three strands a pixel apart, each point interpolated in 8-bit fractions, points off
// the picture at the line's lightest level), whichever stretch of the line lies inside the
// picture and whichever loop (wide or plain) reads it.
#include "grey.h"

#include "image/wide_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using qbc::GreyLine;
using qbc::GreyView;

// The profile as one loop over the samples, in the same fixed point.
std::vector<float> plain_profile(const GreyView& g, const GreyLine& line, double step, int n)
{
    const int64_t one = 1 << 16;
    const int64_t nx = std::llround(-line.dy * double(one)), ny = std::llround(line.dx * double(one));
    const int64_t sx = std::llround(step * line.dx * double(one)), sy = std::llround(step * line.dy * double(one));
    const int64_t xmax = int64_t(g.width - 1) * one, ymax = int64_t(g.height - 1) * one;
    auto point = [&](int64_t x, int64_t y) {
        const int ix = int(x >> 16), iy = int(y >> 16), ax = int((x >> 8) & 0xFF), ay = int((y >> 8) & 0xFF);
        const int ix1 = std::min(ix + 1, g.width - 1), iy1 = std::min(iy + 1, g.height - 1);
        auto at = [&](int px, int py) { return int(g.pixels[size_t(py) * size_t(g.stride) + size_t(px)]); };
        const int top = at(ix, iy) * 256 + ax * (at(ix1, iy) - at(ix, iy));
        const int bottom = at(ix, iy1) * 256 + ax * (at(ix1, iy1) - at(ix, iy1));
        return top * 256 + ay * (bottom - top);
    };
    std::vector<float> p(static_cast<size_t>(n));
    float light = 0;
    std::vector<bool> off(static_cast<size_t>(n));
    int64_t fx = std::llround(line.x0 * double(one)), fy = std::llround(line.y0 * double(one));
    for (int i = 0; i < n; ++i, fx += sx, fy += sy) {
        bool out = false;
        for (int k = -1; k <= 1; ++k) {
            const int64_t x = fx + k * nx, y = fy + k * ny;
            out = out || x < 0 || y < 0 || x > xmax || y > ymax;
        }
        if (out) {
            off[size_t(i)] = true;
            continue;
        }
        p[size_t(i)] = float(point(fx - nx, fy - ny) + point(fx, fy) + point(fx + nx, fy + ny)) * (1.0f / (3 * 65536.0f));
        light = std::max(light, p[size_t(i)]);
    }
    for (int i = 0; i < n; ++i)
        if (off[size_t(i)])
            p[size_t(i)] = light;
    return p;
}

struct Case {
    const char* name;
    double x0, y0, degrees, length, step;
};

// Lines wholly inside, crossing one or two edges, along the last row and column, on whole
// rows with whole and fractional steps, and steep ones.
const Case kCases[] = {
    {"row inside", 10, 20, 0, 150, 1.0},
    {"row from off the left", -30, 33, 0, 200, 1.0},
    {"row, half-pixel steps", -5.5, 40, 0, 230, 0.5},
    {"row on the last rows", 0, 118, 0, 180, 1.0},
    {"row below the picture", 0, 121, 0, 100, 1.0},
    {"leftwards row", 170, 50, 180, 200, 0.5},
    {"column through the edge", 60.3, -20, 90, 170, 0.5},
    {"column on the last column", 157.6, 3, 90, 150, 1.0},
    {"slant inside", 20.2, 30.7, 17, 100, 0.5},
    {"slant through two edges", -25, 140, 38, 260, 0.5},
    {"steep through the corner", 150, 130, 113, 190, 0.5},
    {"near the bottom right", 100, 110, 5.5, 80, 0.5},
};

TEST(GreyLines, ProfileIsThePlainReadingOnEveryPath)
{
    // A textured picture, its rows padded, so that a wrong pixel anywhere shows.
    const int w = 160, h = 122, stride = 167;
    std::vector<uint8_t> pixels(size_t(stride) * size_t(h));
    std::mt19937 rng(56);
    for (auto& v : pixels)
        v = uint8_t(rng() & 0xFF);
    const GreyView g{pixels.data(), w, h, stride};
    for (const bool wide : {false, true}) {
        common::use_wide_paths(wide);
        for (const Case& c : kCases) {
            GreyLine line;
            line.x0 = c.x0, line.y0 = c.y0, line.length = c.length;
            line.dx = std::cos(c.degrees * M_PI / 180), line.dy = std::sin(c.degrees * M_PI / 180);
            if (std::fabs(line.dy) < 1e-12)
                line.dy = 0;
            if (std::fabs(line.dx) < 1e-12)
                line.dx = 0;
            std::vector<find_ha_bar> bars;
            qbc::GreyLineScratch scratch;
            qbc::grey_line_bars(g, line, c.step, bars, scratch);
            const int n = int(c.length / c.step);
            const std::vector<float> want = plain_profile(g, line, c.step, n);
            ASSERT_EQ(scratch.profile.size(), want.size()) << c.name;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(scratch.profile[size_t(i)], want[size_t(i)]) << c.name << (wide ? " (wide)" : "") << " sample " << i;
        }
    }
    common::use_wide_paths(true);
}

// Bars found are the same whichever loop read the profile.
TEST(GreyLines, WideAndPlainLoopsFindTheSameBars)
{
    const int w = 400, h = 200;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h), 230);
    std::mt19937 rng(7);
    // Vertical bars of random widths with a little noise: a linear symbol seen straight.
    for (int x = 20, dark = 1; x < w - 20; dark ^= 1) {
        const int width = 2 + int(rng() % 7);
        for (int y = 0; y < h; ++y)
            for (int k = x; k < std::min(x + width, w); ++k)
                pixels[size_t(y) * size_t(w) + size_t(k)] = uint8_t((dark ? 30 : 220) + int(rng() % 9));
        x += width;
    }
    const GreyView g{pixels.data(), w, h, w};
    for (const double degrees : {0.0, 3.0, -8.0, 180.0, 11.5}) {
        GreyLine line;
        line.x0 = degrees == 180.0 ? w + 10 : -10, line.y0 = 100, line.length = w + 20;
        line.dx = std::cos(degrees * M_PI / 180), line.dy = degrees == 0 || degrees == 180 ? 0 : std::sin(degrees * M_PI / 180);
        std::vector<find_ha_bar> wide_bars, plain_bars;
        qbc::GreyLineScratch scratch;
        common::use_wide_paths(true);
        qbc::grey_line_bars(g, line, 0.5, wide_bars, scratch);
        common::use_wide_paths(false);
        qbc::grey_line_bars(g, line, 0.5, plain_bars, scratch);
        common::use_wide_paths(true);
        ASSERT_GT(wide_bars.size(), 20u) << degrees;
        ASSERT_EQ(wide_bars.size(), plain_bars.size()) << degrees;
        for (size_t i = 0; i < wide_bars.size(); ++i) {
            EXPECT_EQ(wide_bars[i].start, plain_bars[i].start) << degrees << " bar " << i;
            EXPECT_EQ(wide_bars[i].width, plain_bars[i].width) << degrees << " bar " << i;
        }
    }
}

// A symbol on a display: each light module crossed by the dark gap between the display's
// pixels (one or two display pixels a module), seen through a little blur. The gaps read as
// bars from the sampled profile; smoothed over them, the line keeps the symbol's own bars.
TEST(GreyLines, SmoothingReadsADisplaysSymbolWithoutItsPixelGaps)
{
    struct Screen {
        double module, pixels_per_module, fill;
    };
    const Screen screens[] = {{3.0, 2, 0.7}, {4.5, 3, 0.8}, {3.0, 1, 0.85}, {2.6, 2, 0.6}, {3.6, 3, 0.6}};
    for (const Screen& sc : screens) {
        std::mt19937 rng(11);
        std::vector<int> elements; // module counts, bar first
        for (int i = 0; i < 31; ++i)
            elements.push_back(1 + int(rng() % 4));
        const int w = int(std::ceil(sc.module * 90)) + 80, h = 20;
        constexpr int kSuper = 8;
        // Light (1) or dark (0) at a point of the picture, supersampled.
        std::vector<double> level(size_t(w) * kSuper, 1.0);
        const double x0 = 40;
        double x = x0;
        std::vector<std::pair<double, double>> want; // bar start, width in pixels
        for (size_t i = 0; i < elements.size(); ++i) {
            const double width = elements[i] * sc.module;
            if (i % 2 == 0)
                want.push_back({x, width});
            x += width;
        }
        const double pitch = sc.module / sc.pixels_per_module;
        for (int k = 0; k < w * kSuper; ++k) {
            const double at = (k + 0.5) / kSuper;
            bool dark = false;
            for (const auto& [a, width] : want)
                dark = dark || (at >= a && at < a + width);
            // the gap straddles the border of two display pixels
            const bool gap = std::fabs(std::fmod(at - x0 + 8 * pitch, pitch) / pitch - 0.5) > sc.fill / 2;
            level[size_t(k)] = dark ? 0.08 : gap ? 0.02 : 0.9;
        }
        // Box-averaged into pixels, then a blur of about half a pixel.
        std::vector<double> row(static_cast<size_t>(w));
        for (int i = 0; i < w; ++i) {
            double sum = 0;
            for (int k = 0; k < kSuper; ++k)
                sum += level[size_t(i * kSuper + k)];
            row[size_t(i)] = sum / kSuper;
        }
        std::vector<uint8_t> pixels(size_t(w) * size_t(h));
        for (int i = 0; i < w; ++i) {
            const double v = 0.25 * row[size_t(std::max(0, i - 1))] + 0.5 * row[size_t(i)] +
                             0.25 * row[size_t(std::min(w - 1, i + 1))];
            for (int y = 0; y < h; ++y)
                pixels[size_t(y) * size_t(w) + size_t(i)] = uint8_t(std::lround(20 + 200 * v));
        }
        const GreyView g{pixels.data(), w, h, w};
        GreyLine line;
        line.x0 = 0, line.y0 = h / 2.0, line.length = w - 1, line.dx = 1, line.dy = 0;
        std::vector<find_ha_bar> bars;
        qbc::GreyLineScratch scratch;
        qbc::grey_line_bars(g, line, 0.5, bars, scratch);
        EXPECT_GT(bars.size(), want.size() + 4) << sc.module << ": the gaps read as bars";
        qbc::grey_line_bars(g, line, 0.5, bars, scratch, 1.0);
        ASSERT_EQ(bars.size(), want.size()) << sc.module;
        // The gaps beside a bar widen it as ink spread does: the decoders go by the distances
        // from a bar's start to the next one's, which stay.
        for (size_t i = 0; i + 1 < bars.size(); ++i)
            EXPECT_NEAR((bars[i + 1].start - bars[i].start) / 16.0, want[i + 1].first - want[i].first, 0.4 * sc.module)
                << sc.module << " bar " << i;
    }
}

} // namespace
