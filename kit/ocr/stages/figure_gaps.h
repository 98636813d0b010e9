#pragma once
// A stroke set apart after a number's figures: the litre's l of "16,8 l" that the shapes read as a
// one. The segmentation asks it before splitting a short line's words, the decision before
// joining a number with the stroke after it, so that the two agree.
#include "vek_page_records.h"

#include <vector>

// Whether `stroke` (the blob after `run`, the number's blobs in order, its last a figure other
// than a one) stands a word space from the number. A one's ink is narrow in its advance, so its
// gap says little; its centre stands one figure's advance on from the figure's before it, while a
// word space puts a quarter advance more. The advance is the middle step between the centres of
// neighbouring figures of the run, or without two neighbours a figure's ink and `letterGap`, the
// middle of the number's other gaps; the stroke's gap must also be twice that. Two figures at
// least in the run.
bool vek_stroke_apart_from_figures(const std::vector<const sblob*>& run, const sblob& stroke, int letterGap);
