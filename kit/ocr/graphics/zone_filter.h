// The zone filter of zoning: converts the zones of one zoned area to the caller's coordinates
// (through the zone conversion stage) and removes malformed, small, edge-squeezed, nested and
// text-filled zones. y0 and y1 are the zoned area's rows; its columns are not read.
#pragma once

#include "graphics.h"
#include "vek_page_records.h"

int vek_gr_filter_zones(VekError* e, const stt_param* param, int x0, int x1, int y0, int y1, ZoneList* zones,
                        SideList* sides, CellList* cells, SquareList* squares, LineList* lines, BoxList* boxes);
