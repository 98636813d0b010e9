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

// ---- EAN/UPC ----
// One digit from its four element widths (a left digit starts with a space, a right one with a
// bar): the digit character with its parity (+1 set A or C, -1 set B or mirrored), -1 for no
// digit, or the classifier's negative code.
int upca_digit_any(const int* widths, int right, int* parity);
// One left digit from its three edge-to-edge distances against the module width (unit: module
// width * 256); `before` is the bar before the digit. The digit character with its parity, or kRejected.
int upca_gl_digit_left(const find_ha_bar* before, int* parity, int unit, int guard_bar, int guard_space);
// The shared EAN-13/UPC-A/EAN-8 reader of n (12 or 8) digits: 0 without, 1 with a leading digit
// taken from the parities, kRejected when nothing is read.
int upca_ean_code(const find_ha_bar* bars, int count, int n, char* text, int* text_length, int* angle,
                  find_ha_type_slot* slot);
struct EanEdgeRow {
    int e1, e2, e3; // edge-to-edge module counts
    int digit;
    int flag; // 1 for set B or a mirrored digit
};
extern const EanEdgeRow upca_ean_table_3[16];

// Whether a UPC-E text of six digits and the check digit its parities gave passes the check
// of its UPC-A expansion.
bool upce_text_checks(const char* text);

// ---- Code 39 and Code 93 ----
// Rewrites a Code 39 text for the slot's type (leading plus sign, check character, Full ASCII);
// its new length or kRejected.
int c39_filter_string(char* text, find_ha_type_slot* slot);
int c39_full_ascii(char* text, size_t len);
// Expands the Code 93 shift pairs (shift characters written as a to d) in place.
void c93_filter(char* text, find_ha_type_slot* slot);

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
