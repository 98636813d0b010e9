// Pixel distances between two plane sets of n one-word rows (plane 0 the pixels, 1 the
// reliability plane, 2 and 3 the neighbourhood planes). Both stop counting once the running
// count passes the caller's bound: the search only uses a distance within its current limit.
#pragma once

#include <cstdint>

// Differences where both reliability planes are set, over rows 0 .. n-2 after a one-pixel
// displacement (only the signs of the shifts matter: a positive row shift reads the sample from
// its second row, a positive column shift moves the prototype one column right; negative shifts
// do the same to the other operand). Stops once the count reaches the bound.
int nnbmpdis(const uint32_t* sample, const uint32_t* proto, int n, int width, int rowShift, int columnShift, int bound,
             int* distance);
// Differences where the neighbourhood planes of the two sides agree crosswise, over rows
// 0 .. n-3; stops once the count exceeds the bound. Needs four-plane sets.
int nnbmpdi23(const uint32_t* sample, const uint32_t* proto, int n, int width, int bound, int* distance);
