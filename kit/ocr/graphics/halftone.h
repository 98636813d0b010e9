// The halftone text test: image boxes of a zone that are text printed with a dot screen are
// closed, read by the orientation recognizers, and written back closed into the page.
#pragma once

#include "masks.h"

// 1 when the page was changed (the zone's boxes must be built again), 0 when not, -1 on failure.
// The mean text height, the orientation recognizers and the box bitmaps come from zoning and
// segmentation through the engine's stage table.
int vek_gr_halftone_boxes(VekError* e, stt_param* param, stt_image* page, CBoxList& boxes);
// The closing of a box bitmap: dilated and eroded over 3 x 3, ORed with itself.
int vek_gr_halftone_close(VekError* e, const uint8_t* source, uint8_t* destination, int rows, int bpl);
