#include "image/page_preparation.h"
#include "base/basic_exception.h"
#include "image/byte_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace common;

namespace {

// A grey page of white paper with dark bars where lines of letters would be.
PagePixels lined_page(int width, int height, int dpi)
{
    PagePixels p;
    p.width = width, p.height = height, p.dpi = dpi;
    p.pixels.assign(size_t(width) * size_t(height), 255);
    for (int y = 0; y < height; ++y)
        for (int x = width / 10; x < width * 9 / 10; ++x)
            if (y % 40 >= 20 && y % 40 < 30 && x % 9 < 6)
                p.pixels[size_t(y) * size_t(width) + size_t(x)] = 20;
    return p;
}

// The skew as measured pixel by pixel (below).
double plain_skew_degrees(const PagePixels& p);

PagePixels bilevel_of(const PagePixels& grey)
{
    PagePixels p = grey;
    p.bilevel = true;
    p.bytes_per_row = bilevel_bytes_per_row(p.width);
    p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (grey.pixels[size_t(y) * size_t(p.width) + size_t(x)] < 128)
                set_black(p.pixels, p.bytes_per_row, x, y);
    return p;
}

TEST(PagePreparation, PixelsAreMadeSquareAtTheFinerResolution)
{
    const PageLimits roomy{32767, int64_t(1) << 30}, tight{350, int64_t(1) << 30};
    struct Case {
        int x_dpi, y_dpi;
        PageLimits limits;
        SquarePixels result;
        int width, height, dpi;
    } cases[] = {
        {200, 100, roomy, SquarePixels::Stretched, 300, 400, 200},    // a fax: rows doubled
        {100, 200, roomy, SquarePixels::Stretched, 600, 200, 200},    // dots doubled
        {300, 290, roomy, SquarePixels::AlreadySquare, 300, 200, 72}, // within a twentieth
        {0, 100, roomy, SquarePixels::AlreadySquare, 300, 200, 72},   // no usable resolution
        {200, 100, tight, SquarePixels::TooLarge, 300, 200, 72},
    };
    for (const Case& c : cases) {
        PagePixels p = bilevel_of(lined_page(300, 200, 72));
        set_black(p.pixels, p.bytes_per_row, 299, 199); // the last pixel keeps its place
        EXPECT_EQ(make_pixels_square(p, c.x_dpi, c.y_dpi, c.limits), c.result) << c.x_dpi << "x" << c.y_dpi;
        EXPECT_EQ(p.width, c.width) << c.x_dpi << "x" << c.y_dpi;
        EXPECT_EQ(p.height, c.height) << c.x_dpi << "x" << c.y_dpi;
        EXPECT_EQ(p.dpi, c.dpi) << c.x_dpi << "x" << c.y_dpi;
        EXPECT_TRUE(black_at(p.pixels, p.bytes_per_row, p.width - 1, p.height - 1)) << c.x_dpi << "x" << c.y_dpi;
    }
}

TEST(PagePreparation, OnlyADitheredPageIsSmoothedToGrey)
{
    PagePixels type = bilevel_of(lined_page(200, 200, 300));
    EXPECT_FALSE(dithered(type));
    PagePixels dots = type;
    for (int y = 0; y < 200; y += 2)
        for (int x = (y / 2) % 2; x < 200; x += 4)
            set_black(dots.pixels, dots.bytes_per_row, x, y);
    ASSERT_TRUE(dithered(dots));
    smooth_dither_to_grey(dots);
    EXPECT_FALSE(dots.bilevel);
    ASSERT_EQ(dots.pixels.size(), size_t(200 * 200));
    // The paper between the bars is a light grey, no longer dots of black on white.
    const uint8_t paper = dots.pixels[size_t(5) * 200 + 100];
    EXPECT_GT(paper, 150);
    EXPECT_LT(paper, 250);
}

// Only a 1-bit page below the engine's working resolution is read as grey: a grey page is
// enlarged by the engine anyway, a 1-bit page at 300 dpi and more is zoned as its bits, and so is
// a fax's, whose rows the stretch to square pixels repeated.
TEST(PagePreparation, OnlyALowResolutionBilevelPageIsReadAsGrey)
{
    const struct {
        int dpi;
        bool bilevel, grey;
    } cases[] = {
        {100, true, true}, {150, true, true}, {200, true, true}, {289, true, true},
        {290, true, false}, {300, true, false}, {600, true, false}, {0, true, false}, {200, false, false},
    };
    for (const auto& c : cases) {
        PagePixels p = lined_page(64, 80, c.dpi);
        if (c.bilevel)
            p = bilevel_of(p);
        EXPECT_EQ(read_bits_as_grey(p), c.grey) << c.dpi << (c.bilevel ? " dpi, 1 bit" : " dpi, grey");
    }
    // A fax's 200 x 100 dpi stretched to square pixels stays bits.
    PagePixels fax = bilevel_of(lined_page(64, 40, 200));
    ASSERT_EQ(make_pixels_square(fax, 200, 100, PageLimits{32767, 75000000}), SquarePixels::Stretched);
    EXPECT_TRUE(fax.stretched);
    EXPECT_FALSE(read_bits_as_grey(fax));
}

// The softened grey keeps every stroke and gap one pixel wide on its side of the middle grey (a
// stroke under it, a gap over it), a row of the page's edge too, and a stroke's middle darker
// than its edge pixels' neighbours: the enlargement then finds the edge between pixels, not on
// them, and the engine's cut at about the middle grey keeps the page's strokes whole.
TEST(PagePreparation, SoftenedBitsKeepOnePixelStrokesAndGaps)
{
    constexpr int W = 40, H = 30, PAPER = 255;
    PagePixels p;
    p.width = W, p.height = H, p.dpi = 200;
    p.pixels.assign(size_t(W) * H, PAPER);
    const auto ink = [&](int x, int y) { p.pixels[size_t(y) * W + size_t(x)] = 0; };
    for (int y = 2; y < 28; ++y) {
        ink(5, y);                       // a stroke one pixel wide
        ink(12, y), ink(13, y), ink(15, y), ink(16, y); // two strokes a one-pixel gap apart (x 14)
        ink(0, y);                       // a stroke along the page's left edge
    }
    for (int x = 20; x < 38; ++x)
        ink(x, 10);                      // a rule one pixel high
    PagePixels bits = bilevel_of(p);
    ASSERT_TRUE(read_bits_as_grey(bits));
    soften_bits_to_grey(bits);
    ASSERT_FALSE(bits.bilevel);
    ASSERT_EQ(bits.bytes_per_row, 0);
    ASSERT_EQ(bits.pixels.size(), size_t(W) * H);
    const auto at = [&](int x, int y) { return int(bits.pixels[size_t(y) * W + size_t(x)]); };
    for (int y = 3; y < 27; ++y) {
        EXPECT_LT(at(5, y), 128) << "stroke, row " << y;
        EXPECT_GT(at(4, y), 128) << "beside the stroke, row " << y;
        EXPECT_LT(at(5, y), at(4, y));
        EXPECT_GT(at(14, y), 128) << "gap, row " << y;
        EXPECT_LT(at(0, y), 128) << "edge stroke, row " << y;
    }
    for (int x = 21; x < 37; ++x) {
        EXPECT_LT(at(x, 10), 128) << "rule, column " << x;
        EXPECT_GT(at(x, 9), 128) << "over the rule, column " << x;
    }
    EXPECT_EQ(at(30, 25), PAPER); // paper away from ink stays paper
    // The framework's grey rows of black and white soften to the same grey.
    std::vector<uint8_t> rows(size_t(W + 3) * H, 7); // a stride past the width, holding no page
    for (int y = 0; y < H; ++y)
        std::copy_n(p.pixels.data() + size_t(y) * W, W, rows.data() + size_t(y) * (W + 3));
    EXPECT_EQ(softened_black_and_white(rows.data(), W, H, W + 3), bits.pixels);
    EXPECT_TRUE(softened_black_and_white(nullptr, W, H, W).empty());
    EXPECT_TRUE(softened_black_and_white(rows.data(), W, H, W - 1).empty());
}

// A scanner's dithered page (dots scattered over the paper and the letters' bars) made half its
// size in grey, each pixel the mean of two by two dots, as a scanner's reduction or a copy
// scaled down makes it.
PagePixels halved_dither(int width, int height)
{
    const PagePixels type = lined_page(2 * width, 2 * height, 300);
    PagePixels p;
    p.width = width, p.height = height, p.dpi = 150;
    p.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int dots = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = 2 * x + dx, sy = 2 * y + dy;
                    dots += type.pixels[size_t(sy) * size_t(2 * width) + size_t(sx)] < 128 || (sx + 2 * sy) % 5 == 0;
                }
            p.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(255 - dots * 255 / 4);
        }
    return p;
}

TEST(PagePreparation, OnlyADitheredPageMadeSmallerInGreyIsSmoothed)
{
    PagePixels noisy = lined_page(200, 200, 150); // type on paper grained by a few levels
    for (size_t i = 0; i < noisy.pixels.size(); ++i)
        noisy.pixels[i] = uint8_t(std::clamp(int(noisy.pixels[i]) - int((uint32_t(i) * 2654435761u) >> 27), 0, 255));
    PagePixels thin = lined_page(200, 200, 150); // strokes a pixel thin, a pixel apart
    for (int y = 0; y < 200; ++y)
        for (int x = 20; x < 180; x += 2)
            thin.pixels[size_t(y) * 200 + size_t(x)] = y % 40 < 30 ? 20 : 255;
    struct Case {
        const char* what;
        PagePixels page;
        bool pattern;
    } cases[] = {
        {"type on white paper", lined_page(200, 200, 150), false},
        {"grained paper", noisy, false},
        {"strokes a pixel thin", thin, false},
        {"a 1-bit page", bilevel_of(halved_dither(200, 200)), false},
        {"a dithered page halved", halved_dither(200, 200), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grey_dither_pattern(c.page), c.pattern) << c.what;

    PagePixels p = halved_dither(200, 200);
    smooth_grey_pattern(p);
    EXPECT_FALSE(grey_dither_pattern(p));
    // The paper between the bars is one light grey, no longer alternating from pixel to pixel,
    // and the bars stay dark.
    int lightest = 0, darkest = 255;
    for (int y = 2; y < 8; ++y)
        for (int x = 30; x < 170; ++x) {
            lightest = std::max<int>(lightest, p.pixels[size_t(y) * 200 + size_t(x)]);
            darkest = std::min<int>(darkest, p.pixels[size_t(y) * 200 + size_t(x)]);
        }
    EXPECT_GT(darkest, 150);
    EXPECT_LE(lightest - darkest, 24);
    EXPECT_LT(p.pixels[size_t(12) * 200 + 100], 100); // a bar's middle row (rows 10 to 14)
}

TEST(PagePreparation, ADarkGroundIsReadAsItsNegative)
{
    for (const bool bilevel : {false, true}) {
        PagePixels light = lined_page(201, 120, 300);
        if (bilevel)
            light = bilevel_of(light);
        PagePixels kept = light;
        EXPECT_FALSE(invert_dark_ground(kept)) << bilevel;
        EXPECT_EQ(kept.pixels, light.pixels) << bilevel;
        PagePixels dark = light; // its negative, light bars on a dark ground
        for (int y = 0; y < dark.height; ++y)
            for (int x = 0; x < dark.width; ++x) {
                if (bilevel)
                    dark.pixels[size_t(y) * size_t(dark.bytes_per_row) + size_t(x / 8)] ^= uint8_t(0x80 >> (x % 8));
                else
                    dark.pixels[size_t(y) * size_t(dark.width) + size_t(x)] ^= 0xFF;
            }
        EXPECT_TRUE(invert_dark_ground(dark)) << bilevel;
        EXPECT_EQ(dark.pixels, light.pixels) << bilevel; // the row's bits past its last pixel white too
    }
}

// A line cut tight from heavy print is a third to two thirds ink: given as one line, its negative
// is read as light letters on a dark ground, where a page needs seven tenths of dark; the
// line itself, its edge paper, is kept, however heavy its ink.
// Only a page printed in faint ink (a faded receipt's) is stretched from its ink to its paper: a
// page of black print, a strip of black print on a larger white sheet, a blank page and a 1-bit
// page are left as they are; a faint page with a black heading is faint all the same.
TEST(PagePreparation, OnlyAPageOfFaintInkIsStretched)
{
    // A 400 x 600 page of `paper` with bars of `ink` (lines of letters) within [x0, x1) x [y0, y1),
    // a black heading's bar on top when `heading`, on a white sheet outside that box.
    const auto page = [](int paper, int ink, bool heading, int x0, int x1, int y0, int y1) {
        PagePixels p;
        p.width = 400, p.height = 600, p.dpi = 200;
        p.pixels.assign(size_t(p.width) * size_t(p.height), 255);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const bool letters = y % 24 >= 12 && y % 24 < 20 && x % 7 < 4 && x > x0 + 10 && x < x1 - 10;
                p.pixels[size_t(y) * 400 + size_t(x)] =
                    uint8_t(!letters ? paper : heading && y < y0 + 24 ? 10 : ink);
            }
        return p;
    };
    struct Case {
        const char* name;
        PagePixels page;
        bool stretched;
    };
    std::vector<Case> cases = {
        {"faint ink on a receipt", page(240, 170, false, 0, 400, 0, 600), true},
        {"faint ink under a black heading", page(240, 170, true, 0, 400, 0, 600), true},
        {"black print", page(240, 30, false, 0, 400, 0, 600), false},
        {"a strip of black print on a white sheet", page(238, 30, false, 150, 230, 100, 400), false},
        {"a blank page", page(240, 240, false, 0, 400, 0, 600), false},
    };
    PagePixels bits = bilevel_of(page(240, 30, false, 0, 400, 0, 600));
    cases.push_back({"a 1-bit page", bits, false});
    for (Case& c : cases) {
        const std::vector<uint8_t> before = c.page.pixels;
        EXPECT_EQ(stretch_faint_ink(c.page), c.stretched) << c.name;
        if (!c.stretched) {
            EXPECT_EQ(c.page.pixels, before) << c.name;
            continue;
        }
        // The letters come out dark and the paper white.
        const uint8_t letter = c.page.pixels[size_t(38) * 400 + 203], paper = c.page.pixels[size_t(2) * 400 + 203];
        EXPECT_LT(letter, 60) << c.name;
        EXPECT_GT(paper, 240) << c.name;
    }
}

TEST(PagePreparation, ALineOnADarkGroundIsReadAsItsNegative)
{
    struct Case {
        const char* what;
        int stroke, gap; // columns of ink and of paper between them, in the line's middle rows
        bool negative, inverted;
    };
    const std::vector<Case> cases = {
        {"light print, its negative", 2, 6, true, true},
        {"heavy print cut tight, its negative (60 % dark)", 3, 3, true, true},
        {"heavy print cut tight", 3, 3, false, false},
        {"ink over half the line, its paper at the edge", 5, 2, false, false},
    };
    for (const bool bilevel : {false, true})
        for (const Case& c : cases) {
            PagePixels line;
            line.width = 240, line.height = 30, line.dpi = 300;
            line.pixels.assign(size_t(line.width) * size_t(line.height), 235);
            for (int y = 3; y < line.height - 3; ++y)
                for (int x = 2; x < line.width - 2; ++x)
                    if (x % (c.stroke + c.gap) < c.stroke)
                        line.pixels[size_t(y) * size_t(line.width) + size_t(x)] = 25;
            if (bilevel)
                line = bilevel_of(line);
            if (c.negative) // grey levels or bits (the rows are whole bytes) reversed
                for (uint8_t& v : line.pixels)
                    v = uint8_t(255 - v);
            PagePixels page = line;
            EXPECT_EQ(invert_dark_ground(line, true), c.inverted) << c.what << " " << bilevel;
            EXPECT_FALSE(c.negative && c.stroke == 3 && invert_dark_ground(page)) << c.what << " " << bilevel;
        }
}

TEST(PagePreparation, OnlyALargeSkewIsLevelled)
{
    const PageLimits roomy{32767, int64_t(1) << 30};
    for (const double degrees : {0.0, 2.0, 6.0, -8.0}) {
        PagePixels straight = lined_page(900, 900, 150);
        PagePixels p = straight;
        // The page skewed by `degrees` about its centre, its lines rising to the right.
        const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x) {
                const double dx = x - 450.0, dy = y - 450.0;
                const int sx = int(std::lround(450 + dx * c - dy * s)), sy = int(std::lround(450 + dx * s + dy * c));
                p.pixels[size_t(y) * 900 + size_t(x)] =
                    sx < 0 || sy < 0 || sx >= 900 || sy >= 900 ? 255 : straight.pixels[size_t(sy) * 900 + size_t(sx)];
            }
        EXPECT_NEAR(page_skew_degrees(p), degrees, 0.5) << degrees;
        const double levelled = level_large_skew(p, roomy);
        if (std::abs(degrees) < 4) {
            EXPECT_EQ(levelled, 0.0) << degrees;
            EXPECT_EQ(p.width, 900) << degrees;
        } else {
            EXPECT_NEAR(levelled, degrees, 0.5) << degrees;
            EXPECT_GT(p.width, 900) << degrees;
            EXPECT_NEAR(page_skew_degrees(p), 0.0, 0.5) << degrees;
        }
    }
}

// A camera's page straightened (or a screenshot) declaring 72 dpi while its soft letters stand at
// twice that: the paper around a map cell is looked for beyond the strokes, or a cell inside a
// blurred stroke finds none and the map holds a few stray cells whose lines lie at any angle.
TEST(PagePreparation, SkewOfSoftLettersDeclaredTooCoarse)
{
    for (const double degrees : {0.0, 6.0, -7.0}) {
        const int w = 1100, h = 1400;
        PagePixels sharp;
        sharp.width = w, sharp.height = h, sharp.dpi = 72;
        sharp.pixels.assign(size_t(w) * size_t(h), 235);
        // Lines of letters 11 pixels high, 26 apart, of strokes 3 pixels wide, skewed by `degrees`.
        const double t = std::tan(degrees * M_PI / 180.0);
        for (int y = 0; y < h; ++y)
            for (int x = 80; x < w - 80; ++x) {
                const double v = y + (x - w / 2.0) * t; // rising to the right
                const int line = int(std::floor(v / 26.0)), in = int(v - 26.0 * line);
                if (line >= 2 && line < h / 26 - 2 && in < 11 && (x + 7 * line) % 8 < 3 && (x / 40) % 6 != 5)
                    sharp.pixels[size_t(y) * size_t(w) + size_t(x)] = 40;
            }
        // The lens's blur: a 5 x 5 box twice.
        PagePixels p = sharp;
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<uint8_t> g = p.pixels;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int sum = 0, n = 0;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx)
                            if (y + dy >= 0 && y + dy < h && x + dx >= 0 && x + dx < w)
                                sum += g[size_t(y + dy) * size_t(w) + size_t(x + dx)], ++n;
                    p.pixels[size_t(y) * size_t(w) + size_t(x)] = uint8_t(sum / n);
                }
        }
        EXPECT_NEAR(page_skew_degrees(p), degrees, 0.5) << degrees;
        EXPECT_EQ(page_skew_degrees(p), plain_skew_degrees(p)) << degrees;
    }
}

// A shadow across the page is evened out, so that one grey level cuts its letters from its
// paper again; a page lit evenly or a little unevenly, a page with a picture on it (its paper
// changes at once) and a 1-bit page are left as they are.
TEST(PagePreparation, OnlyAShadowIsEvenedOut)
{
    enum class Light { Even, Gentle, Shadow, Picture };
    struct Case {
        const char* what;
        Light light;
        bool evened;
    } cases[] = {
        {"even light", Light::Even, false},
        {"a gentle fall-off", Light::Gentle, false},
        {"a soft shadow across the page", Light::Shadow, true},
        {"a dark picture on the page", Light::Picture, false},
    };
    for (const Case& c : cases) {
        const PagePixels lit = lined_page(900, 900, 150);
        PagePixels p = lit;
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x) {
                double gain = 1.0;
                if (c.light == Light::Gentle)
                    gain = 1.0 - 0.25 * x / 900.0;
                else if (c.light == Light::Shadow)
                    gain = 1.0 - 0.6 * std::exp(-std::pow((x + y - 900) / 250.0, 2)); // a diagonal band
                uint8_t& g = p.pixels[size_t(y) * 900 + size_t(x)];
                g = uint8_t(std::lround(g * gain));
                if (c.light == Light::Picture && x >= 300 && x < 600 && y >= 300 && y < 600)
                    g = uint8_t(60 + (x * 7 + y * 13) % 40);
            }
        const PagePixels before = p;
        EXPECT_EQ(even_out_light(p), c.evened) << c.what;
        if (!c.evened) {
            EXPECT_EQ(p.pixels, before.pixels) << c.what;
            continue;
        }
        // Cut at its Otsu level, the page's letters are the letters of the page lit evenly.
        int bpr_lit = 0, bpr = 0;
        const std::vector<uint8_t> want = cut_at_otsu_level(lit, bpr_lit), got = cut_at_otsu_level(p, bpr);
        ASSERT_EQ(bpr, bpr_lit);
        int differ = 0, black = 0;
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x) {
                black += black_at(want, bpr, x, y);
                differ += black_at(want, bpr, x, y) != black_at(got, bpr, x, y);
            }
        EXPECT_LT(differ, black / 100) << c.what;
        int bpr_shadowed = 0;
        const std::vector<uint8_t> shadowed = cut_at_otsu_level(before, bpr_shadowed);
        int differ_shadowed = 0;
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x)
                differ_shadowed += black_at(want, bpr, x, y) != black_at(shadowed, bpr, x, y);
        EXPECT_GT(differ_shadowed, black / 10) << c.what; // the shadow alone does spoil the cut
    }
    PagePixels bilevel = bilevel_of(lined_page(900, 900, 150));
    const PagePixels kept = bilevel;
    EXPECT_FALSE(even_out_light(bilevel));
    EXPECT_EQ(bilevel.pixels, kept.pixels);
}

// The engine's answers as a table: what it says of the page as given and of it turned.
// A black and white page of `lines` lines of letters 9 pixels wide, 3 apart: the small letters'
// band 14 rows high, every letter marked in `tall` rising 10 rows over it, every one in `deep`
// going 8 rows under it (a letter's number along the line taken modulo their length). A blurred
// capture's letters spread into the `blur` rows along each edge of the band, a third inked. Every
// letter marked in `accented` bears an accent 6 rows high and 5 wide (a large heading's, as thick as a line), `lift` blank rows over the
// band; every line may have a rule 2 rows thick `rule` rows under it (0: none).
PagePixels lettered_page(int width, int height, int lines, const std::string& tall, const std::string& deep,
                         int blur = 0, const std::string& accented = "0", int lift = 0, int rule = 0)
{
    PagePixels p;
    p.width = width, p.height = height, p.dpi = 300, p.bilevel = true;
    p.bytes_per_row = bilevel_bytes_per_row(width);
    p.pixels.assign(size_t(p.bytes_per_row) * size_t(height), 0);
    constexpr int kLinePitch = 50, kCore = 14, kAscender = 10, kDescender = 8;
    for (int l = 0; l < lines; ++l) {
        const int base = 40 + l * kLinePitch; // the first row under the band
        for (int i = 0, x = 20; x + 9 < width - 20; ++i, x += 12) {
            const bool up = tall[size_t(i) % tall.size()] == '1', down = deep[size_t(i) % deep.size()] == '1';
            for (int y = base - kCore - (up ? kAscender : 0); y < base + (down ? kDescender : 0); ++y)
                for (int dx = 0; dx < 9; ++dx)
                    if (y < base - kCore || y >= base ? dx < 2 : dx < 2 || dx > 6 || y == base - kCore || y == base - 1)
                        set_black(p.pixels, p.bytes_per_row, x + dx, y);
            for (int k = 0; k < blur; ++k)
                for (int dx = 0; dx < 9; dx += 3) {
                    set_black(p.pixels, p.bytes_per_row, x + dx, base - kCore - 1 - k);
                    set_black(p.pixels, p.bytes_per_row, x + dx, base + k);
                }
            if (accented[size_t(i) % accented.size()] == '1')
                for (int y = base - kCore - lift - 6; y < base - kCore - lift; ++y)
                    for (int dx = 2; dx < 7; ++dx)
                        set_black(p.pixels, p.bytes_per_row, x + dx, y);
        }
        if (rule > 0)
            for (int y = base + rule; y < base + rule + 2; ++y)
                for (int x = 20; x < width - 20; ++x)
                    set_black(p.pixels, p.bytes_per_row, x, y);
    }
    return p;
}

// A fixed-pitch page of `lines` lines: every letter a stem 6 columns wide through the small
// letters' band, every third one rising 10 rows over it, with a foot one column wide and one row
// high on the stem's left (a slab serif). The columns of letters stand in bands as lines do, the
// feet on one side of each.
PagePixels pitched_page(int width, int height, int lines)
{
    PagePixels p;
    p.width = width, p.height = height, p.dpi = 300, p.bilevel = true;
    p.bytes_per_row = bilevel_bytes_per_row(width);
    p.pixels.assign(size_t(p.bytes_per_row) * size_t(height), 0);
    constexpr int kLinePitch = 50, kCore = 14, kAscender = 10;
    for (int l = 0; l < lines; ++l) {
        const int base = 40 + l * kLinePitch;
        for (int i = 0, x = 20; x + 12 < width - 20; ++i, x += 12) {
            for (int y = base - kCore - (i % 3 == 0 ? kAscender : 0); y < base; ++y)
                for (int dx = 3; dx < 9; ++dx)
                    set_black(p.pixels, p.bytes_per_row, x + dx, y);
            set_black(p.pixels, p.bytes_per_row, x + 2, base - 1);
        }
    }
    return p;
}

// The page turned upside down, or a quarter turn (clockwise) onto its side.
PagePixels turned(const PagePixels& p, int quarters)
{
    PagePixels t = p;
    t.width = quarters % 2 ? p.height : p.width, t.height = quarters % 2 ? p.width : p.height;
    t.bytes_per_row = bilevel_bytes_per_row(t.width);
    t.pixels.assign(size_t(t.bytes_per_row) * size_t(t.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (black_at(p.pixels, p.bytes_per_row, x, y)) {
                if (quarters == 2)
                    set_black(t.pixels, t.bytes_per_row, p.width - 1 - x, p.height - 1 - y);
                else
                    set_black(t.pixels, t.bytes_per_row, p.height - 1 - y, x);
            }
    return t;
}

bool plainly_upright(const PagePixels& p)
{
    return plainly_upright_latin(p.pixels, p.width, p.height, p.bytes_per_row);
}

TEST(PagePreparation, OnlyLinesStandingUprightArePlainlyUpright)
{
    // Letters of an English line: a third rise over the small letters, one in twelve goes under.
    const std::string tall = "0100110010", deep = "000000100000";
    struct Case {
        const char* what;
        PagePixels page;
        bool upright;
    } cases[] = {
        {"upright lines", lettered_page(900, 1200, 20, tall, deep), true},
        {"upside down", turned(lettered_page(900, 1200, 20, tall, deep), 2), false},
        {"on its side", turned(lettered_page(900, 1200, 20, tall, deep), 1), false},
        {"three lines are too few", lettered_page(900, 1200, 3, tall, deep), false},
        {"four lines, none upside down", lettered_page(900, 1200, 4, tall, deep), true},
        {"four lines upside down", turned(lettered_page(900, 1200, 4, tall, deep), 2), false},
        {"as much under the lines as over them", lettered_page(900, 1200, 20, "01", "10"), false},
        {"no letter rising or going under", lettered_page(900, 1200, 20, "0", "0"), false},
        {"a blank page", lettered_page(900, 1200, 0, tall, deep), false},
        // The blur's rows alone would weigh as much over the band as under it.
        {"a blurred capture's lines", lettered_page(900, 1200, 20, tall, deep, 4), true},
        {"a blurred capture upside down", turned(lettered_page(900, 1200, 20, tall, deep, 4), 2), false},
        // A large heading's accents, split off its letters by blank rows, are still over them.
        {"accents lifted off their letters", lettered_page(900, 1200, 5, "0", "0", 0, "0010", 3), true},
        {"lifted accents upside down", turned(lettered_page(900, 1200, 5, "0", "0", 0, "0010", 3), 2), false},
        {"accents lifted as far as the letters are high", lettered_page(900, 1200, 5, "0", "0", 0, "0010", 8), false},
        // A rule under each line is no piece of it: the lines are as upright as without it.
        {"a rule under every line", lettered_page(900, 1200, 20, tall, deep, 0, "0", 0, 10), true},
        {"a rule under every line, upside down", turned(lettered_page(900, 1200, 20, tall, deep, 0, "0", 0, 10), 2), false},
        // Turned a quarter, a fixed-pitch page's columns of letters vote as upright lines; so do
        // its lines across them, and the page is no plain case either way up.
        {"fixed pitch on its side", turned(pitched_page(900, 1200, 20), 1), false},
        {"fixed pitch on its other side", turned(turned(pitched_page(900, 1200, 20), 1), 2), false},
        {"fixed pitch whose columns vote too", pitched_page(900, 1200, 20), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainly_upright(c.page), c.upright) << c.what;
}

// The page and the page turned upside down drawn over each other.
PagePixels with_upside_down(const PagePixels& p)
{
    PagePixels both = turned(p, 2);
    for (size_t i = 0; i < both.pixels.size(); ++i)
        both.pixels[i] |= p.pixels[i];
    return both;
}

TEST(PagePreparation, OnlyLinesMarkedOverTheirLettersArePlainlyUprightByMarks)
{
    // Greek or Cyrillic lines: as much rises over the small letters as goes under them, and the
    // ink tells nothing; the accents standing clear over the letters tell.
    const std::string even_up = "01", even_down = "10", accents = "0010";
    struct Case {
        const char* what;
        PagePixels page;
        bool upright;
    } cases[] = {
        {"accents clear over three lines", lettered_page(900, 1200, 3, even_up, even_down, 0, accents, 2), true},
        {"accents clear over twenty lines", lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), true},
        {"three accented lines upside down", turned(lettered_page(900, 1200, 3, even_up, even_down, 0, accents, 2), 2), false},
        {"twenty accented lines upside down", turned(lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), 2), false},
        {"accented lines on their side", turned(lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), 1), false},
        {"accented lines on their other side", turned(lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), 3), false},
        {"two accented lines are too few", lettered_page(900, 1200, 2, even_up, even_down, 0, accents, 2), false},
        // An accent joined to its letter is a part of it, as an ascender is.
        {"accents touching their letters", lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 0), false},
        {"no accents", lettered_page(900, 1200, 20, "0100110010", "000000100000"), false},
        // Upside down over upright: marks over and under every line.
        {"marks over and under the lines", with_upside_down(lettered_page(900, 1200, 10, even_up, even_down, 0, accents, 2)), false},
        // A rule under each line is as wide as many letters: no mark.
        {"a rule under every accented line", lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2, 10), true},
        {"a blank page", lettered_page(900, 1200, 0, even_up, even_down), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainly_upright_by_marks(c.page.pixels, c.page.width, c.page.height, c.page.bytes_per_row), c.upright)
            << c.what;
    const PagePixels p = lettered_page(900, 1200, 3, even_up, even_down, 0, accents, 2);
    EXPECT_FALSE(plainly_upright_by_marks(p.pixels, p.width, p.height, p.width / 8 - 1));
    EXPECT_FALSE(plainly_upright_by_marks(std::vector<uint8_t>(p.pixels.begin(), p.pixels.end() - 1), p.width, p.height,
                                          p.bytes_per_row));
    EXPECT_FALSE(plainly_upright_by_marks(p.pixels, 0, p.height, p.bytes_per_row));
}

TEST(PagePreparation, PlainlyUprightReadsOnlyThePagesOwnBits)
{
    // The rows' padding past the page's width is no ink: set whole, it makes no line.
    PagePixels padded = lettered_page(901, 1200, 20, "0100110010", "000000100000");
    PagePixels padding_only = lettered_page(901, 1200, 0, "0", "0");
    for (PagePixels* p : {&padded, &padding_only})
        for (int y = 0; y < p->height; y += 3)
            for (int b = p->width / 8; b < p->bytes_per_row; ++b)
                p->pixels[size_t(y) * size_t(p->bytes_per_row) + size_t(b)] |= uint8_t(0xFF >> (b == p->width / 8 ? p->width % 8 : 0));
    EXPECT_TRUE(plainly_upright(padded));
    EXPECT_FALSE(plainly_upright(padding_only));
    // Rows shorter than the width, or fewer bytes than the rows, are no page.
    const PagePixels p = lettered_page(900, 1200, 20, "0100110010", "000000100000");
    EXPECT_FALSE(plainly_upright_latin(p.pixels, p.width, p.height, p.width / 8 - 1));
    EXPECT_FALSE(plainly_upright_latin(std::vector<uint8_t>(p.pixels.begin(), p.pixels.end() - 1), p.width, p.height,
                                       p.bytes_per_row));
    EXPECT_FALSE(plainly_upright_latin(p.pixels, 0, p.height, p.bytes_per_row));
}

// A page scanned at 150 dpi whose turn the engine finds unsurely is judged again at twice its
// size (grey or bits, the ink doubled each way), and turned where the engine is sure there; a
// page at 300 dpi with the same unsure finding is left as it is, asked once.
TEST(PagePreparation, ASmallPagesUnsureTurnIsJudgedAtTwiceItsSize)
{
    const auto black_count = [](const std::vector<uint8_t>& bits, int w, int h, int bpr) {
        long n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += black_at(bits, bpr, x, y);
        return n;
    };
    for (const bool bits : {false, true}) {
        for (const int dpi : {150, 300}) {
            PagePixels p = lined_page(900, 1200, dpi);
            if (bits)
                p = bilevel_of(p);
            std::vector<std::pair<int, int>> sizes;
            std::vector<long> ink;
            const OrientationFinder find = [&](const std::vector<uint8_t>& b, int w, int h, int bpr, FoundOrientation& f) {
                sizes.push_back({ w, h });
                ink.push_back(black_count(b, w, h, bpr));
                const bool large = w >= 1800 || h >= 1800, turned = w > h;
                f = turned ? FoundOrientation { 1, 0, 0.9 } : large ? FoundOrientation { 1, 1, 0.9 } : FoundOrientation { 1, 1, 0.2 };
                return true;
            };
            const int quarters = turn_upright(p, find);
            const std::string what = std::string(bits ? "bits" : "grey") + " at " + std::to_string(dpi) + " dpi";
            if (dpi == 300) {
                EXPECT_EQ(quarters, 0) << what;
                EXPECT_EQ(sizes.size(), 1u) << what;
                continue;
            }
            EXPECT_EQ(quarters, 1) << what;
            ASSERT_GE(sizes.size(), 2u) << what;
            EXPECT_EQ(sizes[1], std::make_pair(1800, 2400)) << what;
            EXPECT_EQ(ink[1], 4 * ink[0]) << what;
            EXPECT_EQ(p.width, 1200) << what;
        }
    }
}

// An unsure finding is taken only where the page turned so plainly stands upright by its lines,
// told without the engine, which is asked once: a Latin page turned a quarter, its 1-bit copy
// found Cyrillic at 0.07.
TEST(PagePreparation, AnUnsureTurnIsTakenWhereTheTurnedPagePlainlyStandsUpright)
{
    // The corners, clockwise from the top left: a mark drawn in the first tells how the page lies.
    enum Corner { TopLeft, TopRight, BottomRight, BottomLeft, Nowhere };
    struct Case {
        const char* what;
        FoundOrientation first;
        Corner upright_with_mark_at; // where the lines find the page upright
        int turned;
    } cases[] = {
        {"unsure of a quarter turn, the page turned so plainly upright", {3, 1, 0.07}, TopRight, 1},
        {"unsure of a half turn, the page turned so plainly upright", {1, 2, 0.1}, BottomRight, 2},
        {"unsure, the page turned so not plainly upright", {3, 1, 0.07}, Nowhere, 0},
        {"unsure of the side: the page turned the other way plainly upright", {3, 1, 0.07}, BottomLeft, 0},
        {"unsure of a script the kit does not read", {4, 1, 0.07}, TopRight, 0},
    };
    for (const bool bits : {false, true})
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (bits ? ", bits" : ", grey");
            const auto drawn = [&] {
                PagePixels p = lined_page(900, 1200, 300);
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 40; ++x)
                        p.pixels[size_t(y) * 900 + size_t(x)] = 0;
                return bits ? bilevel_of(p) : p;
            };
            int asked = 0, judged = 0;
            const OrientationFinder find = [&](const std::vector<uint8_t>&, int, int, int, FoundOrientation& f) {
                ++asked;
                f = c.first;
                return true;
            };
            const PlainlyUpright plain = [&](const std::vector<uint8_t>& b, int w, int h, int bpr) {
                ++judged;
                EXPECT_EQ(b.size(), size_t(bpr) * size_t(h)) << what;
                const Corner mark = black_at(b, bpr, 3, 3)         ? TopLeft
                    : black_at(b, bpr, w - 4, 3)                   ? TopRight
                    : black_at(b, bpr, w - 4, h - 4)               ? BottomRight
                    : black_at(b, bpr, 3, h - 4)                   ? BottomLeft
                                                                   : Nowhere;
                return mark != Nowhere && mark == c.upright_with_mark_at;
            };
            PagePixels p = drawn();
            EXPECT_EQ(turn_upright(p, find, plain), c.turned) << what;
            EXPECT_EQ(asked, 1) << what;
            EXPECT_LE(judged, 1) << what;
            EXPECT_EQ(p.width, c.turned % 2 ? 1200 : 900) << what;
            PagePixels again = drawn();
            EXPECT_EQ(turn_upright(again, find), 0) << what << ": without the lines' judgement";
        }
}

TEST(PagePreparation, APageIsTurnedOnlyWhereTheEngineIsSureBothWays)
{
    struct Case {
        const char* what;
        int width, height;
        FoundOrientation first, second;
        int turned;
    } cases[] = {
        {"a Latin page a quarter turn", 900, 1200, {1, 1, 0.9}, {1, 0, 0.9}, 1},
        {"a Cyrillic page upside down", 900, 1200, {3, 2, 0.5}, {3, 0, 0.5}, 2},
        {"upright", 900, 1200, {1, 0, 0.9}, {1, 0, 0.9}, 0},
        {"unsure", 900, 1200, {1, 2, 0.1}, {1, 0, 0.9}, 0},
        {"a script the kit does not read", 900, 1200, {4, 2, 0.9}, {4, 0, 0.9}, 0},
        {"not upright once turned", 900, 1200, {1, 1, 0.9}, {1, 3, 0.9}, 0},
        {"a strip of a line or two", 900, 200, {1, 2, 0.9}, {1, 0, 0.9}, 0},
        {"a picture under an inch and a half", 400, 400, {1, 2, 0.9}, {1, 0, 0.9}, 0},
    };
    for (const Case& c : cases) {
        PagePixels p = lined_page(c.width, c.height, 300);
        int asked = 0;
        const OrientationFinder find = [&](const std::vector<uint8_t>& bits, int w, int h, int bpr, FoundOrientation& f) {
            EXPECT_EQ(bits.size(), size_t(bpr) * size_t(h)) << c.what;
            EXPECT_GE(bpr * 8, w) << c.what;
            f = asked++ ? c.second : c.first;
            return true;
        };
        EXPECT_EQ(turn_upright(p, find), c.turned) << c.what;
        const bool across = c.turned % 2 == 1;
        EXPECT_EQ(p.width, across ? c.height : c.width) << c.what;
    }
    PagePixels p = lined_page(900, 1200, 300);
    EXPECT_EQ(turn_upright(p, [](const std::vector<uint8_t>&, int, int, int, FoundOrientation&) { return false; }), 0);
    EXPECT_EQ(turn_upright(p, nullptr), 0);
}

} // namespace

namespace {

// The skew as measured pixel by pixel, each pixel's cell found by division: what
// page_skew_degrees measures a cell at a time.
double plain_skew_degrees(const PagePixels& p)
{
    const int k = p.bilevel ? std::max(1, p.dpi / 75) : std::max(2, p.dpi / 75);
    const int w = p.width, h = p.height, cw = (w + k - 1) / k, ch = (h + k - 1) / k;
    std::vector<int> cells(size_t(cw) * size_t(ch), 0);
    if (p.bilevel) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                cells[size_t(y / k) * size_t(cw) + size_t(x / k)] += black_at(p.pixels, p.bytes_per_row, x, y);
    } else {
        std::vector<uint8_t> lightest(cells.size(), 0), paper(cells.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t& l = lightest[size_t(y / k) * size_t(cw) + size_t(x / k)];
                l = std::max(l, p.pixels[size_t(y) * size_t(w) + size_t(x)]);
            }
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (x + dx >= 0 && y + dy >= 0 && x + dx < cw && y + dy < ch)
                            paper[size_t(y) * size_t(cw) + size_t(x)] = std::max(
                                paper[size_t(y) * size_t(cw) + size_t(x)], lightest[size_t(y + dy) * size_t(cw) + size_t(x + dx)]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t c = size_t(y / k) * size_t(cw) + size_t(x / k);
                cells[c] += p.pixels[size_t(y) * size_t(w) + size_t(x)] + 50 < paper[c];
            }
    }
    std::vector<std::array<int, 3>> ink;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if (const int n = cells[size_t(y) * size_t(cw) + size_t(x)])
                ink.push_back({x, y, n});
    if (ink.size() < 200 || ink.size() * 3 > cells.size())
        return 0.0;
    const int span = cw + ch + 2;
    double best = 0.0, best_score = -1.0;
    for (double a = -15.0; a <= 15.0 + 1e-9; a += 0.2) {
        const double t = std::tan(a * M_PI / 180.0);
        std::vector<int64_t> rows(size_t(2 * span), 0);
        for (const auto& i : ink)
            rows[size_t(span + int(std::lround(i[1] + i[0] * t)))] += i[2];
        double score = 0.0;
        for (int64_t r : rows)
            score += double(r) * double(r);
        if (score > best_score)
            best_score = score, best = a;
    }
    return std::abs(best) > 15.0 - 0.2 ? 0.0 : best;
}

} // namespace

// Pages of every cell size (up to 600 dpi), sides no multiple of it, grey with a shadow and
// speckle and their bilevel cuts, skewed a little and a lot: the same angle as pixel by pixel.
TEST(PagePreparation, SkewSameAsMeasuredPixelByPixel)
{
    struct Case {
        int width, height, dpi;
        double degrees, measured;
    } cases[] = {{301, 403, 72, 1.0, 1.0}, {457, 611, 150, 3.0, 3.0}, {603, 797, 225, -6.0, -6.0},
                 {905, 1201, 300, 9.6, 9.6}, {641, 477, 200, 0.0, 0.0},
                 // at 600 dpi the bars fill over a third of the cells: no page of type, no skew told
                 {1203, 1607, 600, -2.4, 0.0}};
    uint32_t seed = 7;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
    for (const Case& c : cases) {
        const PagePixels straight = lined_page(c.width, c.height, c.dpi);
        PagePixels p = straight;
        const double a = c.degrees * M_PI / 180.0, co = std::cos(a), si = std::sin(a);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double dx = x - c.width / 2.0, dy = y - c.height / 2.0;
                const int sx = int(std::lround(c.width / 2.0 + dx * co - dy * si));
                const int sy = int(std::lround(c.height / 2.0 + dx * si + dy * co));
                const int g = sx < 0 || sy < 0 || sx >= c.width || sy >= c.height
                    ? 255 : straight.pixels[size_t(sy) * size_t(c.width) + size_t(sx)];
                const int shadow = 60 * x / c.width;
                p.pixels[size_t(y) * size_t(c.width) + size_t(x)] = uint8_t(std::clamp(g - shadow + next() % 16 - 8, 0, 255));
            }
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.dpi << " dpi, " << c.degrees);
        const double grey = page_skew_degrees(p);
        EXPECT_EQ(grey, plain_skew_degrees(p));
        EXPECT_NEAR(grey, c.measured, 0.5);
        const PagePixels cut = bilevel_of(p);
        EXPECT_EQ(page_skew_degrees(cut), plain_skew_degrees(cut));
    }
}

// Halves away from zero as std::lround, on halves, their neighbours one step of the double
// apart, integers and values of a skew map's range.
TEST(PagePreparation, RoundHalfAwayAsTheLibrary)
{
    std::vector<double> values;
    for (double v : {0.0, 0.5, 1.5, 2.5, 0.49999999999999994, 1e6 + 0.5, 4503599627370495.5, 3.0, 1234.5678})
        for (double s : {1.0, -1.0})
            for (double d : {-1.0, 0.0, 1.0}) {
                double x = s * v;
                if (d != 0.0)
                    x = std::nextafter(x, d * INFINITY);
                values.push_back(x);
            }
    uint32_t seed = 9;
    for (int i = 0; i < 10000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back((double(seed) / 4294967296.0 - 0.5) * 4000.0);
        values.push_back(double(int(seed % 4001) - 2000) / 2.0); // every half of the range
    }
    for (double v : values)
        EXPECT_EQ(round_half_away(v), std::lround(v)) << std::hexfloat << v;
}

namespace {

// The skew's scores as the sweep first computed them: every cell rounded as it stands.
std::vector<double> plain_skew_scores(const std::vector<InkCell>& ink, int columns, int rows)
{
    const int span = columns + rows + 2;
    std::vector<int64_t> projected(size_t(2 * span));
    std::vector<double> scores;
    for (double a = -kMostSkewDegrees; a <= kMostSkewDegrees + 1e-9; a += kSkewStepDegrees) {
        const double t = std::tan(a * M_PI / 180.0);
        std::fill(projected.begin(), projected.end(), 0);
        for (const InkCell& i : ink)
            projected[size_t(span + int(round_half_away(i.y + i.x * t)))] += i.n;
        double score = 0.0;
        for (int64_t r : projected)
            score += double(r) * double(r);
        scores.push_back(score);
    }
    return scores;
}

// Cells of ink in a map `columns` x `rows`, each cell inked with chance `share` (1 to 4 pixels
// of it), in the map's rows order, as the page's ink map lists them.
std::vector<InkCell> random_ink(int columns, int rows, double share, unsigned seed)
{
    uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    std::vector<InkCell> ink;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (next() % 100000 < uint32_t(share * 100000))
                ink.push_back({x, y, 1 + int(next() % 4)});
    return ink;
}

} // namespace

TEST(PagePreparation, SkewScoresAreThoseOfEveryCellRoundedAlone)
{
    struct Case {
        const char* what;
        int columns, rows;
        std::vector<InkCell> ink;
    };
    std::vector<Case> cases = {
        {"scattered dots", 300, 400, random_ink(300, 400, 0.05, 1)},
        {"a wide map", 1500, 60, random_ink(1500, 60, 0.2, 2)},
        {"a tall map", 40, 2000, random_ink(40, 2000, 0.3, 3)},
        {"dense ink", 200, 200, random_ink(200, 200, 0.9, 4)},
        {"one column", 1, 500, random_ink(1, 500, 0.5, 5)},
        {"no ink", 50, 50, {}},
    };
    // Lines of ink rising three degrees, as a page's lines are.
    Case lines{"skewed lines", 600, 500, {}};
    for (int y0 = 20; y0 < 480; y0 += 12)
        for (int x = 0; x < 600; ++x) {
            const int y = y0 - int(std::lround(x * std::tan(3.0 * M_PI / 180.0)));
            if (y >= 0 && y < 500 && x % 7 < 5)
                lines.ink.push_back({x, y, 3});
        }
    std::sort(lines.ink.begin(), lines.ink.end(), [](const InkCell& a, const InkCell& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    cases.push_back(lines);
    // For every angle a column whose shift lies within a millionth of a half: its cells are
    // rounded one by one.
    Case halves{"shifts next to a half", 0, 30, {}};
    for (const double a : skew_angles()) {
        const double t = std::tan(a * M_PI / 180.0);
        for (int x = 1; x < 200000; ++x) {
            const double shift = x * t;
            if (std::abs(shift - std::floor(shift) - 0.5) < 1e-6) {
                for (int y = 0; y < 30; y += 3)
                    halves.ink.push_back({x, y, 1 + y % 4});
                halves.columns = std::max(halves.columns, x + 1);
                break;
            }
        }
    }
    ASSERT_FALSE(halves.ink.empty());
    cases.push_back(halves);
    for (const Case& c : cases) {
        const std::vector<double> expected = plain_skew_scores(c.ink, c.columns, c.rows);
        const std::vector<double> scores = skew_scores(c.ink, c.columns, c.rows);
        ASSERT_EQ(scores.size(), expected.size()) << c.what;
        ASSERT_EQ(scores.size(), skew_angles().size()) << c.what;
        for (size_t i = 0; i < scores.size(); ++i)
            EXPECT_EQ(scores[i], expected[i]) << c.what << " at " << skew_angles()[i] << " degrees";
    }
}

TEST(PagePreparation, SkewScoresRefuseCellsOutsideTheMap)
{
    const std::vector<InkCell> outside[] = {{{-1, 0, 1}}, {{10, 0, 1}}, {{0, -1, 1}}, {{0, 20, 1}}};
    for (const std::vector<InkCell>& ink : outside)
        EXPECT_THROW(skew_scores(ink, 10, 20), KitError) << ink[0].x << "," << ink[0].y;
    EXPECT_THROW(skew_scores({}, -1, 5), KitError);
}

namespace {

// The skew's ink map a pixel at a time: each pixel's cell found by division, the paper of a
// cell the lightest pixel of the cells around it that the map holds.
std::vector<int> plain_ink_map(const PagePixels& p, int& cw, int& ch)
{
    const int k = p.bilevel ? std::max(1, p.dpi / 75) : std::max(2, p.dpi / 75), w = p.width, h = p.height;
    cw = (w + k - 1) / k, ch = (h + k - 1) / k;
    std::vector<int> cells(size_t(cw) * size_t(ch), 0);
    const auto cell = [&](int x, int y) { return size_t(y / k) * size_t(cw) + size_t(x / k); };
    if (p.bilevel) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                cells[cell(x, y)] += black_at(p.pixels, p.bytes_per_row, x, y);
        return cells;
    }
    std::vector<int> lightest(cells.size(), 0), paper(cells.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            lightest[cell(x, y)] = std::max(lightest[cell(x, y)], int(p.pixels[size_t(y) * size_t(w) + size_t(x)]));
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && y + dy >= 0 && x + dx < cw && y + dy < ch)
                        paper[size_t(y) * size_t(cw) + size_t(x)] = std::max(
                            paper[size_t(y) * size_t(cw) + size_t(x)], lightest[size_t(y + dy) * size_t(cw) + size_t(x + dx)]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cells[cell(x, y)] += p.pixels[size_t(y) * size_t(w) + size_t(x)] + 50 < paper[cell(x, y)];
    return cells;
}

} // namespace

TEST(PagePreparation, SkewInkMapIsThatOfEveryPixelAlone)
{
    struct Case {
        const char* what;
        int width, height, dpi;
        int paper, ink; // grey levels of the page's paper and of its bars
    };
    const Case cases[] = {
        {"72 dpi: a pixel a cell", 301, 203, 72, 255, 20},
        {"150 dpi", 457, 311, 150, 240, 30},
        {"225 dpi: three pixels a cell, the last ones cut", 604, 407, 225, 250, 60},
        {"300 dpi", 905, 601, 300, 255, 0},
        {"600 dpi", 1203, 803, 600, 230, 100},
        {"faint ink: just over the contrast", 401, 301, 200, 200, 140},
        {"paper darker than the contrast: no ink", 333, 222, 150, 45, 0},
        {"one pixel", 1, 1, 300, 255, 0},
        {"one row", 517, 1, 300, 255, 0},
    };
    uint32_t seed = 11;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
    for (const Case& c : cases) {
        PagePixels p = lined_page(c.width, c.height, c.dpi);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t& g = p.pixels[size_t(y) * size_t(c.width) + size_t(x)];
                const int base = g == 255 ? c.paper : c.ink, shadow = 60 * x / c.width;
                g = uint8_t(std::clamp(base - shadow + next() % 32 - 16, 0, 255));
            }
        for (const bool bilevel : {false, true}) {
            const PagePixels page = bilevel ? bilevel_of(p) : p;
            int cw = -1, ch = -1, plain_cw = -2, plain_ch = -2;
            const std::vector<int> map = skew_ink_map(page, cw, ch);
            const std::vector<int> expected = plain_ink_map(page, plain_cw, plain_ch);
            EXPECT_EQ(cw, plain_cw) << c.what << (bilevel ? " (bilevel)" : "");
            EXPECT_EQ(ch, plain_ch) << c.what << (bilevel ? " (bilevel)" : "");
            EXPECT_EQ(map, expected) << c.what << (bilevel ? " (bilevel)" : "");
        }
    }
}

// The Otsu cut is the pixels at or under the Otsu level of the page's histogram counted pixel by
// pixel, written bit by bit:
// widths of a part of a byte, whole bytes and words, any grey, a page of two greys.
TEST(PagePreparation, OtsuCutSameAsPixelByPixel)
{
    uint32_t seed = 5;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
    struct Case {
        int width, height;
        bool two_greys;
    } cases[] = {{1, 1, false}, {7, 3, false}, {33, 17, false}, {64, 9, true}, {101, 40, false}, {300, 21, true}};
    for (const Case& c : cases) {
        PagePixels p;
        p.width = c.width, p.height = c.height, p.dpi = 300;
        p.pixels.resize(size_t(c.width) * size_t(c.height));
        for (uint8_t& v : p.pixels)
            v = uint8_t(c.two_greys ? (next() % 3 == 0 ? 40 : 210) : next());
        uint32_t histogram[256] = {};
        for (uint8_t v : p.pixels)
            ++histogram[v];
        bool separable = false;
        const int level = otsu_level(histogram, &separable);
        int bpr = 0;
        const std::vector<uint8_t> got = cut_at_otsu_level(p, bpr);
        ASSERT_EQ(bpr, bilevel_bytes_per_row(c.width));
        ASSERT_EQ(got.size(), size_t(bpr) * size_t(c.height));
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 8 * bpr; ++x) {
                const bool want = x < c.width && separable && p.pixels[size_t(y) * size_t(c.width) + size_t(x)] <= level;
                differing += black_at(got, bpr, x, y) != want;
            }
        EXPECT_EQ(differing, 0) << c.width << " x " << c.height;
    }
}
