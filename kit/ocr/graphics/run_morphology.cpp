// Closing, opening, removal, dilation and erosion of 1-bit bitmaps by run lengths, one row, one
// column or one diagonal at a time. Diagonals are scanned top to bottom, visiting only the pixels
// that differ from their predecessor on the line.
#include "graphics.h"

#include "image/line_morphology.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool bad_rect(int n, int x0, int x1, int y0, int y1) { return n == 0 || x1 <= x0 || y1 <= y0; }

// Rows and columns are filtered word-parallel by the image library; the results are those of
// walking the run lists and the column transitions.
int line_member(bool rows, common::LineFilter filter, int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (bad_rect(n, x0, x1, y0, y1))
        return 0;
    const common::BitmapRect rect{bitmap, bpl, x0, x1, y0, y1};
    try {
        if (rows)
            common::filter_rows(filter, n, rect);
        else
            common::filter_columns(filter, n, rect);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

} // namespace

#define ROW_MEMBER(name, op)                                                                                    \
    int name(VekError*, int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)                       \
    {                                                                                                          \
        return line_member(true, common::LineFilter::op, n, bitmap, bpl, x0, x1, y0, y1);                      \
    }
#define COL_MEMBER(name, op)                                                                                    \
    int name(VekError*, int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)                       \
    {                                                                                                          \
        return line_member(false, common::LineFilter::op, n, bitmap, bpl, x0, x1, y0, y1);                     \
    }

ROW_MEMBER(vek_gr_closing_x, Close)
ROW_MEMBER(vek_gr_opening_x, Open)
ROW_MEMBER(vek_gr_removing_x, Remove)
ROW_MEMBER(vek_gr_dilating_x, Dilate)
ROW_MEMBER(vek_gr_dilating1_x, DilateSingles)
ROW_MEMBER(vek_gr_eroding_x, Erode)
COL_MEMBER(vek_gr_closing_y, Close)
COL_MEMBER(vek_gr_opening_y, Open)
COL_MEMBER(vek_gr_removing_y, Remove)
COL_MEMBER(vek_gr_dilating_y, Dilate)
COL_MEMBER(vek_gr_dilating1_y, DilateSingles)
COL_MEMBER(vek_gr_eroding_y, Erode)

// ---- Diagonal and sloped lines -------------------------------------------------------------------

namespace {

// Lines x + floor(y / s) = D (down and to the left, `left` true) or x - floor(y / s) = D.
int diagonal_member(bool closing, bool left, int s, int n, uint8_t* bitmap, int bpl, int height, int x0, int x1,
                    int y0, int y1)
{
    if (n == 0 || x1 <= x0 || y1 <= y0)
        return 0;
    if (s < 1 || height <= 0)
        return -1;
    const int lo = left ? x0 + y0 / s : x0 - (y1 - 1) / s - 1;
    const int hi = left ? x1 + (y1 - 1) / s + 1 : x1 - y0 / s;
    std::vector<int> state;
    std::vector<std::pair<int, int>> changes; // (x, D) of one row
    try {
        state.assign(size_t(hi - lo), y0);
        changes.reserve(size_t(x1 - x0));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto pixel = [&](int x, int y) { return (bitmap[size_t(y) * bpl + (x >> 3)] >> (7 - (x & 7))) & 1; };
    auto line_of = [&](int x, int y) { return left ? x + y / s : x - y / s; };
    auto column = [&](int D, int r) { return left ? D - r / s : D + r / s; };
    for (int x = x0; x < x1; ++x)
        if (pixel(x, y0) == (closing ? 1 : 0))
            state[size_t(line_of(x, y0) - lo)] = -1;
    // Each row is compared a byte at a time with the row above shifted onto the predecessors; the
    // predecessor may lie one column outside the rectangle, but not beyond the bytes covering it.
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const int width = 8 * bpl;
    for (int y = y0 + 1; y < y1; ++y) {
        changes.clear();
        const bool step = y % s == 0;
        const uint8_t* above = bitmap + size_t(y - 1) * bpl;
        const uint8_t* row = bitmap + size_t(y) * bpl;
        for (int b = b0; b <= b1; ++b) {
            uint8_t pred = above[b];
            if (step && left)
                pred = uint8_t(pred << 1 | (b < b1 ? above[b + 1] >> 7 : 0));
            else if (step)
                pred = uint8_t(pred >> 1 | (b > b0 ? above[b - 1] << 7 : 0));
            uint8_t diff = row[b] ^ pred;
            if (b == b0)
                diff &= uint8_t(0xFF >> (x0 & 7));
            if (b == b1)
                diff &= uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
            while (diff) {
                const int bit = std::countl_zero(diff);
                diff &= uint8_t(~(0x80 >> bit));
                const int x = b * 8 + bit;
                changes.emplace_back(x, line_of(x, y));
            }
        }
        for (auto [x, D] : changes) {
            int& V = state[size_t(D - lo)];
            if (V == -1) {
                V = y;
                continue;
            }
            if (V != y0 && y - V < n)
                for (int r = V; r < y; ++r) {
                    const int cx = column(D, r);
                    if (cx < 0 || cx >= width)
                        continue;
                    uint8_t& b = bitmap[size_t(r) * bpl + (cx >> 3)];
                    b = closing ? uint8_t(b | (0x80 >> (cx & 7))) : uint8_t(b & ~(0x80 >> (cx & 7)));
                }
            V = -1;
        }
    }
    return 0;
}

} // namespace

int vek_gr_closing_xy(VekError*, int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1)
{
    return diagonal_member(true, true, 1, n, b, bpl, h, x0, x1, y0, y1);
}
int vek_gr_closing_yx(VekError*, int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1)
{
    return diagonal_member(true, false, 1, n, b, bpl, h, x0, x1, y0, y1);
}
int vek_gr_opening_xy(VekError*, int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1)
{
    return diagonal_member(false, true, 1, n, b, bpl, h, x0, x1, y0, y1);
}
int vek_gr_opening_yx(VekError*, int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1)
{
    return diagonal_member(false, false, 1, n, b, bpl, h, x0, x1, y0, y1);
}
int vek_gr_closing_xy_s(VekError*, int s, int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1)
{
    return diagonal_member(true, true, s, n, b, bpl, h, x0, x1, y0, y1);
}
int vek_gr_closing_yx_s(VekError*, int s, int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1)
{
    return diagonal_member(true, false, s, n, b, bpl, h, x0, x1, y0, y1);
}
