// Fields of characteristic 2 for the QR format and version words and the QR Reed-Solomon
// blocks, and the PDF417 check codewords over GF(929) (the PDF417 correction itself is do_ecp).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qbc {

// Power table of GF(2^m): T[0] = 0, T[k] = a^(k-1). `poly` is m followed by the m low
// coefficients of the field polynomial (x^m implied). Returns the number of entries written,
// 2^m for a primitive polynomial.
int alg_gen_powers(const int* poly, int* table, int capacity);

// BCH(15,5) of the QR format word (bit i the coefficient of x^i): the word itself when it is
// a codeword, the codeword within three bit errors, -1 when there is none.
int dtct_bch_1(int word);
// BCH(18,6) of the QR version word: the word when it is a codeword, else -1 (no correction).
int dtct_bch_3(int word);

// Corrects one QR block in place: k data codewords, e error correction codewords, correction
// capacity t (errors in fewer than t codewords are corrected). First value 0 on success (the
// arrays then hold the corrected codewords), -1 on failure (the arrays are unchanged); the
// second is the number of codewords corrected.
std::pair<int, int> dtct_bch_2(int* data, int k, int* ec, int e, int t);

// The PDF417 error correction codewords of data (for tests and table generation).
std::vector<int> rs929_encode(const std::vector<int>& data, int ec_count);

} // namespace qbc
