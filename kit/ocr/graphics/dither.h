// Dither detection: fields of small dots with small white gaps between them (pictures binarized
// by dithering) are found in one zone and marked in the zone's reduced graphics mask.
#pragma once

#include "masks.h"

// Marks the dot fields of the zone's rectangle in the mask (reduced by the settings' factor, 4
// or 8) and appends the mask's boxes (page pixels) to `boxes`. 0, or -1 (no report when the
// factor is neither 4 nor 8).
int vek_gr_dither(VekError* e, stt_param* param, int inverted, const stt_image* page, const stt_zone* zone,
                  const SideList& sides, stt_image* mask, CBoxList& boxes);
// The streaming pass alone, for a mask reduced by 4: marks the sample at (1, 1) of every 4 x 4
// cell (counted from row y0) where the twice-closed fill of the zone's rows [y0, y0 + H) and
// columns [x0, x1) is black. H must exceed L + 4; the page's rows must be whole 32-bit words.
int vek_gr_dither_stream(VekError* e, int L, int inverted, const stt_image* page, int x0, int x1, int y0, int H,
                         stt_image* mask);
// The boxes of the mask in [x0, x1) x [y0, y1) (mask pixels), scaled to page pixels by R.
int vek_gr_dither_boxes(VekError* e, int R, const uint8_t* mask, int bpl, int x0, int x1, int y0, int y1,
                        CBoxList& out);
// Fills the white gaps of fewer than L pixels between black pixels of the row's bytes
// [x0 / 8, ceil(x1 / 8)), 64 pixels at a time; vek_gr_closex4 is the same with L = 4.
void vek_gr_closex(int L, uint8_t* row, int x0, int x1);
void vek_gr_closex4(uint8_t* row, int x0, int x1);
// One step of the vertical closing by L at row `row` of a ring of `ring_rows` rows (row r in slot
// r % ring_rows, `wpr` 32-bit words a row, only the words holding the pixels [x0, x1) used).
// It stores row `row` + L, fills every row between `row` and a row up to L below it where both
// are black, and closes row `row`, now final, along the row with vek_gr_closex. The ring must
// already hold rows `row` .. `row` + L - 1.
// vek_gr_closey0 takes the new row from the zone's source rows (`src` at the zone's first row,
// complemented when `inverted`; a null `src` stores a white row, for rows past the zone's end);
// vek_gr_closey takes it from the input ring.
void vek_gr_closey0(int L, const uint32_t* src, int inverted, uint32_t* ring, int ring_rows, int row, int wpr, int x0,
                    int x1);
void vek_gr_closey(int L, const uint32_t* in, int in_rows, uint32_t* out, int out_rows, int row, int wpr, int x0,
                   int x1);
