// Connected boxes of a zone and the filters that keep the box list free of what is not print.
//
// Every 8-connected group of pixels of one colour inside a zone's outline becomes one box with its
// rectangle, its run, split, black-pixel and edge counts and, on request, the chain of its runs.
// The boxes enter the list at its head, so the list runs from the box finished last (lowest
// bottom row) to the box finished first.
#pragma once

#include "zn_base.h"

// Codes the pixels x .. x + length - 1 of a 1-bit row into runs of `colour` (0 set pixels, 1 clear
// pixels): start and end column of each run, absolute; returns the number of integers written.
int vek_sgrunlen(int colour, const uint8_t* row, int x, int length, int* out);

int vek_zn_boxes(const VekError* e, stt_param* param, int colour, int drop_border, const uint8_t* bitmap,
                 int bytes_per_row, const uint8_t* grey, int height, int width, stt_zone* zone, SideList& sides,
                 const uint8_t* mask, CBoxList& boxes, RunList* runs);
int vek_zn_boxes_rect(const VekError* e, stt_param* param, int colour, int drop_border, const uint8_t* bitmap,
                      int bytes_per_row, int x0, int x1, int y0, int y1, CBoxList& boxes, RunList* runs);
// Joins neighbouring plain boxes closer than dx horizontally, scanning down while rows are nearer
// than dy; the list must run by decreasing bottom row.
int vek_zn_boxes_merge(CBoxList& boxes, int dx, int dy);
int vek_zn_boxes_sort_y1(const VekError* e, CBoxList& boxes);
int vek_zn_boxes_sort_runs(const VekError* e, CBoxList& boxes, RunList& runs);
// Draws (erase 0) or clears (erase non-zero) the runs of one chain.
int vek_zn_box2bmp(int erase, uint8_t* bitmap, int bytes_per_row, int first_run, const RunList& runs);

// ---- Filters ----------------------------------------------------------------------------------------
// 1 when an in-image neighbour of pixel (x, y) is clear (row is the pixel's row).
int vek_zn_boxes_border(int x, int y, const uint8_t* row, int height, int width, int bytes_per_row);
// 0 when every in-image neighbour of the clear pixel (x, y) is clear.
int vek_zn_boxes_border_w(int x, int y, const uint8_t* row, int height, int width, int bytes_per_row);
// The background estimate of (x, y): mean grey of the clean paper pixels of its 5 x 5 ring, -1 when
// none. The mod-8 members serve pixels whose 7 x 7 neighbourhood lies inside the image.
int vek_zn_boxes_max3_optimized(int x, int y, const uint8_t* row, const uint8_t* grey_row, int height, int width,
                                int bytes_per_row);
int vek_zn_boxes_max3_x_mod(int x, int y, const uint8_t* row, const uint8_t* grey_row, int height, int width,
                            int bytes_per_row);
// The contrast tests of a finished component given by its run chain: true to keep it.
bool vek_zn_boxes_contrast_keeps(const VekError* e, const stt_param* param, const uint8_t* bitmap, int bytes_per_row,
                                 const uint8_t* grey, int height, int width, int colour, const stt_cbox& box,
                                 int first_run, const RunList& runs);
// Removes rules and frames: boxes much longer than thick, and long boxes enclosing many small ones.
int vek_zn_boxes_filter(const VekError* e, stt_param* param, int horizontal, int colour, const uint8_t* bitmap,
                        int bytes_per_row, CBoxList& boxes);
// Removes every box that encloses a box of `graphics`.
int vek_zn_boxes_filter_graphic(CBoxList& boxes, const CBoxList& graphics);
