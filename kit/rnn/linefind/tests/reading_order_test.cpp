// The page's lines in reading order: columns read one after the other, titles and full-width
// paragraphs where they stand, one-column pages and narrow side-by-side cells as they came.
#include "reading_order.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace {
using ocr_rnn::LineBox;

// Lines 20 high, 28 apart; columns 400 wide with a 60 gutter, the left one at x 100.
LineBox left(int row, double width = 400, double dy = 0) { return {100, 100 + 28.0 * row + dy, 100 + width, 120 + 28.0 * row + dy}; }
LineBox right(int row, double width = 400, double dy = 0) { return {560, 100 + 28.0 * row + dy, 560 + width, 120 + 28.0 * row + dy}; }
LineBox full(int row, double width = 860) { return {100, 100 + 28.0 * row, 100 + width, 120 + 28.0 * row}; }

struct Case {
    const char* name;
    std::vector<LineBox> lines; // in the line finder's order: top to bottom, side by side left first
    std::vector<size_t> order;
};

TEST(ReadingOrder, ColumnsBlocksAndRows)
{
    const std::vector<Case> cases = {
        {"one column", {full(0), full(1), full(2, 300)}, {0, 1, 2}},
        {"two columns, rows aligned", {left(0), right(0), left(1), right(1), left(2), right(2)}, {0, 2, 4, 1, 3, 5}},
        {"two columns, baselines offset",
         {left(0), right(0, 400, 12), left(1), right(1, 400, 12), left(2), right(2, 400, 12)},
         {0, 2, 4, 1, 3, 5}},
        {"title, two columns, footer",
         {full(0), left(2), right(2), left(3), right(3), left(4), right(4), full(6)},
         {0, 1, 3, 5, 2, 4, 6, 7}},
        {"right column shorter, left ends alone",
         {left(0), right(0), left(1), right(1), left(2), right(2), left(3), left(4)},
         {0, 2, 4, 6, 7, 1, 3, 5}},
        // the right column opens with a paragraph's short last line beside the left's first
        {"title, right column opens with a short line",
         {full(0), left(2), right(2, 150), left(3), right(3), left(4), right(4)},
         {0, 1, 3, 5, 2, 4, 6}},
        {"right column starts lower", {left(0), left(1), right(1), left(2), right(2), left(3), right(3)}, {0, 1, 3, 5, 2, 4, 6}},
        {"both columns break a paragraph on the same row",
         {left(0), right(0), left(2), right(2), left(3), right(3)},
         {0, 2, 4, 1, 3, 5}},
        {"three columns",
         {{100, 100, 350, 120}, {400, 100, 650, 120}, {700, 100, 950, 120},
          {100, 128, 350, 148}, {400, 128, 650, 148}, {700, 128, 950, 148},
          {100, 156, 350, 176}, {400, 156, 650, 176}, {700, 156, 950, 176}},
         {0, 3, 6, 1, 4, 7, 2, 5, 8}},
        // narrow cells side by side stay rows, as a table is read
        {"table of narrow cells",
         {{100, 100, 160, 120}, {300, 100, 360, 120}, {100, 128, 160, 148}, {300, 128, 360, 148}},
         {0, 1, 2, 3}},
        // a short line at the right above a short line at the left (a date above an address)
        {"lines apart in x, never side by side", {{700, 100, 950, 120}, {100, 128, 350, 148}, full(2)}, {0, 1, 2}},
        // the line finder cut two lines of one column at wide word spaces: the pieces stay rows
        {"lines cut at word spaces",
         {{100, 100, 400, 120}, {480, 100, 860, 120}, {100, 128, 330, 148}, {410, 128, 860, 148}, full(2)},
         {0, 1, 2, 3, 4}},
        // the same words cut at the same space on two rows: the right pieces begin at one place
        {"repeated words cut alike",
         {{100, 100, 300, 120}, {380, 100, 860, 120}, {100, 128, 300, 148}, {380, 128, 800, 148}, full(2)},
         {0, 1, 2, 3, 4}},
        // terms at the left, their descriptions from one tab stop: rows
        {"list of terms",
         {{100, 100, 290, 120}, {330, 100, 860, 120}, {100, 128, 250, 148}, {330, 128, 860, 148},
          {100, 156, 270, 176}, {330, 156, 860, 176}},
         {0, 1, 2, 3, 4, 5}},
        // the line finder hands the lines it found on a cell's or a box's paper over last
        {"a line found on a box's paper", {full(0), full(2), full(3), full(1)}, {0, 3, 1, 2}},
        {"lines found on cells' paper, beside the columns",
         {left(0), right(0), left(1), right(1), left(3), right(3), left(2), right(2)},
         {0, 2, 6, 4, 1, 3, 7, 5}},
        {"no line", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ocr_rnn::reading_order(c.lines), c.order) << c.name;
}

// A page turned a few degrees: each column's lines start further left row by row, by more than
// the gutter from the top to the bottom, and each line's box is as tall as its slope makes it.
TEST(ReadingOrder, ColumnsOfATurnedPage)
{
    for (double lean : {-0.05, -0.03, 0.0, 0.03, 0.05}) {
        std::vector<LineBox> lines;
        std::vector<size_t> left_first, right_then;
        const int rows = 40;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c) {
                const double y = 100 + 28.0 * r, x = 100 + 430.0 * c - lean * y;
                (c ? right_then : left_first).push_back(lines.size());
                lines.push_back({x, y, x + 400, y + 20 + std::abs(lean) * 400});
            }
        std::vector<size_t> order = left_first;
        order.insert(order.end(), right_then.begin(), right_then.end());
        EXPECT_EQ(ocr_rnn::reading_order(lines), order) << "lean " << lean;
    }
}

// Columns of unlike widths: a page's lines put in the line finder's order (top to bottom, side
// by side left first) from columns given one by one; the expected order is column after column
// where the columns are read as such, row by row where they must stay rows.
struct UnlikeCase {
    const char* name;
    std::vector<std::vector<LineBox>> columns; // each top to bottom
    bool read_as_columns;
};

TEST(ReadingOrder, ColumnsOfUnlikeWidths)
{
    auto column = [](double x, double pitch, int rows, std::vector<double> widths, double top = 100) {
        std::vector<LineBox> out;
        for (int r = 0; r < rows; ++r) {
            const double y = top + pitch * r;
            out.push_back({x, y, x + widths[size_t(r) % widths.size()], y + 20});
        }
        return out;
    };
    const std::vector<UnlikeCase> cases = {
        // running text a thousand wide, a sidebar of a third its width set tighter
        {"wide column beside a narrow sidebar",
         {column(100, 28, 12, {1000, 980, 1000, 940, 1000, 610}), column(1160, 24, 14, {300, 280, 300, 220, 290})},
         true},
        // the same sidebar at the left, its rows level with the text's
        {"narrow sidebar at the left",
         {column(100, 28, 10, {300, 270, 300, 250}), column(460, 28, 10, {900, 900, 860, 900, 500})},
         true},
        {"three even columns, short last lines",
         {column(100, 28, 9, {250, 250, 250, 120}), column(400, 28, 9, {250, 240, 250, 250, 90}),
          column(700, 28, 9, {250, 250, 230})},
         true},
        // the first column's two first lines are short (a paragraph's opening words): the rows
        // beside them already belong to the columns below
        {"three columns, the first opens with two short lines",
         {column(100, 28, 9, {90, 60, 250, 250, 240, 250, 250, 250, 250}), column(400, 28, 9, {250, 250, 240}),
          column(700, 28, 9, {150, 250, 250, 230})},
         true},
        // terms of a few letters at the left, their descriptions from one tab stop
        {"table-like band of terms and descriptions",
         {column(100, 28, 10, {120, 60, 180, 90, 150}), column(330, 28, 10, {530, 500, 530, 420})},
         false},
        // two sections of three lines each, too few to show a stripe: rows
        {"few lines side by side",
         {column(100, 28, 3, {1000}), column(1160, 28, 3, {300})},
         false},
    };
    for (const UnlikeCase& c : cases) {
        struct Placed {
            LineBox box;
            size_t column, row;
        };
        std::vector<Placed> placed;
        for (size_t k = 0; k < c.columns.size(); ++k)
            for (size_t r = 0; r < c.columns[k].size(); ++r)
                placed.push_back({c.columns[k][r], k, r});
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.box.y0 < b.box.y0 || (a.box.y0 == b.box.y0 && a.box.x0 < b.box.x0);
        });
        std::vector<LineBox> lines;
        std::vector<size_t> expected;
        for (const Placed& p : placed)
            lines.push_back(p.box);
        for (size_t i = 0; i < placed.size(); ++i)
            expected.push_back(i);
        if (c.read_as_columns)
            std::stable_sort(expected.begin(), expected.end(),
                             [&](size_t a, size_t b) { return placed[a].column < placed[b].column; });
        EXPECT_EQ(ocr_rnn::reading_order(lines), expected) << c.name;
    }
}

} // namespace

namespace {
// A white 1-bit page with black rectangles (x0, y0, x1, y1 inclusive).
struct Rect {
    int x0, y0, x1, y1;
};
common::BasicImage page_with(const std::vector<Rect>& rects, int w = 1200, int h = 500)
{
    common::BasicImage img(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (const Rect& r : rects)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                img.set_pixel(x, y, 1);
    return img;
}
Rect vrule(int x, int y0, int y1) { return {x, y0, x + 1, y1}; }
Rect hrule(int x0, int x1, int y) { return {x0, y, x1, y + 1}; }
} // namespace

struct RowsCase {
    const char* name;
    std::vector<LineBox> lines;
    std::vector<Rect> rules;
    std::vector<std::vector<size_t>> units;
};

// The cells of a ruled table's row are one unit for the reading order; lines beside a table,
// lines of columns ruled apart and a row without rules along it stay units of their own.
TEST(ReadingOrder, CellsOfARuledRowAreOneUnit)
{
    // a table from x 600 to 1100, rows 100-140 and 140-180, cells split at x 800 and 950
    const std::vector<Rect> table = {vrule(600, 100, 180), vrule(800, 100, 180), vrule(950, 100, 180),
                                     vrule(1100, 100, 180), hrule(600, 1100, 100), hrule(600, 1100, 140),
                                     hrule(600, 1100, 180)};
    const std::vector<LineBox> cells = {{610, 110, 700, 130}, {900, 110, 940, 130}, {1040, 110, 1090, 130},
                                        {610, 150, 760, 170}, {880, 150, 940, 170}, {1050, 150, 1090, 170}};
    std::vector<LineBox> with_text = {{100, 108, 500, 128}};
    with_text.insert(with_text.end(), cells.begin(), cells.end());
    const std::vector<RowsCase> cases = {
        {"two rows of three cells", cells, table, {{0, 1, 2}, {3, 4, 5}}},
        // a column's line beside the table: the table's left rule is no rule of its own
        {"a column's line beside the table", with_text, table, {{0}, {1, 2, 3}, {4, 5, 6}}},
        // the same cells between vertical rules alone: columns ruled apart, not a table's rows
        {"vertical rules only", cells,
         {vrule(600, 100, 180), vrule(800, 100, 180), vrule(950, 100, 180), vrule(1100, 100, 180)},
         {{0}, {1}, {2}, {3}, {4}, {5}}},
        {"no rules", cells, {}, {{0}, {1}, {2}, {3}, {4}, {5}}},
    };
    for (const RowsCase& c : cases) {
        const common::BasicImage page = page_with(c.rules);
        EXPECT_EQ(ocr_rnn::ruled_rows(c.lines, page), c.units) << c.name;
    }
}

// A ruled row wider than its column (its last cell beyond the column's lines) read cell by cell
// stands as a third column of its own, and the right column's lines above it come before the
// left column's rest; read as one unit, it keeps its place in its column.
TEST(ReadingOrder, ARuledRowKeepsItsPlaceInItsColumn)
{
    std::vector<LineBox> lines;
    std::vector<size_t> left_column, right_column;
    for (int r = 0; r < 10; ++r) {
        const double y = 100 + 28.0 * r;
        left_column.push_back(lines.size());
        lines.push_back({100, y, 500, y + 20});
        right_column.push_back(lines.size());
        if (r == 5) {
            // the row's cells: within the right column, the last one reaching past its lines
            lines.push_back({570, y, 700, y + 20});
            right_column.push_back(lines.size());
            lines.push_back({800, y, 880, y + 20});
            right_column.push_back(lines.size());
            lines.push_back({1000, y, 1060, y + 20});
        } else
            lines.push_back({560, y, 960, y + 20});
    }
    std::vector<std::vector<size_t>> units;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i == right_column[5])
            units.push_back({i, i + 1, i + 2});
        else if (i < right_column[5] || i > right_column[5] + 2)
            units.push_back({i});
    std::vector<size_t> order = left_column;
    order.insert(order.end(), right_column.begin(), right_column.end());
    EXPECT_EQ(ocr_rnn::reading_order(lines, units), order);
    EXPECT_NE(ocr_rnn::reading_order(lines), order);
}

// A dark band along the picture's left or right edge, cut into pieces a line high, is no line;
// text at the edge, a narrow piece away from it and a wide box at the edge are lines.
TEST(ReadingOrder, PiecesOfAnEdgeBorderAreNoLines)
{
    struct Case {
        const char* name;
        std::vector<Rect> ink;
        LineBox line;
        bool border;
    };
    const std::vector<Case> cases = {
        {"left band", {{0, 0, 14, 499}}, {0, 100, 15, 140}, true},
        {"right band", {{1185, 0, 1199, 499}}, {1185, 100, 1200, 140}, true},
        {"band stopping short of the edge column in the box", {{0, 0, 14, 499}}, {1, 100, 15, 140}, true},
        {"ragged band, edge column ink on most rows", {{0, 0, 10, 119}, {0, 125, 10, 499}}, {0, 100, 11, 140}, true},
        {"band away from the edge", {{40, 0, 54, 499}}, {40, 100, 55, 140}, false},
        {"band piece wider than half its height", {{0, 0, 29, 499}}, {0, 100, 30, 140}, true},
        {"wide line at the edge", {{0, 0, 14, 499}, {20, 100, 300, 140}}, {0, 100, 301, 140}, false},
        {"narrow letter at the edge, edge column white", {{2, 100, 12, 140}}, {2, 100, 13, 140}, false},
        {"short edge mark under half the rows", {{0, 130, 10, 140}}, {0, 100, 11, 140}, false},
    };
    for (const Case& c : cases) {
        const common::BasicImage page = page_with(c.ink);
        EXPECT_EQ(is_edge_border_piece(c.line, page), c.border) << c.name;
    }
}
