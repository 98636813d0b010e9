// QR symbol layout: function patterns, block groups, the data mask and the placement of the
// codewords, read back into block-by-block data and error correction arrays.
#include "gf.h"
#include "qr_decode.h"
#include "qr_reader.h"

#include <algorithm>

namespace qbc {

int qr_parameter_sets(int version, int level, QrParameterSet out[2])
{
    if (version < 1 || version > 40 || level < 0 || level > 3)
        return 0;
    const QrBlocks& b = qr_blocks(version, level);
    const int total = qr_total_codewords(version);
    const int ec = b.ec_per_block;
    // Correction capacity: half the error correction codewords, less the misdecode protection
    // codewords of the smallest symbols.
    int protect = 0;
    if (version == 1)
        protect = level == 0 ? 3 : level == 1 ? 2 : 1;
    else if ((version == 2 || version == 3) && level == 0)
        protect = 4 - version;
    const int r = (ec - protect) / 2;
    const int total_ec = ec * (b.count1 + b.count2);
    int n = 0;
    out[n++] = {version, total, level, total_ec, b.count1, b.data1 + ec, b.data1, r};
    if (b.count2 > 0)
        out[n++] = {version, total, level, total_ec, b.count2, b.data2 + ec, b.data2, r};
    return n;
}

// Model 1 block rows known for certain: version 1 has the capacities of Model 2's version 1,
// and the rows (212, 170, 21) of 7-L and 6 x (101, 35, 33) of 14-H. A version and level
// without a row is not read: a symbol parsed without error correction would give misreads.
struct Model1Row {
    int version, level, blocks, c, k, r;
};
constexpr Model1Row kModel1Rows[] = {
    {1, 0, 1, 26, 19, 2}, {1, 1, 1, 26, 16, 4}, {1, 2, 1, 26, 13, 6}, {1, 3, 1, 26, 9, 8},
    {2, 1, 1, 46, 30, 8},
    {7, 0, 1, 212, 170, 21}, {14, 3, 6, 101, 35, 33},
};
constexpr int kModel1Codewords[14] = {26, 46, 72, 100, 134, 170, 212, 256, 306, 358, 416, 476, 540, 610};

int qr_parameter_sets_model1(int version, int level, QrParameterSet out[2])
{
    if (version < 1 || version > 14 || level < 0 || level > 3)
        return 0;
    for (const Model1Row& row : kModel1Rows)
        if (row.version == version && row.level == level) {
            out[0] = {version, kModel1Codewords[version - 1], level, row.blocks * (row.c - row.k), row.blocks, row.c,
                      row.k, row.r};
            return 1;
        }
    return 0;
}

namespace
{

// Marks the modules of rows r0..r1 and columns c0..c1 (clipped to the symbol) with `letter`.
void fill_modules(std::vector<int32_t>& f, int n, int r0, int r1, int c0, int c1, int32_t letter)
{
    for (int r = std::max(r0, 0); r <= std::min(r1, n - 1); ++r)
        for (int c = std::max(c0, 0); c <= std::min(c1, n - 1); ++c)
            f[size_t(r) * size_t(n) + size_t(c)] = letter;
}

// The function map of an n x n symbol cleared, with what both models share: the timing
// patterns ('C') and the three finder patterns with their separators and format areas ('P').
void start_function_map(std::vector<int32_t>& f, int n)
{
    f.assign(size_t(n) * size_t(n), 0);
    fill_modules(f, n, 6, 6, 0, n - 1, 'C');
    fill_modules(f, n, 0, n - 1, 6, 6, 'C');
    fill_modules(f, n, 0, 8, 0, 8, 'P');
    fill_modules(f, n, 0, 8, n - 8, n - 1, 'P');
    fill_modules(f, n, n - 8, n - 1, 0, 8, 'P');
}

} // namespace

void qr_function_map_model1(int version, std::vector<int32_t>& f)
{
    const int n = 4 * version + 17;
    const auto set
        = [&](int r0, int r1, int c0, int c1, int32_t letter) { fill_modules(f, n, r0, r1, c0, c1, letter); };
    start_function_map(f, n);
    // Extension patterns: the bottom-right corner, then groups of four along the right and
    // bottom edges every 8 modules.
    set(n - 2, n - 1, n - 2, n - 1, 'e');
    set(n - 1, n - 1, n - 1, n - 1, 'E');
    if (version >= 2) {
        const int first = version % 2 == 0 ? 13 : 17;
        for (int g = 0; g < version / 2; ++g) {
            const int at = first + 8 * g;
            set(at, at + 3, n - 1, n - 1, 'E');
            set(at, at + 3, n - 2, n - 2, 'e');
            set(n - 1, n - 1, at, at + 3, 'E');
            set(n - 2, n - 2, at, at + 3, 'e');
        }
    }
}

void qr_function_map(int version, std::vector<int32_t>& f)
{
    const int n = 4 * version + 17;
    const auto set
        = [&](int r0, int r1, int c0, int c1, int32_t letter) { fill_modules(f, n, r0, r1, c0, c1, letter); };
    start_function_map(f, n);
    const std::vector<int> centres = qr_alignment_centres(version);
    const size_t k = centres.size();
    for (size_t i = 0; i < k; ++i)
        for (size_t j = 0; j < k; ++j) {
            if ((i == 0 && j == 0) || (i == 0 && j == k - 1) || (i == k - 1 && j == 0))
                continue;
            set(centres[i] - 2, centres[i] + 2, centres[j] - 2, centres[j] + 2, 'A');
        }
    if (version >= 7) {
        set(0, 5, n - 11, n - 9, 'V');
        set(n - 11, n - 9, 0, 5, 'V');
    }
}

bool qr_mask_bit(int mask, int i, int j)
{
    switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

namespace {

// Model 1 placement: codeword 0 (four bits) in the two right columns above the corner, then
// the two right columns upward, the next two upward, groups of four columns upward two rows a
// codeword, and the left column pairs; each part counts its bits anew.
void read_model1(const std::vector<int32_t>& m, std::vector<int32_t>& fmap, int n, std::vector<int>& codewords)
{
    auto dark = [&](int row, int col) { return m[size_t(row) * size_t(n) + size_t(col)] > 0; };
    auto data = [&](int row, int col) { return fmap[size_t(row) * size_t(n) + size_t(col)] < 8; };
    int current = 0, bits = 0;
    auto take = [&](int row, int col) {
        current = (current << 1) | dark(row, col);
        ++bits;
    };
    // 1. Codeword 0: rows n-3 and n-4, columns n-1 then n-2.
    for (int row = n - 3; row >= n - 4; --row)
        for (int col : {n - 1, n - 2})
            if (data(row, col))
                take(row, col);
    codewords.push_back(current & 0x0F);
    // 2. and 3. Two-column strips upward to row 9; a row whose right module is no data is
    // skipped whole.
    auto strip = [&](int right, int from) {
        current = bits = 0;
        for (int row = from; row >= 9; --row) {
            if (!data(row, right))
                continue;
            for (int col : {right, right - 1}) {
                if (!data(row, col))
                    continue;
                take(row, col);
                if (bits == 8) {
                    codewords.push_back(current);
                    current = bits = 0;
                }
            }
        }
    };
    strip(n - 1, n - 5);
    strip(n - 3, n - 1);
    // 4. Groups of four columns, from (n-5 .. n-8) down to (12 .. 9), bottom row to top, each
    // row right to left; a codeword ends only at the end of a row.
    for (int right = n - 5; right - 3 >= 9; right -= 4) {
        current = bits = 0;
        for (int row = n - 1; row >= 0; --row) {
            for (int col = right; col >= right - 3; --col)
                if (data(row, col))
                    take(row, col);
            if (bits == 8) {
                codewords.push_back(current);
                current = bits = 0;
            } else if (bits > 8) {
                current = bits = 0; // no codeword spans rows this way: the part is lost
            }
        }
    }
    // 5. Column pairs left of the upper-left finder's column 9.
    for (int right : {8, 5, 3, 1}) {
        current = bits = 0;
        for (int row = n - 1; row >= 0; --row)
            for (int col : {right, right - 1}) {
                if (!data(row, col))
                    continue;
                take(row, col);
                if (bits == 8) {
                    codewords.push_back(current);
                    current = bits = 0;
                }
            }
    }
}

// The modules as bits (dark 1), unmasked outside the finder corners and the timing lines.
void unmask(std::vector<int32_t>& m, int n, int mask)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if ((i <= 8 && j <= 8) || (i <= 8 && j >= n - 8) || (i >= n - 8 && j <= 8) || i == 6 || j == 6)
                continue;
            int32_t& v = m[size_t(i) * size_t(n) + size_t(j)];
            v = (v > 0) ^ qr_mask_bit(mask, i, j);
        }
}

// The side of a `version` symbol whose modules `m` holds, read with parameter sets found
// (`groups` of them) and one of the eight mask patterns; 0 where any of them is missing.
int symbol_side(const std::vector<int32_t>& m, int version, int groups, int mask)
{
    constexpr int kMaskPatterns = 8;
    const int n = 4 * version + 17;
    if (groups == 0 || mask < 0 || mask >= kMaskPatterns || m.size() != size_t(n) * size_t(n))
        return 0;
    return n;
}

} // namespace

bool qr_extract_codewords_model1(std::vector<int32_t>& m, int version, int level, int mask, QrCodewords& out)
{
    out.groups = qr_parameter_sets_model1(version, level, out.sets);
    const int n = symbol_side(m, version, out.groups, mask);
    if (n == 0)
        return false;
    unmask(m, n, mask);
    std::vector<int32_t> fmap;
    qr_function_map_model1(version, fmap);
    std::vector<int> codewords;
    read_model1(m, fmap, n, codewords);
    const QrParameterSet& p = out.sets[0];
    const size_t k = size_t(p.blocks) * size_t(p.k), e = size_t(p.blocks) * size_t(p.c - p.k);
    if (codewords.size() < k + e)
        return false;
    out.data.assign(codewords.begin(), codewords.begin() + std::ptrdiff_t(k));
    out.ec.assign(codewords.begin() + std::ptrdiff_t(k), codewords.begin() + std::ptrdiff_t(k + e));
    return true;
}

bool qr_extract_codewords(std::vector<int32_t>& m, int version, int level, int mask, QrCodewords& out)
{
    out.groups = qr_parameter_sets(version, level, out.sets);
    const int n = symbol_side(m, version, out.groups, mask);
    if (n == 0)
        return false;
    // De-interleave map: the place of each codeword of the symbol in the block-by-block arrays.
    std::vector<int> blocks_k;
    int ecb = 0;
    for (int g = 0; g < out.groups; ++g)
        for (int b = 0; b < out.sets[g].blocks; ++b)
            blocks_k.push_back(out.sets[g].k), ecb = out.sets[g].c - out.sets[g].k;
    const int nb = int(blocks_k.size());
    std::vector<int> data_at(size_t(nb) + 1, 0);
    for (int b = 0; b < nb; ++b)
        data_at[size_t(b) + 1] = data_at[size_t(b)] + blocks_k[size_t(b)];
    const int kmax = *std::max_element(blocks_k.begin(), blocks_k.end());
    std::vector<int> place;
    place.reserve(size_t(data_at[size_t(nb)] + nb * ecb));
    for (int i = 0; i < kmax; ++i)
        for (int b = 0; b < nb; ++b)
            if (i < blocks_k[size_t(b)])
                place.push_back(data_at[size_t(b)] + i);
    for (int i = 0; i < ecb; ++i)
        for (int b = 0; b < nb; ++b)
            place.push_back(0x10000 + b * ecb + i);
    out.data.assign(size_t(data_at[size_t(nb)]), 0);
    out.ec.assign(size_t(nb * ecb), 0);

    unmask(m, n, mask);

    std::vector<int32_t> fmap;
    qr_function_map(version, fmap);
    int current = 0, bits = 0, index = 0;
    const int count = int(place.size());
    bool up = true;
    for (int col = n - 1; col > 0; col -= 2) {
        if (col == 6)
            --col;
        for (int k = 0; k < n; ++k) {
            const int row = up ? n - 1 - k : k;
            for (int c = 0; c < 2; ++c) {
                const size_t at = size_t(row) * size_t(n) + size_t(col - c);
                if (fmap[at] >= 8)
                    continue;
                fmap[at] = 7 - bits;
                current = (current << 1) | (m[at] > 0);
                if (++bits == 8) {
                    if (index < count) {
                        const int p = place[size_t(index)];
                        if (p >= 0x10000)
                            out.ec[size_t(p - 0x10000)] = current;
                        else
                            out.data[size_t(p)] = current;
                    }
                    ++index;
                    current = bits = 0;
                }
            }
        }
        up = !up;
    }
    return index >= count;
}

bool qr_correct_blocks(QrCodewords& cw, std::vector<int>& data)
{
    data.clear();
    size_t d = 0, e = 0;
    for (int g = 0; g < cw.groups; ++g) {
        const QrParameterSet& s = cw.sets[g];
        const int ecn = s.c - s.k;
        for (int b = 0; b < s.blocks; ++b) {
            if (d + size_t(s.k) > cw.data.size() || e + size_t(ecn) > cw.ec.size())
                return false;
            if (dtct_bch_2(cw.data.data() + d, s.k, cw.ec.data() + e, ecn, s.r).first != 0)
                return false;
            d += size_t(s.k), e += size_t(ecn);
        }
    }
    data.assign(cw.data.begin(), cw.data.begin() + std::ptrdiff_t(d));
    return true;
}

} // namespace qbc
