// Bar reduction: a window of a one-bit zone reduced to a profile of ink counts, one row per
// position along the reading axis and one cell per scan line of four pixel lines.
#pragma once

#include <cstdint>

namespace qbc {

// Straight horizontal reading; every byte of a row is read whole, so positions up to seven
// past R are touched: the profile needs R rounded up to a multiple of 32 rows of `step` cells.
void bcredhor(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int length, int start);
void bcreduce(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int length, int start);
// Straight vertical reading of the columns start .. start + length - 1 (start a multiple of 8).
void bcredver(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int length, int start);
// Slanted reading: the scan lines drift across the reading axis by one pixel every |d| pixels
// (d = 2 .. 16 or -16 .. -2).
void bcredhorslant(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int cross, int start,
                   int length, int d);
void bcredverslant(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int cross, int start,
                   int length, int d);

} // namespace qbc
