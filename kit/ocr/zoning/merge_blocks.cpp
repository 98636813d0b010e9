// Block merging: one block poured into another, the horizontal merging passes, blocks whose lines
// interleave or that underscores separate, all text into one block, and the division of a block at
// a horizontal rule that crosses it.
#include "zn_merge.h"

#include "zn_codes.h"
#include "zn_lines.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool text(const stt_block& b) { return b.flags == zn::BK_TEXT; }

// Some line LA of A meets some line LB of B on their rows with `close(LA, LB)`.
template <class Close>
bool line_contact(const BlockList& blocks, const LineList& lines, int a, int b, Close close)
{
    for (int la : zn_chain_lines(blocks[a].first_child, lines))
        for (int lb : zn_chain_lines(blocks[b].first_child, lines)) {
            if (lines[lb].rect.y0 > lines[la].rect.y1)
                break;
            if (lines[la].rect.y0 < lines[lb].rect.y1 && close(lines[la], lines[lb]))
                return true;
        }
    return false;
}

// A pass over all ordered pairs of text blocks: after a merge the same A looks at every candidate
// again from the head of the list.
template <class Pair>
int merge_pass(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes,
               BlockList* graphics, stt_image* mask, Pair wants)
{
    long budget = 4L * blocks.count + 16;
    for (int a = blocks.first; blocks.live(a) && budget-- > 0;) {
        bool merged = false;
        if (text(blocks[a]))
            for (int b = blocks.first; blocks.live(b); b = blocks.next(b)) {
                if (b == a || !text(blocks[b]) || !wants(a, b))
                    continue;
                if (zn_merge_step(e, param, blocks, a, b, lines, boxes, graphics, mask) < 0)
                    return -1;
                merged = true;
                break;
            }
        if (!merged)
            a = blocks.next(a);
    }
    return 0;
}

int effective_height(const line& la, const line& lb)
{
    const int ma = la.mean_box_height, mb = lb.mean_box_height;
    if (mb < ma)
        return lb.max_box_height < ma ? mb * mb / std::max(1, ma + mb - lb.max_box_height) : mb;
    return la.max_box_height < mb ? ma * ma / std::max(1, mb + ma - la.max_box_height) : ma;
}

constexpr int DISPLAY_RATIO = 2; // type this many times the body's height is display type
constexpr int DISPLAY_ROWS = 3; // a headline piece is under this many of its heights tall
constexpr int DISPLAY_SPACES = 2; // a headline's word space is under this many of its heights
constexpr int SAME_SIZE_PARTS = 5; // pieces' heights differ by under one part in five
constexpr int SHARED_ROW_PARTS = 4; // pieces' lines share all but a quarter of the lower's rows

// The white between the text blocks above or below the pair [a, b] (none of their rows) that end
// left of x and start right of it; empty when no such block stands on one side.
std::pair<int, int> gutter_at(const BlockList& blocks, int a, int b, int x)
{
    int left = std::numeric_limits<int>::min(), right = std::numeric_limits<int>::max();
    for (int k : zn::members(blocks)) {
        if (k == a || k == b || !text(blocks[k]) || zn::gy(blocks[k], blocks[a]) < 1
            || zn::gy(blocks[k], blocks[b]) < 1)
            continue;
        if (blocks[k].x1 <= x)
            left = std::max<int>(left, blocks[k].x1);
        else if (blocks[k].x0 >= x)
            right = std::min<int>(right, blocks[k].x0);
    }
    if (left == std::numeric_limits<int>::min() || right == std::numeric_limits<int>::max())
        return { 0, 0 };
    return { left, right };
}

// A and B are pieces of one headline cut apart: short blocks of display type of one size, side by
// side, whose lines share their rows and stand within a few of the type's word spaces. Two
// headlines each over its own column stand at least the gutter apart; pieces of one stand closer.
bool display_pieces(const BlockList& blocks, const LineList& lines, int h, int a, int b)
{
    const stt_block &A = blocks[a], &B = blocks[b];
    const int ca = zn::char_height(A), cb = zn::char_height(B), c = std::min(ca, cb);
    if (h <= 0 || c < DISPLAY_RATIO * h || SAME_SIZE_PARTS * std::abs(ca - cb) >= std::max(ca, cb))
        return false;
    if (A.y1 - A.y0 >= DISPLAY_ROWS * ca || B.y1 - B.y0 >= DISPLAY_ROWS * cb || zn::gy(A, B) >= 1)
        return false;
    const int gap = zn::gx(A, B);
    if (gap > 0) {
        const auto [g0, g1] = gutter_at(blocks, a, b, A.x1 < B.x0 ? (A.x1 + B.x0) / 2 : (B.x1 + A.x0) / 2);
        if (g1 > g0 && gap >= g1 - g0)
            return false;
    }
    return line_contact(blocks, lines, a, b, [&](const line& x, const line& y) {
        const int shared = std::min(x.rect.y1, y.rect.y1) - std::max(x.rect.y0, y.rect.y0);
        const int lower = std::min(x.rect.y1 - x.rect.y0, y.rect.y1 - y.rect.y0);
        return SHARED_ROW_PARTS * shared >= (SHARED_ROW_PARTS - 1) * lower
            && zn::clamped(zn::gx(x.rect, y.rect)) < DISPLAY_SPACES * c;
    });
}

constexpr int LEVEL_PARTS = 4;   // baselines of one row stand within a quarter of the lower line's height
constexpr int HEIGHT_NUM = 3, HEIGHT_DEN = 2; // and their heights within half of the lower's
constexpr int SHORT_PIECE = 12;  // line heights: a price, a date, a label; a column's line is longer
constexpr int FIELD_PIECE = 24;  // line heights: a value after its label's colon (a date and a time)
constexpr int ALIGN_REACH = 4;   // line heights above and below where the pieces' column shows
constexpr int WIDE_GAP = 3;      // line heights: a row's gap; a gutter between columns is narrower
// A long item's name narrows its row's gap, to no less than a line height (wider than a word
// space), in under a third of the rows the pieces share.
constexpr int NARROW_GAP = 1, NARROW_SHARE = 3;
// Line heights: a space this wide within a piece parts a table's cells ("1.0  12.00  12.00");
// a line of prose's word spaces are a fraction of one.
constexpr int CELL_SPACE = 2;
// Rows a pair of blocks shares for its own rows to tell a table's columns.
constexpr int LEAST_TABLE_ROWS = 3;

int line_height(const line& l) { return std::max(1, l.rect.y1 - l.rect.y0); }

// Two lines stand on one baseline at one height: pieces of one printed row. The baseline is the
// foot of the central band, or of the ink where no letter descends (a band of capitals and small
// letters may settle on the small letters' middle).
bool level(const line& x, const line& y)
{
    const int hx = line_height(x), hy = line_height(y), lower = std::min(hx, hy);
    const bool base = LEVEL_PARTS * std::abs(x.band_bottom - y.band_bottom) <= lower
        || LEVEL_PARTS * std::abs(x.rect.y1 - y.rect.y1) <= lower;
    return base && HEIGHT_DEN * std::max(hx, hy) <= HEIGHT_NUM * lower;
}

// Whether the ink of a line of a text block other than a and b lies in rows [y0, y1) between
// columns x0 and x1. Only the lines' letters count: a block whose box spans the gap while its own
// lines stand on other rows (item names across the strip over their codes' rows) holds nothing
// there. A stamp or a pen stroke there does not part the row: it lies over the print.
bool text_between(const BlockList& blocks, const LineList& lines, const CBoxList& boxes, int a, int b, int x0, int x1,
                  int y0, int y1)
{
    const auto meets = [&](int ox0, int ox1, int oy0, int oy1) { return ox0 < x1 && ox1 > x0 && oy0 < y1 && oy1 > y0; };
    for (int k : zn::members(blocks)) {
        const stt_block& K = blocks[k];
        if (k == a || k == b || !text(K) || !meets(K.x0, K.x1, K.y0, K.y1))
            continue;
        for (int o : zn_chain_lines(K.first_child, lines)) {
            const line& O = lines[o];
            if (!meets(O.rect.x0, O.rect.x1, O.rect.y0, O.rect.y1))
                continue;
            for (int x : zn_chain_boxes(O.first_box, boxes))
                if (meets(boxes[x].x0, boxes[x].x1, boxes[x].y0, boxes[x].y1))
                    return true;
        }
    }
    return false;
}

// Whether a line of a text block other than a and b stands level with L and R in the gap between
// them: a cell of their row (a quantity or a price between an item and its amount), where a pen's
// loops or a stamp's letters found as text stand off level with the print.
bool cell_between(const BlockList& blocks, const LineList& lines, int a, int b, const line& L, const line& R)
{
    const int y0 = std::max(L.rect.y0, R.rect.y0), y1 = std::min(L.rect.y1, R.rect.y1);
    for (int k : zn::members(blocks)) {
        const stt_block& K = blocks[k];
        if (k == a || k == b || !text(K) || K.x0 >= R.rect.x0 || K.x1 <= L.rect.x1 || K.y0 >= y1 || K.y1 <= y0)
            continue;
        for (int o : zn_chain_lines(K.first_child, lines)) {
            const line& O = lines[o];
            if (O.rect.x0 < R.rect.x0 && O.rect.x1 > L.rect.x1 && O.rect.y0 < y1 && O.rect.y1 > y0
                && (level(O, L) || level(O, R)))
                return true;
        }
    }
    return false;
}

// Line l's ink as runs across it, left to right: where its boxes stand side by side or overlap,
// one run.
std::vector<std::pair<int, int>> ink_runs(const CBoxList& boxes, const line& l)
{
    std::vector<std::pair<int, int>> spans, runs;
    for (int x : zn_chain_boxes(l.first_box, boxes))
        spans.emplace_back(boxes[x].x0, boxes[x].x1);
    std::sort(spans.begin(), spans.end());
    for (const auto& [x0, x1] : spans) {
        if (!runs.empty() && x0 <= runs.back().second)
            runs.back().second = std::max(runs.back().second, x1);
        else
            runs.emplace_back(x0, x1);
    }
    return runs;
}

// Whether a gap of `width` columns or more parts line l's ink.
bool gap_at_least(const CBoxList& boxes, const line& l, int width)
{
    const auto runs = ink_runs(boxes, l);
    for (size_t i = 1; i < runs.size(); ++i)
        if (runs[i].first - runs[i - 1].second >= width)
            return true;
    return false;
}

// Whether one of line l's cells ends within `slack` of column x: its ink ends there and a space of
// `space` columns or more follows before the next.
bool cell_ends_at(const CBoxList& boxes, const line& l, int x, int space, int slack)
{
    const auto runs = ink_runs(boxes, l);
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        if (std::abs(runs[i].second - x) <= slack && runs[i + 1].first - runs[i].second >= space)
            return true;
    return false;
}

// Whether the right end of line l stands at the right end of another line of the text within a
// few line heights above or below it, or of a table's cell in such a line: a column of amounts
// set flush right, or the strip's margin. A row's cells already joined into one line still show
// where their columns end, to a cell of the same column left alone in its row.
bool flush_right(const BlockList& blocks, const LineList& lines, const CBoxList& boxes, const line& l)
{
    const int h = line_height(l), reach = ALIGN_REACH * h;
    for (int k : zn::members(blocks)) {
        const stt_block& K = blocks[k];
        if (!text(K) || K.y1 < l.rect.y0 - reach || K.y0 > l.rect.y1 + reach || K.x1 < l.rect.x1 - h)
            continue;
        for (int o : zn_chain_lines(K.first_child, lines)) {
            const line& O = lines[o];
            if (&O != &l && O.rect.y1 >= l.rect.y0 - reach && O.rect.y0 <= l.rect.y1 + reach &&
                zn::gy(O.rect, l.rect) >= 1
                && (std::abs(O.rect.x1 - l.rect.x1) <= h || cell_ends_at(boxes, O, l.rect.x1, CELL_SPACE * h, h)))
                return true;
        }
    }
    return false;
}

// Whether line l starts a column set flush left: two lines or more within a few line heights above
// or below it start where it starts and end elsewhere (a column of prose, ragged right). A
// receipt's values are set flush right.
bool flush_left_column(const BlockList& blocks, const LineList& lines, const line& l)
{
    constexpr int EDGE_PARTS = 4; // starts within a quarter of a line height
    const int h = line_height(l), reach = ALIGN_REACH * h;
    int starts = 0;
    for (int k : zn::members(blocks)) {
        const stt_block& K = blocks[k];
        if (!text(K) || K.y1 < l.rect.y0 - reach || K.y0 > l.rect.y1 + reach || K.x0 > l.rect.x0 + h)
            continue;
        for (int o : zn_chain_lines(K.first_child, lines)) {
            const line& O = lines[o];
            if (&O != &l && O.rect.y1 >= l.rect.y0 - reach && O.rect.y0 <= l.rect.y1 + reach &&
                zn::gy(O.rect, l.rect) >= 1 && EDGE_PARTS * std::abs(O.rect.x0 - l.rect.x0) <= h &&
                std::abs(O.rect.x1 - l.rect.x1) > h)
                ++starts;
        }
    }
    return starts >= 2;
}


// Whether a space as wide as a table's cells' parts line l's ink (h a line height).
bool cell_gap(const CBoxList& boxes, const line& l, int h) { return gap_at_least(boxes, l, CELL_SPACE * h); }

// Whether line l of block k is a line of a column of prose: long, with no space in it as wide as
// a table's cells' (a table's row, "Amount" and "Tax" over their columns, is no line of prose),
// and with two lines of its block or more within a few line heights starting where it starts
// (but for a paragraph's indent) and ending about where it ends (the column's edge, ragged by a
// word or so), more of them without such a gap than with one. A receipt's items end wherever
// their names do, and a quantity's row under an item, ending at the price column's edge, starts
// far in; an items table whose names alternate with their codes' rows (a code, a quantity and a
// price in cells) starts and ends its rows alike, but its codes' rows are a table's.
bool column_line(const BlockList& blocks, const LineList& lines, const CBoxList& boxes, int k, const line& l)
{
    constexpr int RAGGED = 2; // line heights
    constexpr int INDENT = 3; // line heights
    const int h = line_height(l), reach = ALIGN_REACH * h;
    if (l.rect.x1 - l.rect.x0 < SHORT_PIECE * h)
        return false;
    if (cell_gap(boxes, l, h))
        return false;
    int level_ends = 0, cells = 0;
    for (int o : zn_chain_lines(blocks[k].first_child, lines)) {
        const line& O = lines[o];
        if (&O != &l && O.rect.y1 >= l.rect.y0 - reach && O.rect.y0 <= l.rect.y1 + reach &&
            std::abs(O.rect.x1 - l.rect.x1) <= RAGGED * h && std::abs(O.rect.x0 - l.rect.x0) <= INDENT * h)
            ++(cell_gap(boxes, O, h) ? cells : level_ends);
    }
    return level_ends >= 2 && level_ends > cells;
}

constexpr int COLON_DOT = 3;  // a colon's dot: under a third of its line's height each way
constexpr int COLON_FOOT = 4; // its lower dot on the line's foot, within a quarter of its height

// Whether two boxes of line l next to each other are a colon: two dots one over the other in one
// column, the lower on the line's foot. `where` picks the pair: the line's last two boxes, its
// first two, or any two neighbours (a field's label and value after it: "Date: 30/04/2018").
enum class ColonAt { Last, First, Anywhere };

bool colon_in(const line& l, const CBoxList& boxes, ColonAt where)
{
    std::vector<vek_rect> ink;
    for (int x : zn_chain_boxes(l.first_box, boxes))
        ink.push_back({ boxes[x].x0, boxes[x].x1, boxes[x].y0, boxes[x].y1 });
    if (ink.size() < 2)
        return false;
    const bool last = where == ColonAt::Last;
    std::sort(ink.begin(), ink.end(), [&](const vek_rect& p, const vek_rect& q) { return last ? p.x1 > q.x1 : p.x0 < q.x0; });
    const int h = line_height(l);
    const auto dot = [&](const vek_rect& r) { return COLON_DOT * (r.x1 - r.x0) <= h && COLON_DOT * (r.y1 - r.y0) <= h; };
    const auto colon = [&](const vek_rect& a, const vek_rect& b) {
        const vek_rect &upper = a.y0 < b.y0 ? a : b, &lower = a.y0 < b.y0 ? b : a;
        return dot(upper) && dot(lower) && upper.y1 < lower.y0 && std::min(upper.x1, lower.x1) > std::max(upper.x0, lower.x0)
            && COLON_FOOT * std::abs(l.rect.y1 - lower.y1) <= h;
    };
    const size_t pairs = where == ColonAt::Anywhere ? ink.size() - 1 : 1;
    for (size_t i = 0; i < pairs; ++i)
        if (colon(ink[i], ink[i + 1]))
            return true;
    return false;
}

// A pair of lines of two blocks sharing rows, L the one on the left.
struct RowPair {
    const line* L;
    const line* R;
};

int median_of(std::vector<int> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

constexpr int EDGE_SLACK = 2; // pieces standing at one tab stop end or start within half a line height

// The smaller of a pair's two line heights: the measure of its gaps and slacks.
int pair_height(const RowPair& p) { return std::min(line_height(*p.L), line_height(*p.R)); }

// How many of the pairs have the edge `edge_of` picks within half a line height of the pairs'
// median such edge: the rows set at one tab stop.
template <class Edge> int at_median_edge(const std::vector<RowPair>& pairs, Edge edge_of)
{
    std::vector<int> edges;
    for (const RowPair& p : pairs)
        edges.push_back(edge_of(p));
    const int median = median_of(edges);
    int count = 0;
    for (const RowPair& p : pairs)
        count += EDGE_SLACK * std::abs(edge_of(p) - median) <= pair_height(p);
    return count;
}

// Labels set flush right at a tab stop and their values flush left at the next, as a till prints
// its totals ("Total Sales (Excluding GST) :", "Discount :" ... over "285.50", "0.00"): the labels
// end where the others end and the values start where the others start, in all but under a third
// of the rows (a stamp's ink may take a label's last letters), while the labels start ragged (a
// justified column of prose starts and ends flush). The gap between the stops may be as narrow
// as a table's, two line heights or so, as it is the same on every row.
bool tab_stop_pairs(const std::vector<RowPair>& pairs)
{
    constexpr int LEAST_ROWS = 3;
    constexpr int RAGGED_LEFT = 2; // line heights between the labels' starts, at least
    if (int(pairs.size()) < LEAST_ROWS)
        return false;
    std::vector<int> ends, starts;
    for (const RowPair& p : pairs)
        ends.push_back(p.L->rect.x1), starts.push_back(p.R->rect.x0);
    const int end = median_of(ends), start = median_of(starts);
    int at_stops = 0, left_lo = std::numeric_limits<int>::max(), left_hi = std::numeric_limits<int>::min(), h = left_lo;
    for (const RowPair& p : pairs) {
        const int ph = pair_height(p);
        if (std::max(p.L->rect.x1 - p.L->rect.x0, p.R->rect.x1 - p.R->rect.x0) >= FIELD_PIECE * ph)
            return false;
        if (EDGE_SLACK * std::abs(p.L->rect.x1 - end) > ph || EDGE_SLACK * std::abs(p.R->rect.x0 - start) > ph)
            continue;
        ++at_stops;
        left_lo = std::min<int>(left_lo, p.L->rect.x0), left_hi = std::max<int>(left_hi, p.L->rect.x0);
        h = std::min(h, ph);
    }
    const int n = int(pairs.size());
    return at_stops >= LEAST_ROWS && NARROW_SHARE * (n - at_stops) < n && left_hi - left_lo >= RAGGED_LEFT * h;
}

// How many of the top rows of the pairs are their right pieces' column's heading, set flush right
// over the figures below, wider than each of them ("Tax(RM)" over "11.83"): a heading narrows the
// gap above the table's rows, as a long name narrows an item's. A heading may take two rows, the
// one's right piece standing within the other's columns, a units row under it ("Amount" over
// "(RM)") or a row over it ("(GST)" over "Amount"), the two together wider than the figures below
// and ending flush with them. 0 where the top pair heads no figures.
int heading_rows(const std::vector<RowPair>& pairs)
{
    std::vector<const RowPair*> order;
    for (const RowPair& p : pairs)
        order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const RowPair* p, const RowPair* q) { return p->R->rect.y0 < q->R->rect.y0; });
    const auto over_figures = [&](size_t rows, int x0, int x1) {
        if (order.size() <= rows)
            return false;
        for (size_t i = rows; i < order.size(); ++i) {
            const line& F = *order[i]->R;
            const int h = std::min(line_height(F), line_height(*order[0]->R));
            if (F.rect.x1 - F.rect.x0 >= x1 - x0 || EDGE_SLACK * std::abs(F.rect.x1 - x1) > h)
                return false;
        }
        return true;
    };
    if (order.empty())
        return 0;
    const line& top = *order[0]->R;
    if (over_figures(1, top.rect.x0, top.rect.x1))
        return 1;
    if (order.size() < 3)
        return 0;
    const line& next = *order[1]->R;
    const int h = std::min(line_height(top), line_height(next));
    const auto within = [&](const line& in, const line& out) {
        return EDGE_SLACK * (out.rect.x0 - in.rect.x0) <= h && EDGE_SLACK * (in.rect.x1 - out.rect.x1) <= h;
    };
    if (!within(top, next) && !within(next, top))
        return 0;
    return over_figures(2, std::min(top.rect.x0, next.rect.x0), std::max(top.rect.x1, next.rect.x1)) ? 2 : 0;
}

// The cells of a table set flush right, as a till sets its units, quantities, prices and amounts
// ("12S  EA  .S" over "2901060611145  1 * 2.00  2.00"): the left pieces end at a stop another row's
// left piece ends at (an item's row and its code's row may end at two), and the right pieces, none
// long, end at the column's edge, in all but under a third of the rows. A long item's name or a
// code's cells narrow such a table's gaps in most rows, to a line height or two; ragged item names
// that narrow them, ending at no stop, are a gutter's side.
bool flush_right_cells(const std::vector<RowPair>& pairs)
{
    constexpr int LEAST_ROWS = 3;
    const int n = int(pairs.size());
    if (n < LEAST_ROWS)
        return false;
    std::vector<int> lefts, heights;
    for (const RowPair& p : pairs) {
        const int ph = pair_height(p);
        if (p.R->rect.x1 - p.R->rect.x0 >= SHORT_PIECE * ph)
            return false;
        lefts.push_back(p.L->rect.x1), heights.push_back(ph);
    }
    // How many of the ends stand within half a line height of another row's end.
    const auto at_stops = [&](const std::vector<int>& ends) {
        int count = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (j != i && EDGE_SLACK * std::abs(ends[i] - ends[j]) <= std::min(heights[i], heights[j])) {
                    ++count;
                    break;
                }
        return count;
    };
    const int flush = at_median_edge(pairs, [](const RowPair& p) { return p.R->rect.x1; });
    return NARROW_SHARE * (n - at_stops(lefts)) < n && NARROW_SHARE * (n - flush) < n;
}

// Amounts set flush right at the strip's edge beside their labels, every one of them short and
// ending where the others end ("167.10", "0.00", a larger "177.13" under "Total Sales (Incl"): a
// till cuts a long label short of its amount, so that long labels may narrow the gap in many of
// the rows, to a line height or two, where the amounts stay flush. A column of prose has long
// lines, and a narrow one beside a gutter ends ragged or its lines are longer than a figure.
bool amounts_flush_right(const std::vector<RowPair>& pairs)
{
    constexpr int LEAST_ROWS = 3;
    if (int(pairs.size()) < LEAST_ROWS)
        return false;
    for (const RowPair& p : pairs)
        if (p.R->rect.x1 - p.R->rect.x0 >= SHORT_PIECE * pair_height(p))
            return false;
    return at_median_edge(pairs, [](const RowPair& p) { return p.R->rect.x1; }) == int(pairs.size());
}

// Where line l's value starts: past the colon that opens it (a colon set apart from its label
// stands in the values' block, "Invoice No.   : C5834381"), else at the line's start.
int value_start(const line& l, const CBoxList& boxes)
{
    if (!colon_in(l, boxes, ColonAt::First))
        return l.rect.x0;
    std::vector<std::pair<int, int>> spans;
    for (int x : zn_chain_boxes(l.first_box, boxes))
        spans.emplace_back(boxes[x].x0, boxes[x].x1);
    std::sort(spans.begin(), spans.end());
    return spans.size() > 2 ? spans[2].first : l.rect.x0;
}

// Fields' values set flush left at a tab stop after labels ending in a colon ("Date/Time :",
// "Receipt No :" before "23/05/2017 14:11:10", "4-96612"): the stop stands a few characters past
// the longest label, so that every row's gap may be as narrow as a table's, a line height or two.
// The labels are short and the values not long; the values start where the others start in all
// but under a third of the rows. (Whether colons mark them as labels is row_pieces' to tell.)
bool values_at_a_stop(const std::vector<RowPair>& pairs, const CBoxList& boxes)
{
    constexpr int LEAST_ROWS = 3;
    const int n = int(pairs.size());
    if (n < LEAST_ROWS)
        return false;
    for (const RowPair& p : pairs) {
        const int ph = pair_height(p);
        if (p.L->rect.x1 - p.L->rect.x0 >= SHORT_PIECE * ph || p.R->rect.x1 - p.R->rect.x0 >= FIELD_PIECE * ph)
            return false;
    }
    const int at_stop = at_median_edge(pairs, [&](const RowPair& p) { return value_start(*p.R, boxes); });
    return NARROW_SHARE * (n - at_stop) < n;
}

// Rows whose pieces stand within a word space of each other where the other rows have a gap: a
// label printed wider than its stop (a bold total's) runs on past the labels' end and pushes its
// value on, so the value starts before the values' start. Only those are passed over; a piece
// running on to a word space of a piece at its column's start parts the blocks.
bool labels_run_past_the_stop(const std::vector<RowPair>& crossed, const std::vector<RowPair>& pairs)
{
    if (crossed.empty())
        return true;
    if (pairs.empty())
        return false;
    int end = std::numeric_limits<int>::min(), start = std::numeric_limits<int>::max();
    for (const RowPair& p : pairs)
        end = std::max<int>(end, p.L->rect.x1), start = std::min<int>(start, p.R->rect.x0);
    for (const RowPair& p : crossed) {
        const int h = pair_height(p);
        if (p.L->rect.x1 < end + h || p.R->rect.x0 > start - h)
            return false;
    }
    return true;
}

// Whether line o is a row of the table the pair (L, R) stands in: its cells part across the
// pair's gap, ink on both sides, a space of a line height or more between them that ends where
// L ends or starts where R starts (a column of figures set flush right starts its longer figures
// earlier, a column of codes set flush left ends its shorter ones earlier), and neither piece
// ends out in one of its spaces between cells, as a piece of no column of the table does.
bool row_across_the_gap(const CBoxList& boxes, const line& o, const RowPair& p)
{
    const line &L = *p.L, &R = *p.R;
    const int h = pair_height(p);
    if (o.rect.x0 >= L.rect.x1 || o.rect.x1 <= R.rect.x0)
        return false;
    const auto runs = ink_runs(boxes, o);
    bool across = false;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        const int end = runs[i].second, start = runs[i + 1].first;
        if (start - end < NARROW_GAP * h)
            continue;
        const auto within = [&](int x) { return EDGE_SLACK * (x - end) > h && EDGE_SLACK * (start - x) > h; };
        if (within(L.rect.x0) || within(R.rect.x1))
            return false;
        across = across
            || (end < R.rect.x0 && start > L.rect.x1
                && (EDGE_SLACK * std::abs(end - L.rect.x1) <= h || EDGE_SLACK * std::abs(start - R.rect.x0) <= h));
    }
    return across;
}

// Whether the few rows a and b share are carried by the table they stand in: each pair has two
// rows of text or more within a few item heights above or below it whose cells part across the
// same gap at the same column edges. A block of names wrapped to two rows, or of codes each on a
// row of its own over the item's cells, pairs with its neighbour on one row or two, and one row's
// narrow gap (a quantity a line height from its price) or a cell ending where no other line
// ends refuses it, where the table's other rows, already one line each, show the columns.
bool carried_by_its_table(const BlockList& blocks, const LineList& lines, const CBoxList& boxes,
                          const std::vector<RowPair>& pairs)
{
    constexpr int TABLE_REACH = 8; // line heights: two or three items of two or three rows
    constexpr int LEAST_CARRIERS = 2;
    for (const RowPair& p : pairs) {
        const int reach = TABLE_REACH * pair_height(p);
        const int y0 = std::min(p.L->rect.y0, p.R->rect.y0) - reach, y1 = std::max(p.L->rect.y1, p.R->rect.y1) + reach;
        int carriers = 0;
        for (int k : zn::members(blocks)) {
            const stt_block& K = blocks[k];
            if (!text(K) || K.y1 < y0 || K.y0 > y1)
                continue;
            for (int o : zn_chain_lines(K.first_child, lines)) {
                const line& O = lines[o];
                if (&O == p.L || &O == p.R || O.rect.y1 < y0 || O.rect.y0 > y1 || zn::gy(O.rect, p.L->rect) < 1
                    || zn::gy(O.rect, p.R->rect) < 1)
                    continue;
                carriers += row_across_the_gap(boxes, O, p);
            }
        }
        if (carriers < LEAST_CARRIERS)
            return false;
    }
    return true;
}

// Whether each pair of the few rows a and b share is a table's heading of two rows over its
// table: a line of one piece's block stands within that piece's columns, under or over it within
// a line height, starting past the piece's start (a units row, "Price Amount" over "RM RM", or a
// row over the heading, "(GST)" over "Amount"; an item's name wrapped to a second row starts
// where the name starts), and a row of the table below, within a few item heights,
// runs across the pair's gap with ink under both pieces. A heading's words stand over their
// columns' middles or edges, wherever the cells below part, so its gap need not be the rows' gap
// nor its ends their ends; two columns side by side hold no line across their gutter.
bool heading_of_its_table(const BlockList& blocks, const LineList& lines, const std::vector<RowPair>& pairs)
{
    constexpr int TABLE_REACH = 8; // line heights under the heading: its units row, a rule, an item or two
    for (const RowPair& p : pairs) {
        const line &L = *p.L, &R = *p.R;
        const int h = pair_height(p), bottom = std::max(L.rect.y1, R.rect.y1);
        const auto stacked = [&](const line& piece) {
            if (!blocks.live(piece.parent))
                return false;
            const stt_block& K = blocks[piece.parent];
            for (int o : zn_chain_lines(K.first_child, lines)) {
                const line& O = lines[o];
                if (&O == &piece || zn::gy(O.rect, piece.rect) < 1 || zn::gy(O.rect, piece.rect) > h)
                    continue;
                if (EDGE_SLACK * (O.rect.x0 - piece.rect.x0) > h && EDGE_SLACK * (O.rect.x1 - piece.rect.x1) <= h)
                    return true;
            }
            return false;
        };
        if (!stacked(L) && !stacked(R))
            return false;
        bool across = false;
        for (int k : zn::members(blocks)) {
            const stt_block& K = blocks[k];
            if (!text(K) || K.y1 <= bottom || K.y0 > bottom + TABLE_REACH * h)
                continue;
            for (int o : zn_chain_lines(K.first_child, lines)) {
                const line& O = lines[o];
                across = across
                    || (O.rect.y0 >= bottom && O.rect.y0 <= bottom + TABLE_REACH * h && O.rect.x0 < L.rect.x1 - h
                        && O.rect.x1 > R.rect.x0 + h);
            }
        }
        if (!across)
            return false;
    }
    return true;
}

// A and B hold pieces of the same printed rows across gaps wider than the word spaces: an item and
// its price, a label and its value (a block of items may hold the price of one row and the label of
// the next). The lines of one that share rows with lines of the other stand level with them, beside
// them, one such pair at least, across a row's wide gap (a long name narrows a few, or most where
// both pieces end at stops as a table's cells set flush right do, or where every right piece is a
// short amount ending at one edge, as a till's totals beside labels it cut short; a few pairs may
// stand off level, a bold sum printed larger than its label or a line cut with a neighbour's ink,
// a few labels may run on past their stop to a word space of their values, and a pen's loops found
// as text may stand in a few rows' gaps); no cell of their row stands in the gap between them; in
// each pair one piece is short, so two columns of prose are no pair, and neither is a line of a
// column of prose (a paragraph's short last line stands level with the next column's lines, a
// chart's legend beside the text running round the chart); and the right pieces end flush with
// other text (but for a few a faint figure at their end shortens), where the heading of a second
// column ends ragged short of its column's edge, and none starts a column set flush left, as the
// lines of a narrow column of prose do. Only labels and their values, both
// pieces short and a colon between them in half the rows or more, or a colon in every row of two or
// more and the value up to a date and a time long, or fields two to a row (a colon in every right
// piece of two rows or more and in a left one), or labels set flush right at a tab stop before
// values set flush left at the next, or values set flush left at a stop after short labels most of
// which end in a colon (these three across a narrow gap too), may start flush left at a tab stop
// and end ragged.
bool row_pieces(const BlockList& blocks, const LineList& lines, const CBoxList& boxes, int a, int b)
{
    if (zn::gy(blocks[a], blocks[b]) >= 1)
        return false;
    int narrow = 0, colons = 0, left_fields = 0, right_fields = 0, ragged = 0;
    bool fields = true, long_fields = true, flush_left = false;
    std::vector<RowPair> pairs, crossed;
    std::vector<bool> ragged_at; // each pair's right piece ends where no other text does
    std::vector<const line*> off_level;
    int marked = 0; // rows with text between their pieces
    for (int la : zn_chain_lines(blocks[a].first_child, lines))
        for (int lb : zn_chain_lines(blocks[b].first_child, lines)) {
            const bool a_left = lines[la].rect.x0 <= lines[lb].rect.x0;
            const line &L = lines[a_left ? la : lb], &R = lines[a_left ? lb : la];
            if (zn::gy(L.rect, R.rect) >= 1)
                continue;
            const int h = std::min(line_height(L), line_height(R));
            if (R.rect.x0 - L.rect.x1 < NARROW_GAP * h) {
                crossed.push_back({ &L, &R });
                continue;
            }
            if (!level(L, R)) {
                // Counted by its taller line: two rows found as one line stand off level with
                // both of their pieces beside, and are one fault.
                const line* taller = line_height(L) >= line_height(R) ? &L : &R;
                if (std::find(off_level.begin(), off_level.end(), taller) == off_level.end())
                    off_level.push_back(taller);
                continue;
            }
            // Two long pieces are two columns of prose unless one holds cells a row's gap apart:
            // a justified line of a fixed-pitch face may space its words two line heights apart.
            if (std::min(L.rect.x1 - L.rect.x0, R.rect.x1 - R.rect.x0) >= SHORT_PIECE * h
                && !gap_at_least(boxes, L, WIDE_GAP * h) && !gap_at_least(boxes, R, WIDE_GAP * h))
                return false;
            if (text_between(blocks, lines, boxes, a, b, L.rect.x1, R.rect.x0, std::max(L.rect.y0, R.rect.y0),
                             std::min(L.rect.y1, R.rect.y1))) {
                if (cell_between(blocks, lines, a, b, L, R))
                    return false;
                ++marked; // a pen's loops over the row's gap: the row stands apart as one off level
                continue;
            }
            if (column_line(blocks, lines, boxes, a_left ? a : b, L) || column_line(blocks, lines, boxes, a_left ? b : a, R))
                return false;
            ragged_at.push_back(!flush_right(blocks, lines, boxes, R));
            flush_left = flush_left || flush_left_column(blocks, lines, R);
            fields = fields && std::max(L.rect.x1 - L.rect.x0, R.rect.x1 - R.rect.x0) < SHORT_PIECE * h;
            long_fields = long_fields && std::max(L.rect.x1 - L.rect.x0, R.rect.x1 - R.rect.x0) < FIELD_PIECE * h;
            colons += colon_in(L, boxes, ColonAt::Last) || colon_in(R, boxes, ColonAt::First);
            left_fields += colon_in(L, boxes, ColonAt::Anywhere);
            right_fields += colon_in(R, boxes, ColonAt::Anywhere);
            pairs.push_back({ &L, &R });
        }
    const int n = int(pairs.size()), apart = int(off_level.size() + crossed.size()) + marked, all = n + apart;
    if (n == 0 || NARROW_SHARE * apart >= all || !labels_run_past_the_stop(crossed, pairs))
        return false;
    const bool tabbed = tab_stop_pairs(pairs);
    // The heading's rows: their gaps narrower and their ends short of the figures' edge.
    const int heading = heading_rows(pairs);
    std::vector<int> tops;
    for (const RowPair& p : pairs)
        tops.push_back(p.R->rect.y0);
    std::sort(tops.begin(), tops.end());
    const int heading_end = heading > 0 ? tops[size_t(heading - 1)] : std::numeric_limits<int>::min();
    for (size_t i = 0; i < pairs.size(); ++i) {
        const RowPair& p = pairs[i];
        const bool in_heading = p.R->rect.y0 <= heading_end;
        narrow += p.R->rect.x0 - p.L->rect.x1 < WIDE_GAP * pair_height(p) && !in_heading;
        ragged += ragged_at[i] && !in_heading;
    }
    // Values at a stop just past the labels' colons: a narrow gap, a colon in half the rows or
    // more (a dotted colon's dots may be lost in a few), a date and a time the longest value.
    const bool narrow_gaps = NARROW_SHARE * narrow >= n;
    const bool close_fields = narrow_gaps && 2 * colons >= n && values_at_a_stop(pairs, boxes);
    // Fields two to a row ("Doc No.   : CS0001" beside "Date: 30/04/2018"), across a narrow gap
    // too: a colon in every right field, set close after its short label, and in one left field
    // at least, as a left field's colon set at a stop apart from both words is the one a faint
    // print loses.
    const bool two_fields = long_fields && n >= 2 && right_fields == n && left_fields >= 1;
    // A block that shares a row or two only with its neighbour: its table's rows tell.
    const bool carried = n < LEAST_TABLE_ROWS
        && (carried_by_its_table(blocks, lines, boxes, pairs) || heading_of_its_table(blocks, lines, pairs));
    if (narrow_gaps && !tabbed && !close_fields && !two_fields && !carried && !flush_right_cells(pairs)
        && !amounts_flush_right(pairs))
        return false;
    const bool flush = !flush_left && NARROW_SHARE * ragged < n;
    const bool labelled = (fields && 2 * colons >= n) || (long_fields && n >= 2 && colons == n)
        || two_fields || tabbed || close_fields;
    return flush || labelled || carried;
}

} // namespace

int vek_zn_merge_blocks(const VekError*, BlockList& blocks, int a, int b, LineList& lines)
{
    if (a < 0 || b < 0 || !blocks.live(a) || !blocks.live(b))
        return -1;
    stt_block& A = blocks[a];
    const stt_block B = blocks[b];
    if (!lines.live(A.last_child) || !lines.live(B.first_child))
        return -1;
    lines[A.last_child].next_in_parent = B.first_child;
    lines[B.first_child].prev_in_parent = A.last_child;
    A.x0 = std::min(A.x0, B.x0), A.x1 = std::max(A.x1, B.x1), A.y0 = std::min(A.y0, B.y0), A.y1 = std::max(A.y1, B.y1);
    zn::char_height(A) = zn::s16(std::min<int>(zn::char_height(A), zn::char_height(B)));
    zn::add_stats(A, B.hlength, B.vlength, B.crossings, B.counter);
    A.child_count += B.child_count;
    A.last_child = B.last_child;
    for (int l : zn_chain_lines(B.first_child, lines))
        lines[l].parent = a;
    blocks.remove(b);
    return 0;
}

int zn_merge_step(const VekError* e, stt_param* param, BlockList& blocks, int a, int b, LineList& lines,
                  CBoxList& boxes, BlockList* graphics, stt_image* mask)
{
    if (vek_zn_merge_blocks(e, blocks, a, b, lines) < 0)
        return zn::fail(e, zn::CODE_MERGE_BLOCKS);
    if (vek_zn_lines_merge(e, param, a, blocks, lines, boxes, graphics, mask) < 0)
        return zn::fail(e, zn::CODE_LINES_MERGE);
    return 1;
}

int vek_zn_mergh_in_one_another(const VekError* e, stt_param* param, int, BlockList& blocks, LineList& lines,
                                CBoxList& boxes)
{
    return merge_pass(e, param, blocks, lines, boxes, nullptr, nullptr, [&](int a, int b) {
        const stt_block &A = blocks[a], &B = blocks[b];
        if (!zn::intersect(A, B) || A.child_count < 1 || B.child_count < 1)
            return false;
        int px0 = A.x0, px1 = A.x1, pbottom = A.y0;
        for (int la : zn_chain_lines(A.first_child, lines)) {
            const line& LA = lines[la];
            const int lo = std::max<int>(px0, LA.rect.x0), hi = std::min<int>(px1, LA.rect.x1);
            for (int lb : zn_chain_lines(B.first_child, lines)) {
                const line& LB = lines[lb];
                if (LB.rect.y0 > LA.rect.y1)
                    break;
                const int g = lo - LB.rect.x1 >= 0 ? lo - LB.rect.x1 : LB.rect.x0 - hi;
                if (pbottom < LB.rect.y1 && g < 1)
                    return true;
            }
            px0 = LA.rect.x0, px1 = LA.rect.x1, pbottom = LA.rect.y1;
        }
        return false;
    });
}

int vek_zn_mergh(const VekError* e, stt_param* param, int h, BlockList& blocks, LineList& lines, CBoxList& boxes,
                 BlockList* graphics, stt_image* mask)
{
    if (vek_zn_horiz_sort(e, lines) < 0)
        return zn::fail(e, zn::CODE_HORIZ_SORT);
    auto pass = [&](auto wants) { return merge_pass(e, param, blocks, lines, boxes, graphics, mask, wants); };
    auto height = [&](int k) { return blocks[k].y1 - blocks[k].y0; };
    auto width = [&](int k) { return blocks[k].x1 - blocks[k].x0; };
    const int H6 = zn::U(param, 6) * h, W32 = zn::U(param, 32) * h, H4 = zn::U(param, 4) * h;
    // 1. Touching lines.
    if (pass([&](int a, int b) {
            return zn::intersect(blocks[a], blocks[b]) &&
                   line_contact(blocks, lines, a, b, [](const line& x, const line& y) { return zn::gx(x.rect, y.rect) < 1; });
        }) < 0)
        return -1;
    // 2. Short neighbours side by side.
    if (pass([&](int a, int b) {
            if (height(a) >= H6 || height(b) >= H6 || zn::clamped(zn::gx(blocks[a], blocks[b])) >= 2 * h ||
                zn::gy(blocks[a], blocks[b]) >= 1)
                return false;
            return line_contact(blocks, lines, a, b, [&](const line& x, const line& y) {
                const int g = zn::clamped(zn::gx(x.rect, y.rect));
                return g < 2 * h && g < 2 * effective_height(x, y);
            });
        }) < 0)
        return -1;
    // 3. A line of B between two small lines of A. One beside the lower line, far from it and
    // short of A's margins, over no line of A below (a figure's label, where the text runs around
    // the figure and its lines grow short) is not: words a justified line's wide spaces or a
    // river of spaces cut off stand over the next line, within two letter heights of their line
    // or out at a margin, within a letter height of it.
    if (pass([&](int a, int b) {
            if (!zn::intersect(blocks[a], blocks[b]))
                return false;
            const std::vector<int> la = zn_chain_lines(blocks[a].first_child, lines);
            for (size_t i = 0; i + 1 < la.size(); ++i) {
                const line &L1 = lines[la[i]], &L2 = lines[la[i + 1]];
                if (!(2 * L1.mean_box_height < 3 * h && 2 * L2.mean_box_height < 3 * h))
                    continue;
                const zn::Rect band{std::min(L1.rect.x0, L2.rect.x0), std::max(L1.rect.x1, L2.rect.x1),
                                    std::min(L1.rect.y0, L2.rect.y0), std::max(L1.rect.y1, L2.rect.y1)};
                const line* L3 = i + 2 < la.size() ? &lines[la[i + 2]] : nullptr;
                for (int lb : zn_chain_lines(blocks[b].first_child, lines)) {
                    const line& LB = lines[lb];
                    if (LB.rect.y0 > band.y1)
                        break;
                    const bool between = zn::gx(L1.rect, LB.rect) < 1 && zn::gx(L2.rect, LB.rect) < 1;
                    const bool beside = zn::clamped(zn::gx(L2.rect, LB.rect)) < 2 * h;
                    const bool toMargin
                        = std::abs(LB.rect.x0 - blocks[a].x0) <= h || std::abs(LB.rect.x1 - blocks[a].x1) <= h;
                    const bool overNext = !L3 || zn::gx(L3->rect, LB.rect) < 1;
                    if (3 * band.y0 < LB.rect.y1 + 2 * LB.rect.y0 && LB.rect.y0 + 2 * LB.rect.y1 < 3 * band.y1 &&
                        zn::gx(band, LB.rect) < 1 && (between || beside || toMargin || overNext))
                        return true;
                }
            }
            return false;
        }) < 0)
        return -1;
    // 4. A narrow or short B that touches A alone.
    if (pass([&](int a, int b) {
            if (!(width(b) < 4 * h || height(b) < 4 * h) || !zn::intersect(blocks[a], blocks[b]))
                return false;
            for (int c : zn::members(blocks))
                if (c != a && c != b && text(blocks[c]) && zn::intersect(blocks[c], blocks[b]))
                    return false;
            return line_contact(blocks, lines, a, b,
                                [&](const line& x, const line& y) { return zn::clamped(zn::gx(x.rect, y.rect)) < 2 * h; });
        }) < 0)
        return -1;
    // 5. Small blocks.
    if (pass([&](int a, int b) {
            const bool small = (width(a) < W32 && height(a) < H4) || (width(b) < W32 && height(b) < H4);
            return small && zn::intersect(blocks[a], blocks[b]) &&
                   line_contact(blocks, lines, a, b, [&](const line& x, const line& y) {
                       return zn::clamped(zn::gx(x.rect, y.rect)) < 3 * h;
                   });
        }) < 0)
        return -1;
    // 6. A narrow B beside A.
    if (pass([&](int a, int b) {
            return width(b) < 2 * h && zn::clamped(zn::gx(blocks[a], blocks[b])) < 2 * h &&
                   zn::gy(blocks[a], blocks[b]) < 1 &&
                   line_contact(blocks, lines, a, b, [&](const line& x, const line& y) {
                       return zn::clamped(zn::gx(x.rect, y.rect)) < 2 * h;
                   });
        }) < 0)
        return -1;
    // 7. Pieces of one headline. Display type's word spaces grow with its size, so a space of a
    // headline can be as wide as the body text's gutter, and a gutter that runs on below the
    // columns cuts the headline there.
    if (pass([&](int a, int b) { return display_pieces(blocks, lines, h, a, b); }) < 0)
        return -1;
    vek_zn_mergh_delete_empty(blocks);
    return 0;
}

// Pieces of printed rows across a wide gap: a receipt's items and their prices, a form's labels
// and their values, read as one line each rather than as two columns. After the vertical merges,
// when the lines of a column of prose stand in one block and pair with the next column's whole.
int vek_zn_merge_row_pieces(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes,
                            BlockList* graphics, stt_image* mask)
{
    if (vek_zn_horiz_sort(e, lines) < 0)
        return zn::fail(e, zn::CODE_HORIZ_SORT);
    if (merge_pass(e, param, blocks, lines, boxes, graphics, mask,
                   [&](int a, int b) { return row_pieces(blocks, lines, boxes, a, b); }) < 0)
        return -1;
    vek_zn_mergh_delete_empty(blocks);
    return 0;
}

int vek_zn_mergh_underscore(const VekError* e, stt_param* param, int h, BlockList& blocks, LineList& lines,
                            CBoxList& boxes)
{
    if (vek_zn_horiz_sort(e, lines) < 0)
        return zn::fail(e, zn::CODE_HORIZ_SORT);
    const int u4 = zn::U(param, 4);
    auto underscore_line = [&](const line& l) {
        return l.nb_items == 1 && boxes.live(l.first_box) && boxes[l.first_box].kind == zn::KIND_UNDERSCORE;
    };
    if (merge_pass(e, param, blocks, lines, boxes, nullptr, nullptr, [&](int a, int b) {
            if (zn::clamped(zn::gx(blocks[a], blocks[b])) >= h || zn::clamped(zn::gy(blocks[a], blocks[b])) >= u4)
                return false;
            for (int la : zn_chain_lines(blocks[a].first_child, lines)) {
                const line& LA = lines[la];
                for (int lb : zn_chain_lines(blocks[b].first_child, lines)) {
                    const line& LB = lines[lb];
                    if (LB.rect.y0 > LA.rect.y1 + h / 2)
                        break;
                    const int ca = (LA.rect.x0 + LA.rect.x1) / 2, cb = (LB.rect.x0 + LB.rect.x1) / 2;
                    if (!(LA.rect.y0 - h / 2 < LB.rect.y1) || (ca >= LB.rect.x0 && ca <= LB.rect.x1) ||
                        (cb >= LA.rect.x0 && cb <= LA.rect.x1))
                        continue;
                    if (zn::clamped(zn::gx(LA.rect, LB.rect)) >= h)
                        continue;
                    const bool uA = underscore_line(LA), uB = underscore_line(LB);
                    if ((uA && uB) || (uA && 2 * LA.rect.y1 < LB.rect.y0 + LB.rect.y1) ||
                        (uB && 2 * LB.rect.y1 < LA.rect.y0 + LA.rect.y1))
                        continue;
                    return true;
                }
            }
            return false;
        }) < 0)
        return -1;
    vek_zn_mergh_delete_empty(blocks);
    if (vek_zn_horiz_sort(e, lines) < 0)
        return zn::fail(e, zn::CODE_HORIZ_SORT);
    return 0;
}

int vek_zn_mergh_delete_empty(BlockList& blocks)
{
    for (int k : zn::members(blocks))
        if (text(blocks[k]) && blocks[k].child_count == 0)
            blocks.remove(k);
    return 0;
}

int vek_zn_merge_blocks_lines(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes)
{
    int first = -1;
    for (int k : zn::members(blocks)) {
        if (!blocks.live(k) || !(blocks[k].flags & zn::KB_TEXT) || blocks[k].child_count <= 0)
            continue;
        if (first == -1) {
            first = k;
            continue;
        }
        if (zn_merge_step(e, param, blocks, first, k, lines, boxes, nullptr, nullptr) < 0)
            return -1;
    }
    return 0;
}

void vek_zn_block_update(BlockList& blocks, int block, LineList& lines, int first_line)
{
    stt_block& K = blocks[block];
    const std::vector<int> chain = zn_chain_lines(first_line, lines);
    zn::Rect r = zn::empty_rect();
    zn::set_stats(K, 0, 0, 0, 0);
    int16_t height = 32767;
    for (int l : chain) {
        r.grow(lines[l].rect);
        zn::add_line_stats(K, lines[l]);
        height = std::min(height, lines[l].mean_box_height);
        lines[l].parent = block;
    }
    if (!chain.empty())
        K.x0 = zn::s16(r.x0), K.x1 = zn::s16(r.x1), K.y0 = zn::s16(r.y0), K.y1 = zn::s16(r.y1);
    K.first_child = chain.empty() ? -1 : chain.front();
    K.last_child = chain.empty() ? -1 : chain.back();
    K.child_count = int32_t(chain.size());
    zn::char_height(K) = chain.empty() ? 0 : height;
}

int vek_zn_divide_block_row(const VekError* e, int h, BlockList& blocks, LineList& lines)
{
    for (long budget = 4L * lines.count + 16; budget-- > 0;) {
        bool split = false;
        for (int t : zn::members(blocks)) {
            if (!text(blocks[t]) || blocks[t].child_count < 1)
                continue;
            for (int k : zn::members(blocks)) {
                const stt_block& K = blocks[k];
                if (K.flags != zn::BK_RULE || K.child_count != 0 || !(K.y1 - K.y0 < K.x1 - K.x0) ||
                    !zn::intersect(K, blocks[t]))
                    continue;
                const int mid = (K.y0 + K.y1) / 2;
                int previous = -1, below = -1;
                for (int l : zn_chain_lines(blocks[t].first_child, lines)) {
                    if (3 * lines[l].rect.y0 + lines[l].rect.y1 > 4 * mid) {
                        below = l;
                        break;
                    }
                    previous = l;
                }
                if (below < 0 || previous < 0)
                    continue;
                const line& P = lines[previous];
                if (!(K.x0 < P.rect.x0 + h && P.rect.x1 - h < K.x1))
                    continue;
                lines[previous].next_in_parent = -1;
                lines[below].prev_in_parent = -1;
                const int first = blocks[t].first_child;
                vek_zn_block_update(blocks, t, lines, first);
                const int n = blocks.insert(-2);
                if (n < 0)
                    return zn::no_memory(e, zn::CODE_NO_ELEMENT);
                blocks[n] = blocks[t];
                vek_zn_block_update(blocks, n, lines, below);
                split = true;
                break;
            }
            if (split)
                break;
        }
        if (!split)
            return 0;
    }
    return 0;
}
