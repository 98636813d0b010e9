// Bidirectional classes and reordering of the engine (one paragraph, no explicit embeddings).
#pragma once

#include <cstdint>

class VekError;

namespace fo_bidi {
// The engine's numbering of the bidirectional classes.
enum Class : int {
    L = 0, R = 1, AL = 2, LRE = 3, LRO = 4, RLE = 5, RLO = 6, PDF = 7,
    EN = 11, ES = 12, ET = 13, AN = 14, CS = 15, NSM = 16, BN = 17,
    B = 21, S = 22, WS = 23, ON = 25,
};
} // namespace fo_bidi

// The class of one 16-bit code.
int vek_fo_bidi_class(uint16_t code);
// Resolves the levels of `count` elements of the given classes and reorders them: order[p] is the
// element at place p. `reversed` non-zero: index count - 1 is the logical start. 0, or -1 (logged)
// when the working copy cannot be had.
int vek_fo_bidi(const VekError* error, int reversed, int level, int count, const int* classes, int* order, int* levels);
// 1 when a code of the text is of class R, AL or AN.
int vek_fo_bidi_rtl(const uint16_t* text);
// The dominant class of a text (AL, R, L, AN, EN, ES, ET, CS, NSM, BN, B, S, WS, ON in that
// priority), -1 for an empty text or one of only explicit formatting codes.
int vek_fo_bidi_type(const uint16_t* text);
double vek_sqrt(double x);
