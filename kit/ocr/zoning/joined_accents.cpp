// Accents joined to the descender above. Set with tight leading, the acute or the dot over a letter
// touches the tail of a p, q, y or g of the line above: one piece of ink that the line finder
// gives whole to the upper line, where the letter under it loses its accent. Keeping the whole
// piece in the lower line would put a false accent there; the piece is cut instead where it
// narrows between the stroke and the mark, and the mark goes to the letter it stands over.
#include "zn_lines.h"

#include "base/median.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

// A mark is at most half the letters' height high and stands within a quarter of it over its
// letter, which is three quarters of the letters' height or taller.
constexpr int MARK_MOST_SHARE = 2, MARK_GAP_SHARE = 4;
constexpr int LETTER_NUM = 3, LETTER_DEN = 4;
// A mark is twice as wide as the neck that joins it, at its widest.
constexpr int NECK_SHARE = 2;
constexpr int MARK_LEAST_ROWS = 2;
// The piece reaches below the other descenders of its line (their median bottom, of two at the
// least) by an eighth of the letters' height and two rows at the least: a g's bowl, a cedilla, a
// serif's foot or a tail's end lies on their row or over it.
constexpr int BELOW_DESCENDERS = 2, BELOW_SHARE = 8, LEAST_DESCENDERS = 2;

struct Ink {
    const uint8_t* bits;
    int bpl, rows;
    bool at(int x, int y) const { return bits[size_t(y) * size_t(bpl) + size_t(x >> 3)] & (0x80u >> (x & 7)); }
};

// The piece's own pixels inside its rectangle (8-connected from its top row), row by row: the
// count and the first and last column of each row (x0 > x1 on an empty row).
struct Rows {
    std::vector<int> count, x0, x1;
};

Rows piece_rows(const Ink& ink, const stt_cbox& M)
{
    const int w = M.x1 - M.x0, h = M.y1 - M.y0;
    Rows r;
    r.count.assign(size_t(h), 0), r.x0.assign(size_t(h), M.x1), r.x1.assign(size_t(h), M.x0 - 1);
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> todo;
    for (int x = M.x0; x < M.x1; ++x)
        if (ink.at(x, M.y0))
            todo.emplace_back(x, M.y0), seen[size_t(x - M.x0)] = 1;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        const size_t k = size_t(y - M.y0);
        ++r.count[k], r.x0[k] = std::min(r.x0[k], x), r.x1[k] = std::max(r.x1[k], x);
        for (int v = std::max<int>(y - 1, M.y0); v <= std::min<int>(y + 1, M.y1 - 1); ++v)
            for (int u = std::max<int>(x - 1, M.x0); u <= std::min<int>(x + 1, M.x1 - 1); ++u) {
                uint8_t& s = seen[size_t(v - M.y0) * size_t(w) + size_t(u - M.x0)];
                if (!s && ink.at(u, v))
                    s = 1, todo.emplace_back(u, v);
            }
    }
    return r;
}

// The base line of line A (the bottom most of its letters share) and the row its other
// descenders end on (the median of their bottoms), or -1.
int descender_row(const CBoxList& boxes, const std::vector<int>& above, int m, int letter)
{
    std::vector<int> bottoms;
    for (int k : above)
        if (MARK_MOST_SHARE * (boxes[k].y1 - boxes[k].y0) >= letter)
            bottoms.push_back(boxes[k].y1);
    const int base = common::upper_median_or(bottoms, -1);
    bottoms.clear();
    for (int k : above)
        if (k != m && MARK_GAP_SHARE * (boxes[k].y1 - base) >= letter && boxes[k].y0 < base)
            bottoms.push_back(boxes[k].y1);
    return int(bottoms.size()) < LEAST_DESCENDERS ? -1 : common::upper_median(std::move(bottoms));
}

struct Cut {
    int row = -1, x0 = 0, x1 = 0, pixels = 0;
};

// Where the descender piece M of the line above parts from a mark over a letter of the line below,
// whose letters' band starts on row `top`.
Cut mark_cut(const Ink& ink, const CBoxList& boxes, const std::vector<int>& below, const stt_cbox& M, int top,
    int letter, int descenders)
{
    Cut cut;
    const bool over_letter = std::any_of(below.begin(), below.end(), [&](int c) {
        const stt_cbox& C = boxes[c];
        return C.x0 < M.x1 && M.x0 < C.x1 && C.y0 >= M.y1 && MARK_GAP_SHARE * (C.y0 - M.y1) <= letter;
    });
    if (!over_letter || descenders < 0 || M.y1 < descenders + std::max(BELOW_DESCENDERS, letter / BELOW_SHARE))
        return cut;
    const Rows r = piece_rows(ink, M);
    const int h = M.y1 - M.y0;
    if (r.count[size_t(h - 1)] == 0)
        return cut; // the piece's bottom is another piece's
    // The neck: the narrowest row that a mark twice as wide hangs from, the lowest of equals.
    const int from = std::max(letter, h - letter / MARK_MOST_SHARE);
    int neck = -1, widest = 0;
    for (int y = h - MARK_LEAST_ROWS; y >= from; --y) {
        widest = std::max(widest, r.count[size_t(y + 1)]);
        const int w = r.count[size_t(y)];
        if (w > 0 && widest >= NECK_SHARE * w && (neck < 0 || w < r.count[size_t(neck)]))
            neck = y;
    }
    if (neck < 0)
        return cut;
    Cut c;
    c.row = M.y0 + neck, c.x0 = M.x1, c.x1 = M.x0;
    for (int y = neck; y < h; ++y)
        if (r.count[size_t(y)] > 0)
            c.x0 = std::min(c.x0, r.x0[size_t(y)]), c.x1 = std::max(c.x1, r.x1[size_t(y)] + 1),
            c.pixels += r.count[size_t(y)];
    // The neck and the stroke over it are one run each: a g's bowl has two on its rows. A serif's
    // foot spreads evenly from the stem as wide as it down to it; a mark joined at a corner hangs
    // from a neck narrower than the stroke, or to one side of the stroke.
    const size_t above = size_t(neck - 1);
    const auto solid = [&](size_t y) { return r.count[y] == r.x1[y] - r.x0[y] + 1; };
    const int stroke = r.count[above], centre = r.x0[above] + r.x1[above] + 1;
    if (!solid(size_t(neck)) || !solid(above)
        || (r.count[size_t(neck)] >= stroke && std::abs(c.x0 + c.x1 - centre) < stroke))
        return cut;
    // The mark stands over one small letter of the line below (its top on the band's top),
    // narrower than it: the tail's end of a y hangs as low over the ascender of an l or an h.
    const int middle = (c.x0 + c.x1) / 2;
    const bool stands = std::any_of(below.begin(), below.end(), [&](int k) {
        const stt_cbox& C = boxes[k];
        return C.x0 <= middle && middle < C.x1 && c.x1 - c.x0 <= C.x1 - C.x0 && C.y0 >= M.y1
            && MARK_GAP_SHARE * (C.y0 - M.y1) <= letter && LETTER_DEN * (C.y1 - C.y0) >= LETTER_NUM * letter
            && MARK_GAP_SHARE * (top - C.y0) <= letter;
    });
    return stands ? c : cut;
}

} // namespace

int vek_zn_joined_accents(
    const uint8_t* bits, int bpl, int rows, int width, BlockList& blocks, LineList& lines, CBoxList& boxes)
{
    if (!bits || bpl <= 0 || rows <= 0)
        return 0;
    const Ink ink { bits, bpl, rows };
    int moved = 0;
    try {
        for (int k : zn::members(blocks)) {
            if (blocks[k].flags & zn::KB_TABLE)
                continue;
            std::vector<int> chain = zn_chain_lines(blocks[k].first_child, lines);
            for (size_t i = 0; i + 1 < chain.size(); ++i) {
                line& A = lines[chain[i]];
                line& B = lines[chain[i + 1]];
                const int letter = B.band_bottom - B.band_top;
                if (A.parent != k || B.parent != k || A.inverted || B.inverted || letter <= 0
                    || B.band_top <= A.band_bottom)
                    continue;
                const std::vector<int> below = zn_chain_boxes(B.first_box, boxes);
                const std::vector<int> above = zn_chain_boxes(A.first_box, boxes);
                int previous = -1;
                for (int m : above) {
                    stt_cbox& M = boxes[m];
                    const bool fits = M.x0 >= 0 && M.y0 >= 0 && M.x1 <= width && M.y1 <= rows && M.x1 > M.x0;
                    Cut c;
                    if (fits && M.kind == BOX_TEXT && M.polarity == 0 && M.y1 - M.y0 > letter && M.y0 < A.band_bottom
                        && M.y1 > A.band_bottom)
                        c = mark_cut(ink, boxes, below, M, B.band_top, letter, descender_row(boxes, above, m, letter));
                    if (c.row < 0) {
                        previous = m;
                        continue;
                    }
                    const int n = boxes.insert(-1);
                    if (n < 0)
                        return -1;
                    stt_cbox& N = boxes[n];
                    stt_cbox& U = boxes[m];
                    N = U;
                    N.x0 = int16_t(c.x0), N.x1 = int16_t(c.x1), N.y0 = int16_t(c.row);
                    N.npix = c.pixels, N.nruns = U.y1 - c.row, N.nforks = 0;
                    N.perimeter = 2 * ((N.x1 - N.x0) + (N.y1 - N.y0));
                    N.next_in_block = -1, N.unext = -1, N.ulink = -1, N.first_run = -1, N.run_total = 0;
                    vek_zn_remove_box_from_line(lines, boxes, chain[i], previous, m);
                    U.y1 = U.y1_moved = int16_t(c.row);
                    U.npix = std::max(1, U.npix - c.pixels), U.nruns = std::max(1, U.nruns - N.nruns);
                    U.perimeter = std::max(0, U.perimeter - N.perimeter);
                    vek_zn_add_box_in_line(lines, boxes, chain[i], m);
                    vek_zn_add_box_in_line(lines, boxes, chain[i + 1], n);
                    previous = m;
                    ++moved;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return moved;
}
