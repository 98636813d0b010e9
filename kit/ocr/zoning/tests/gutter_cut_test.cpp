// Provisional lines across a column gutter: a word running from the left column into the right
// column's line is cut off where that column starts; a river of white between the words of
// justified lines and a line under the columns are left whole.
#include "zn_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr int UNIT = 30; // character height
constexpr int PITCH = 40; // rows of one line to the next
constexpr int TOP = 100;
constexpr int LEFT_X0 = 100, LEFT_X1 = 400, RIGHT_X0 = 460, RIGHT_X1 = 760;

struct Word {
    int x0, x1;
};
struct Row {
    int row; // lines at TOP + row * PITCH
    std::vector<std::vector<Word>> lines; // the provisional lines of the row, each its words
};

struct Case {
    std::string name;
    std::vector<Row> rows;
    int cut_row; // the row whose line is cut, -1 for none
    int edge; // where the right part starts
};

std::vector<Row> columns(int first, int last, int skip_row = -1)
{
    std::vector<Row> out;
    for (int r = first; r <= last; ++r)
        if (r != skip_row)
            out.push_back({ r, { { { LEFT_X0, 200 }, { 210, LEFT_X1 } }, { { RIGHT_X0, 600 }, { 610, RIGHT_X1 } } } });
    return out;
}

std::vector<Row> with(std::vector<Row> rows, const Row& extra)
{
    rows.push_back(extra);
    return rows;
}

void make_lines(const std::vector<Row>& rows, LineList& lines, CBoxList& boxes)
{
    for (const Row& r : rows)
        for (const std::vector<Word>& words : r.lines) {
            const int l = lines.insert(-2);
            ASSERT_GE(l, 0);
            lines[l] = line {};
            for (const Word& w : words) {
                const int b = boxes.insert(-2);
                ASSERT_GE(b, 0);
                boxes[b] = stt_cbox {};
                stt_cbox& B = boxes[b];
                B.x0 = int16_t(w.x0), B.x1 = int16_t(w.x1);
                B.y0 = int16_t(TOP + r.row * PITCH), B.y1 = int16_t(TOP + r.row * PITCH + UNIT);
                B.npix = (w.x1 - w.x0) * UNIT / 2;
                B.block = B.next_in_block = -1;
                if (lines[l].nb_items == 0) {
                    lines[l].rect = vek_rect { B.x0, B.x1, B.y0, B.y1 };
                    lines[l].first_box = lines[l].last_box = -1;
                }
                vek_zn_add_box_in_horiz(lines, l, boxes, b);
            }
            vek_zn_line_hmean(nullptr, lines[l], boxes);
        }
    ASSERT_EQ(vek_zn_horiz_sort(nullptr, lines), 0);
}

TEST(GutterCut, LinesAcrossTheGutter)
{
    // The right pieces of a river start wherever the justified words fall.
    std::vector<Row> river;
    const int starts[] = { RIGHT_X0, RIGHT_X0 + 60, RIGHT_X0 + 20, RIGHT_X0 + 90, RIGHT_X0 + 40, RIGHT_X0 + 70,
        RIGHT_X0 + 10, RIGHT_X0 + 50, RIGHT_X0 + 80 };
    for (int r = 0; r < int(std::size(starts)); ++r)
        river.push_back({ r, { { { LEFT_X0, LEFT_X1 } }, { { starts[r], RIGHT_X1 } } } });
    river[4] = { 4, { { { LEFT_X0, 200 }, { 210, 395 }, { RIGHT_X0 + 40, RIGHT_X1 } } } };
    const std::vector<Case> cases = {
        { "word running into the right column",
            with(columns(0, 9, 6),
                { 6, { { { LEFT_X0, 200 }, { 210, RIGHT_X0 - 2 }, { RIGHT_X0, 600 }, { 610, RIGHT_X1 } } } }),
            6, RIGHT_X0 },
        { "word running into the right column on the last row but one",
            with(columns(0, 7, 6),
                { 6, { { { LEFT_X0, 200 }, { 210, RIGHT_X0 - 2 }, { RIGHT_X0, 600 }, { 610, RIGHT_X1 } } } }),
            6, RIGHT_X0 },
        { "line across the columns under them",
            with(columns(0, 7),
                { 8, { { { LEFT_X0, 200 }, { 210, RIGHT_X0 - 2 }, { RIGHT_X0, 600 }, { 610, RIGHT_X1 } } } }),
            -1, 0 },
        { "line across the columns over them",
            with(columns(1, 8),
                { 0, { { { LEFT_X0, 200 }, { 210, RIGHT_X0 - 2 }, { RIGHT_X0, 600 }, { 610, RIGHT_X1 } } } }),
            -1, 0 },
        { "river of white between justified words", river, -1, 0 },
    };
    for (const Case& c : cases) {
        LineList lines;
        CBoxList boxes;
        make_lines(c.rows, lines, boxes);
        const int before = lines.count;
        std::vector<ZnGutterCut> cuts;
        ASSERT_EQ(zn_cut_at_gutters(nullptr, nullptr, UNIT, lines, boxes, cuts), 0) << c.name;
        if (c.cut_row < 0) {
            EXPECT_EQ(lines.count, before) << c.name;
            EXPECT_TRUE(cuts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(cuts.size(), 1u) << c.name;
        EXPECT_EQ(lines.count, before + 1) << c.name;
        const int y0 = TOP + c.cut_row * PITCH;
        EXPECT_EQ(cuts[0].y0, y0) << c.name;
        // The row holds a left part ending short of the edge and a right part from the edge on,
        // each with its own boxes, and the list stays in order of tops.
        std::vector<vek_rect> parts;
        int previous_top = -1;
        for (int l : zn::members(lines)) {
            EXPECT_GE(lines[l].rect.y0, previous_top) << c.name;
            previous_top = lines[l].rect.y0;
            if (lines[l].rect.y0 == y0)
                parts.push_back(lines[l].rect);
            for (int b : zn_chain_boxes(lines[l].first_box, boxes))
                EXPECT_EQ(boxes[b].block, l) << c.name;
        }
        ASSERT_EQ(parts.size(), 2u) << c.name;
        int left = 0, right = 0;
        for (const vek_rect& p : parts) {
            left += p.x0 == LEFT_X0 && p.x1 <= c.edge;
            right += p.x0 >= c.edge && p.x1 == RIGHT_X1;
        }
        EXPECT_EQ(left, 1) << c.name;
        EXPECT_EQ(right, 1) << c.name;
    }
}

} // namespace
