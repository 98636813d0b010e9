// Reed-Solomon decoding over GF(256) (QR Code), and the PDF417 check codewords over GF(929)
// (the PDF417 correction itself is do_ecp).
#pragma once

#include <cstdint>
#include <vector>

namespace qbc {

// Corrects a QR block in place: data codewords first, error correction codewords after
// (the first is the highest power). True when the block is (now) a codeword.
bool rs256_correct(std::vector<int>& block, int ec_count);

// The PDF417 error correction codewords of data (for tests and table generation).
std::vector<int> rs929_encode(const std::vector<int>& data, int ec_count);

} // namespace qbc
