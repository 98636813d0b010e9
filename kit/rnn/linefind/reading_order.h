// The order in which a page's lines are read. The line finder hands its lines over in no
// reading order; reading them top to bottom across the whole width interleaves the lines of
// side-by-side columns. Lines are grouped into blocks first: a run of horizontal bands whose
// lines leave one or more vertical gutters free is read column by column, left to right.
#pragma once

#include "image/image.h"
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

// The lines grouped for the reading order: the cells of one row of a ruled table (side by side,
// each with a vertical rule between it and its neighbours or the paper's edge on either side, one
// rule between two cells, and rules along it above and below) are one unit, left to right; every
// other line is a unit of its own.
// `binarized` is the page the lines were found on.
std::vector<std::vector<size_t>> ruled_rows(const std::vector<LineBox>& lines, const common::Image& binarized);

// The indices of `lines` in reading order, each unit placed by the union of its lines' boxes and
// read whole, its lines in the unit's order: a table's row wider than its column read as cells
// one by one would stand in the reading order as a column of its own.
std::vector<size_t> reading_order(const std::vector<LineBox>& lines, const std::vector<std::vector<size_t>>& units);

// The lines of a segmented text's chain (at most max_lines of them) in reading order when its
// text runs left to right, in the chain's order otherwise. A drop capital stays right before
// the line that followed it, the line it is joined to.
std::vector<LineId> lines_in_reading_order(const SegmentedText& text, size_t max_lines);

// Whether a found "line" is a piece of the dark border a scan leaves at the picture's left or
// right edge (a book's gutter shadow, the scanner's lid) rather than text: it reaches the edge,
// is narrower than it is high, and the picture's edge column beside it is ink on at least
// half its rows. The line finder cuts such a band into pieces a line high; read, each comes out
// as a "1" or an "l". A letter is cut off by the edge only where the print itself is.
bool is_edge_border_piece(const LineBox& line, const common::Image& binarized);

} // namespace ocr_rnn
