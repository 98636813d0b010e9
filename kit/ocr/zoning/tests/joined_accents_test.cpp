// A mark joined to the tail of a descender of the line above, set with tight leading, is cut off
// where the piece narrows and goes to the letter of the next line it stands over. A tail that ends
// with the other descenders (a g's bowl, a serif's foot), a mark over the gap between two letters
// or over an ascender, and a tail that thickens less than twice under its narrowest row stay whole
// in the upper line.
#include "zn_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using Rect = std::array<int, 4>; // x0, x1, y0, y1

constexpr int WIDTH = 480, ROWS = 96, BPL = WIDTH / 8;
constexpr int TARGET = 6; // the letter of the upper line whose tail holds the mark

struct Page {
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(ROWS) * BPL, 0);
    std::vector<Rect> boxes;
    void ink(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                bits[size_t(y) * BPL + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
    }
};

struct Case {
    const char* what;
    int tails; // where the other descenders end
    int neck, mark; // the neck's and the mark's columns
    int shift; // the lower line's letters moved right by this
    int rise; // the rows the letter under the mark rises over the others (an ascender)
    bool moved;
};

TEST(JoinedAccents, AMarkOnADescenderTailGoesToTheLetterUnderIt)
{
    const Case cases[] = {
        { "an acute joined under a tail reaching below the others", 48, 1, 7, 0, 0, true },
        { "a tail ending with the others", 54, 1, 7, 0, 0, false },
        { "a mark over the gap between two letters", 48, 1, 7, 10, 0, false },
        { "a mark over an ascender (a y's tail over an l)", 48, 1, 7, 0, 14, false },
        { "a tail thickening less than twice", 48, 3, 5, 0, 0, false },
    };
    for (const Case& c : cases) {
        // Letters 20 rows high standing on row 40; every fourth one a p reaching lower, and the
        // target with a mark (rows 50 to 54) hanging from its tail; the next line's letters from row 56.
        Page page;
        for (int k = 0; k < 14; ++k) {
            const int x = 20 + 30 * k;
            page.ink(x, x + 14, 20, 40);
            int y1 = 40;
            if (k % 4 == 2 || k == TARGET) {
                const int end = k == TARGET ? 49 : c.tails;
                page.ink(x, x + 3, 40, end);
                y1 = end;
                if (k == TARGET) {
                    page.ink(x + 1, x + 1 + c.neck, 49, 50);
                    page.ink(x + 1, x + 1 + c.mark, 50, 52);
                    page.ink(x + 3, x + 3 + c.mark, 52, 54);
                    y1 = 54;
                }
            }
            page.boxes.push_back({ x, x + 14, 20, y1 });
        }
        for (int k = 0; k < 14; ++k) {
            const int x = 16 + 30 * k + c.shift, y0 = k == TARGET ? 56 : 56 + c.rise;
            page.ink(x, x + 16, y0, 76 + c.rise);
            page.boxes.push_back({ x, x + 16, y0, 76 + c.rise });
        }
        stt_segmset settings {};
        settings.resolution = 300;
        stt_param param {};
        param.settings = &settings;
        BlockList blocks;
        LineList lines;
        CBoxList boxes;
        const int k = blocks.insert(-2);
        blocks[k] = stt_block {};
        blocks[k].x0 = blocks[k].y0 = INT16_MAX, blocks[k].x1 = blocks[k].y1 = INT16_MIN;
        int previous = -1, target = -1;
        for (const Rect& r : page.boxes) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_cbox {};
            stt_cbox& B = boxes[b];
            B.x0 = int16_t(r[0]), B.x1 = int16_t(r[1]), B.y0 = int16_t(r[2]), B.y1 = int16_t(r[3]);
            B.y1_moved = B.y1;
            B.npix = (r[1] - r[0]) * (r[3] - r[2]) * 2 / 3;
            B.nruns = r[3] - r[2], B.nforks = 1;
            B.block = k, B.next_in_block = -1;
            (previous < 0 ? blocks[k].first_child : boxes[previous].next_in_block) = b;
            blocks[k].last_child = previous = b;
            ++blocks[k].child_count;
            blocks[k].x0 = std::min<int16_t>(blocks[k].x0, B.x0), blocks[k].x1 = std::max<int16_t>(blocks[k].x1, B.x1);
            blocks[k].y0 = std::min<int16_t>(blocks[k].y0, B.y0), blocks[k].y1 = std::max<int16_t>(blocks[k].y1, B.y1);
            if (&r == &page.boxes[TARGET])
                target = b;
        }
        ASSERT_EQ(vek_zn_lines(nullptr, &param, blocks, lines, boxes, nullptr, nullptr), 0) << c.what;
        const std::vector<int> chain = zn_chain_lines(blocks[k].first_child, lines);
        ASSERT_EQ(chain.size(), 2u) << c.what;
        const int upper = chain[0], lower = chain[1];
        ASSERT_EQ(boxes[target].block, upper) << c.what;
        const int before = lines[lower].nb_items;
        const int moved = vek_zn_joined_accents(page.bits.data(), BPL, ROWS, WIDTH, blocks, lines, boxes);
        ASSERT_EQ(moved, c.moved ? 1 : 0) << c.what;
        EXPECT_EQ(lines[lower].nb_items, before + moved) << c.what;
        if (!c.moved) {
            EXPECT_EQ(boxes[target].y1, 54) << c.what;
            continue;
        }
        // The tail keeps its rows down to the neck; the mark, under it, is the lower line's.
        EXPECT_EQ(boxes[target].y1, 49) << c.what;
        EXPECT_EQ(boxes[target].block, upper) << c.what;
        int mark = -1;
        for (int b : zn_chain_boxes(lines[lower].first_box, boxes))
            if (boxes[b].y1 == 54)
                mark = b;
        ASSERT_GE(mark, 0) << c.what;
        const stt_cbox& M = boxes[mark];
        EXPECT_EQ(M.y0, 49) << c.what;
        EXPECT_EQ(M.x0, page.boxes[TARGET][0] + 1) << c.what;
        EXPECT_EQ(M.x1, page.boxes[TARGET][0] + 10) << c.what;
        EXPECT_LE(lines[lower].rect.y0, 49) << c.what;
    }
}

} // namespace
