// Zone outlines as pixel intervals, and the measures built on them: filling a zone into a
// reduced mask, areas, black and speckle counts, pixel counts in a turned page, the crossing
// test of an outline and the inclusion test of two zones.
//
// A zone is stored only by its horizontal sides (x0 -> x1 at row y, chained by next_in_zone);
// consecutive sides meet at one x. A column belongs to the zone on a row when the spans of the
// sides at or above that row cover it an odd number of times. Every scan visits the sides in
// ascending order of (y, smaller x, index).
#pragma once

#include "graphics.h"
#include "vek_page_records.h"

// The reduction of the graphics masks (4 unless the settings say otherwise).
int vek_gr_reduction(const stt_param* param);

// Sets the mask pixels under the zone, rows y0 up to y1 - (y1 mod R); `mask_rows` bounds the
// mask when positive.
int vek_gr_fill_one(VekError* e, const stt_param* param, const stt_zone* zone, const SideList& sides, uint8_t* mask,
                    int mask_rows, int mask_bpl);
int vek_gr_fill_one_rect(VekError* e, const stt_param* param, int x0, int x1, int y0, int y1, uint8_t* mask,
                         int mask_rows, int mask_bpl);
int vek_gr_area(VekError* e, const stt_zone* zone, const SideList& sides, int* area);
// extent: the spans from first to last black pixel of every interval; framed: 1 while the
// outline is drawn in black. -1 without a report for a zone of no rows. Only the page's `rows`
// rows are read: a zone reaching below them is measured on the page and is not framed.
int vek_gr_area_black(VekError* e, const uint8_t* page, int bpl, int rows, const stt_zone* zone,
                      const SideList& sides, int* extent, int* black, int* framed);
// speckle: pixels black in the page and white in the cleaned page (both of `rows` rows).
int vek_gr_area_speckle(VekError* e, const uint8_t* page, const uint8_t* cleaned, int bpl, int rows,
                        const stt_zone* zone, const SideList& sides, int* extent, int* speckle);
// Pixels of a turned copy of the page (rotation 0..3) under the zone, black ones or, for an
// inverted zone, white ones; -1 on failure.
int vek_gr_npixels(VekError* e, const stt_param* param, int zone, const ZoneList& zones, const SideList& sides,
                   const uint8_t* bitmap, int height, int width, int bpl, int rotation, bool inverted = false);
// Page pixels under the zone (total) and those on black pixels of a mask reduced by `factor`;
// `rows` and `width` bound the mask when positive.
int vek_gr_npixels_scale(VekError* e, const stt_param* param, int factor, int zone, const ZoneList& zones,
                         const SideList& sides, const uint8_t* bitmap, int rows, int width, int bpl, int* total,
                         int* black);
// One row of the scan over a caller's side chain (linked by next_in_zone from *cursor): adds
// the sides of row y and updates the intervals in place; -1 when `capacity` integers would not
// hold them.
int vek_gr_sides2runs(int y, const SideList& sides, int* cursor, int* count, int* boundaries, int capacity);
// 1 when the outline starting at `side` crosses or touches itself, 0 when not, -1 for a bad index.
int vek_gr_check_crossing(VekError* e, int side, const SideList& sides);
// 1 when zone b lies inside zone a, 0 when not, -1 on failure; the areas cover the rows scanned.
int vek_gr_include(VekError* e, const stt_zone* a, const stt_zone* b, const SideList& sides, int* area_a, int* area_b);
