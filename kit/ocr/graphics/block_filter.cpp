// The block filter: the final split of a zone between text and graphics. Text blocks too small or
// made of specks go, the graphic regions of the mask become graphic blocks, text lying mostly on
// them moves into the graphics, and the mask is rebuilt from what was accepted.
#include "graphic_blocks.h"

#include "gb_cells.h"
#include "tbars.h"
#include "vek_stages.h"
#include "zones.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

namespace
{

long area(const stt_block& b) { return long(b.x1 - b.x0) * (b.y1 - b.y0); }

// A dash or hyphen set apart from its words ("zu   -" in justified type, "- Vom" as a list's mark)
// is one piece too flat for a text block of its own, but no speck: a solid bar, twice as wide as
// it is tall and more, its ink filling half of its box and more, and as wide as a small letter
// (6 pixels at 300 dpi). Grain clumps round or scatters; it seldom lines up into such a bar. It
// reaches eight of its widths to the letter beside it (a justified line's widest spaces and a list
// mark's indent; the type's size, as the dash's is).
constexpr int BAR_ELONGATION = 2, BAR_FILL_SHARE = 2, BAR_MIN_WIDTH = 6, BAR_REACH = 8, BAR_TOP_SHARE = 4;
// A dash opening a justified line of few words ("-   This   is") stands at the column's left edge,
// farther from its word than its reach: a text block of the column begins within the dash's width
// of its left end, over or under it within that block's letters' height, and the dash's word lies
// on its rows within that block's width (no space of the line is wider than its column).
constexpr int OPENER_ALIGN_WIDTHS = 1, OPENER_ROWS_LETTERS = 2;
// A list's bullet is one round solid disc (its ink three fifths of its box and more, as wide as
// tall within a half) the size of a small letter's bowl (8 pixels at 300 dpi and more); specks of
// grain that round and solid are smaller. It lies as a dash does beside its item's first letter.
constexpr int BULLET_FILL_NUM = 3, BULLET_FILL_DEN = 5, BULLET_MIN_SIZE = 8, BULLET_ROUND_NUM = 3, BULLET_ROUND_DEN = 2;
// A blot: one round solid piece (its ink seven tenths of its box and more, as wide as tall within
// a half) three times as tall as the page's letters and more, standing as a text block of its
// own: a disc or a square of a picture whose light ground fell away. No letter is that solid,
// and a bullet or period of a headline's size lies in the headline's block. The disc's outline
// alone (its ink under a tenth of its box, a stroke under a thirtieth of its width) is no letter
// either: the thinnest type's bowl that large has strokes several times heavier.
constexpr int BLOT_FILL_NUM = 7, BLOT_FILL_DEN = 10, BLOT_LETTERS = 3, OUTLINE_FILL_DEN = 10;
// A colon set in a column of its own reaches this many letters' heights to the nearer letter on
// its row, and COLON_FAR to the other (a short label's end); it spans a third of a letter's
// height and more, its lower dot on the letter's foot within a quarter of the letter's height.
constexpr int COLON_REACH = 4, COLON_FAR = 12, COLON_SPAN = 3, COLON_FOOT = 4;
// Colons of a column stand over one another within this many letters' heights (a row or two).
constexpr int COLON_ROWS = 3;
// A row of print running on beside a stamp or a pen stroke: this many letters off the graphics.
constexpr int PRINT_ROW_LETTERS = 3;

struct PrintRows {
    std::vector<int> middles; // the rows' middles
    int height = 0;           // their letters' height
};

// Both gaps at most 0: the rectangles overlap or touch.
bool meets(const stt_block& a, const stt_block& b)
{
    return std::max(a.x0 - b.x1, b.x0 - a.x1) <= 0 && std::max(a.y0 - b.y1, b.y0 - a.y1) <= 0;
}

// The text log of one call; silent unless segmentation debugging is on.
class Log
{
public:
    explicit Log(const stt_param* param)
    {
        const stt_segmset* s = param ? param->settings : nullptr;
        if (!s || !s->segmentation_debug || !s->debug_directory)
            return;
        try {
            out_.open(std::filesystem::path(s->debug_directory) / "vek_gr_filter.log", std::ios::app);
        } catch (...) {
        }
    }
    template <class... T> void line(const T&... parts)
    {
        if (out_.is_open())
            ((out_ << parts), ...) << '\n';
    }

private:
    std::ofstream out_;
};

std::vector<int> chain(const BlockList& blocks, const CBoxList& boxes, int block)
{
    std::vector<int> out;
    int guard = boxes.slots();
    for (int i = blocks[block].first_child; boxes.live(i) && guard-- > 0; i = boxes[i].next_in_block)
        out.push_back(i);
    return out;
}

std::vector<int> text_blocks(const BlockList& blocks)
{
    std::vector<int> out;
    int guard = blocks.slots();
    for (int i = blocks.first; blocks.live(i) && guard-- > 0; i = blocks.next(i))
        if (blocks[i].flags == BLOCK_TEXT)
            out.push_back(i);
    return out;
}

// Removes a block from its parent's member chain and from the list.
void drop_block(int block, BlockList& blocks)
{
    const int parent = blocks[block].parent;
    if (blocks.live(parent)) {
        stt_block& p = blocks[parent];
        if (p.first_child == block) {
            p.first_child = blocks[block].next_member;
            --p.child_count;
        } else {
            int guard = blocks.slots();
            for (int m = p.first_child; blocks.live(m) && guard-- > 0; m = blocks[m].next_member)
                if (blocks[m].next_member == block) {
                    blocks[m].next_member = blocks[block].next_member;
                    --p.child_count;
                    break;
                }
        }
    }
    blocks.remove(block);
}

// Takes a box out of its block's chain, paints it into A and releases it.
void give_up(int R, int block, int box, BlockList& blocks, CBoxList& boxes, stt_image* A)
{
    stt_block& b = blocks[block];
    int prev = -1, guard = boxes.slots();
    for (int i = b.first_child; boxes.live(i) && i != box && guard-- > 0; i = boxes[i].next_in_block)
        prev = i;
    if (prev < 0)
        b.first_child = boxes[box].next_in_block;
    else
        boxes[prev].next_in_block = boxes[box].next_in_block;
    if (b.last_child == box)
        b.last_child = prev;
    --b.child_count;
    gb::paint(R, boxes[box], A);
    boxes[box].block = -1;
    gb::free_box(boxes, box);
}

// The settings a box search over a mask uses: no limits.
struct NeutralParam {
    stt_segmset settings {};
    stt_param param {};
    NeutralParam()
    {
        settings.box_height_limit = 32767;
        settings.line_height_limit = 32767;
        param.settings = &settings;
    }
};

} // namespace

int vek_gr_free_block(int block, BlockList& blocks, CBoxList& boxes)
{
    if (!blocks.live(block))
        return -1;
    int guard = boxes.slots();
    for (int i = blocks[block].first_child; boxes.live(i) && guard-- > 0;) {
        const int next = boxes[i].next_in_block;
        boxes[i].block = -1;
        gb::free_box(boxes, i);
        i = next;
    }
    drop_block(block, blocks);
    return 0;
}

int vek_gr_filter_close(VekError* e, const stt_param* param, stt_image* M, int x0, int x1, int y0, int y1)
{
    if (!M || !M->data)
        return -1;
    const int R = vek_gr_reduction(param), V = vek_gr_u(param, 256) / R, R32 = vek_gr_u(param, 32) / R;
    const gb::Cells r { std::max(0, x0), std::min<int>(x1, 8 * M->bytes_per_row), std::max(0, y0),
        std::min<int>(y1, M->height) };
    if (r.empty())
        return 0;
    boost::shared_ptr<stt_image> ch;
    stt_image* C = vek_alloc_image(ch, M->height, M->width, M->bytes_per_row, M->resolution);
    if (!C)
        return gr::no_memory(e);
    return vek_gr_close_both_ways(e, V, R32, M->data, C->data, M->bytes_per_row, r.x0, r.x1, r.y0, r.y1);
}

namespace
{

using RowOp = int (*)(VekError*, int, uint8_t*, int, int, int, int, int);

// One call of the filter over the mask M, step by step. A holds the graphics found, B is
// scratch, C the graphics grown, D the graphics with the rules: each page-sized like M, made
// when its step comes.
class GraphicsFilter
{
public:
    GraphicsFilter(VekError* e, stt_param* param, stt_image* M, stt_image* hrules, stt_image* vrules, int x0, int x1,
        int y0, int y1, BlockList& blocks, CBoxList& boxes, BlockList& graphics)
        : e_(e)
        , param_(param)
        , st_(vek_stages())
        , M_(M)
        , hrules_(hrules)
        , vrules_(vrules)
        , blocks_(blocks)
        , boxes_(boxes)
        , graphics_(graphics)
        , log_(param)
    {
        const stt_segmset* set = param ? param->settings : nullptr;
        gr_filter_ = set ? set->graphics_filter : 0;
        R_ = vek_gr_reduction(param);
        D4_ = u(4) / R_, E8_ = u(8) / R_, R32_ = u(32) / R_, W224_ = u(224) / R_, V_ = u(256) / R_;
        W_ = std::min<int>(M->width, 8 * M->bytes_per_row), Hm_ = M->height;
        mr_ = gb::cells_of(R_, x0, x1, y0, y1, M);
        x1c_ = (x1 + R_ - 1) / R_ > W_ ? R_ * W_ : x1;
        y1c_ = (y1 + R_ - 1) / R_ > Hm_ ? R_ * Hm_ : y1;
        bpl_ = M->bytes_per_row;
    }

    int run()
    {
        log_.line("initial number of blocks ", blocks_.count);
        if (gr_filter_ != 0 && blocks_.count > 0)
            drop_small_text_blocks();
        if (mark_graphic_regions() < 0)
            return -1;
        std::vector<int> made;
        if (make_graphic_blocks(made) < 0)
            return -1;
        if (build_graphic_masks(made) < 0)
            return -1;
        log_.line("\nRemmoving blocks mixed with graphics (nb blocks = ", blocks_.count, ")");
        if (gr_filter_ != 0)
            drop_text_mixed_with_graphics();
        if (make_new_mask() < 0)
            return -1;
        gb::apply(gb::Op::AndNot, hrules_, M_, mr_);
        gb::apply(gb::Op::AndNot, vrules_, M_, mr_);
        return mr_.empty() ? 0 : vek_gr_filter_close(e_, param_, M_, mr_.x0, mr_.x1, mr_.y0, mr_.y1);
    }

private:
    int u(int n) const { return vek_gr_u(param_, n); }

    stt_image* page_image(boost::shared_ptr<stt_image>& holder) const
    {
        return vek_alloc_image(holder, M_->height, M_->width, bpl_, M_->resolution);
    }

    int rows(RowOp op, int n, stt_image* img, int location, const gb::Cells& r) const
    {
        return r.empty() || op(e_, n, img->data, bpl_, r.x0, r.x1, r.y0, r.y1) >= 0 ? 0 : gr::fail(e_, location);
    }
    int close_rows_columns(int along_rows, int along_columns, stt_image* img, const gb::Cells& r) const
    {
        return vek_gr_close_rows_columns(e_, along_rows, along_columns, img->data, bpl_, r.x0, r.x1, r.y0, r.y1);
    }
    int close_both_ways(int first, int then, stt_image* img, stt_image* scratch, const gb::Cells& r) const
    {
        return vek_gr_close_both_ways(e_, first, then, img->data, scratch->data, bpl_, r.x0, r.x1, r.y0, r.y1);
    }
    // The boxes of a search over a mask, with no size limits.
    int boxes_of(const uint8_t* mask, CBoxList& found, RunList* runs)
    {
        return st_.vek_zn_boxes_rect(
            e_, &neutral_.param, 0, 0, mask, bpl_, mr_.x0, mr_.x1, mr_.y0, mr_.y1, found, runs);
    }
    // Paints a text block's boxes into A and frees the block.
    void block_to_graphics(int i)
    {
        for (int k : chain(blocks_, boxes_, i))
            gb::paint(R_, boxes_[k], A_);
        vek_gr_free_block(i, blocks_, boxes_);
    }

    // The first other text block whose rectangle holds block i's, or -1.
    int holder_of(int i) const
    {
        const stt_block& b = blocks_[i];
        for (int j : text_blocks(blocks_))
            if (j != i && blocks_[j].child_count > 0 && blocks_[j].x0 <= b.x0 && b.x1 <= blocks_[j].x1 &&
                blocks_[j].y0 <= b.y0 && b.y1 <= blocks_[j].y1)
                return j;
        return -1;
    }

    // Moves the boxes of block `from` to the end of block `into` and frees `from`.
    void move_into(int from, int into)
    {
        stt_block& F = blocks_[from];
        stt_block& K = blocks_[into];
        for (int k : chain(blocks_, boxes_, from)) {
            if (boxes_.live(K.last_child))
                boxes_[K.last_child].next_in_block = k;
            else
                K.first_child = k;
            K.last_child = k;
            boxes_[k].block = into;
            boxes_[k].next_in_block = -1;
            ++K.child_count;
        }
        // The block's four statistics (runs, splits, pixels, edges) follow its boxes.
        K.hlength += F.hlength, K.vlength += F.vlength, K.crossings += F.crossings, K.counter += F.counter;
        K.npix += F.npix;
        K.x0 = std::min(K.x0, F.x0), K.x1 = std::max(K.x1, F.x1), K.y0 = std::min(K.y0, F.y0), K.y1 = std::max(K.y1, F.y1);
        F.first_child = F.last_child = -1;
        F.child_count = 0;
        vek_gr_free_block(from, blocks_, boxes_);
    }

    bool dash(const stt_block& b) const
    {
        const int w = b.x1 - b.x0, h = b.y1 - b.y0;
        return b.child_count == 1 && w >= BAR_ELONGATION * h && w >= u(BAR_MIN_WIDTH) &&
               BAR_FILL_SHARE * long(b.npix) >= long(w) * h;
    }

    bool bullet(const stt_block& b) const
    {
        const int w = b.x1 - b.x0, h = b.y1 - b.y0;
        return b.child_count == 1 && std::min(w, h) >= u(BULLET_MIN_SIZE)
            && BULLET_ROUND_DEN * std::max(w, h) <= BULLET_ROUND_NUM * std::min(w, h)
            && BULLET_FILL_DEN * long(b.npix) >= BULLET_FILL_NUM * long(w) * h;
    }

    // The text block a dash or a bullet (block i) belongs to, or -1: that of the nearest piece of text beside
    // it, within its reach and a dash's width over or under it, when the dash lies as a dash does
    // beside a letter: within the letter's rows, under their top quarter (grain above the letters'
    // middle is no dash; nor is a dash between quote marks set above and below it). A piece over or
    // under it is its neighbour only on the rows of the nearest letter beside it and within a
    // dash's width (a quote mark around it): an em dash's width reaches the letters of the lines
    // above and below and the marks that end a line of the column before, which are not.
    int dash_holder(int i) const
    {
        const stt_block& b = blocks_[i];
        const int w = b.x1 - b.x0;
        struct Near {
            int gap, box, block;
        };
        std::vector<Near> near;
        for (int j : text_blocks(blocks_)) {
            if (j == i || blocks_[j].child_count < 2)
                continue; // specks and other dashes are nobody's text
            for (int k : chain(blocks_, boxes_, j)) {
                const stt_cbox& c = boxes_[k];
                const int gap = std::max(c.x0 - b.x1, b.x0 - c.x1);
                if (gap < 0 || gap > BAR_REACH * w || c.y0 >= b.y1 + w || b.y0 - w >= c.y1)
                    continue;
                near.push_back({ gap, k, j });
            }
        }
        const auto on_rows = [&](const stt_cbox& c) { return c.y0 < b.y1 && b.y0 < c.y1; };
        const stt_cbox* letter = nullptr;
        int letter_gap = BAR_REACH * w + 1;
        for (const Near& n : near)
            if (on_rows(boxes_[n.box]) && n.gap < letter_gap)
                letter_gap = n.gap, letter = &boxes_[n.box];
        const auto neighbour = [&](const Near& n) {
            const stt_cbox& c = boxes_[n.box];
            return on_rows(c) || !letter || (n.gap < w && c.y0 < letter->y1 && letter->y0 < c.y1);
        };
        int nearest = -1, nearest_gap = BAR_REACH * w + 1;
        if (letter == nullptr && near.empty())
            return line_opener_holder(i);
        for (const Near& n : near) {
            if (n.gap >= nearest_gap || !neighbour(n))
                continue;
            const stt_cbox& c = boxes_[n.box];
            nearest_gap = n.gap;
            nearest = BAR_TOP_SHARE * (b.y0 - c.y0) >= c.y1 - c.y0 && b.y1 <= c.y1 ? n.block : -1;
        }
        return nearest;
    }

    // The text block of the word a dash opening a line at its column's left edge stands before
    // (OPENER_ALIGN_WIDTHS), or -1.
    int line_opener_holder(int i) const
    {
        const stt_block& b = blocks_[i];
        const int w = b.x1 - b.x0;
        int reach = -1;
        for (int j : text_blocks(blocks_)) {
            const stt_block& c = blocks_[j];
            if (j == i || c.child_count < 2 || std::abs(c.x0 - b.x0) > OPENER_ALIGN_WIDTHS * w)
                continue;
            const int rows = std::max(c.y0 - b.y1, b.y0 - c.y1);
            int tallest = 0;
            for (int k : chain(blocks_, boxes_, j))
                tallest = std::max(tallest, boxes_[k].y1 - boxes_[k].y0);
            if (rows >= 0 && rows <= OPENER_ROWS_LETTERS * tallest)
                reach = std::max(reach, c.x1 - c.x0);
        }
        int holder = -1, nearest_gap = reach + 1;
        for (int j : text_blocks(blocks_)) {
            if (j == i || blocks_[j].child_count < 2)
                continue;
            for (int k : chain(blocks_, boxes_, j)) {
                const stt_cbox& c = boxes_[k];
                const int gap = c.x0 - b.x1;
                if (gap < 0 || gap >= nearest_gap || c.y0 >= b.y1 || b.y0 >= c.y1)
                    continue;
                nearest_gap = gap;
                holder = BAR_TOP_SHARE * (b.y0 - c.y0) >= c.y1 - c.y0 && b.y1 <= c.y1 ? j : -1;
            }
        }
        return holder;
    }

    // Block i's pieces as colons, top to bottom: two dots one over the other in one column, apart;
    // empty when they do not all pair so.
    std::vector<std::pair<const stt_cbox*, const stt_cbox*>> colons_of(int i) const
    {
        std::vector<const stt_cbox*> dots;
        for (int k : chain(blocks_, boxes_, i))
            dots.push_back(&boxes_[k]);
        std::vector<std::pair<const stt_cbox*, const stt_cbox*>> colons;
        if (dots.size() < 2 || dots.size() % 2 != 0)
            return colons;
        std::sort(dots.begin(), dots.end(), [](const stt_cbox* p, const stt_cbox* q) { return p->y0 < q->y0; });
        for (size_t d = 0; d < dots.size(); d += 2) {
            const stt_cbox &up = *dots[d], &low = *dots[d + 1];
            if (!(up.y1 < low.y0) || std::min(up.x1, low.x1) <= std::max(up.x0, low.x0))
                return {};
            colons.emplace_back(&up, &low);
        }
        return colons;
    }

    // The blocks narrower than `narrow` whose pieces are colons standing in a column: two colons or
    // more, or another such block over or under it in its column within COLON_ROWS of the page's
    // letters' heights. Told before any of them joins a block.
    std::vector<char> colon_columns(int narrow) const
    {
        std::vector<char> column(size_t(std::max(0, blocks_.slots())), 0);
        std::vector<int> colon_blocks;
        for (int i : text_blocks(blocks_))
            if (blocks_[i].x1 - blocks_[i].x0 < narrow && !colons_of(i).empty())
                colon_blocks.push_back(i);
        const int letter = letter_height();
        for (int i : colon_blocks) {
            const stt_block& b = blocks_[i];
            column[size_t(i)] = colons_of(i).size() >= 2;
            for (int j : colon_blocks) {
                const stt_block& o = blocks_[j];
                if (j != i && std::min(o.x1, b.x1) > std::max(o.x0, b.x0)
                    && std::max(o.y0 - b.y1, b.y0 - o.y1) <= COLON_ROWS * letter)
                    column[size_t(i)] = 1;
            }
        }
        return column;
    }

    // The text block a column of colons (block i) belongs to, or -1: set in a column of its own
    // between labels and their values ("Doc No.   :  CS0348"), each colon stands apart from both.
    // Its pieces pair into colons, each dot under half a letter tall; every colon has a letter on
    // each side on its row, the lower dot on that letter's foot and the colon a third of the
    // letter's height tall and no taller than it: one within COLON_REACH letters' heights, the
    // other within COLON_FAR (a short label before a colon set at a stop past the longest). It
    // joins the block of the nearest such letter. Grain pairs seldom stand so, with print on both
    // sides at their feet. Only colons of a column are asked (colon_columns): a lone colon apart
    // from both its words is as often a tracked headline's, whose letters read better as words.
    int colon_column_holder(int i) const
    {
        const auto colons = colons_of(i);
        if (colons.empty())
            return -1;
        int holder = -1, holder_gap = 0;
        for (const auto& [up_p, low_p] : colons) {
            const stt_cbox &up = *up_p, &low = *low_p;
            const int x0 = std::min(up.x0, low.x0), x1 = std::max(up.x1, low.x1), span = low.y1 - up.y0;
            // The nearest letter on each side (0 left, 1 right), its gap and its height.
            int near[2] = { -1, -1 }, gap[2] = { 0, 0 }, height[2] = { 1, 1 };
            for (int j : text_blocks(blocks_)) {
                if (j == i || blocks_[j].child_count < 2)
                    continue;
                for (int k : chain(blocks_, boxes_, j)) {
                    const stt_cbox& c = boxes_[k];
                    const int h = c.y1 - c.y0, side = c.x0 >= x1 ? 1 : 0;
                    const int g = side ? c.x0 - x1 : x0 - c.x1;
                    const auto dot_fits = [&](const stt_cbox& b) { return 2 * (b.y1 - b.y0) < h && 2 * (b.x1 - b.x0) < h; };
                    if (g < 0 || g > COLON_FAR * h || span > h || COLON_SPAN * span < h || !dot_fits(up) || !dot_fits(low)
                        || COLON_FOOT * std::abs(c.y1 - low.y1) > h || (near[side] >= 0 && g >= gap[side]))
                        continue;
                    near[side] = j, gap[side] = g, height[side] = h;
                }
            }
            if (near[0] < 0 || near[1] < 0)
                return -1;
            const int side = gap[1] < gap[0] ? 1 : 0;
            if (gap[side] > COLON_REACH * height[side])
                return -1;
            if (holder < 0 || gap[side] < holder_gap)
                holder = near[side], holder_gap = gap[side];
        }
        return holder;
    }

    // The median height of the pieces of text blocks of several pieces, 0 when there are none.
    int letter_height() const
    {
        std::vector<int> heights;
        for (int j : text_blocks(blocks_))
            if (blocks_[j].child_count >= 2)
                for (int k : chain(blocks_, boxes_, j))
                    heights.push_back(boxes_[k].y1 - boxes_[k].y0);
        if (heights.empty())
            return 0;
        std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
        return heights[heights.size() / 2];
    }

    bool blot(const stt_block& b, int letters) const
    {
        const int w = b.x1 - b.x0, h = b.y1 - b.y0;
        const long box = long(w) * h;
        return letters > 0 && b.child_count == 1 && std::min(w, h) >= BLOT_LETTERS * letters
            && BULLET_ROUND_DEN * std::max(w, h) <= BULLET_ROUND_NUM * std::min(w, h)
            && (BLOT_FILL_DEN * long(b.npix) >= BLOT_FILL_NUM * box || OUTLINE_FILL_DEN * long(b.npix) < box);
    }

    // Text blocks too small, or made of specks. A small one of several pieces inside a larger
    // text block's rectangle is a mark set apart on that block's lines (the dots of a widely set
    // colon) and joins it instead, and so does a dash or a bullet beside a letter; a lone speck is
    // still noise.
    void drop_small_text_blocks()
    {
        const int N = blocks_.count, minw = std::min(u(11), vek_gr_min_text_width(param_));
        const int min_shape = vek_gr_min_shape_size(param_), min_pixels = vek_gr_min_block_pixels(param_);
        const std::vector<char> colon_column = colon_columns(minw);
        if (N >= 2)
            for (int i : text_blocks(blocks_)) {
                const stt_block& b = blocks_[i];
                const int w = b.x1 - b.x0, h = b.y1 - b.y0;
                const char* why = w < minw      ? " width too small "
                    : w < min_shape && h < minw ? " height too small "
                    : b.npix < min_pixels       ? " not enough pixels "
                                                : nullptr;
                if (why) {
                    int holder = b.child_count >= 2 ? holder_of(i) : dash(b) || bullet(b) ? dash_holder(i) : -1;
                    if (holder < 0 && b.child_count >= 2)
                        holder = colon_column[size_t(i)] ? colon_column_holder(i) : -1;
                    if (holder >= 0) {
                        move_into(i, holder);
                        continue;
                    }
                    log_.line("removing block ", i, why);
                    vek_gr_free_block(i, blocks_, boxes_);
                }
            }
        if (N >= 2) {
            const int letters = letter_height();
            for (int i : text_blocks(blocks_))
                if (blot(blocks_[i], letters)) {
                    log_.line("removing block ", i, " a solid blot or its outline, no letter");
                    vek_gr_free_block(i, blocks_, boxes_);
                }
        }
        for (int i : text_blocks(blocks_)) {
            log_.line("considering text block ", i);
            const std::vector<int> members = chain(blocks_, boxes_, i);
            if (members.empty() || N == 1)
                continue;
            int heavy = 0;
            bool text = false;
            for (int k : members) {
                const stt_cbox& c = boxes_[k];
                const int w = c.x1 - c.x0, h = c.y1 - c.y0;
                if ((w < u(12) && h < u(8)) || (w < u(8) && h < u(12))) {
                    log_.line("box ", k, " is graphic: width and height too small");
                    heavy += c.npix > 8;
                } else {
                    log_.line("box ", k, " is text: size large enough");
                    text = true;
                    break;
                }
            }
            if (text || heavy > 3)
                continue;
            for (int k : members)
                gb::paint(R_, boxes_[k], M_);
            vek_gr_free_block(i, blocks_, boxes_);
        }
    }

    // The graphic regions: M smoothed along rows and columns into A, closed, and the rules
    // that border the regions added to both.
    int mark_graphic_regions()
    {
        A_ = page_image(ah_);
        B_ = A_ ? page_image(bh_) : nullptr;
        if (!B_)
            return gr::no_memory(e_);
        gb::apply(gb::Op::Copy, A_, M_, mr_);
        gb::apply(gb::Op::Copy, B_, M_, mr_);
        if (rows(vek_gr_dilating_x, D4_, M_, 601, mr_) < 0 || rows(vek_gr_eroding_x, E8_, M_, 612, mr_) < 0
            || rows(vek_gr_dilating_y, D4_, A_, 601, mr_) < 0 || rows(vek_gr_eroding_y, E8_, A_, 613, mr_) < 0)
            return -1;
        gb::apply(gb::Op::Or, M_, A_, mr_);
        gb::apply(gb::Op::Copy, A_, M_, mr_);
        if (close_both_ways(V_, R32_, A_, B_, mr_) < 0)
            return -1;
        for (int pass = 0; pass < 4; ++pass) {
            gb::apply(gb::Op::Copy, B_, A_, mr_);
            int status = 0;
            switch (pass) {
            case 0:
                status = rows(vek_gr_dilating_x, R32_, B_, 601, mr_);
                break;
            case 1:
                status = rows(vek_gr_dilating_y, R32_, B_, 608, mr_);
                break;
            case 2:
                status
                    = rows(vek_gr_eroding_y, E8_, B_, 613, mr_) < 0 ? -1 : rows(vek_gr_closing_y, W224_, B_, 594, mr_);
                break;
            default:
                status
                    = rows(vek_gr_eroding_x, E8_, B_, 612, mr_) < 0 ? -1 : rows(vek_gr_closing_x, W224_, B_, 593, mr_);
                break;
            }
            if (status < 0)
                return -1;
            gb::apply(gb::Op::And, B_, pass % 2 == 0 ? vrules_ : hrules_, mr_);
            gb::apply(gb::Op::Or, M_, B_, mr_);
            gb::apply(gb::Op::Or, A_, B_, mr_);
        }
        if (close_rows_columns(R32_, R32_, A_, mr_) < 0)
            return -1;
        gb::apply(gb::Op::Or, A_, M_, mr_);
        return 0;
    }

    // Graphic blocks: the regions of A large enough and holding enough marks of M.
    int make_graphic_blocks(std::vector<int>& made)
    {
        CBoxList regions, marks;
        if (!mr_.empty() && (boxes_of(A_->data, regions, &runs_) < 0 || boxes_of(M_->data, marks, nullptr) < 0)) {
            gr::fail(e_, 530);
            return gr::fail(e_, 536);
        }
        std::vector<int> kept;
        int guard = regions.slots();
        for (int i = regions.first; regions.live(i) && guard-- > 0; i = regions.next(i)) {
            stt_cbox& g = regions[i];
            const int h = g.y1 - g.y0, w = g.x1 - g.x0;
            if (R_ * h < u(104) && R_ * w < u(104))
                continue;
            if (R_ * g.npix < u(256))
                continue;
            long S = 0;
            int g2 = marks.slots();
            for (int j = marks.first; marks.live(j) && g2-- > 0; j = marks.next(j)) {
                const stt_cbox& m = marks[j];
                if (m.x0 >= g.x0 && m.x1 <= g.x1 && m.y0 >= g.y0 && m.y1 <= g.y1)
                    S += m.npix;
            }
            if (R_ * S < u(256))
                continue;
            g.npix = int32_t(std::min<long>(S, INT32_MAX));
            kept.push_back(i);
        }
        for (int i : kept) {
            const stt_cbox& g = regions[i];
            const int bx1 = R_ * g.x1 >= x1c_ ? x1c_ - 1 : R_ * g.x1, by1 = R_ * g.y1 >= y1c_ ? y1c_ - 1 : R_ * g.y1;
            const int k = vek_gr_blocks_new_one(e_, graphics_, R_ * g.x0, bx1, R_ * g.y0, by1);
            if (k < 0)
                return gr::fail(e_, 536);
            graphics_[k].npix = g.npix;
            graphics_[k].first_child = g.first_run;
            made.push_back(k);
        }
        return 0;
    }

    // Graphical masks 1 (A, each graphic block's runs closed) and 2 (C, the same grown).
    int build_graphic_masks(const std::vector<int>& made)
    {
        C_ = page_image(ch_);
        if (!C_)
            return gr::no_memory(e_);
        gb::clear(A_, mr_);
        for (int k : made) {
            const stt_block& g = graphics_[k];
            const gb::Cells r { std::max(0, g.x0 / R_), std::min(W_, g.x1 / R_), std::max(0, g.y0 / R_),
                std::min(Hm_, g.y1 / R_) };
            gb::clear(B_, mr_);
            st_.vek_zn_box2bmp(0, B_->data, bpl_, g.first_child, runs_);
            if (close_rows_columns(V_, V_, B_, r) < 0)
                return -1;
            if (!r.empty() && (vek_gr_closing_xy(e_, R32_, B_->data, bpl_, B_->height, r.x0, r.x1, r.y0, r.y1) < 0))
                return gr::fail(e_, 595);
            if (!r.empty() && (vek_gr_closing_yx(e_, R32_, B_->data, bpl_, B_->height, r.x0, r.x1, r.y0, r.y1) < 0))
                return gr::fail(e_, 596);
            gb::apply(gb::Op::Or, A_, B_, mr_);
            if (rows(vek_gr_dilating_x, R32_, B_, 601, r) < 0 || rows(vek_gr_dilating_y, R32_, B_, 601, r) < 0)
                return -1;
            gb::apply(gb::Op::Or, C_, B_, mr_);
        }
        return 0;
    }

    // Black pixels of the block's boxes that meet graphics of the mask.
    long touching(int i, const stt_image* mask) const
    {
        long sum = 0;
        for (int k : chain(blocks_, boxes_, i))
            if (gb::touches(R_, boxes_[k], mask))
                sum += boxes_[k].npix;
        return sum;
    }

    // The rows of letters of block i that run on off the graphics of `mask`: rows of at least
    // PRINT_ROW_LETTERS boxes of one letter height that meet no graphics, and that height. A
    // stamp or a pen stroke laid over a receipt's lines covers a few of their letters; the rest
    // of each line runs on beside it in its row, and so do the letters under the ink.
    PrintRows print_rows(int i, const stt_image* mask) const
    {
        std::vector<const stt_cbox*> off;
        for (int k : chain(blocks_, boxes_, i))
            if (!gb::touches(R_, boxes_[k], mask))
                off.push_back(&boxes_[k]);
        PrintRows rows;
        if (off.size() < size_t(PRINT_ROW_LETTERS))
            return rows;
        std::vector<int> heights;
        for (const stt_cbox* b : off)
            heights.push_back(b->y1 - b->y0);
        std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
        const int h = std::max(1, heights[heights.size() / 2]);
        std::vector<int> middles;
        for (const stt_cbox* b : off)
            if (2 * (b->y1 - b->y0) >= h && b->y1 - b->y0 <= 2 * h && b->x1 - b->x0 <= 2 * h)
                middles.push_back((b->y0 + b->y1) / 2);
        std::sort(middles.begin(), middles.end());
        for (size_t start = 0, k = 1; k <= middles.size(); ++k)
            if (k == middles.size() || 2 * (middles[k] - middles[k - 1]) > h) {
                if (k - start >= size_t(PRINT_ROW_LETTERS))
                    rows.middles.push_back(middles[(start + k - 1) / 2]);
                start = k;
            }
        rows.height = h;
        return rows;
    }

    // A box standing as a letter in one of the rows: no taller than the row's letters by a half,
    // no wider than two of them, its middle within a third of their height of the row's.
    static bool on_print_row(const stt_cbox& b, const PrintRows& rows)
    {
        const int h = rows.height, bh = b.y1 - b.y0, middle = (b.y0 + b.y1) / 2;
        if (2 * bh > 3 * h || b.x1 - b.x0 > 2 * h)
            return false;
        return std::any_of(rows.middles.begin(), rows.middles.end(),
            [&](int row) { return 3 * std::abs(middle - row) <= h; });
    }

    // Block i keeps the letters of its print rows that meet `mask` and gives up its other boxes
    // there; false when it has no such rows.
    bool keep_print_rows(int i, const stt_image* mask)
    {
        const PrintRows rows = print_rows(i, mask);
        if (rows.middles.empty())
            return false;
        for (int k : chain(blocks_, boxes_, i))
            if (gb::touches(R_, boxes_[k], mask) && !on_print_row(boxes_[k], rows))
                give_up(R_, i, k, blocks_, boxes_, A_);
        log_.line("block", i, " keeps its ", rows.middles.size(), " rows of print beside the graphics");
        if (blocks_[i].child_count == 0)
            drop_block(i, blocks_);
        return true;
    }

    // Text blocks mixed with graphics: those mostly on mask 1 give their boxes that meet mask 2
    // (all of them when the block is small) and lose the rest when what stays is small; then
    // small blocks mostly on mask 2, and small blocks lying on a graphic block, go whole. Rows of
    // print that run on beside the graphics keep their letters.
    void drop_text_mixed_with_graphics()
    {
        const long T = long(u(128)) * u(256);
        std::vector<int> kept; // blocks that keep their rows of print
        for (int i : text_blocks(blocks_)) {
            log_.line("considering text block ", i);
            if (!(blocks_[i].npix < 8 * touching(i, A_)))
                continue;
            log_.line("block", i, " is graphic: more than 1/8 of its pixels are 'positive' with the graphical mask 1");
            if (keep_print_rows(i, A_)) {
                kept.push_back(i);
                continue;
            }
            const bool small = area(blocks_[i]) < T;
            for (int k : chain(blocks_, boxes_, i))
                if (small || gb::touches(R_, boxes_[k], C_))
                    give_up(R_, i, k, blocks_, boxes_, A_);
            const std::vector<int> rest = chain(blocks_, boxes_, i);
            if (!rest.empty()) {
                stt_block bound {};
                bound.x0 = bound.y0 = INT16_MAX, bound.x1 = bound.y1 = INT16_MIN;
                for (int k : rest) {
                    bound.x0 = std::min(bound.x0, boxes_[k].x0), bound.x1 = std::max(bound.x1, boxes_[k].x1);
                    bound.y0 = std::min(bound.y0, boxes_[k].y0), bound.y1 = std::max(bound.y1, boxes_[k].y1);
                }
                if (area(bound) < T)
                    for (int k : rest)
                        give_up(R_, i, k, blocks_, boxes_, A_);
            }
            if (blocks_[i].child_count == 0)
                drop_block(i, blocks_);
        }
        for (int i : text_blocks(blocks_)) {
            if (area(blocks_[i]) >= T || std::count(kept.begin(), kept.end(), i))
                continue;
            if (!(blocks_[i].npix < 8 * touching(i, C_)))
                continue;
            log_.line("block", i, " is graphic: more than 1/8 of its pixels are 'positive' with the graphical mask 2");
            if (!keep_print_rows(i, C_))
                block_to_graphics(i);
        }
        drop_small_text_on_graphic_blocks();
    }

    // Small text blocks on a graphic block that only small blocks, of little total area, meet.
    void drop_small_text_on_graphic_blocks()
    {
        const long a1 = long(u(64)) * u(64), a4 = 4 * a1;
        int gg = graphics_.slots();
        for (int gi = graphics_.first; graphics_.live(gi) && gg-- > 0; gi = graphics_.next(gi)) {
            const stt_block G = graphics_[gi];
            long sum = 0;
            bool stopped = false;
            int g2 = blocks_.slots();
            for (int j = blocks_.first; blocks_.live(j) && g2-- > 0; j = blocks_.next(j)) {
                if (!meets(blocks_[j], G))
                    continue;
                const long a = area(blocks_[j]);
                sum += a;
                if (a >= a1 || sum >= a4) {
                    stopped = true;
                    break;
                }
            }
            if (stopped || sum < 1)
                continue;
            for (int i : text_blocks(blocks_))
                if (area(blocks_[i]) < a1 && meets(blocks_[i], G))
                    block_to_graphics(i);
        }
    }

    // The new mask: the graphics closed, with the rules that meet them, and the large framed
    // areas that hold no text.
    int make_new_mask()
    {
        gb::apply(gb::Op::Copy, M_, A_, mr_);
        if (close_both_ways(V_, R32_, A_, C_, mr_) < 0)
            return -1;
        gb::apply(gb::Op::Copy, C_, A_, mr_);
        if (rows(vek_gr_dilating_x, R32_, C_, 601, mr_) < 0)
            return -1;
        gb::apply(gb::Op::And, C_, vrules_, mr_);
        gb::apply(gb::Op::Or, A_, C_, mr_);
        gb::apply(gb::Op::Or, M_, C_, mr_);
        gb::apply(gb::Op::Copy, C_, A_, mr_);
        if (rows(vek_gr_dilating_y, R32_, C_, 608, mr_) < 0)
            return -1;
        gb::apply(gb::Op::And, C_, hrules_, mr_);
        gb::apply(gb::Op::Or, M_, C_, mr_);
        D_ = page_image(dh_);
        if (!D_)
            return gr::no_memory(e_);
        gb::apply(gb::Op::Copy, D_, M_, mr_);
        gb::apply(gb::Op::Or, D_, hrules_, mr_);
        gb::apply(gb::Op::Or, D_, vrules_, mr_);
        CBoxList framed;
        if (!mr_.empty() && boxes_of(D_->data, framed, nullptr) < 0) {
            gr::fail(e_, 530);
            return gr::fail(e_, 536);
        }
        for (const stt_block& L : large_framed_areas(framed))
            if (!meets_text(L))
                vek_gr_or_rect(M_->data, D_->data, bpl_, std::max(0, L.x0 / R_), std::min(W_, L.x1 / R_),
                    std::max(0, L.y0 / R_), std::min(Hm_, L.y1 / R_));
        return 0;
    }

    // The framed areas at least u(128) high and wide, in page pixels.
    std::vector<stt_block> large_framed_areas(const CBoxList& framed) const
    {
        std::vector<stt_block> out;
        int guard = framed.slots();
        for (int i = framed.first; framed.live(i) && guard-- > 0; i = framed.next(i)) {
            const stt_cbox& f = framed[i];
            if (R_ * (f.y1 - f.y0) < u(128) || R_ * (f.x1 - f.x0) < u(128))
                continue;
            stt_block L {};
            L.x0 = int16_t(R_ * f.x0), L.y0 = int16_t(R_ * f.y0);
            L.x1 = int16_t(R_ * f.x1 >= x1c_ ? x1c_ - 1 : R_ * f.x1);
            L.y1 = int16_t(R_ * f.y1 >= y1c_ ? y1c_ - 1 : R_ * f.y1);
            L.npix = f.npix;
            out.push_back(L);
        }
        return out;
    }

    // Whether a box of a text block overlaps the area.
    bool meets_text(const stt_block& L) const
    {
        for (int i : text_blocks(blocks_))
            for (int k : chain(blocks_, boxes_, i)) {
                const stt_cbox& c = boxes_[k];
                if (std::min(c.x1, L.x1) > std::max(c.x0, L.x0) && std::min(c.y1, L.y1) > std::max(c.y0, L.y0))
                    return true;
            }
        return false;
    }

    VekError* e_;
    stt_param* param_;
    const VekStages& st_;
    stt_image *M_, *hrules_, *vrules_;
    BlockList& blocks_;
    CBoxList& boxes_;
    BlockList& graphics_;
    Log log_;
    int gr_filter_ = 0, R_ = 1;
    int D4_ = 0, E8_ = 0, R32_ = 0, W224_ = 0, V_ = 0;
    int W_ = 0, Hm_ = 0, x1c_ = 0, y1c_ = 0, bpl_ = 0;
    gb::Cells mr_ {};
    NeutralParam neutral_;
    RunList runs_; // the runs of A's regions, chained from the graphic blocks' first_child
    boost::shared_ptr<stt_image> ah_, bh_, ch_, dh_;
    stt_image *A_ = nullptr, *B_ = nullptr, *C_ = nullptr, *D_ = nullptr;
};

} // namespace

int vek_gr_filter(VekError* e, stt_param* param, stt_image* M, stt_image* hrules, stt_image* vrules, int x0, int x1,
    int y0, int y1, BlockList& blocks, CBoxList& boxes, BlockList& graphics)
{
    if (!M || !M->data || !hrules || !hrules->data || !vrules || !vrules->data)
        return -1;
    for (const stt_image* rules : { hrules, vrules })
        if (rules->bytes_per_row != M->bytes_per_row || rules->height < M->height)
            return -1;
    const VekStages& st = vek_stages();
    if (!st.vek_zn_boxes_rect || !st.vek_zn_box2bmp)
        return gr::fail(e, 1025);
    try {
        return GraphicsFilter(e, param, M, hrules, vrules, x0, x1, y0, y1, blocks, boxes, graphics).run();
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}
