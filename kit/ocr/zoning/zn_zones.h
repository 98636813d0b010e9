// Zones and their outlines: the zone record's side services, the list services of zones, sides
// and graphic shapes (turns, mirrors, copies, resolution conversions), and the side filter and
// sorts.
//
// An outline is a closed rectilinear polygon kept as its horizontal sides (start x -> end x at a
// row), chained by next_in_zone; consecutive sides are joined by implied vertical edges, the last
// to the first. Each zone also keeps its sides chained in (row, smaller x, index) order.
#pragma once

#include "zn_base.h"

#include <utility>

class VekError;

// ---- The zone record's side services -----------------------------------------------------------
// Appends a side (both coordinate copies) after the zone's last side and widens its rectangles;
// -1 when a value is above 32767 or the zone is deleted. Throws common::BasicException when the
// side cannot be allocated.
int zn_zone_add_one_side(stt_zone& zone, SideList& sides, int row, int start, int end);
// Builds the sorted side chain and makes the internal rectangle the bounds of the sides. Throws
// common::BasicException when the key table cannot be allocated. The outline chain is walked at
// most once around (a chain that loops is cut where it meets itself).
void zn_zone_sort_sides(stt_zone& zone, SideList& sides);
// A side with equal ends, or two sides on one row with overlapping x ranges (the sides named).
bool zn_zone_null_or_overlapping_sides(const stt_zone& zone, const SideList& sides, bool external, int* first,
                                       int* second);
// Cuts the outline at the two sides (new sides joining each one's start to the other's end) into
// two loops; each piece has the zone's attributes, its own chain and its rectangle. The two old
// sides stay in the list for the caller to remove.
std::pair<stt_zone, stt_zone> zn_zone_cut_overlapping(const stt_zone& zone, int first, int second, SideList& sides);
bool zn_zone_is_empty(const stt_zone& zone, bool external);
// True for a zone without lines, or when every side starts where the one before ended and lies in
// the zone's x range; else false with the faulty pair.
bool zn_zone_sides_follow(const stt_zone& zone, const SideList& sides, bool external, int* previous, int* side);
// The outline's sides in chain order (bounded by the list size).
std::vector<int> zn_zone_chain(const stt_zone& zone, const SideList& sides);

// ---- List services ----------------------------------------------------------------------------------
int vek_zn_zone_sides_sort(const VekError* e, int zone, ZoneList* zones, SideList* sides);
void vek_zn_zones_no_children_all(ZoneList* zones);
int vek_zn_sides_rotate_270(const VekError* e, ZoneList& zones, int zone, SideList& sides, int height, int width);
int vek_zn_sides_rotate_090(const VekError* e, ZoneList& zones, int zone, SideList& sides, int height, int width);
int vek_zn_sides_rotate_180(const VekError* e, ZoneList& zones, int zone, SideList& sides, int height, int width);
// kind 3: _270, 2: _180, 1: _090, other: nothing.
int vek_zn_sides_rotate(const VekError* e, int kind, ZoneList& zones, int zone, SideList& sides, int height,
                        int width);
int vek_zn_zones_rotate_270(const VekError* e, ZoneList* zones, SideList* sides, int height, int width);
int vek_zn_zones_rotate_090(const VekError* e, ZoneList* zones, SideList* sides, int height, int width);
int vek_zn_zones_rotate_180(const VekError* e, ZoneList* zones, SideList* sides, int height, int width);
int vek_zn_zones_rotate(const VekError* e, int kind, ZoneList& zones, SideList& sides, int height, int width);
int vek_zn_sides_mirror_x(const VekError* e, ZoneList& zones, int zone, SideList& sides, int height, int width);
int vek_zn_zones_mirror_x(const VekError* e, ZoneList& zones, SideList& sides, int height, int width);
int vek_zn_gshapes_rotate_270(GShapeList* shapes, int height, int width);
int vek_zn_gshapes_rotate_090(GShapeList* shapes, int height, int width);
int vek_zn_gshapes_rotate_180(GShapeList* shapes, int height, int width);
int vek_zn_gshapes_rotate(int kind, GShapeList& shapes, int height, int width);
// Appends every source zone to the target list (order = new index); the copy takes over the
// zone's sides, cells, squares and lines.
int vek_zn_copy_zones(const VekError* e, ZoneList& source, ZoneList& target, SideList& sides, CellList* cells,
                      SquareList* squares, LineList* lines);
int vek_zn_zones_in2ext(const VekError* e, ZoneList* zones, SideList* sides, CellList* cells, SquareList* squares,
                        LineList* lines, BoxList* boxes, int internal, int external);
int vek_zn_zones_ext2in(const VekError* e, ZoneList* zones, SideList* sides, int internal, int external);
int vek_zn_delete_word(LineList& lines, WordList& words, BlobList& blobs, int word);
int vek_zn_delete_blob(LineList& lines, WordList& words, BlobList& blobs, int blob);

// ---- Side filters, sorts, cuts and checks ---------------------------------------------------------
// Folds sides on one row, drops zero-length sides; internal copy. -1 for a malformed zone.
int vek_zn_sides_filter(stt_zone& zone, SideList& sides);
int vek_zn_sides_filter_ext(stt_zone& zone, SideList& sides);
int vek_zn_sides_sort_all(const VekError* e, SideList& sides);
int vek_zn_zones_sort_yx(const VekError* e, ZoneList& zones);
int vek_zn_zones_sort_order(const VekError* e, ZoneList& zones);
int vek_zn_zones_sort(const VekError* e, ZoneList& zones, int* first);
// Splits every zone whose polygon has a null side or two overlapping sides; throws
// common::BasicException when memory runs out.
void cut_zones_with_ovelapping_sides(ZoneList& zones, SideList& sides, CellList* cells, SquareList* squares,
                                     LineList* lines, BoxList* boxes, bool external);
bool check_sides_of_all_zones_follow_each_others_properly(const ZoneList& zones, const SideList& sides,
                                                          bool external);
bool check_all_zones_inside_image(const ZoneList& zones, int first_size, int second_size, int orientation,
                                  int second_orientation, bool external);
// 1 when working row y from x_from up to x_to has the paper's colour (white, or black for an
// inverted page) in the bitmap seen through the orientation.
int vek_zn_sides_color(int x_from, int x_to, int y, const uint8_t* bitmap, int height, int width, int bytes_per_row,
                       int inverted, int orientation);
