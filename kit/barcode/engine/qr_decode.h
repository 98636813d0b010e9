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
// 4 * version + 17. `version` 0 means: read it from the symbol. `whole`, when given, is called
// once the format and version information have read, before every module is asked for: a
// sampler may then read them all at once.
bool qr_decode_matrix(int side, const std::function<bool(int, int)>& module, QrDecoded& out,
                      const std::function<void()>& whole = {});

// Parses the data codewords of a symbol (bit stream, segments) into text units; false on a
// data error (buffer overflow, a bad ECI designator, a payload past the data codewords).
bool qr_parse_segments(const std::vector<int>& data, int version, QrDecoded& out, int model = 2);
// Copies n bits from bit position pos of the stream (one codeword of 8 bits per entry) into
// out, most significant first, a partial last byte right-aligned; returns pos + n. Bits past
// the stream read as 0.
int dtct_qr_vector_get(const std::vector<int>& stream, int pos, int* out, int n);

// A format word's model (2, 1 or -1 when neither format mask gives a codeword), mask and
// level code (1 L, 0 M, 3 Q, 2 H), -1 each when it does not decode.
struct QrFormatInfo {
    int model = -1, mask = -1, level = -1;
};
QrFormatInfo qr_format_info(int raw);
// The grid's values from its two copies.
QrFormatInfo qr_combine_grid_format(const QrFormatInfo& copy0, const QrFormatInfo& copy1);
// The symbol's values from the grid (its copies and their combination; all -1 without a grid)
// and the two run-based copies.
QrFormatInfo qr_combine_format(const QrFormatInfo grid_copy[2], const QrFormatInfo& grid, const QrFormatInfo run[2]);
// The version from the estimate and the two decoded version words (-1 when invalid): word 2's
// when word 3 agrees or is invalid, else the estimate.
int qr_combine_version(int estimate, int word2, int word3);

// Unicode of a Shift_JIS (code page 932) code, 0 when unmapped.
uint32_t dtct_dbcs2uni(int codepage, int code);

} // namespace qbc
