// Whether four corners the corner search found can be a sheet of paper holding print.
#pragma once

namespace qune_ocr {

// The corner search tests the angles at three of the four corners it finds (45 degrees or more)
// and, for a quadrilateral not shaped as a page, no least size: on a page running off a phone's
// photograph it may close a scrap of the print for a page (a sliver across two lines, its fourth
// corner at 34 degrees; a gap between two lines 40 to 55 pixels high). The papers of the desk
// and phone photo makers, of every distance and tilt, keep every corner between 71 and 112
// degrees, and at least 94 pixels across. A quadrilateral is taken for a sheet where every one of
// its corners is at least `kLeastCornerDegrees` and its two sides' mean lengths are at least
// `kLeastPaperSide` pixels: narrower, a receipt's thirty-odd characters a line stand under two
// pixels each, which nothing reads.
constexpr double kLeastCornerDegrees = 45.0;
constexpr double kLeastPaperSide = 64.0;

// The corners in the search's order (top left, top right, bottom right, bottom left).
bool shaped_as_paper(const int x[4], const int y[4]);

} // namespace qune_ocr
