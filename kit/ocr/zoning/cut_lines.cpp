// Lines of text cut at their spaces. Justified text in narrow columns, above all in a fixed-pitch
// face where every glyph is one cell wide, stretches its spaces to several cells; block clustering
// then cuts its lines at those spaces into blocks side by side, which are read one after the
// other (or, lined up from line to line, taken for the columns of a table). Such pieces are
// joined again into one block before the lines are built.
#include "zn_merge.h"

#include "zn_lines.h"

#include <algorithm>

namespace {

bool is_free_text(const stt_block& b) { return b.flags == zn::BK_TEXT && b.parent == -1 && b.child_count > 0; }

// Character heights within a factor of two: the same text, not a heading beside its body.
bool same_size(const stt_block& a, const stt_block& b)
{
    const int ca = std::max(1, zn::char_height(a)), cb = std::max(1, zn::char_height(b));
    return ca <= 2 * cb && cb <= 2 * ca;
}

// Whether a and b sit side by side on the same rows, b to the right.
bool side_by_side(const stt_block& a, const stt_block& b)
{
    const int overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return b.x0 >= a.x1 && 2 * overlap >= std::min(a.y1 - a.y0, b.y1 - b.y0);
}

} // namespace

void vek_zn_join_text_blocks(BlockList& blocks, CBoxList& boxes, int into, int from)
{
    stt_block &A = blocks[into], &B = blocks[from];
    std::vector<int> chain = zn_chain_boxes(A.first_child, boxes);
    const std::vector<int> more = zn_chain_boxes(B.first_child, boxes);
    chain.insert(chain.end(), more.begin(), more.end());
    // Kept in the order of their bottom rows, as block clustering leaves them.
    std::stable_sort(chain.begin(), chain.end(), [&](int p, int q) { return boxes[p].y1 < boxes[q].y1; });
    const long ca = zn::char_height(A), cb = zn::char_height(B), na = A.child_count, nb = B.child_count;
    for (size_t i = 0; i < chain.size(); ++i) {
        boxes[chain[i]].block = into;
        boxes[chain[i]].next_in_block = i + 1 < chain.size() ? chain[i + 1] : -1;
    }
    A.first_child = chain.empty() ? -1 : chain.front();
    A.last_child = chain.empty() ? -1 : chain.back();
    A.child_count = int32_t(chain.size());
    A.x0 = std::min(A.x0, B.x0), A.x1 = std::max(A.x1, B.x1), A.y0 = std::min(A.y0, B.y0), A.y1 = std::max(A.y1, B.y1);
    zn::add_stats(A, B.hlength, B.vlength, B.crossings, B.counter);
    if (na + nb > 0)
        zn::char_height(A) = zn::s16(int((ca * na + cb * nb) / (na + nb)));
    blocks.remove(from);
}

namespace {

// Whether the blocks of `all` that reach into rows [top, bottom) cover columns [x0, x1) between
// them, all but a and b, leaving no hole as wide as `hole` (the gutter of a column is a cell wide
// or more; the blocks of the lines of a paragraph end a few pixels apart).
bool covered(const BlockList& blocks, const std::vector<int>& all, int a, int b, int x0, int x1, int top, int bottom,
             int hole)
{
    std::vector<std::pair<int, int>> spans;
    for (int k : all) {
        const stt_block& K = blocks[k];
        if (k != a && k != b && is_free_text(K) && K.y1 > top && K.y0 < bottom && K.x1 > x0 && K.x0 < x1 &&
            same_size(K, blocks[a]))
            spans.emplace_back(K.x0, K.x1);
    }
    std::sort(spans.begin(), spans.end());
    int reached = x0;
    for (const auto& [s0, s1] : spans) {
        if (s0 >= reached + hole)
            return false;
        reached = std::max(reached, s1);
        if (reached >= x1)
            return true;
    }
    return reached + hole > x1;
}

// Whether one block of the same text as a and b reaching into rows [top, bottom) spans the whole
// gap between them.
bool spanned(const BlockList& blocks, const std::vector<int>& all, int a, int b, int top, int bottom)
{
    const stt_block &A = blocks[a], &B = blocks[b];
    for (int l : all) {
        const stt_block& L = blocks[l];
        if (l != a && l != b && is_free_text(L) && L.x0 <= A.x1 && L.x1 >= B.x0 && L.y1 >= top && L.y0 <= bottom &&
            same_size(L, A) && same_size(L, B))
            return true;
    }
    return false;
}

// Whether any other text block reaches into rows [top, bottom) across the columns of a and b:
// none below the last lines of a column (the page's foot, or the column's). A block that starts
// beside a and b and runs on below them counts too: the rest of a column whose first lines were
// cut off it (the letters of a page scanned at half its resolution cluster so) lies under them.
bool text_below(const BlockList& blocks, const std::vector<int>& all, int a, int b, int top, int bottom)
{
    const int x0 = std::min(blocks[a].x0, blocks[b].x0), x1 = std::max(blocks[a].x1, blocks[b].x1);
    for (int k : all) {
        const stt_block& K = blocks[k];
        if (k != a && k != b && K.flags == zn::BK_TEXT && K.y1 > top && K.y0 < bottom && K.x1 > x0 && K.x0 < x1)
            return true;
    }
    return false;
}

// Whether the gap [x0, x1) between a and b runs on as a gutter in rows [top, bottom): text of the
// same size borders it there, on the right starting where b starts (a column's lines share their
// left edge) and on the left ending at most a few characters short of it (ragged lines), and
// nothing closes it. A column's gutter runs on above or below the blocks beside it, where a river
// of white between the words of a few lines ends in the whole lines around it. Only blocks of
// two lines and more count, and only a gap as wide as a page's gutter.
constexpr int COLUMN_BLOCK = 6; // holes (half character heights): taller than two lines of most faces
constexpr int LEAST_GUTTER = 6; // holes: a page's gutter, three character heights; a fixed-pitch
                                // face's stretched spaces line up from line to line in narrower rivers

bool gutter_runs_on(const BlockList& blocks, const std::vector<int>& all, int a, int b, int x0, int x1, int top,
                    int bottom, int hole)
{
    constexpr int RAGGED = 4; // holes: how far short of the gap a left column's line may end
    // Blocks of two lines and more: a table's cells, a line high each, line up across their gaps
    // row after row, and the pieces of a row are joined as a line's.
    const auto lines_high = [&](const stt_block& K) { return K.y1 - K.y0 > COLUMN_BLOCK * hole; };
    if (!lines_high(blocks[a]) || !lines_high(blocks[b]) || x1 - x0 < LEAST_GUTTER * hole)
        return false;
    bool left = false, right = false;
    for (int k : all) {
        const stt_block& K = blocks[k];
        if (k == a || k == b || !is_free_text(K) || K.y1 <= top || K.y0 >= bottom || !same_size(K, blocks[a]) ||
            !lines_high(K))
            continue;
        left = left || (K.x1 <= x0 + hole && K.x1 >= x0 - RAGGED * hole);
        right = right || (K.x0 >= x1 - hole && K.x0 <= x1 + hole);
    }
    return left && right && !covered(blocks, all, a, b, x0, x1, top, bottom, hole);
}

} // namespace

// Two free text blocks side by side are pieces of the same lines when their gap is spanned whole by
// one block of the same text on the line just above or just below (within two character heights:
// the line gap of faces with tall ascenders and descenders), or closed by the text of the same size
// both above and below within a few lines (a space stretched on a few lines running down a
// paragraph), or spanned on the line above across a paragraph's gap where nothing lies below (a
// short paragraph at the foot of a column). The gutter between two columns of the page or of a table runs from a column's top
// to its bottom and is crossed at most by a heading above or a footnote below: pieces of lines are
// a few lines high, where the blocks beside a gutter are columns, taller. Where a column is cut
// into blocks a few lines high (at its paragraphs, its list items), the gap of two such blocks is
// spanned by the footnote below or the heading above as well: it is no space where it runs on as
// a gutter on the other side. A narrow column of justified fixed-pitch text stretches a space to
// eight cells; no gap wider is a space.
int vek_zn_join_cut_lines(BlockList& blocks, CBoxList& boxes)
{
    constexpr int PASSES = 16; // a pass joins every pair it finds; joined blocks may meet more
    constexpr int REACH = 5;      // character heights above and below: two lines of most faces
    constexpr int MAX_SPACE = 10; // character heights: eight cells of a fixed-pitch face
    constexpr int MAX_PIECE = 10; // character heights: four lines
    int joined = 0;
    for (int pass = 0; pass < PASSES; ++pass) {
        const std::vector<int> all = zn::members(blocks);
        std::vector<std::pair<int, int>> pairs;
        for (int a : all) {
            const stt_block& A = blocks[a];
            if (!is_free_text(A))
                continue;
            for (int b : all) {
                const stt_block& B = blocks[b];
                if (b == a || !is_free_text(B) || !side_by_side(A, B) || !same_size(A, B))
                    continue;
                const int c = std::max({1, zn::char_height(A), zn::char_height(B)});
                const int top = std::min(A.y0, B.y0), bottom = std::max(A.y1, B.y1);
                if (B.x0 - A.x1 > MAX_SPACE * c || B.x0 <= A.x1 || bottom - top > MAX_PIECE * c)
                    continue;
                const int hole = std::max(1, c / 2);
                const bool gutter = gutter_runs_on(blocks, all, a, b, A.x1, B.x0, top - REACH * c, top, hole) ||
                                    gutter_runs_on(blocks, all, a, b, A.x1, B.x0, bottom, bottom + REACH * c, hole);
                if ((!gutter && spanned(blocks, all, a, b, top - 2 * c, bottom + 2 * c)) ||
                    (!gutter && spanned(blocks, all, a, b, top - 3 * c, top) &&
                     !text_below(blocks, all, a, b, bottom, bottom + REACH * c)) ||
                    (covered(blocks, all, a, b, A.x1, B.x0, top - REACH * c, top, hole) &&
                     covered(blocks, all, a, b, A.x1, B.x0, bottom, bottom + REACH * c, hole))) {
                    pairs.emplace_back(a, b);
                    break;
                }
            }
        }
        if (pairs.empty())
            break;
        // Every pair into the block its first block has gone into.
        std::vector<std::pair<int, int>> gone; // (block, the block it went into)
        auto home = [&](int k) {
            for (bool moved = true; moved;) {
                moved = false;
                for (const auto& [g, into] : gone)
                    if (g == k) {
                        k = into, moved = true;
                        break;
                    }
            }
            return k;
        };
        for (const auto& [a, b] : pairs) {
            const int into = home(a), from = home(b);
            if (into == from)
                continue;
            vek_zn_join_text_blocks(blocks, boxes, into, from);
            gone.emplace_back(from, into);
            ++joined;
        }
    }
    return joined;
}
