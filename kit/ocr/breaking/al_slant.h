// The lean of italic text and its correction: the slant of a range of columns in whole degrees
// (0, 3, 6, 9, 12 or 15), and shears that move each row right in proportion to its distance from
// the top so that slanted strokes stand upright.
#pragma once

#include "al_bitmaps.h"

#include <cstdint>
#include <vector>

class VekError;

namespace al {

// 40 tan(i degrees) rounded, i = 0 .. 45: the shift a row per row of height, in fortieths.
int slant_step(int degrees);
// The shift of row t (counted from the first row) at the angle: t a / 40 rounded, halves down.
int slant_shift(int degrees, int t);

// The slant of columns [x0, x1) of byte rows (pixel x in bit 7 - x % 8 of byte x / 8; colour 0:
// set bits are ink, 1: clear bits are ink): 0, 3, 6, 9, 12 or 15; -1 without ink, and after a
// report for a range that is not positive.
int vek_sg_slant_get(const VekError* error, int colour, const uint8_t* rows, int count, int stride, int x0, int x1);
// The same for the line layout.
int vek_al_slant_get(const VekError* error, const LineImage& line, int x0, int x1);

// Byte rows sheared at an angle of 1 to 45 degrees into rows of 4 ceil(W / 32) bytes, W the new
// width (the leftmost ink on column 0). -1 after a report for angle 0 and a shear without ink.
int vek_sg_slant_do(const VekError* error, int degrees, const uint8_t* image, int rows, int width, int stride,
                    std::vector<uint8_t>& out, int* newWidth);
// The shift table of a forward bitmap at a signed angle (a negative one moves the rows left),
// reduced so that the leftmost ink lands on column 0, and the width that takes; minus the width
// without ink.
void vek_al_slant_limit(int degrees, const Bits& bitmap, std::vector<int>& shifts, int* newWidth);
// Every row moved by its shift into a bitmap of the destination width (pixels pushed past a
// row's end are lost).
Bits vek_al_slant_redress(const Bits& source, const std::vector<int>& shifts, int width);
// Grey rows moved in place by their shifts; the pixels a move uncovers are 0, and a shift of at
// least the width empties its row.
void vek_al_slant_redress_grey(uint8_t* grey, int rows, int width, const std::vector<int>& shifts);
// The shear of a forward bitmap: the bitmap itself and no table at angle 0.
int vek_al_slant_do(const VekError* error, int degrees, const Bits& bitmap, Bits& out, std::vector<int>& shifts);

} // namespace al
