// The letter heights of a decided line: its x-height and capital height from the blobs whose
// reading has that height (words whose letters look the same in both cases left out), kept only
// when the samples agree, and a digit height when neither is found. With the line's baseline and
// refined skew they are the line parameters of the decision's second iteration and the letter
// height bold detection normalises stroke thickness by.
#pragma once

#include "vek_page_records.h"

#include <cstdint>
#include <vector>

class VekError;

enum DecHeightClass : int { DEC_HEIGHT_SMALL = 1, DEC_HEIGHT_CAPITAL = 2, DEC_HEIGHT_DIGIT = 3 };

struct DecLineHeights {
    int xheight = 0, capheight = 0, digit_height = 0, baseline = 0, skew = 0;
    int reliable = 0; // 1 when the x-height is the height the line's letters tell
};

// 1 when the word's letters could all be their capitals (c, o, s, v, w, x, z and the like, with
// , - . : between them), else 0.
int vek_dec_lowupp_word(const VekError* error, const uint8_t* charset, int w, const WordList& words,
                        const BlobList& blobs);
// The mean height of the line's blobs of small x-height letters in words that are not
// case-ambiguous (0 without samples), and the sample count.
int vek_dec_line_small_xheight(const VekError* error, const LineList& lines, int l, const WordList& words,
                               const BlobList& blobs, const uint8_t* charset, int* count);
// The mean height of the line's capitals (all words) and the sample count.
int vek_dec_line_capital_xheight(const LineList& lines, int l, const WordList& words, const BlobList& blobs,
                                 int* count);
// The mean squared distance of the heights of a class (any other value: every blob) from
// `reference`, over the words that are not case-ambiguous; 0 without samples.
int vek_dec_xheight_var(const VekError* error, const LineList& lines, int l, const WordList& words,
                        const BlobList& blobs, const uint8_t* charset, int heightClass, int reference, int* variance);
// The x-height and capital height kept, and 1 in `reliable` when the x-height is the one to keep.
int vek_dec_line_xheight(const VekError* error, const LineList& lines, int l, const WordList& words,
                         const BlobList& blobs, const uint8_t* charset, int* xheight, int* capheight, int* reliable);
// The mean height of the line's digits when they agree, else 0.
int vek_dec_line_digit_xheight(const LineList& lines, int l, const VekError* error, const uint8_t* charset,
                               const WordList& words, const BlobList& blobs);
// The line parameters: the kept heights, the skew refined from `skew` and the baseline.
DecLineHeights vek_dec_line_parameters(const VekError* error, const LineList& lines, int l, const WordList& words,
                                       const BlobList& blobs, const uint8_t* charset, int skew);
