#include "zones.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace {

struct Side {
    int y, xs, xe;
};

// A zone of the given outline (sides in outline order) and internal rectangle.
int add_zone(ZoneList& zones, SideList& sides, const std::vector<Side>& outline, vek_rect rect)
{
    const int z = zones.insert(-2);
    zones[z] = stt_zone{};
    zones[z].rect = rect;
    int prev = -1;
    for (const Side& s : outline) {
        const int i = sides.insert(-2);
        sides[i] = stt_side{};
        sides[i].x0 = int16_t(s.xs), sides[i].x1 = int16_t(s.xe), sides[i].y = int16_t(s.y);
        sides[i].zone = z;
        if (prev < 0)
            zones[z].first_side = i;
        else
            sides[prev].next_in_zone = i;
        prev = i;
    }
    zones[z].last_side = prev;
    zones[z].nb_sides = int(outline.size());
    return z;
}

vek_rect R(int x0, int x1, int y0, int y1) { return vek_rect{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)}; }

// Rows 0..9 cover [0, 30); rows 10..19 two legs [0, 10) and [20, 30).
const std::vector<Side> U = {{0, 0, 30}, {20, 30, 20}, {10, 20, 10}, {20, 10, 0}};

struct Page {
    int rows, bpl;
    std::vector<uint8_t> px;
    Page(int r, int b) : rows(r), bpl(b), px(size_t(r) * b) {}
    void set(int x, int y, bool v = true)
    {
        uint8_t& byte = px[size_t(y) * bpl + x / 8];
        byte = v ? uint8_t(byte | (0x80 >> (x % 8))) : uint8_t(byte & ~(0x80 >> (x % 8)));
    }
    bool get(int x, int y) const { return px[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }
};

TEST(ZoneScan, AreaOfARectangleByFormulaAndByScan)
{
    ZoneList zones;
    SideList sides;
    const int two = add_zone(zones, sides, {{3, 5, 40}, {17, 40, 5}}, R(5, 40, 3, 17));
    const int four = add_zone(zones, sides, {{3, 5, 20}, {3, 20, 40}, {17, 40, 25}, {17, 25, 5}}, R(5, 40, 3, 17));
    int a = 0, b = 0;
    EXPECT_EQ(vek_gr_area(nullptr, zones.get(two), sides, &a), 0);
    EXPECT_EQ(vek_gr_area(nullptr, zones.get(four), sides, &b), 0);
    EXPECT_EQ(a, 35 * 14);
    EXPECT_EQ(b, a);
}

TEST(ZoneScan, UShapedZoneMeasuresBothLegs)
{
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, U, R(0, 30, 0, 20));
    int area = 0;
    ASSERT_EQ(vek_gr_area(nullptr, zones.get(z), sides, &area), 0);
    EXPECT_EQ(area, 300 + 200);

    Page page(24, 8), clean(24, 8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            if (y < 10 || x < 10 || x >= 20)
                page.set(x, y), clean.set(x, y);
    page.set(15, 15); // in the gap: outside the zone
    clean.set(25, 15, false), clean.set(2, 18, false);
    int extent = 0, black = 0, framed = 0;
    ASSERT_EQ(vek_gr_area_black(nullptr, page.px.data(), page.bpl, page.rows, zones.get(z), sides, &extent, &black, &framed), 0);
    EXPECT_EQ(black, 500);
    EXPECT_EQ(extent, 300 + 10 * 20); // measured interval by interval: the gap is not spanned
    EXPECT_EQ(framed, 0); // the side over the gap lies on white
    int ext2 = 0, speckle = 0;
    ASSERT_EQ(vek_gr_area_speckle(nullptr, page.px.data(), clean.px.data(), page.bpl, page.rows, zones.get(z), sides,
                                  &ext2, &speckle),
              0);
    EXPECT_EQ(speckle, 2);
    EXPECT_EQ(ext2, extent);

}

// A zone may reach below the page (an outline rounded past the last row): only the page's rows
// are measured. The buffers hold black rows past the page height to show any row read beyond it.
TEST(ZoneScan, ZonesReachingBelowThePageMeasureOnlyItsRows)
{
    struct Case {
        int rows, y1; // the page's height, the zone's bottom
        int black, extent, framed;
    };
    // The zone's frame is drawn on rows 0 and rows - 1 and columns 0 and 19 of the page.
    for (const Case c : {Case{10, 10, 2 * 20 + 2 * 8, 10 * 20, 1}, Case{10, 11, 2 * 20 + 2 * 8, 10 * 20, 0},
                         Case{10, 16, 2 * 20 + 2 * 8, 10 * 20, 0}, Case{6, 16, 2 * 20 + 2 * 4, 6 * 20, 0},
                         Case{0, 16, 0, 0, 0}}) {
        ZoneList zones;
        SideList sides;
        const int z = add_zone(zones, sides, {{0, 0, 20}, {c.y1, 20, 0}}, R(0, 20, 0, c.y1));
        Page page(20, 4), clean(20, 4);
        for (int y = c.rows; y < 20; ++y)
            for (int x = 0; x < 32; ++x)
                page.set(x, y); // past the page: must never be counted
        if (c.rows > 0) {
            for (int x = 0; x < 20; ++x)
                page.set(x, 0), page.set(x, c.rows - 1);
            for (int y = 0; y < c.rows; ++y)
                page.set(0, y), page.set(19, y);
        }
        int extent = -1, black = -1, framed = -1;
        ASSERT_EQ(vek_gr_area_black(nullptr, page.px.data(), page.bpl, c.rows, zones.get(z), sides, &extent, &black,
                                    &framed),
                  0);
        EXPECT_EQ(black, c.black) << c.rows << " " << c.y1;
        EXPECT_EQ(extent, c.extent) << c.rows << " " << c.y1;
        EXPECT_EQ(framed, c.framed) << c.rows << " " << c.y1;
        int ext2 = -1, specks = -1;
        ASSERT_EQ(vek_gr_area_speckle(nullptr, page.px.data(), clean.px.data(), page.bpl, c.rows, zones.get(z), sides,
                                      &ext2, &specks),
                  0);
        EXPECT_EQ(specks, c.black) << c.rows << " " << c.y1; // the clean page is white
        EXPECT_EQ(ext2, c.extent) << c.rows << " " << c.y1;
    }
}

TEST(ZoneScan, FramedZone)
{
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, {{0, 0, 20}, {10, 20, 0}}, R(0, 20, 0, 10));
    Page page(12, 4);
    for (int x = 0; x < 20; ++x)
        page.set(x, 0), page.set(x, 9);
    for (int y = 0; y < 10; ++y)
        page.set(0, y), page.set(19, y);
    int extent = 0, black = 0, framed = 0;
    ASSERT_EQ(vek_gr_area_black(nullptr, page.px.data(), page.bpl, page.rows, zones.get(z), sides, &extent, &black, &framed), 0);
    EXPECT_EQ(framed, 1);
    EXPECT_EQ(black, 2 * 20 + 2 * 8);
    EXPECT_EQ(extent, 10 * 20);
    page.set(12, 0, false); // one white pixel on the top side
    ASSERT_EQ(vek_gr_area_black(nullptr, page.px.data(), page.bpl, page.rows, zones.get(z), sides, &extent, &black, &framed), 0);
    EXPECT_EQ(framed, 0);
    page.set(12, 0);
    page.set(7, 9, false); // or on the bottom side, tested on the last row
    ASSERT_EQ(vek_gr_area_black(nullptr, page.px.data(), page.bpl, page.rows, zones.get(z), sides, &extent, &black, &framed), 0);
    EXPECT_EQ(framed, 0);
}

TEST(ZoneScan, ExtentIsPerInterval)
{
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, U, R(0, 30, 0, 20));
    Page page(24, 8);
    page.set(2, 12), page.set(7, 12), page.set(21, 12); // left leg: 2..7 (6), right leg: 21 (1)
    int extent = 0, black = 0, framed = 0;
    ASSERT_EQ(vek_gr_area_black(nullptr, page.px.data(), page.bpl, page.rows, zones.get(z), sides, &extent, &black, &framed), 0);
    EXPECT_EQ(black, 3);
    EXPECT_EQ(extent, 7);
    EXPECT_EQ(framed, 0);
    const stt_zone flat = [] {
        stt_zone f;
        f.rect = R(0, 10, 5, 5);
        return f;
    }();
    EXPECT_EQ(vek_gr_area_black(nullptr, page.px.data(), page.bpl, page.rows, &flat, sides, &extent, &black, &framed), -1);
    EXPECT_EQ(framed, 1);
}

TEST(ZoneScan, FillLeavesTheLastPartialMaskRowAndCutsAtTheEdge)
{
    ZoneList zones;
    SideList sides;
    // Reaches page column 50 on a mask of 8 columns (R = 4: page columns up to 32).
    const int z = add_zone(zones, sides, {{0, 6, 50}, {10, 50, 6}}, R(6, 50, 0, 10));
    std::vector<uint8_t> mask(4 * 1, 0);
    ASSERT_EQ(vek_gr_fill_one(nullptr, nullptr, zones.get(z), sides, mask.data(), 4, 1), 0);
    EXPECT_EQ(mask[0], 0x7F); // mask columns 1..7
    EXPECT_EQ(mask[1], 0x7F);
    EXPECT_EQ(mask[2], 0); // page rows 8, 9: y1 mod R rows left out
    EXPECT_EQ(mask[3], 0);
    std::vector<uint8_t> m2(4, 0);
    EXPECT_EQ(vek_gr_fill_one_rect(nullptr, nullptr, 5, 6, 5, 6, m2.data(), 4, 1), 0);
    EXPECT_EQ(m2[1], 0x40); // cell (1, 1)
    EXPECT_EQ(m2[0] | m2[2] | m2[3], 0);
}

TEST(ZoneScan, TurnedCountsAgreeWithTheTurnedPages)
{
    std::mt19937 rng(7);
    boost::shared_ptr<stt_image> holder;
    stt_image* page = vek_alloc_image(holder, 40, 60, 8, 300);
    for (int i = 0; i < 40 * 8; ++i)
        page->data[i] = uint8_t(rng());
    for (int y = 0; y < 40; ++y)
        for (int x = 60; x < 64; ++x)
            page->data[y * 8 + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, U, R(0, 30, 0, 20));
    const int straight = vek_gr_npixels(nullptr, nullptr, z, zones, sides, page->data, 40, 60, 8, 0);
    int expected = 0;
    for (int y = 0; y < 19; ++y) // the row above the bottom side is not counted
        for (int x = 0; x < 30; ++x)
            if (y < 10 || x < 10 || x >= 20)
                expected += (page->data[y * 8 + x / 8] >> (7 - x % 8)) & 1;
    EXPECT_EQ(straight, expected);
    EXPECT_EQ(vek_gr_npixels(nullptr, nullptr, z, zones, sides, page->data, 40, 60, 8, 0, true),
              (300 + 9 * 20) - expected);
    for (int turn : {1, 2, 3}) {
        boost::shared_ptr<stt_image> out;
        stt_image* t = vek_gr_rotate(nullptr, turn, page, out);
        ASSERT_TRUE(t) << turn;
        EXPECT_EQ(vek_gr_npixels(nullptr, nullptr, z, zones, sides, t->data, t->height, t->width, t->bytes_per_row, turn),
                  straight)
            << turn;
    }
    EXPECT_EQ(vek_gr_npixels(nullptr, nullptr, z, zones, sides, page->data, 40, 60, 8, 4), 0);
    EXPECT_EQ(vek_gr_npixels(nullptr, nullptr, 99, zones, sides, page->data, 40, 60, 8, 0), -1);

    // A mask reduced by 4, black in its first column only: page columns 0..3 count.
    std::vector<uint8_t> mask(10 * 4, 0);
    for (int y = 0; y < 10; ++y)
        mask[size_t(y) * 4] = 0x80;
    int total = 0, black = 0;
    ASSERT_EQ(vek_gr_npixels_scale(nullptr, nullptr, 4, z, zones, sides, mask.data(), 10, 32, 4, &total, &black), 0);
    EXPECT_EQ(total, 300 + 9 * 20);
    EXPECT_EQ(black, 19 * 4);
}

// A mask reduced by any factor counts as the page it stands for, each mask pixel enlarged to F x F
// page pixels, counted pixel by pixel: whole runs of F columns at a time, the runs' ends cut, the
// mask's width and rows a limit (a random mask; zones of odd edges).
TEST(ZoneScan, ScaledCountsAgreeWithTheEnlargedMask)
{
    std::mt19937 rng(3);
    constexpr int kRows = 24, kBpl = 4;
    std::vector<uint8_t> mask(kRows * kBpl);
    for (uint8_t& b : mask)
        b = uint8_t(rng());
    ZoneList zones;
    SideList sides;
    const int zs[] = {add_zone(zones, sides, U, R(0, 30, 0, 20)),
                      add_zone(zones, sides, {{1, 3, 61}, {47, 61, 3}}, R(3, 61, 1, 47)),
                      add_zone(zones, sides, {{2, 5, 7}, {9, 7, 5}}, R(5, 7, 2, 9))};
    for (const int z : zs)
        for (const int F : {1, 2, 3, 4, 7})
            for (const int width : {32, 9}) {
                int total = 0, black = 0;
                ASSERT_EQ(vek_gr_npixels_scale(nullptr, nullptr, F, z, zones, sides, mask.data(), kRows, width, kBpl,
                                               &total, &black),
                          0);
                const int W = width * F, H = kRows * F, bpl = (W + 7) / 8;
                std::vector<uint8_t> page(size_t(H) * size_t(bpl), 0);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        if ((mask[size_t(y / F) * kBpl + size_t(x / F / 8)] >> (7 - (x / F) % 8)) & 1)
                            page[size_t(y) * size_t(bpl) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                EXPECT_EQ(black, vek_gr_npixels(nullptr, nullptr, z, zones, sides, page.data(), H, W, bpl, 0))
                    << "zone " << z << " factor " << F << " width " << width;
            }
}

TEST(ZoneScan, Crossing)
{
    ZoneList zones;
    SideList sides;
    const int u = add_zone(zones, sides, U, R(0, 30, 0, 20));
    EXPECT_EQ(vek_gr_check_crossing(nullptr, zones[u].first_side, sides), 0);
    // The edge at x = 10 from row 0 down to row 20 touches the side at row 10 that ends at x = 10.
    const int bad = add_zone(zones, sides, {{0, 0, 10}, {20, 10, 0}, {10, 0, 10}, {5, 10, 0}}, R(0, 10, 0, 20));
    EXPECT_EQ(vek_gr_check_crossing(nullptr, zones[bad].first_side, sides), 1);
    EXPECT_EQ(vek_gr_check_crossing(nullptr, 1000, sides), -1);
}

TEST(ZoneScan, Inclusion)
{
    ZoneList zones;
    SideList sides;
    const int a = add_zone(zones, sides, U, R(0, 30, 0, 20));
    struct Case {
        vek_rect rect;
        int result, area_b;
    };
    const Case cases[] = {
        {R(2, 8, 12, 18), 1, 36},   // inside the left leg
        {R(22, 28, 2, 18), 1, 96},  // from the top into the right leg
        {R(5, 25, 12, 14), 0, 20},  // spans the gap: fails on its first row
        {R(0, 31, 0, 5), 0, 0},     // rectangle pokes out by one pixel
    };
    for (const Case& c : cases) {
        const int b = add_zone(zones, sides, {{c.rect.y0, c.rect.x0, c.rect.x1}, {c.rect.y1, c.rect.x1, c.rect.x0}},
                               c.rect);
        int aa = -1, ab = -1;
        EXPECT_EQ(vek_gr_include(nullptr, zones.get(a), zones.get(b), sides, &aa, &ab), c.result) << c.rect.x0;
        EXPECT_EQ(ab, c.area_b) << c.rect.x0;
        if (c.result == 1) {
            EXPECT_EQ(aa, 500);
        }
    }
}

TEST(ZoneScan, SidesToRunsCancelsAndRefusesOverflow)
{
    SideList sides;
    auto add = [&](int y, int a, int b, int next) {
        const int i = sides.insert(-2);
        sides[i] = stt_side{};
        sides[i].y = int16_t(y), sides[i].x0 = int16_t(a), sides[i].x1 = int16_t(b), sides[i].next_in_zone = next;
        return i;
    };
    const int s3 = add(5, 10, 20, -1);
    const int s2 = add(2, 20, 10, s3);
    const int s1 = add(2, 0, 40, s2);
    int bounds[8] = {};
    int cursor = s1, n = 0;
    ASSERT_EQ(vek_gr_sides2runs(2, sides, &cursor, &n, bounds, 8), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::vector<int>(bounds, bounds + 4), (std::vector<int>{0, 10, 20, 40}));
    EXPECT_EQ(cursor, s3);
    ASSERT_EQ(vek_gr_sides2runs(5, sides, &cursor, &n, bounds, 8), 0);
    EXPECT_EQ(n, 1); // the same span again removes the gap
    EXPECT_EQ(std::vector<int>(bounds, bounds + 2), (std::vector<int>{0, 40}));
    EXPECT_EQ(cursor, -1);
    int small[2];
    cursor = s1, n = 0;
    EXPECT_EQ(vek_gr_sides2runs(2, sides, &cursor, &n, small, 2), -1);
}

} // namespace
