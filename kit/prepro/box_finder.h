// Connected-component boxes of a 1-bit page with their runs, in the records the zoning code's box
// extraction fills: one box per 8-connected component of a rectangle, in the order the components
// close, each with its chain of runs.
#pragma once

#include "vek_list.h"

#include <cstdint>

class VekError;

namespace prepro {

struct stt_box {
    int16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0; // x2, y2 one past the last column and row
    int16_t voff = 0, hoff = 0;             // placement of a symbol's bitmap relative to this instance
    int32_t nruns = 0;
    int32_t npix = 0;
    int32_t edges = 0; // border-length measure
    int32_t first_run = -1;
    int32_t symbol = -1;
    int32_t next_instance = -1;
};

struct run {
    int16_t x0 = 0, x1 = 0, y = 0; // x1 one past the last pixel
    int32_t box = -1;
    int32_t next = -1;
};

using BoxList = VekListT<stt_box>;
using RunList = VekListT<run>;

// The box extraction's parameters: components with fewer pixels than `min_pixels`, or wider or
// higher than the two limits, are not retained.
struct stt_param {
    int32_t min_pixels = 0;
    int16_t max_width = 32767, max_height = 32767;
};

// Appends a box (and, with a run list, its chain of runs) for every 8-connected component of pixels
// of colour `mode` (0 black) inside [x0, x1) x [y0, y1). 0, or -1 when memory runs out (reported
// through the error context when there is one).
int vek_zn_boxes_rect(const VekError* error, const stt_param& param, int mode, int second_mode, const uint8_t* page,
                      int bpl, int x0, int x1, int y0, int y1, BoxList& boxes, RunList* runs);

// Re-chains the runs of every box in reading order: by row, then by column.
int vek_zn_boxes_sort_runs(const VekError* error, BoxList& boxes, RunList& runs);

} // namespace prepro
