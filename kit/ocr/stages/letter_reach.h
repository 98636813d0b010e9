#pragma once
// A small j's hook reaches left under the letter before it, so that its box stands nearer that
// letter than its stem does, and a word space before it measured box to box passes for a letter
// gap ("Daten jenseits"). The segmentation asks how far before splitting a line's words, the
// decision before joining words again, so that the two agree.
#include "vek_page_records.h"

// How far the hook of `j` (a blob reading a lone j after `before`, a small letter) reaches left of
// its stem: the blob's width less its stem's, about twice the stroke the classifier measured (the
// stem and the grey on its sides), at most half of `letterHeight` (the letter before it; no hook
// reaches farther). 0 for other characters or a blob without a stroke.
int vek_j_hook_reach(uint16_t before, const sblob& j, int letterHeight);
