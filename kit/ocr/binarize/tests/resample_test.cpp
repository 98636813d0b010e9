#include "resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using Grey = std::vector<uint8_t>;

// The resampling worked out sample by sample, each output sample reading its four neighbours
// through a clamp and picking its formula by the ratio and its phase.
int reference_sample(bool cubic, int n, int m, int j, const std::function<int(int)>& get)
{
    auto s = [&](int i) { return get(std::clamp(i, 0, n - 1)); };
    const int kind = m == 2 * n ? 1 : m == (3 * n) / 2 ? 2 : m == (4 * n) / 3 ? 3 : 4;
    const double r = double(n) / double(m);
    if (!cubic) {
        switch (kind) {
        case 1:
            return (j & 1) ? (s(j / 2) + s(j / 2 + 1)) >> 1 : s(j / 2);
        case 2: {
            const int k = 2 * j / 3, ph = 2 * j % 3;
            return ph == 0 ? s(k) : ph == 1 ? (2 * s(k) + s(k + 1)) / 3 : (s(k) + 2 * s(k + 1)) / 3;
        }
        case 3: {
            const int k = 3 * j / 4, ph = 3 * j % 4;
            const int w[] = { 4, 3, 2, 1 };
            return ph == 0 ? s(k) : ph == 2 ? (s(k) + s(k + 1)) >> 1 : (w[ph] * s(k) + (4 - w[ph]) * s(k + 1)) >> 2;
        }
        default: {
            const double pos = r * j;
            const int k = int(std::floor(pos));
            const double t = pos - k;
            return int(s(k + 1) * t + s(k) * (1 - t));
        }
        }
    }
    int v = 0;
    if (kind == 1) {
        const int k = j / 2;
        v = (j & 1) ? (9 * s(k) + 9 * s(k + 1) - s(k - 1) - s(k + 2)) / 16 : s(k);
    } else if (kind == 2) {
        const int k = 2 * j / 3, ph = 2 * j % 3;
        v = ph == 0   ? s(k)
            : ph == 1 ? (-4 * s(k - 1) + 42 * s(k) + 18 * s(k + 1) - 2 * s(k + 2)) / 54
                      : (-2 * s(k - 1) + 18 * s(k) + 42 * s(k + 1) - 4 * s(k + 2)) / 54;
    } else if (kind == 3) {
        const int k = 3 * j / 4, ph = 3 * j % 4;
        const int w[4][4] = { { 0, 128, 0, 0 }, { -9, 111, 29, -3 }, { -8, 72, 72, -8 }, { -3, 29, 111, -9 } };
        v = (w[ph][0] * s(k - 1) + w[ph][1] * s(k) + w[ph][2] * s(k + 1) + w[ph][3] * s(k + 2)) / 128;
    } else {
        const double pos = r * j;
        const int k = int(std::floor(pos));
        const double t = pos - k;
        const int a = s(k - 1), b = s(k), c = s(k + 1), d = s(k + 2);
        v = int(0.5 * (2 * b + t * ((c - a) + t * ((2 * a - 5 * b + 4 * c - d) + t * (3 * b - a - 3 * c + d)))));
    }
    return std::clamp(v, 0, 255);
}

// Rows first into source-height rows of the destination's width, then columns.
Grey reference_resample(bool cubic, const Grey& src, int sh, int sw, int sbpl, int dh, int dw, int dbpl)
{
    std::vector<int> mid(size_t(sh) * dw);
    for (int y = 0; y < sh; ++y)
        for (int j = 0; j < dw; ++j)
            mid[size_t(y) * dw + j]
                = reference_sample(cubic, sw, dw, j, [&](int i) { return src[size_t(y) * sbpl + i]; });
    Grey dst(size_t(dh) * dbpl, 0);
    for (int j = 0; j < dh; ++j)
        for (int x = 0; x < dw; ++x)
            dst[size_t(j) * dbpl + x]
                = uint8_t(reference_sample(cubic, sh, dh, j, [&](int i) { return mid[size_t(i) * dw + x]; }));
    return dst;
}

Grey grey_row(const Grey& in, int m, bool cubic)
{
    Grey out(size_t(m), 0);
    const int n = int(in.size());
    EXPECT_EQ((cubic ? vek_bicubic_grey : vek_bilinear_grey)(in.data(), 1, n, n, out.data(), 1, m, m), 0);
    return out;
}

TEST(Yuv, Table)
{
    struct Case {
        uint8_t rgb[3], yuv[3], back[3], back_s[3];
    };
    const Case cases[] = {{{255, 255, 255}, {255, 128, 128}, {255, 255, 255}, {255, 255, 255}},
                          {{0, 0, 0}, {0, 128, 128}, {0, 0, 0}, {0, 0, 0}},
                          {{255, 0, 0}, {76, 255, 85}, {254, 1, 0}, {254, 0, 0}},
                          {{100, 150, 200}, {140, 99, 161}, {100, 149, 198}, {100, 149, 198}}};
    for (const auto& c : cases) {
        uint8_t p[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
        rgb2yuv(p, 1, 1, 3);
        EXPECT_EQ(Grey(p, p + 3), Grey(c.yuv, c.yuv + 3));
        yuv2rgb(p, 1, 1, 3);
        EXPECT_EQ(Grey(p, p + 3), Grey(c.back, c.back + 3));
        uint8_t y, cr, cb, q[3];
        rgb2yuv_s(c.rgb, &y, &cr, &cb, 1, 1, 3);
        yuv2rgb_s(&y, &cr, &cb, q, 1, 1, 3);
        EXPECT_EQ(Grey(q, q + 3), Grey(c.back_s, c.back_s + 3));
    }
}

TEST(Resample, RowCases)
{
    EXPECT_EQ(grey_row({10, 20, 30}, 6, false), (Grey{10, 15, 20, 25, 30, 30}));
    EXPECT_EQ(grey_row({10, 20, 30}, 4, false), (Grey{10, 16, 23, 30}));
    EXPECT_EQ(grey_row({10, 20, 30, 40}, 5, false), (Grey{10, 17, 25, 32, 40}));
    EXPECT_EQ(grey_row({10, 200}, 2, false), (Grey{10, 152}));
    EXPECT_EQ(grey_row({10, 200}, 2, true), (Grey{10, uint8_t((26 * 10 + 102 * 200) / 128)}));
    const Grey same = {3, 99, 250, 7, 0};
    EXPECT_EQ(grey_row(same, 5, false), same);
    EXPECT_EQ(grey_row(same, 5, true), same);
    const Grey edge = grey_row({0, 0, 0, 255, 255, 255}, 12, true);
    EXPECT_EQ(edge[3], 0);   // -255 / 16 undershoots: clamped, not wrapped to a light value
    EXPECT_EQ(edge[7], 255); // 4335 / 16 overshoots: clamped
}

TEST(Resample, SameAsSampleBySampleOnRandomPictures)
{
    std::mt19937 random(20261228);
    // Sizes that take each enlargement's shortcut, any other ratio both ways, and lines of one.
    const auto size_to = [&](int n) {
        switch (random() % 6) {
        case 0:
            return 2 * n;
        case 1:
            return (3 * n) / 2;
        case 2:
            return (4 * n) / 3;
        case 3:
            return n;
        case 4:
            return std::max(1, int(random() % size_t(n)) + 1);
        default:
            return n + 1 + int(random() % 40);
        }
    };
    for (int round = 0; round < 400; ++round) {
        const bool cubic = round % 2 == 1;
        const int sh = 1 + int(random() % 30), sw = 1 + int(random() % 30);
        const int dh = size_to(sh), dw = size_to(sw);
        const int sbpl = sw + int(random() % 5), dbpl = dw + int(random() % 5);
        Grey src(size_t(sh) * sbpl);
        // Hard edges (0 and 255 side by side) as often as soft ones: they over- and undershoot.
        const bool edges = random() % 2 == 0;
        for (auto& v : src)
            v = edges ? uint8_t(random() % 2 ? 255 : 0) : uint8_t(random());
        Grey dst(size_t(dh) * dbpl, 0);
        ASSERT_EQ(
            (cubic ? vek_bicubic_grey : vek_bilinear_grey)(src.data(), sh, sw, sbpl, dst.data(), dh, dw, dbpl), 0);
        ASSERT_EQ(dst, reference_resample(cubic, src, sh, sw, sbpl, dh, dw, dbpl))
            << (cubic ? "bicubic " : "bilinear ") << sh << "x" << sw << " to " << dh << "x" << dw;
    }
}

TEST(Resample, ThreadsGiveTheSameDestination)
{
    const int sh = 37, sw = 23, dh = 101, dw = 64;
    Grey src(size_t(sh) * sw);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t((i * 97) % 256);
    Grey a(size_t(dh) * dw), b(a.size());
    ASSERT_EQ(vek_bicubic_grey_with_threads(src.data(), sh, sw, sw, a.data(), dh, dw, dw, 1), 0);
    ASSERT_EQ(vek_bicubic_grey_with_threads(src.data(), sh, sw, sw, b.data(), dh, dw, dw, 3), 0);
    EXPECT_EQ(a, b);
}

TEST(Resample, RefusesShortRowsAndKeepsTheDestination)
{
    Grey src(16, 9), dst(64, 77);
    EXPECT_EQ(vek_bilinear_grey(src.data(), 4, 4, 4, dst.data(), 8, 8, 7), -1);
    EXPECT_EQ(vek_bilinear_rgb(src.data(), 1, 4, 11, dst.data(), 2, 8, 24), -1);
    EXPECT_EQ(vek_bilinear_bitonal(src.data(), 4, 4, 4, dst.data(), 8, 40, 4), -1);
    EXPECT_EQ(dst, Grey(64, 77));
}

TEST(Resample, BitonalKeepsSolidPages)
{
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
        Grey src(5 * 4, fill), dst(13 * 8, 0x5A);
        ASSERT_EQ(vek_bicubic_bitonal(src.data(), 5, 20, 4, dst.data(), 13, 50, 8), 0);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ(bool(dst[y * 8 + x / 8] & (0x80 >> (x % 8))), fill == 0xFF);
    }
}

TEST(Resample, ColourPlanes)
{
    Grey src = {255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0}, dst(2 * 4 * 3);
    ASSERT_EQ(vek_bicubic_rgb_o(src.data(), 2, 2, 6, dst.data(), 4, 2, 6), 0);
    EXPECT_EQ(dst[0], 254); // red comes back through the planes
    // Two pixels a row to two takes the 4/3 case: the black pixel mixes with the white one beside it.
    EXPECT_EQ(dst[3 * 6 + 3], 51);
}

} // namespace
