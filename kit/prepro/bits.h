// Pixel and run helpers on 1-bit rows (bit 7 of byte 0 is column 0, 1 black).
#pragma once

#include "gr_internal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace prepro {

using gr::clear_pixel;
using gr::count_black;
using gr::pixel;
using gr::set_pixel;

// Sets (or clears) the pixels [a, b) of a row; an empty span is left before the columns are
// narrowed to the row's int columns (a span clipped to the row from far outside it is empty).
inline void fill_span(uint8_t* row, int64_t a, int64_t b, bool black = true)
{
    if (a < b)
        gr::fill_span(row, int(a), int(b), black);
}

// A run of one row: columns [x0, x1).
struct Span {
    int x0, x1;
};

// The runs of black pixels (white ones with `colour` 1) among the columns [first, first + count)
// of a row, appended to `out` after clearing it.
void row_runs(const uint8_t* row, int first, int count, std::vector<Span>& out, int colour = 0);

// Run extraction as the segmentation code offers it: the columns at which the colour changes within
// [first, first + count), in pairs (first column of a run, column after it) for the runs of pixels
// of `colour` (0 black); returns the number of values written. `out` holds count + 2 values.
int vek_sgrunlen(int colour, const uint8_t* row, int first, int count, int* out);

// The pixels of a row beyond `width` cleared.
void clear_padding(uint8_t* row, int64_t width, int64_t bpl);

} // namespace prepro
