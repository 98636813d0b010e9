// Ink of a line's rows that no text line's classic blob holds. The classic engine sets some
// letters in no line at all (in heavy print, those it could not cut apart from their neighbours):
// inside a line's words they are put into its picture, and past its first or last word they
// widen the picture, which otherwise cut the line's end off ("angivna P" for "angivna
// PARAMETRARNA.").
#include "ink/ink.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rereading
{

namespace
{

// Pieces of at least the square of the rows' height over this: letters, not specks.
constexpr int UNCLAIMED_INK_LEAST_IN_HEIGHT_SQUARES = 16;
// ... or a third of the rows high, a fifth of them wide, with a quarter of that ink: a letter's
// piece, where a speck is a few pixels high and a rule's broken end a stroke wide.
constexpr int LETTER_PIECE_ROWS = 3, LETTER_PIECE_COLUMNS = 5, LETTER_PIECE_INK = 4;

enum : uint8_t { PAPER, CLAIMED, INK, SEEN };

// The page's ink in the w x h pixels from (x0, y0) marked INK where `state` (row by row) holds
// PAPER: the page's bytes read along its rows, a byte of paper (no ink, or all ink in reverse
// video) passing its eight pixels at once; no ink off the page.
void mark_ink(const PageInk& ink, int x0, int y0, int w, int h, std::vector<uint8_t>& state)
{
    if (!ink.bits)
        return;
    const uint8_t paperByte = ink.reverse ? 0xFF : 0x00;
    const int from = std::max(x0, 0), to = std::min(x0 + w, ink.width);
    for (int y = std::max(y0, 0); y < std::min(y0 + h, ink.height); ++y) {
        const uint8_t* row = ink.bits + size_t(y) * ink.bytesPerRow;
        const ptrdiff_t at = ptrdiff_t(y - y0) * w - x0; // state[at + x] is page column x
        for (int x = from; x < to; ++x) {
            const uint8_t byte = row[x >> 3];
            if ((x & 7) == 0 && byte == paperByte) {
                x += 7;
                continue;
            }
            uint8_t& s = state[size_t(at + x)];
            if (s == PAPER && ((byte >> (7 - (x & 7))) & 1) != uint8_t(ink.reverse))
                s = INK;
        }
    }
}

} // namespace

namespace
{

// The pieces of `ink` in `region` outside every `claimed` box of `least` pixels or more; with
// `crossing`, only those that cross the region's middle row.
std::vector<InkPiece> pieces_in(
    const PageInk& ink, const std::vector<vek_rect>& claimed, const vek_rect& region, int least, bool crossing)
{
    const int x0 = region.x0, y0 = region.y0;
    const int w = region.x1 - x0, h = region.y1 - y0;
    std::vector<InkPiece> pieces;
    if (w <= 0 || h <= 0)
        return pieces;
    std::vector<uint8_t> state(size_t(w) * size_t(h), PAPER);
    for (const vek_rect& b : claimed) {
        const int bx0 = std::max<int>(x0, b.x0), bx1 = std::min<int>(region.x1, b.x1);
        const int by0 = std::max<int>(y0, b.y0), by1 = std::min<int>(region.y1, b.y1);
        for (int y = by0; y < by1; ++y)
            std::fill_n(state.begin() + ptrdiff_t(size_t(y - y0) * size_t(w) + size_t(bx0 - x0)),
                std::max(0, bx1 - bx0), CLAIMED);
    }
    mark_ink(ink, x0, y0, w, h, state);
    std::vector<int> stack;
    // The next pixel still marked INK, sought by memchr: most of a region is paper or claimed,
    // and the fill below marks the pixels it takes before the search goes on past them.
    const uint8_t* const base = state.data();
    for (const void* found = std::memchr(base, INK, state.size()); found;
         found = std::memchr(static_cast<const uint8_t*>(found) + 1, INK,
             state.size() - size_t(static_cast<const uint8_t*>(found) - base) - 1)) {
        const size_t i = size_t(static_cast<const uint8_t*>(found) - base);
        InkPiece piece;
        stack.assign(1, int(i));
        state[i] = SEEN;
        bool crossesMiddle = false;
        int left = w, right = 0, top = h, bottom = 0;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            piece.pixels.push_back({ x0 + x, y0 + y });
            crossesMiddle = crossesMiddle || y == h / 2;
            piece.passesAbove = piece.passesAbove || (y == 0 && ink(x0 + x, y0 - 1));
            piece.passesBelow = piece.passesBelow || (y == h - 1 && ink(x0 + x, region.y1));
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
            for (const auto& [dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const size_t n = size_t(ny) * size_t(w) + size_t(nx);
                if (state[n] == INK)
                    state[n] = SEEN, stack.push_back(int(n));
            }
        }
        // A letter of the line crosses its middle row; a piece of a neighbour's reaches in from an edge.
        // A letter's piece of a thin face cut from its stem at a hairline (a bilevel scan's
        // threshold breaks them) holds less ink than `least` but stands a third of the rows high.
        const int pixels = int(piece.pixels.size());
        const bool tallPiece = LETTER_PIECE_ROWS * (bottom - top) >= h && LETTER_PIECE_COLUMNS * (right - left) >= h
            && LETTER_PIECE_INK * pixels >= least;
        if ((pixels < least && !tallPiece) || (crossing && !crossesMiddle))
            continue;
        piece.x0 = x0 + left, piece.x1 = x0 + right, piece.y0 = y0 + top, piece.y1 = y0 + bottom;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace

std::vector<InkPiece> unclaimed_pieces(const PageInk& ink, const std::vector<vek_rect>& claimed, const vek_rect& region)
{
    const int h = region.y1 - region.y0;
    return pieces_in(ink, claimed, region, std::max(1, h * h / UNCLAIMED_INK_LEAST_IN_HEIGHT_SQUARES), true);
}

namespace
{

// A period's dot, against the rows of its line's words: no taller or wider than a quarter of them,
// at least two pixels each way.
constexpr int PERIOD_LEAST_SIDE = 2, PERIOD_IN_ROWS = 4;

// The median run of ink along the middle third of the words' rows: the letters' stem width.
int stem_width(const PageInk& ink, const vek_rect& words, int right)
{
    const int h = words.y1 - words.y0;
    std::vector<int> runs;
    for (int y = words.y0 + h / 3; y < words.y1 - h / 3; ++y) {
        int run = 0;
        for (int x = words.x0; x <= right; ++x) {
            if (x < right && ink(x, y)) {
                ++run;
                continue;
            }
            if (run > 0)
                runs.push_back(run);
            run = 0;
        }
    }
    if (runs.empty())
        return 0;
    return median_of(runs);
}

// The gap the line's last letters stand apart by: the middle of the last three gaps between the
// claimed blobs that cross the middle of the words' rows (pieces of one letter, side by side in
// its columns, taken as one), none for fewer than three or a gap wider than twice the rows' height.
// Tracked letters stand a letter's width apart or more (d i s p o n i b i l i), a book face's
// touch or nearly, and a tracked word's period stands as far from its last letter.
constexpr int LAST_GAPS = 3;
int last_letter_gap(const std::vector<vek_rect>& claimed, const vek_rect& words)
{
    const int middle = (words.y0 + words.y1) / 2;
    std::vector<std::pair<int, int>> spans;
    for (const vek_rect& b : claimed)
        if (b.y0 <= middle && b.y1 > middle && b.x0 >= words.x0 && b.x1 <= words.x1 && b.x1 > b.x0)
            spans.push_back({ b.x0, b.x1 });
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> letters;
    for (const auto& s : spans)
        if (!letters.empty() && s.first < letters.back().second)
            letters.back().second = std::max(letters.back().second, s.second);
        else
            letters.push_back(s);
    if (letters.size() < LAST_GAPS + 1)
        return 0;
    std::array<int, LAST_GAPS> gaps {};
    for (int k = 0; k < LAST_GAPS; ++k) {
        const size_t i = letters.size() - 1 - size_t(k);
        gaps[size_t(k)] = letters[i].first - letters[i - 1].second;
    }
    std::sort(gaps.begin(), gaps.end());
    const int gap = gaps[LAST_GAPS / 2];
    return gap <= 2 * (words.y1 - words.y0) ? gap : 0;
}

// The line's right end `right` grown over a dot no claimed blob holds just after it, in the lower
// half of the words' rows (a sentence's period the classic lines dropped as a speck: a light face's
// dot is a few pixels), within a quarter of the rows' height of the end beyond the gap its last
// letters stand apart by (a tracked line sets its period as far from its last letter as its letters
// from one another), and short of `wall`; the dot's pixels go into `pixels`. A piece that goes on
// above the half (a letter's stroke) or under the rows is none, and nor is one of two or more
// pieces there (specks, a torn letter), nor one narrower or lower than the letters' stems (a speck
// of old paper beside a heavy face), twice as wide as tall or as tall as wide, or cut off at the
// end of the room searched (a rule's end).
int grow_over_period(const PageInk& ink, const std::vector<vek_rect>& claimed, const vek_rect& words, int right,
    int wall, std::vector<std::pair<int, int>>& pixels)
{
    const int h = words.y1 - words.y0, side = h / PERIOD_IN_ROWS, gap = last_letter_gap(claimed, words);
    const int end = std::min(wall, right + gap + 2 * side);
    if (side < PERIOD_LEAST_SIDE || end <= right)
        return right;
    const std::vector<InkPiece> pieces
        = pieces_in(ink, claimed, { int16_t(right), int16_t(end), int16_t(words.y0 + h / 2), words.y1 },
            PERIOD_LEAST_SIDE * PERIOD_LEAST_SIDE, false);
    if (pieces.size() != 1)
        return right;
    const InkPiece& p = pieces.front();
    const int pw = p.x1 - p.x0, ph = p.y1 - p.y0;
    if (p.passesAbove || p.passesBelow || p.x0 > right + gap + side || pw < PERIOD_LEAST_SIDE || ph < PERIOD_LEAST_SIDE
        || pw > side || ph > side || pw > 2 * ph || ph > 2 * pw || p.x1 >= end
        || std::min(pw, ph) < stem_width(ink, words, right))
        return right;
    pixels.insert(pixels.end(), p.pixels.begin(), p.pixels.end());
    return p.x1;
}

} // namespace

std::pair<int, int> grow_over_unclaimed_ink(const PageInk& ink, const std::vector<vek_rect>& claimed,
    const vek_rect& words, int bound0, int bound1, std::vector<std::pair<int, int>>* period)
{
    const int h = words.y1 - words.y0;
    int left = words.x0, right = words.x1;
    if (h <= 0 || bound1 <= bound0)
        return { left, right };
    // Another line's blob in the line's middle row (a column beside it, a table's next cell)
    // ends the line there.
    const int middle = words.y0 + h / 2;
    int wallLeft = bound0, wallRight = bound1;
    for (const vek_rect& b : claimed) {
        if (b.y0 > middle || b.y1 <= middle)
            continue;
        if (b.x0 >= words.x1)
            wallRight = std::min<int>(wallRight, b.x0);
        else if (b.x1 <= words.x0)
            wallLeft = std::max<int>(wallLeft, b.x1);
    }
    std::vector<InkPiece> pieces
        = unclaimed_letter_pieces(ink, claimed, { int16_t(wallLeft), int16_t(wallRight), words.y0, words.y1 });
    // Ink that runs on above and below the line's rows is no letter of it: a table's or a
    // column's rule.
    std::erase_if(pieces, [](const InkPiece& p) { return p.passesAbove && p.passesBelow; });
    // Letters follow one another no further apart than a word space, which is less than the
    // line's height; the first gap wider than that ends the line.
    std::sort(pieces.begin(), pieces.end(), [](const InkPiece& a, const InkPiece& b) { return a.x0 < b.x0; });
    for (const InkPiece& p : pieces)
        if (p.x1 > right && p.x0 <= right + h)
            right = p.x1;
    if (period)
        right = grow_over_period(ink, claimed, words, right, wallRight, *period);
    std::sort(pieces.begin(), pieces.end(), [](const InkPiece& a, const InkPiece& b) { return a.x1 > b.x1; });
    for (const InkPiece& p : pieces)
        if (p.x0 < left && p.x1 >= left - h)
            left = p.x0;
    return { left, right };
}

} // namespace rereading
