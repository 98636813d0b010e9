// Reed-Solomon decoding over GF(256) (QR Code) and over the prime field GF(929) (PDF417).
#pragma once

#include <cstdint>
#include <vector>

namespace qbc {

// Corrects a QR block in place: data codewords first, error correction codewords after
// (the first is the highest power). True when the block is (now) a codeword.
bool rs256_correct(std::vector<int>& block, int ec_count);

// Corrects PDF417 codewords in place (the last ec_count are error correction), with
// known erasure positions. Returns the number of corrections, or -1.
int rs929_correct(std::vector<int>& codewords, int ec_count, const std::vector<int>& erasures);

// The PDF417 error correction codewords of data (for tests and table generation).
std::vector<int> rs929_encode(const std::vector<int>& data, int ec_count);

} // namespace qbc
