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

// Figures share one advance in most faces (tabular figures), and a word space between two
// groups of them ("1 234 567", "4881 1255", "+31 12") stands out as a step between their centres,
// whatever the narrow one's side bearings make of the ink gap. Twice the middle step between the
// centres of neighbouring lone figures of a line, given in order; 0 below MIN_FIGURE_STEPS pairs.
constexpr size_t MIN_FIGURE_STEPS = 3;
int vek_figure_step2(const std::vector<const sblob*>& line);
// Whether two neighbouring lone figures, or a figure and a sign of money beside it (as wide as a
// figure: $ £ ¥ €), stand a word space apart against `step2` (from vek_figure_step2): their
// centres five quarters of the middle step apart or more, and their ink apart. False without a
// step.
bool vek_figures_apart(const sblob& a, const sblob& b, int step2);
// Whether the blob reads a sign of money alone ($ £ ¥ €).
bool vek_currency_blob(const sblob& b);
// Whether `after` stands close after `before` where one of them is a lone figure (FILE1, X194,
// 4431 with its one read as an l, "1." and "10e" with the one's side bearing before the period or
// the zero read O) against `step2` (from vek_figure_step2): a figure's ink stands in the middle of
// its advance, so the gap that tells a word space is the one between the figure's advance and the
// other's ink, a quarter advance at most. A stroke (l, I, the stroke) after a figure counts as the
// figure one. False without a step.
bool vek_figure_set_close(const sblob& before, const sblob& after, int step2);
