// The slope of a page's text lines, found from the boxes of its letters.
#pragma once
#include "image/basic_box.h"
#include <vector>

namespace ocr_rnn {

// The slope (dy/dx, y growing downwards) of a page's text lines from its letters' boxes: the
// shear that makes the letters' centres fall into the sharpest rows. 0 where the page shows no
// clearer rows at any slope within about 6 degrees (columns, few letters, no text).
double estimate_line_slope(const std::vector<common::BasicBox<double>>& boxes);

} // namespace ocr_rnn
