// The order in which a page's lines are read. The line finder hands its lines over in no
// reading order; reading them top to bottom across the whole width interleaves the lines of
// side-by-side columns. Lines are grouped into blocks first: a run of horizontal bands whose
// lines leave one or more vertical gutters free is read column by column, left to right.
#pragma once

#include "segmented_text.h"

#include <cstddef>
#include <vector>

namespace ocr_rnn {

struct LineBox {
    double x0, y0, x1, y1;
};

// The indices of `lines` in reading order (left-to-right text). Lines of one block or column
// keep the order they are given in.
std::vector<size_t> reading_order(const std::vector<LineBox>& lines);

// The lines of a segmented text's chain (at most max_lines of them) in reading order when its
// text runs left to right, in the chain's order otherwise. A drop capital stays right before
// the line that followed it, the line it is joined to.
std::vector<LineId> lines_in_reading_order(const SegmentedText& text, size_t max_lines);

} // namespace ocr_rnn
