// The resolution fit of a picture of one text line: the band of ink rows it measures (specks and
// a neighbour's edge aside, several lines refused) and the letters' estimates it refuses.
#include "road_resolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// A grey picture: white, with dark rectangles (x0, x1, y0, y1) and single dark specks.
struct Grey {
    int width, height;
    std::vector<unsigned char> pixels;
    Grey(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 230) {}
    void fill(int x0, int x1, int y0, int y1, unsigned char v = 20)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = v;
    }
};

} // namespace

TEST(LinePictureResolution, InkBandOfOneLine)
{
    struct Case {
        const char* what;
        int height;
        std::vector<std::vector<int>> ink; // rectangles
        int band;
    };
    const std::vector<Case> cases = {
        {"a tight line", 50, {{10, 590, 5, 45}}, 40},
        {"specks above and below", 50, {{10, 590, 8, 44}, {30, 31, 1, 2}, {300, 302, 47, 49}}, 36},
        {"a stain lighter than ink", 50, {{10, 590, 8, 44}}, 36},
        {"two lines", 100, {{10, 590, 5, 40}, {10, 590, 60, 95}}, 0},
        {"a page holding one line", 400, {{10, 590, 100, 130}}, 0},
        {"lines of a page, set tight", 300, {{10, 590, 10, 40}, {10, 590, 44, 74}, {10, 590, 78, 108},
                                             {10, 590, 112, 142}, {10, 590, 146, 176}, {10, 590, 180, 210},
                                             {10, 590, 214, 244}, {10, 590, 248, 278}}, 0},
        {"a square block of ink", 50, {{10, 40, 5, 45}}, 0},
        {"no ink", 50, {}, 0},
    };
    for (const Case& c : cases) {
        Grey g(600, c.height);
        for (const auto& r : c.ink)
            g.fill(r[0], r[1], r[2], r[3]);
        if (std::string(c.what) == "a stain lighter than ink")
            g.fill(0, 600, 0, 8, 170);
        EXPECT_EQ(road::one_line_band(g.pixels.data(), g.width, g.height, g.width), c.band) << c.what;
    }
    EXPECT_EQ(road::one_line_band(nullptr, 10, 10, 10), 0);
    EXPECT_EQ(road::one_line_band(std::vector<unsigned char>(100, 0).data(), 10, 10, 5), 0) << "stride below width";
}

TEST(LinePictureResolution, EstimatesThatMakeTheLineDisplayTypeAreRefused)
{
    struct Case {
        int estimated, band, kept;
    };
    const std::vector<Case> cases = {
        {54, 40, 0},    // 40 pixels at 54 dpi: a 53-point line; specks were measured
        {81, 45, 0},    // 40 points
        {300, 40, 300}, // 9.6 points
        {600, 40, 600}, // small print at a fine scan
        {100, 50, 100}, // 36 points: still a line of type
        {0, 40, 0},     // no estimate
        {54, 0, 54},    // not a one-line picture: the estimate stands
    };
    for (const Case& c : cases)
        EXPECT_EQ(road::estimate_for_line_picture(c.estimated, c.band), c.kept) << c.estimated << " dpi, " << c.band;
}

namespace
{

// The band as measured pixel by pixel, each ink pixel moving the ink's ends.
int band_pixel_by_pixel(const Grey& g, int ink = 128)
{
    int most = 0, left = g.width, right = -1;
    std::vector<int> counts(size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x)
            if (g.pixels[size_t(y) * size_t(g.width) + size_t(x)] <= ink) {
                ++counts[size_t(y)];
                left = std::min(left, x), right = std::max(right, x);
            }
        most = std::max(most, counts[size_t(y)]);
    }
    if (most == 0)
        return 0;
    std::vector<int> runs;
    for (int y = 0, run = 0; y <= g.height; ++y) {
        if (y < g.height && 10 * counts[size_t(y)] >= most) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    const int band = *std::max_element(runs.begin(), runs.end());
    for (int r : runs)
        if (r != band && 3 * r >= band)
            return 0;
    if (std::count(runs.begin(), runs.end(), band) > 1)
        return 0;
    return g.height <= 3 * band && right - left + 1 >= 2 * band ? band : 0;
}

} // namespace

TEST(LinePictureResolution, InkBandSameAsMeasuredPixelByPixel)
{
    // Lines about twice as wide as they are tall, so that where the ink ends decides; their
    // words at random, with specks beyond them and a lighter stain.
    unsigned seed = 7;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(n));
    };
    int bands = 0;
    for (int k = 0; k < 300; ++k) {
        const int height = 20 + next(60), width = 40 + next(160);
        Grey g(width, height);
        const int top = next(height / 3), bottom = height - next(height / 3);
        for (int words = 1 + next(4); words > 0; --words) {
            const int x0 = next(width), x1 = std::min(width, x0 + 1 + next(width / 2));
            g.fill(x0, x1, top + next(3), bottom - next(3));
        }
        for (int specks = next(4); specks > 0; --specks) {
            const int x = next(width), y = next(height);
            g.fill(x, x + 1, y, y + 1, (unsigned char)(next(2) ? 20 : 140));
        }
        const int want = band_pixel_by_pixel(g);
        bands += want > 0;
        EXPECT_EQ(road::one_line_band(g.pixels.data(), g.width, g.height, g.width), want) << "picture " << k;
    }
    EXPECT_GT(bands, 30); // the pictures' lines are measured, not all refused
}

// Dotted print measures as letters the size of its dots: the estimate of the page with its ink
// thickened stands where it is twice the plain one or more (a dot-matrix receipt measured 81 dpi
// plain and 231 thickened, a solid one 313 and 354), and no estimate is made up where there was none.
TEST(LettersInPieces, AThickenedEstimateTwiceThePlainOneStands)
{
    const struct {
        int plain, thickened, taken;
    } cases[] = {
        {81, 231, 231}, {100, 200, 200}, {100, 199, 100}, {313, 354, 313},
        {163, 286, 163}, {0, 231, 0}, {150, 0, 150}, {-1, 300, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(road::estimate_of_letters_in_pieces(c.plain, c.thickened), c.taken) << c.plain << " " << c.thickened;
}

// A low-resolution scan's letters measured under three quarters of the figure it declares and
// keeps are enlarged as letters of three quarters of it (a faded thermal receipt of 150 dpi
// measured 81: enlarged 2.68 times, not 3.7); letters measured at or above that or under half of
// it, a figure of 300
// dpi or more (the files' default), a figure replaced or none declared, and no estimate leave the
// estimate as it is.
TEST(LettersToEnlargeBy, LettersFarUnderTheDeclaredFigureAreEnlargedAsThreeQuartersOfIt)
{
    const struct {
        int letters, declared, read_at, taken;
    } cases[] = {
        {81, 150, 150, 112},  // faint print measured by its pieces
        {95, 135, 135, 101},  // the floor, not the estimate
        {150, 150, 150, 150}, // letters the size the figure says
        {112, 150, 150, 112}, // just at the floor
        {100, 200, 200, 150},
        {95, 200, 200, 95},   // under half the figure: the thickened measure's to judge
        {160, 299, 299, 224},
        {122, 300, 300, 122}, // the files' default figure sets no floor
        {218, 400, 400, 218},
        {81, 0, 300, 81},     // no figure declared: the estimate alone
        {40, 600, 100, 40},   // a figure that did not fit, replaced
        {0, 150, 150, 0},     // no estimate: nothing to enlarge by
        {-1, 150, 150, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(road::letters_to_enlarge_by(c.letters, c.declared, c.read_at), c.taken)
            << c.letters << " " << c.declared << " " << c.read_at;
}

// Thickening spreads each dark pixel to the 3 x 3 around it: two dots two pixels apart join,
// the picture's edges are repeated (no dark frame appears), and a page without ink stays as it was.
TEST(LettersInPieces, ThickenedInkJoinsDotsAPixelApart)
{
    Grey g(7, 5);
    g.fill(1, 2, 2, 3, 0);   // a dot at (1, 2)
    g.fill(3, 4, 2, 3, 40);  // one at (3, 2), lighter
    const std::vector<unsigned char> t = road::thickened_ink(g.pixels.data(), g.width, g.height, g.width);
    const auto at = [&](int x, int y) { return int(t[size_t(y) * size_t(g.width) + size_t(x)]); };
    EXPECT_EQ(at(0, 1), 0);   // the first dot spread to its corner
    EXPECT_EQ(at(2, 2), 0);   // the gap between the dots is ink: the darker one's
    EXPECT_EQ(at(4, 3), 40);  // the second's spread keeps its grey
    EXPECT_EQ(at(5, 2), 230); // two pixels off is paper
    EXPECT_EQ(at(6, 4), 230); // and so is the far corner
    EXPECT_EQ(at(0, 4), 230);
    Grey white(4, 3);
    const std::vector<unsigned char> w = road::thickened_ink(white.pixels.data(), 4, 3, 4);
    EXPECT_EQ(std::count(w.begin(), w.end(), 230), 12);
}
