#include "binarize.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Grey = std::vector<uint8_t>;

TEST(BlackMax, NeutralInputsAndWhitePage)
{
    Grey white(20 * 30, 255);
    uint8_t b1 = 128, b2 = 96;
    bi_blackmax(white.data(), 20, 30, &b1, &b2);
    EXPECT_EQ(b1, 255);
    EXPECT_EQ(b2, 191);
    b1 = 0, b2 = 0;
    bi_blackmax(white.data(), 20, 30, &b1, &b2);
    EXPECT_EQ(b1, 0);
    EXPECT_EQ(b2, 0);
}

TEST(EdgeGuided, WhitePageStaysWhite)
{
    const int h = 40, w = 50, bpl = bi_bytes_per_line(w);
    Grey white(h * w, 255);
    std::vector<uint8_t> bitmap(h * bpl, 0xaa);
    ASSERT_EQ(bi_grey_with_canny(CannyParams(false, 40, 32, 128, 96), white.data(), h, w, bitmap.data(), 1, {}), 0);
    EXPECT_EQ(bitmap, std::vector<uint8_t>(h * bpl, 0));
}

// Dark strokes on an unevenly lit, noisy background.
Grey noisy_strokes(int h, int w, unsigned seed)
{
    Grey g(size_t(h) * w);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double paper = 130 + 100.0 * x / w;
            bool ink = ((x / 3) % 7 == 1 && (y / 11) % 3 != 2) || ((y / 2) % 17 == 5 && x % 50 < 30);
            double v = ink ? paper * 0.35 : paper;
            g[size_t(y) * w + x] = uint8_t(std::clamp(v + noise(rng), 0.0, 255.0));
        }
    return g;
}

TEST(EdgeGuided, ThreadsGiveTheBitmapOfOneThread)
{
    for (auto [h, w] : {std::pair{97, 131}, std::pair{300, 48}}) {
        Grey g = noisy_strokes(h, w, unsigned(h * w));
        const int bpl = bi_bytes_per_line(w);
        for (auto params : {CannyParams(false, 40, 32, 128, 96), CannyParams(true, 40, 32, 128, 96)}) {
            for (uint8_t norm : {0, 1, 2}) {
                params.normalize_magnitude = norm;
                params.internal_gaussian_smoothing = norm != 0;
                std::vector<uint8_t> one(size_t(h) * bpl), many(size_t(h) * bpl);
                ASSERT_EQ(bi_grey_with_canny(params, g.data(), h, w, one.data(), 1, {}), 0);
                for (int threads : {3, 7}) {
                    ASSERT_EQ(bi_grey_with_canny(params, g.data(), h, w, many.data(), threads, {}), 0);
                    ASSERT_EQ(one, many) << h << "x" << w << " threads " << threads << " norm " << int(norm);
                }
            }
        }
    }
}

TEST(EdgeGuided, KeepsStrokesOnUnevenBackground)
{
    const int h = 120, w = 200, bpl = bi_bytes_per_line(w);
    Grey g = noisy_strokes(h, w, 3);
    std::vector<uint8_t> bitmap(size_t(h) * bpl);
    ASSERT_EQ(bi_grey_with_canny(CannyParams(false, 40, 32, 128, 96), g.data(), h, w, bitmap.data(), 2, {}), 0);
    int agree = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool ink = ((x / 3) % 7 == 1 && (y / 11) % 3 != 2) || ((y / 2) % 17 == 5 && x % 50 < 30);
            bool b = bitmap[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8));
            agree += ink == b;
        }
    EXPECT_GT(double(agree) / (h * w), 0.97);
}

} // namespace
