// Provisional lines across a column gutter: a word running from one column into the next column's
// line is cut off where that column starts; a river of white between the words of justified lines
// and a line under or over the columns are left whole.
#include "zn_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr int UNIT = 30; // character height
constexpr int PITCH = 40; // rows of one line to the next
constexpr int TOP = 100;

struct Span {
    int x0, x1;
};
constexpr Span LEFT { 100, 400 }, RIGHT { 460, 760 }, THIRD { 820, 1120 };

struct Row {
    int row; // lines at TOP + row * PITCH
    std::vector<std::vector<Span>> lines; // the provisional lines of the row, each its words
};

struct Case {
    std::string name;
    std::vector<Row> rows;
    int cut_row; // the row whose line is cut, -1 for none
    std::vector<Span> parts; // the lines of that row afterwards, left to right
};

// Rows of columns, each line of two words.
std::vector<Row> columns(int first, int last, int skip_row, const std::vector<Span>& spans)
{
    std::vector<Row> out;
    for (int r = first; r <= last; ++r) {
        if (r == skip_row)
            continue;
        Row row { r, {} };
        for (const Span& s : spans)
            row.lines.push_back({ { s.x0, s.x0 + 100 }, { s.x0 + 110, s.x1 } });
        out.push_back(row);
    }
    return out;
}

std::vector<Row> with(std::vector<Row> rows, const Row& extra)
{
    rows.push_back(extra);
    return rows;
}

// One line of the row from the left column's start over the gutters to the last column's end: the
// last word of each column runs on to two pixels short of the next column.
Row bridging(int row, const std::vector<Span>& spans)
{
    std::vector<Span> words;
    for (size_t k = 0; k < spans.size(); ++k) {
        words.push_back({ spans[k].x0, spans[k].x0 + 100 });
        words.push_back({ spans[k].x0 + 110, k + 1 < spans.size() ? spans[k + 1].x0 - 2 : spans[k].x1 });
    }
    return { row, { words } };
}

void make_lines(const std::vector<Row>& rows, LineList& lines, CBoxList& boxes)
{
    for (const Row& r : rows)
        for (const std::vector<Span>& words : r.lines) {
            const int l = lines.insert(-2);
            ASSERT_GE(l, 0);
            lines[l] = line {};
            for (const Span& w : words) {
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
    const std::vector<Span> two { LEFT, RIGHT }, three { LEFT, RIGHT, THIRD };
    // The right pieces of a river start wherever the justified words fall.
    std::vector<Row> river;
    const int starts[] = { 0, 60, 20, 90, 40, 70, 10, 50, 80 };
    for (int r = 0; r < int(std::size(starts)); ++r)
        river.push_back({ r, { { { LEFT.x0, LEFT.x1 } }, { { RIGHT.x0 + starts[r], RIGHT.x1 } } } });
    river[4] = { 4, { { { LEFT.x0, 200 }, { 210, 395 }, { RIGHT.x0 + starts[4], RIGHT.x1 } } } };
    const std::vector<Case> cases = {
        { "word running into the right column", with(columns(0, 9, 6, two), bridging(6, two)), 6,
            { { LEFT.x0, RIGHT.x0 - 2 }, RIGHT } },
        { "word running into the right column on the last row but one", with(columns(0, 7, 6, two), bridging(6, two)),
            6, { { LEFT.x0, RIGHT.x0 - 2 }, RIGHT } },
        { "words running across two gutters", with(columns(0, 9, 5, three), bridging(5, three)), 5,
            { { LEFT.x0, RIGHT.x0 - 2 }, { RIGHT.x0, THIRD.x0 - 2 }, THIRD } },
        { "line across the columns under them", with(columns(0, 7, -1, two), bridging(8, two)), -1, {} },
        { "line across the columns over them", with(columns(1, 8, -1, two), bridging(0, two)), -1, {} },
        { "river of white between justified words", river, -1, {} },
    };
    for (const Case& c : cases) {
        LineList lines;
        CBoxList boxes;
        make_lines(c.rows, lines, boxes);
        const int before = lines.count;
        std::vector<ZnGutterCut> cuts;
        ASSERT_EQ(zn_cut_at_gutters(nullptr, nullptr, UNIT, lines, boxes, cuts), 0) << c.name;
        const size_t expected_cuts = c.parts.empty() ? 0 : c.parts.size() - 1;
        EXPECT_EQ(cuts.size(), expected_cuts) << c.name;
        EXPECT_EQ(size_t(lines.count), size_t(before) + expected_cuts) << c.name;
        if (c.cut_row < 0)
            continue;
        // The row holds the parts, each with its own boxes, and the list stays in order of tops.
        const int y0 = TOP + c.cut_row * PITCH;
        std::vector<Span> parts;
        int previous_top = -1;
        for (int l : zn::members(lines)) {
            EXPECT_GE(lines[l].rect.y0, previous_top) << c.name;
            previous_top = lines[l].rect.y0;
            if (lines[l].rect.y0 == y0)
                parts.push_back({ lines[l].rect.x0, lines[l].rect.x1 });
            for (int b : zn_chain_boxes(lines[l].first_box, boxes))
                EXPECT_EQ(boxes[b].block, l) << c.name;
        }
        std::sort(parts.begin(), parts.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        ASSERT_EQ(parts.size(), c.parts.size()) << c.name;
        for (size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(parts[k].x0, c.parts[k].x0) << c.name << ": part " << k;
            EXPECT_EQ(parts[k].x1, c.parts[k].x1) << c.name << ": part " << k;
        }
    }
}

} // namespace
