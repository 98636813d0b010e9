// A form's tick box beside a line's words: the zoning takes it for a rule and no blob holds it,
// so it would come into the line's picture as unclaimed ink, cut at the line's rows, and the
// recognizer reads its lower half as "L)" or "LJ". A bilevel copy's lower classic weights let
// that reading replace the classic line ("Mandatory L) arguments L) long L) options").
#include "ink/ink.h"

#include <algorithm>

namespace rereading
{

namespace
{

// A box's sides are inked within this many pixels of each corner (a round letter's are not).
constexpr int CORNER_REACH = 3;
// Near square: neither side more than 5/4 of the other.
constexpr int SQUARE_NUM = 5, SQUARE_DEN = 4;
// Paper closed in by the frame: at least half its box (an O's bowl in a light face holds less
// of its box, whose corners are paper).
constexpr int HOLLOW_NUM = 1, HOLLOW_DEN = 2;
// At least this many pixels a side; at most twice the line's rows (a table's cell is no tick box).
constexpr int LEAST_SIDE = 8, MOST_IN_ROWS = 2;

} // namespace

bool tick_box_piece(const PageInk& ink, const InkPiece& piece, int rows)
{
    if (piece.pixels.empty() || rows <= 0)
        return false;
    // The piece's whole 4-connected ink on the page, sought within the rows' height around it: a
    // piece that runs on past that is a rule or a frame of more than one line.
    const int wx0 = std::max(0, piece.x0 - rows), wx1 = std::min(ink.width, piece.x1 + rows);
    const int wy0 = std::max(0, piece.y0 - rows), wy1 = std::min(ink.height, piece.y1 + rows);
    const int ww = wx1 - wx0, wh = wy1 - wy0;
    if (ww <= 0 || wh <= 0)
        return false;
    std::vector<uint8_t> mine(size_t(ww) * size_t(wh), 0);
    std::vector<int> stack;
    const auto [sx, sy] = piece.pixels.front();
    if (sx < wx0 || sy < wy0 || sx >= wx1 || sy >= wy1 || !ink(sx, sy))
        return false;
    mine[size_t(sy - wy0) * size_t(ww) + size_t(sx - wx0)] = 1;
    stack.push_back((sy - wy0) * ww + (sx - wx0));
    int x0 = ww, x1 = 0, y0 = wh, y1 = 0;
    long pixels = 0;
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int x = at % ww, y = at / ww;
        ++pixels;
        if (x == 0 || y == 0 || x == ww - 1 || y == wh - 1)
            return false;
        x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        for (const auto& [dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) {
            const int nx = x + dx, ny = y + dy;
            uint8_t& m = mine[size_t(ny) * size_t(ww) + size_t(nx)];
            if (!m && ink(wx0 + nx, wy0 + ny))
                m = 1, stack.push_back(ny * ww + nx);
        }
    }
    const int w = x1 - x0, h = y1 - y0;
    if (w < LEAST_SIDE || h < LEAST_SIDE || w > MOST_IN_ROWS * rows || h > MOST_IN_ROWS * rows
        || SQUARE_DEN * w > SQUARE_NUM * h || SQUARE_DEN * h > SQUARE_NUM * w)
        return false;
    const auto own = [&](int x, int y) { return mine[size_t(y) * size_t(ww) + size_t(x)] != 0; };
    // Ink near each of its four corners.
    for (const auto& [cx, cy] : { std::pair { x0, y0 }, { x1 - 1, y0 }, { x0, y1 - 1 }, { x1 - 1, y1 - 1 } }) {
        bool inked = false;
        for (int dy = 0; dy < CORNER_REACH && !inked; ++dy)
            for (int dx = 0; dx < CORNER_REACH && !inked; ++dx)
                inked = own(cx == x0 ? cx + dx : cx - dx, cy == y0 ? cy + dy : cy - dy);
        if (!inked)
            return false;
    }
    // The paper of its box not reached from the box's edge through paper: what the frame closes in.
    std::vector<uint8_t> outside(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && !own(x0 + x, y0 + y))
                outside[size_t(y) * size_t(w) + size_t(x)] = 1, stack.push_back(y * w + x);
    long reached = long(stack.size());
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int x = at % w, y = at / w;
        for (const auto& [dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                continue;
            uint8_t& o = outside[size_t(ny) * size_t(w) + size_t(nx)];
            if (!o && !own(x0 + nx, y0 + ny))
                o = 1, ++reached, stack.push_back(ny * w + nx);
        }
    }
    const long area = long(w) * long(h), closedIn = area - pixels - reached;
    return HOLLOW_DEN * closedIn >= HOLLOW_NUM * area;
}

std::vector<InkPiece> unclaimed_letter_pieces(
    const PageInk& ink, const std::vector<vek_rect>& claimed, const vek_rect& region)
{
    std::vector<InkPiece> pieces = unclaimed_pieces(ink, claimed, region);
    const int rows = region.y1 - region.y0;
    std::erase_if(pieces, [&](const InkPiece& p) { return tick_box_piece(ink, p, rows); });
    return pieces;
}

} // namespace rereading
