// Candidate breaks of a word: its ends, the gaps between its pieces, and cuts inserted later.
#include "al_line.h"

#include <algorithm>
#include <limits>

namespace al {

namespace {

constexpr int GREY_DARK_MAX = 255;

// The darkest pixel on the lightest top-to-bottom path (one column a row, moving at most one
// column between rows) through the region, as 255 minus its darkness.
int grey_cost(const std::vector<uint8_t>& region, int rows, int width)
{
    if (rows <= 0 || width <= 0)
        return GREY_DARK_MAX;
    std::vector<int> best(static_cast<size_t>(width)), next(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        best[size_t(x)] = region[size_t(x)];
    for (int y = 1; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            int from = best[size_t(x)];
            if (x > 0)
                from = std::max(from, best[size_t(x - 1)]);
            if (x + 1 < width)
                from = std::max(from, best[size_t(x + 1)]);
            next[size_t(x)] = std::min(from, int(region[size_t(y) * size_t(width) + size_t(x)]));
        }
        best.swap(next);
    }
    return *std::max_element(best.begin(), best.end());
}

// Margins past the gap between two overlapping boxes are clamped to the overlap.
void clamp_margins(BreakPool& breaks)
{
    for (int b = breaks.first(); b >= 0; b = breaks.next(b)) {
        stt_albreak& B = breaks[b];
        if (B.x_left < B.x_right) {
            std::fill(B.margin_before.begin(), B.margin_before.end(), 0);
            std::fill(B.margin_after.begin(), B.margin_after.end(), 0);
            continue;
        }
        const int d = B.x_left - B.x_right;
        for (auto& m : B.margin_before)
            m = uint8_t(std::min<int>(m, d));
        for (auto& m : B.margin_after)
            m = uint8_t(std::min<int>(m, d));
    }
}

int append_break(BreakPool& breaks, int rows)
{
    const int b = breaks.alloc();
    breaks[b].margin_before.assign(size_t(rows), 0);
    breaks[b].margin_after.assign(size_t(rows), 0);
    return b;
}

// Breaks around each piece of the chain starting at `first` (following next_in_word when
// `inWord`, the pool order otherwise).
void build(const PiecePool& pieces, int first, bool inWord, int rows, int x0, int x1, int gap, BreakPool& breaks)
{
    int B = append_break(breaks, rows);
    breaks[B].x_left = int16_t(x0);
    breaks[B].gap = breaks[B].gap_mean = int16_t(gap);
    for (int p = first; p >= 0; p = inWord ? pieces[p].next_in_word : pieces.next(p)) {
        const AlPiece& P = pieces[p];
        stt_albreak& b = breaks[B];
        b.x_right = P.x0;
        b.top_after = P.y0, b.bottom_after = P.y1;
        if (p != first)
            b.gap = P.gap, b.gap_mean = P.gap_mean;
        // A row where the piece has no ink: its margin spans the piece, so that where two boxes
        // overlap the ink of the other piece in that row is not taken for this one's.
        const uint8_t across = uint8_t(std::min(P.x1 - P.x0, 255));
        for (int r = 0; r < rows; ++r)
            b.margin_after[size_t(r)] = P.row_start[size_t(r)] < P.row_end[size_t(r)] ? uint8_t(P.row_start[size_t(r)] - P.x0) : across;
        const int N = append_break(breaks, rows);
        stt_albreak& n = breaks[N];
        n.x_left = P.x1;
        n.top_before = P.y0, n.bottom_before = P.y1;
        for (int r = 0; r < rows; ++r)
            n.margin_before[size_t(r)] = P.row_start[size_t(r)] < P.row_end[size_t(r)] ? uint8_t(P.x1 - P.row_end[size_t(r)]) : across;
        B = N;
    }
    breaks[B].x_right = int16_t(x1);
}

} // namespace

int vek_al_break(const VekError*, const uint8_t* grey, const LineImage& line, const stt_alword& word,
                 const PiecePool& pieces, BreakPool& breaks)
{
    const int rows = line.rows;
    if (rows <= 0 || line.words <= 0)
        return -1;
    build(pieces, word.first_piece, true, rows, word.x0, word.x1, word.gap, breaks);
    if (grey) {
        const int stride = line.width();
        for (int b = breaks.next(breaks.first()); b >= 0 && b != breaks.last(); b = breaks.next(b)) {
            stt_albreak& B = breaks[b];
            const int top = std::max(B.top_before, B.top_after), bottom = std::min(B.bottom_before, B.bottom_after);
            if (top >= bottom)
                continue;
            std::vector<int> L(static_cast<size_t>(bottom - top)), R(static_cast<size_t>(bottom - top));
            int lo = B.x_left, hi = B.x_right;
            for (int r = top; r < bottom; ++r) {
                L[size_t(r - top)] = B.x_left - B.margin_before[size_t(r)];
                R[size_t(r - top)] = B.x_right + B.margin_after[size_t(r)];
                lo = std::min(lo, L[size_t(r - top)]);
                hi = std::max(hi, R[size_t(r - top)]);
            }
            lo = std::max(lo, 0), hi = std::min(hi, stride);
            if (hi <= lo)
                continue;
            // Pixels between the two contours; outside them count as black.
            std::vector<uint8_t> region(size_t(bottom - top) * size_t(hi - lo), 0);
            for (int r = top; r < bottom; ++r)
                for (int x = std::max(lo, L[size_t(r - top)]); x < std::min(hi, R[size_t(r - top)]); ++x)
                    region[size_t(r - top) * size_t(hi - lo) + size_t(x - lo)] = grey[size_t(r) * size_t(stride) + size_t(x)];
            B.cost = int16_t(grey_cost(region, bottom - top, hi - lo));
        }
    }
    clamp_margins(breaks);
    return 0;
}

int vek_al_break2(const VekError*, int start, int end, int rows, const PiecePool& pieces, BreakPool& breaks)
{
    if (rows <= 0 || pieces.count() == 0)
        return -1;
    build(pieces, pieces.first(), false, rows, start, end, 0, breaks);
    clamp_margins(breaks);
    return 0;
}

int vek_al_add_brk(const VekError* error, int top, int bottom, int rows, int L0, BreakPool& breaks, int before,
                   const std::vector<int>& Lc, const std::vector<int>& Rc)
{
    if (!breaks.live(before) || top < 0 || bottom > rows || top >= bottom || Lc.size() < size_t(bottom - top) ||
        Rc.size() < size_t(bottom - top))
        return -1;
    const int Y = breaks.alloc(before);
    if (Y < 0)
        return out_of_memory(error, CODE_RECORD);
    int f = 0, g = 65535;
    for (int r = top; r < bottom; ++r)
        f = std::max(f, Lc[size_t(r - top)]), g = std::min(g, Rc[size_t(r - top)]);
    stt_albreak& B = breaks[Y];
    B.margin_before.assign(size_t(rows), 0);
    B.margin_after.assign(size_t(rows), 0);
    for (int r = top; r < bottom; ++r) {
        B.margin_before[size_t(r)] = uint8_t(std::clamp(f - Lc[size_t(r - top)], 0, 255));
        B.margin_after[size_t(r)] = uint8_t(std::clamp(Rc[size_t(r - top)] - g, 0, 255));
    }
    B.x_left = int16_t(L0 + f), B.x_right = int16_t(L0 + g);
    const int p = breaks.prev(Y), q = breaks.next(Y);
    for (int r = 0; r < rows; ++r) {
        if (p >= 0) {
            const stt_albreak& P = breaks[p];
            const int start = P.x_right + P.margin_after[size_t(r)];
            if (B.x_right + B.margin_after[size_t(r)] < start)
                B.margin_after[size_t(r)] = uint8_t(std::clamp(start - B.x_right, 0, 255));
        }
        if (q >= 0) {
            const stt_albreak& Q = breaks[q];
            const int end = Q.x_left - Q.margin_before[size_t(r)];
            if (end < B.x_left - B.margin_before[size_t(r)])
                B.margin_before[size_t(r)] = uint8_t(std::clamp(B.x_left - end, 0, 255));
        }
    }
    return Y;
}

int vek_al_line_breaks(const VekError* error, const LineImage& line, int start, int width, BreakPool& breaks,
                       bool* made)
{
    *made = false;
    PiecePool pieces;
    if (vek_al_pieces(error, 0, line, start, width, pieces) < 0)
        return step_fail(error, CODE_PIECES);
    if (pieces.count() <= 1)
        return 0;
    if (vek_al_break2(error, start, start + width, line.rows, pieces, breaks) < 0)
        return step_fail(error, CODE_BREAKS);
    *made = true;
    return 0;
}

int vek_al_line_break2(const VekError* error, const LineImage& line, int start, int width, std::vector<int>& left,
                       std::vector<int>& right)
{
    left.clear(), right.clear();
    BreakPool breaks;
    bool made = false;
    if (vek_al_line_breaks(error, line, start, width, breaks, &made) < 0)
        return step_fail(error, CODE_LINE_BREAKS);
    for (int b = made ? breaks.first() : -1; b >= 0; b = breaks.next(b))
        left.push_back(breaks[b].x_left), right.push_back(breaks[b].x_right);
    return int(left.size());
}

} // namespace al
