// Horizontal grouping of boxes into provisional lines, the joining of lines side by side, the
// character height of a set of boxes and the removal of isolated narrow vertical stacks.
#include "zn_lines.h"

#include "zn_codes.h"
#include "zn_segment.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr int NO_NEIGHBOUR_GAP = 65535;
constexpr int STACK_ISOLATION = 24; // character heights of white above or below a stack

// The clamped gap between [a0, a1) and [b0, b1) measured as the horizontal gap of a line grouping.
int hgap(int a0, int a1, int b0, int b1) { return zn::clamped(zn::gap(a0, a1, b0, b1)); }

bool inside(const stt_cbox& b, int left, int right, int top, int bottom)
{
    return b.x0 >= left && b.x1 <= right && b.y0 >= top && b.y1 <= bottom;
}

// The boxes of a growing line filed by cells of the page, to tell whether any lies within `reach`
// of a box both ways (den * gap < height * num) without walking them all: on a page of specks a
// line holds thousands, and each of thousands of candidates walked them, in every pass.
class NearBoxes
{
public:
    NearBoxes(int height, int num, int den)
        : usable_(den > 0 && int64_t(height) * num > 0)
        , reach_(usable_ ? int((int64_t(height) * num - 1) / den) : 0)
        , cell_(std::max(reach_ + 1, 16))
    {
    }
    bool usable() const { return usable_; }
    void add(const stt_cbox& b)
    {
        boxes_.push_back(b);
        const int k = int(boxes_.size()) - 1;
        if (b.x1 < b.x0 || b.y1 < b.y0) {
            odd_.push_back(k); // no cells: looked at for every candidate
            return;
        }
        for (int cy = cell(b.y0 - reach_); cy <= cell(b.y1 + reach_); ++cy)
            for (int cx = cell(b.x0 - reach_); cx <= cell(b.x1 + reach_); ++cx)
                cells_[key(cx, cy)].push_back(k);
    }
    bool near(const stt_cbox& c) const
    {
        const auto close = [&](const stt_cbox& q) {
            return hgap(q.x0, q.x1, c.x0, c.x1) <= reach_ && hgap(q.y0, q.y1, c.y0, c.y1) <= reach_;
        };
        if (c.x1 < c.x0 || c.y1 < c.y0)
            return std::any_of(boxes_.begin(), boxes_.end(), close);
        for (int k : odd_)
            if (close(boxes_[size_t(k)]))
                return true;
        for (int cy = cell(c.y0); cy <= cell(c.y1); ++cy)
            for (int cx = cell(c.x0); cx <= cell(c.x1); ++cx) {
                const auto it = cells_.find(key(cx, cy));
                if (it == cells_.end())
                    continue;
                for (int k : it->second)
                    if (close(boxes_[size_t(k)]))
                        return true;
            }
        return false;
    }

private:
    int cell(int v) const { return v >= 0 ? v / cell_ : -((-v + cell_ - 1) / cell_); }
    static int64_t key(int cx, int cy) { return (int64_t(cy) << 32) ^ int64_t(uint32_t(cx)); }
    bool usable_;
    int reach_, cell_;
    std::vector<stt_cbox> boxes_;
    std::vector<int> odd_;
    std::unordered_map<int64_t, std::vector<int>> cells_;
};

} // namespace

int vek_zn_add_box_in_horiz(LineList& lines, int l, CBoxList& boxes, int b)
{
    line& L = lines[l];
    stt_cbox& B = boxes[b];
    if (boxes.live(L.last_box))
        boxes[L.last_box].next_in_block = b;
    else
        L.first_box = b;
    L.last_box = b;
    L.rect.x0 = std::min(L.rect.x0, B.x0), L.rect.x1 = std::max(L.rect.x1, B.x1);
    L.rect.y0 = std::min(L.rect.y0, B.y0), L.rect.y1 = std::max(L.rect.y1, B.y1);
    L.stats[0] += B.nruns, L.stats[1] += B.nforks, L.stats[2] += B.npix, L.stats[3] += B.perimeter;
    ++L.nb_items;
    B.block = l;
    return 0;
}

int vek_zn_horiz_sort(const VekError* e, LineList& lines)
{
    if (lines.count == 0)
        return 0;
    std::vector<std::array<int, 2>> keys;
    if (!zn::collect_keys<2>(lines, keys, [&](int l) { return std::array<int, 2>{lines[l].rect.y0, 0}; }))
        return zn::no_memory(e);
    // Equal tops keep increasing indices: the index is the last key.
    std::vector<std::array<int, 3>> full;
    for (const auto& k : keys)
        full.push_back({k[0], k[1], k[1]});
    std::sort(full.begin(), full.end());
    lines.resetLinks();
    for (const auto& k : full)
        lines.setLink(k[2]);
    return 0;
}

int vek_zn_horiz(const VekError* e, stt_param* param, LineList& lines, CBoxList& boxes, int left, int right, int top,
                 int bottom, int height, int num, int den)
{
    const int rows = bottom - top;
    if (rows <= 0)
        return zn::no_memory(e);
    const std::vector<int> order = zn::members(boxes);
    std::vector<int> T;
    try {
        T.assign(size_t(rows), -1);
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
    // The row table: for each row, the smallest index of a box whose bottom lies at or below it.
    // Boxes are made top down and listed bottom up, so a growing pass that meets a smaller index
    // has passed every box that can still reach the line.
    size_t first_inside = order.size();
    for (size_t p = 0; p < order.size(); ++p)
        if (inside(boxes[order[p]], left, right, top, bottom)) {
            first_inside = p;
            break;
        }
    if (first_inside == order.size())
        return vek_zn_horiz_sort(e, lines) < 0 ? zn::fail(e, zn::CODE_HORIZ_SORT) : 0;
    const int first_index = order[first_inside];
    std::fill(T.begin(), T.end(), first_index);
    for (size_t p = first_inside; p < order.size(); ++p) {
        const stt_cbox& B = boxes[order[p]];
        if (inside(B, left, right, top, bottom))
            T[size_t(B.y1 - top - 1)] = order[p];
    }
    for (int r = rows - 1; r >= 0; --r)
        T[size_t(r)] = std::min(T[size_t(r)], r + 1 < rows ? T[size_t(r + 1)] : first_index);

    const int min_pixels = zn::U(param, 8);
    auto free_box = [&](int b) {
        const stt_cbox& B = boxes[b];
        return B.block == -1 && B.npix > min_pixels && inside(B, left, right, top, bottom);
    };
    for (size_t p = first_inside; p < order.size(); ++p) {
        const int seed = order[p];
        if (!boxes.live(seed) || !free_box(seed))
            continue;
        const int l = lines.insert(-2);
        if (l < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        const stt_cbox& S = boxes[seed];
        line& L = lines[l];
        L = line{};
        L.rect = vek_rect{S.x0, S.x1, S.y0, S.y1};
        L.stats[0] = S.nruns, L.stats[1] = S.nforks, L.stats[2] = S.npix, L.stats[3] = S.perimeter;
        L.nb_items = 1;
        L.first_box = L.last_box = seed;
        L.parent = -1;
        L.mean_box_height = zn::s16(height);
        boxes[seed].next_in_block = -1;
        boxes[seed].block = l;
        NearBoxes filed(height, num, den);
        filed.add(S);
        for (bool took = true; took;) {
            took = false;
            const int v = (lines[l].rect.y0 + lines[l].rect.y1) / 2;
            const int row = std::clamp(lines[l].rect.y0 - top, 0, rows - 1);
            const int stop = T[size_t(row)];
            for (size_t q = p + 1; q < order.size() && order[q] >= stop; ++q) {
                const int c = order[q];
                if (!boxes.live(c) || !free_box(c))
                    continue;
                const stt_cbox& C = boxes[c];
                const line& X = lines[l];
                const int mid = (C.y0 + C.y1) / 2;
                if (!((mid > X.rect.y0 && mid < X.rect.y1) || (v > C.y0 && v < C.y1)))
                    continue;
                if (den * hgap(X.rect.x0, X.rect.x1, C.x0, C.x1) >= height * num)
                    continue;
                bool near = false;
                if (filed.usable())
                    near = filed.near(C);
                else
                    for (int q2 : zn_chain_boxes(X.first_box, boxes)) {
                        const stt_cbox& Q = boxes[q2];
                        if (den * hgap(Q.x0, Q.x1, C.x0, C.x1) < height * num &&
                            den * hgap(Q.y0, Q.y1, C.y0, C.y1) < height * num) {
                            near = true;
                            break;
                        }
                    }
                if (!near)
                    continue;
                filed.add(C);
                vek_zn_add_box_in_horiz(lines, l, boxes, c);
                boxes[c].next_in_block = -1;
                took = true;
            }
        }
    }
    return vek_zn_horiz_sort(e, lines) < 0 ? zn::fail(e, zn::CODE_HORIZ_SORT) : 0;
}

namespace {

// Pours the boxes of line `from` into line `into` and removes `from`.
void join_lines(const stt_param* param, LineList& lines, CBoxList& boxes, int into, int from)
{
    for (int b : zn_chain_boxes(lines[from].first_box, boxes)) {
        vek_zn_add_box_in_horiz(lines, into, boxes, b);
        boxes[b].next_in_block = -1;
    }
    lines.remove(from);
    vek_zn_line_hmean(param, lines[into], boxes);
}

// The column test: the pair goes to the height test when neighbouring lines above or below form
// columns with a gutter of at least u between them.
bool column_gutter(const LineList& lines, const std::vector<int>& order, size_t left_pos, size_t right_pos, int u,
                   bool after)
{
    const line& Lf = lines[order[left_pos]];
    const line& Rt = lines[order[right_pos]];
    auto reach = [&](size_t pos, bool right_side, int& extreme) {
        const line& self = lines[order[pos]];
        bool found = false;
        auto near = [&](const line& P) {
            const int g = P.rect.x0 - self.rect.x1 >= 0 ? P.rect.x0 - self.rect.x1 : self.rect.x0 - P.rect.x1;
            return g < u;
        };
        if (!after) {
            for (size_t k = pos; k-- > 0;) {
                const line& P = lines[order[k]];
                if (P.rect.y1 + 4 * u < self.rect.y0)
                    break;
                if (near(P)) {
                    found = true;
                    extreme = right_side ? std::max<int>(extreme, P.rect.x1) : std::min<int>(extreme, P.rect.x0);
                }
            }
        } else {
            for (size_t k = pos + 1; k < order.size(); ++k) {
                const line& P = lines[order[k]];
                if (P.rect.y0 > self.rect.y1 + 4 * u)
                    break;
                if (near(P)) {
                    found = true;
                    extreme = right_side ? std::max<int>(extreme, P.rect.x1) : std::min<int>(extreme, P.rect.x0);
                }
            }
        }
        return found;
    };
    int R = Lf.rect.x1, L = Rt.rect.x0;
    const bool a = reach(left_pos, true, R), b = reach(right_pos, false, L);
    return (a || b) && L - R >= u;
}

int threshold_for(const LineList& lines, const std::vector<int>& order, size_t ia, size_t ic, int unit, int gap)
{
    const line& A = lines[order[ia]];
    const line& C = lines[order[ic]];
    auto height_test = [&]() {
        const line& S = C.mean_box_height < A.mean_box_height ? C : A;
        const line& G = &S == &A ? C : A;
        int L = S.mean_box_height;
        if (S.max_box_height < G.mean_box_height)
            L = S.mean_box_height * S.mean_box_height / std::max(1, S.mean_box_height - S.max_box_height + G.mean_box_height);
        if (2 * L < S.mean_box_height)
            L = S.mean_box_height / 2;
        return gap < L ? std::max(L, 2 * unit) : 0;
    };
    if (gap < unit)
        return unit;
    if (gap < 2 * unit) {
        const bool a_left = A.rect.x0 <= C.rect.x0;
        const size_t lpos = a_left ? ia : ic, rpos = a_left ? ic : ia;
        if (column_gutter(lines, order, lpos, rpos, unit, false) || column_gutter(lines, order, lpos, rpos, unit, true))
            return height_test();
        return 2 * unit;
    }
    return height_test();
}

bool boxes_close(const LineList& lines, const CBoxList& boxes, int a, int c, int t)
{
    for (int d : zn_chain_boxes(lines[a].first_box, boxes))
        for (int f : zn_chain_boxes(lines[c].first_box, boxes)) {
            const stt_cbox &D = boxes[d], &E = boxes[f];
            const int h = hgap(D.x0, D.x1, E.x0, E.x1), v = hgap(D.y0, D.y1, E.y0, E.y1);
            if (h < t && h + v < 2 * t)
                return true;
        }
    return false;
}

} // namespace

int vek_zn_hori2(const VekError*, stt_param* param, int unit, LineList& lines, CBoxList& boxes)
{
    for (int l : zn::members(lines))
        vek_zn_line_hmean(param, lines[l], boxes);
    auto tall = [&](const line& X) { return X.rect.y1 - X.rect.y0 >= 2 * X.max_box_height; };
    long budget = long(lines.count) * 4 + 16;
    for (int a = lines.first; lines.live(a) && budget-- > 0;) {
        if (tall(lines[a])) {
            a = lines.next(a);
            continue;
        }
        const std::vector<int> order = zn::members(lines);
        const size_t ia = size_t(std::find(order.begin(), order.end(), a) - order.begin());
        const line& A = lines[a];
        size_t start = 0;
        for (size_t k = ia; k-- > 0;)
            if (lines[order[k]].rect.y1 < A.rect.y0) {
                start = k;
                break;
            }
        int joined_with = -1;
        for (size_t k = start; k < order.size(); ++k) {
            const int c = order[k];
            const line& C = lines[c];
            if (C.rect.y0 >= A.rect.y1)
                break;
            if (c == a || C.rect.y1 <= A.rect.y0 || tall(C))
                continue;
            const int gap = A.rect.x0 <= C.rect.x1 ? C.rect.x0 - A.rect.x1 : A.rect.x0 - C.rect.x1;
            const int t = threshold_for(lines, order, ia, k, unit, gap);
            if (t == 0)
                continue;
            if (boxes_close(lines, boxes, a, c, t))
                joined_with = c;
            break;
        }
        if (joined_with < 0) {
            a = lines.next(a);
            continue;
        }
        const int keep = lines[joined_with].rect.y0 < lines[a].rect.y0 ? joined_with : a;
        const int gone = keep == a ? joined_with : a;
        join_lines(param, lines, boxes, keep, gone);
        a = keep;
    }
    return 0;
}

int vek_zn_hori2_rawseg(const VekError*, stt_param* param, int unit, LineList& lines, CBoxList& boxes)
{
    const int B16 = zn::U(param, 16), B8 = zn::U(param, 8), H = zn::max_line_height(param);
    long budget = long(lines.count) * 4 + 16;
    for (int a = lines.first; lines.live(a) && budget-- > 0;) {
        bool joined = false;
        for (int c = lines.next(a); lines.live(c);) {
            const int next = lines.next(c);
            const line &A = lines[a], &C = lines[c];
            if (C.rect.y0 - A.rect.y1 > B16)
                break;
            const int gap = hgap(A.rect.x0, A.rect.x1, C.rect.x0, C.rect.x1);
            if (C.rect.y1 - A.rect.y0 < H &&
                ((gap == 0 && C.rect.y0 - A.rect.y0 < B16 && C.rect.y0 - A.rect.y1 < B8) ||
                 (C.rect.y1 - A.rect.y1 < B16 && C.rect.y0 < A.rect.y1 && 2 * gap < unit))) {
                join_lines(param, lines, boxes, a, c);
                joined = true;
                break;
            }
            c = next;
        }
        if (!joined)
            a = lines.next(a);
    }
    return 0;
}

int vek_zn_hmean(const VekError* e, stt_param* param, CBoxList& boxes, int left, int right, int top, int bottom,
                 int* height)
{
    BlockList groups;
    const int u4 = zn::U(param, 4);
    if (vek_sgblock1(e, boxes, u4, u4, groups) < 0)
        return -1;
    const int L40 = zn::U(param, 40), L8 = zn::U(param, 8);
    std::vector<int> items;
    for (int g : zn::members(groups)) {
        const stt_block& G = groups[g];
        if (G.y1 - G.y0 > L40 || G.x1 - G.x0 > L40) {
            for (int b : zn_chain_boxes(G.first_child, boxes)) {
                const stt_cbox& B = boxes[b];
                if (inside(B, left, right, top, bottom) && (B.y1 - B.y0 > L8 || B.x1 - B.x0 > L8))
                    items.push_back(B.y1 - B.y0);
            }
        } else if (G.y1 - G.y0 > L8 || G.x1 - G.x0 > L8) {
            items.push_back(G.y1 - G.y0);
        }
    }
    auto mean = [&](auto take, int fallback) {
        long sum = 0;
        int n = 0;
        for (int h : items)
            if (take(h))
                sum += h, ++n;
        return n ? int(sum / n) : fallback;
    };
    const int m1 = mean([](int) { return true; }, 0);
    const int m2 = mean([&](int h) { return 2 * h > m1; }, m1);
    const int m3 = mean([&](int h) { return h < 2 * m2 && 2 * h > m2; }, m2);
    *height = std::max(m3, zn::U(param, zn::settings(param).asian ? 30 : 16));
    for (int b : zn::members(boxes))
        boxes[b].block = -1, boxes[b].next_in_block = -1;
    return 0;
}

int vek_zn_vertical_delete(const VekError* e, stt_param* param, CBoxList& boxes, int height)
{
    const int h = std::min(height, zn::U(param, 20));
    BlockList groups;
    if (vek_sgblocks(e, boxes, h / 4, h, groups) < 0)
        return -1;
    for (int g : zn::members(groups)) {
        const stt_block& G = groups[g];
        const int gw = G.x1 - G.x0, gh = G.y1 - G.y0;
        if (!(gw < h && gh > 4 * h))
            continue;
        const std::vector<int> members = zn_chain_boxes(G.first_child, boxes);
        long n = long(members.size());
        if (!(5L * gh < 4L * h * n))
            continue;
        for (size_t i = 0; i < members.size(); ++i)
            for (size_t j = i + 1; j < members.size(); ++j)
                if (zn::gy(boxes[members[i]], boxes[members[j]]) < 1)
                    --n;
        if (!(5L * gh < 4L * h * n))
            continue;
        int above = NO_NEIGHBOUR_GAP, below = NO_NEIGHBOUR_GAP;
        for (int b : zn::members(boxes)) {
            const stt_cbox& B = boxes[b];
            if (B.block == g || B.x1 < G.x0 || G.x1 < B.x0)
                continue;
            if (G.y0 - B.y1 > 0)
                above = std::min(above, G.y0 - B.y1);
            if (B.y0 - G.y1 > 0)
                below = std::min(below, B.y0 - G.y1);
        }
        if (above > STACK_ISOLATION * h || below > STACK_ISOLATION * h)
            for (int b : members)
                vek_sg_free_box(boxes, b);
    }
    for (int b : zn::members(boxes))
        boxes[b].block = -1, boxes[b].next_in_block = -1;
    return 0;
}
