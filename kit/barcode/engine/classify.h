// Element widths of bar lists and their classification into modules or into narrow and wide
// classes, shared by the symbology decoders; the small dense solver of the reference fits;
// the decoders' allocation wrappers.
#pragma once

#include "engine.h"

#include <cstddef>

namespace qbc {

// ---- widths and edge distances ----
// n widths: bar 0, space 0, bar 1, space 1, ... (the space after bar i is the gap to bar i + 1).
int prepare_widths_bl(const find_ha_bar* bars, int* widths, int n);
// n widths starting with the space after bar 0: space 0, bar 1, space 1, bar 2, ...
int prepare_widths_wh(const find_ha_bar* bars, int* widths, int n);
// Edge distances of bars 0 to 2 in whole modules: start1 - start0, end1 - end0, start2 - start1
// (black first) or end1 - end0, start2 - start1, end2 - end1 (white first). unit is the module
// width times 256; a non-zero span of the three bars is taken as seven modules instead.
int prepare_widths_bl_gl(const find_ha_bar* bars, int* out, int n, int unit);
int prepare_widths_wh_gl(const find_ha_bar* bars, int* out, int n, int unit);
// 1 when the bar starts are evenly spaced (mean squared deviation within 4 % of the pitch squared).
int check_bars_fixed_pitch(const find_ha_bar* bars, int count);

// ---- module classification against a known module total ----
// Module pattern (most significant first, 1 a bar module); widths become residuals.
// kWidthsImpossible: more than 128 widths, no modules or a module below one unit; kWidthsAmbiguous: ambiguous.
int fixed_any(int* widths, int count, int modules, int largest_bar, int largest_space, int* residual_sum);
// The same, giving for every bar element i its start in modules (pairs[i]) and its module
// count (pairs[i + 1]); returns the number of bars.
int long_fixed_any(int* widths, int* pairs, int count, int modules, int largest_bar, int largest_space, int* value);
// Bars and spaces with module sizes of their own (no ambiguity test).
int fixed_fixed(int* widths, int count, int total, int largest_bar, int largest_space, int bar_modules,
                int space_modules, int* residual_sum);

// ---- narrow and wide classes (wide counted as three modules) ----
// Group pattern of at most 32 elements with known class counts; widths become residuals.
int var_binomial(int* widths, int wide_bars, int narrow_bars, int wide_spaces, int narrow_spaces, int* error_sum);
// Rank classification of up to 256 bars and 256 spaces: classes 1 (narrow) or 2 (wide).
int long_var_binomial(const int* widths, int wide_bars, int narrow_bars, int wide_spaces, int narrow_spaces,
                      int* classes, int* out1, int* out2, int* out3);
struct WidthAt {
    int width, position;
};
// Width ascending; on equal widths the later position first.
int sort_binomial(const WidthAt& a, const WidthAt& b);
// Verdict 0 when every class keeps within its tolerance of the class mean, else 1.
void long_var_binomial_check_consistency(const int* classes, const int* widths, int count, int tolerance,
                                         int* verdict);

// Solves A x = b (n x n, row by row) by elimination with complete pivoting; -1 when singular.
int matsolve(const double* a, const double* b, double* x, int n);

// The decoders' working memory.
void* bar_zmalloc(size_t size);
void* bar_malloc(size_t size);
void bar_free(void* block);
void bar_alloc_report();

} // namespace qbc
