// Borderless tables: neighbouring blocks are grouped bottom-up into binary trees of group blocks,
// every group is scored for table-like rows and columns, and the trees are examined from the root
// down: groups that pass become table blocks holding their member blocks.
#include "zn_merge.h"

#include "zn_blocks.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_sides.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int MAX_BLOCKS = 512;       // regions with more blocks are left as they are
constexpr int NO_DISTANCE = 32767;
constexpr int MIN_TABLE_LEAVES = 4;
constexpr int FEW_LEAVES = 16;
constexpr int GROUP_FIELD_NONE = -1;
constexpr long NARROW_CHARS = 8;      // an amount, a price or a count is narrower than this many heights,
constexpr long LABEL_CHARS = 16;      // a form's labels narrower than this
constexpr long LEDGER_GAP_CHARS = 3;  // a ledger's amounts stand further from their items than a gutter,
constexpr long LEDGER_REACH_CHARS = 40; // and nearer than the other side of a page
constexpr long VALUE_GAP_CHARS = 2;   // a label's value stands further from it than a word space
constexpr long COLUMN_ROWS = 3;       // character heights over and under a row where a column shows
constexpr long RAGGED_PARTS = 4;      // a label's row ends a quarter of its block's width short
constexpr int VALUE_ROWS = 6;         // a receipt's labels with their values: the date, the cashier, ...
constexpr long AMOUNT_ROWS = 2;       // a column of amounts: one beside a line is a word of the next column

bool is_group(const stt_block& b) { return b.flags == zn::BK_GROUP; }
bool is_text(const stt_block& b) { return b.flags == zn::BK_TEXT; }
bool is_free(const stt_block& b) { return b.parent == -1; }

zn::Rect union_of(const stt_block& a, const stt_block& b)
{
    zn::Rect r = zn::rect_of(a);
    r.grow(b);
    return r;
}

bool descends_from(const BlockList& blocks, int k, int g)
{
    for (int p = blocks[k].parent, guard = blocks.slots(); blocks.live(p) && guard-- > 0; p = blocks[p].parent)
        if (p == g)
            return true;
    return false;
}

// The leaves of group g, depth first.
std::vector<int> leaves(const BlockList& blocks, int g)
{
    std::vector<int> out;
    std::vector<int> stack{blocks[g].first_child};
    int guard = blocks.slots() * 2 + 2;
    while (!stack.empty() && guard-- > 0) {
        const int k = stack.back();
        stack.pop_back();
        if (!blocks.live(k))
            continue;
        if (blocks.live(blocks[k].next_member))
            stack.push_back(blocks[k].next_member);
        if (is_group(blocks[k]))
            stack.push_back(blocks[k].first_child);
        else
            out.push_back(k);
    }
    return out;
}

struct Pair {
    int a = -1, b = -1, distance = NO_DISTANCE;
};

Pair best_pair(const stt_param* param, const BlockList& blocks, bool second)
{
    Pair best;
    const int u1024 = zn::U(param, 1024), u128 = zn::U(param, 128);
    auto candidate = [&](const stt_block& k) {
        if (!is_free(k))
            return false;
        if (second)
            return is_text(k) || is_group(k);
        return is_group(k) || (is_text(k) && k.x1 - k.x0 < u1024);
    };
    for (int a = blocks.first; blocks.live(a); a = blocks.next(a)) {
        if (!candidate(blocks[a]))
            continue;
        for (int b = blocks.next(a); blocks.live(b); b = blocks.next(b)) {
            const stt_block &A = blocks[a], &B = blocks[b];
            if (B.y0 - A.y1 > u128 || B.y0 - A.y1 > best.distance)
                break;
            if (!candidate(B))
                continue;
            const int d = zn::clamped(zn::gx(A, B)) + zn::clamped(zn::gy(A, B));
            if (d >= best.distance)
                continue;
            if (!second) {
                if (vek_zn_mergt_other(blocks, a, b))
                    continue;
            } else {
                const zn::Rect u = union_of(A, B);
                bool blocked = false;
                for (int k = blocks.first; blocks.live(k) && blocks[k].y0 <= std::max(A.y1, B.y1); k = blocks.next(k)) {
                    const stt_block& K = blocks[k];
                    if (k != a && k != b && is_free(K) && !is_text(K) && !is_group(K) && K.y1 > std::min(A.y0, B.y0) &&
                        zn::intersect(K, u)) {
                        blocked = true;
                        break;
                    }
                }
                if (blocked)
                    continue;
            }
            best = {a, b, d};
        }
    }
    return best;
}

int make_group(const VekError* e, BlockList& blocks, int a, int b)
{
    const int g = blocks.insert(a);
    if (g < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    stt_block& G = blocks[g];
    G = stt_block{};
    const zn::Rect u = union_of(blocks[a], blocks[b]);
    G.x0 = zn::s16(u.x0), G.x1 = zn::s16(u.x1), G.y0 = zn::s16(u.y0), G.y1 = zn::s16(u.y1);
    G.flags = zn::BK_GROUP;
    G.rotation = 0;
    G.child_count = 2;
    G.first_square = GROUP_FIELD_NONE;
    G.first_child = a, G.last_child = b;
    G.parent = G.next_member = -1;
    blocks[a].parent = g, blocks[a].next_member = b;
    blocks[b].parent = g, blocks[b].next_member = -1;
    return g;
}

// A paragraph: a leaf of two lines or more, ten character heights wide or more.
bool is_paragraph(const stt_block& M)
{
    const long w = M.x1 - M.x0, h = M.y1 - M.y0, c = std::max(1, zn::char_height(M));
    return w >= 10 * c && h >= 3 * c;
}

// A ledger's column of labels, not prose: a paragraph with narrow leaves on its right, within its
// rows, one level with its first line and at least one more below it (the amounts of a receipt,
// the prices of a price list, set right of their items). Stacked short items are joined into a
// block as wide and as tall as a paragraph, but a paragraph of prose has no column of figures
// beside it that keeps to its rows.
bool holds_ledger_rows(const BlockList& blocks, const std::vector<int>& members, const stt_block& M)
{
    const long c = std::max(1, zn::char_height(M));
    bool top = false, below = false;
    for (int o : members) {
        const stt_block& O = blocks[o];
        if (O.x0 < M.x1 || O.x1 - O.x0 >= NARROW_CHARS * c || 2 * O.y0 < 2 * M.y0 - c || 2 * O.y1 > 2 * M.y1 + c)
            continue;
        top = top || 2 * std::abs(O.y0 - M.y0) <= c;
        below = below || O.y0 > M.y0 + c;
    }
    return top && below;
}

} // namespace

// Columns of prose, not a table: paragraphs hold two thirds of the leaves' area, and fewer than
// two thirds of them start level with a paragraph of another column. A table's cells are short
// or start row by row; the paragraphs of prose columns start wherever the text before them ended.
// Columns that share a line grid put a paragraph level with a heading, a list item or the last
// short line of the next column's paragraph on nearly every other line, so only paragraphs meeting
// paragraphs count: in a table whose cells are mostly paragraphs, its rows of them meet level.
// Read as a table, prose columns come out with their rows interleaved.

bool vek_zn_mergt_prose_columns(const BlockList& blocks, const std::vector<int>& members)
{
    long area = 0, prose = 0;
    int paragraphs = 0, level = 0;
    for (int m : members) {
        const stt_block& M = blocks[m];
        area += long(M.x1 - M.x0) * long(M.y1 - M.y0);
        if (!is_paragraph(M) || holds_ledger_rows(blocks, members, M))
            continue;
        prose += long(M.x1 - M.x0) * long(M.y1 - M.y0);
        ++paragraphs;
        const long c = std::max(1, zn::char_height(M));
        for (int o : members) {
            const stt_block& O = blocks[o];
            if (o != m && is_paragraph(O) && (O.x0 >= M.x1 || O.x1 <= M.x0) && 2 * std::abs(O.y0 - M.y0) <= c) {
                ++level;
                break;
            }
        }
    }
    return paragraphs > 0 && 3 * prose >= 2 * area && 3 * level < 2 * paragraphs;
}

// Lines of text cut at their widest spaces, not a table. Justified text in narrow columns, above
// all in a fixed-pitch face, stretches its spaces to several cells, and the words of neighbouring
// lines line up: the blocks found are pieces of lines side by side. A table's columns are apart
// by gutters that run from its top to its bottom, crossed at most by a title or a heading over
// its columns; the gaps between pieces of lines are crossed by the pieces of the lines above and
// below, which run on where this line has its space. So: half the gaps between side-by-side
// members or more are spanned whole by another member (not one as wide as the whole group, as a
// title or a footnote is), and by two members or more (a title alone spans every gutter).
// The pieces are then joined again: those apart by a spanned gap or by one no wider than the
// widest spanned gap (the widest space of the text), with the members that span their gaps (the
// lines above and below); a gutter between columns of the page is spanned by nothing and wider
// than a space.

std::vector<int> vek_zn_mergt_line_pieces(const BlockList& blocks, const std::vector<int>& members)
{
    const size_t n = members.size();
    int x0 = 32767, x1 = -32768;
    for (int m : members)
        x0 = std::min<int>(x0, blocks[m].x0), x1 = std::max<int>(x1, blocks[m].x1);
    struct Gap {
        size_t a, b;
        int width;
        bool spanned;
        std::vector<size_t> by; // the members that span it
    };
    std::vector<Gap> gaps;
    std::vector<int> spanning;
    for (size_t i = 0; i < n; ++i) {
        const stt_block& A = blocks[members[i]];
        // The nearest member to the right on the same row.
        size_t right = n;
        for (size_t j = 0; j < n; ++j) {
            const stt_block& B = blocks[members[j]];
            const int overlap = std::min(A.y1, B.y1) - std::max(A.y0, B.y0);
            if (j == i || B.x0 < A.x1 || 2 * overlap < std::min(A.y1 - A.y0, B.y1 - B.y0))
                continue;
            if (right == n || B.x0 < blocks[members[right]].x0)
                right = j;
        }
        if (right == n)
            continue;
        Gap g{i, right, blocks[members[right]].x0 - A.x1, false, {}};
        for (size_t k = 0; k < n; ++k) {
            const stt_block& L = blocks[members[k]];
            if (k != i && k != right && L.x0 <= A.x1 && L.x1 >= blocks[members[right]].x0 &&
                10 * (L.x1 - L.x0) < 9 * (x1 - x0)) {
                g.spanned = true;
                g.by.push_back(k);
                if (std::find(spanning.begin(), spanning.end(), members[k]) == spanning.end())
                    spanning.push_back(members[k]);
            }
        }
        gaps.push_back(g);
    }
    const long spanned = std::count_if(gaps.begin(), gaps.end(), [](const Gap& g) { return g.spanned; });
    if (gaps.empty() || 2 * spanned < long(gaps.size()) || spanning.size() < 2)
        return {};
    int widest = 0;
    for (const Gap& g : gaps)
        if (g.spanned)
            widest = std::max(widest, g.width);
    std::vector<int> piece(n);
    for (size_t i = 0; i < n; ++i)
        piece[i] = int(i);
    auto root = [&](size_t i) {
        while (piece[i] != int(i))
            i = size_t(piece[i] = piece[size_t(piece[i])]);
        return int(i);
    };
    auto unite = [&](size_t p, size_t q) {
        const int a = root(p), b = root(q);
        piece[size_t(std::max(a, b))] = std::min(a, b);
    };
    for (const Gap& g : gaps) {
        if (g.spanned || g.width <= widest)
            unite(g.a, g.b);
        for (size_t k : g.by)
            unite(g.a, k);
    }
    for (size_t i = 0; i < n; ++i)
        piece[i] = root(i);
    return piece;
}

bool vek_zn_mergt_cut_lines(const BlockList& blocks, const std::vector<int>& members)
{
    return !vek_zn_mergt_line_pieces(blocks, members).empty();
}

namespace
{

// s1 = column contrast, s2 = row coverage, s3 = column coverage (block statistics 0, 2, 3); the
// leaf count is statistic 1.
int& leaf_count(stt_block& g) { return g.vlength; }
int leaf_count(const stt_block& g) { return g.vlength; }

} // namespace

int vek_zn_mergt_other(const BlockList& blocks, int a, int b)
{
    const zn::Rect u = union_of(blocks[a], blocks[b]);
    for (int o = blocks.first; blocks.live(o) && blocks[o].y0 <= u.y1; o = blocks.next(o))
        if (o != a && o != b && is_free(blocks[o]) && blocks[o].y1 > u.y0 && zn::intersect(blocks[o], u))
            return 1;
    return 0;
}

int vek_zn_mergt_score(const VekError* e, BlockList& blocks, int g, int* s1, int* s2, int* s3)
{
    *s1 = *s2 = *s3 = 0;
    stt_block& G = blocks[g];
    if (G.child_count == 0)
        return 0;
    const int h = G.y1 - G.y0, w = G.x1 - G.x0;
    std::vector<long> V, C;
    try {
        V.assign(size_t(std::max(h, 0)), 0), C.assign(size_t(std::max(w, 0)), 0);
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
    long weighted = 0, count = 0;
    for (int l : leaves(blocks, g)) {
        const stt_block& L = blocks[l];
        for (int y = std::max<int>(L.y0, G.y0); y < std::min<int>(L.y1, G.y1); ++y)
            V[size_t(y - G.y0)] += L.x1 - L.x0;
        int below = -1;
        for (int k = blocks.next(l); blocks.live(k) && blocks[k].y0 <= G.y1; k = blocks.next(k))
            if (is_text(blocks[k]) && descends_from(blocks, k, g) && zn::gx(blocks[l], blocks[k]) < 1) {
                below = k;
                break;
            }
        bool clear = false;
        if (below >= 0) {
            const zn::Rect u = union_of(L, blocks[below]);
            clear = true;
            for (int q = blocks.first; blocks.live(q) && blocks[q].y0 <= u.y1; q = blocks.next(q))
                if (q != l && q != below && is_text(blocks[q]) && blocks[q].y1 > u.y0 && zn::intersect(blocks[q], u)) {
                    clear = false;
                    break;
                }
        }
        if (clear) {
            const stt_block& K = blocks[below];
            for (int x = std::max<int>(std::min(L.x0, K.x0), G.x0); x < std::min<int>(std::max(L.x1, K.x1), G.x1); ++x)
                C[size_t(x - G.x0)] += K.y0 - L.y0;
        } else {
            for (int x = std::max<int>(L.x0, G.x0); x < std::min<int>(L.x1, G.x1); ++x)
                C[size_t(x - G.x0)] += L.y1 - L.y0;
        }
        weighted += long(zn::char_height(L)) * L.child_count;
        count += L.child_count;
    }
    if (count > 0)
        zn::char_height(G) = zn::s16(int(weighted / count));
    *s3 = int(std::count_if(C.begin(), C.end(), [](long v) { return v != 0; }));
    *s2 = int(std::count_if(V.begin(), V.end(), [](long v) { return v != 0; }));
    // The swings of the column profile.
    size_t i = 1;
    long top = C.empty() ? 0 : C[0];
    while (i < C.size() && C[i] >= C[i - 1])
        top = std::max(top, C[i]), ++i;
    if (i >= C.size() || h <= 0)
        return 0;
    long P = top, Q = top, total = 0;
    bool rising = false;
    for (; i < C.size(); ++i) {
        const long v = C[i];
        if (!rising) {
            if (v < Q)
                Q = v;
            else if (v > Q) {
                total += (P - Q) * (P - Q);
                rising = true;
                P = v;
            }
        } else {
            if (v > P)
                P = v;
            else if (v < P) {
                total += (P - Q) * (P - Q);
                rising = false;
                Q = v;
            }
        }
    }
    if (rising)
        total += (P - Q) * (P - Q);
    *s1 = int(std::min<long>(total / h, 0x7FFFFFFF));
    return 0;
}

namespace
{

// The groups' scores as they are used to judge them: c the character height, H the height.
struct GroupScores {
    long c, H, s1, s2, s3;
};

GroupScores scores_of(const stt_block& G)
{
    return {zn::char_height(G), G.y1 - G.y0, G.hlength, G.crossings, G.counter};
}

// Grouping, pair by pair, until no pair is left.
int group_pairs(const VekError* e, const stt_param* param, BlockList& blocks)
{
    for (long budget = 2L * blocks.count + 4; budget-- > 0;) {
        Pair p = best_pair(param, blocks, false);
        if (p.a < 0)
            p = best_pair(param, blocks, true);
        if (p.a < 0)
            break;
        if (make_group(e, blocks, p.a, p.b) < 0)
            return -1;
    }
    return 0;
}

int score_groups(const VekError* e, BlockList& blocks)
{
    for (int g : zn::members(blocks)) {
        if (!is_group(blocks[g]))
            continue;
        int s1, s2, s3;
        if (vek_zn_mergt_score(e, blocks, g, &s1, &s2, &s3) < 0)
            return zn::fail(e, zn::CODE_TABLE_SCORE);
        blocks[g].hlength = s1, blocks[g].crossings = s2, blocks[g].counter = s3;
    }
    return 0;
}

// Leaf counts, children before parents: a group that could not be a table counts its leaves.
void count_leaves(BlockList& blocks)
{
    for (int g = blocks.last; blocks.live(g); g = blocks.prev(g)) {
        stt_block& G = blocks[g];
        if (!is_group(G))
            continue;
        const auto [c, H, s1, s2, s3] = scores_of(G);
        if (s3 < 4 * c || H < 9 * c || s2 < 8 * c || 17 * c * s1 < H * s3) {
            int n = 0;
            for (int m = G.first_child, guard = 2; blocks.live(m) && guard-- > 0; m = blocks[m].next_member)
                n += is_group(blocks[m]) ? leaf_count(blocks[m]) : 1;
            leaf_count(G) = n;
        } else {
            leaf_count(G) = 1;
        }
    }
}

// A group dissolves when its scores are not a table's, or a text block not in it crosses it.
bool dissolves(const stt_param* param, const BlockList& blocks, int g)
{
    const stt_block& G = blocks[g];
    const auto [c, H, s1, s2, s3] = scores_of(G);
    const long n = leaf_count(G);
    if (s2 < 8 * c || c <= zn::U(param, 9) || H < 9 * c || H * s3 < 56 * c * c || s2 * s3 < 50 * c * c ||
        19 * s1 * c < H * s3 || (n < FEW_LEAVES && 17 * s1 * c < H * s3))
        return true;
    for (int t = blocks.first; blocks.live(t) && blocks[t].y0 <= G.y1; t = blocks.next(t))
        if (is_text(blocks[t]) && blocks[t].y1 > G.y0 && zn::intersect(blocks[t], G) && !descends_from(blocks, t, g))
            return true;
    return false;
}

void dissolve(BlockList& blocks, int g)
{
    for (int m : {blocks[g].first_child, blocks[g].last_child})
        if (blocks.live(m))
            blocks[m].parent = blocks[m].next_member = -1;
    blocks.remove(g);
}

// The tree under g flattened into one chain of leaves, which are returned in order.
std::vector<int> flatten(BlockList& blocks, int g)
{
    for (bool again = true; again;) {
        again = false;
        int previous = -1;
        for (int m = blocks[g].first_child, guard = blocks.slots(); blocks.live(m) && guard-- > 0;) {
            const int next = blocks[m].next_member;
            if (is_group(blocks[m])) {
                const int f = blocks[m].first_child, l = blocks[m].last_child;
                if (previous == -1)
                    blocks[g].first_child = f;
                else
                    blocks[previous].next_member = f;
                if (blocks.live(l))
                    blocks[l].next_member = next;
                blocks.remove(m);
                ++blocks[g].child_count;
                again = true;
                break;
            }
            blocks[m].parent = g;
            previous = m;
            m = next;
        }
    }
    std::vector<int> out;
    for (int m = blocks[g].first_child, guard = blocks.slots(); blocks.live(m) && guard-- > 0;
         m = blocks[m].next_member)
        out.push_back(m);
    return out;
}

// Group g becomes a borderless table of its leaves; the rules within it belong to it.
void make_table(BlockList& blocks, TbarList& hbars, TbarList& vbars, int g, const std::vector<int>& members)
{
    stt_block& F = blocks[g];
    F.last_child = members.back();
    F.child_count = int32_t(members.size());
    F.flags = zn::BK_BORDERLESS;
    zn::set_stats(F, 0, 0, 0, 0);
    long weighted = 0, lines = 0;
    for (int m : members)
        weighted += long(zn::char_height(blocks[m])) * blocks[m].child_count, lines += blocks[m].child_count;
    const int cp = lines ? int(weighted / lines) : 0;
    zn::char_height(F) = zn::s16(cp);
    for (int r : zn::members(hbars)) {
        tbar& T = hbars[r];
        if (T.position >= F.y0 && T.position <= F.y1 && T.start >= F.x0 - 2 * cp && T.end <= F.x1 + 2 * cp)
            T.table = g;
    }
    for (int r : zn::members(vbars)) {
        tbar& T = vbars[r];
        if (T.position >= F.x0 && T.position <= F.x1 && T.start >= F.y0 - 2 * cp && T.end <= F.y1 + 2 * cp)
            T.table = g;
    }
}

// Group g is given up, its leaves free again; pieces of the same lines become one block again.
// True when pieces were joined.
bool give_up_group(BlockList& blocks, CBoxList& boxes, int g, const std::vector<int>& members,
                   const std::vector<int>& pieces)
{
    for (int m : members)
        blocks[m].parent = -1, blocks[m].next_member = -1;
    blocks.remove(g);
    bool joined = false;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i] != int(i) && is_text(blocks[members[i]]) && is_text(blocks[members[size_t(pieces[i])]])) {
            vek_zn_join_text_blocks(blocks, boxes, members[size_t(pieces[i])], members[i]);
            joined = true;
        }
    return joined;
}

// The columns of a group's leaves holding two leaves or more, the columns being runs of leaves
// whose spans overlap side to side.
int full_columns(const BlockList& blocks, const std::vector<int>& members)
{
    std::vector<std::pair<int, int>> spans;
    for (int m : members)
        spans.emplace_back(blocks[m].x0, blocks[m].x1);
    std::sort(spans.begin(), spans.end());
    int full = 0, count = 0, reach = -32768;
    for (const auto& [x0, x1] : spans) {
        if (x0 >= reach) {
            full += count >= 2;
            count = 0;
        }
        ++count;
        reach = std::max(reach, x1);
    }
    return full + (count >= 2);
}

// How many of a group's leaves share their rows with another of its leaves.
long leaves_in_rows(const BlockList& blocks, const std::vector<int>& members)
{
    long n = 0;
    for (int m : members)
        for (int o : members)
            if (o != m && zn::gy(blocks[m], blocks[o]) < 1) {
                ++n;
                break;
            }
    return n;
}

// A root group that holds: its leaves are a table unless they are columns of prose or lines of
// text cut at their spaces, or a single column (a receipt's prices stacked closer to each other
// than to their items, a currency sign beside one of them), or mostly leaves alone on their rows:
// a table's cells stand in rows of two or more, where a receipt's column of amounts runs on from
// its items table's last columns down beside its totals' labels, each amount alone in the group.
// True when pieces of lines were joined.
bool decide_group(zn::TextLog& log, BlockList& blocks, TbarList& hbars, TbarList& vbars, CBoxList& boxes, int g)
{
    const auto [c, H, s1, s2, s3] = scores_of(blocks[g]);
    const std::vector<int> members = flatten(blocks, g);
    const stt_block& F = blocks[g];
    const long k = long(members.size());
    log.line("group ", g, " at ", F.x0, "..", F.x1, " x ", F.y0, "..", F.y1, ": ", k, " leaves, s1 ", s1, " s2 ", s2,
             " s3 ", s3, " character height ", c);
    for (int m : members)
        log.line("  leaf ", m, " at ", blocks[m].x0, "..", blocks[m].x1, " x ", blocks[m].y0, "..", blocks[m].y1, ", ",
                 blocks[m].child_count, " boxes, character height ", zn::char_height(blocks[m]));
    const bool table = k >= MIN_TABLE_LEAVES && (k + 3) * s1 * c >= H * s3 && full_columns(blocks, members) >= 2
        && 2 * leaves_in_rows(blocks, members) >= k;
    const bool prose = table && vek_zn_mergt_prose_columns(blocks, members);
    const std::vector<int> pieces = table && !prose ? vek_zn_mergt_line_pieces(blocks, members) : std::vector<int>{};
    const bool cut = !pieces.empty();
    if (prose || cut)
        log.line(prose ? "  columns of prose" : "  lines of text cut at their spaces");
    if (table && !prose && !cut) {
        log.line("  a borderless table");
        make_table(blocks, hbars, vbars, g, members);
        return false;
    }
    return give_up_group(blocks, boxes, g, members, pieces);
}

// A block's rows of ink, each its boxes whose rows overlap (a capital's or an ascender's height
// holds the accents and dots over its row's small letters), top down, and which boxes are its
// rows' leaders.
struct Bands {
    std::vector<std::vector<int>> rows;
    std::vector<bool> leader; // by the box's place in the block's chain
    std::vector<int> chain;
};

Bands bands_of(const stt_block& B, const CBoxList& boxes)
{
    Bands d;
    d.chain = zn_chain_boxes(B.first_child, boxes);
    std::vector<size_t> order(d.chain.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[d.chain[a]].y0 < boxes[d.chain[b]].y0; });
    std::vector<std::vector<size_t>> at;
    int bottom = -32768;
    for (size_t i : order) {
        const stt_cbox& K = boxes[d.chain[i]];
        if (at.empty() || K.y0 >= bottom)
            at.emplace_back();
        at.back().push_back(i);
        bottom = at.back().size() == 1 ? K.y1 : std::max<int>(bottom, K.y1);
    }
    d.leader.assign(d.chain.size(), false);
    for (const std::vector<size_t>& row : at) {
        std::vector<vek_rect> rects;
        for (size_t i : row) {
            const stt_cbox& K = boxes[d.chain[i]];
            rects.push_back(vek_rect{K.x0, K.x1, K.y0, K.y1});
        }
        const std::vector<bool> dots = zn_leader_dots(rects);
        d.rows.emplace_back();
        for (size_t j = 0; j < row.size(); ++j) {
            d.leader[row[j]] = dots[j];
            d.rows.back().push_back(int(row[j]));
        }
    }
    return d;
}

// Whether every row of a block ends in a leader: an item led by its dots to its amount, the dots
// bridging what would be a ledger's gap.
bool led_to_amount(const stt_block& B, const CBoxList& boxes)
{
    const Bands d = bands_of(B, boxes);
    if (d.rows.empty())
        return false;
    for (const std::vector<int>& row : d.rows) {
        int last = row.front();
        for (int i : row)
            if (boxes[d.chain[size_t(i)]].x1 > boxes[d.chain[size_t(last)]].x1)
                last = i;
        if (!d.leader[size_t(last)])
            return false;
    }
    return true;
}

// The middle height of a block's boxes, its rules' slices aside, and with `leaders_aside` its
// leaders' dots; at least its character height.
int letters_height(const stt_block& B, const CBoxList& boxes, bool leaders_aside)
{
    // A leader's dots are no letters, and most of its line's boxes.
    Bands d = bands_of(B, boxes);
    if (!leaders_aside)
        d.leader.assign(d.leader.size(), false);
    std::vector<int> heights;
    for (size_t i = 0; i < d.chain.size(); ++i)
        if (boxes[d.chain[i]].kind != BOX_UNDERLINE && !d.leader[i])
            heights.push_back(boxes[d.chain[i]].y1 - boxes[d.chain[i]].y0);
    if (heights.empty())
        return zn::char_height(B);
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    return std::max<int>(zn::char_height(B), heights[heights.size() / 2]);
}

// Narrow in the block's own letters: a photocopy's specks beside a figure widen the block and
// drag its mean height down to a period's, so the width is what the boxes half the letters'
// height or more span.
bool is_narrow(const stt_block& B, const CBoxList& boxes)
{
    const int h = std::max(1, letters_height(B, boxes, false));
    int x0 = B.x0, x1 = B.x0;
    bool any = false;
    for (int k : zn_chain_boxes(B.first_child, boxes))
        if (2 * (boxes[k].y1 - boxes[k].y0) >= h) {
            x0 = any ? std::min<int>(x0, boxes[k].x0) : boxes[k].x0;
            x1 = any ? std::max<int>(x1, boxes[k].x1) : boxes[k].x1;
            any = true;
        }
    return (any ? x1 - x0 : B.x1 - B.x0) < NARROW_CHARS * h;
}

// A block of amounts: narrow, or its rows hold several columns of amounts (a quantity and its
// price) set apart by a ledger's gap, each no wider than a form's label (a long price with its
// currency and grouping runs past the narrow limit).
bool holds_amounts(const stt_block& B, const CBoxList& boxes)
{
    if (is_narrow(B, boxes))
        return true;
    const long c = std::max(1, int(zn::char_height(B)));
    std::vector<std::pair<int, int>> spans;
    for (int k : zn_chain_boxes(B.first_child, boxes))
        spans.emplace_back(boxes[k].x0, boxes[k].x1);
    if (spans.empty())
        return false;
    std::sort(spans.begin(), spans.end());
    int x0 = spans.front().first, x1 = spans.front().second, columns = 1;
    for (const auto& [a, b] : spans) {
        if (a - x1 >= LEDGER_GAP_CHARS * c) {
            if (x1 - x0 >= LABEL_CHARS * c)
                return false;
            x0 = a, ++columns;
        }
        x1 = std::max(x1, b);
    }
    return columns >= 2 && x1 - x0 < LABEL_CHARS * c;
}

// How a block's rows are set: flush left with their ends wandering (items, ragged prose), or
// flush right with their starts wandering (figures set to their units, a price column and its head).
enum class Edges { Other, FlushLeft, FlushRight };

constexpr int MIN_EDGE_ROWS = 3; // fewer rows say nothing of how a column is set

Edges edges_of(const stt_block& B, const CBoxList& boxes)
{
    const int c = std::max(1, int(zn::char_height(B)));
    struct Box {
        int middle, x0, x1;
    };
    std::vector<Box> all;
    for (int k : zn_chain_boxes(B.first_child, boxes))
        if (2 * (boxes[k].y1 - boxes[k].y0) >= c)
            all.push_back({(boxes[k].y0 + boxes[k].y1) / 2, boxes[k].x0, boxes[k].x1});
    std::sort(all.begin(), all.end(), [](const Box& a, const Box& b) { return a.middle < b.middle; });
    std::vector<std::pair<int, int>> rows; // each row's start and end
    for (size_t i = 0; i < all.size(); ++i) {
        if (i == 0 || all[i].middle - all[i - 1].middle > c)
            rows.emplace_back(all[i].x0, all[i].x1);
        rows.back().first = std::min(rows.back().first, all[i].x0);
        rows.back().second = std::max(rows.back().second, all[i].x1);
    }
    if (rows.size() < size_t(MIN_EDGE_ROWS))
        return Edges::Other;
    int start = 32767, end = -32768;
    for (const auto& [a, b] : rows)
        start = std::min(start, a), end = std::max(end, b);
    // Level: within half a character of the outermost; wandering: half the rows a character in or more.
    long level_starts = 0, level_ends = 0, in_starts = 0, in_ends = 0;
    for (const auto& [a, b] : rows) {
        level_starts += 2 * (a - start) <= c, level_ends += 2 * (end - b) <= c;
        in_starts += a - start >= c, in_ends += end - b >= c;
    }
    const long n = long(rows.size());
    if (level_ends == n && 2 * in_starts >= n)
        return Edges::FlushRight;
    if (level_starts == n && 2 * in_ends >= n)
        return Edges::FlushLeft;
    return Edges::Other;
}

// An amount beside its item: a block of amounts, two characters or more (a lone mark is a speck or
// a page's stray letter), at a ledger's distance and in the item's size of type (by the blocks'
// character heights or by their letters' heights: a label's colon drags its mean down beside
// figures, and lower-case items stand lower than figures of capitals' height). Figures set flush
// right may stand nearer their items, a character or more, unless the items are set flush right
// too: a table's columns are set a few ens apart, and so are its widest item and its widest
// figure; columns of prose are set alike (flush left, or flush right in a script read from the
// right), and justified prose has neither edge wandering. Items led to their amounts by leaders
// may stand as near as figures set flush right.
bool amount_beside(const stt_block& item, const stt_block& amount, bool amounts, Edges item_edges, Edges amount_edges,
                   int item_letters, int amount_letters, bool item_led)
{
    const long ci = std::max(1, int(zn::char_height(item))), ca = std::max(1, int(zn::char_height(amount)));
    const long li = std::max(1, item_letters), la = std::max(1, amount_letters);
    const long c = std::max(ci, ca), gap = amount.x0 - item.x1;
    const bool set_apart = item_led || (item_edges != Edges::FlushRight && amount_edges == Edges::FlushRight);
    const bool alike = 2 * c <= 3 * std::min(ci, ca) || 2 * std::max(li, la) <= 3 * std::min(li, la);
    return (amounts || set_apart) && amount.child_count >= 2 && alike
        && gap >= (set_apart ? 1 : LEDGER_GAP_CHARS) * c && gap <= LEDGER_REACH_CHARS * c;
}

// A form's labels beside the values typed after them on fill-in lines (the value's letters cut
// from the line they stand on): the labels short, two characters or more, in the values' size of
// type (as amounts are; the value's letters measured without the slices of the line they were cut
// from) and a character or more before them.
bool label_beside(const stt_block& label, const stt_block& value, bool on_line, int label_letters, int value_letters)
{
    if (!on_line)
        return false;
    const long cl = std::max(1, int(zn::char_height(label))), cv = std::max(1, int(zn::char_height(value)));
    const long ll = std::max(1, label_letters), lv = std::max(1, value_letters);
    const long c = std::max(cl, cv), gap = value.x0 - label.x1;
    const bool alike = 2 * c <= 3 * std::min(cl, cv) || 2 * std::max(ll, lv) <= 3 * std::min(ll, lv);
    return label.x1 - label.x0 < LABEL_CHARS * cl && label.child_count >= 2 && alike && gap >= c
        && gap <= LEDGER_REACH_CHARS * c;
}

// A receipt's label and its value, one printed line: each piece one row, level with the other,
// in the same size of type, and set apart by a gap at least as wide as the shorter piece (a date
// or a cashier's name set flush right across the strip from "Date:" or "Cashier:", neither of
// them narrow as an amount is). The gutter between two columns of prose is narrower than the
// columns' lines; a heading over a column is no value (the column under it starts where it
// starts, which the caller asks). Labels stacked over each other, their values at a tab stop
// beside them, are blocks no wider than a form's label, of one row or of rows ending wandering
// (`ragged`: the lines of a column of prose run on to its edge), a letter height and more before
// values of a few rows (a column of prose beside a word is many); the caller asks that their rows
// and the values' stand level one for one.
bool value_across(const stt_block& label, const stt_block& value, int label_rows, int value_rows, int label_letters,
                  int value_letters, bool ragged)
{
    const long cl = std::max(1, int(zn::char_height(label))), cv = std::max(1, int(zn::char_height(value)));
    const long ll = std::max(1, label_letters), lv = std::max(1, value_letters);
    const long c = std::max(cl, cv), gap = value.x0 - label.x1;
    const long shorter = std::min(label.x1 - label.x0, value.x1 - value.x0);
    const bool alike = 2 * c <= 3 * std::min(cl, cv) || 2 * std::max(ll, lv) <= 3 * std::min(ll, lv);
    if (label.child_count < 2 || value.child_count < 2 || !alike || gap > LEDGER_REACH_CHARS * c)
        return false;
    if (label_rows == 1 && value_rows == 1)
        return gap >= std::max(VALUE_GAP_CHARS * c, shorter);
    return (label_rows == 1 || ragged) && value_rows <= VALUE_ROWS && label.x1 - label.x0 < LABEL_CHARS * c && gap >= c;
}

// The rows of a block end wandering: it has two or more, and half of them or more end a quarter
// of its width or more short of its right edge.
bool ragged_ends(const stt_block& B, const std::vector<ZnRowSpan>& rows)
{
    const long w = B.x1 - B.x0;
    const long short_rows = std::count_if(rows.begin(), rows.end(), [&](const ZnRowSpan& r) {
        return RAGGED_PARTS * long(B.x1 - r.x1) >= w;
    });
    return rows.size() >= 2 && 2 * short_rows >= long(rows.size());
}

} // namespace

int vek_zn_letters_height(const stt_block& B, const CBoxList& boxes) { return letters_height(B, boxes, true); }

std::vector<int> vek_zn_block_rows(const BlockList& blocks, const CBoxList& boxes, int b)
{
    const int c = std::max(1, vek_zn_letters_height(blocks[b], boxes));
    std::vector<int> middles;
    for (int k : zn_chain_boxes(blocks[b].first_child, boxes))
        if (2 * (boxes[k].y1 - boxes[k].y0) >= c)
            middles.push_back((boxes[k].y0 + boxes[k].y1) / 2);
    std::sort(middles.begin(), middles.end());
    std::vector<int> rows;
    for (size_t start = 0, i = 1; i <= middles.size(); ++i)
        if (i == middles.size() || middles[i] - middles[i - 1] > c) {
            rows.push_back(middles[(start + i - 1) / 2]);
            start = i;
        }
    return rows;
}

std::vector<ZnRowSpan> vek_zn_block_row_spans(const BlockList& blocks, const CBoxList& boxes, int b)
{
    const int c = std::max(1, vek_zn_letters_height(blocks[b], boxes));
    std::vector<const stt_cbox*> letters;
    for (int k : zn_chain_boxes(blocks[b].first_child, boxes))
        if (2 * (boxes[k].y1 - boxes[k].y0) >= c)
            letters.push_back(&boxes[k]);
    std::sort(letters.begin(), letters.end(),
              [](const stt_cbox* p, const stt_cbox* q) { return p->y0 + p->y1 < q->y0 + q->y1; });
    std::vector<ZnRowSpan> rows;
    int last = 0;
    for (const stt_cbox* k : letters) {
        const int middle = (k->y0 + k->y1) / 2;
        if (rows.empty() || middle - last > c)
            rows.push_back({middle, k->x0, k->x1});
        rows.back().x0 = std::min<int>(rows.back().x0, k->x0);
        rows.back().x1 = std::max<int>(rows.back().x1, k->x1);
        last = middle;
    }
    return rows;
}

int vek_zn_join_amount_columns(BlockList& blocks, CBoxList& boxes)
{
    struct Text {
        int b;
        std::vector<ZnRowSpan> rows;
        bool amounts;
        int letters;
    };
    std::vector<Text> text;
    for (int b : zn::members(blocks))
        if (is_text(blocks[b]) && is_free(blocks[b]) && blocks[b].child_count >= 2) {
            std::vector<ZnRowSpan> rows = vek_zn_block_row_spans(blocks, boxes, b);
            if (!rows.empty())
                text.push_back({b, std::move(rows), holds_amounts(blocks[b], boxes),
                                vek_zn_letters_height(blocks[b], boxes)});
        }
    // The amounts' column runs on down: no block that is no amount starts where it starts just
    // under it, nor over it running on wider (a column of prose beside the items).
    const auto in_prose = [&](const Text& a) {
        const stt_block& A = blocks[a.b];
        const long c = std::max(1, a.letters);
        return std::any_of(text.begin(), text.end(), [&](const Text& o) {
            const stt_block& O = blocks[o.b];
            if (o.b == a.b || o.amounts || std::abs(O.x0 - A.x0) > c)
                return false;
            const bool below = O.y0 >= A.y1 && O.y0 - A.y1 < 2 * c;
            const bool above = O.y1 <= A.y0 && A.y0 - O.y1 < 2 * c && O.x1 > A.x1 + c;
            return below || above;
        });
    };
    // Another block's row level with `row` in the white [x0, x1) beside it.
    const auto between = [&](int a, int b, int middle, int x0, int x1, long c) {
        return std::any_of(text.begin(), text.end(), [&](const Text& o) {
            return o.b != a && o.b != b && std::any_of(o.rows.begin(), o.rows.end(), [&](const ZnRowSpan& r) {
                       return 2 * std::abs(r.middle - middle) <= c && r.x1 > x0 && r.x0 < x1;
                   });
        });
    };
    std::vector<bool> gone(text.size(), false);
    int joined = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const Text& A = text[i];
        if (gone[i] || A.amounts || A.rows.size() < 2)
            continue;
        std::vector<bool> covered(A.rows.size(), false);
        std::vector<size_t> beside;
        for (size_t j = 0; j < text.size(); ++j) {
            const Text& B = text[j];
            // The amounts stand right of every row of the items: a block of text whose rows run
            // on past a narrow piece beside its short rows is justified text cut at its wide spaces.
            if (j == i || gone[j] || !B.amounts || blocks[B.b].x0 < blocks[A.b].x1)
                continue;
            const long c = std::max(std::max(1, A.letters), B.letters);
            if (2 * c > 3 * std::min(std::max(1, A.letters), std::max(1, B.letters)))
                continue;
            std::vector<size_t> at;
            std::vector<long> gaps;
            for (const ZnRowSpan& rb : B.rows) {
                size_t k = 0;
                while (k < A.rows.size() && 2 * std::abs(A.rows[k].middle - rb.middle) > c)
                    ++k;
                const long gap = k < A.rows.size() ? rb.x0 - A.rows[k].x1 : 0;
                if (k == A.rows.size() || 2 * gap < c || gap > LEDGER_REACH_CHARS * c
                    || between(A.b, B.b, rb.middle, A.rows[k].x1, rb.x0, c))
                    break;
                at.push_back(k);
                gaps.push_back(gap);
            }
            if (at.size() != B.rows.size() || in_prose(B))
                continue;
            // A label's long words may run up to its amount on one row; the rest stand further off.
            std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
            if (gaps[gaps.size() / 2] < c)
                continue;
            for (size_t k : at)
                covered[k] = true;
            beside.push_back(j);
        }
        const long n = std::count(covered.begin(), covered.end(), true);
        if (n < AMOUNT_ROWS || 2 * n < long(A.rows.size()))
            continue;
        for (size_t j : beside) {
            vek_zn_join_text_blocks(blocks, boxes, A.b, text[j].b);
            gone[j] = true;
            ++joined;
        }
    }
    return joined;
}

int vek_zn_join_ledgers(BlockList& blocks, CBoxList& boxes)
{
    std::vector<int> text;
    std::vector<std::vector<int>> rows;
    std::vector<bool> lined; // letters cut from a rule they stand on
    std::vector<bool> amounts; // a block of amounts
    std::vector<int> letters;  // the height of its letters
    std::vector<Edges> edges;
    std::vector<bool> led; // every row of it ends in a leader
    std::vector<bool> ragged; // its rows end wandering
    for (int b : zn::members(blocks))
        if (is_text(blocks[b]) && is_free(blocks[b])) {
            std::vector<int> r = vek_zn_block_rows(blocks, boxes, b);
            if (r.empty())
                continue;
            ragged.push_back(ragged_ends(blocks[b], vek_zn_block_row_spans(blocks, boxes, b)));
            text.push_back(b), rows.push_back(std::move(r));
            amounts.push_back(holds_amounts(blocks[b], boxes));
            edges.push_back(edges_of(blocks[b], boxes));
            const std::vector<int> chain = zn_chain_boxes(blocks[b].first_child, boxes);
            lined.push_back(std::any_of(chain.begin(), chain.end(), [&](int k) {
                return boxes[k].kind == BOX_CUT_TEXT || boxes[k].kind == BOX_UNDERLINE;
            }));
            letters.push_back(vek_zn_letters_height(blocks[b], boxes));
            led.push_back(led_to_amount(blocks[b], boxes));
        }
    const auto at = [&](int b) { return size_t(std::find(text.begin(), text.end(), b) - text.begin()); };
    const auto rows_of = [&](int b) -> const std::vector<int>& { return rows[at(b)]; };
    const auto apart = [&](int a, int b) { return blocks[a].x1 <= blocks[b].x0 || blocks[b].x1 <= blocks[a].x0; };
    // An amount stands under and over amounts or nothing: across two columns of prose, a word of
    // the one column's line stands beside a line of the other as an amount beside its item, but
    // the next lines of its column start where it starts and run on wider, and so do the lines
    // above the short last line of a paragraph (the paragraph's gap under it keeps the next
    // paragraph out of reach).
    const auto in_prose = [&](int a) {
        const stt_block& A = blocks[a];
        const long c = std::max(1, int(zn::char_height(A)));
        return std::any_of(text.begin(), text.end(), [&](int o) {
            const stt_block& O = blocks[o];
            if (o == a || amounts[at(o)] || std::abs(O.x0 - A.x0) > c)
                return false;
            const bool below = O.y0 >= A.y1 && O.y0 - A.y1 < 2 * c;
            const bool above = O.y1 <= A.y0 && A.y0 - O.y1 < 2 * c && O.x1 > A.x1 + c;
            return below || above;
        });
    };
    // A column of text runs between a and b (a left of b): a line a few rows over or under their
    // row stands in the gap between them, level with lines left and right of it. The last lines
    // of a page's first and third columns, level across the second that ended above them, are no
    // label and value; the headings and rules of a receipt stand alone in their rows.
    const auto column_between = [&](int a, int b) {
        const stt_block &A = blocks[a], &B = blocks[b];
        const long c = std::max(1, std::max(letters[at(a)], letters[at(b)]));
        const auto level_with = [&](int o, int p) {
            for (int yo : rows_of(o))
                for (int yp : rows_of(p))
                    if (2 * std::abs(yo - yp) <= c)
                        return true;
            return false;
        };
        return std::any_of(text.begin(), text.end(), [&](int o) {
            const stt_block& O = blocks[o];
            if (o == a || o == b || O.x0 < A.x1 || O.x1 > B.x0 || O.y0 > std::max(A.y1, B.y1) + COLUMN_ROWS * c
                || O.y1 < std::min(A.y0, B.y0) - COLUMN_ROWS * c)
                return false;
            bool left = false, right = false;
            for (int p : text) {
                left = left || (p != o && blocks[p].x1 <= O.x0 && level_with(o, p));
                right = right || (p != o && blocks[p].x0 >= O.x1 && level_with(o, p));
            }
            return left && right;
        });
    };
    std::vector<int> done;
    int joined = 0;
    for (int n : text) {
        const stt_block& N = blocks[n];
        if (std::count(done.begin(), done.end(), n) || N.x1 - N.x0 >= LABEL_CHARS * std::max(1, int(zn::char_height(N)))
            || N.child_count < 2)
            continue;
        // A short block, the items on its left or the values on its right, the other short blocks
        // beside those, and so on; a short piece over one of them (a column's head, a currency
        // sign split off its price) belongs to it.
        std::vector<int> S = { n };
        for (size_t i = 0; i < S.size(); ++i) {
            const stt_block M = blocks[S[i]];
            for (int o : text) {
                const stt_block& O = blocks[o];
                if (std::count(S.begin(), S.end(), o) || std::count(done.begin(), done.end(), o) || O.y0 >= M.y1
                    || M.y0 >= O.y1)
                    continue;
                const size_t m = at(S[i]), l = at(o);
                const bool over
                    = O.x0 < M.x1 && M.x0 < O.x1 && O.x1 - O.x0 < LABEL_CHARS * std::max(1, int(zn::char_height(O)));
                const auto rows_count = [&](size_t k) { return int(rows[k].size()); };
                const bool left = O.x1 <= M.x0
                    && (((amount_beside(O, M, amounts[m], edges[l], edges[m], letters[l], letters[m], led[l])
                             || (value_across(O, M, rows_count(l), rows_count(m), letters[l], letters[m], ragged[l])
                                 && !column_between(o, S[i])))
                            && !in_prose(S[i]))
                        || label_beside(O, M, lined[m], letters[l], letters[m]));
                const bool right = M.x1 <= O.x0
                    && (((amount_beside(M, O, amounts[l], edges[m], edges[l], letters[m], letters[l], led[m])
                             || (value_across(M, O, rows_count(m), rows_count(l), letters[m], letters[l], ragged[m])
                                 && !column_between(S[i], o)))
                            && !in_prose(o))
                        || label_beside(M, O, lined[l], letters[m], letters[l]));
                if (over || left || right)
                    S.push_back(o);
            }
        }
        if (S.size() < 2)
            continue;
        // A ledger's lines run across: every row of every block is level with a row of a block
        // beside it. The lines of prose beside a short block (a heading, a note) are not.
        bool level = true;
        int x0 = 32767, x1 = -32768, y0 = 32767, y1 = -32768;
        for (int a : S) {
            const long c = std::max(1, letters[at(a)]);
            for (int ya : rows_of(a)) {
                bool found = false;
                for (int b : S)
                    if (b != a && apart(a, b))
                        for (int yb : rows_of(b))
                            found = found || 2 * std::abs(ya - yb) <= c;
                level = level && found;
            }
            x0 = std::min<int>(x0, blocks[a].x0), x1 = std::max<int>(x1, blocks[a].x1);
            y0 = std::min<int>(y0, blocks[a].y0), y1 = std::max<int>(y1, blocks[a].y1);
        }
        // Nothing else in their bounds: a block between them belongs to neither.
        for (int o : zn::members(blocks))
            if (level && !std::count(S.begin(), S.end(), o) && blocks[o].x0 < x1 && x0 < blocks[o].x1 && blocks[o].y0 < y1
                && y0 < blocks[o].y1 && (is_text(blocks[o]) || is_group(blocks[o])))
                level = false;
        if (!level)
            continue;
        done.insert(done.end(), S.begin(), S.end());
        for (size_t i = 1; i < S.size(); ++i)
            vek_zn_join_text_blocks(blocks, boxes, S[0], S[i]);
        ++joined;
    }
    return joined;
}

int vek_zn_mergt(const VekError* e, stt_param* param, int, BlockList& blocks, TbarList& hbars, TbarList& vbars,
                 CBoxList& boxes)
{
    if (blocks.count > MAX_BLOCKS)
        return 0;
    zn::TextLog log(param, "vek_zn_mergt.log");
    if (const int status = group_pairs(e, param, blocks); status < 0)
        return status;
    if (const int status = score_groups(e, blocks); status < 0)
        return status;
    count_leaves(blocks);
    // Decisions from the roots down: a group given up leaves its children as roots.
    bool joined = false; // pieces of lines joined: the list is sorted again at the end
    for (bool processed = true; processed;) {
        processed = false;
        for (int g : zn::members(blocks)) {
            if (!blocks.live(g) || !is_group(blocks[g]) || !is_free(blocks[g]))
                continue;
            processed = true;
            if (dissolves(param, blocks, g))
                dissolve(blocks, g);
            else if (decide_group(log, blocks, hbars, vbars, boxes, g))
                joined = true;
        }
    }
    // Ledgers no table took: each item's line and its amount read as one line.
    if (vek_zn_join_ledgers(blocks, boxes) > 0)
        joined = true;
    // A column of amounts beside items of which some rows hold none (a name run on to a second line).
    if (vek_zn_join_amount_columns(blocks, boxes) > 0)
        joined = true;
    if (joined && vek_zn_blocks_sort(e, blocks) < 0)
        return zn::fail(e, zn::CODE_BLOCK_SORT);
    if (vek_gr_tbars_sort(zn::mut(e), hbars) < 0 || vek_gr_tbars_sort(zn::mut(e), vbars) < 0)
        return zn::fail(e, zn::CODE_RULE_SORT);
    return 0;
}
