// The lines of a block: marks hanging from a line's base line (the commas of a low quote, „xx“,)
// form a band of their own under the letters' band, and join the line, however large the type;
// a line of letters set close under it stays a line of its own.
#include "zn_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

// Boxes as x0, x1, y0, y1 (400 dpi: the letters 32 rows high, caps 46).
using Box = std::array<int, 4>;

std::vector<Box> letters()
{
    std::vector<Box> out;
    for (int k = 0; k < 14; ++k) {
        const int x = 100 + 30 * k;
        // Caps to the base line, small letters (some of them reaching a little lower, as blurred
        // ink does) and two with a short descent.
        const int y0 = k % 3 == 0 ? 0 : 14, y1 = k % 7 == 3 ? 60 : k % 2 ? 46 : 44;
        out.push_back({ x, x + 24, y0, y1 });
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<Box> under; // boxes under the letters
    size_t lines; // the block's lines afterwards
};

TEST(BlockLines, MarksHangingFromTheBaseLineJoinIt)
{
    std::vector<Box> small_print;
    for (int k = 0; k < 12; ++k)
        small_print.push_back({ 100 + 30 * k, 120 + 30 * k, 54, 78 });
    const Case cases[] = {
        { "the commas of a low quote and a comma", { { 92, 100, 48, 68 }, { 100, 108, 48, 68 }, { 520, 528, 48, 68 } },
            1 },
        { "a line of small print close under the letters", small_print, 2 },
    };
    for (const Case& c : cases) {
        stt_segmset settings {};
        settings.resolution = 400;
        stt_param param {};
        param.settings = &settings;
        BlockList blocks;
        LineList lines;
        CBoxList boxes;
        const int k = blocks.insert(-2);
        blocks[k] = stt_block {};
        blocks[k].x0 = blocks[k].y0 = INT16_MAX, blocks[k].x1 = blocks[k].y1 = INT16_MIN;
        std::vector<Box> all = letters();
        all.insert(all.end(), c.under.begin(), c.under.end());
        int previous = -1;
        for (const Box& r : all) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_cbox {};
            stt_cbox& B = boxes[b];
            B.x0 = int16_t(r[0]), B.x1 = int16_t(r[1]), B.y0 = int16_t(r[2]), B.y1 = int16_t(r[3]);
            B.y1_moved = B.y1;
            B.npix = (r[1] - r[0]) * (r[3] - r[2]) / 2;
            B.block = k, B.next_in_block = -1;
            (previous < 0 ? blocks[k].first_child : boxes[previous].next_in_block) = b;
            blocks[k].last_child = previous = b;
            ++blocks[k].child_count;
            blocks[k].x0 = std::min<int16_t>(blocks[k].x0, B.x0), blocks[k].x1 = std::max<int16_t>(blocks[k].x1, B.x1);
            blocks[k].y0 = std::min<int16_t>(blocks[k].y0, B.y0), blocks[k].y1 = std::max<int16_t>(blocks[k].y1, B.y1);
        }
        ASSERT_EQ(vek_zn_lines(nullptr, &param, blocks, lines, boxes, nullptr, nullptr), 0) << c.name;
        size_t count = 0, items = 0;
        for (int l = lines.first; l >= 0; l = lines.next(l))
            ++count, items += size_t(lines[l].nb_items);
        EXPECT_EQ(count, c.lines) << c.name;
        EXPECT_EQ(items, all.size()) << c.name << ": every box in a line";
    }
}

} // namespace
