// The page geometry the pre-processing entries accept: the limits on sides and bytes, rows that
// must hold their pixels, zones inside the page, the despeckle's 16-bit record, scaling pairs.
#include "image/page_checks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace common;

TEST(PageChecks, SidesBytesAndRowsAtTheirLimits)
{
    struct Case {
        const char* what;
        int64_t height, width, line_bytes;
        bool bitonal, padded, grey;
    };
    const int64_t side = kPageMaxSide;
    const std::vector<Case> cases {
        { "a small page", 10, 100, 100, true, true, true },
        { "1-bit rows of 13 bytes: packed fit, padded need 16", 2, 100, 13, true, false, false },
        { "rows one byte short", 2, 100, 12, false, false, false },
        { "the widest page", 1, side, side, true, true, true },
        { "one pixel too wide", 1, side + 1, side + 1, false, false, false },
        { "the tallest page", side, 8, 1, true, false, false },
        { "one row too tall", side + 1, 8, 1, false, false, false },
        { "more bytes than a page may hold", side, 8 * 16385, 16385, false, false, false },
        { "no rows", 0, 8, 1, true, false, false },
        { "a negative width", 1, -1, 1, false, false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitonal_fits(c.height, c.width, c.line_bytes), c.bitonal) << c.what;
        EXPECT_EQ(padded_bitonal_fits(c.height, c.width, c.line_bytes), c.padded) << c.what;
        EXPECT_EQ(pixels_fit(c.height, c.width, 1, c.line_bytes), c.grey) << c.what;
    }
}

TEST(PageChecks, ZonesDespeckledPagesAndScalings)
{
    EXPECT_TRUE(zone_fits(100, 0, 100, 0, 50));
    EXPECT_FALSE(zone_fits(100, 0, 101, 0, 50)) << "past the width";
    EXPECT_FALSE(zone_fits(100, 10, 10, 0, 50)) << "no columns";
    EXPECT_FALSE(zone_fits(100, 0, 100, 5, 5)) << "no rows";
    EXPECT_FALSE(zone_fits(0, 0, 0, 0, 1)) << "no image";
    const std::vector<uint8_t> page(16);
    EXPECT_TRUE(despeckle_page_fits(page.data(), 65535, 8, 1));
    EXPECT_FALSE(despeckle_page_fits(page.data(), 65536, 8, 1)) << "taller than the 16-bit record";
    EXPECT_FALSE(despeckle_page_fits(nullptr, 1, 8, 1)) << "no pixels";
    const uint8_t* p = page.data();
    EXPECT_TRUE(scaling_fits(ScaledPixels::Grey, p, 2, 4, 4, p, 1, 2, 2));
    EXPECT_FALSE(scaling_fits(ScaledPixels::Rgb, p, 2, 4, 4, p, 1, 2, 6)) << "colour rows of one byte a pixel";
    EXPECT_TRUE(scaling_fits(ScaledPixels::Bitonal, p, 2, 32, 4, p, 1, 16, 4));
    EXPECT_FALSE(scaling_fits(ScaledPixels::Bitonal, p, 2, 33, 5, p, 1, 16, 4)) << "1-bit rows not padded to words";
    EXPECT_FALSE(scaling_fits(ScaledPixels::Grey, p, 2, 4, 4, p, 0, 2, 2)) << "an empty destination";
}
