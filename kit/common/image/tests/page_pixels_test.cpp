#include "image/page_pixels.h"
#include "page_fixtures.h"
#include "base/basic_exception.h"
#include "image/byte_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace common;
using namespace common::test_pages;

namespace {

// The skew as measured pixel by pixel (below).
double plain_skew_degrees(const PagePixels& p);

TEST(PagePixels, PixelsAreMadeSquareAtTheFinerResolution)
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

TEST(PagePixels, OnlyADitheredPageIsSmoothedToGrey)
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

// The softened grey keeps every stroke and gap one pixel wide on its side of the middle grey (a
// stroke under it, a gap over it), a row of the page's edge too, and a stroke's middle darker
// than its edge pixels' neighbours: the enlargement then finds the edge between pixels, not on
// them, and the engine's cut at about the middle grey keeps the page's strokes whole.
TEST(PagePixels, SoftenedBitsKeepOnePixelStrokesAndGaps)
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
    ASSERT_TRUE(bits.bilevel);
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

TEST(PagePixels, OnlyADitheredPageMadeSmallerInGreyIsSmoothed)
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

TEST(PagePixels, SkewOfSoftLettersDeclaredTooCoarse)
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
TEST(PagePixels, OnlyAShadowIsEvenedOut)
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
TEST(PagePixels, SkewSameAsMeasuredPixelByPixel)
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
TEST(PagePixels, RoundHalfAwayAsTheLibrary)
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

TEST(PagePixels, SkewScoresAreThoseOfEveryCellRoundedAlone)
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

TEST(PagePixels, SkewScoresRefuseCellsOutsideTheMap)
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

TEST(PagePixels, SkewInkMapIsThatOfEveryPixelAlone)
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
        {"600 dpi: eight pixels a cell", 1203, 803, 600, 230, 100},
        {"750 dpi: ten pixels a cell, over a word's eight", 1001, 707, 750, 245, 40},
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

namespace {

// The bits of a cut, the padding of its rows included, that are not those of the grey page cut
// pixel by pixel at `level` (black at or under it; all white where the page cannot be cut).
int bits_not_cut_at(const std::vector<uint8_t>& got, int bpr, const PagePixels& p, int level, bool separable)
{
    int differing = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < 8 * bpr; ++x) {
            const bool want = x < p.width && separable && p.pixels[size_t(y) * size_t(p.width) + size_t(x)] <= level;
            differing += black_at(got, bpr, x, y) != want;
        }
    return differing;
}

} // namespace

// The Otsu cut is the pixels at or under the Otsu level of the page's histogram counted pixel by
// pixel, written bit by bit:
// widths of a part of a byte, whole bytes and words, any grey, a page of two greys.
TEST(PagePixels, OtsuCutSameAsPixelByPixel)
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
        EXPECT_EQ(bits_not_cut_at(got, bpr, p, level, separable), 0) << c.width << " x " << c.height;
    }
}

namespace {

// A histogram of `n` pixels of each grey of [from, to] added to h.
void add_greys(uint32_t h[256], int from, int to, uint32_t n)
{
    for (int v = from; v <= to; ++v)
        h[v] += n;
}

} // namespace

// The level halfway between ink and paper, against Otsu's: a crisp page's Otsu level stands (it
// lies between the two greys already); a camera's soft page, its letters' cores few beside the
// grey rims about them, is cut halfway between the cores' grey and the paper's, where Otsu's
// level lies near the paper; a page of one grey cannot be cut.
TEST(PagePixels, InkAndPaperMiddleOfCrispAndSoftPages)
{
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> greys; // from, to, pixels of each grey
        int middle;                            // -1: Otsu's level
        bool separable;
    } cases[] = {
        {"crisp: ink 20, paper 245", {{20, 20, 1000}, {245, 245, 9000}}, -1, true},
        {"crisp, ink of some greys", {{10, 40, 40}, {240, 250, 900}}, -1, true},
        {"soft: cores 110, rims 111 to 225, paper 234 to 240",
         {{110, 110, 3000}, {111, 225, 150}, {234, 240, 11000}}, (110 + 237) / 2, true},
        {"soft and faint: cores 150, rims to 215, paper 228", {{150, 150, 2000}, {151, 215, 200}, {228, 228, 60000}},
         (150 + 228) / 2, true},
        {"one grey", {{200, 200, 500}}, -1, false},
    };
    for (const Case& c : cases) {
        uint32_t h[256] = {};
        for (const auto& g : c.greys)
            add_greys(h, g[0], g[1], uint32_t(g[2]));
        bool separable = false, otsu_separable = false;
        const int middle = ink_and_paper_middle(h, &separable), otsu = otsu_level(h, &otsu_separable);
        EXPECT_EQ(separable, c.separable) << c.what;
        EXPECT_EQ(separable, otsu_separable) << c.what;
        if (c.middle < 0) {
            EXPECT_EQ(middle, otsu) << c.what;
        } else {
            EXPECT_EQ(middle, c.middle) << c.what;
            EXPECT_LT(middle, otsu) << c.what;
        }
    }
}

// The cut between ink and paper is the pixels at or under ink_and_paper_middle, bit by bit, at
// widths of a part of a byte, whole bytes and words; a page of one grey is all white.
TEST(PagePixels, InkAndPaperCutSameAsPixelByPixel)
{
    uint32_t seed = 11;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
    for (const int width : {1, 7, 33, 64, 101}) {
        for (const bool one_grey : {false, true}) {
            PagePixels p;
            p.width = width, p.height = 13, p.dpi = 300;
            p.pixels.resize(size_t(width) * 13);
            for (uint8_t& v : p.pixels)
                v = uint8_t(one_grey ? 230 : next() % 4 ? 200 + next() % 50 : next() % 200);
            uint32_t histogram[256] = {};
            for (uint8_t v : p.pixels)
                ++histogram[v];
            bool separable = false;
            const int level = ink_and_paper_middle(histogram, &separable);
            int bpr = 0;
            const std::vector<uint8_t> got = cut_between_ink_and_paper(p, bpr);
            ASSERT_EQ(bpr, bilevel_bytes_per_row(width));
            ASSERT_EQ(got.size(), size_t(bpr) * 13);
            EXPECT_EQ(bits_not_cut_at(got, bpr, p, level, separable), 0) << width << (one_grey ? ", one grey" : "");
        }
    }
}
