// Skew measurement: the reduced grids of ink amounts and the decision between the row and the
// column measurement, shared by the skew exports and their tests.
#pragma once

#include "binarize.h"

#include <cstdint>
#include <vector>

namespace prepro {

// Type codes of the colour skew measurement.
constexpr int kSkewTypeGrey = 1, kSkewTypeBgr = 2, kSkewTypeRgb = 3;

struct Grid {
    Grid(int rows, int cols);
    int rows, cols;
    std::vector<int32_t> cells;
    int32_t& at(int y, int x) { return cells[size_t(y) * size_t(cols) + size_t(x)]; }
    int32_t at(int y, int x) const { return cells[size_t(y) * size_t(cols) + size_t(x)]; }
};

Grid bitonal_row_grid(const uint8_t* bits, int height, int width, int bpl);
Grid bitonal_column_grid(const uint8_t* bits, int height, int width, int bpl);
Grid grey_row_grid(RowReader reader, void* context, int type, int height, int width);
Grid grey_column_grid(RowReader reader, void* context, int type, int height, int width);

// The skew of a page from its two grids (page height and width weigh the two measurements).
int decide_skew(const Grid& rows, const Grid& columns, int height, int width);

// Size of the 1-bit page corrected for `skew`: W + |s H| / 512 wide, H + |s 4 ceil(W' / 32)| / 64 high.
void bitonal_result_size(int skew, int height, int width, int* new_height, int* new_width);

} // namespace prepro
