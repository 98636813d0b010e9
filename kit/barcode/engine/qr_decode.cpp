// QR Code Model 2: format and version information, function patterns, masks, codeword
// order, block structure, Reed-Solomon and the data segments.
#include "qr_decode.h"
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

int bch_remainder(int value, int generator, int gen_degree, int data_bits)
{
    int v = value << gen_degree;
    for (int i = data_bits + gen_degree - 1; i >= gen_degree; --i)
        if (v & (1 << i))
            v ^= generator << (i - gen_degree);
    return v;
}

// Format word: level bits and mask; -1 when more than 3 bits differ from every valid word.
int decode_format(int bits)
{
    int best = -1, best_d = 4;
    for (int d = 0; d < 32; ++d) {
        const int word = ((d << 10) | bch_remainder(d, 0x537, 10, 5)) ^ 0x5412;
        const int dist = std::popcount(unsigned(word ^ bits));
        if (dist < best_d)
            best_d = dist, best = d;
    }
    return best;
}

int decode_version(int bits)
{
    int best = -1, best_d = 4;
    for (int v = 7; v <= 40; ++v) {
        const int word = (v << 12) | bch_remainder(v, 0x1F25, 12, 6);
        const int dist = std::popcount(unsigned(word ^ bits));
        if (dist < best_d)
            best_d = dist, best = v;
    }
    return best;
}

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

int qr_decode_format(int raw)
{
    return decode_format(raw);
}

int qr_decode_version(int raw)
{
    return decode_version(raw);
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

bool qr_decode_matrix(int side, const std::function<bool(int, int)>& m, QrDecoded& out)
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
    int format = qr_decode_format(f1);
    if (format < 0)
        format = qr_decode_format(f2);
    if (format < 0)
        return false;
    static const int kLevelIndex[4] = {1, 0, 3, 2};
    const int level = kLevelIndex[(format >> 3) & 3], mask = format & 7;
    if (version >= 7) {
        int v1 = 0, v2 = 0;
        for (int y = 5; y >= 0; --y)
            for (int x = side - 9; x >= side - 11; --x)
                v1 = (v1 << 1) | m(x, y);
        for (int x = 5; x >= 0; --x)
            for (int y = side - 9; y >= side - 11; --y)
                v2 = (v2 << 1) | m(x, y);
        int v = qr_decode_version(v1);
        if (v < 0)
            v = qr_decode_version(v2);
        if (v >= 0 && v != version) {
            out.version = v;
            return false; // the caller resamples with the side the symbol states
        }
    }
    std::vector<int32_t> matrix(size_t(side) * size_t(side));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            matrix[size_t(i) * size_t(side) + size_t(j)] = m(j, i);
    QrCodewords cw;
    std::vector<int> data;
    if (!qr_extract_codewords(matrix, version, level, mask, cw) || !qr_correct_blocks(cw, data))
        return false;
    out.version = version;
    return qr_parse_segments(data, version, out);
}

bool qr_parse_segments(const std::vector<int>& data, int version, QrDecoded& out)
{
    const int limit_bits = 8 * int(data.size());
    int pos = 0;
    auto get = [&](int n) -> int {
        int v = 0;
        for (int i = 0; i < n; ++i, ++pos) {
            const int bit = pos < limit_bits ? (data[size_t(pos / 8)] >> (7 - pos % 8)) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    };
    const int row = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    constexpr int kCount[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
    static const char* kAlpha = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    constexpr size_t kMax = 7089;
    auto& t = out.text;
    t.clear();
    out.append_word = 0;
    while (pos + 4 <= limit_bits) {
        const int mode = get(4);
        if (mode == 0)
            break;
        if (mode == 7) { // ECI designator: its value does not change the bytes
            const int v = get(8);
            if ((v & 0x80) == 0) {
            } else if ((v & 0xC0) == 0x80) {
                get(8);
            } else if ((v & 0xE0) == 0xC0) {
                get(16);
            } else {
                return false;
            }
            continue;
        }
        if (mode == 1) {
            int c = get(kCount[row][0]);
            if (t.size() + size_t(c) > kMax || pos + (c / 3) * 10 > limit_bits)
                return false;
            for (; c >= 3; c -= 3) {
                const int v = get(10);
                if (v > 999)
                    return false;
                t.push_back(uint32_t('0' + v / 100)), t.push_back(uint32_t('0' + v / 10 % 10)),
                    t.push_back(uint32_t('0' + v % 10));
            }
            if (c == 2) {
                const int v = get(7);
                if (v > 99)
                    return false;
                t.push_back(uint32_t('0' + v / 10)), t.push_back(uint32_t('0' + v % 10));
            } else if (c == 1) {
                const int v = get(4);
                if (v > 9)
                    return false;
                t.push_back(uint32_t('0' + v));
            }
        } else if (mode == 2) {
            int c = get(kCount[row][1]);
            if (t.size() + size_t(c) > kMax || pos + (c / 2) * 11 > limit_bits)
                return false;
            for (; c >= 2; c -= 2) {
                const int v = get(11);
                if (v >= 45 * 45)
                    return false;
                t.push_back(uint32_t(kAlpha[v / 45])), t.push_back(uint32_t(kAlpha[v % 45]));
            }
            if (c == 1) {
                const int v = get(6);
                if (v >= 45)
                    return false;
                t.push_back(uint32_t(kAlpha[v]));
            }
        } else if (mode == 3) {
            const int position = get(4), total = get(4), parity = get(8);
            out.append_word = uint32_t(parity | total << 8 | position << 12 | 2 << 16);
        } else if (mode == 4) {
            const int c = get(kCount[row][2]);
            if (t.size() + size_t(c) > kMax || pos + 8 * c > limit_bits)
                return false;
            for (int i = 0; i < c; ++i)
                t.push_back(uint32_t(get(8)));
        } else if (mode == 8) {
            const int c = get(kCount[row][3]);
            if (t.size() + size_t(c) > kMax || pos + 13 * c > limit_bits)
                return false;
            for (int i = 0; i < c; ++i) {
                const int v = get(13);
                int code = (v / 0xC0) * 0x100 + v % 0xC0;
                code += v < 0x1740 ? 0x8140 : 0xC140;
                t.push_back(dtct_dbcs2uni(932, code));
            }
        } else {
            // a mode this reader does not know: the rest cannot be parsed reliably
            return false;
        }
    }
    return true;
}

} // namespace qbc
