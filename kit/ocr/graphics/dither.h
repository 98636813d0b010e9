// Dither detection: fields of small dots with small white gaps between them (pictures binarized
// by dithering) are found in one zone and marked in the zone's reduced graphics mask.
#pragma once

#include "masks.h"

// Marks the dot fields of the zone's rectangle in the mask (reduced by the settings' factor, 4
// or 8) and appends the mask's boxes (page pixels) to `boxes`. 0, or -1 (no report when the
// factor is neither 4 nor 8).
int vek_gr_dither(VekError* e, stt_param* param, int inverted, const stt_image* page, const stt_zone* zone,
                  const SideList& sides, stt_image* mask, CBoxList& boxes);
// The boxes of the mask in [x0, x1) x [y0, y1) (mask pixels), scaled to page pixels by R.
int vek_gr_dither_boxes(VekError* e, int R, const uint8_t* mask, int bpl, int x0, int x1, int y0, int y1,
                        CBoxList& out);
// Fills the white gaps of fewer than L pixels between black pixels of the row's bytes
// [x0 / 8, ceil(x1 / 8)), 32 pixels at a time; vek_gr_closex4 is the same with L = 4.
void vek_gr_closex(int L, uint8_t* row, int x0, int x1);
void vek_gr_closex4(uint8_t* row, int x0, int x1);
