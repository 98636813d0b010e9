// QR Code Model 2: format and version information, function patterns, masks, codeword
// order, block structure, Reed-Solomon and the data segments.
#include "qr_decode.h"
#include "eci.h"
#include "gf.h"
#include "qr_reader.h"

#include <algorithm>

#include <array>
#include <bit>

namespace qbc {
namespace {

// Blocks per version and level (L, M, Q, H): EC codewords per block, group 1 (count, data),
// group 2 (count, data). The totals are checked against the symbol geometry in the tests.
constexpr QrBlocks kBlocks[40][4] = {
    {{7, 1, 19, 0, 0}, {10, 1, 16, 0, 0}, {13, 1, 13, 0, 0}, {17, 1, 9, 0, 0}},
    {{10, 1, 34, 0, 0}, {16, 1, 28, 0, 0}, {22, 1, 22, 0, 0}, {28, 1, 16, 0, 0}},
    {{15, 1, 55, 0, 0}, {26, 1, 44, 0, 0}, {18, 2, 17, 0, 0}, {22, 2, 13, 0, 0}},
    {{20, 1, 80, 0, 0}, {18, 2, 32, 0, 0}, {26, 2, 24, 0, 0}, {16, 4, 9, 0, 0}},
    {{26, 1, 108, 0, 0}, {24, 2, 43, 0, 0}, {18, 2, 15, 2, 16}, {22, 2, 11, 2, 12}},
    {{18, 2, 68, 0, 0}, {16, 4, 27, 0, 0}, {24, 4, 19, 0, 0}, {28, 4, 15, 0, 0}},
    {{20, 2, 78, 0, 0}, {18, 4, 31, 0, 0}, {18, 2, 14, 4, 15}, {26, 4, 13, 1, 14}},
    {{24, 2, 97, 0, 0}, {22, 2, 38, 2, 39}, {22, 4, 18, 2, 19}, {26, 4, 14, 2, 15}},
    {{30, 2, 116, 0, 0}, {22, 3, 36, 2, 37}, {20, 4, 16, 4, 17}, {24, 4, 12, 4, 13}},
    {{18, 2, 68, 2, 69}, {26, 4, 43, 1, 44}, {24, 6, 19, 2, 20}, {28, 6, 15, 2, 16}},
    {{20, 4, 81, 0, 0}, {30, 1, 50, 4, 51}, {28, 4, 22, 4, 23}, {24, 3, 12, 8, 13}},
    {{24, 2, 92, 2, 93}, {22, 6, 36, 2, 37}, {26, 4, 20, 6, 21}, {28, 7, 14, 4, 15}},
    {{26, 4, 107, 0, 0}, {22, 8, 37, 1, 38}, {24, 8, 20, 4, 21}, {22, 12, 11, 4, 12}},
    {{30, 3, 115, 1, 116}, {24, 4, 40, 5, 41}, {20, 11, 16, 5, 17}, {24, 11, 12, 5, 13}},
    {{22, 5, 87, 1, 88}, {24, 5, 41, 5, 42}, {30, 5, 24, 7, 25}, {24, 11, 12, 7, 13}},
    {{24, 5, 98, 1, 99}, {28, 7, 45, 3, 46}, {24, 15, 19, 2, 20}, {30, 3, 15, 13, 16}},
    {{28, 1, 107, 5, 108}, {28, 10, 46, 1, 47}, {28, 1, 22, 15, 23}, {28, 2, 14, 17, 15}},
    {{30, 5, 120, 1, 121}, {26, 9, 43, 4, 44}, {28, 17, 22, 1, 23}, {28, 2, 14, 19, 15}},
    {{28, 3, 113, 4, 114}, {26, 3, 44, 11, 45}, {26, 17, 21, 4, 22}, {26, 9, 13, 16, 14}},
    {{28, 3, 107, 5, 108}, {26, 3, 41, 13, 42}, {30, 15, 24, 5, 25}, {28, 15, 15, 10, 16}},
    {{28, 4, 116, 4, 117}, {26, 17, 42, 0, 0}, {28, 17, 22, 6, 23}, {30, 19, 16, 6, 17}},
    {{28, 2, 111, 7, 112}, {28, 17, 46, 0, 0}, {30, 7, 24, 16, 25}, {24, 34, 13, 0, 0}},
    {{30, 4, 121, 5, 122}, {28, 4, 47, 14, 48}, {30, 11, 24, 14, 25}, {30, 16, 15, 14, 16}},
    {{30, 6, 117, 4, 118}, {28, 6, 45, 14, 46}, {30, 11, 24, 16, 25}, {30, 30, 16, 2, 17}},
    {{26, 8, 106, 4, 107}, {28, 8, 47, 13, 48}, {30, 7, 24, 22, 25}, {30, 22, 15, 13, 16}},
    {{28, 10, 114, 2, 115}, {28, 19, 46, 4, 47}, {28, 28, 22, 6, 23}, {30, 33, 16, 4, 17}},
    {{30, 8, 122, 4, 123}, {28, 22, 45, 3, 46}, {30, 8, 23, 26, 24}, {30, 12, 15, 28, 16}},
    {{30, 3, 117, 10, 118}, {28, 3, 45, 23, 46}, {30, 4, 24, 31, 25}, {30, 11, 15, 31, 16}},
    {{30, 7, 116, 7, 117}, {28, 21, 45, 7, 46}, {30, 1, 23, 37, 24}, {30, 19, 15, 26, 16}},
    {{30, 5, 115, 10, 116}, {28, 19, 47, 10, 48}, {30, 15, 24, 25, 25}, {30, 23, 15, 25, 16}},
    {{30, 13, 115, 3, 116}, {28, 2, 46, 29, 47}, {30, 42, 24, 1, 25}, {30, 23, 15, 28, 16}},
    {{30, 17, 115, 0, 0}, {28, 10, 46, 23, 47}, {30, 10, 24, 35, 25}, {30, 19, 15, 35, 16}},
    {{30, 17, 115, 1, 116}, {28, 14, 46, 21, 47}, {30, 29, 24, 19, 25}, {30, 11, 15, 46, 16}},
    {{30, 13, 115, 6, 116}, {28, 14, 46, 23, 47}, {30, 44, 24, 7, 25}, {30, 59, 16, 1, 17}},
    {{30, 12, 121, 7, 122}, {28, 12, 47, 26, 48}, {30, 39, 24, 14, 25}, {30, 22, 15, 41, 16}},
    {{30, 6, 121, 14, 122}, {28, 6, 47, 34, 48}, {30, 46, 24, 10, 25}, {30, 2, 15, 64, 16}},
    {{30, 17, 122, 4, 123}, {28, 29, 46, 14, 47}, {30, 49, 24, 10, 25}, {30, 24, 15, 46, 16}},
    {{30, 4, 122, 18, 123}, {28, 13, 46, 32, 47}, {30, 48, 24, 14, 25}, {30, 42, 15, 32, 16}},
    {{30, 20, 117, 4, 118}, {28, 40, 47, 7, 48}, {30, 43, 24, 22, 25}, {30, 10, 15, 67, 16}},
    {{30, 19, 118, 6, 119}, {28, 18, 47, 31, 48}, {30, 34, 24, 34, 25}, {30, 20, 15, 61, 16}}};

} // namespace

const QrBlocks& qr_blocks(int version, int level)
{
    return kBlocks[version - 1][level];
}

int qr_total_codewords(int version)
{
    std::vector<int32_t> f;
    qr_function_map(version, f);
    return int(std::count(f.begin(), f.end(), 0)) / 8;
}

QrFormatInfo qr_format_info(int raw)
{
    QrFormatInfo f;
    int c = dtct_bch_1(raw ^ 0x5412);
    if (c >= 0) {
        f.model = 2;
    } else {
        c = dtct_bch_1(raw ^ 0x2825);
        if (c < 0)
            return f;
        f.model = 1;
    }
    f.mask = (c >> 10) & 7;
    f.level = (c >> 13) & 3;
    return f;
}

int qr_decode_format(int raw)
{
    const QrFormatInfo f = qr_format_info(raw);
    return f.model == 2 ? f.level << 3 | f.mask : -1;
}

int qr_decode_version(int raw)
{
    // Only versions 7 to 40 carry version words: the all-light word (version 0) and the
    // codewords of versions 1-6 are not a symbol's version.
    if (dtct_bch_3(raw) < 0)
        return -1;
    const int v = raw >> 12;
    return v >= 7 && v <= 40 ? v : -1;
}

QrFormatInfo qr_combine_grid_format(const QrFormatInfo& c0, const QrFormatInfo& c1)
{
    QrFormatInfo g;
    if (c0.model == c1.model)
        g.model = c0.model;
    else if (c0.model < 0 || c1.model < 0)
        g.model = std::max(c0.model, c1.model);
    if (c0.mask < 0 || c0.mask == c1.mask)
        g.mask = c1.mask;
    else if (c1.mask < 0)
        g.mask = c0.mask;
    if (c0.level == c1.level)
        g.level = c0.level;
    else if (c0.level < 0 || c1.level < 0)
        g.level = std::max(c0.level, c1.level);
    return g;
}

QrFormatInfo qr_combine_format(const QrFormatInfo grid_copy[2], const QrFormatInfo& grid, const QrFormatInfo run[2])
{
    QrFormatInfo s;
    // A run-based copy that does not decode keeps the model of the same copy in the grid.
    const int m0 = run[0].model >= 0 ? run[0].model : grid_copy[0].model;
    const int m1 = run[1].model >= 0 ? run[1].model : grid_copy[1].model;
    if (m0 == m1)
        s.model = m0 >= 0 ? m0 : grid.model;
    else if (m0 < 0 || m1 < 0)
        s.model = std::max(m0, m1);
    else
        s.model = grid.model;
    // Mask and level: the grid's when it has a mask, else the copy beside the apex, else the
    // other copy. A grid whose copies disagree on the level takes the runs' level.
    const QrFormatInfo& r = run[0].mask >= 0 ? run[0] : run[1];
    if (grid.mask >= 0) {
        s.mask = grid.mask;
        s.level = grid.level >= 0 ? grid.level : r.level;
    } else {
        s.mask = r.mask;
        s.level = r.level;
    }
    return s;
}

int qr_combine_version(int estimate, int word2, int word3)
{
    return word2 >= 1 && (word3 == word2 || word3 < 0) ? word2 : estimate;
}

std::vector<int> qr_alignment_centres(int version)
{
    if (version < 2)
        return {};
    const int num = version / 7 + 2;
    const int step = version == 32 ? 26 : (version * 4 + num * 2 + 1) / (num * 2 - 2) * 2;
    std::vector<int> r(static_cast<size_t>(num));
    r[0] = 6;
    for (int i = num - 1, pos = version * 4 + 10; i >= 1; --i, pos -= step)
        r[size_t(i)] = pos;
    return r;
}

bool qr_decode_matrix(int side, const std::function<bool(int, int)>& m, QrDecoded& out,
                      const std::function<void()>& whole)
{
    if (side < 21 || side > 177 || (side - 17) % 4 != 0)
        return false;
    const int version = (side - 17) / 4;
    // Format information: two copies, the one beside the upper-left finder first.
    int f1 = 0, f2 = 0;
    for (int x = 0; x <= 5; ++x)
        f1 = (f1 << 1) | m(x, 8);
    f1 = (f1 << 1) | m(7, 8);
    f1 = (f1 << 1) | m(8, 8);
    f1 = (f1 << 1) | m(8, 7);
    for (int y = 5; y >= 0; --y)
        f1 = (f1 << 1) | m(8, y);
    for (int y = side - 1; y >= side - 7; --y)
        f2 = (f2 << 1) | m(8, y);
    for (int x = side - 8; x < side; ++x)
        f2 = (f2 << 1) | m(x, 8);
    const QrFormatInfo none[2];
    const QrFormatInfo run[2] = {qr_format_info(f1), qr_format_info(f2)};
    const QrFormatInfo f = qr_combine_format(none, QrFormatInfo{}, run);
    if (f.model < 1 || f.level < 0 || f.mask < 0 || (f.model == 1 && version > 14))
        return false;
    static const int kLevelIndex[4] = {1, 0, 3, 2};
    const int level = kLevelIndex[f.level], mask = f.mask;
    if (f.model == 2 && version >= 7) {
        int v1 = 0, v2 = 0;
        for (int y = 5; y >= 0; --y)
            for (int x = side - 9; x >= side - 11; --x)
                v1 = (v1 << 1) | m(x, y);
        for (int x = 5; x >= 0; --x)
            for (int y = side - 9; y >= side - 11; --y)
                v2 = (v2 << 1) | m(x, y);
        const int v = qr_combine_version(version, qr_decode_version(v1), qr_decode_version(v2));
        if (v != version) {
            out.version = v;
            return false; // the caller resamples with the side the symbol states
        }
    }
    if (whole)
        whole();
    std::vector<int32_t> matrix(size_t(side) * size_t(side));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            matrix[size_t(i) * size_t(side) + size_t(j)] = m(j, i);
    QrCodewords cw;
    std::vector<int> data;
    const bool read = f.model == 1 ? qr_extract_codewords_model1(matrix, version, level, mask, cw)
                                   : qr_extract_codewords(matrix, version, level, mask, cw);
    if (!read || !qr_correct_blocks(cw, data))
        return false;
    out.version = version;
    return qr_parse_segments(data, version, out, f.model);
}

int dtct_qr_vector_get(const std::vector<int>& stream, int pos, int* out, int n)
{
    if (n <= 0)
        return pos;
    const int bytes = (n + 7) / 8;
    std::fill(out, out + bytes, 0);
    const int64_t limit = 8 * int64_t(stream.size());
    // Bits go in from the most significant end; a partial last byte ends right-aligned.
    for (int i = 0; i < n; ++i) {
        const int64_t p = int64_t(pos) + i;
        const int bit = p >= 0 && p < limit ? (stream[size_t(p / 8)] >> (7 - p % 8)) & 1 : 0;
        out[i / 8] = (out[i / 8] << 1) | bit;
    }
    return pos + n;
}

bool qr_parse_segments(const std::vector<int>& data, int version, QrDecoded& out, int model)
{
    const int nbits = 8 * int(data.size());
    // No segment fits into the last codeword of a Model 2 symbol; Model 1's first codeword
    // holds four bits only.
    const int limit = model == 1 ? nbits : 8 * (int(data.size()) - 1);
    int pos = model == 1 ? 4 : 0;
    int field[3];
    auto get = [&](int n) {
        pos = dtct_qr_vector_get(data, pos, field, n);
        int v = 0, left = n;
        for (int i = 0; i < (n + 7) / 8; ++i, left -= 8)
            v = (v << std::min(8, left)) | field[i];
        return v;
    };
    // A payload that runs past the data codewords is an error: its bits do not exist.
    auto fits = [&](int64_t bits) { return pos + bits <= nbits; };
    const int row = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    constexpr int kCount[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
    static const char kAlpha[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    constexpr size_t kMax = 7089;
    auto& t = out.text;
    t.clear();
    out.append_word = 0;
    int eci = -1; // the ECI in force: byte segments are read in its character set
    while (pos < limit) {
        if (model == 2 && get(4) == 7) { // ECI designator of one, two or three bytes
            const int v = get(8);
            if ((v & 0xC0) == 0x80)
                eci = (v & 0x3F) << 8 | get(8);
            else if ((v & 0xE0) == 0xC0)
                eci = (v & 0x1F) << 16 | get(16);
            else if (v & 0x80)
                return false;
            else
                eci = v;
        } else if (model == 2) {
            pos -= 4; // not an ECI: these four bits are the mode
        }
        const int mode = get(4);
        if (mode == 0)
            break;
        if (mode == 1) {
            const int c = get(kCount[row][0]);
            if (t.size() + size_t(c) > kMax || !fits(int64_t(c / 3) * 10 + (c % 3 == 2 ? 7 : c % 3 == 1 ? 4 : 0)))
                return false;
            for (int i = 0; i < c / 3; ++i) {
                const int v = get(10);
                t.push_back(uint32_t('0' + v / 100 % 10)), t.push_back(uint32_t('0' + v / 10 % 10)),
                    t.push_back(uint32_t('0' + v % 10));
            }
            if (c % 3 == 1) {
                t.push_back(uint32_t(0x30 | get(4)));
            } else if (c % 3 == 2) {
                const int v = get(7);
                t.push_back(uint32_t('0' + v / 10)), t.push_back(uint32_t(0x30 | v % 10));
            }
        } else if (mode == 2) {
            const int c = get(kCount[row][1]);
            if (t.size() + size_t(c) > kMax || !fits(int64_t(c / 2) * 11 + (c % 2) * 6))
                return false;
            for (int i = 0; i < c / 2; ++i) {
                const int v = get(11);
                t.push_back(uint32_t(kAlpha[v / 45 % 45])), t.push_back(uint32_t(kAlpha[v % 45]));
            }
            if (c % 2) {
                const int v = get(6);
                if (v >= 45) // outside the table: no valid symbol holds it
                    return false;
                t.push_back(uint32_t(kAlpha[v]));
            }
        } else if (mode == 3) {
            const int position = get(4), total = get(4), parity = get(8);
            out.append_word = uint32_t(parity | total << 8 | position << 12 | model << 16);
        } else if (mode == 4) {
            const int c = get(kCount[row][2]);
            if (t.size() + size_t(c) > kMax || !fits(int64_t(c) * 8))
                return false;
            const size_t first = t.size();
            for (int i = 0; i < c; ++i)
                t.push_back(uint32_t(get(8)));
            if (eci >= 0)
                t.resize(first + size_t(eci_decode(eci, t.data() + first, c)));
        } else if (mode == 8) {
            const int c = get(kCount[row][3]);
            if (t.size() + size_t(c) > kMax || !fits(int64_t(c) * 13))
                return false;
            for (int i = 0; i < c; ++i) {
                const int v = get(13);
                const int code = (v / 0xC0) * 0x100 + v % 0xC0 + (v < 0x1740 ? 0x8140 : 0xC140);
                t.push_back(dtct_dbcs2uni(932, code));
            }
        } else if (mode == 13 && model == 2) {
            // Hanzi (GB 2312) of the Chinese QR standard: 13-bit values as zxing-cpp and
            // Chinese encoders write them; a subset other than GB 2312 is not known.
            if (get(4) != 1)
                return false;
            const int c = get(row == 0 ? 8 : row == 1 ? 10 : 12);
            if (t.size() + size_t(c) > kMax || !fits(int64_t(c) * 13))
                return false;
            const size_t first = t.size();
            for (int i = 0; i < c; ++i) {
                const int v = get(13);
                const int packed = (v / 0x60) << 8 | v % 0x60;
                const int code = packed + (packed < 0xA00 ? 0xA1A1 : 0xA6A1);
                t.push_back(uint32_t(code >> 8 & 0xFF)), t.push_back(uint32_t(code & 0xFF));
            }
            const int n = eci_decode(29, t.data() + first, 2 * c);
            if (c > 0 && n == 2 * c)
                return false; // not GB 2312: the bits are no Hanzi
            t.resize(first + size_t(n));
        } else if (mode == 9) {
            get(8); // FNC1 in second position: its application indicator is no mode
        } else if (mode != 5) {
            // No such mode: the bits are no QR data, and reading on would make up text.
            return false;
        }
    }
    return true;
}

} // namespace qbc
