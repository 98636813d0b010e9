// Vertical, tree-like and double-spacing merges: blocks stacked into paragraphs, the recursive cut
// of a region into bands and columns whose pieces merge their blocks when the lines line up, and
// the rebuilding of a double-spaced region from its lines.
#include "zn_merge.h"

#include "zn_codes.h"
#include "zn_lines.h"

#include "graphics.h"
#include "nontext.h"
#include "masks.h"

namespace {

constexpr int GROUP_DEPTH = 3;      // the bottom group of a block: its last line and up to two before it
constexpr int NEIGHBOUR_REACH = 5;  // 2 * gap < 5 g: a block below within two and a half spacings
constexpr int MAX_TRIES = 2;

bool text(const stt_block& b) { return b.flags == zn::BK_TEXT; }

int mean_height(const line& l) { return l.mean_box_height; }
int spacing_ratio(int a, int b)
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    return hi > 0 ? lo * lo / hi : 0;
}

// The x extent of a block's last (or first) `depth` lines.
zn::Rect group_of(const BlockList& blocks, const LineList& lines, int k, bool bottom)
{
    std::vector<int> chain = zn_chain_lines(blocks[k].first_child, lines);
    zn::Rect r{32767, -32768, 0, 0};
    if (bottom)
        std::reverse(chain.begin(), chain.end());
    for (size_t i = 0; i < chain.size() && i < size_t(GROUP_DEPTH); ++i)
        r.x0 = std::min<int>(r.x0, lines[chain[i]].rect.x0), r.x1 = std::max<int>(r.x1, lines[chain[i]].rect.x1);
    return r;
}

int line_spacing(const LineList& lines, int h)
{
    int g0 = (7 * h + 2) / 4;
    const std::vector<int> all = zn::members(lines);
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            if (zn::gx(lines[all[i]].rect, lines[all[j]].rect) < 1)
                g0 = std::min(g0, zn::clamped(zn::gy(lines[all[i]].rect, lines[all[j]].rect)));
    return g0;
}

// Another text block of one line stands level with the last line of block `a` (a running head's
// page number): `a` must not take in the block below, or the line would be read apart from it.
bool last_line_reads_on(const BlockList& blocks, const LineList& lines, int a)
{
    const int la = blocks[a].last_child;
    if (!lines.live(la))
        return false;
    for (int d : zn::members(blocks)) {
        const stt_block& D = blocks[d];
        if (d != a && text(D) && D.first_child == D.last_child && lines.live(D.first_child)
            && zn::level_beside(lines[la], lines[D.first_child].rect))
            return true;
    }
    return false;
}

// Block `c` below `a` runs on under a text block of two lines and more standing beside `a` (the
// next column): taking it in would make one zone of two columns' text, read before the column
// beside it. A footnote or a paragraph across the columns stays a block of its own.
bool runs_under_column_beside(const BlockList& blocks, int a, int c)
{
    const stt_block &A = blocks[a], &C = blocks[c];
    for (int d : zn::members(blocks)) {
        const stt_block& D = blocks[d];
        if (d == a || d == c || !text(D) || D.child_count < 2 || zn::gx(A, D) < 1 || zn::gy(A, D) >= 1 || D.y1 >= C.y0)
            continue;
        const int under = std::min(C.x1, D.x1) - std::max(C.x0, D.x0);
        if (2 * under > D.x1 - D.x0)
            return true;
    }
    return false;
}

} // namespace

void vek_zn_mergv_block_intersect(BlockList& blocks)
{
    for (int k : zn::members(blocks))
        blocks[k].isolated = 1;
    for (int k : zn::members(blocks)) {
        if (!text(blocks[k]) || blocks[k].child_count < 1)
            continue;
        bool meets = false;
        for (int o : zn::members(blocks))
            if (o != k && text(blocks[o]) && zn::intersect(blocks[o], blocks[k])) {
                meets = true;
                break;
            }
        blocks[k].isolated = meets ? 1 : 0;
    }
}

int vek_zn_mergv(const VekError* e, stt_param* param, int h, BlockList& blocks, LineList& lines, CBoxList& boxes,
                 BlockList* graphics, stt_image* mask)
{
    if (vek_zn_horiz_sort(e, lines) < 0)
        return zn::fail(e, zn::CODE_HORIZ_SORT);
    // Stacked paragraphs.
    for (int a = blocks.first; blocks.live(a);) {
        bool merged = false;
        if (text(blocks[a]) && blocks[a].child_count >= 1)
            for (int b = blocks.next(a); blocks.live(b); b = blocks.next(b)) {
                const stt_block &A = blocks[a], &B = blocks[b];
                if (!text(B) || B.child_count < 1 || !(A.y1 < B.y0) || zn::gx(A, B) >= 1 || B.y0 - A.y1 >= h)
                    continue;
                const int la = A.last_child, lb = B.first_child;
                if (!lines.live(la) || !lines.live(lb))
                    continue;
                const line &LA = lines[la], &LB = lines[lb];
                const int S = spacing_ratio(mean_height(LA), mean_height(LB));
                zn::Rect sa = zn::rect_of(LA.rect), sb = zn::rect_of(LB.rect);
                int top = LA.rect.y0, bottom = LB.rect.y1;
                if (lines.live(LA.prev_in_parent))
                    sa.grow(lines[LA.prev_in_parent].rect), top = lines[LA.prev_in_parent].rect.y0;
                if (lines.live(LB.next_in_parent))
                    sb.grow(lines[LB.next_in_parent].rect), bottom = lines[LB.next_in_parent].rect.y1;
                const int uni = std::max(sa.x1, sb.x1) - std::min(sa.x0, sb.x0);
                const int common = std::min(sa.x1, sb.x1) - std::max(sa.x0, sb.x0);
                if (!(LB.rect.y0 - LA.rect.y1 < 2 * S) || !(3 * uni < 4 * common))
                    continue;
                const zn::Rect area{std::min(sa.x0, sb.x0), std::max(sa.x1, sb.x1), top, bottom};
                bool third = false;
                for (int c : zn::members(blocks))
                    if (c != a && c != b && text(blocks[c]) && zn::intersect(blocks[c], area)) {
                        third = true;
                        break;
                    }
                if (third || last_line_reads_on(blocks, lines, a))
                    continue;
                if (zn_merge_step(e, param, blocks, a, b, lines, boxes, graphics, mask) < 0)
                    return -1;
                merged = true;
                break;
            }
        if (!merged)
            a = blocks.next(a);
    }
    const int g = std::max(h, line_spacing(lines, h));
    vek_zn_mergv_block_intersect(blocks);
    // A unique neighbour below.
    long budget = 4L * blocks.count + 16;
    for (int a = blocks.first; blocks.live(a) && budget-- > 0;) {
        const stt_block& A = blocks[a];
        bool merged = false;
        if (A.isolated == 0 && text(A) && A.child_count >= 1) {
            const zn::Rect bottom = group_of(blocks, lines, a, true);
            auto reaches = [&](int k, const zn::Rect& low) {
                const stt_block& K = blocks[k];
                const int dy = K.y0 - blocks[a].y1;
                const zn::Rect top = group_of(blocks, lines, k, false);
                return dy > 0 && 2 * dy < NEIGHBOUR_REACH * g && top.x0 < low.x1 + g && top.x1 + g > low.x0;
            };
            int c = -1, found = 0;
            for (int k : zn::members(blocks))
                if (k != a && blocks[k].isolated == 0 && text(blocks[k]) && blocks[k].child_count >= 1 &&
                    reaches(k, bottom))
                    c = k, ++found;
            if (found == 1) {
                const line &LA = lines[blocks[a].last_child], &LC = lines[blocks[c].first_child];
                const int S = spacing_ratio(mean_height(LA), mean_height(LC));
                bool leave = LA.rect.x1 < LC.rect.x0 || LC.rect.x1 < LA.rect.x0
                    || 2L * S * g < long(LC.rect.y0 - LA.rect.y1) * h || last_line_reads_on(blocks, lines, a)
                    || runs_under_column_beside(blocks, a, c);
                if (!leave)
                    for (int d : zn::members(blocks)) {
                        if (d == a || d == c || !text(blocks[d]) || blocks[d].child_count < 1)
                            continue;
                        const int dy = blocks[c].y0 - blocks[d].y1;
                        const zn::Rect dbottom = group_of(blocks, lines, d, true);
                        const zn::Rect ctop = group_of(blocks, lines, c, false);
                        if (dy > 0 && 2 * dy < NEIGHBOUR_REACH * g && ctop.x0 < dbottom.x1 + g &&
                            ctop.x1 + g > dbottom.x0) {
                            leave = true;
                            break;
                        }
                    }
                if (!leave) {
                    if (zn_merge_step(e, param, blocks, a, c, lines, boxes, graphics, mask) < 0)
                        return -1;
                    vek_zn_mergv_block_intersect(blocks);
                    merged = true;
                }
            }
        }
        if (!merged)
            a = blocks.next(a);
    }
    vek_zn_mergh_delete_empty(blocks);
    return 0;
}

namespace {

enum : int16_t { NOT_CUT = 0, CUT_BANDS = 1, CUT_COLUMNS = 2 };

struct div {
    int16_t x0 = 32767, x1 = 0, y0 = 32767, y1 = 0;
    int32_t unused = 0;
    int16_t cut = NOT_CUT;
    int16_t tries = 0;
    int32_t first = -1, last = -1; // blocks (uncut) or child pieces (cut)
    int32_t count = 0;
    int32_t parent = -1;
    int32_t next = -1;
};

class Treelike {
public:
    Treelike(const VekError* e, stt_param* param, int h, BlockList& blocks, LineList& lines, CBoxList& boxes,
             BlockList* graphics, stt_image* mask, stt_image* table_image)
        : e_(e), param_(param), h_(h), blocks_(blocks), lines_(lines), boxes_(boxes), graphics_(graphics),
          mask_(mask), table_(table_image)
    {
    }
    int run();

private:
    int new_piece(int parent);
    void append_block(int piece, int block);
    void add_child(int parent, int child);
    std::vector<int> blocks_of(int piece) const;
    std::vector<int> children(int piece) const;
    int cut(int piece, bool bands);
    bool fuse_columns();
    int merge_1(int t, int a, int b);
    // The steps of merge_1.
    struct RowsAcross {
        int overlapping = 0, aligned = 0, widest = 0;
    };
    bool gather_blocks(int p, std::vector<int>& out) const;
    bool big_block(int k, int t) const;
    RowsAcross rows_across(const std::vector<int>& set, int t) const;
    bool stacked(const std::vector<int>& v) const;
    int pour_together(std::vector<int>& remaining);
    void keep_remaining(int a, int b, const std::vector<int>& remaining);
    int leaves_and_columns();
    int two_columns();

    const VekError* e_;
    stt_param* param_;
    int h_;
    BlockList& blocks_;
    LineList& lines_;
    CBoxList& boxes_;
    BlockList* graphics_;
    stt_image* mask_;
    stt_image* table_;
    VekListT<div> pieces_;
};

int Treelike::new_piece(int parent)
{
    const int p = pieces_.insert(-2);
    if (p < 0)
        return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
    pieces_[p] = div{};
    pieces_[p].parent = parent;
    return p;
}

void Treelike::append_block(int p, int k)
{
    div& P = pieces_[p];
    blocks_[k].next_member = -1;
    if (blocks_.live(P.last))
        blocks_[P.last].next_member = k;
    else
        P.first = k;
    P.last = k;
    ++P.count;
    const stt_block& K = blocks_[k];
    P.x0 = std::min(P.x0, K.x0), P.x1 = std::max(P.x1, K.x1), P.y0 = std::min(P.y0, K.y0), P.y1 = std::max(P.y1, K.y1);
}

void Treelike::add_child(int parent, int child)
{
    div& P = pieces_[parent];
    if (pieces_.live(P.last))
        pieces_[P.last].next = child;
    else
        P.first = child;
    P.last = child;
    ++P.count;
    pieces_[child].next = -1;
    pieces_[child].parent = parent;
}

std::vector<int> Treelike::blocks_of(int p) const
{
    std::vector<int> out;
    int guard = blocks_.slots();
    for (int k = pieces_[p].first; blocks_.live(k) && guard-- > 0; k = blocks_[k].next_member)
        out.push_back(k);
    return out;
}

std::vector<int> Treelike::children(int p) const
{
    std::vector<int> out;
    int guard = pieces_.slots();
    for (int c = pieces_[p].first; pieces_.live(c) && guard-- > 0; c = pieces_[c].next)
        out.push_back(c);
    return out;
}

// Cuts a piece along its empty rows (bands) or columns; 1 when it was cut.
int Treelike::cut(int p, bool bands)
{
    ++pieces_[p].tries;
    const div P = pieces_[p];
    const int lo = bands ? P.y0 : P.x0, hi = bands ? P.y1 : P.x1;
    if (hi < lo)
        return 0;
    std::vector<int> profile(size_t(hi - lo + 1), 0);
    std::vector<int> members = blocks_of(p);
    for (int k : members) {
        const stt_block& K = blocks_[k];
        const int a = bands ? K.y0 : K.x0, b = bands ? K.y1 : K.x1;
        for (int v = std::max(a, lo); v < std::min(b, hi + 1); ++v)
            ++profile[size_t(v - lo)];
    }
    const auto first_zero = std::find(profile.begin(), profile.end(), 0);
    if (first_zero == profile.end() || first_zero == profile.end() - 1)
        return 0;
    std::vector<int> made;
    bool inside = true;
    int start = lo;
    for (int v = lo; v <= hi; ++v) {
        const int value = profile[size_t(v - lo)];
        if (inside && value == 0) {
            const int q = new_piece(p);
            if (q < 0)
                return -1;
            div& Q = pieces_[q];
            if (bands)
                Q.x0 = P.x1, Q.x1 = P.x0, Q.y0 = int16_t(start), Q.y1 = int16_t(v);
            else
                Q.y0 = P.y1, Q.y1 = P.y0, Q.x0 = int16_t(start), Q.x1 = int16_t(v);
            made.push_back(q);
            for (auto it = members.begin(); it != members.end();) {
                const stt_block& K = blocks_[*it];
                const int a = bands ? K.y0 : K.x0, b = bands ? K.y1 : K.x1;
                if (a >= start && b <= v) {
                    div& Q2 = pieces_[q];
                    blocks_[*it].next_member = -1;
                    if (blocks_.live(Q2.last))
                        blocks_[Q2.last].next_member = *it;
                    else
                        Q2.first = *it;
                    Q2.last = *it;
                    ++Q2.count;
                    if (bands)
                        Q2.x0 = std::min(Q2.x0, K.x0), Q2.x1 = std::max(Q2.x1, K.x1);
                    else
                        Q2.y0 = std::min(Q2.y0, K.y0), Q2.y1 = std::max(Q2.y1, K.y1);
                    it = members.erase(it);
                } else {
                    ++it;
                }
            }
            inside = false;
        } else if (!inside && value != 0) {
            inside = true;
            start = v;
        }
    }
    div& R = pieces_[p];
    R.first = R.last = -1;
    R.count = 0;
    for (int q : made)
        add_child(p, q);
    pieces_[p].cut = bands ? CUT_BANDS : CUT_COLUMNS;
    return 1;
}

bool Treelike::fuse_columns()
{
    bool fused = false;
    for (int d : zn::members(pieces_)) {
        for (bool again = true; again && pieces_.live(d);) {
            again = false;
            const int e = pieces_[d].next;
            if (pieces_[d].cut != CUT_COLUMNS || !pieces_.live(e) || pieces_[e].cut != CUT_COLUMNS ||
                pieces_[d].count != pieces_[e].count)
                break;
            const std::vector<int> cd = children(d), ce = children(e);
            bool ok = cd.size() == ce.size();
            for (size_t k = 0; ok && k < cd.size(); ++k)
                if (pieces_[cd[k]].cut != NOT_CUT || pieces_[ce[k]].cut != NOT_CUT)
                    ok = false;
            for (size_t k = 1; ok && k < cd.size(); ++k)
                if (std::min(pieces_[cd[k]].x0, pieces_[ce[k]].x0) < std::max(pieces_[cd[k - 1]].x1, pieces_[ce[k - 1]].x1))
                    ok = false;
            if (!ok)
                break;
            for (size_t k = 0; k < cd.size(); ++k) {
                for (int b : blocks_of(ce[k]))
                    append_block(cd[k], b);
                div& C = pieces_[cd[k]];
                const div& E = pieces_[ce[k]];
                C.x0 = std::min(C.x0, E.x0), C.x1 = std::max(C.x1, E.x1), C.y0 = std::min(C.y0, E.y0),
                C.y1 = std::max(C.y1, E.y1);
                pieces_.remove(ce[k]);
            }
            div& D = pieces_[d];
            const div E = pieces_[e];
            D.x0 = std::min(D.x0, E.x0), D.x1 = std::max(D.x1, E.x1), D.y0 = std::min(D.y0, E.y0), D.y1 = std::max(D.y1, E.y1);
            D.next = E.next;
            if (pieces_.live(E.parent)) {
                div& P = pieces_[E.parent];
                if (P.last == e)
                    P.last = d;
                --P.count;
            }
            pieces_.remove(e);
            fused = again = true;
        }
    }
    return fused;
}

// The blocks of piece p, or of its children when it is cut once (false when a child is cut
// again), added to `out`.
bool Treelike::gather_blocks(int p, std::vector<int>& out) const
{
    if (pieces_[p].cut != NOT_CUT) {
        for (int c : children(p)) {
            if (pieces_[c].cut != NOT_CUT)
                return false;
            for (int k : blocks_of(c))
                out.push_back(k);
        }
    } else {
        for (int k : blocks_of(p))
            out.push_back(k);
    }
    return true;
}

// A block of two lines or more, over t both ways.
bool Treelike::big_block(int k, int t) const
{
    const stt_block& K = blocks_[k];
    return K.child_count >= 2 && K.x1 - K.x0 > t && K.y1 - K.y0 > t;
}

// How the lines of each pair of the set's text blocks meet across: the lines of one on the rows
// of the other, those level with a line of the other (each line's middle within the other's
// rows), and the widest gap between level lines of two big blocks.
Treelike::RowsAcross Treelike::rows_across(const std::vector<int>& set, int t) const
{
    RowsAcross r;
    for (size_t i = 0; i < set.size(); ++i)
        for (size_t j = i + 1; j < set.size(); ++j) {
            const int X = set[i], Y = set[j];
            if (!text(blocks_[X]) || !text(blocks_[Y]))
                continue;
            for (int ly : zn_chain_lines(blocks_[Y].first_child, lines_)) {
                const line& LY = lines_[ly];
                if (zn::gy(blocks_[X], LY.rect) >= 1)
                    continue;
                ++r.overlapping;
                for (int lx : zn_chain_lines(blocks_[X].first_child, lines_)) {
                    const line& LX = lines_[lx];
                    if (2 * LY.rect.y0 < LX.rect.y0 + LX.rect.y1 && LX.rect.y0 + LX.rect.y1 < 2 * LY.rect.y1 &&
                        2 * LX.rect.y0 < LY.rect.y0 + LY.rect.y1 && LY.rect.y0 + LY.rect.y1 < 2 * LX.rect.y1) {
                        ++r.aligned;
                        if (big_block(X, t) && big_block(Y, t))
                            r.widest = std::max(r.widest, zn::clamped(zn::gx(LX.rect, LY.rect)));
                    }
                }
            }
        }
    return r;
}

// Whether two of the blocks share rows.
bool Treelike::stacked(const std::vector<int>& v) const
{
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = i + 1; j < v.size(); ++j)
            if (zn::gy(blocks_[v[i]], blocks_[v[j]]) < 1)
                return true;
    return false;
}

// Pour every block that meets another on its rows into it; `remaining` keeps the blocks that
// took the others. 0, or -1.
int Treelike::pour_together(std::vector<int>& remaining)
{
    for (size_t i = 0; i < remaining.size(); ++i) {
        const int x = remaining[i];
        for (bool again = true; again;) {
            again = false;
            for (size_t j = 0; j < remaining.size(); ++j) {
                const int y = remaining[j];
                if (y == x || blocks_[y].child_count < 1 || !lines_.live(blocks_[y].first_child) ||
                    zn::gy(blocks_[x], blocks_[y]) >= 1)
                    continue;
                if (zn_merge_step(e_, param_, blocks_, x, y, lines_, boxes_, graphics_, mask_) < 0)
                    return -1;
                remaining.erase(remaining.begin() + long(j));
                if (j < i)
                    --i;
                again = true;
                break;
            }
        }
    }
    return 0;
}

// Piece a, uncut, keeps the blocks that remain; piece b (if any) joins it and leaves its parent,
// and a parent left with a only takes a's blocks in its place.
void Treelike::keep_remaining(int a, int b, const std::vector<int>& remaining)
{
    auto drop_children = [&](int p) {
        if (pieces_[p].cut != NOT_CUT)
            for (int c : children(p))
                pieces_.remove(c);
    };
    drop_children(a);
    div& A = pieces_[a];
    A.cut = NOT_CUT;
    A.first = A.last = -1;
    A.count = 0;
    for (int x : remaining)
        if (blocks_.live(x))
            append_block(a, x);
    if (b == -1)
        return;
    drop_children(b);
    div& A2 = pieces_[a];
    const div B = pieces_[b];
    A2.x0 = std::min(A2.x0, B.x0), A2.x1 = std::max(A2.x1, B.x1), A2.y0 = std::min(A2.y0, B.y0),
    A2.y1 = std::max(A2.y1, B.y1);
    A2.next = B.next;
    const int parent = B.parent;
    pieces_.remove(b);
    if (pieces_.live(parent)) {
        div& P = pieces_[parent];
        if (P.last == b)
            P.last = a;
        --P.count;
        if (P.count == 1) {
            P.first = pieces_[a].first, P.last = pieces_[a].last, P.count = pieces_[a].count;
            P.cut = NOT_CUT;
            pieces_.remove(a);
        }
    }
}

int Treelike::merge_1(int t, int a, int b)
{
    std::vector<int> from_a, from_b;
    if (!gather_blocks(a, from_a) || (b != -1 && !gather_blocks(b, from_b)))
        return 0;
    std::vector<int> set = from_a;
    set.insert(set.end(), from_b.begin(), from_b.end());
    const RowsAcross rows = rows_across(set, t);
    if (rows.overlapping != rows.aligned)
        return 0;
    if (b != -1 && (stacked(from_a) || stacked(from_b)))
        return 0;
    int F = 0, k = 0;
    if (rows.widest > 2 * h_) {
        const auto big = [&](int x) { return big_block(x, t); };
        F = int(std::count_if(from_a.begin(), from_a.end(), big));
        k = int(std::count_if(from_b.begin(), from_b.end(), big));
    }
    if ((b == -1 && rows.overlapping >= 2 && F > 1) || (b != -1 && F > 0 && k > 0))
        return 0;
    std::vector<int> remaining = set;
    if (pour_together(remaining) < 0)
        return -1;
    keep_remaining(a, b, remaining);
    return 1;
}

int Treelike::leaves_and_columns()
{
    for (int p : zn::members(pieces_))
        if (pieces_.live(p) && pieces_[p].cut == NOT_CUT && pieces_[p].count > 1 && merge_1(3 * h_, p, -1) < 0)
            return -1;
    for (bool merged = true; merged;) {
        merged = false;
        for (int p : zn::members(pieces_)) {
            for (bool again = true; again && pieces_.live(p) && pieces_[p].cut == CUT_COLUMNS;) {
                again = false;
                const std::vector<int> cs = children(p);
                int best = -1, gap = 3 * h_;
                for (size_t k = 0; k + 1 < cs.size(); ++k) {
                    const int g = pieces_[cs[k + 1]].x0 - pieces_[cs[k]].x1;
                    if (g < gap)
                        gap = g, best = int(k);
                }
                if (best < 0)
                    break;
                const int r = merge_1(3 * h_, cs[size_t(best)], cs[size_t(best) + 1]);
                if (r < 0)
                    return -1;
                if (r == 1)
                    merged = again = true;
            }
        }
    }
    return 0;
}

int Treelike::two_columns()
{
    if (!mask_ || !mask_->data || !table_ || !table_->data)
        return 0;
    boost::shared_ptr<stt_image> held;
    stt_image* combined = vek_gr_copy(zn::mut(e_), mask_, held);
    if (!combined)
        return zn::no_memory(e_);
    if (table_->height == combined->height && table_->bytes_per_row == combined->bytes_per_row)
        vek_gr_or(combined->data, table_->data, combined->height, combined->bytes_per_row);
    const int s = zn::mask_scale(param_);
    for (int p : zn::members(pieces_)) {
        if (!pieces_.live(p) || pieces_[p].cut != CUT_COLUMNS || pieces_[p].count != 2)
            continue;
        const std::vector<int> cs = children(p);
        const div &P = pieces_[cs[0]], &Q = pieces_[cs[1]];
        if (!(Q.x0 - P.x1 < 8 * h_ && (P.x1 - P.x0 < 4 * h_ || Q.x1 - Q.x0 < 4 * h_)))
            continue;
        const int x0 = P.x1 / s, x1 = Q.x0 / s, y0 = pieces_[p].y0 / s, y1 = pieces_[p].y1 / s;
        if (vek_gr_test_color(x0, x1, y0, y1, combined->data, std::min<int>(combined->width, 8 * combined->bytes_per_row),
                              combined->height, combined->bytes_per_row, 0) != 0)
            continue;
        if (merge_1(4 * h_, cs[0], cs[1]) < 0)
            return -1;
    }
    return 0;
}

int Treelike::run()
{
    vek_zn_mergh_delete_empty(blocks_);
    const int root = new_piece(-1);
    if (root < 0)
        return -1;
    for (int k : zn::members(blocks_))
        if (text(blocks_[k]))
            append_block(root, k);
    if (pieces_[root].count == 0)
        return 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (bool bands : {true, false})
            for (int p : zn::members(pieces_)) {
                const div& P = pieces_[p];
                if (P.cut != NOT_CUT || P.count <= 1 || P.tries >= MAX_TRIES)
                    continue;
                const int r = cut(p, bands);
                if (r < 0)
                    return -1;
                changed |= r == 1;
            }
        changed |= fuse_columns();
    }
    if (leaves_and_columns() < 0 || two_columns() < 0)
        return -1;
    for (int k : zn::members(blocks_))
        blocks_[k].next_member = blocks_[k].parent == -1 ? -1 : blocks_[k].next_member;
    vek_zn_mergh_delete_empty(blocks_);
    return 0;
}

} // namespace

int vek_zn_merge_treelike(const VekError* e, stt_param* param, int h, BlockList& blocks, LineList& lines,
                          CBoxList& boxes, BlockList* graphics, stt_image* mask, stt_image* table_image)
{
    try {
        Treelike t(e, param, h, blocks, lines, boxes, graphics, mask, table_image);
        return t.run();
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}

int vek_zn_merge_double(const VekError* e, stt_param* param, int h, BlockList& blocks, LineList& lines,
                        CBoxList& boxes, BlockList* graphics, stt_image* mask)
{
    for (int k : zn::members(blocks))
        if (blocks[k].flags & zn::KB_TABLE)
            return 0;
    long sumDC = 0, sumC = 0;
    for (int k : zn::members(blocks)) {
        if (!text(blocks[k]))
            continue;
        const std::vector<int> chain = zn_chain_lines(blocks[k].first_child, lines);
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const line &L = lines[chain[i]], &N = lines[chain[i + 1]];
            const int C = std::max(0, std::min(L.rect.x1, N.rect.x1) - std::max(L.rect.x0, N.rect.x0));
            sumDC += long(zn::clamped(zn::gy(L.rect, N.rect))) * C, sumC += C;
        }
    }
    const int f = sumC ? int(sumDC / sumC) : line_spacing(lines, h);
    if (h >= f || h <= 0)
        return 0;
    for (int k : zn::members(blocks)) {
        if (!text(blocks[k]))
            continue;
        for (int l : zn_chain_lines(blocks[k].first_child, lines)) {
            line& L = lines[l];
            L.mean_box_height = zn::s16(std::max(f, h) * L.mean_box_height / h);
            L.parent = -1;
            L.prev_in_parent = L.next_in_parent = -1;
        }
        blocks.remove(k);
    }
    if (vek_zn_horiz_sort(e, lines) < 0)
        return zn::fail(e, zn::CODE_HORIZ_SORT);
    if (vek_zn_verti(e, param, h, 0, 32767, 0, 32767, blocks, lines, boxes, {}) < 0)
        return zn::fail(e, zn::CODE_VERTI);
    // Reverse-video blocks hold lines too: they go back to boxes and are rebuilt with the rest.
    for (int k : zn::members(blocks))
        if (blocks[k].flags == zn::BK_RULE && lines.live(blocks[k].first_child) &&
            lines[blocks[k].first_child].parent == k && vek_zn_verti_box(k, blocks, lines, boxes) < 0)
            return zn::fail(e, zn::CODE_LINES_MERGE);
    std::vector<std::array<int, 3>> keys;
    if (!zn::collect_keys<3>(blocks, keys, [&](int k) { return std::array<int, 3>{blocks[k].y0, k, 0}; }))
        return zn::fail(e, zn::CODE_BLOCK_SORT);
    zn::relink_by_keys(blocks, keys);
    if (vek_zn_lines(e, param, blocks, lines, boxes, graphics, mask) < 0)
        return zn::fail(e, zn::CODE_LINES);
    if (vek_zn_mergh(e, param, h, blocks, lines, boxes, graphics, mask) < 0)
        return zn::fail(e, zn::CODE_MERGE_H);
    return 0;
}
