// Polygon zones and box closing of 1-bit masks, and the multi-crop operations the module keeps
// for itself.
#pragma once

#include "box_finder.h"
#include "vek_list.h"

#include <cstdint>

class VekError;
struct stt_mcrop;

namespace prepro {

// One zone: its rectangle in pixel-boundary coordinates (x2, y2 one past the inside), its chain
// of sides and the cursor of the side walk.
struct izone {
    int16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int32_t first_side = -1, last_side = -1, side_count = 0, cursor = -1;
};

// One horizontal side of an outline, from x0 to x1 at y.
struct iside {
    int16_t x0 = 0, x1 = 0, y = 0;
    int32_t zone = -1, next = -1, unused = -1;
};

using ZoneList = VekListT<izone>;
using SideList = VekListT<iside>;

// The outline polygons of one block's runs (sorted by row, then x) appended to the lists.
int vek_gr_run2side(const VekError* error, int block_width, int first_run, const RunList& runs, ZoneList& zones,
                    SideList& sides);
int vek_gr_polyg_set(const VekError* error, int mode, const uint8_t* mask, int height, int width, int bpl,
                     ZoneList& zones, SideList& sides);

// Fills, in `row`, the gaps between consecutive runs of `cur` that lie under one run of `ref`
// (runs as pairs of start and end columns); mode 0 fills black, any other white.
void vek_gr_close_runs(uint8_t* row, int mode, int nref, const int* ref, int ncur, const int* cur);
int vek_gr_close_boxes(const VekError* error, int mode, uint8_t* image, int height, int width, int bpl);

// Multi-crop operations on a handle: the block's pixels copied at their own places, statistics of
// the non-zero grey values under it, its run count, and its removal from the list.
int mcrop_cpy_bmp(stt_mcrop* handle, int index, const uint8_t* mask, int height, int bpl, int width, uint8_t* out);
int mcrop_cpy_img(stt_mcrop* handle, int bpp, int index, const uint8_t* page, int height, int width, int bpl,
                  uint8_t* out);
int mcrop_sum_img(stt_mcrop* handle, int index, const uint8_t* grey, int height, int width, int bpl, int* count,
                  int* sum, int* squares);
int mcrop_nruns(stt_mcrop* handle, int index, int* count);
int mcrop_free(stt_mcrop* handle, int index);

} // namespace prepro
