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
// segment's bytes, and leaves the bytes around the segment as they were: short and long rows
// (longer than a row kept on the stack), gaps wider than a word.
TEST(Dither, RowClosingFillsShortGapsAnywhereInTheSegment)
{
    std::mt19937 rng(7);
    for (int L : {1, 2, 3, 4, 5, 9, 33, 64, 66, 130}) {
        for (int trial = 0; trial < 200; ++trial) {
            const int bytes = trial % 10 == 9 ? 500 + int(rng() % 200) : 1 + int(rng() % 12);
            const int before = int(rng() % 3), after = int(rng() % 3);
            std::vector<uint8_t> row(size_t(before + bytes + after), 0);
            const bool sparse = trial % 2 == 0;
            for (uint8_t& b : row)
                b = uint8_t(sparse ? rng() & rng() & rng() : rng() & rng());
            if (L > 8)
                for (size_t i = 0; i < row.size(); ++i)
                    if (rng() % 4 != 0)
                        row[i] = 0; // gaps as wide as L
            std::vector<uint8_t> expect = row;
            auto px = [&](const std::vector<uint8_t>& r, int x) { return (r[size_t(x / 8)] >> (7 - x % 8)) & 1; };
            int last = -1;
            for (int x = 8 * before; x < 8 * (before + bytes); ++x) {
                if (!px(row, x))
                    continue;
                if (last >= 0 && x - last - 1 < L)
                    for (int g = last + 1; g < x; ++g)
                        expect[size_t(g / 8)] |= uint8_t(0x80 >> (g % 8));
                last = x;
            }
            std::vector<uint8_t> got = row;
            // Any pixel of the first and last byte names the same segment of bytes.
            const int inside = bytes > 1 ? 8 : 1;
            const int x0 = 8 * before + int(rng() % inside), x1 = 8 * (before + bytes) - int(rng() % inside);
            if (L == 4)
                vek_gr_closex4(got.data(), x0, x1);
            else
                vek_gr_closex(L, got.data(), x0, x1);
            ASSERT_EQ(got, expect) << "L " << L << " bytes " << bytes << " trial " << trial;
        }
    }
}

// The streaming pass against the closings written out over the whole zone at once: per column,
// every row between two black rows at most L apart; per row, every gap shorter than L between two
// black pixels of the segment; the fill, closed again, sampled at (1, 1) of each 4 x 4 cell.
std::vector<uint8_t> whole_zone_marks(const stt_image& page, const stt_image& mask, int L, int inverted, int x0,
                                      int x1, int y0, int H)
{
    const int c0 = 8 * (x0 / 8), c1 = 8 * ((x1 + 7) / 8), n = c1 - c0;
    using Grid = std::vector<std::vector<bool>>;
    Grid S(static_cast<size_t>(H), std::vector<bool>(static_cast<size_t>(n)));
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < n; ++c)
            S[r][c] = bool((page.data[size_t(y0 + r) * page.bytes_per_row + (c0 + c) / 8] >> (7 - (c0 + c) % 8)) & 1)
                != bool(inverted);
    auto close = [&](const Grid& X) {
        Grid V = X;
        for (int c = 0; c < n; ++c)
            for (int a = 0; a < H; ++a)
                for (int b = a + 2; b <= std::min(H - 1, a + L); ++b)
                    if (X[a][c] && X[b][c])
                        for (int r = a + 1; r < b; ++r)
                            V[r][c] = true;
        Grid out = V;
        for (int r = 0; r < H; ++r)
            for (int c = 0, last = -1; c < n; ++c)
                if (V[r][c]) {
                    if (last >= 0 && c - last - 1 < L)
                        for (int g = last + 1; g < c; ++g)
                            out[r][g] = true;
                    last = c;
                }
        return out;
    };
    Grid F = close(S);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < n; ++c)
            F[r][c] = F[r][c] && !S[r][c];
    const Grid G = close(F);
    std::vector<uint8_t> marks(size_t(mask.height) * mask.bytes_per_row, 0);
    for (int m = 0; 4 * m + 1 <= H - 4; ++m)
        for (int X = c0 / 4; X < c1 / 4; ++X)
            if (G[4 * m + 1][4 * X + 1 - c0])
                marks[size_t(y0 / 4 + m) * mask.bytes_per_row + X / 8] |= uint8_t(0x80 >> (X % 8));
    return marks;
}

TEST(Dither, StreamingPassEqualsTheWholeZoneClosing)
{
    struct Case {
        int L, inverted, x0, x1, y0, H;
    };
    const Case cases[] = {
        {4, 0, 0, 192, 0, 120},  {4, 1, 0, 192, 0, 120},  {3, 0, 13, 150, 7, 61}, {2, 1, 29, 101, 3, 40},
        {4, 0, 37, 45, 10, 9},   {2, 0, 64, 128, 0, 7},   {3, 1, 1, 191, 59, 61}, {4, 0, 100, 191, 111, 9},
        // the last sampled row within reach of the zone's end, with page rows below it
        {4, 0, 0, 192, 40, 9},   {4, 1, 8, 180, 50, 13},  {3, 0, 0, 192, 20, 12},
    };
    std::mt19937 rng(11);
    int marked = 0;
    for (const Case& c : cases)
        for (int trial = 0; trial < 6; ++trial) {
            boost::shared_ptr<stt_image> ph, mh;
            stt_image* page = vek_alloc_image(ph, 120, 192, 24, 300);
            stt_image* mask = vek_alloc_image(mh, 30, 48, 8, 75);
            ASSERT_TRUE(page && mask);
            // Dot fields of several densities, solid patches and short bars.
            const unsigned density = 1 + trial % 3;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 192; ++x) {
                    bool black = rng() % 8 < density;
                    if ((x / 24 + y / 20) % 5 == 0)
                        black = true;
                    if (black)
                        page->data[size_t(y) * 24 + x / 8] |= uint8_t(0x80 >> (x % 8));
                }
            const std::vector<uint8_t> expect = whole_zone_marks(*page, *mask, c.L, c.inverted, c.x0, c.x1, c.y0, c.H);
            ASSERT_EQ(vek_gr_dither_stream(nullptr, c.L, c.inverted, page, c.x0, c.x1, c.y0, c.H, mask), 0);
            const std::vector<uint8_t> got(mask->data, mask->data + size_t(mask->height) * mask->bytes_per_row);
            EXPECT_EQ(got, expect) << "L " << c.L << " inverted " << c.inverted << " x " << c.x0 << ".." << c.x1
                                   << " y " << c.y0 << " H " << c.H << " trial " << trial;
            marked += vek_gr_nb_black(mask->data, mask->height, mask->bytes_per_row);
        }
    EXPECT_GT(marked, 500); // the fixtures do mark
}

// Rows that are not whole 32-bit words are refused, not read past their end.
TEST(Dither, StreamingPassRefusesRowsOfPartWords)
{
    boost::shared_ptr<stt_image> ph, mh;
    stt_image* page = vek_alloc_image(ph, 40, 48, 6, 300);
    stt_image* mask = vek_alloc_image(mh, 10, 12, 4, 75);
    ASSERT_TRUE(page && mask);
    EXPECT_EQ(vek_gr_dither_stream(nullptr, 4, 0, page, 0, 48, 0, 40, mask), -1);
    EXPECT_EQ(vek_gr_dither_stream(nullptr, 4, 0, page, 0, 48, 0, 8, mask), -1); // too few rows too
}

} // namespace
