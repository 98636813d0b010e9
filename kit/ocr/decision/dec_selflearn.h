// The decision's self-learning between its two iterations: how often each prototype of the
// shape library was read as each of its readings (chosen, inside a lexicon word, inside an
// alphabetic lexicon word, inside a number), and the readings confirmed when that evidence is
// unanimous, so that the second iteration takes the blobs of confirmed prototypes as sure. The
// counters live in the shape library and outlive the page; the library is reached through the
// stage table, and without its entries nothing is counted.
#pragma once

#include "vek_page_records.h"

#include <cstdint>

struct stt_al;
class VekError;

// Counts the blobs of word w (those with a prototype and a reading that is not the reject).
int vek_dec_set_cnt(const VekError* error, stt_al* shapes, const WordList& words, int w, const BlobList& blobs);
// Confirms, for every counted prototype, the reading every lexicon match chose (when more than
// one did and all of them in one alphabet), else the digit reading every number chose.
int vek_dec_set_confirmed(const VekError* error, const uint8_t* charset, stt_al* shapes);
// 1 when the readings of the prototype that were chosen are written in one alphabet (or at most
// one was chosen), else 0.
int vek_dec_check_in_same_alphabet(const VekError* error, const uint8_t* charset, stt_al* shapes, int key);
// 1 when the text has no character outside the alphabet (1 Latin, 2 Greek, 3 Cyrillic,
// 4 Hebrew; the stroke read as that alphabet's I), 0 when it has, -1 for another alphabet.
int vek_dec_check_in_charset_alphabet(int alphabet, const uint8_t* charset, const uint16_t* text);
// Sets every prototype's occurrences to 0.
int vek_dec_reset_cnt(const VekError* error, stt_al* shapes);
// The pass between the iterations over the words of the lines given: counting, confirming, and
// every blob's confirmed flag.
int vek_dec_selflearning(const VekError* error, const uint8_t* charset, const LineList& lines, const int* order,
                         int count, const WordList& words, BlobList& blobs, stt_al* shapes);
