// Leader dots: the row of like dots that leads the eye from an entry of a table of contents or
// a form to its number or its blank. The line model reads a few such dots and then, with no
// letter to hold on to, goes on reading letters into them ("....ssssss"), so the recurrent road
// reads the text on either side of a leader alone and writes the leader itself as dots.
#pragma once

#include "image/image.h"
#include "reading_order.h"

#include <vector>

namespace ocr_rnn {

struct LeaderRun {
    int x0, x1; // the first dot's left column and the last dot's right column
    int dots;
};

// The leaders on a line's rows of `binarized` (ink non-zero), left to right. A leader is a run
// of small pieces of ink on the line's lower half (at most a quarter of the line's height tall),
// each within a line height of the last and nothing larger between them, at least
// MIN_LEADER_DOTS and at least half of them dots: roundish, of like sizes, on one row within a
// few pixels. Specks under a twelfth of the line's height are passed over.
constexpr int MIN_LEADER_DOTS = 5;
std::vector<LeaderRun> leader_runs(const common::Image& binarized, const LineBox& line);

} // namespace ocr_rnn
