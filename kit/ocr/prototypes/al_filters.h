// Small operations on 1-bit character bitmaps in the classifier layout (rows of (width + 31) / 32
// 32-bit words, most significant bit leftmost, 1 black, bits beyond the width 0): tests for
// specks and light shapes, noise rows above and below a character, stroke measures, dilations
// and a closing, halving, cropping, the thinning of bold shapes. Sources and destinations are distinct buffers of the same size unless said otherwise.
#pragma once

#include <cstdint>

// 1 when every group of rows (groups parted by more than `gap` blank rows) holds at most
// `limit` black pixels: the bitmap is specks. Empty bitmaps are specks.
int alfilter(const uint32_t* bitmap, int rows, int width, int gap, int limit);
// Clears rows of noise above and below a character: groups parted from it by `gap` blank rows
// and holding at most (ink rows / divisor) pixels. -1 when no pixel is black.
int alnoises(uint32_t* bitmap, int rows, int width, int gap, int divisor);
// The same below the character only, with a pixel limit, when the rows cleared are few against
// the rows kept. -1 when no pixel is black.
int alnoiseb(uint32_t* bitmap, int rows, int width, int gap, int limit);
// 1 for a light shape: under 12 rows, or at most half its pixels black.
int allight(const uint32_t* bitmap, int rows, int width);
// The boldness class of a bitmap with its margins (interior black pixels per 256 black pixels).
// -1 for 4 rows or fewer or no width.
int albold(const uint32_t* bitmap, int rows, int width, uint8_t* boldness);
// The stroke thickness in quarter pixels: the smaller run through each black pixel, averaged,
// then averaged again without runs over twice the mean. The three byte planes (rows x width) come
// cleared. Always 0.
int althickness(const uint32_t* bitmap, int rows, int width, uint8_t* thickness, uint8_t* pixels, uint8_t* mean,
                uint8_t* vertical, uint8_t* horizontal);
// The black pixels of A also black in B per 256 of the others of A (0 when all are).
int althickn(const uint32_t* a, const uint32_t* b, int rows, int width, int* ratio);
int alblackn(const uint32_t* bitmap, int rows, int width, int* count); // 1
// Black where the pixel, its left or right neighbour or a diagonal one is black.
int alblurre(const uint32_t* source, uint32_t* destination, int rows, int width);
// Black where any pixel of the 3 x 3 neighbourhood is black (by words a row, not by width).
int vek_al_darker(const uint32_t* source, int rows, int words, uint32_t* destination);
// Gaps of up to n pixels between the runs of a row closed (single pixels first made two wide).
int alclosed(const uint32_t* source, uint32_t* destination, int n, int rows, int width);
// Halved with its margins: (width + 1) / 2 columns, two blank rows, (rows + 1) / 2 halved rows
// (from rows 2 and 3 on), two blank rows.
int alscale(const uint32_t* source, int rows, int width, uint32_t* destination);
// Cropped in place to its black columns; left and right out are the columns cut at each side (0
// and 0 when none). -1 when row 0 of the crop holds no black pixel (right out is then the end).
int alredwid(uint32_t* bitmap, int rows, int width, int* left, int* right);
// Bold shapes thinned: the bitmap (followed by a second plane rows + 4 rows further on) whose
// black pixels are mostly also set in that plane loses the ends of long strokes; rows and width
// are updated. The first row of the result (the input when nothing changes).
uint32_t* alighter(uint32_t* bitmap, int* rows, int* width, uint32_t* output);
int alstrip1(const uint32_t* source, int rows, int width, uint32_t* destination);
int alstrip2(const uint32_t* source, int rows, int width, uint32_t* destination);
uint32_t* alstrip3(uint32_t* bitmap, int* rows, int* width);

