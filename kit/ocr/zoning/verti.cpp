// Vertical split of blocks: provisional lines stacked into text blocks, tiny and short blocks
// absorbed by a neighbour, loose boxes attached to the nearest line or dropped, tall blocks whose
// lower part holds columns under a common heading split per column, and every text block turned
// back into a block of boxes.
#include "zn_lines.h"

#include "gr_internal.h"
#include "zn_boxes.h"
#include "zn_codes.h"
#include "zn_segment.h"

namespace {

constexpr int COLUMN_SPLIT_LINES = 13;  // from this many lines a block splits at 2 character heights
constexpr int TOP_EIGHTH = 8;
constexpr int CUT_REACH = 2; // character heights above and below a gutter cut where it parts lines
constexpr int TINY_WIDTH = 8, TINY_HEIGHT = 9; // a one-line block this small never joins

int new_block_from_line(const VekError* e, BlockList& blocks, LineList& lines, int l)
{
    const int k = blocks.insert(-2);
    if (k < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    stt_block& K = blocks[k];
    K = stt_block{};
    const line& L = lines[l];
    K.x0 = L.rect.x0, K.x1 = L.rect.x1, K.y0 = L.rect.y0, K.y1 = L.rect.y1;
    zn::set_stats(K, L.stats[0], L.stats[1], L.stats[2], L.stats[3]);
    K.first_child = K.last_child = l;
    K.child_count = 1;
    K.first_square = K.parent = K.next_member = -1;
    zn::char_height(K) = L.mean_box_height;
    K.flags = zn::BK_TEXT;
    K.rotation = 0, K.inverted = 0;
    lines[l].parent = k;
    lines[l].prev_in_parent = lines[l].next_in_parent = -1;
    return k;
}

bool text_block(const stt_block& b) { return b.flags == zn::BK_TEXT; }

class Verti {
public:
    Verti(const VekError* e, stt_param* param, int h, int x0, int x1, int y0, int y1, BlockList& blocks,
          LineList& lines, CBoxList& boxes, const std::vector<ZnGutterCut>& cuts)
        : e_(e), param_(param), h_(h), x0_(x0), x1_(x1), y0_(y0), y1_(y1), blocks_(blocks), lines_(lines),
          boxes_(boxes), cuts_(cuts)
    {
    }
    int run();

private:
    int stack();
    bool close_pair(int t, int i, int smaller);
    bool across_cut(const line& a, const line& b) const;
    void add_band_lines(int block, int t, int i);
    int tiny_blocks();
    int short_blocks();
    void loose_boxes();
    int column_split();
    void absorb(int into, int from);
    int line_prev(int l) const { return lines_.prev(l); }
    int line_next(int l) const { return lines_.next(l); }

    const VekError* e_;
    stt_param* param_;
    int h_, x0_, x1_, y0_, y1_;
    BlockList& blocks_;
    LineList& lines_;
    CBoxList& boxes_;
    const std::vector<ZnGutterCut>& cuts_;
    std::vector<int> made_; // the text blocks made here
};

bool Verti::close_pair(int t, int i, int smaller)
{
    for (int f : zn_chain_boxes(lines_[t].first_box, boxes_))
        for (int p : zn_chain_boxes(lines_[i].first_box, boxes_))
            if (zn::clamped(zn::gx(boxes_[f], boxes_[p])) < smaller &&
                zn::clamped(zn::gy(boxes_[f], boxes_[p])) < 4 * h_)
                return true;
    return false;
}

bool Verti::across_cut(const line& a, const line& b) const
{
    const int reach = CUT_REACH * h_;
    for (const ZnGutterCut& c : cuts_) {
        auto near = [&](const line& l) { return l.rect.y1 + reach > c.y0 && l.rect.y0 < c.y1 + reach; };
        auto left = [&](const line& l) { return l.rect.x0 < c.edge && l.rect.x1 <= c.edge + h_; };
        auto right = [&](const line& l) { return l.rect.x0 >= c.edge; };
        if (near(a) && near(b) && ((left(a) && right(b)) || (right(a) && left(b))))
            return true;
    }
    return false;
}

void Verti::add_band_lines(int block, int t, int i)
{
    const line &T = lines_[t], &I = lines_[i];
    const bool below = T.rect.y1 < I.rect.y0;
    const int top = below ? T.rect.y1 : I.rect.y1, bottom = below ? I.rect.y0 : T.rect.y0;
    const int left = std::max(T.rect.x0, I.rect.x0), right = std::min(T.rect.x1, I.rect.x1);
    int guard = lines_.slots();
    for (int m = lines_.first; lines_.live(m) && guard-- > 0 && lines_[m].rect.y0 <= bottom; m = lines_.next(m)) {
        const line& M = lines_[m];
        if (M.parent == -1 && M.rect.y0 >= top && M.rect.y1 <= bottom && M.rect.x0 <= right && M.rect.x1 >= left)
            vek_zn_add_line_in_block(blocks_, block, lines_, m);
    }
}

int Verti::stack()
{
    const int u4 = zn::U(param_, 4);
    for (int l0 : zn::members(lines_)) {
        if (lines_[l0].parent != -1)
            continue;
        const int B = new_block_from_line(e_, blocks_, lines_, l0);
        if (B < 0)
            return -1;
        made_.push_back(B);
        int guard = lines_.slots() + 1;
        for (int t = l0; lines_.live(t) && guard-- > 0; t = lines_[t].next_in_parent) {
            int g2 = lines_.slots();
            for (int i = lines_.first; lines_.live(i) && g2-- > 0; i = lines_.next(i)) {
                if (lines_[i].parent != -1)
                    continue;
                const line &T = lines_[t], &I = lines_[i];
                const int J = T.mean_box_height, K = I.mean_box_height;
                int S = I.rect.y0 - T.rect.y1;
                if (2 * S > 3 * J)
                    break;
                if (S < 0)
                    S = T.rect.y0 - I.rect.y1;
                int E, smaller;
                if (J < K) {
                    E = K ? J * J / K : 0;
                    if (I.rect.y0 > T.rect.y1) {
                        if (2 * E < J)
                            E = J / 2;
                    } else if (3 * E < 8 * J) {
                        E = E / 2;
                    }
                    smaller = J;
                } else {
                    E = J ? K * K / J : 0;
                    if (T.rect.y0 > I.rect.y1) {
                        if (2 * E < K)
                            E = E / 2;
                    } else if (3 * E < 8 * K) {
                        E = E / 2;
                    }
                    smaller = K;
                }
                if (T.rect.x0 >= I.rect.x1 + h_ || I.rect.x0 >= T.rect.x1 + h_)
                    continue;
                if (2 * S >= 3 * std::min(std::max(E, u4), 2 * h_) || T.nb_items == 0)
                    continue;
                if (!close_pair(t, i, smaller) || across_cut(T, I))
                    continue;
                vek_zn_add_line_in_block(blocks_, B, lines_, i);
                add_band_lines(B, t, i);
            }
        }
    }
    return 0;
}

void Verti::absorb(int into, int from)
{
    for (int l : zn_chain_lines(blocks_[from].first_child, lines_))
        vek_zn_add_line_in_block(blocks_, into, lines_, l);
    blocks_.remove(from);
}

int Verti::tiny_blocks()
{
    for (int g : zn::members(blocks_)) {
        for (bool again = true; again && blocks_.live(g);) {
            again = false;
            const stt_block& G = blocks_[g];
            if (!text_block(G) || G.x1 - G.x0 >= h_ || G.y1 - G.y0 >= h_ || G.child_count < 1)
                break;
            for (int m : zn_chain_lines(G.first_child, lines_)) {
                const line& M = lines_[m];
                int start = -1;
                for (int p = line_prev(m); lines_.live(p); p = line_prev(p))
                    if (lines_[p].rect.y1 + h_ / 2 < M.rect.y0) {
                        start = p;
                        break;
                    }
                int R = h_ / 2, found = -1;
                for (int c = start == -1 ? lines_.first : line_next(start); lines_.live(c); c = line_next(c)) {
                    const line& C = lines_[c];
                    if (C.rect.y0 > M.rect.y1 + R)
                        break;
                    if (C.parent == g || !blocks_.live(C.parent) || !text_block(blocks_[C.parent]))
                        continue;
                    const int v = zn::clamped(zn::gy(C.rect, M.rect));
                    if (zn::gx(C.rect, M.rect) < 1 && v < R)
                        R = v, found = c;
                }
                if (found >= 0) {
                    absorb(g, lines_[found].parent);
                    again = true;
                    break;
                }
            }
        }
    }
    return 0;
}

int Verti::short_blocks()
{
    const int W = 9 * h_ / 4;
    for (int g : zn::members(blocks_)) {
        if (!blocks_.live(g))
            continue;
        const stt_block& G = blocks_[g];
        const int gw = G.x1 - G.x0, gh = G.y1 - G.y0;
        if (!text_block(G) || G.child_count != 1 || gw >= h_ || gh >= h_ || (gw <= TINY_WIDTH && gh < TINY_HEIGHT))
            continue;
        const int l = G.first_child;
        const line& L = lines_[l];
        int start = -1;
        for (int p = line_prev(l); lines_.live(p); p = line_prev(p))
            if (lines_[p].rect.y1 < L.rect.y0) {
                start = p;
                break;
            }
        int best = W, found = -1;
        for (int c = start == -1 ? lines_.first : start; lines_.live(c); c = line_next(c)) {
            const line& C = lines_[c];
            if (C.rect.y0 > L.rect.y1)
                break;
            if (C.parent == g || !blocks_.live(C.parent) || !text_block(blocks_[C.parent]))
                continue;
            const int mid2 = L.rect.y0 + L.rect.y1;
            const int gap = zn::clamped(zn::gx(C.rect, L.rect));
            if (2 * C.rect.y0 < mid2 && mid2 < 2 * C.rect.y1 && gap < best)
                best = gap, found = c;
        }
        if (found >= 0)
            absorb(g, lines_[found].parent);
    }
    return 0;
}

void Verti::loose_boxes()
{
    const int u6 = zn::U(param_, 6), u4 = zn::U(param_, 4);
    // Boxes join lines here but no line comes or goes: the lines are listed once.
    const std::vector<int> lines = zn::members(lines_);
    for (int b : zn::members(boxes_)) {
        if (!boxes_.live(b) || boxes_[b].block != -1)
            continue;
        const stt_cbox B = boxes_[b];
        if (B.x0 < x0_ || B.x1 > x1_ || B.y0 < y0_ || B.y1 > y1_)
            continue;
        if (lines_.count == 0) {
            vek_sg_free_box(boxes_, b);
            continue;
        }
        int best = h_, chosen = -1;
        for (int l : lines) {
            const int a = zn::clamped(zn::gx(lines_[l].rect, B)), v = zn::clamped(zn::gy(lines_[l].rect, B));
            if (a >= h_ || v >= u6)
                continue;
            const int d = std::max(a, v);
            if (d < best) {
                best = d, chosen = l;
                if (d == 0)
                    break;
            }
        }
        if (chosen < 0 || (best > 0 && B.npix < u4)) {
            vek_sg_free_box(boxes_, b);
            continue;
        }
        zn::Rect u = zn::rect_of(lines_[chosen].rect);
        u.grow(B);
        bool conflict = false;
        for (int l : lines) {
            if (l == chosen || lines_[l].parent == lines_[chosen].parent)
                continue;
            const int g = zn::clamped(zn::gx(lines_[l].rect, u));
            if (2 * g < h_ && zn::gy(lines_[l].rect, u) < 1) {
                conflict = true;
                break;
            }
        }
        if (conflict) {
            vek_sg_free_box(boxes_, b);
            continue;
        }
        vek_zn_add_box_in_horiz(lines_, chosen, boxes_, b);
        boxes_[b].next_in_block = -1;
        const int k = lines_[chosen].parent;
        if (blocks_.live(k)) {
            stt_block& K = blocks_[k];
            K.x0 = std::min(K.x0, B.x0), K.x1 = std::max(K.x1, B.x1);
            K.y0 = std::min(K.y0, B.y0), K.y1 = std::max(K.y1, B.y1);
            zn::add_box_stats(K, B);
        }
    }
}

int Verti::column_split()
{
    const int C = zn::U(param_, 16) * 32;
    for (int g : zn::members(blocks_)) {
        if (!blocks_.live(g) || !text_block(blocks_[g]))
            continue;
        const stt_block G = blocks_[g];
        const int V = zn::char_height(G), n = G.child_count, gh = G.y1 - G.y0, gw = G.x1 - G.x0;
        if (V <= 0 || n < 3 || gw <= 0)
            continue;
        int R;
        if (n >= COLUMN_SPLIT_LINES && 32 * V < gh)
            R = 2 * V;
        else if (gh <= C)
            continue;
        else
            R = 16 * V;
        const std::vector<int> chain = zn_chain_lines(G.first_child, lines_);
        std::vector<uint8_t> coverage, saved;
        std::vector<int> runs;
        try {
            coverage.assign(size_t((gw + 7) / 8), 0), saved = coverage;
            runs.assign(size_t(gw + 2), 0);
        } catch (const std::bad_alloc&) {
            return zn::no_memory(e_);
        }
        auto wide_gap = [&](const std::vector<uint8_t>& row, std::vector<std::pair<int, int>>* columns) {
            const int k = vek_sgrunlen(0, row.data(), 0, gw, runs.data()) / 2;
            bool wide = false;
            for (int r = 1; r < k; ++r)
                if (runs[size_t(2 * r)] - runs[size_t(2 * r - 1)] > R)
                    wide = true;
            if (columns)
                for (int r = 0; r < k; ++r) {
                    if (!columns->empty() && runs[size_t(2 * r)] - columns->back().second <= R)
                        columns->back().second = runs[size_t(2 * r + 1)];
                    else
                        columns->emplace_back(runs[size_t(2 * r)], runs[size_t(2 * r + 1)]);
                }
            return wide;
        };
        size_t stop = chain.size();
        for (size_t j = chain.size(); j-- > 0;) {
            saved = coverage;
            const line& J = lines_[chain[j]];
            gr::fill_span(coverage.data(), std::max(0, J.rect.x0 - G.x0), std::min(gw, J.rect.x1 - G.x0), true);
            if (!wide_gap(coverage, nullptr) && J.rect.y0 < G.y0 + gh / TOP_EIGHTH) {
                stop = j;
                break;
            }
        }
        if (stop == chain.size())
            continue;
        const int J = chain[stop];
        const bool low = stop + 2 >= chain.size();
        if (!(low || (stop + 1 < chain.size() && lines_[chain[stop + 1]].rect.y0 - lines_[J].rect.y1 > zn::U(param_, 4))))
            continue;
        std::vector<std::pair<int, int>> columns;
        wide_gap(saved, &columns);
        if (columns.size() < 2)
            continue;
        std::vector<int> left(chain.begin(), chain.begin() + long(stop) + 1);
        std::vector<int> below(chain.begin() + long(stop) + 1, chain.end());
        for (const auto& [c0, c1] : columns) {
            int made = -1;
            for (auto it = below.begin(); it != below.end();) {
                const line& M = lines_[*it];
                if (M.rect.x0 >= G.x0 + c0 && M.rect.x1 <= G.x0 + c1) {
                    if (made == -1) {
                        made = new_block_from_line(e_, blocks_, lines_, *it);
                        if (made < 0)
                            return -1;
                        made_.push_back(made);
                    } else {
                        vek_zn_add_line_in_block(blocks_, made, lines_, *it);
                    }
                    it = below.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // The block keeps its heading and the lines that fit no column.
        left.insert(left.end(), below.begin(), below.end());
        stt_block& K = blocks_[g];
        K.child_count = 0;
        const int first = left.front();
        const int k2 = g;
        {
            const line& F = lines_[first];
            K.x0 = F.rect.x0, K.x1 = F.rect.x1, K.y0 = F.rect.y0, K.y1 = F.rect.y1;
            zn::set_stats(K, F.stats[0], F.stats[1], F.stats[2], F.stats[3]);
            K.first_child = K.last_child = first;
            K.child_count = 1;
            zn::char_height(K) = F.mean_box_height;
            lines_[first].parent = k2;
            lines_[first].prev_in_parent = lines_[first].next_in_parent = -1;
        }
        for (size_t i = 1; i < left.size(); ++i)
            vek_zn_add_line_in_block(blocks_, g, lines_, left[i]);
    }
    return 0;
}

int Verti::run()
{
    if (stack() < 0)
        return -1;
    tiny_blocks();
    short_blocks();
    loose_boxes();
    if (column_split() < 0)
        return -1;
    // Every text block made here goes back to being a block of boxes (each once, though a freed
    // slot may have been listed twice).
    std::sort(made_.begin(), made_.end());
    made_.erase(std::unique(made_.begin(), made_.end()), made_.end());
    for (int k : made_)
        if (blocks_.live(k) && text_block(blocks_[k]) && vek_zn_verti_box(k, blocks_, lines_, boxes_) < 0)
            return zn::fail(e_, zn::CODE_LINES_MERGE);
    return 0;
}

} // namespace

int vek_zn_add_line_in_block(BlockList& blocks, int block, LineList& lines, int l)
{
    stt_block& K = blocks[block];
    line& L = lines[l];
    int previous = -1, guard = lines.slots();
    int at = K.first_child;
    while (lines.live(at) && guard-- > 0 && lines[at].rect.y0 <= L.rect.y0) {
        previous = at;
        at = lines[at].next_in_parent;
    }
    L.prev_in_parent = previous;
    L.next_in_parent = lines.live(at) ? at : -1;
    if (previous == -1)
        K.first_child = l;
    else
        lines[previous].next_in_parent = l;
    if (L.next_in_parent == -1)
        K.last_child = l;
    else
        lines[L.next_in_parent].prev_in_parent = l;
    K.x0 = std::min(K.x0, L.rect.x0), K.x1 = std::max(K.x1, L.rect.x1);
    K.y0 = std::min(K.y0, L.rect.y0), K.y1 = std::max(K.y1, L.rect.y1);
    zn::add_line_stats(K, L);
    zn::char_height(K) = std::min(zn::char_height(K), L.mean_box_height);
    ++K.child_count;
    L.parent = block;
    return 0;
}

int vek_zn_verti_box(int block, BlockList& blocks, LineList& lines, CBoxList& boxes)
{
    stt_block& K = blocks[block];
    const std::vector<int> chain = zn_chain_lines(K.first_child, lines);
    if (chain.empty())
        return -1;
    int first = -1, last = -1, count = 0;
    for (int l : chain) {
        const line& L = lines[l];
        if (!boxes.live(L.first_box))
            continue;
        if (first == -1)
            first = L.first_box;
        else if (boxes.live(last))
            boxes[last].next_in_block = L.first_box;
        last = boxes.live(L.last_box) ? L.last_box : last;
        count += L.nb_items;
    }
    K.first_child = first;
    K.last_child = last;
    K.child_count = count;
    int n = 0;
    long sum = 0;
    for (int b : zn_chain_boxes(first, boxes)) {
        boxes[b].block = block;
        ++n;
        sum += boxes[b].y1 - boxes[b].y0;
    }
    if (n != count)
        return -1;
    zn::char_height(K) = zn::s16(n ? int(sum / n) : int(sum));
    for (int l : chain)
        lines.remove(l);
    return 0;
}

int vek_zn_verti(const VekError* e, stt_param* param, int char_height, int x0, int x1, int y0, int y1,
                 BlockList& blocks, LineList& lines, CBoxList& boxes, const std::vector<ZnGutterCut>& cuts)
{
    try {
        Verti v(e, param, char_height, x0, x1, y0, y1, blocks, lines, boxes, cuts);
        return v.run();
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}
