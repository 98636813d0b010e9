// Cutting underlines from the text that touches them: a box made of a line and characters is
// replaced by its raw components (BOX_SUPERSEDED), the characters as text pieces
// (BOX_CUT_TEXT) and the line as underline pieces (BOX_UNDERLINE), each piece linked to the text
// piece it underlines. Component searches go through the engine's stage table.
//
// p is the zone's polarity (0 black on white, 1 inverted), o its text orientation (0
// horizontal: lines run along x; 1 vertical: along y). Boxes are in page pixels.
#pragma once

#include "masks.h"

// Cuts every long flat text candidate of the zone's boxes and links the pieces.
int vek_gr_underline(VekError* e, stt_param* param, int p, int o, stt_image* page, CBoxList& boxes);
// One box: -1 failure; 0 no separable line (out empty); 1 the box is to be replaced by the boxes
// of out, which may be none. L is the shortest line, L2 the length that finds line runs.
int vek_gr_underline_detect(VekError* e, stt_param* param, int p, int o, int L, int L2, const uint8_t* page, int bpl,
                            int x0, int x1, int y0, int y1, CBoxList& out);
// Links underline piece `piece` to text piece `text`; -1 unless the kinds are those.
int vek_gr_add_ulink(CBoxList& boxes, int text, int piece);
