// Reverse video: dark bands of a zone that carry light characters. The bands become boxes of
// kind BOX_REVERSE and their characters boxes of the zone; zoning later turns the bands into
// blocks. Component searches and box releases go through the engine's stage table.
//
// p is the zone's polarity (0 black on white, 1 inverted), o its text orientation (0
// horizontal, 1 vertical). Boxes are in page pixels, masks in pixels reduced by the settings'
// reduction.
#pragma once

#include "masks.h"

// Tests every text candidate of the zone; a reverse-video band's characters join the boxes.
int vek_gr_revers_detect(VekError* e, stt_param* param, int p, int o, stt_image* page, CBoxList& boxes);
// Looks in the zone's reduced mask for dark bands the boxes did not reveal; at most one band is
// added per dark region, and none that meets a reverse-video box already there.
int vek_gr_revers_add(VekError* e, stt_param* param, int p, int o, stt_image* page, stt_image* mask, int x0, int x1,
                      int y0, int y1, CBoxList& boxes);
// Turns every reverse-video box into a reverse block, paints it into the rules image and
// removes it from the boxes.
int vek_gr_revers_block(VekError* e, stt_param* param, CBoxList& boxes, stt_image* rules, int x0, int x1, int y0,
                        int y1, BlockList& blocks);
// Tests box `index` of `list`: kind BOX_REVERSE (its light characters left in `inner`), kind
// BOX_IMAGE for a dark band without text, or unchanged.
int vek_gr_revers_detect_box(VekError* e, stt_param* param, int p, int o, const uint8_t* page, int bpl,
                             CBoxList& list, int index, CBoxList& inner);
