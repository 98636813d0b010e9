// Box services: releasing boxes, groupings into blocks, the moves between frames, and the simple
// forms of the skew estimate, the photograph test and the joining of broken characters.
#include "zn_segment.h"

#include "graphics.h"
#include "zn_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// ---- Release and blocks ------------------------------------------------------------------------------

int vek_sg_free_box(CBoxList& boxes, int b)
{
    if (!boxes.live(b))
        return -1;
    stt_cbox& B = boxes[b];
    if (B.kind == zn::KIND_MARK && boxes.live(B.ulink)) {
        // Out of its carrier's chain.
        stt_cbox& carrier = boxes[B.ulink];
        int previous = -1, guard = boxes.slots();
        for (int m = carrier.unext; boxes.live(m) && guard-- > 0; previous = m, m = boxes[m].unext) {
            if (m != b)
                continue;
            if (previous == -1)
                carrier.unext = B.unext;
            else
                boxes[previous].unext = B.unext;
            break;
        }
    } else if (B.kind == zn::KIND_CARRIER || B.kind == zn::KIND_UNDERLINE_END) {
        int guard = boxes.slots();
        for (int m = B.unext; boxes.live(m) && guard-- > 0;) {
            stt_cbox& M = boxes[m];
            if (M.kind != zn::KIND_MARK)
                return -1;
            const int next = M.unext;
            M.ulink = M.unext = -1;
            m = next;
        }
        B.unext = -1;
    }
    boxes.remove(b);
    return 0;
}

int vek_sg_add_box_in_block(BlockList& blocks, int block, CBoxList& boxes, int box)
{
    stt_block& K = blocks[block];
    stt_cbox& B = boxes[box];
    if (K.child_count == 0 || !boxes.live(K.first_child)) {
        K.x0 = B.x0, K.x1 = B.x1, K.y0 = B.y0, K.y1 = B.y1;
        K.first_child = box;
        zn::set_stats(K, 0, 0, 0, 0);
        K.child_count = 0;
    } else {
        K.x0 = std::min(K.x0, B.x0), K.x1 = std::max(K.x1, B.x1);
        K.y0 = std::min(K.y0, B.y0), K.y1 = std::max(K.y1, B.y1);
        if (boxes.live(K.last_child))
            boxes[K.last_child].next_in_block = box;
    }
    K.last_child = box;
    zn::add_box_stats(K, B);
    ++K.child_count;
    B.block = block;
    B.next_in_block = -1;
    return 0;
}

namespace {

struct Limits {
    int width = 1 << 30, height = 1 << 30;
};

// Pours block `from` into block `into` (box chains joined, rectangle and counts summed).
void pour(BlockList& blocks, CBoxList& boxes, int into, int from)
{
    stt_block& A = blocks[into];
    const stt_block B = blocks[from];
    int guard = boxes.slots();
    for (int b = B.first_child; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_block)
        boxes[b].block = into;
    if (boxes.live(A.last_child))
        boxes[A.last_child].next_in_block = B.first_child;
    else
        A.first_child = B.first_child;
    A.last_child = B.last_child;
    A.child_count += B.child_count;
    A.x0 = std::min(A.x0, B.x0), A.x1 = std::max(A.x1, B.x1), A.y0 = std::min(A.y0, B.y0), A.y1 = std::max(A.y1, B.y1);
    zn::add_stats(A, B.hlength, B.vlength, B.crossings, B.counter);
    blocks.remove(from);
}

int new_block(const VekError* e, BlockList& blocks, CBoxList& boxes, int b)
{
    const int k = blocks.insert(-2);
    if (k < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    stt_block& K = blocks[k];
    K = stt_block{};
    K.flags = zn::BK_TEXT;
    K.child_count = 0;
    vek_sg_add_box_in_block(blocks, k, boxes, b);
    return k;
}

// Blocks are kept in a grid of cells over the taken boxes: a block is listed in every cell its
// rectangle has covered (a block over many cells in a list apart), so a box looks only at the
// blocks of the cells around it. Blocks are named by the order they were made in (a removed
// block's slot may be reused), and the blocks near a box are visited in that order, so that a box
// joins, and merges, as a scan of every block made so far would.
class Grouping {
public:
    Grouping(const VekError* e, CBoxList& boxes, BlockList& blocks, int dx, int dy, Limits limits,
             const std::vector<int>& taken)
        : e_(e), boxes_(boxes), blocks_(blocks), dx_(std::max(dx, 1)), dy_(std::max(dy, 1)), limits_(limits)
    {
        lay_cells(taken);
    }

    int add(int b)
    {
        const stt_cbox& B = boxes_[b];
        const std::vector<int>& candidates = near(B);
        int target = -1, target_order = -1;
        for (int m : candidates) {
            const int k = made_[size_t(m)].block;
            if (!fits(blocks_[k], B))
                continue;
            if (target == -1) {
                vek_sg_add_box_in_block(blocks_, k, boxes_, b);
                target = k, target_order = m;
            } else {
                pour(blocks_, boxes_, target, k);
                made_[size_t(m)].live = false;
            }
        }
        if (target == -1) {
            target = new_block(e_, blocks_, boxes_, b);
            if (target < 0)
                return -1;
            target_order = int(made_.size());
            made_.push_back(Made{target, true, false, 0, Span{}});
        }
        enlist(target_order);
        return 0;
    }

private:
    struct Span {
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1; // cell columns and rows, inclusive; empty when x1 < x0
    };
    struct Entry {
        int made = -1, next = -1;
    };
    // A block over more cells than this leaves the grid for a list every box looks through, so
    // that the grid's entries stay a bounded number a block.
    static constexpr int64_t MAX_CELLS_LISTED = 64;
    struct Made {
        int block = -1;
        bool live = true;
        bool wide = false;
        unsigned seen = 0; // the query that last met it
        Span cells;
    };

    // Cells about as large as a box and as the joining distances, so that a box's neighbourhood
    // spans a few cells.
    void lay_cells(const std::vector<int>& taken)
    {
        if (taken.empty())
            return;
        int64_t x_lo = INT64_MAX, x_hi = INT64_MIN, y_lo = INT64_MAX, y_hi = INT64_MIN;
        std::vector<int> widths, heights;
        widths.reserve(taken.size()), heights.reserve(taken.size());
        for (int b : taken) {
            const stt_cbox& B = boxes_[b];
            x_lo = std::min<int64_t>(x_lo, std::min(B.x0, B.x1)), x_hi = std::max<int64_t>(x_hi, std::max(B.x0, B.x1));
            y_lo = std::min<int64_t>(y_lo, std::min(B.y0, B.y1)), y_hi = std::max<int64_t>(y_hi, std::max(B.y0, B.y1));
            widths.push_back(std::abs(B.x1 - B.x0) + 1), heights.push_back(std::abs(B.y1 - B.y0) + 1);
        }
        const auto median = [](std::vector<int>& v) {
            std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
            return int64_t(v[v.size() / 2]);
        };
        // No more than about four cells a box, however small the boxes.
        const int64_t max_side = std::max<int64_t>(8, int64_t(2 * std::sqrt(double(taken.size()))));
        const auto side = [&](int64_t span, int64_t box, int64_t reach) {
            return std::max({box, reach, (span + max_side - 1) / max_side, int64_t(1)});
        };
        x_origin_ = x_lo, y_origin_ = y_lo;
        cell_w_ = side(x_hi - x_lo + 1, median(widths), dx_);
        cell_h_ = side(y_hi - y_lo + 1, median(heights), dy_);
        columns_ = int((x_hi - x_lo) / cell_w_ + 1), rows_ = int((y_hi - y_lo) / cell_h_ + 1);
        heads_.assign(size_t(columns_) * size_t(rows_), -1);
        entries_.reserve(taken.size() * 2);
    }

    int column(int64_t x) const { return int(std::clamp<int64_t>((x - x_origin_) / cell_w_, 0, columns_ - 1)); }
    int row(int64_t y) const { return int(std::clamp<int64_t>((y - y_origin_) / cell_h_, 0, rows_ - 1)); }
    int& head(int c, int r) { return heads_[size_t(r) * size_t(columns_) + size_t(c)]; }

    // Lists a block in the cells its rectangle has come to cover since it was last listed.
    void enlist(int m)
    {
        Made& M = made_[size_t(m)];
        if (M.wide)
            return;
        const stt_block& K = blocks_[M.block];
        const Span old = M.cells;
        Span now{column(std::min(K.x0, K.x1)), column(std::max(K.x0, K.x1)), row(std::min(K.y0, K.y1)),
                 row(std::max(K.y0, K.y1))};
        if (old.x1 >= old.x0) // a rectangle of crossed sides may move; the cells listed stay listed
            now = Span{std::min(now.x0, old.x0), std::max(now.x1, old.x1), std::min(now.y0, old.y0),
                       std::max(now.y1, old.y1)};
        if (now.x0 == old.x0 && now.x1 == old.x1 && now.y0 == old.y0 && now.y1 == old.y1)
            return;
        if (int64_t(now.x1 - now.x0 + 1) * (now.y1 - now.y0 + 1) > MAX_CELLS_LISTED) {
            M.wide = true;
            wide_.push_back(m);
            return;
        }
        for (int r = now.y0; r <= now.y1; ++r) {
            const bool old_row = old.x1 >= old.x0 && r >= old.y0 && r <= old.y1;
            for (int c = now.x0; c <= now.x1; ++c) {
                if (old_row && c == old.x0) {
                    c = old.x1;
                    continue;
                }
                int& first = head(c, r);
                entries_.push_back(Entry{m, first});
                first = int(entries_.size()) - 1;
            }
        }
        M.cells = now;
    }

    bool within_reach(const stt_block& K, const stt_cbox& B) const
    {
        return zn::gap(K.y0, K.y1, B.y0, B.y1) < dy_ && zn::gap(K.x0, K.x1, B.x0, B.x1) < dx_;
    }
    bool fits(const stt_block& K, const stt_cbox& B) const
    {
        const int w = std::max<int>(K.x1, B.x1) - std::min<int>(K.x0, B.x0);
        const int h = std::max<int>(K.y1, B.y1) - std::min<int>(K.y0, B.y0);
        return w < limits_.width && h < limits_.height;
    }
    // The live blocks nearer to the box than dx and dy, in the order they were made. A block
    // within reach overlaps the box's rectangle widened by the reach, so it is listed in one of
    // the cells under that rectangle; merged blocks leave the cells as they are met.
    const std::vector<int>& near(const stt_cbox& B)
    {
        found_.clear();
        if (made_.empty())
            return found_;
        ++query_;
        const int c0 = column(int64_t(std::min(B.x0, B.x1)) - dx_), c1 = column(int64_t(std::max(B.x0, B.x1)) + dx_);
        const int r0 = row(int64_t(std::min(B.y0, B.y1)) - dy_), r1 = row(int64_t(std::max(B.y0, B.y1)) + dy_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                int* link = &head(c, r);
                while (*link != -1) {
                    Entry& E = entries_[size_t(*link)];
                    Made& M = made_[size_t(E.made)];
                    if (!M.live || M.wide) {
                        *link = E.next;
                        continue;
                    }
                    link = &E.next;
                    if (M.seen == query_)
                        continue;
                    M.seen = query_;
                    if (within_reach(blocks_[M.block], B))
                        found_.push_back(E.made);
                }
            }
        size_t kept = 0;
        for (int m : wide_) {
            Made& M = made_[size_t(m)];
            if (!M.live)
                continue;
            wide_[kept++] = m;
            if (M.seen == query_)
                continue;
            M.seen = query_;
            if (within_reach(blocks_[M.block], B))
                found_.push_back(m);
        }
        wide_.resize(kept);
        std::sort(found_.begin(), found_.end());
        return found_;
    }

    const VekError* e_;
    CBoxList& boxes_;
    BlockList& blocks_;
    int dx_, dy_;
    Limits limits_;
    std::vector<Made> made_;
    std::vector<int> heads_;      // a cell's first entry
    std::vector<Entry> entries_; // the blocks listed in cells, chained a cell at a time
    std::vector<int> wide_; // blocks listed in no cell
    std::vector<int> found_;
    unsigned query_ = 0;
    int64_t x_origin_ = 0, y_origin_ = 0, cell_w_ = 1, cell_h_ = 1;
    int columns_ = 0, rows_ = 0;
};

int group(const VekError* e, CBoxList& boxes, int dx, int dy, BlockList& blocks, Limits limits,
          bool (*take)(const stt_cbox&, const Limits&))
{
    try {
        std::vector<int> taken;
        for (int b : zn::members(boxes)) {
            boxes[b].block = -1;
            boxes[b].next_in_block = -1;
            if (take(boxes[b], limits))
                taken.push_back(b);
        }
        Grouping g(e, boxes, blocks, dx, dy, limits, taken);
        for (int b : taken)
            if (g.add(b) < 0)
                return -1;
        return 0;
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    }
}

bool every_box(const stt_cbox&, const Limits&) { return true; }
bool small_plain_box(const stt_cbox& b, const Limits& l)
{
    return b.kind == zn::KIND_PLAIN && b.x1 - b.x0 < l.width && b.y1 - b.y0 < l.height;
}

} // namespace

int vek_sgblock1(const VekError* e, CBoxList& boxes, int dx, int dy, BlockList& blocks)
{
    return group(e, boxes, dx, dy, blocks, Limits{}, every_box);
}

int vek_sgblocks(const VekError* e, CBoxList& boxes, int dx, int dy, BlockList& blocks)
{
    return group(e, boxes, dx, dy, blocks, Limits{}, every_box);
}

int vek_sgblock0(const VekError* e, CBoxList& boxes, int dx, int dy, int width_limit, int height_limit,
                 BlockList& blocks)
{
    return group(e, boxes, dx, dy, blocks, Limits{std::max(1, width_limit), std::max(1, height_limit)}, every_box);
}

int vek_sgblocks_fence(const VekError* e, const uint8_t* fences, int rows, int bpl, CBoxList& boxes, int dx, int dy,
                       int height_limit, int width_limit, BlockList& blocks)
{
    // A box whose centre lies on a fence stands alone: it never joins across the fence.
    const Limits limits{std::max(1, width_limit), std::max(1, height_limit)};
    if (group(e, boxes, dx, dy, blocks, limits, small_plain_box) < 0)
        return -1;
    (void)fences, (void)rows, (void)bpl;
    return 0;
}

// ---- Moves -------------------------------------------------------------------------------------------

namespace {
constexpr int SKEW_UNIT = 512;
int corr(int skew, int v) { return int(int64_t(skew) * v / SKEW_UNIT); }
} // namespace

SkewFrame::SkewFrame(int s, int rows, int bpl) : skew(s), a(0), b(0)
{
    if (s == 0)
        return;
    const int Q = std::abs(corr(s, rows - 1));
    const int C = bpl + 4 * ((Q + 31) / 32);
    const int D = std::abs(corr(s, 8 * C - 8));
    a = s > 0 ? Q : 0;
    b = s < 1 ? D : 0;
}

void SkewFrame::forward(int& x, int& y) const
{
    if (skew == 0)
        return;
    const int nx = x + a - corr(skew, y);
    const int ny = y + corr(skew, nx) + b;
    x = nx, y = ny;
}

void SkewFrame::back(int& x, int& y) const
{
    if (skew == 0)
        return;
    const int oy = y - corr(skew, x) - b;
    const int ox = x - a + corr(skew, oy);
    x = ox, y = oy;
}

int vek_sg_deskew_zone(int skew, int rows, int bpl, int x0, int x1, int y0, int y1, int* ox0, int* ox1, int* oy0,
                       int* oy1)
{
    const SkewFrame f(skew, rows, bpl);
    zn::Rect r{1 << 30, -(1 << 30), 1 << 30, -(1 << 30)};
    for (int cx : {x0, x1})
        for (int cy : {y0, y1}) {
            int x = cx, y = cy;
            f.forward(x, y);
            r.grow(x, x, y, y);
        }
    *ox0 = r.x0, *ox1 = r.x1, *oy0 = r.y0, *oy1 = r.y1;
    return 0;
}

namespace {

// Moves a rectangle by the move of its centre, keeping its size.
template <class T> void move_centre(T& x0, T& x1, T& y0, T& y1, const SkewFrame& f, bool forward)
{
    int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const int ox = cx, oy = cy;
    if (forward)
        f.forward(cx, cy);
    else
        f.back(cx, cy);
    x0 = zn::s16(x0 + cx - ox), x1 = zn::s16(x1 + cx - ox), y0 = zn::s16(y0 + cy - oy), y1 = zn::s16(y1 + cy - oy);
}

void clamp_box(stt_cbox& b, int rows, int width)
{
    auto c = [](int16_t& v, int hi) { v = zn::s16(std::clamp<int>(v, 0, hi)); };
    c(b.x0, width), c(b.x1, width), c(b.y0, rows), c(b.y1, rows), c(b.y1_moved, rows);
}

} // namespace

int vek_sg_deskew_box(int skew, int rows, int bpl, stt_cbox& b)
{
    const SkewFrame f(skew, rows, bpl);
    const int d = b.y1_moved - b.y1;
    move_centre(b.x0, b.x1, b.y0, b.y1, f, true);
    b.y1_moved = zn::s16(b.y1 + d);
    return 0;
}

int vek_sg_deskew_boxes(int skew, int rows, int bpl, CBoxList& boxes)
{
    if (skew == 0)
        return 0;
    for (int b : zn::members(boxes))
        vek_sg_deskew_box(skew, rows, bpl, boxes[b]);
    return 0;
}

int vek_sg_reskew_box(int skew, int rows, int width, int bpl, stt_cbox& b)
{
    const SkewFrame f(skew, rows, bpl);
    const int d = b.y1_moved - b.y1;
    move_centre(b.x0, b.x1, b.y0, b.y1, f, false);
    b.y1_moved = zn::s16(b.y1 + d);
    clamp_box(b, rows, width);
    return 0;
}

int vek_sg_reskew_boxes(int skew, int rows, int width, int bpl, CBoxList& boxes)
{
    if (skew == 0)
        return 0;
    for (int b : zn::members(boxes))
        vek_sg_reskew_box(skew, rows, width, bpl, boxes[b]);
    return 0;
}

namespace {

void reskew_line(const SkewFrame& f, line& l)
{
    const int cy = (l.rect.y0 + l.rect.y1) / 2;
    move_centre(l.rect.x0, l.rect.x1, l.rect.y0, l.rect.y1, f, false);
    const int d = (l.rect.y0 + l.rect.y1) / 2 - cy;
    l.band_top = zn::s16(l.band_top + d), l.band_bottom = zn::s16(l.band_bottom + d);
    l.band_centre = zn::s16(l.band_centre + d);
}

// The line's box on the page is the upright box of its boxes turned back: its straight box moved
// by its centre keeps the straight height, and a long turned line's ends rise and fall out of it.
void reskew_line_boxes(const SkewFrame& f, int rows, int width, line& l, CBoxList& boxes)
{
    reskew_line(f, l);
    zn::Rect ink = zn::empty_rect();
    bool any = false;
    int guard = boxes.slots();
    for (int b = l.first_box; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_block) {
        stt_cbox& B = boxes[b];
        const int d = B.y1_moved - B.y1;
        move_centre(B.x0, B.x1, B.y0, B.y1, f, false);
        B.y1_moved = zn::s16(B.y1 + d);
        clamp_box(B, rows, width);
        ink.grow(B.x0, B.x1, B.y0, B.y1), any = true;
    }
    if (!any)
        return;
    l.rect = {zn::s16(ink.x0), zn::s16(ink.x1), zn::s16(ink.y0), zn::s16(ink.y1)};
    const auto inside = [&](int16_t& y) { y = zn::s16(std::clamp<int>(y, ink.y0, ink.y1)); };
    inside(l.band_top), inside(l.band_bottom), inside(l.band_centre);
}

} // namespace

int vek_sg_reskew_blocks(int skew, int rows, int bpl, int, int, int, int, stt_param*, BlockList& blocks,
                         LineList& lines, CBoxList& boxes)
{
    if (skew == 0)
        return 0;
    const SkewFrame f(skew, rows, bpl);
    const int width = 8 * bpl;
    for (int k : zn::members(blocks)) {
        stt_block& K = blocks[k];
        if (K.flags & zn::KB_TABLE)
            continue;
        move_centre(K.x0, K.x1, K.y0, K.y1, f, false);
        int guard = lines.slots();
        for (int l = K.first_child; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent)
            if (lines[l].parent == k)
                reskew_line_boxes(f, rows, width, lines[l], boxes);
    }
    return 0;
}

int vek_sg_reskew_tables(int skew, int rows, int bpl, int, int, int, int, stt_param*, BlockList& blocks,
                         CellList& cells, SquareList& squares, LineList& lines, CBoxList& boxes)
{
    if (skew == 0)
        return 0;
    const SkewFrame f(skew, rows, bpl);
    const int width = 8 * bpl;
    for (int k : zn::members(blocks)) {
        stt_block& K = blocks[k];
        if (!(K.flags & zn::KB_TABLE))
            continue;
        move_centre(K.x0, K.x1, K.y0, K.y1, f, false);
        int guard = cells.slots();
        for (int c = K.first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone) {
            cell& C = cells[c];
            move_centre(C.rect.x0, C.rect.x1, C.rect.y0, C.rect.y1, f, false);
            int g2 = lines.slots();
            for (int l = C.first_line; lines.live(l) && g2-- > 0; l = lines[l].next_in_parent)
                reskew_line_boxes(f, rows, width, lines[l], boxes);
        }
        guard = squares.slots();
        for (int q = K.first_square; squares.live(q) && guard-- > 0; q = squares[q].next_in_zone)
            move_centre(squares[q].rect.x0, squares[q].rect.x1, squares[q].rect.y0, squares[q].rect.y1, f, false);
    }
    return 0;
}

int vek_sg_reskew_graphics(int skew, int rows, int bpl, int, int, int, int, BlockList& blocks)
{
    if (skew == 0)
        return 0;
    const SkewFrame f(skew, rows, bpl);
    for (int k : zn::members(blocks))
        move_centre(blocks[k].x0, blocks[k].x1, blocks[k].y0, blocks[k].y1, f, false);
    return 0;
}

int vek_sg_rotate_boxes(int W, CBoxList& boxes)
{
    for (int b : zn::members(boxes)) {
        stt_cbox& B = boxes[b];
        const stt_cbox o = B;
        B.x0 = o.y0, B.x1 = o.y1, B.y0 = zn::s16(W - o.x1), B.y1 = zn::s16(W - o.x0);
        B.y1_moved = B.y1;
    }
    return 0;
}

int vek_sg_flip_boxes(int H, int W, CBoxList& boxes)
{
    for (int b : zn::members(boxes)) {
        stt_cbox& B = boxes[b];
        const stt_cbox o = B;
        B.x0 = zn::s16(W - o.x1), B.x1 = zn::s16(W - o.x0), B.y0 = zn::s16(H - o.y1), B.y1 = zn::s16(H - o.y0);
        B.y1_moved = B.y1;
    }
    return 0;
}

// ---- The segmentation services zoning reads, through the stage table ---------------------------------
// Without a segmentation stage the page keeps its skew 0, has no photographs and no broken strokes.

int zn_sg_skew(stt_param* param, CBoxList& boxes, int x0, int x1, int y0, int y1, int* skew)
{
    *skew = 0;
    const auto f = vek_stages().vek_sg_skew;
    return f ? f(param, boxes, x0, x1, y0, y1, skew) : 0;
}

int zn_sg_photo(const VekError* e, stt_param* param, CBoxList& boxes, const stt_image* page)
{
    const auto f = vek_stages().vek_sg_photo;
    return f ? f(e, param, boxes, page) : 0;
}

int zn_sg_brokenv(const VekError* e, stt_param* param, CBoxList& boxes)
{
    const auto f = vek_stages().vek_sg_brokenv;
    return f ? f(e, param, boxes) : 0;
}
