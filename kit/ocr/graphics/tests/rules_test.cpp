#include "graphics.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

stt_image* blank(boost::shared_ptr<stt_image>& holder, int rows, int bpl)
{
    return vek_alloc_image(holder, rows, 8 * bpl, bpl, 300);
}

void rect(stt_image* im, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            im->data[size_t(y) * im->bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
}

bool get(const stt_image* im, int x, int y) { return im->data[size_t(y) * im->bytes_per_row + x / 8] & (0x80 >> (x % 8)); }

TEST(Rules, HorizontalBarsOfAMask)
{
    boost::shared_ptr<stt_image> holder, out;
    stt_image* m = blank(holder, 60, 32); // a reduced mask, R = 4
    // A rule broken by gaps of 1 mask pixel (u(7) / 4 = 1 would not close them: use gaps below 7/4).
    rect(m, 10, 60, 10, 11), rect(m, 61, 120, 10, 11);
    rect(m, 10, 25, 30, 31);  // too short
    rect(m, 150, 200, 40, 55); // a solid block: its columns are too tall
    // L = 128 page pixels, a = 8, b = 40, c = 48, R = 4, n = 1
    stt_image* bars = vek_gr_bar_h(nullptr, 4, 128, 8, 40, 48, 1, m, 0, 256, 0, 60, out);
    ASSERT_TRUE(bars);
    for (int x = 10; x < 120; ++x)
        EXPECT_TRUE(get(bars, x, 10)) << x;
    EXPECT_FALSE(get(bars, 15, 30));
    EXPECT_FALSE(get(bars, 170, 45));
}

TEST(Rules, InterruptedLinesAreClosedInBothPages)
{
    const int rows = 80, bpl = 64;
    boost::shared_ptr<stt_image> ph, ch, oh;
    stt_image* page = blank(ph, rows, bpl);
    stt_image* cleaned = blank(ch, rows, bpl);
    stt_image* out = blank(oh, rows, bpl);
    for (int x = 20; x < 400; x += 6)
        rect(page, x, x + 4, 40, 42); // dashes of 4 with breaks of 2 pixels
    std::memcpy(cleaned->data, page->data, size_t(rows) * bpl);
    rect(page, 450, 451, 10, 11); // a speckle the despeckled page no longer has

    ASSERT_EQ(vek_gr_prepro_with(nullptr, false, 128, page, cleaned, out), 0);
    EXPECT_EQ(0, std::memcmp(out->data, page->data, size_t(rows) * bpl));

    ASSERT_EQ(vek_gr_prepro_with(nullptr, true, 128, page, cleaned, out), 0);
    for (int x = 20; x < 398; ++x) {
        ASSERT_TRUE(get(out, x, 40)) << x;
        ASSERT_TRUE(get(cleaned, x, 40)) << x;
    }
    EXPECT_TRUE(get(out, 450, 10));
    EXPECT_FALSE(get(cleaned, 450, 10));
}

} // namespace
