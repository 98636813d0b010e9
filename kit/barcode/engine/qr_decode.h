// QR Code symbol decoding from a sampled module matrix.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qbc {

struct QrBlocks {
    int ec_per_block;
    int count1, data1, count2, data2;
};
// The error correction blocks of a version (1-40) and level index (0 L, 1 M, 2 Q, 3 H).
const QrBlocks& qr_blocks(int version, int level);
int qr_total_codewords(int version);
std::vector<int> qr_alignment_centres(int version);

struct QrDecoded {
    std::vector<uint32_t> text;
    uint32_t append_word = 0; // parity | (total - 1) << 8 | position << 12 | model << 16
    int version = 0;
};

// module(x, y) tells whether the module at column x, row y is dark. The matrix side is
// 4 * version + 17. `version` 0 means: read it from the symbol.
bool qr_decode_matrix(int side, const std::function<bool(int, int)>& module, QrDecoded& out);

// Parses the data codewords of a symbol (bit stream, segments) into text units.
bool qr_parse_segments(const std::vector<int>& data, int version, QrDecoded& out);

// Unicode of a Shift_JIS (code page 932) code, 0 when unmapped.
uint32_t dtct_dbcs2uni(int codepage, int code);

} // namespace qbc
