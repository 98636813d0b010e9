// The pieces of the neighbouring lines that a loosely cut line picture carries: the feet of the
// line above along its top edge, the tops of the line below along its foot (a line cut from a
// receipt or a form by its box with a few pixels around). The line normalizer measures the band it
// scales to its rows on all the picture's ink, so that such pieces, when they are large, shrink the
// line itself to a few rows; the recognizer, trained on pictures that carry smaller pieces, reads
// through those.
#pragma once

#include <cstdint>

namespace common {

// Makes paper of the picture's ink pieces (8-connected, at half the way from its paper to its
// darkest ink) that a neighbouring line left at an edge: pieces joined to the top row that end in
// the upper half of the picture, pieces joined to the bottom row that begin in its lower half, each
// edge's pieces only when they cover a good part of the columns of the line's own ink, or when three
// or more of them reach along that part (a line's own accent or underscore cut by a tight crop does
// neither; the paper's grain and specks count for nothing), when they lie wholly above the tops (below the feet) of the line's own letters beside them
// (its pieces at least as tall as their median, nearest the piece: a tilted line's neighbours slope
// with it; an i's dot, an accent or a comma cut by a tight crop reach into them), and the line keeps ink of its own between them. The pieces' anti-aliased rims go with them. Grey: 0 black .. 255 white, rows of `width`
// bytes. True when some pixel was made paper.
bool leave_out_neighbour_pieces(uint8_t* grey, int width, int height);

// Makes paper of the rows of the neighbouring lines that a loose cut holds whole or nearly (a
// box cut with many pixels above or below it): where the picture's rows of ink (at the same level
// as the pieces') make two bands or more at least half as tall as the tallest, the line kept is
// the one that no edge cuts, of those the nearest the middle, and every row from the valleys of
// least ink between it and the bands beside it outward is made paper. A picture of one line,
// its own marks and a neighbour's tips beside it, is left as it is. The pieces' ink level and
// paper grey, down to fainter ink (faded print). True when some row was made paper.
bool leave_out_neighbour_lines(uint8_t* grey, int width, int height);

} // namespace common
