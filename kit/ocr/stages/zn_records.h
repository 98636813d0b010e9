// Record bookkeeping of zones, sides, lines, boxes and graphic shapes: adding, reading and
// removing them in the page's lists. Page analysis itself is a stage (vek_stages.h).
#pragma once

#include "vek_page_records.h"

class VekError;

int vek_zn_zone_add(const VekError* error, ZoneList* zones, int type, int order, int* index);
int vek_zn_zone_get(ZoneList* zones, int zone, int* x0, int* x1, int* y0, int* y1, int* order, int* sides, int* type);
int vek_zn_zone_set_order(ZoneList* zones, int zone, int order);
int vek_zn_zone_set_typeocr(ZoneList* zones, int zone, int type);
int vek_zn_sides_add_one(ZoneList* zones, SideList* sides, int zone, int y, int x0, int x1);
int vek_zn_sides_get_first(ZoneList* zones, SideList* sides, int zone, int* y, int* x0, int* x1);
int vek_zn_sides_get_next(ZoneList* zones, SideList* sides, int zone, int* y, int* x0, int* x1);
int vek_zn_sides_clear_one(ZoneList* zones, int zone, SideList* sides, CellList* cells, SquareList* squares,
                           LineList* lines, BoxList* boxes);
int vek_zn_sides_clear_all(ZoneList* zones, SideList* sides, CellList* cells, SquareList* squares, LineList* lines,
                           BoxList* boxes);
int vek_zn_line_add_in_zone(const VekError* error, ZoneList* zones, int zone, LineList* lines, int* line);
int vek_zn_box_add_in_line(const VekError* error, LineList* lines, int line, int x0, int x1, int y0, int y1, int flag,
                           BoxList* boxes);
int vek_zn_gshape_add(const VekError* error, GShapeList* shapes, int type, int flag, const int corners[8]);
int vek_zn_gshape_get(const VekError* error, GShapeList* shapes, int index, int* type, int* flag, int corners[8]);
int vek_zn_gshapes_clear(GShapeList* shapes);
void vek_zn_zones_no_children(ZoneList* zones);
