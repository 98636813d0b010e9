// Groups of leaves that the borderless-table search proposes: columns of prose must be told from
// tables, or their lines come out interleaved row by row; and the search over a region's blocks.
#include "zn_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Leaf {
    int x0, y0, x1, y1;
};

struct Case {
    std::string name;
    std::vector<Leaf> leaves;
    bool prose;
};

constexpr int CHAR_HEIGHT = 24;

std::vector<Leaf> column(int x0, int x1, const std::vector<std::pair<int, int>>& rows)
{
    std::vector<Leaf> out;
    for (auto [y0, y1] : rows)
        out.push_back({x0, y0, x1, y1});
    return out;
}

std::vector<Leaf> join(std::initializer_list<std::vector<Leaf>> parts)
{
    std::vector<Leaf> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ProseColumns, ColumnsOfProseAndTables)
{
    const std::vector<Case> cases = {
        // Three columns on one line grid: every paragraph starts level with a one-line leaf (a
        // list item's first line, a heading) of the next column, never with a paragraph.
        {"paragraphs level only with one-line leaves",
         join({column(100, 400, {{100, 250}, {280, 430}, {460, 610}}),
               column(500, 650, {{100, 130}, {280, 310}, {460, 490}}),
               column(500, 800, {{160, 250}, {340, 430}, {520, 610}}),
               column(900, 1100, {{160, 190}, {340, 370}, {520, 550}})}),
         true},
        // Paragraphs that start wherever the text before them ended; one pair meets level.
        {"staggered paragraphs",
         join({column(100, 400, {{100, 250}, {280, 520}, {550, 700}}),
               column(500, 800, {{100, 190}, {220, 430}, {460, 700}}),
               column(900, 1200, {{130, 340}, {370, 580}, {610, 700}})}),
         true},
        // A table whose cells are paragraphs: its rows meet level across the columns.
        {"rows of paragraph cells",
         join({column(100, 400, {{100, 190}, {250, 340}, {400, 490}}),
               column(500, 800, {{100, 190}, {250, 340}, {400, 490}}),
               column(900, 1200, {{100, 190}, {250, 340}, {400, 490}})}),
         false},
        // A table of one-line cells: no paragraphs at all.
        {"one-line cells",
         join({column(100, 300, {{100, 130}, {160, 190}, {220, 250}, {280, 310}}),
               column(400, 600, {{100, 130}, {160, 190}, {220, 250}, {280, 310}})}),
         false},
        // A receipt: its items stacked into blocks as large as paragraphs, each line's amount a
        // narrow leaf on the right, kept to the items' rows.
        {"items joined into paragraphs, amounts beside their rows",
         join({column(100, 600, {{100, 330}, {360, 520}}),
               column(900, 1000, {{100, 130}, {200, 230}, {300, 330}, {360, 390}, {490, 520}})}),
         false},
        // The same amounts beside prose: a narrow leaf level with its first line alone (a heading
        // of the next column), or narrow leaves on its left (a list's numbers), leave it prose.
        {"one narrow leaf level with a paragraph",
         join({column(100, 600, {{100, 330}, {360, 520}}), column(900, 1000, {{100, 130}, {360, 390}})}), true},
        {"narrow leaves left of the paragraphs",
         join({column(200, 700, {{100, 330}, {360, 520}}),
               column(100, 150, {{100, 130}, {200, 230}, {300, 330}, {360, 390}, {490, 520}})}),
         true},
        // Paragraphs beside many short cells: the paragraphs do not hold two thirds of the area.
        {"a few paragraphs among many cells",
         join({column(100, 400, {{100, 190}}),
               column(500, 700, {{100, 130}, {160, 190}, {220, 250}, {280, 310}, {340, 370}, {400, 430}}),
               column(800, 1000, {{100, 130}, {160, 190}, {220, 250}, {280, 310}, {340, 370}, {400, 430}}),
               column(1100, 1300, {{100, 130}, {160, 190}, {220, 250}, {280, 310}, {340, 370}, {400, 430}})}),
         false},
    };
    for (const Case& c : cases) {
        BlockList blocks;
        std::vector<int> members;
        for (const Leaf& l : c.leaves) {
            const int b = blocks.insert(blocks.last);
            ASSERT_GE(b, 0);
            blocks[b] = stt_block{};
            blocks[b].x0 = int16_t(l.x0), blocks[b].y0 = int16_t(l.y0);
            blocks[b].x1 = int16_t(l.x1), blocks[b].y1 = int16_t(l.y1);
            zn::char_height(blocks[b]) = CHAR_HEIGHT;
            blocks[b].flags = BLOCK_TEXT;
            members.push_back(b);
        }
        EXPECT_EQ(vek_zn_mergt_prose_columns(blocks, members), c.prose) << c.name;
    }
}

// Pieces of justified lines (fixed-pitch text cut at its stretched spaces) against tables.
TEST(CutLines, PiecesOfLinesAndTables)
{
    const std::vector<Case> cases = {
        // A list item's first line cut in four at its spaces, the lines below in two pieces whose
        // left piece runs on under the first line's gaps, the item's last line whole.
        {"pieces of justified lines",
         {{250, 100, 310, 130}, {390, 100, 500, 130}, {580, 100, 770, 130}, {840, 100, 1060, 300},
          {250, 160, 740, 300}, {250, 330, 540, 360}, {580, 330, 770, 360}},
         true},
        // Four columns of one-line cells under a title across the whole table: only the title
        // spans the gutters.
        {"table under a title",
         join({{{100, 40, 1000, 70}},
               column(100, 250, {{100, 130}, {160, 190}, {220, 250}, {280, 310}}),
               column(350, 500, {{100, 130}, {160, 190}, {220, 250}, {280, 310}}),
               column(600, 750, {{100, 130}, {160, 190}, {220, 250}, {280, 310}}),
               column(850, 1000, {{100, 130}, {160, 190}, {220, 250}, {280, 310}})}),
         false},
        // Ragged left-aligned cells: a long cell reaches into its column's gutter, not across it.
        {"ragged table",
         join({column(100, 200, {{100, 130}, {220, 250}}), column(100, 330, {{160, 190}, {280, 310}}),
               column(400, 500, {{100, 130}, {160, 190}, {220, 250}, {280, 310}}),
               column(600, 700, {{100, 130}, {160, 190}, {220, 250}, {280, 310}})}),
         false},
        // Cells merged across two columns on two rows: one member spans each of those gaps.
        {"table with merged cells",
         join({column(100, 250, {{100, 130}, {160, 190}, {220, 250}, {280, 310}, {340, 370}}),
               {{350, 100, 750, 130}, {350, 220, 750, 250}},
               column(350, 500, {{160, 190}, {280, 310}, {340, 370}}),
               column(600, 750, {{160, 190}, {280, 310}, {340, 370}}),
               column(850, 1000, {{100, 130}, {160, 190}, {220, 250}, {280, 310}, {340, 370}})}),
         false},
    };
    for (const Case& c : cases) {
        BlockList blocks;
        std::vector<int> members;
        for (const Leaf& l : c.leaves) {
            const int b = blocks.insert(blocks.last);
            ASSERT_GE(b, 0);
            blocks[b] = stt_block{};
            blocks[b].x0 = int16_t(l.x0), blocks[b].y0 = int16_t(l.y0);
            blocks[b].x1 = int16_t(l.x1), blocks[b].y1 = int16_t(l.y1);
            zn::char_height(blocks[b]) = CHAR_HEIGHT;
            blocks[b].flags = BLOCK_TEXT;
            members.push_back(b);
        }
        EXPECT_EQ(vek_zn_mergt_cut_lines(blocks, members), c.prose) << c.name;
        const std::vector<int> pieces = vek_zn_mergt_line_pieces(blocks, members);
        if (c.prose) {
            // The column on the right of the first line and the rest are one text.
            ASSERT_EQ(pieces.size(), members.size()) << c.name;
            for (size_t i = 1; i < pieces.size(); ++i)
                EXPECT_EQ(pieces[i], pieces[0]) << c.name << ": member " << i;
        } else {
            EXPECT_TRUE(pieces.empty()) << c.name;
        }
    }
}

// Blocks side by side joined as pieces of the same lines, or kept apart as the columns of a page.
TEST(CutLines, PiecesAreJoinedAndColumnsCutAtTheirParagraphsAreNot)
{
    struct Join {
        std::string name;
        std::vector<Leaf> leaves;
        int joined;
    };
    const std::vector<Join> cases = {
        // A river of white down two lines of a paragraph, whole lines above and below it.
        {"a river in a paragraph", {{100, 100, 960, 130}, {100, 160, 500, 250}, {560, 160, 960, 250}, {100, 280, 960, 310}},
         1},
        // A short paragraph at a column's foot, cut at its spaces; its paragraph's line above.
        {"a short paragraph at a column's foot", {{100, 100, 960, 130}, {100, 160, 500, 190}, {560, 160, 960, 190}}, 1},
        // A river in the left column of two, its paragraph's line below it whole: the text above
        // ends near the river's left side, but the right column starts far from its right side.
        {"a river beside the next column",
         {{100, 100, 290, 150}, {580, 100, 900, 150}, {100, 160, 300, 250}, {450, 160, 520, 250},
          {100, 280, 520, 310}, {580, 160, 900, 310}},
         1},
        // A table of one-line cells under its title: the cells of the row under the title are
        // joined as a line's pieces, though the gaps between its columns run on to the next row
        // (one-line blocks are no column's text).
        {"rows of one-line cells under a title",
         {{100, 40, 960, 70}, {100, 100, 300, 130}, {450, 100, 600, 130}, {750, 100, 960, 130},
          {100, 160, 300, 190}, {450, 160, 600, 190}, {750, 160, 960, 190}},
         2},
        // Two columns cut into blocks a few lines high at their paragraphs, the footnote across
        // both below them: the gutter (over three character heights) runs on above the last blocks.
        {"columns in paragraphs over a footnote",
         join({column(100, 500, {{100, 200}, {230, 330}}), column(580, 960, {{100, 200}, {230, 330}}),
               {{100, 360, 960, 390}}}),
         0},
        // The same under a heading across both columns: the gutter runs on below the first blocks.
        {"columns in paragraphs under a heading",
         join({{{100, 40, 960, 80}}, column(100, 500, {{100, 200}, {230, 330}}),
               column(580, 960, {{100, 200}, {230, 330}})}),
         0},
        // The first lines of two columns cut off their columns' blocks under a heading across
        // both (a page scanned at half its resolution): a word of the left column's first line and
        // the right column's first two lines, the heading within three character heights above
        // them. The columns' blocks run on below them, beside them from their first line: no
        // short paragraph at a column's foot.
        {"columns' first lines under a heading",
         {{300, 40, 700, 80}, {350, 140, 420, 165}, {580, 135, 900, 200}, {100, 140, 500, 440}, {580, 170, 960, 440}},
         0},
        // Justified fixed-pitch text whose stretched spaces line up down the page in a river two
        // cells wide, narrower than a page's gutter: its pieces are joined, the line below whole.
        {"a fixed-pitch river running on",
         join({column(100, 500, {{40, 130}, {160, 250}}), column(540, 960, {{40, 130}, {160, 250}}),
               {{100, 280, 960, 310}}}),
         1},
    };
    for (const Join& c : cases) {
        BlockList blocks;
        for (const Leaf& l : c.leaves) {
            const int b = blocks.insert(-2);
            ASSERT_GE(b, 0);
            blocks[b] = stt_block{};
            blocks[b].x0 = int16_t(l.x0), blocks[b].y0 = int16_t(l.y0);
            blocks[b].x1 = int16_t(l.x1), blocks[b].y1 = int16_t(l.y1);
            zn::char_height(blocks[b]) = CHAR_HEIGHT;
            blocks[b].flags = zn::BK_TEXT;
            blocks[b].parent = -1;
            blocks[b].first_child = blocks[b].last_child = -1;
            blocks[b].child_count = 6;
        }
        CBoxList boxes;
        EXPECT_EQ(vek_zn_join_cut_lines(blocks, boxes), c.joined) << c.name;
    }
}

// A grid of one-line cells, `columns` across and `rows` down, 300 columns and 60 rows apart.
std::vector<Leaf> grid(int columns, int rows)
{
    std::vector<Leaf> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            out.push_back({100 + 300 * c, 100 + 60 * r, 250 + 300 * c + 20 * ((r + c) % 3), 130 + 60 * r});
    return out;
}

// The whole step over a region's text blocks: a grid becomes one borderless table holding its
// leaves and the rules within it; anything else is left as it was, every group given up.
TEST(BorderlessTables, GridsBecomeTablesAndEverythingElseIsLeftFree)
{
    struct Step {
        std::string name;
        std::vector<Leaf> leaves;
        int tableMembers; // 0: no table
    };
    const std::vector<Step> cases = {
        {"four columns of eight rows", grid(4, 8), 32},
        {"five columns of twelve rows", grid(5, 12), 60},
        {"rows of paragraph cells",
         join({column(100, 400, {{100, 190}, {250, 340}, {400, 490}}),
               column(500, 800, {{100, 190}, {250, 340}, {400, 490}}),
               column(900, 1200, {{100, 190}, {250, 340}, {400, 490}})}),
         9},
        {"two columns of three rows", grid(2, 3), 0},
        // A receipt's prices stacked nearer each other than their items, a currency sign beside one.
        {"one column of amounts",
         join({column(600, 700, {{100, 130}, {160, 190}, {220, 250}, {280, 310}, {340, 370}, {400, 430},
                                 {460, 490}, {520, 550}, {580, 610}, {640, 670}, {700, 730}, {760, 790}}),
               column(500, 540, {{700, 730}})}),
         0},
        {"staggered paragraphs",
         join({column(100, 400, {{100, 250}, {280, 520}, {550, 700}}),
               column(500, 800, {{100, 190}, {220, 430}, {460, 700}}),
               column(900, 1200, {{130, 340}, {370, 580}, {610, 700}})}),
         0},
        // A receipt's column of amounts, its items table's amounts and tax codes at the top, then
        // its totals' amounts down to the change, each alone on its row in the group.
        {"amounts running on below a table's last two columns",
         join({column(600, 700, {{100, 130}, {190, 220}, {280, 310}, {370, 400}, {430, 460}, {490, 520},
                                 {550, 580}, {610, 640}, {670, 700}, {730, 760}}),
               column(750, 790, {{100, 130}, {190, 220}, {280, 310}})}),
         0},
    };
    for (const Step& c : cases) {
        std::vector<Leaf> leaves = c.leaves;
        std::stable_sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.y0 < b.y0; });
        BlockList blocks;
        for (const Leaf& l : leaves) {
            const int b = blocks.insert(-2);
            ASSERT_GE(b, 0);
            blocks[b] = stt_block{};
            blocks[b].x0 = int16_t(l.x0), blocks[b].y0 = int16_t(l.y0);
            blocks[b].x1 = int16_t(l.x1), blocks[b].y1 = int16_t(l.y1);
            zn::char_height(blocks[b]) = CHAR_HEIGHT;
            blocks[b].flags = zn::BK_TEXT;
            blocks[b].child_count = 6 * ((l.y1 - l.y0 + 10) / 30); // six boxes a line
        }
        // A rule across the middle of the region, and one far below it.
        TbarList hbars, vbars;
        const int inside = hbars.insert(-2), below = hbars.insert(-2);
        hbars[inside] = tbar{}, hbars[below] = tbar{};
        hbars[inside].start = 120, hbars[inside].end = 700, hbars[inside].position = 215;
        hbars[below].start = 120, hbars[below].end = 700, hbars[below].position = 3000;
        CBoxList boxes;
        ASSERT_EQ(vek_zn_mergt(nullptr, nullptr, 0, blocks, hbars, vbars, boxes), 0) << c.name;
        int table = -1, leftFree = 0, groups = 0;
        for (int b = blocks.first; blocks.live(b); b = blocks.next(b)) {
            if (blocks[b].flags == zn::BK_BORDERLESS) {
                EXPECT_EQ(table, -1) << c.name << ": one table";
                table = b;
            } else if (blocks[b].flags == zn::BK_GROUP) {
                ++groups;
            } else if (blocks[b].parent == -1) {
                ++leftFree;
            }
        }
        EXPECT_EQ(groups, 0) << c.name;
        if (c.tableMembers == 0) {
            EXPECT_EQ(table, -1) << c.name;
            EXPECT_EQ(leftFree, int(leaves.size())) << c.name;
            EXPECT_EQ(hbars[inside].table, -1) << c.name;
            continue;
        }
        ASSERT_GE(table, 0) << c.name;
        EXPECT_EQ(blocks[table].child_count, c.tableMembers) << c.name;
        EXPECT_EQ(leftFree, 0) << c.name;
        int members = 0;
        for (int m = blocks[table].first_child; blocks.live(m) && members <= c.tableMembers; m = blocks[m].next_member) {
            EXPECT_EQ(blocks[m].parent, table) << c.name;
            ++members;
        }
        EXPECT_EQ(members, c.tableMembers) << c.name;
        EXPECT_EQ(hbars[inside].table, table) << c.name;
        EXPECT_EQ(hbars[below].table, -1) << c.name;
    }
}

// One text block of a ledger case.
struct LedgerBlock {
    int x0, x1;
    std::vector<int> rows; // the middles of its lines, one box of the character height each
    bool onLine = false;   // its letters cut from a rule they stand on
    std::vector<std::pair<int, int>> columns = {}; // where its boxes stand; empty: x0..x1
    int lowLast = 0; // the last box of each row this much lower (blurred into its comma)
    size_t firstRowSpans = 0; // its first row in its first spans only (a head); 0: in all
    std::vector<std::pair<int, int>> rowSpans = {}; // where each row's boxes stand; empty: as above
    // Marks beside its letters; with any, the block's character height is the mean of all its
    // boxes, as clustering sets it.
    int specks = 0;      // a copy's speck this far before and after each row on its baseline
    int slices = 0;      // under each letter a slice of the fill-in line it was cut from, this high
    bool accents = false; // accents over its rows' first and third letters
    bool colon = false;   // a colon after each row
    int height = 0;       // its letters' height; 0: CHAR_HEIGHT
    int leaderTo = 0;     // a leader of dots after each row's letters up to here
};

// The boxes of one block, chained in it in the order they are added.
struct BlockBoxes {
    CBoxList& boxes;
    stt_block& B;
    int b;
    int previous = -1;
    long heights = 0;
    bool failed = false;

    void add(int x0, int x1, int y0, int y1, uint8_t kind)
    {
        const int k = boxes.insert(boxes.last);
        if (k < 0) {
            failed = true;
            return;
        }
        boxes[k] = stt_cbox{};
        boxes[k].x0 = int16_t(x0), boxes[k].x1 = int16_t(x1);
        boxes[k].y0 = int16_t(y0), boxes[k].y1 = int16_t(y1);
        boxes[k].block = b;
        boxes[k].kind = kind;
        if (previous < 0)
            B.first_child = k;
        else
            boxes[previous].next_in_block = k;
        previous = k;
        ++B.child_count;
        heights += y1 - y0;
    }
};

// Row r of a block: letters 20 wide every 30 across its spans, then the marks the block asks
// for after them and about them.
void add_ledger_row(const LedgerBlock& d, const std::vector<std::pair<int, int>>& spans, size_t r, int h,
                    BlockBoxes& out)
{
    const int y = d.rows[r];
    const std::vector<std::pair<int, int>> row =
        d.rowSpans.empty() ? spans : std::vector<std::pair<int, int>>{d.rowSpans[r]};
    int letter = 0, end = row.front().first;
    for (size_t i = 0; i < row.size(); ++i) {
        if (y == d.rows.front() && d.firstRowSpans > 0 && i >= d.firstRowSpans)
            break;
        for (int x = row[i].first, s1 = row[i].second; x + 20 <= s1; x += 30, ++letter) {
            const int low = x + 50 > s1 && s1 == spans.back().second ? d.lowLast : 0;
            out.add(x, x + 20, y + low - h / 2, y + low + h / 2, d.onLine ? uint8_t(BOX_CUT_TEXT) : uint8_t(BOX_TEXT));
            if (d.slices > 0)
                out.add(x, x + 20, y + h / 2, y + h / 2 + d.slices, uint8_t(BOX_UNDERLINE));
            if (d.accents && (letter == 0 || letter == 2))
                out.add(x + 6, x + 14, y - h / 2 - 10, y - h / 2 - 4, uint8_t(BOX_TEXT));
            end = x + 20;
        }
    }
    if (d.colon) {
        out.add(end + 5, end + 10, y + h / 2 - 5, y + h / 2, uint8_t(BOX_TEXT));
        out.add(end + 5, end + 10, y - 5, y, uint8_t(BOX_TEXT));
    }
    for (int x = end + 10; d.leaderTo > 0 && x + 6 <= d.leaderTo; x += 14)
        out.add(x, x + 6, y + h / 2 - 6, y + h / 2, uint8_t(BOX_TEXT));
    if (d.specks > 0) {
        out.add(d.x0 - d.specks, d.x0 - d.specks + 4, y + h / 2 - 4, y + h / 2, uint8_t(BOX_TEXT));
        out.add(d.x1 + d.specks - 4, d.x1 + d.specks, y + h / 2 - 4, y + h / 2, uint8_t(BOX_TEXT));
    }
}

// A text block of d's rows after the last of blocks, its boxes after the last of boxes. False
// when a list is full.
bool add_ledger_block(const LedgerBlock& d, BlockList& blocks, CBoxList& boxes)
{
    const int b = blocks.insert(blocks.last);
    if (b < 0)
        return false;
    blocks[b] = stt_block{};
    stt_block& B = blocks[b];
    B.flags = BLOCK_TEXT;
    const int h = d.height > 0 ? d.height : CHAR_HEIGHT;
    zn::char_height(B) = int16_t(h);
    B.x0 = int16_t(d.x0 - d.specks), B.x1 = int16_t(d.x1 + d.specks);
    B.y0 = int16_t(d.rows.front() - h / 2);
    B.y1 = int16_t(d.rows.back() + d.lowLast + h / 2);
    BlockBoxes out{boxes, B, b};
    const std::vector<std::pair<int, int>> spans =
        d.columns.empty() ? std::vector<std::pair<int, int>>{{d.x0, d.x1}} : d.columns;
    for (size_t r = 0; r < d.rows.size(); ++r)
        add_ledger_row(d, spans, r, h, out);
    if (out.failed)
        return false;
    if (d.specks > 0 || d.slices > 0 || d.accents || d.colon || d.leaderTo > 0)
        zn::char_height(B) = int16_t(out.heights / B.child_count);
    B.last_child = out.previous;
    return true;
}

} // namespace

// Ledgers no table took: a narrow block of amounts a few characters right of its items (or a block
// of several such columns), their rows level across, becomes one block with them, a short piece
// over one of them too; prose beside a short block, a gutter's width apart, or a block off their
// rows between them stays as it is.
TEST(Ledgers, AmountsJoinTheirItemsWhenTheirRowsRunAcross)
{
    struct LedgerCase {
        const char* name;
        std::vector<LedgerBlock> blocks;
        int left; // text blocks after the joining
    };
    const std::vector<LedgerCase> cases = {
        {"items in one block, amounts in two", {{100, 400, {100, 140, 180}}, {700, 780, {100}}, {700, 780, {140, 180}}},
         1},
        {"a three-column price list", {{100, 300, {100, 140}}, {500, 560, {100, 140}}, {800, 880, {100, 140}}}, 1},
        {"two columns of prose on one line grid", {{100, 400, {100, 140, 180}}, {450, 750, {100, 140, 180}}}, 2},
        {"a short block level with a paragraph's first line", {{100, 400, {100, 140, 180}}, {700, 780, {100}}}, 2},
        {"a narrow block a gutter away", {{100, 400, {100, 140}}, {420, 480, {100, 140}}}, 2},
        {"a paragraph's short last line level with a line of the column beside",
         {{100, 400, {100}}, {500, 800, {20, 60}}, {500, 580, {100}}, {500, 800, {180, 220}}}, 4},
        {"a block off the rows between them", {{100, 300, {100, 140}}, {500, 560, {120}}, {800, 880, {100, 140}}}, 3},
        {"a form's labels and the values typed on fill-in lines after them",
         {{100, 250, {100, 140, 180}}, {300, 700, {100, 140, 180}, true}}, 1},
        {"the same blocks with no fill-in lines", {{100, 250, {100, 140, 180}}, {300, 700, {100, 140, 180}}}, 2},
        {"a list's numbers beside items of several lines", {{100, 150, {100, 180}}, {200, 700, {100, 140, 180, 220}}},
         2},
        {"a narrow block across the page", {{100, 400, {100}}, {2000, 2080, {100}}}, 2},
        {"a lone mark beside a line", {{100, 400, {100}}, {700, 722, {100}}}, 2},
        {"items beside rows of a quantity and a price a ledger's gap apart",
         {{100, 250, {100, 140, 180}}, {600, 1000, {100, 140, 180}, false, {{600, 700}, {900, 1000}}}}, 1},
        {"a long price beside its quantity",
         {{100, 250, {100, 140}}, {600, 1100, {100, 140}, false, {{600, 660}, {800, 1100}}}}, 1},
        {"two columns of prose in one block beside a short block",
         {{100, 250, {100, 140}}, {400, 1500, {100, 140}, false, {{400, 900}, {1000, 1500}}}}, 2},
        {"amounts whose last box of a row stands lower",
         {{100, 300, {100, 160}}, {500, 600, {100, 160}, false, {}, 15}}, 1},
        {"a currency sign split off its price", {{100, 300, {100, 140}}, {500, 600, {100, 140}}, {580, 600, {140}}}, 1},
        {"a far column's head over its amounts",
         {{100, 200, {100, 140, 180}}, {700, 1200, {100, 140, 180}, false, {{700, 760}, {1100, 1200}}, 0, 1},
          {1170, 1230, {100}}},
         1},
        {"items beside figures set flush right two characters away",
         {{100, 300, {100, 140, 180}, false, {}, 0, 0, {{100, 300}, {100, 220}, {100, 260}}},
          {348, 500, {100, 140, 180}, false, {}, 0, 0, {{420, 500}, {348, 500}, {390, 500}}}},
         1},
        {"two columns set flush right two characters apart",
         {{100, 300, {100, 140, 180}, false, {}, 0, 0, {{180, 300}, {100, 300}, {150, 300}}},
          {348, 500, {100, 140, 180}, false, {}, 0, 0, {{420, 500}, {348, 500}, {390, 500}}}},
         2},
        {"specks of a copy beside the amounts",
         {{100, 400, {100, 140, 180}}, {700, 830, {100, 140, 180}, false, {}, 0, 0, {}, 24}},
         1},
        {"specks of a copy beside amounts over the next amounts",
         {{100, 400, {100, 140, 180, 220}}, {700, 830, {100, 140}}, {700, 830, {180, 220}, false, {}, 0, 0, {}, 24}},
         1},
        {"specks of a copy beside the second of two columns of prose",
         {{100, 400, {100, 140, 180}}, {450, 750, {100, 140, 180}, false, {}, 0, 0, {}, 24}},
         2},
        {"a label beside its value cut from a fill-in line",
         {{100, 250, {100}}, {600, 900, {100}, true, {}, 0, 0, {}, 0, 3}},
         1},
        {"a label beside its accented value cut from a fill-in line",
         {{100, 250, {100}}, {600, 900, {100}, true, {}, 0, 0, {}, 0, 3, true}},
         1},
        {"a label with its colon beside figures in capitals' height",
         {{100, 250, {100}, false, {}, 0, 0, {}, 0, 0, false, true, 22},
          {600, 800, {100}, false, {}, 0, 0, {}, 0, 0, false, false, 31}},
         1},
        {"a label beside a heading's figures",
         {{100, 250, {100}, false, {}, 0, 0, {}, 0, 0, false, true, 22},
          {600, 800, {100}, false, {}, 0, 0, {}, 0, 0, false, false, 40}},
         2},
        {"items led by dots to amounts a character and a half away",
         {{100, 700, {100, 140, 180}, false, {{100, 300}}, 0, 0, {}, 0, 0, false, false, 0, 700},
          {736, 790, {100, 140, 180}}},
         1},
        {"items as near their amounts with no leaders",
         {{100, 300, {100, 140, 180}}, {336, 390, {100, 140, 180}}},
         2},
        {"a receipt's label and its value set flush right across the strip",
         {{100, 220, {100}}, {700, 1000, {100}}},
         1},
        {"labels stacked with their rows ending wandering, their values at a tab stop",
         {{100, 250, {100, 140, 180}, false, {}, 0, 0, {{100, 250}, {100, 160}, {100, 190}}},
          {400, 700, {100, 140, 180}}},
         1},
        {"a column of prose with its rows ending wandering beside a narrow column",
         {{100, 600, {100, 140, 180}, false, {}, 0, 0, {{100, 600}, {100, 400}, {100, 450}}},
          {700, 1000, {100, 140, 180}}},
         2},
        {"the last lines of a page's first and third columns, level across the second",
         {{100, 400, {100, 140, 180}}, {100, 220, {220}}, {500, 800, {100, 140, 180}}, {900, 1200, {100, 140, 180}},
          {900, 1190, {220}}},
         5},
    };
    for (const LedgerCase& c : cases) {
        BlockList blocks;
        CBoxList boxes;
        for (const LedgerBlock& d : c.blocks)
            ASSERT_TRUE(add_ledger_block(d, blocks, boxes)) << c.name;
        vek_zn_join_ledgers(blocks, boxes);
        int left = 0;
        for (int b = blocks.first; blocks.live(b); b = blocks.next(b))
            ++left;
        EXPECT_EQ(left, c.left) << c.name;
    }
}

// A column of amounts beside items of which some rows hold no amount (a name run on to a second
// line, a name over its quantity's row) joins the items when it stands beside two of their rows
// or more and half of them or more, nothing between, right of all the items' rows; each row of
// the items keeps its amount after the ledgers' own joining left them apart.
TEST(Ledgers, AColumnOfAmountsJoinsItemsWithRowsOfNoAmount)
{
    struct AmountsCase {
        const char* name;
        std::vector<LedgerBlock> blocks;
        int ledgers; // text blocks after the ledgers' joining
        int left;    // and after the amounts' columns'
    };
    const std::vector<AmountsCase> cases = {
        {"a name run on to a second line under its first",
         {{100, 400, {100, 140, 180, 220}, false, {}, 0, 0, {{100, 400}, {100, 300}, {100, 400}, {100, 370}}},
          {700, 780, {100}}, {700, 780, {180, 220}}},
         3, 1},
        {"names over their quantities' rows, the amounts at the second row of each",
         {{100, 400, {100, 140, 180, 220}}, {700, 780, {140}}, {700, 780, {220}}},
         3, 1},
        {"justified text cut at its wide spaces: a line's last word beside the short rows",
         {{100, 700, {100, 140, 180, 220}, false, {}, 0, 0, {{100, 700}, {100, 560}, {100, 700}, {100, 560}}},
          {610, 700, {140}}, {610, 700, {220}}},
         3, 3},
        {"one amount beside a paragraph", {{100, 400, {100, 140, 180}}, {700, 780, {100}}}, 2, 2},
        {"amounts beside a third of the rows",
         {{100, 400, {100, 140, 180, 220, 260, 300}}, {700, 780, {100}}, {700, 780, {300}}},
         3, 3},
        {"amounts with a block standing between them and the items",
         {{100, 300, {100, 140, 180, 220}}, {450, 520, {100}}, {450, 520, {180}}, {700, 780, {100}}, {700, 780, {180}}},
         5, 3},
        {"the head of a column of prose beside the items",
         {{100, 400, {100, 140, 180, 220}}, {700, 780, {100}}, {700, 780, {180}}, {700, 1100, {220, 260, 300}}},
         4, 4},
        {"amounts in a larger type",
         {{100, 400, {100, 140, 180, 220}}, {700, 780, {100}, false, {}, 0, 0, {}, 0, 0, false, false, 48},
          {700, 780, {180}, false, {}, 0, 0, {}, 0, 0, false, false, 48}},
         3, 3},
    };
    for (const AmountsCase& c : cases) {
        BlockList blocks;
        CBoxList boxes;
        for (const LedgerBlock& d : c.blocks)
            ASSERT_TRUE(add_ledger_block(d, blocks, boxes)) << c.name;
        const auto count = [&] {
            int n = 0;
            for (int b = blocks.first; blocks.live(b); b = blocks.next(b))
                ++n;
            return n;
        };
        vek_zn_join_ledgers(blocks, boxes);
        EXPECT_EQ(count(), c.ledgers) << c.name;
        vek_zn_join_amount_columns(blocks, boxes);
        EXPECT_EQ(count(), c.left) << c.name;
    }
}
