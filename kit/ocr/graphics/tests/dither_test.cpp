#include "dither.h"

#include "fake_zoning.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using fake_zoning::FakeZoning;

struct DitherPage {
    stt_segmset settings;
    stt_param param;
    boost::shared_ptr<stt_image> page_holder, mask_holder;
    stt_image* page;
    stt_image* mask;
    stt_zone zone;
    SideList sides;
    CBoxList boxes;
    explicit DitherPage(int R = 4)
    {
        settings.resolution = 300;
        settings.fixed4 = int16_t(R);
        param.settings = &settings;
        page = vek_alloc_image(page_holder, 800, 1200, 152, 300);
        mask = vek_alloc_image(mask_holder, 200, 300, 40, 75);
        zone.rect = vek_rect{0, 1200, 0, 800};
    }
    static void put(stt_image* im, int x, int y, bool black)
    {
        uint8_t& b = im->data[size_t(y) * im->bytes_per_row + x / 8];
        b = black ? uint8_t(b | (0x80 >> (x % 8))) : uint8_t(b & ~(0x80 >> (x % 8)));
    }
    void dots(int x0, int x1, int y0, int y1, bool black = true)
    {
        for (int y = y0; y < y1; y += 2)
            for (int x = x0; x < x1; x += 2)
                put(page, x, y, black);
    }
    void solid(stt_image* im, int x0, int x1, int y0, int y1, bool black = true)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                put(im, x, y, black);
    }
    int run(int inverted = 0) { return vek_gr_dither(nullptr, &param, inverted, page, &zone, sides, mask, boxes); }
    int marked() const { return vek_gr_nb_black(mask->data, mask->height, mask->bytes_per_row); }
};

void expect_box(const stt_cbox& b, int x0, int x1, int y0, int y1, int slack)
{
    EXPECT_NEAR(b.x0, x0, slack);
    EXPECT_NEAR(b.x1, x1, slack);
    EXPECT_NEAR(b.y0, y0, slack);
    EXPECT_NEAR(b.y1, y1, slack);
}

TEST(Dither, DotFieldIsMarkedAndSolidTextIsNot)
{
    FakeZoning fake;
    for (int inverted : {0, 1}) {
        DitherPage p;
        if (inverted)
            p.solid(p.page, 0, 1200, 0, 800); // white dots on black
        p.dots(200, 680, 160, 640, !inverted);
        for (int x = 760; x < 1150; x += 40) // bold glyphs with wide gaps
            p.solid(p.page, x, x + 20, 200, 230, !inverted);
        ASSERT_EQ(p.run(inverted), 0);
        ASSERT_EQ(p.boxes.count, 1) << inverted;
        expect_box(p.boxes[p.boxes.first], 200, 680, 160, 640, 8);
        EXPECT_EQ(vek_gr_nb_black_rect(p.mask->data, 200, 40, 190, 290, 0, 200), 0);
    }
}

TEST(Dither, ThinStripsAreErasedWhateverMarkedThem)
{
    FakeZoning fake;
    struct Case {
        int rows, cols;
        bool stays;
    };
    // Mask rows and columns: 15 rows of 375 page pixels... at R = 4 a strip under 64 page pixels
    // high and 2048 wide, or under 64 wide and 2048 high, is thin.
    for (const Case c : {Case{15, 200, false}, Case{16, 200, true}, Case{100, 15, false}, Case{100, 16, true}}) {
        DitherPage p;
        p.solid(p.mask, 40, 40 + c.cols, 30, 30 + c.rows);
        ASSERT_EQ(p.run(), 0);
        EXPECT_EQ(p.boxes.count, c.stays ? 1 : 0) << c.rows << "x" << c.cols;
        EXPECT_EQ(p.marked(), c.stays ? c.rows * c.cols : 0) << c.rows << "x" << c.cols;
        if (c.stays)
            expect_box(p.boxes[p.boxes.first], 160, 160 + 4 * c.cols, 120, 120 + 4 * c.rows, 0);
    }
}

TEST(Dither, FactorsOtherThanFourSampleNothing)
{
    FakeZoning fake;
    {
        DitherPage p(8);
        p.dots(200, 680, 160, 640);
        ASSERT_EQ(p.run(), 0);
        EXPECT_EQ(p.marked(), 0);
        EXPECT_EQ(p.boxes.count, 0);
    }
    {
        DitherPage p(2);
        p.dots(200, 680, 160, 640);
        EXPECT_EQ(p.run(), -1);
        EXPECT_EQ(p.marked(), 0);
    }
}

TEST(Dither, ZoneOfEightRowsSkipsTheStreamingPass)
{
    FakeZoning fake;
    DitherPage p;
    p.dots(0, 1200, 0, 800);
    p.zone.rect = vek_rect{0, 1200, 100, 108};
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.marked(), 0);
    p.zone.rect = vek_rect{0, 1200, 100, 300};
    ASSERT_EQ(p.run(), 0);
    EXPECT_GT(p.marked(), 0);
    // Only the zone's rows: mask rows 25 up to 75.
    EXPECT_EQ(vek_gr_nb_black_rect(p.mask->data, 200, 40, 0, 300, 0, 25), 0);
    EXPECT_EQ(vek_gr_nb_black_rect(p.mask->data, 200, 40, 0, 300, 76, 200), 0);
}

TEST(Dither, WithoutABoxBuilderTheStepFails)
{
    FakeZoning none(false);
    DitherPage p;
    p.dots(200, 680, 160, 640);
    EXPECT_EQ(p.run(), -1);
}

// The row closing fills exactly the white gaps shorter than L between two black pixels of the
// segment's bytes.
TEST(Dither, RowClosingFillsShortGapsAnywhereInTheSegment)
{
    std::mt19937 rng(7);
    for (int L : {1, 2, 3, 4}) {
        for (int trial = 0; trial < 200; ++trial) {
            const int bytes = 1 + int(rng() % 12);
            std::vector<uint8_t> row(16, 0);
            for (int i = 0; i < bytes; ++i)
                row[size_t(i)] = uint8_t(rng() & rng() & rng()); // sparse ink
            std::vector<uint8_t> expect = row;
            auto px = [&](const std::vector<uint8_t>& r, int x) { return (r[size_t(x / 8)] >> (7 - x % 8)) & 1; };
            int last = -1;
            for (int x = 0; x < 8 * bytes; ++x) {
                if (!px(row, x))
                    continue;
                if (last >= 0 && x - last - 1 < L)
                    for (int g = last + 1; g < x; ++g)
                        expect[size_t(g / 8)] |= uint8_t(0x80 >> (g % 8));
                last = x;
            }
            std::vector<uint8_t> got = row;
            if (L == 4)
                vek_gr_closex4(got.data(), 0, 8 * bytes);
            else
                vek_gr_closex(L, got.data(), 0, 8 * bytes);
            ASSERT_EQ(got, expect) << "L " << L << " bytes " << bytes << " trial " << trial;
        }
    }
}

} // namespace
