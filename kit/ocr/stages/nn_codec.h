// The run-length code of the character bitmaps in OCR dictionary containers: the pixel string of
// a bitmap (rows padded to whole bytes, every row after the first XORed with the row above)
// coded as alternating white and black runs, white first, each run as the ITU-T T.4
// one-dimensional (Modified Huffman) codes of its colour. Bits are read most significant first.
#pragma once

#include <cstdint>
#include <vector>

// One code of the table: its bits (the low `length` bits of `bits`, first bit most significant)
// and the run length it stands for.
struct nn_t4_code {
    uint16_t bits;
    uint8_t length;
    int16_t run;
};

constexpr int NN_T4_WHITE = 0;
constexpr int NN_T4_BLACK = 1;
constexpr int16_t NN_T4_FILL = 32765; // twelve 0 bits, skipped
constexpr int16_t NN_T4_EOL = 32766; // end of line, skipped
constexpr int16_t NN_T4_INVALID = 32767; // no code
constexpr int NN_T4_MAX_TERMINATING = 63;
constexpr int NN_T4_MAX_MAKEUP = 2560;

// The codes of one colour: terminating codes 0..63, the colour's make-up codes 64..1728 and the
// extended make-up codes 1792..2560 shared by both colours.
const std::vector<nn_t4_code>& nn_t4_codes(int colour);

// Decodes *npixels pixels from bit start_bit of the coded bytes (nbits bits available) into out
// from bit out_start_bit (out null: only checks). The number of coded bits used, or -1 for an
// invalid code, too few bits, or runs that do not add up to the pixel count.
int hdec(const uint8_t* coded, int start_bit, int nbits, uint8_t* out, int out_start_bit, const int* npixels);
// Paints n run lengths from bit bit_offset, alternately white (cleared) and black (set).
int arl2bf(uint8_t* out, int bit_offset, const uint16_t* runs, int n);
// The unsigned field of `width` bits starting `shift` bits below the top of a 32-bit word.
inline uint32_t bfextu(uint32_t word, int shift, int width) { return (word << shift) >> (32 - width); }

// A record's coded bitmap to rows of (width + 7) / 8 bytes, the row differencing undone; false
// when the code does not decode to exactly height rows.
bool nn_decode_bitmap(const uint8_t* coded, int length, int width, int height, std::vector<uint8_t>& rows);
