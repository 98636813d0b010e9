// The zones zoning adds besides its text zones: table zones and opposite-polarity text zones from
// the blocks that become zones of their own, graphic zones from the reduced graphics mask, and
// graphic-shape zones (rules and frames) from own-zone blocks that hold nothing; each gets a
// rectilinear outline traced on a reduced page.
#pragma once

#include "masks.h"
#include "vek_page_records.h"

// Which step made a zone (stt_zone::source).
enum : uint8_t { ZONE_BY_ZONING = 0, ZONE_BY_TABLES = 1, ZONE_BY_GRAPHICS = 2, ZONE_BY_SHAPES = 3 };
// Graphic shapes, inside zoning only.
constexpr int16_t ZONE_HSHAPE = 4, ZONE_VSHAPE = 5;

// Traces the outline of every side-less zone made by step `source` inside its rectangle on the
// reduced page.
int vek_gr_sides_t(VekError* e, const stt_param* param, int source, const stt_image* reduced, ZoneList& zones,
                   SideList& sides);
int vek_gr_tables_sides(VekError* e, const stt_param* param, int inverted, int orientation, const stt_image* reduced,
                        const BlockList& blocks, ZoneList& zones, SideList& sides, CellList* cells,
                        SquareList* squares, LineList* lines, BoxList* boxes);
int vek_gr_graphic_sides(VekError* e, stt_param* param, int inverted, int orientation, stt_image* mask,
                         const BlockList& blocks, const stt_zone* zone, const SideList& zone_sides, ZoneList& zones,
                         SideList& sides);
int vek_gr_gshapes_sides(VekError* e, const stt_param* param, int inverted, int orientation, int rotation,
                         const stt_image* page, const stt_image* reduced, const BlockList& blocks, ZoneList& zones,
                         SideList& sides);
