// The nearest-neighbour segmentor's page and line segmentors (the class itself is declared with
// the other stored segmentors).
#pragma once

#include "one_level_segmentor.h"
#include "segmentors.h"

namespace ocr_rnn {
// The automatic mode's choice between the line and the column reading of a page.
bool prefer_columns(double cost_lines, double cost_columns);

// The slope (dy/dx, y growing downwards) of a page's text lines from its atoms' boxes: the shear
// that makes the letters' centres fall into the sharpest rows. 0 where the page shows no
// clearer rows at any slope within about 6 degrees (columns, few letters, no text).
double estimate_line_slope(const std::vector<Box>& boxes);
} // namespace ocr_rnn
