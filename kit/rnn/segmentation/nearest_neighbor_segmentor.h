// The nearest-neighbour segmentor's page and line segmentors (the class itself is declared with
// the other stored segmentors).
#pragma once

#include "line_slope.h"
#include "one_level_segmentor.h"
#include "segmentors.h"

namespace ocr_rnn {
// The automatic mode's choice between the line and the column reading of a page.
bool prefer_columns(double cost_lines, double cost_columns);
} // namespace ocr_rnn
