// The resolution fit of a picture of one text line: the band of ink rows it measures (specks and
// a neighbour's edge aside, several lines refused) and the letters' estimates it refuses.
#include "image/resolution_fit.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(common::one_line_band(g.pixels.data(), g.width, g.height, g.width), c.band) << c.what;
    }
    EXPECT_EQ(common::one_line_band(nullptr, 10, 10, 10), 0);
    EXPECT_EQ(common::one_line_band(std::vector<unsigned char>(100, 0).data(), 10, 10, 5), 0) << "stride below width";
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
        EXPECT_EQ(common::estimate_for_line_picture(c.estimated, c.band), c.kept) << c.estimated << " dpi, " << c.band;
}
