// Symbology decoders bound in the type slots of a decoder handle. Each takes the bars of one
// reading line (start and width of every black bar, in reading order) and returns the text
// length (0 or more) or a negative rejection code.
#pragma once

#include "engine.h"

namespace qbc {

#define QBC_DECODER(name)                                                                                    \
    int name(const find_ha_bar* bars, int count, char* text, int* text_length, int16_t* profile,            \
             int profile_size, int* angle, find_ha_type_slot* slot)

QBC_DECODER(upca_ean12_code);
QBC_DECODER(ean8_code);
QBC_DECODER(upce_code);
QBC_DECODER(msi_code);
QBC_DECODER(codabar_code);
QBC_DECODER(i2of5_code);
QBC_DECODER(c39_code);
QBC_DECODER(c93_code);
QBC_DECODER(ean_128_code);

int c39_decide(char** texts, const int* lengths, find_ha_type_slot** slots);

// The two digits of an Interleaved 2 of 5 pair from the group pattern of its ten elements:
// first digit * 256 + second digit (as characters), or -12.
int i2of5_digit_any(int pattern);
// Group pattern of a row of the Codabar character table (the value var_binomial gives).
int codabar_group_pattern(int row);

// Text buffer size of one decode: every decoder writes at most this many bytes.
constexpr int kDecoderTextSize = 4096;

// Widths of count elements (bar, space, bar, ...) starting at bar `first`.
void element_widths(const find_ha_bar* bars, int count, int first, int elements, int* out);

} // namespace qbc
