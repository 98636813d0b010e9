// A line found on the straightened page and turned back with its page: its box on the page is the
// upright box of its turned ink. Moved by its centre alone, the box of a long line kept its straight
// height, and the ends of the line, risen and fallen by the turn, stood out of it.
#include "zn_segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int ROWS = 2000, BPL = 200; // a page 1600 columns wide

struct Turn {
    const char* name;
    int skew; // rows per 512 columns
};

TEST(TurnedLines, ALineTurnedBackHoldsItsInk)
{
    // Half a degree to three degrees either way, and no turn.
    const Turn turns[] = {{"none", 0},   {"half a degree", 4}, {"1 degree", 9},   {"3 degrees", 27},
                          {"-1 degree", -9}, {"-2 degrees", -18}, {"-3 degrees", -27}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.name);
        BlockList blocks;
        LineList lines;
        CBoxList boxes;
        const int k = blocks.insert(-2);
        blocks[k] = stt_block{};
        const int l = lines.insert(-2);
        lines[l] = line{};
        line& L = lines[l];
        L.parent = k;
        blocks[k].first_child = blocks[k].last_child = l;
        // Letters 40 rows high, every 30 columns over 1300 columns, on the straightened page.
        int previous = -1;
        L.rect = {INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
        for (int x = 100; x + 24 <= 1400; x += 30) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_cbox{};
            stt_cbox& B = boxes[b];
            B.x0 = int16_t(x), B.x1 = int16_t(x + 24), B.y0 = 1000, B.y1 = 1040, B.y1_moved = B.y1;
            B.block = l, B.next_in_block = -1;
            (previous < 0 ? L.first_box : boxes[previous].next_in_block) = b;
            L.last_box = previous = b;
            ++L.nb_items;
            L.rect = {std::min(L.rect.x0, B.x0), std::max(L.rect.x1, B.x1), std::min(L.rect.y0, B.y0),
                      std::max(L.rect.y1, B.y1)};
        }
        L.band_top = 1010, L.band_bottom = 1030, L.band_centre = 1020;
        blocks[k].x0 = L.rect.x0, blocks[k].x1 = L.rect.x1, blocks[k].y0 = L.rect.y0, blocks[k].y1 = L.rect.y1;
        ASSERT_EQ(vek_sg_reskew_blocks(t.skew, ROWS, BPL, 0, 8 * BPL, 0, ROWS, nullptr, blocks, lines, boxes), 0);
        // The line's box is the upright box of its boxes as they stand on the page.
        vek_rect ink{INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
        for (int b = L.first_box; b >= 0; b = boxes[b].next_in_block) {
            const stt_cbox& B = boxes[b];
            ink = {std::min(ink.x0, B.x0), std::max(ink.x1, B.x1), std::min(ink.y0, B.y0), std::max(ink.y1, B.y1)};
        }
        EXPECT_EQ(L.rect.x0, ink.x0);
        EXPECT_EQ(L.rect.x1, ink.x1);
        EXPECT_EQ(L.rect.y0, ink.y0);
        EXPECT_EQ(L.rect.y1, ink.y1);
        // The ends of a turned line stand that far apart: the turn is in the boxes themselves.
        const stt_cbox &first = boxes[L.first_box], &last = boxes[L.last_box];
        EXPECT_NEAR(std::abs(last.y0 - first.y0), std::abs(t.skew) * (last.x0 - first.x0) / 512, 2);
        // The band, where the line's letters stand at its middle, stays inside its rows.
        EXPECT_GE(L.band_top, L.rect.y0);
        EXPECT_LE(L.band_bottom, L.rect.y1);
    }
}

} // namespace
