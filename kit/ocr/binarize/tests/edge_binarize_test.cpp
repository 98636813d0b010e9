#include "binarize.h"

#include <ft2build.h>
#include FT_FREETYPE_H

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

// Text-like strokes: short vertical bars in lines, with white gaps between the lines.
bool stroke(int x, int y) { return (y % 24) >= 4 && (y % 24) < 16 && (x % 9) < 3 && x >= 6 && y >= 6; }

struct Counts {
    int paper = 0, paper_black = 0, ink = 0, ink_black = 0;
};

template <typename Ink> Counts count(const std::vector<uint8_t>& bitmap, int h, int w, Ink is_ink)
{
    const int bpl = bi_bytes_per_line(w);
    Counts c;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool b = bitmap[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8));
            if (is_ink(x, y))
                ++c.ink, c.ink_black += b;
            else
                ++c.paper, c.paper_black += b;
        }
    return c;
}

// The light falls from 230 at the top to 60 at the bottom and a shadow darkens the left third;
// the ink is always 0.3 of its paper. The histogram's dark levels lie above the lower paper, and
// the map's strong-contrast thresholds, filled in from the bright rows, lie above it too: the
// lower half of the page used to turn black.
TEST(EdgeGuided, DarkPaperUnderFallingLightStaysWhite)
{
    const int h = 240, w = 180;
    Grey g(size_t(h) * w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double paper = 230 - 170.0 * y / (h - 1);
            if (x < w / 3)
                paper *= 0.7;
            g[size_t(y) * w + x] = uint8_t(stroke(x, y) ? paper * 0.3 : paper);
        }
    std::vector<uint8_t> bitmap(size_t(h) * bi_bytes_per_line(w));
    for (int threads : {1, 3}) {
        ASSERT_EQ(bi_grey_with_canny(CannyParams(false, 40, 32, 128, 96), g.data(), h, w, bitmap.data(), threads, {}),
                  0);
        const Counts c = count(bitmap, h, w, stroke);
        EXPECT_LT(c.paper_black, c.paper / 50) << threads;
        EXPECT_GT(c.ink_black, c.ink * 9 / 10) << threads;
    }
}

// A solid black block larger than the paper estimate's reach is no dark paper: with text around
// it on clean paper, it stays black to its middle.
TEST(EdgeGuided, SolidDarkBlockStaysBlack)
{
    const int h = 200, w = 200, bpl = bi_bytes_per_line(w);
    auto block = [](int x, int y) { return x >= 60 && x < 160 && y >= 60 && y < 160; };
    Grey g(size_t(h) * w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[size_t(y) * w + x] = block(x, y) ? 30 : stroke(x, y) ? 40 : 225;
    std::vector<uint8_t> bitmap(size_t(h) * bpl);
    ASSERT_EQ(bi_grey_with_canny(CannyParams(false, 40, 32, 128, 96), g.data(), h, w, bitmap.data(), 1, {}), 0);
    for (int y = 61; y < 159; ++y)
        for (int x = 61; x < 159; ++x)
            ASSERT_TRUE(bitmap[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8))) << x << "," << y;
}

// Text with soft edges (FreeType's grey rendering) on white paper: 0 black .. 255 white.
Grey soft_text(const char* text, const char* font, double points, int dpi, int h, int w)
{
    Grey g(size_t(h) * w, 255);
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib))
        return {};
    if (FT_New_Face(lib, font, 0, &face)) {
        FT_Done_FreeType(lib);
        return {};
    }
    FT_Set_Char_Size(face, 0, FT_F26Dot6(points * 64), FT_UInt(dpi), FT_UInt(dpi));
    const int line = int(face->size->metrics.height >> 6);
    int pen = 8, baseline = 4 + line;
    for (const char* c = text; *c; ++c) {
        if (FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot s = face->glyph;
        if (pen + int(s->advance.x >> 6) > w - 8)
            pen = 8, baseline += line;
        for (unsigned r = 0; r < s->bitmap.rows; ++r)
            for (unsigned k = 0; k < s->bitmap.width; ++k) {
                const int x = pen + s->bitmap_left + int(k), y = baseline - s->bitmap_top + int(r);
                if (x >= 0 && y >= 0 && x < w && y < h) {
                    uint8_t& v = g[size_t(y) * w + x];
                    v = uint8_t(std::min<int>(v, 255 - s->bitmap.buffer[r * unsigned(s->bitmap.pitch) + k]));
                }
            }
        pen += int(s->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return g;
}

// The same text twice side by side, on the page's white and on a light tint set behind the
// right half, as a sidebar's box is. The thresholds follow the tint's paper, so the text on the
// tint is cut as on the white: a period grown by its grey rim reads as a comma.
TEST(EdgeGuided, TextOnALightTintIsCutAsOnWhite)
{
    const int h = 200, half = 320, w = 2 * half, bpl = bi_bytes_per_line(w);
    const Grey text = soft_text("squeezing repeats. Output a. input files. Output platform. i.j.k. a, b. c; d: e.",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 9, 290, h, half);
    ASSERT_FALSE(text.empty());
    for (const int tint : {228, 236, 244}) {
        Grey g(size_t(h) * w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < half; ++x) {
                const int v = text[size_t(y) * half + x];
                g[size_t(y) * w + x] = uint8_t(v);
                g[size_t(y) * w + half + x] = uint8_t(v * tint / 255);
            }
        std::vector<uint8_t> bitmap(size_t(h) * bpl);
        ASSERT_EQ(bi_grey_with_canny(CannyParams(false, 40, 32, 128, 96), g.data(), h, w, bitmap.data(), 1, {}), 0);
        const auto black = [&](int x, int y) { return bool(bitmap[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8))); };
        int ink = 0, differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < half; ++x) {
                ink += black(x, y);
                differ += black(x, y) != black(half + x, y);
            }
        ASSERT_GT(ink, 0) << tint;
        EXPECT_LE(differ, ink / 100) << tint;
    }
}

} // namespace
