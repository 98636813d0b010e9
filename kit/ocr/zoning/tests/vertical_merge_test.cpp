// The vertical merge: a block takes in the block just below it when they read on as one text,
// never when the block below runs on under the column beside it. The horizontal merge: a block
// between two lines of another joins it, a figure's label beside the text around it does not.
// The rows' pieces: a receipt's items and their prices join across the strip's gap, where a long
// name narrows a row's gap too, not where most rows' gaps are narrow or one is a word space,
// and where item names end alike or a table's cells stand far apart, not where a column of
// prose's lines do; labels join their values set flush left at a tab stop where a colon stands
// between them (a value as long as a date and a time where a colon stands in every row), and
// across a narrow gap where most labels end in a colon and the values start at one stop; a row
// standing off level (a sum printed larger) or a value a faint figure shortens in a few rows does
// not part the columns, in many rows it does; fields two to a row join where every right field and
// a left one hold a colon, across a narrow gap too;
// labels set flush right at a stop join their values set flush left at the next across a narrow
// gap, and a label run past its stop or two rows found as one line do not part them; short amounts
// all set flush right join their labels where long labels narrow many rows' gaps, and a pen's loops
// over a few rows' gaps do not part the columns, nor does a block whose box spans the gaps while its
// lines stand on rows of their own; a heading of two rows (a units row under it, a row over it) is
// the heading over its figures, and joins across its narrow gap over a table's rows where it shares
// one row only.
#include "zn_merge.h"

#include "zn_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// A block of text at 300 dpi: `rows` lines of letters `letter` rows high, a line every `step`
// rows from `top`, between x0 and x1 (words of five letters).
struct Text {
    int x0, x1, top, rows, letter, step;
};

constexpr int CHAR_HEIGHT = 20;

// The text's letters as a new block, or appended to block `into`.
void add_block(BlockList& blocks, CBoxList& boxes, const Text& t, int into = -1)
{
    const int k = into >= 0 ? into : blocks.insert(-2);
    ASSERT_GE(k, 0);
    if (into < 0) {
        blocks[k] = stt_block {};
        blocks[k].x0 = blocks[k].y0 = INT16_MAX, blocks[k].x1 = blocks[k].y1 = INT16_MIN;
        blocks[k].flags = zn::BK_TEXT;
    }
    const int width = t.letter * 3 / 5, advance = t.letter * 4 / 5;
    int previous = into >= 0 ? blocks[k].last_child : -1;
    for (int r = 0; r < t.rows; ++r)
        for (int n = 0, x = t.x0; x + width <= t.x1; ++n, x += advance + (n % 5 == 0 ? advance : 0)) {
            const int b = boxes.insert(-2);
            ASSERT_GE(b, 0);
            boxes[b] = stt_cbox {};
            stt_cbox& B = boxes[b];
            const int y = t.top + r * t.step;
            B.x0 = int16_t(x), B.x1 = int16_t(x + width), B.y0 = int16_t(y), B.y1 = int16_t(y + t.letter);
            B.y1_moved = B.y1;
            B.npix = width * t.letter / 2;
            B.block = k, B.next_in_block = -1;
            (previous < 0 ? blocks[k].first_child : boxes[previous].next_in_block) = b;
            blocks[k].last_child = previous = b;
            ++blocks[k].child_count;
            blocks[k].x0 = std::min(blocks[k].x0, B.x0), blocks[k].x1 = std::max(blocks[k].x1, B.x1);
            blocks[k].y0 = std::min(blocks[k].y0, B.y0), blocks[k].y1 = std::max(blocks[k].y1, B.y1);
        }
}

// A page at 300 dpi and its zoning lists.
struct Page {
    stt_segmset settings {};
    stt_param param {};
    BlockList blocks;
    LineList lines;
    CBoxList boxes;

    Page()
    {
        settings.resolution = 300;
        param.settings = &settings;
    }
    int find_lines() { return vek_zn_lines(nullptr, &param, blocks, lines, boxes, nullptr, nullptr); }
    size_t text_blocks() const
    {
        size_t count = 0;
        for (int k = blocks.first; blocks.live(k); k = blocks.next(k))
            count += blocks[k].flags == zn::BK_TEXT && blocks[k].child_count > 0;
        return count;
    }
};

TEST(VerticalMerge, ABlockBelowRunningUnderTheNextColumnStaysApart)
{
    struct Case {
        std::string name;
        std::vector<Text> blocks; // top to bottom
        size_t after; // text blocks after the merge
        int apart; // the top of a block that must be its own; -1 none
    };
    // Two columns of 20-row letters, a line every 30 rows: the left one ends at row 390, the
    // right one at 450.
    const Text left { 100, 640, 100, 10, CHAR_HEIGHT, 30 }, right { 700, 1240, 100, 12, CHAR_HEIGHT, 30 };
    const std::vector<Case> cases = {
        // A footnote in smaller letters across both columns, a line and a half under the right
        // one and far under the left: taking it into the right column would read it, and the
        // right column, before the left one.
        { "a footnote across two columns", { left, right, { 100, 1240, 480, 3, 18, 26 } }, 3, 480 },
        // The same footnote under a single column: nothing beside it, it reads on below it.
        { "a footnote under one column", { { 100, 640, 100, 12, CHAR_HEIGHT, 30 }, { 100, 1240, 480, 3, 18, 26 } }, 1,
            -1 },
        // The next paragraph of the right column, as wide as it, a line and a half under it.
        { "a paragraph under its column", { left, right, { 700, 1240, 480, 3, 18, 26 } }, 2, -1 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        for (const Text& t : c.blocks)
            add_block(blocks, boxes, t);
        ASSERT_EQ(page.find_lines(), 0) << c.name;
        ASSERT_EQ(vek_zn_mergv(nullptr, &page.param, CHAR_HEIGHT, blocks, page.lines, boxes, nullptr, nullptr), 0)
            << c.name;
        bool found = c.apart < 0;
        for (int k = blocks.first; blocks.live(k); k = blocks.next(k))
            found |= blocks[k].flags == zn::BK_TEXT && blocks[k].child_count > 0 && blocks[k].y0 == c.apart;
        EXPECT_EQ(page.text_blocks(), c.after) << c.name;
        EXPECT_TRUE(found) << c.name << ": the block at row " << c.apart << " is its own";
    }
}

TEST(HorizontalMerge, ABlockBetweenTwoLinesJoinsThemAndALabelBesideThemDoesNot)
{
    struct Case {
        std::string name;
        Text second; // the text's second line, in its block
        Text piece; // a block of its own, first on the rows of the text's second line
        size_t after; // text blocks after the merge
    };
    // The text's first line runs across the page. Where the text runs around a figure on its
    // left, its second line stands beside the figure only, from column 700; a justified line's
    // wide space cuts off its last word at the margin, a river of spaces the words after it.
    const Text across { 100, 1240, 100, 1, CHAR_HEIGHT, 30 }, beside { 700, 1240, 130, 2, CHAR_HEIGHT, 30 };
    const Text head { 100, 600, 130, 1, CHAR_HEIGHT, 30 };
    const std::vector<Case> cases = {
        { "a figure's label beside the second line, under the first", beside, { 150, 200, 135, 1, CHAR_HEIGHT, 30 },
            2 },
        { "marks between the lines, under the one and over the other", beside, { 800, 840, 122, 1, 8, 30 }, 1 },
        { "a justified line's last word out at the margin", head, { 1000, 1240, 130, 1, CHAR_HEIGHT, 30 }, 1 },
        { "a ragged paragraph's words a river of spaces cut off", { 100, 600, 130, 4, CHAR_HEIGHT, 30 },
            { 625, 900, 130, 4, CHAR_HEIGHT, 30 }, 1 },
        { "a justified line's first word out at the margin", beside, { 100, 400, 130, 1, CHAR_HEIGHT, 30 }, 1 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        add_block(blocks, boxes, across);
        add_block(blocks, boxes, c.second, blocks.first);
        add_block(blocks, boxes, c.piece);
        ASSERT_EQ(page.find_lines(), 0) << c.name;
        ASSERT_EQ(vek_zn_mergh(nullptr, &page.param, CHAR_HEIGHT, blocks, page.lines, boxes, nullptr, nullptr), 0)
            << c.name;
        EXPECT_EQ(page.text_blocks(), c.after) << c.name;
    }
}

// The page's lines found, the rows' pieces of its two text blocks joined, and how many are left.
void expect_blocks_after_join(Page& page, size_t after, const std::string& name)
{
    ASSERT_EQ(page.find_lines(), 0) << name;
    ASSERT_EQ(page.text_blocks(), 2u) << name;
    ASSERT_EQ(vek_zn_merge_row_pieces(nullptr, &page.param, page.blocks, page.lines, page.boxes, nullptr, nullptr), 0)
        << name;
    EXPECT_EQ(page.text_blocks(), after) << name;
}

// One block of rows from column 100, a row every 30 rows from row 100, row r ending at ends[r].
void add_rows(BlockList& blocks, CBoxList& boxes, const std::vector<int>& ends)
{
    for (size_t r = 0; r < ends.size(); ++r)
        add_block(blocks, boxes, { 100, ends[r], 100 + 30 * int(r), 1, CHAR_HEIGHT, 30 }, r == 0 ? -1 : blocks.first);
}

// The block added last.
int last_block(const BlockList& blocks)
{
    int k = -1;
    for (int n = blocks.first; blocks.live(n); n = blocks.next(n))
        k = n;
    return k;
}

TEST(RowPieces, ItemsJoinTheirPricesAcrossTheGapALongNameNarrows)
{
    struct Case {
        std::string name;
        std::vector<int> ends; // where each item's name ends, a row every 30 rows from row 100
        size_t after; // text blocks after the join
    };
    // Items from column 100, prices of five letters from column 700 (ending at 776), letters 20
    // rows high: a row's gap is three line heights (60) or more, a long name's two (40).
    const std::vector<Case> cases = {
        { "every row's gap wide", { 300, 380, 260, 420, 330, 290 }, 1 },
        { "a long name narrows one row's gap", { 300, 380, 260, 660, 330, 290 }, 1 },
        { "long names narrow half the rows' gaps", { 660, 380, 660, 420, 660, 290 }, 2 },
        { "a name runs on to a word space of its price", { 300, 380, 260, 699, 330, 290 }, 2 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        add_rows(blocks, boxes, c.ends);
        add_block(blocks, boxes, { 700, 776, 100, int(c.ends.size()), CHAR_HEIGHT, 30 });
        expect_blocks_after_join(page, c.after, c.name);
    }
}

TEST(RowPieces, ItemNamesOfLikeLengthsAreNoColumnOfProse)
{
    struct Row {
        int x0, x1; // the item's name, or a quantity's row under it
        bool priced;
    };
    struct Case {
        std::string name;
        std::vector<Row> rows; // a row every 30 rows from row 100
        size_t after; // text blocks after the join
    };
    // Prices of four letters from column 740 (ending at 800), letters 20 rows high: every row's
    // gap three line heights or more. A line of a column of prose starts where its neighbours
    // start and ends about where they end; an item's name ends where it ends.
    const std::vector<Case> cases = {
        { "two names of like lengths, a quantity's row ending as they do",
          { { 100, 420, false }, { 400, 660, true }, { 100, 640, true }, { 100, 380, false }, { 100, 660, true } }, 1 },
        { "a column of prose beside a legend's entries",
          { { 100, 640, false }, { 100, 620, true }, { 100, 650, true }, { 100, 630, false }, { 100, 660, true } }, 2 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        for (size_t r = 0; r < c.rows.size(); ++r)
            add_block(blocks, boxes, { c.rows[r].x0, c.rows[r].x1, 100 + 30 * int(r), 1, CHAR_HEIGHT, 30 },
                      r == 0 ? -1 : blocks.first);
        int k = -1;
        for (size_t r = 0; r < c.rows.size(); ++r) {
            if (!c.rows[r].priced)
                continue;
            add_block(blocks, boxes, { 740, 800, 100 + 30 * int(r), 1, CHAR_HEIGHT, 30 }, k);
            if (k < 0)
                k = last_block(blocks);
        }
        expect_blocks_after_join(page, c.after, c.name);
    }
}

TEST(RowPieces, ATablesRowsJoinTheirLabelsAcrossTheCellsGaps)
{
    struct Case {
        std::string name;
        std::vector<std::vector<std::pair<int, int>>> cells; // each row's pieces right of the labels
        size_t after; // text blocks after the join
    };
    // Labels from column 100 (a row every 30 rows from row 100), letters 20 rows high; right of
    // them an amount's and a tax's column ending at 840, or a column of prose's lines as long.
    const std::vector<int> labels { 300, 240, 240 };
    const std::vector<Case> cases = {
        { "a tax summary's amount and tax cells",
          { { { 420, 560 }, { 780, 840 } }, { { 440, 560 }, { 740, 840 } }, { { 480, 560 }, { 760, 840 } } }, 1 },
        { "a column of prose's lines beside",
          { { { 420, 840 } }, { { 440, 840 } }, { { 430, 840 } } }, 2 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        add_rows(blocks, boxes, labels);
        int k = -1;
        for (size_t r = 0; r < c.cells.size(); ++r)
            for (const auto& [x0, x1] : c.cells[r]) {
                add_block(blocks, boxes, { x0, x1, 100 + 30 * int(r), 1, CHAR_HEIGHT, 30 }, k);
                if (k < 0)
                    k = last_block(blocks);
            }
        expect_blocks_after_join(page, c.after, c.name);
    }
}

// A colon's two dots at column x on the row of letters from `top` (CHAR_HEIGHT high), appended
// to block k.
void add_colon(BlockList& blocks, CBoxList& boxes, int k, int x, int top)
{
    for (const int y : { top + 6, top + CHAR_HEIGHT - 5 }) {
        const int b = boxes.insert(-2);
        ASSERT_GE(b, 0);
        boxes[b] = stt_cbox {};
        stt_cbox& B = boxes[b];
        B.x0 = int16_t(x), B.x1 = int16_t(x + 4), B.y0 = int16_t(y), B.y1 = int16_t(y + 5);
        B.y1_moved = B.y1;
        B.npix = 16;
        B.block = k, B.next_in_block = -1;
        boxes[blocks[k].last_child].next_in_block = b;
        blocks[k].last_child = b;
        ++blocks[k].child_count;
    }
}

TEST(RowPieces, LabelsJoinTheirValuesAtATabStopAfterAColon)
{
    struct Case {
        std::string name;
        std::vector<bool> colons; // a colon before each row's value
        size_t after; // text blocks after the join
        int long_row = -1; // the row whose value is a date and a time, running on to column 800
    };
    // Labels from column 100, ragged; values at a tab stop, column 430, ragged as a narrow
    // column's lines are.
    const std::vector<int> labels { 200, 260, 230, 180 }, values { 470, 560, 520, 610 };
    const std::vector<Case> cases = {
        { "a colon before every value", { true, true, true, true }, 1 },
        { "a colon's dots faded out of one row", { true, false, true, true }, 1 },
        { "no colons: a narrow column beside", { false, false, false, false }, 2 },
        { "a colon in one row of four", { false, true, false, false }, 2 },
        { "a date and a time after its colon, a colon in every row", { true, true, true, true }, 1, 1 },
        { "a date and a time, a colon's dots faded out of one row", { true, false, true, true }, 2, 1 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        add_rows(blocks, boxes, labels);
        int k = -1;
        for (size_t r = 0; r < values.size(); ++r) {
            const int end = int(r) == c.long_row ? 800 : values[r];
            add_block(blocks, boxes, { 430, end, 100 + 30 * int(r), 1, CHAR_HEIGHT, 30 }, k);
            if (k < 0)
                k = last_block(blocks);
            if (c.colons[r])
                add_colon(blocks, boxes, k, 405, 100 + 30 * int(r));
        }
        expect_blocks_after_join(page, c.after, c.name);
    }
}

TEST(RowPieces, ValuesAtAStopJoinTheirLabelsEndingInAColonAcrossANarrowGap)
{
    struct Case {
        std::string name;
        std::vector<bool> colons; // a colon at the end of each row's label
        std::vector<int> starts; // where each row's value starts
        size_t after; // text blocks after the join
        std::vector<bool> opening = {}; // rows whose colon stands apart, opening the value's line
    };
    // Labels from column 100 ending ragged, a colon's dots after each (its line ending 10 columns
    // past the label's letters); values a few letters past the longest label, so that most rows'
    // gaps are under three line heights (letters 20 rows high, a row every 30 rows). A colon set
    // apart from its label stands in the values' block, 14 columns before the value.
    const std::vector<int> labels { 270, 250, 290, 260 }, values { 470, 540, 430, 500 };
    const std::vector<int> at_stop(4, 320), ragged { 310, 290, 340, 300 };
    const std::vector<Case> cases = {
        { "a colon ending every label, the values at a stop", { true, true, true, true }, at_stop, 1 },
        { "a colon's dots faded out of one row", { true, false, true, true }, at_stop, 1 },
        { "no colons: two narrow columns", { false, false, false, false }, at_stop, 2 },
        { "colons, the values starting ragged", { true, true, true, true }, ragged, 2 },
        { "colons opening half the values, the values at a stop", { true, false, true, false }, at_stop, 1,
            { false, true, false, true } },
        { "colons opening half the values, the values ragged", { true, false, true, false }, ragged, 2,
            { false, true, false, true } },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        add_rows(blocks, boxes, labels);
        const int label_block = blocks.first;
        for (size_t r = 0; r < labels.size(); ++r)
            if (c.colons[r])
                add_colon(blocks, boxes, label_block, labels[r] + 6, 100 + 30 * int(r));
        int k = -1;
        for (size_t r = 0; r < values.size(); ++r) {
            add_block(blocks, boxes, { c.starts[r], values[r], 100 + 30 * int(r), 1, CHAR_HEIGHT, 30 }, k);
            if (k < 0)
                k = last_block(blocks);
            if (r < c.opening.size() && c.opening[r])
                add_colon(blocks, boxes, k, c.starts[r] - 14, 100 + 30 * int(r));
        }
        expect_blocks_after_join(page, c.after, c.name);
    }
}

TEST(RowPieces, AFewRowsOffLevelOrShortOfTheValuesEdgeDoNotPartTheColumns)
{
    struct Case {
        std::string name;
        std::vector<int> larger; // rows whose value is printed a third as large again, its foot lower
        std::vector<int> short_ends; // where the value of each row ends (0: at the column's edge, 776)
        size_t after; // text blocks after the join
    };
    // Labels from column 100, ragged; values of three to six letters set flush right at column
    // 776, letters 20 rows high, a row every 30 rows from row 100; every row's gap wide.
    const std::vector<int> labels { 260, 300, 220, 280, 240, 300 }, starts { 700, 684, 716, 700, 668, 700 };
    const std::vector<Case> cases = {
        { "every row level, every value at the edge", {}, { 0, 0, 0, 0, 0, 0 }, 1 },
        { "one row's sum printed larger", { 3 }, { 0, 0, 0, 0, 0, 0 }, 1 },
        { "a third of the rows printed larger", { 1, 4 }, { 0, 0, 0, 0, 0, 0 }, 2 },
        { "a faint figure gone from one value's end", {}, { 0, 744, 0, 0, 0, 0 }, 1 },
        { "values short of the edge in a third of the rows", {}, { 0, 744, 0, 0, 716, 0 }, 2 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        add_rows(blocks, boxes, labels);
        int k = -1;
        for (size_t r = 0; r < labels.size(); ++r) {
            const bool larger = std::find(c.larger.begin(), c.larger.end(), int(r)) != c.larger.end();
            const int end = c.short_ends[r] ? c.short_ends[r] : 776;
            // A larger sum's letters (15 columns wide, 20 apart) end at 775, at the column's edge.
            const int x0 = larger ? 700 : starts[r], x1 = larger ? 790 : end;
            add_block(blocks, boxes, { x0, x1, 100 + 30 * int(r), 1, larger ? 26 : CHAR_HEIGHT, 30 }, k);
            if (k < 0)
                k = last_block(blocks);
        }
        expect_blocks_after_join(page, c.after, c.name);
    }
}

TEST(RowPieces, FieldsTwoToARowJoinWhereEveryRightFieldAndALeftOneHoldAColon)
{
    struct Case {
        std::string name;
        std::vector<bool> right_colons; // a colon after the label of each row's right field
        size_t after; // text blocks after the join
        std::vector<bool> left_colons = { true, true, true }; // a colon between each left label and value
        int shift = 0; // columns the right fields stand further left
    };
    // Left fields "Doc No. : CS0001" from column 100, a colon at 226, their values ragged; right
    // fields "Date: 30/04/2018" from column 560, a colon at 620, ragged, so that they start a
    // column set flush left as a narrow column of prose's lines do. Shifted 120 columns left, the
    // right fields stand two to three line heights from the left ones' ends: a narrow gap.
    const std::vector<int> left_ends { 380, 340, 400 }, right_ends { 760, 700, 730 };
    const std::vector<Case> cases = {
        { "a colon in both fields of every row", { true, true, true }, 1 },
        { "a colon's dots faded out of one right field", { true, false, true }, 2 },
        { "the left colons set apart faded out of two rows", { true, true, true }, 1, { true, false, false } },
        { "no colon in any left piece: a column of fields beside", { true, true, true }, 2, { false, false, false } },
        { "a colon in both fields of every row, a narrow gap", { true, true, true }, 1, { true, true, true }, 120 },
        { "a narrow gap, no colon in any left piece", { true, true, true }, 2, { false, false, false }, 120 },
        { "a narrow gap, a colon faded out of one right field", { true, false, true }, 2, { true, true, true }, 120 },
    };
    for (const Case& c : cases) {
        Page page;
        BlockList& blocks = page.blocks;
        CBoxList& boxes = page.boxes;
        int left = -1, right = -1;
        for (size_t r = 0; r < left_ends.size(); ++r) {
            const int top = 100 + 30 * int(r);
            add_block(blocks, boxes, { 100, 212, top, 1, CHAR_HEIGHT, 30 }, left);
            if (left < 0)
                left = last_block(blocks);
            if (c.left_colons[r])
                add_colon(blocks, boxes, left, 226, top);
            add_block(blocks, boxes, { 244, left_ends[r], top, 1, CHAR_HEIGHT, 30 }, left);
        }
        for (size_t r = 0; r < right_ends.size(); ++r) {
            const int top = 100 + 30 * int(r);
            add_block(blocks, boxes, { 560 - c.shift, 612 - c.shift, top, 1, CHAR_HEIGHT, 30 }, right);
            if (right < 0)
                right = last_block(blocks);
            if (c.right_colons[r])
                add_colon(blocks, boxes, right, 616 - c.shift, top);
            add_block(blocks, boxes, { 636 - c.shift, right_ends[r] - c.shift, top, 1, CHAR_HEIGHT, 30 }, right);
        }
        expect_blocks_after_join(page, c.after, c.name);
    }
}

} // namespace

namespace
{

// One piece of a row: columns x0..x1 on the row from `top`, letters `letter` rows high; a piece
// set flush right ends its last letter at x1, another starts its first at x0.
struct Piece {
    int x0, x1, top, letter = CHAR_HEIGHT;
    bool flush_right = false;
};

// Where add_block's last letter of a row from x0 to x1 ends.
int last_letter_end(int x0, int x1, int letter)
{
    const int width = letter * 3 / 5, advance = letter * 4 / 5;
    int end = x0;
    for (int n = 0, x = x0; x + width <= x1; ++n, x += advance + (n % 5 == 0 ? advance : 0))
        end = x + width;
    return end;
}

// A piece's first column moved right by under two letters so that its last letter ends at x1:
// pieces set flush right end on one column, as a till sets them.
int flush_start(int x0, int x1, int letter)
{
    for (int d = 0; d < 2 * letter; ++d)
        if (last_letter_end(x0 + d, x1, letter) == x1)
            return x0 + d;
    return x0;
}

// A block of pieces on the page.
void add_column(Page& page, const std::vector<Piece>& column)
{
    int k = -1;
    for (const Piece& p : column) {
        add_block(page.blocks, page.boxes, { p.flush_right ? flush_start(p.x0, p.x1, p.letter) : p.x0, p.x1, p.top, 1, p.letter, 30 }, k);
        if (k < 0)
            k = last_block(page.blocks);
    }
}

// Two blocks of pieces, the labels' and the values', and how many text blocks the join leaves.
void expect_pieces_join(const std::vector<Piece>& labels, const std::vector<Piece>& values, size_t after,
                        const std::string& name)
{
    Page page;
    add_column(page, labels);
    add_column(page, values);
    expect_blocks_after_join(page, after, name);
}

// Rows from row 100, a row every 30 rows: each row's piece from starts[r] to ends[r].
std::vector<Piece> rows_of(const std::vector<int>& starts, const std::vector<int>& ends, bool flush_right)
{
    std::vector<Piece> out;
    for (size_t r = 0; r < starts.size(); ++r)
        out.push_back({ starts[r], ends[r], 100 + 30 * int(r), CHAR_HEIGHT, flush_right });
    return out;
}

} // namespace

TEST(RowPieces, LabelsFlushRightAtAStopJoinTheirValuesFlushLeftAtTheNextAcrossANarrowGap)
{
    struct Case {
        std::string name;
        std::vector<int> label_starts, label_ends, value_starts;
        size_t after; // text blocks after the join
    };
    // Five rows, letters 20 rows high; values ragged right, ending at 500..580. The gap between
    // the stops is two line heights (40 columns): narrower than a row's gap in every row.
    const std::vector<int> flush { 400, 400, 400, 400, 400 }, at { 440, 440, 440, 440, 440 };
    const std::vector<Case> cases = {
        { "labels flush right, values flush left", { 180, 300, 260, 330, 220 }, flush, at, 1 },
        { "a label's end a stamp took", { 180, 300, 260, 330, 220 }, { 400, 400, 372, 400, 400 }, at, 1 },
        { "a justified narrow column beside", { 200, 200, 200, 200, 200 }, flush, at, 2 },
        { "labels ragged right", { 100, 100, 100, 100, 100 }, { 400, 330, 372, 300, 385 }, at, 2 },
        { "values starting ragged", { 180, 300, 260, 330, 220 }, flush, { 425, 455, 440, 420, 458 }, 2 },
    };
    for (const Case& c : cases) {
        std::vector<int> value_ends;
        for (size_t r = 0; r < c.value_starts.size(); ++r)
            value_ends.push_back(c.value_starts[r] + 60 + 20 * int(r % 3));
        expect_pieces_join(rows_of(c.label_starts, c.label_ends, true), rows_of(c.value_starts, value_ends, false),
                           c.after, c.name);
    }
}

TEST(RowPieces, ALabelRunningPastItsStopToAWordSpaceOfItsValueDoesNotPartTheColumns)
{
    struct Case {
        std::string name;
        std::vector<int> past; // rows whose label runs on to 470, the value's piece from 480 holding its end
        int pushed_to; // where such a row's right piece starts
        size_t after; // text blocks after the join
    };
    // Labels flush right at 400, values flush right at 640 from 540..600: a row's gap wide. A bold
    // total's label wider than the stop runs on, the zoning cutting it at a space: its last word
    // and the value pushed on stand in the values' block.
    const std::vector<int> label_starts { 180, 300, 100, 330, 220, 260 }, value_starts { 560, 580, 540, 600, 570, 590 };
    const std::vector<Case> cases = {
        { "one bold total's label past its stop", { 2 }, 480, 1 },
        { "labels past their stop in a third of the rows", { 2, 4 }, 480, 2 },
        { "a label running on to a word space of a value standing where the values do", { 2 }, 560, 2 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> labels, values;
        for (size_t r = 0; r < label_starts.size(); ++r) {
            const bool past = std::find(c.past.begin(), c.past.end(), int(r)) != c.past.end();
            const int top = 100 + 30 * int(r);
            labels.push_back({ label_starts[r], past ? c.pushed_to - 10 : 400, top, CHAR_HEIGHT, true });
            values.push_back({ past ? c.pushed_to : value_starts[r], 640, top, CHAR_HEIGHT, true });
        }
        expect_pieces_join(labels, values, c.after, c.name);
    }
}

TEST(RowPieces, TwoRowsFoundAsOneLineAreOneRowOffLevel)
{
    struct Case {
        std::string name;
        std::vector<int> tall; // rows whose label is one line with the next row's, letters over both rows
        size_t after; // text blocks after the join
    };
    // Labels from column 100, values flush right at 776 (a row's gap wide), seven rows; a tall
    // line, its box reaching into the row after next, stands off level with three values beside
    // it, and is one fault.
    const std::vector<int> ends { 260, 300, 220, 280, 240, 300, 250 }, starts { 700, 684, 716, 700, 668, 700, 684 };
    const std::vector<Case> cases = {
        { "two rows as one line", { 3 }, 1 },
        { "two pairs of rows as one line each", { 1, 4 }, 2 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> labels, values;
        for (size_t r = 0; r < ends.size(); ++r) {
            const int top = 100 + 30 * int(r);
            values.push_back({ starts[r], 776, top, CHAR_HEIGHT, true });
            if (std::find(c.tall.begin(), c.tall.end(), int(r) - 1) != c.tall.end())
                continue;
            const bool tall = std::find(c.tall.begin(), c.tall.end(), int(r)) != c.tall.end();
            labels.push_back({ 100, ends[r], top, tall ? 62 : CHAR_HEIGHT });
        }
        expect_pieces_join(labels, values, c.after, c.name);
    }
}

TEST(RowPieces, AColumnsHeadingOverItsFiguresDoesNotPartTheTablesRows)
{
    struct Case {
        std::string name;
        std::vector<int> label_ends; // each row's left piece from column 100
        std::vector<std::pair<int, int>> cells; // each row's right piece, set flush right
        size_t after; // text blocks after the join
    };
    // A tax summary's two rows, letters 20 rows high: "Tax % Amt(RM)" over "SR 6 197.10" on the
    // left, "Tax(RM)" over "11.83" on the right; a row's gap is wide from three line heights (60).
    const std::vector<Case> cases = {
        { "a heading wider than its figure, flush right over it", { 688, 660 }, { { 740, 900 }, { 800, 900 } }, 1 },
        { "a heading ending short of its figure's edge", { 688, 660 }, { { 740, 860 }, { 800, 900 } }, 2 },
        { "a long label narrowing the last row's gap", { 600, 790 }, { { 800, 900 }, { 800, 900 } }, 2 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> labels, cells;
        for (size_t r = 0; r < c.label_ends.size(); ++r) {
            const int top = 100 + 30 * int(r);
            labels.push_back({ 100, c.label_ends[r], top });
            cells.push_back({ c.cells[r].first, c.cells[r].second, top, CHAR_HEIGHT, true });
        }
        expect_pieces_join(labels, cells, c.after, c.name);
    }
}

TEST(RowPieces, ATablesCellsSetFlushRightJoinAcrossTheGapsNamesAndCodesNarrow)
{
    struct Case {
        std::string name;
        bool codes; // a code's row of cells under each name, or a column of prose's lines
        std::vector<int> right_ends; // where each row's right piece ends
        size_t after; // text blocks after the join
    };
    // Eight rows from row 100, a row every 26 rows, letters 20 rows high. An item's row: its name
    // from column 100 and its unit ending at 590; its code's row below: the code from 100, the
    // quantity ending at 380 and the price at 590, six line heights apart. Right of them a tax
    // code on the item's row, an amount on the code's row: one or two line heights from the
    // left pieces in every row, as a till's close columns stand.
    const std::vector<int> flush(8, 680), ragged { 680, 640, 660, 700, 650, 690, 645, 670 };
    const std::vector<Case> cases = {
        { "items and their codes' rows", true, flush, 1 },
        { "a column of prose beside a narrow column set flush right", false, flush, 2 },
        { "items and their codes' rows beside pieces ending ragged", true, ragged, 2 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> left, right;
        for (int r = 0; r < 8; ++r) {
            const int top = 100 + 26 * r;
            const bool code = c.codes && r % 2 == 1;
            if (code) {
                left.push_back({ 100, 240, top });
                left.push_back({ 360, 380, top, CHAR_HEIGHT, true });
                left.push_back({ 520, 590, top, CHAR_HEIGHT, true });
            } else if (c.codes) {
                left.push_back({ 100, 530, top });
                left.push_back({ 560, 590, top, CHAR_HEIGHT, true });
            } else {
                left.push_back({ 100, 590, top, CHAR_HEIGHT, true });
            }
            right.push_back({ code ? c.right_ends[r] - 60 : c.right_ends[r] - 28, c.right_ends[r], top, CHAR_HEIGHT, true });
        }
        expect_pieces_join(left, right, c.after, c.name);
    }
}

TEST(RowPieces, ACellLeftAloneInItsRowJoinsWhereTheRowsJoinedCellsEnd)
{
    struct Case {
        std::string name;
        int lone_end; // where the cell left alone in its row ends
        size_t after; // text blocks after the join
    };
    // Six rows from row 100, a row every 30 rows, letters 20 rows high, their cells already one
    // line each: a code from column 100, a quantity and a price ending at 560, an amount ending
    // at 760. The fourth row's code stands alone in that block, its price in a block of its own.
    const std::vector<Case> cases = {
        { "the price ends where the others do", 560, 1 },
        { "the piece ends where no cell does", 610, 2 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> rows, lone;
        for (int r = 0; r < 6; ++r) {
            const int top = 100 + 30 * r;
            rows.push_back({ 100, 240, top });
            if (r == 3) {
                lone.push_back({ 450, c.lone_end, top, CHAR_HEIGHT, true });
                continue;
            }
            rows.push_back({ 450, 560, top, CHAR_HEIGHT, true });
            rows.push_back({ 680, 760, top, CHAR_HEIGHT, true });
        }
        expect_pieces_join(rows, lone, c.after, c.name);
    }
}

TEST(RowPieces, AnItemPairingOnOneRowOnlyIsCarriedByItsTablesRows)
{
    struct Case {
        std::string name;
        int others; // the table's other items: two above the lone one and the rest below
        int qty_end, price_end; // where the other items' quantities and prices end
        size_t after; // text blocks after the join
    };
    // Items from row 100, one every 60 rows, each a name on two rows 26 rows apart, letters 20
    // rows high; on its first row a quantity ending at qty_end, a price at price_end and an
    // amount at 720, set flush right, each item's row already one line. The lone item's name and
    // quantity stand in that block, its price and amount in a block of their own, two and a half
    // line heights past the quantity: a narrow gap on the one row the blocks share.
    const std::vector<Case> cases = {
        { "the table's rows part at the lone row's gap", 4, 460, 570, 1 },
        { "the table's rows part at other columns", 4, 370, 660, 2 },
        { "one other item at its columns", 1, 460, 570, 2 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> table, lone;
        const int lone_item = std::min(2, c.others);
        for (int i = 0; i <= c.others; ++i) {
            const int top = 100 + 60 * i;
            table.push_back({ 100, 300, top });
            table.push_back({ 100, 260, top + 26 });
            if (i == lone_item) {
                table.push_back({ 420, 460, top, CHAR_HEIGHT, true });
                lone.push_back({ 500, 570, top, CHAR_HEIGHT, true });
                lone.push_back({ 640, 720, top, CHAR_HEIGHT, true });
                continue;
            }
            table.push_back({ c.qty_end - 40, c.qty_end, top, CHAR_HEIGHT, true });
            table.push_back({ c.price_end - 70, c.price_end, top, CHAR_HEIGHT, true });
            table.push_back({ 640, 720, top, CHAR_HEIGHT, true });
        }
        expect_pieces_join(table, lone, c.after, c.name);
    }
}

TEST(RowPieces, AmountsFlushRightJoinTheirLabelsWhereLongLabelsNarrowManyRowsGaps)
{
    struct Case {
        std::string name;
        std::vector<int> label_ends; // each row's label from column 100
        std::vector<int> amount_ends; // each row's amount, five letters set flush right
        int larger = -1; // the row whose sum is printed a third as large again
        size_t after; // text blocks after the join
    };
    // Five totals, letters 20 rows high, a row every 30 rows. The amounts start about 620, a row's
    // gap wide from three line heights (60 columns); a till's labels cut short of their amounts end
    // at 592 in two of the rows, a gap of under two line heights.
    const std::vector<int> flush(5, 700), ragged { 700, 660, 700, 676, 700 };
    const std::vector<int> long_labels { 595, 300, 260, 340, 600 }, one_long { 595, 300, 260, 340, 380 };
    const std::vector<Case> cases = {
        { "two long labels of five, amounts flush right", long_labels, flush, -1, 1 },
        { "two long labels, a sum printed larger", long_labels, flush, 3, 1 },
        { "two long labels, amounts ending ragged", long_labels, ragged, -1, 2 },
        { "one long label of five, amounts ending ragged", one_long, ragged, -1, 1 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> labels, amounts;
        for (size_t r = 0; r < c.label_ends.size(); ++r) {
            const int top = 100 + 30 * int(r);
            const bool larger = int(r) == c.larger;
            labels.push_back({ 100, c.label_ends[r], top });
            amounts.push_back({ c.amount_ends[r] - (larger ? 104 : 80), c.amount_ends[r], top,
                                larger ? 26 : CHAR_HEIGHT, true });
        }
        expect_pieces_join(labels, amounts, c.after, c.name);
    }
}

TEST(RowPieces, APensMarkBetweenARowsPiecesDoesNotPartTheColumns)
{
    struct Case {
        std::string name;
        std::vector<int> marked; // rows with a mark found as text between the label and its amount
        bool joined; // whether the labels and the amounts end as one block
    };
    // Labels from column 100, ragged; amounts set flush right at 776 (a row's gap wide), six rows;
    // a pen's loops over a row's gap, columns 420..520, taller than the letters, are a block of
    // text of their own.
    const std::vector<int> labels { 260, 300, 220, 280, 240, 300 }, starts { 700, 684, 716, 700, 668, 700 };
    const std::vector<Case> cases = {
        { "no mark", {}, true },
        { "a mark in one row", { 0 }, true },
        { "marks in a third of the rows", { 0, 3 }, false },
    };
    const std::vector<Piece> label_pieces = rows_of(std::vector<int>(labels.size(), 100), labels, false);
    const std::vector<Piece> amounts = rows_of(starts, std::vector<int>(starts.size(), 776), false);
    for (const Case& c : cases) {
        Page page;
        add_column(page, label_pieces);
        add_column(page, amounts);
        for (int r : c.marked)
            add_block(page.blocks, page.boxes, { 420, 520, 92 + 30 * r, 1, 36, 30 });
        ASSERT_EQ(page.find_lines(), 0) << c.name;
        ASSERT_EQ(vek_zn_merge_row_pieces(nullptr, &page.param, page.blocks, page.lines, page.boxes, nullptr, nullptr), 0)
            << c.name;
        bool joined = false;
        for (int n = page.blocks.first; page.blocks.live(n); n = page.blocks.next(n))
            joined |= page.blocks[n].flags == zn::BK_TEXT && page.blocks[n].x0 == 100 && page.blocks[n].x1 == 776;
        EXPECT_EQ(joined, c.joined) << c.name;
    }
}

TEST(RowPieces, ABlockSpanningTheGapWithItsLinesOnOtherRowsDoesNotPartThem)
{
    struct Case {
        std::string name;
        bool names; // the items' names, a block of their own, on rows between the codes' rows
        std::vector<int> marked; // items whose code's row has a pen's loops over its gap, in the names' block
        bool joined; // whether the codes and the amounts end as one block
    };
    // Five items of two rows, a row every 30 rows from row 100: the name from column 100 to 560,
    // then the code from 100 to 300 beside its amount set flush right at 776, its start ragged.
    // The loops, columns 420..520, are taller than the letters.
    const std::vector<Case> cases = {
        { "nothing between", false, {}, true },
        { "the names' box over the gaps", true, {}, true },
        { "the names' block with loops over two gaps", true, { 0, 2 }, false },
    };
    const std::vector<int> starts { 700, 684, 716, 668, 700 };
    for (const Case& c : cases) {
        Page page;
        std::vector<Piece> names, codes, amounts;
        for (int r = 0; r < 5; ++r) {
            const int top = 100 + 60 * r;
            names.push_back({ 100, 560, top });
            if (std::find(c.marked.begin(), c.marked.end(), r) != c.marked.end())
                names.push_back({ 420, 520, top + 22, 36 });
            codes.push_back({ 100, 300, top + 30 });
            amounts.push_back({ starts[size_t(r)], 776, top + 30, CHAR_HEIGHT, true });
        }
        add_column(page, codes);
        add_column(page, amounts);
        if (c.names)
            add_column(page, names);
        ASSERT_EQ(page.find_lines(), 0) << c.name;
        ASSERT_EQ(vek_zn_merge_row_pieces(nullptr, &page.param, page.blocks, page.lines, page.boxes, nullptr, nullptr), 0)
            << c.name;
        bool joined = false;
        for (int n = page.blocks.first; page.blocks.live(n); n = page.blocks.next(n))
            joined |= page.blocks[n].flags == zn::BK_TEXT && page.blocks[n].x0 == 100 && page.blocks[n].y0 == 130
                && page.blocks[n].x1 == 776;
        EXPECT_EQ(joined, c.joined) << c.name;
    }
}

TEST(RowPieces, AHeadingOfTwoRowsIsTheHeadingOverItsFigures)
{
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> left, right; // each row's pieces, three rows from row 100
        size_t after; // text blocks after the join
    };
    // Letters 20 rows high, a row every 30 rows: a heading's row, a row over or under it, and an
    // item's row whose figures are set flush right; a row's gap is wide from 60 columns. The
    // heading's own row is narrow ("Item Qty S/Price" a line height or two from "Amount Tax").
    const std::vector<Case> cases = {
        { "a row over the heading (\"(GST)\" over \"Amount\")", { { 500, 590 }, { 100, 640 }, { 100, 580 } },
            { { 720, 800 }, { 680, 900 }, { 740, 900 } }, 1 },
        { "a units row under the heading (\"Amount\" over \"(RM)\")", { { 100, 720 }, { 560, 620 }, { 100, 580 } },
            { { 760, 900 }, { 800, 870 }, { 800, 900 } }, 1 },
        { "a second row's piece beside the heading's, not under it", { { 100, 720 }, { 460, 540 }, { 100, 580 } },
            { { 760, 900 }, { 640, 720 }, { 800, 900 } }, 2 },
        { "the figures ending short of the heading's edge", { { 500, 590 }, { 100, 640 }, { 100, 580 } },
            { { 720, 800 }, { 680, 900 }, { 740, 860 } }, 2 },
    };
    for (const Case& c : cases) {
        std::vector<Piece> left, right;
        for (size_t r = 0; r < c.left.size(); ++r) {
            const int top = 100 + 30 * int(r);
            left.push_back({ c.left[r].first, c.left[r].second, top });
            right.push_back({ c.right[r].first, c.right[r].second, top, CHAR_HEIGHT, true });
        }
        expect_pieces_join(left, right, c.after, c.name);
    }
}

TEST(RowPieces, AHeadingOfTwoRowsSharingOneRowJoinsOverItsTablesRows)
{
    struct Case {
        std::string name;
        std::vector<Piece> left, right, table; // the heading's two blocks and the table's rows under them
        bool joined; // whether the heading's pieces end as one block from column 100 to 620
        int top = 100; // the heading's blocks' top row
    };
    // Letters 20 rows high. "DESC QTY PRICE AMOUNT" and "TAXCODE" on row 100, two and a half line
    // heights apart; or a fields block ending in "Description" beside "Qty Price Amount", ending
    // out past its figures. The table's rows from row 190, a row every 30 rows.
    const Piece heading { 100, 460, 100 }, taxcode { 510, 620, 100 };
    const std::vector<Piece> items { { 110, 500, 190 }, { 140, 570, 220 }, { 110, 480, 250 }, { 140, 570, 280 } };
    const std::vector<Piece> gutter { { 110, 420, 190 }, { 140, 400, 220 }, { 110, 420, 250 }, { 140, 410, 280 } };
    const std::vector<Case> cases = {
        { "a units row under the heading, the table's rows under it", { heading, { 300, 460, 130 } }, { taxcode },
            items, true },
        { "a heading of one row", { heading }, { taxcode }, items, false },
        { "a second row starting where the heading starts", { heading, { 100, 300, 130 } }, { taxcode }, items,
            false },
        { "the rows under it standing clear of the right piece", { heading, { 300, 460, 130 } }, { taxcode },
            gutter, false },
        { "the units row under the right piece, the left the last line of a block above",
            { { 100, 260, 70 }, { 100, 260, 100 } },
            { { 300, 620, 100 }, { 420, 590, 130 }, { 100, 590, 170 } }, {}, true, 70 },
    };
    for (const Case& c : cases) {
        Page page;
        add_column(page, c.left);
        add_column(page, c.right);
        if (!c.table.empty())
            add_column(page, c.table);
        ASSERT_EQ(page.find_lines(), 0) << c.name;
        ASSERT_EQ(vek_zn_merge_row_pieces(nullptr, &page.param, page.blocks, page.lines, page.boxes, nullptr, nullptr), 0)
            << c.name;
        bool joined = false;
        for (int n = page.blocks.first; page.blocks.live(n); n = page.blocks.next(n))
            joined |= page.blocks[n].flags == zn::BK_TEXT && page.blocks[n].x0 == 100 && page.blocks[n].y0 == c.top
                && page.blocks[n].x1 >= 600;

        EXPECT_EQ(joined, c.joined) << c.name;
    }
}
