#include "masks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Mask {
    int rows, bpl;
    std::vector<uint8_t> px;
    Mask(int r, int b) : rows(r), bpl(b), px(size_t(r) * b) {}
    void rect(int x0, int x1, int y0, int y1, bool v = true)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t& byte = px[size_t(y) * bpl + x / 8];
                byte = v ? uint8_t(byte | (0x80 >> (x % 8))) : uint8_t(byte & ~(0x80 >> (x % 8)));
            }
    }
    bool get(int x, int y) const { return px[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }
    uint8_t* data() { return px.data(); }
};

using Pruner = int (*)(VekError*, uint8_t*, const uint8_t*, int, int, int, int, int);

TEST(MaskPruning, RunsOverWhiteGoAndATouchingRunStays)
{
    for (Pruner prune : {vek_gr_smooth, vek_gr_smooth2}) {
        Mask a(8, 4), b(8, 4);
        a.rect(2, 12, 2, 3); // over white in B
        a.rect(4, 20, 5, 6); // touches B with its last pixel
        b.rect(19, 20, 5, 6);
        ASSERT_EQ(prune(nullptr, a.data(), b.data(), 4, 0, 32, 0, 8), 0);
        EXPECT_FALSE(a.get(5, 2));
        EXPECT_TRUE(a.get(19, 5));
        EXPECT_FALSE(a.get(4, 5)); // its own column meets no black pixel of B
        EXPECT_FALSE(a.get(4, 2) || a.get(11, 2));
    }
}

TEST(MaskPruning, ColumnStretchSupportedInItsLastRowSurvives)
{
    Mask a(10, 4), b(10, 4);
    a.rect(0, 8, 5, 10);  // reaches the bottom row of the area
    b.rect(0, 1, 5, 10);  // every row run touches B in column 0
    b.rect(4, 5, 9, 10);  // column 4 only in its last row
    ASSERT_EQ(vek_gr_smooth(nullptr, a.data(), b.data(), 4, 0, 32, 0, 10), 0);
    for (int y = 5; y < 10; ++y) {
        EXPECT_TRUE(a.get(0, y)) << y;
        EXPECT_TRUE(a.get(4, y)) << y;
        EXPECT_FALSE(a.get(2, y)) << y;
        EXPECT_FALSE(a.get(7, y)) << y;
    }
}

TEST(MaskPruning, PeelingStopsAtTheFirstSupportedRow)
{
    Mask a(12, 4), b(12, 4);
    a.rect(8, 16, 2, 7);
    b.rect(8, 16, 3, 7); // the top row lies over white, the second touches
    ASSERT_EQ(vek_gr_smooth2(nullptr, a.data(), b.data(), 4, 0, 32, 0, 12), 0);
    for (int x = 8; x < 16; ++x) {
        EXPECT_FALSE(a.get(x, 2)) << x;
        for (int y = 3; y < 7; ++y)
            EXPECT_TRUE(a.get(x, y)) << x << "," << y;
    }
    // A region supported by one pixel is peeled down to it from all four sides.
    Mask c(12, 4), d(12, 4);
    c.rect(2, 10, 2, 7);
    d.rect(5, 6, 4, 5);
    ASSERT_EQ(vek_gr_smooth2(nullptr, c.data(), d.data(), 4, 0, 32, 0, 12), 0);
    int black = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 32; ++x)
            black += c.get(x, y);
    EXPECT_EQ(black, 1);
    EXPECT_TRUE(c.get(5, 4));
}

TEST(MaskSides, RectangleGivesTwoLinkedSidesAndClosesIntoAnOutline)
{
    Mask m(8, 2);
    m.rect(2, 6, 3, 5);
    GhsideList sides;
    ASSERT_EQ(vek_gr_hside(nullptr, 4, m.data(), 2, 0, 16, 0, 8, sides), 0);
    ASSERT_EQ(sides.count, 2);
    const ghside& top = sides[0];
    const ghside& bot = sides[1];
    EXPECT_EQ(top.x_left, 8); EXPECT_EQ(top.x_right, 24); EXPECT_EQ(top.y, 12); EXPECT_EQ(top.bottom, 0);
    EXPECT_EQ(bot.x_left, 8); EXPECT_EQ(bot.x_right, 24); EXPECT_EQ(bot.y, 20); EXPECT_EQ(bot.bottom, 1);
    EXPECT_EQ(top.left_link, 1); EXPECT_EQ(top.right_link, 1);
    EXPECT_EQ(bot.left_link, 0); EXPECT_EQ(bot.right_link, 0);
    std::vector<gr_outline_side> outline;
    ASSERT_EQ(vek_gr_hside_outline(sides, 0, 7, outline), 0);
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[0].x_start, 24); EXPECT_EQ(outline[0].x_end, 8); EXPECT_EQ(outline[0].y, 12);
    EXPECT_EQ(outline[1].x_start, 8); EXPECT_EQ(outline[1].x_end, 24); EXPECT_EQ(outline[1].y, 20);
    EXPECT_EQ(sides[1].mark, 7);

    // Reaching the last row of the area: the bottom side lies at F * y1.
    GhsideList low;
    ASSERT_EQ(vek_gr_hside(nullptr, 1, m.data(), 2, 0, 16, 0, 5, low), 0);
    ASSERT_EQ(low.count, 2);
    EXPECT_EQ(low[1].y, 5);
    EXPECT_EQ(low[1].bottom, 1);

    // A broken link is a failed walk, not a loop.
    low[1].right_link = -1;
    EXPECT_EQ(vek_gr_hside_outline(low, 0, 1, outline), -1);
}

TEST(MaskSides, HoleSidesHaveTheOppositeSense)
{
    Mask m(10, 2);
    m.rect(1, 9, 1, 8);
    m.rect(4, 6, 3, 5, false);
    GhsideList sides;
    ASSERT_EQ(vek_gr_hside(nullptr, 1, m.data(), 2, 0, 16, 0, 10, sides), 0);
    bool hole_top = false, hole_bottom = false;
    for (int i = sides.first; i >= 0; i = sides.next(i)) {
        if (sides[i].x_left == 4 && sides[i].x_right == 6 && sides[i].y == 3)
            hole_top = sides[i].bottom == 1;
        if (sides[i].x_left == 4 && sides[i].x_right == 6 && sides[i].y == 5)
            hole_bottom = sides[i].bottom == 0;
    }
    EXPECT_TRUE(hole_top);
    EXPECT_TRUE(hole_bottom);
}

TEST(MaskRects, CellsOfPageRectangles)
{
    struct Case {
        int x0, x1, y0, y1;
        std::vector<std::pair<int, int>> black;
    };
    const Case cases[] = {
        {5, 6, 5, 6, {{1, 1}}},                              // start rounded down, end up
        {60, 200, 0, 4, {{15, 0}}},                          // clipped to the mask width (16)
        {64, 80, 0, 4, {}},                                  // starts at the right edge
        {0, 4, 28, 100, {{0, 7}}},                           // clipped to the mask height (8)
    };
    for (const Case& c : cases) {
        Mask m(8, 4);
        EXPECT_EQ(vek_gr_fill_rect(4, c.x0, c.x1, c.y0, c.y1, m.data(), 8, 16, 4), 0);
        int black = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                black += m.get(x, y);
        EXPECT_EQ(black, int(c.black.size())) << c.x0;
        for (auto [x, y] : c.black)
            EXPECT_TRUE(m.get(x, y)) << c.x0;
        vek_gr_clear_rect(4, c.x0, c.x1, c.y0, c.y1, m.data(), 8, 16, 4);
        for (auto [x, y] : c.black)
            EXPECT_FALSE(m.get(x, y)) << c.x0;
    }
}

TEST(MaskRects, NewBlockIsEmpty)
{
    BlockList blocks;
    blocks.insert(-2);
    blocks[0].flags = 7;
    blocks.remove(0); // a reused slot keeps its old record: the new block must not
    const int i = vek_gr_blocks_new_one(nullptr, blocks, 1, 2, 3, 4);
    ASSERT_GE(i, 0);
    const stt_block& b = blocks[i];
    EXPECT_EQ(b.x0, 1); EXPECT_EQ(b.x1, 2); EXPECT_EQ(b.y0, 3); EXPECT_EQ(b.y1, 4);
    EXPECT_EQ(b.flags, 0); EXPECT_EQ(b.first_child, -1); EXPECT_EQ(b.parent, -1); EXPECT_EQ(b.child_count, 0);
    EXPECT_EQ(blocks.last, i);
}

TEST(MaskRects, FenceOfPlainBoxes)
{
    Mask page(64, 8);
    for (int x : {10, 19})
        for (int y : {10, 19})
            page.rect(x, x + 1, y, y + 1);
    page.rect(40, 42, 40, 42); // an image box: ignored
    page.rect(50, 52, 5, 7);   // a box of zero width: ignored
    CBoxList boxes;
    auto add = [&](int x0, int x1, int y0, int y1, uint8_t kind) {
        const int i = boxes.insert(-2);
        boxes[i] = stt_cbox{};
        boxes[i].x0 = int16_t(x0), boxes[i].x1 = int16_t(x1), boxes[i].y0 = int16_t(y0), boxes[i].y1 = int16_t(y1);
        boxes[i].kind = kind;
    };
    add(10, 20, 10, 20, BOX_TEXT);
    add(40, 42, 40, 42, BOX_IMAGE);
    add(50, 50, 5, 7, BOX_TEXT);
    Mask out(64, 8);
    ASSERT_EQ(vek_gr_image_text(boxes, page.data(), 64, 8, out.data()), 0);
    EXPECT_TRUE(out.get(10, 10));
    EXPECT_FALSE(out.get(15, 15));
    EXPECT_FALSE(out.get(40, 40));
    ASSERT_EQ(vek_gr_image_fence(nullptr, 12, 12, 30, 30, boxes, page.data(), 64, 8, out.data()), 0);
    EXPECT_TRUE(out.get(15, 15)); // fused by the first closings
    EXPECT_TRUE(out.get(10, 19));
    EXPECT_FALSE(out.get(40, 40));
    EXPECT_FALSE(out.get(50, 5));
    EXPECT_FALSE(out.get(30, 15));
}

// The two-order closing is the AND of the rows-first and the columns-first closing, inside the
// rectangle only: an L corner fills where both orders agree, and the pixels around the rectangle
// (in the mask and in the scratch) keep what they were.
TEST(MaskClosing, BothOrdersAgreeInsideTheRectangleOnly)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        const int rows = 24, bpl = 8, x0 = 3 + trial % 5, x1 = 57 - trial % 3, y0 = 2, y1 = 21;
        const int first = 2 + trial % 6, then = trial % 4;
        Mask m(rows, bpl), scratch(rows, bpl);
        for (auto& b : m.px)
            b = uint8_t(rng() & rng());
        for (auto& b : scratch.px)
            b = uint8_t(rng());
        Mask a = m, c = m;
        ASSERT_EQ(vek_gr_closing_x(nullptr, first, a.data(), bpl, x0, x1, y0, y1), 0);
        ASSERT_EQ(vek_gr_closing_y(nullptr, then, a.data(), bpl, x0, x1, y0, y1), 0);
        ASSERT_EQ(vek_gr_closing_y(nullptr, first, c.data(), bpl, x0, x1, y0, y1), 0);
        ASSERT_EQ(vek_gr_closing_x(nullptr, then, c.data(), bpl, x0, x1, y0, y1), 0);
        const Mask before = m, scratch_before = scratch;
        ASSERT_EQ(vek_gr_close_both_ways(nullptr, first, then, m.data(), scratch.data(), bpl, x0, x1, y0, y1), 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 8 * bpl; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                ASSERT_EQ(m.get(x, y), inside ? a.get(x, y) && c.get(x, y) : before.get(x, y))
                    << x << "," << y << " trial " << trial;
                if (!inside) {
                    ASSERT_EQ(scratch.get(x, y), scratch_before.get(x, y)) << x << "," << y;
                }
            }
    }
}

} // namespace
