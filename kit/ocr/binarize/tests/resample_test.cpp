#include "resample.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Grey = std::vector<uint8_t>;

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
