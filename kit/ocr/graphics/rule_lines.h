// Rule lines: connected components of one colour judged by the caller (erase, list as a rule,
// or leave), the removal of long rules from a page with the crossing strokes put back, and the
// extraction of long thin strokes for underline detection.
#pragma once

#include "graphics.h"
#include "vek_list.h"

struct barline {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
using BarlineList = VekListT<barline>;

// 1: erase the component; 0: a rule (list it; while it grows its runs are no longer kept);
// anything else: leave it.
using LiJudge = int (*)(void* context, int x0, int x1, int y0, int yend, int nb_pixels);

// Judges whose context is an int length: a component not longer than it is erased.
int fnct_barline_h(void* length, int x0, int x1, int y0, int yend, int nb_pixels);
int fnct_barline_v(void* length, int x0, int x1, int y0, int yend, int nb_pixels);

int vek_li_boxes(VekError* e, uint8_t* bitmap, int bytes_per_row, int x0, int x1, int y0, int y1, int colour,
                 LiJudge judge, void* context, BarlineList& barlines);
int li_barline_add(VekError* e, BarlineList& dst, const BarlineList& src);
int li_nb_barlines(const BarlineList& list, int* count);
int li_get_barline(const BarlineList& list, int index, int* x0, int* x1, int* y0, int* y1);
// Middle columns of at most `max` rules, from the list's tail (the order they were found).
int li_tabs_v(const BarlineList& list, int max, int* count, unsigned short* positions);

int remove_line_h(VekError* e, uint8_t* bitmap, int rows, int width, int bytes_per_row, int min_length,
                  int mask_length, int pre_dilation, int post_dilation, int restore_length, BarlineList& barlines);
int remove_line_v(VekError* e, uint8_t* bitmap, int rows, int width, int bytes_per_row, int min_length,
                  int mask_length, int pre_dilation, int post_dilation, int restore_length, BarlineList& barlines);

// Keeps the long thin strokes of the strip in dst and returns the columns (rows) they cover.
int vek_gr_extract_underline(VekError* e, int colour, int vertical, int min_length, int open_length, int cross_length,
                             int dilation, const uint8_t* src, uint8_t* dst, int rows, int bytes_per_row, int x0,
                             int x1);
int vek_extract_underline(int colour, int vertical, int min_length, int open_length, int cross_length, int dilation,
                          const uint8_t* src, uint8_t* dst, int rows, int bytes_per_row, int x0, int x1);
