// Run-length filters of 1-bit bitmaps along rows or along columns, computed word-parallel: each
// filter is a composition of sliding-window ANDs and ORs along the line, built by doubling, so a
// page costs the same whatever its number of runs. Pixels outside the rectangle are never read as
// part of a line and never written; the outside of the rectangle counts as white.
#pragma once

#include <cstdint>

namespace common {

// Pixels x0 <= x < x1, y0 <= y < y1 of a bitmap whose rows lie `bytes_per_row` bytes apart, pixel x
// of a row under the mask 0x80 >> (x % 8) of byte x / 8, a set bit black.
struct BitmapRect {
    uint8_t* bits = nullptr;
    int64_t bytes_per_row = 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

enum class LineFilter {
    Close,         // white gaps of fewer than n pixels between two black pixels of the line become black
    Open,          // black runs of fewer than n pixels become white
    Remove,        // black runs of more than n pixels become white (every run when n < 0)
    Dilate,        // every black run grows by n pixels at both ends
    DilateSingles, // along rows: runs of one pixel grow by n at both ends; along columns: by n upward
                   // only, and not for a pixel of the last row
    Erode,         // every black run loses n pixels at both ends; runs of 2n pixels or fewer vanish
};

// Along every row of the rectangle. n <= 0 changes nothing, except for Remove.
void filter_rows(LineFilter filter, int n, const BitmapRect& rect);
// Along every column of the rectangle. n <= 0 changes nothing, except for Remove.
void filter_columns(LineFilter filter, int n, const BitmapRect& rect);

} // namespace common
