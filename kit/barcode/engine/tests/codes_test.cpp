// QR error correction, tables and segments, the Kanji table.
#include "gf.h"
#include "qr_decode.h"
#include "qr_reader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// QR error correction codewords of a block (generator roots a^0 .. a^(e-1)).
std::vector<int> rs256_encode(const std::vector<int>& data, int e)
{
    int exp[512], log[256] = {0};
    for (int i = 0, x = 1; i < 255; ++i) {
        exp[i] = exp[i + 255] = x;
        log[x] = i;
        x = (x << 1) ^ ((x & 0x80) ? 0x11D : 0);
    }
    auto mul = [&](int a, int b) { return a && b ? exp[log[a] + log[b]] : 0; };
    std::vector<int> g{1};
    for (int i = 0; i < e; ++i) {
        std::vector<int> n(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            n[j] ^= g[j];
            n[j + 1] ^= mul(g[j], exp[i]);
        }
        g = n;
    }
    std::vector<int> rem(size_t(e), 0);
    for (int d : data) {
        const int f = d ^ rem[0];
        for (int j = 0; j < e - 1; ++j)
            rem[size_t(j)] = rem[size_t(j) + 1] ^ mul(f, g[size_t(j) + 1]);
        rem[size_t(e) - 1] = mul(f, g[size_t(e)]);
    }
    return rem;
}

TEST(GfTables, PowersOfPrimitivePolynomials)
{
    int t[256];
    const int gf16[] = {4, 1, 1, 0, 0};
    ASSERT_EQ(qbc::alg_gen_powers(gf16, t, 256), 16);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[4], 8);
    EXPECT_EQ(t[5], 3); // a^4 = a + 1
    const int gf256[] = {8, 1, 0, 1, 1, 1, 0, 0, 0};
    ASSERT_EQ(qbc::alg_gen_powers(gf256, t, 256), 256);
    EXPECT_EQ(t[9], 0x1D); // a^8 = a^4 + a^3 + a^2 + 1
    // x^4 + 1 is not primitive: x has order 4, so the table closes early
    const int cyclic[] = {4, 1, 0, 0, 0};
    EXPECT_EQ(qbc::alg_gen_powers(cyclic, t, 256), 5);
    EXPECT_EQ(qbc::alg_gen_powers(gf256, t, 10), 10); // capacity bounds the table
}

int format_codeword(int data5)
{
    int r = data5 << 10;
    for (int i = 14; i >= 10; --i)
        if (r & (1 << i))
            r ^= 0x537 << (i - 10);
    return data5 << 10 | r;
}

TEST(Bch, FormatWordsWithinThreeErrorsComeBack)
{
    std::mt19937 rng(15);
    for (int d = 0; d < 32; ++d) {
        const int word = format_codeword(d);
        EXPECT_EQ(qbc::dtct_bch_1(word), word);
        for (int a = 0; a < 15; ++a) {
            EXPECT_EQ(qbc::dtct_bch_1(word ^ 1 << a), word);
            for (int b = a + 1; b < 15; ++b) {
                EXPECT_EQ(qbc::dtct_bch_1(word ^ 1 << a ^ 1 << b), word);
                for (int c = b + 1; c < 15; ++c)
                    ASSERT_EQ(qbc::dtct_bch_1(word ^ 1 << a ^ 1 << b ^ 1 << c), word) << d << " " << a << b << c;
            }
        }
        // Four or more errors: a codeword (maybe another one) or -1, never a non-codeword.
        for (int trial = 0; trial < 200; ++trial) {
            int damaged = word, flips = 4 + int(rng() % 4);
            for (int k = 0; k < flips; ++k)
                damaged ^= 1 << (rng() % 15);
            const int r = qbc::dtct_bch_1(damaged);
            if (r >= 0) {
                EXPECT_EQ(format_codeword(r >> 10), r) << std::hex << damaged;
            }
        }
    }
}

TEST(Bch, FormatModels)
{
    // Level M (code 0), mask 5, both models: the format mask tells them apart.
    const int word = format_codeword(5);
    const qbc::QrFormatInfo m2 = qbc::qr_format_info(word ^ 0x5412);
    EXPECT_EQ(m2.model, 2);
    EXPECT_EQ(m2.mask, 5);
    EXPECT_EQ(m2.level, 0);
    const qbc::QrFormatInfo m1 = qbc::qr_format_info(word ^ 0x2825 ^ 0x40); // one error too
    EXPECT_EQ(m1.model, 1);
    EXPECT_EQ(m1.mask, 5);
    EXPECT_EQ(qbc::qr_decode_format(word ^ 0x2825), -1); // Model 1 is not read
    // A word four or more bits from every format word of either model decodes as neither.
    for (int raw = 0; raw < 1 << 15; ++raw) {
        int nearest = 15;
        for (int d = 0; d < 32; ++d)
            for (int m : {0x5412, 0x2825})
                nearest = std::min(nearest, __builtin_popcount(unsigned(raw ^ format_codeword(d) ^ m)));
        const qbc::QrFormatInfo f = qbc::qr_format_info(raw);
        ASSERT_EQ(f.model < 0, nearest > 3) << std::hex << raw;
    }
}

TEST(Bch, VersionWordsAreCheckedNotCorrected)
{
    int r = 7 << 12;
    for (int i = 17; i >= 12; --i)
        if (r & (1 << i))
            r ^= 0x1F25 << (i - 12);
    EXPECT_EQ(7 << 12 | r, 0x07C94);
    for (int v = 7; v <= 40; ++v) {
        int word = v << 12, rem = word;
        for (int i = 17; i >= 12; --i)
            if (rem & (1 << i))
                rem ^= 0x1F25 << (i - 12);
        word |= rem;
        EXPECT_EQ(qbc::dtct_bch_3(word), word) << v;
        EXPECT_EQ(qbc::qr_decode_version(word), v);
        for (int bit = 0; bit < 18; ++bit)
            EXPECT_EQ(qbc::dtct_bch_3(word ^ 1 << bit), -1) << v << " bit " << bit;
    }
    // Codewords that are no symbol's version word: the all-light word and versions 1-6.
    EXPECT_EQ(qbc::dtct_bch_3(0), 0);
    EXPECT_EQ(qbc::qr_decode_version(0), -1);
    int six = 6 << 12;
    for (int i = 17; i >= 12; --i)
        if (six & (1 << i))
            six ^= 0x1F25 << (i - 12);
    six |= 6 << 12;
    EXPECT_EQ(qbc::dtct_bch_3(six), six);
    EXPECT_EQ(qbc::qr_decode_version(six), -1);
}

TEST(Bch, WhichFormatCopyWins)
{
    using F = qbc::QrFormatInfo;
    const F none;
    const F a{2, 3, 1}, b{2, 6, 0}, m1{1, 3, 1};
    struct Case {
        F grid0, grid1, run0, run1;
        F want;
    };
    const Case cases[] = {
        // without a grid: the copy beside the apex, else the other one
        {none, none, a, b, {2, 3, 1}},
        {none, none, none, b, {2, 6, 0}},
        {none, none, none, none, {-1, -1, -1}},
        // grid copies: copy 1's mask when copy 0 is unreadable, and it beats the runs
        {none, b, a, a, {2, 6, 0}},
        {a, none, b, b, {2, 3, 1}},
        // grid copies that disagree give no grid mask: the runs decide
        {a, b, b, a, {2, 6, 0}},
        // models: runs that disagree take the grid's model
        {a, a, m1, b, {2, 3, 1}},
        // a run copy that does not decode keeps the grid copy's model
        {a, none, none, m1, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        const F grid_copy[2] = {c.grid0, c.grid1};
        const F run[2] = {c.run0, c.run1};
        const bool have_grid = c.grid0.mask >= 0 || c.grid1.mask >= 0;
        const F g = have_grid ? qbc::qr_combine_grid_format(c.grid0, c.grid1) : F{};
        const F s = qbc::qr_combine_format(grid_copy, g, run);
        EXPECT_EQ(s.model, c.want.model) << &c - cases;
        EXPECT_EQ(s.mask, c.want.mask) << &c - cases;
        EXPECT_EQ(s.level, c.want.level) << &c - cases;
    }
    // Version words: word 2 unless word 3 names another version; the estimate otherwise.
    EXPECT_EQ(qbc::qr_combine_version(9, 10, 10), 10);
    EXPECT_EQ(qbc::qr_combine_version(9, 10, -1), 10);
    EXPECT_EQ(qbc::qr_combine_version(9, 10, 11), 9);
    EXPECT_EQ(qbc::qr_combine_version(9, -1, 11), 9);
}

// One block through dtct_bch_2: corrupted codewords at spread positions.
struct RsCase {
    const char* name;
    int k, e, t, errors;
    bool ec_only; // corrupt error correction codewords only
    bool ok;
};

TEST(ReedSolomon, BlockCorrectsFewerThanItsCapacity)
{
    const RsCase cases[] = {
        {"clean 1-M", 16, 10, 4, 0, false, true},
        {"1-M three", 16, 10, 4, 3, false, true},
        {"1-M four", 16, 10, 4, 4, false, false},
        {"1-M five", 16, 10, 4, 5, false, false},
        {"1-L one", 19, 7, 2, 1, false, true},
        {"1-L two", 19, 7, 2, 2, false, false},
        {"1-L three", 19, 7, 2, 3, false, false},
        {"1-M check codewords", 16, 10, 4, 3, true, true},
        {"5-Q eight", 15, 18, 9, 8, false, true},
        {"5-Q nine", 15, 18, 9, 9, false, false},
        {"40-H fourteen", 16, 30, 15, 14, false, true},
        {"40-H fifteen", 16, 30, 15, 15, false, false},
    };
    std::mt19937 rng(162);
    for (const RsCase& c : cases)
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<int> data(size_t(c.k));
            for (int& d : data)
                d = int(rng() % 256);
            std::vector<int> ec = rs256_encode(data, c.e);
            const std::vector<int> good_d = data, good_e = ec;
            std::vector<int> where(size_t(c.ec_only ? c.e : c.k + c.e));
            std::iota(where.begin(), where.end(), c.ec_only ? c.k : 0);
            std::shuffle(where.begin(), where.end(), rng);
            for (int i = 0; i < c.errors; ++i) {
                const int p = where[size_t(i)], x = 1 + int(rng() % 255);
                (p < c.k ? data[size_t(p)] : ec[size_t(p - c.k)]) ^= x;
            }
            const std::vector<int> bad_d = data, bad_e = ec;
            const auto r = qbc::dtct_bch_2(data.data(), c.k, ec.data(), c.e, c.t);
            if (c.ok) {
                ASSERT_EQ(r.first, 0) << c.name;
                EXPECT_EQ(r.second, c.errors) << c.name;
                EXPECT_EQ(data, good_d) << c.name;
                EXPECT_EQ(ec, good_e) << c.name;
            } else {
                // Beyond correction: a failure with the arrays untouched, never a wrong block.
                ASSERT_EQ(r.first, -1) << c.name << " trial " << trial;
                EXPECT_EQ(data, bad_d) << c.name;
                EXPECT_EQ(ec, bad_e) << c.name;
            }
        }
    // No capacity: nothing is tested.
    std::vector<int> d{1, 2, 3}, e{4, 5};
    EXPECT_EQ(qbc::dtct_bch_2(d.data(), 3, e.data(), 2, 0).first, 0);
    EXPECT_EQ(d, (std::vector<int>{1, 2, 3}));
}

TEST(QrTables, BlocksFillEverySymbol)
{
    for (int v = 1; v <= 40; ++v)
        for (int l = 0; l < 4; ++l) {
            const qbc::QrBlocks& b = qbc::qr_blocks(v, l);
            EXPECT_EQ(b.count1 * (b.data1 + b.ec_per_block) + b.count2 * (b.data2 + b.ec_per_block),
                      qbc::qr_total_codewords(v))
                << "version " << v << " level " << l;
        }
    EXPECT_EQ(qbc::qr_total_codewords(1), 26);
    EXPECT_EQ(qbc::qr_alignment_centres(7), (std::vector<int>{6, 22, 38}));
    EXPECT_EQ(qbc::qr_alignment_centres(32), (std::vector<int>{6, 34, 60, 86, 112, 138}));
    EXPECT_EQ(qbc::qr_alignment_centres(40), (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
}

std::vector<int> bits_to_codewords(const std::string& bits)
{
    std::vector<int> cw((bits.size() + 7) / 8 + 1, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            cw[i / 8] |= 0x80 >> (i % 8);
    return cw;
}

std::string bin(int v, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s += ((v >> i) & 1) ? '1' : '0';
    return s;
}

TEST(QrSegments, Modes)
{
    struct Case {
        std::string bits;
        std::vector<uint32_t> text;
        bool ok;
    };
    const Case cases[] = {
        // numeric 01234567: groups 012 and 345, then 67
        {"0001" + bin(8, 10) + bin(12, 10) + bin(345, 10) + bin(67, 7) + "0000",
         {'0', '1', '2', '3', '4', '5', '6', '7'}, true},
        // a group above 999 keeps its last three digits
        {"0001" + bin(3, 10) + bin(1023, 10) + "0000", {'0', '2', '3'}, true},
        // alphanumeric AC-42: (A, C), (-, 4), 2
        {"0010" + bin(5, 9) + bin(10 * 45 + 12, 11) + bin(41 * 45 + 4, 11) + bin(2, 6) + "0000",
         {'A', 'C', '-', '4', '2'}, true},
        {"0010" + bin(1, 9) + bin(45, 6) + "0000", {}, false}, // beyond the 45 characters
        // bytes stay bytes
        {"0100" + bin(2, 8) + bin(0xC3, 8) + bin(0xA9, 8) + "0000", {0xC3, 0xA9}, true},
        // Kanji 0x0000 is 0x8140, 0x1740 is 0xE040
        {"1000" + bin(2, 8) + bin(0, 13) + bin(0x1740, 13) + "0000", {0x3000, 0x6F3E}, true},
        // ECI designators of one, two and three bytes; 111xxxxx is an error
        {"0111" + bin(26, 8) + "0100" + bin(1, 8) + bin('x', 8) + "0000", {'x'}, true},
        {"0111" + bin(0x80 | 0x3F, 8) + bin(0xFF, 8) + "0100" + bin(1, 8) + bin('y', 8) + "0000", {'y'}, true},
        {"0111" + bin(0xC0 | 0x1F, 8) + bin(0xFFFF, 16) + "0100" + bin(1, 8) + bin('z', 8) + "0000", {'z'}, true},
        {"0111" + bin(0xE0, 8) + "0000", {}, false},
        // FNC1 in first position has no payload; in second position an application indicator
        {"0101" + std::string("0100") + bin(1, 8) + bin('g', 8) + "0000", {'g'}, true},
        {"1001" + bin(0x41, 8) + "0100" + bin(1, 8) + bin('h', 8) + "0000", {'h'}, true},
        // an indicator of no mode ends the parse: what follows would be made-up text
        {"1011" + std::string("0100") + bin(1, 8) + bin('u', 8) + "0000", {}, false},
        {"0110" + std::string("0100") + bin(1, 8) + bin('u', 8) + "0000", {}, false},
        {"0111" + bin(3, 8) + "0111" + bin(3, 8) + "0000", {}, false}, // an ECI after an ECI
        // Hanzi (GB 2312 subset): 0x0001 is A1A2, 961 is B0A2
        {"1101" + std::string("0001") + bin(2, 8) + bin(1, 13) + bin(961, 13) + "0000", {0x3001, 0x963F}, true},
        {"1101" + std::string("0010") + bin(1, 8) + bin(1, 13) + "0000", {}, false}, // another subset
        // a count that runs past the data codewords
        {"0100" + bin(200, 8) + bin('a', 8), {}, false},
        {"1000" + bin(30, 8) + bin(0, 13), {}, false},
        // no terminator: the parse stops at the last codeword
        {"0100" + bin(1, 8) + bin('e', 8), {'e'}, true},
    };
    for (const Case& c : cases) {
        qbc::QrDecoded out;
        EXPECT_EQ(qbc::qr_parse_segments(bits_to_codewords(c.bits), 1, out), c.ok) << c.bits;
        if (c.ok) {
            EXPECT_EQ(out.text, c.text) << c.bits;
        }
    }
    // Two structured-append headers: the last one counts.
    qbc::QrDecoded sa;
    ASSERT_TRUE(qbc::qr_parse_segments(bits_to_codewords("0011" + bin(1, 4) + bin(2, 4) + bin(0x5A, 8) + "0011" +
                                                         bin(2, 4) + bin(3, 4) + bin(0x33, 8) + "0000"),
                                       1, sa));
    EXPECT_EQ(sa.append_word, 0x33u | 3u << 8 | 2u << 12 | 2u << 16);
    // Model 1: the first codeword holds four bits; no ECI, no Hanzi.
    qbc::QrDecoded m1;
    ASSERT_TRUE(qbc::qr_parse_segments(bits_to_codewords("1111" + std::string("0100") + bin(1, 8) + bin('m', 8)), 1,
                                       m1, 1));
    EXPECT_EQ(m1.text, (std::vector<uint32_t>{'m'}));
    EXPECT_FALSE(qbc::qr_parse_segments(bits_to_codewords("1111" + std::string("0111") + "0100" + bin(1, 8) + bin('m', 8)),
                                        1, m1, 1));
    EXPECT_FALSE(qbc::qr_parse_segments(bits_to_codewords("1111" + std::string("1101") + "0001" + bin(1, 8) + bin(1, 13)),
                                        1, m1, 1));
}

TEST(QrSegments, BufferHoldsExactly7089Characters)
{
    // Version 40: 14-bit numeric counts, 16-bit byte counts.
    auto numeric = [](int count, std::string& bits) {
        bits += "0001" + bin(count, 14);
        for (int i = 0; i < count / 3; ++i)
            bits += bin(123, 10);
        if (count % 3 == 2)
            bits += bin(45, 7);
        else if (count % 3 == 1)
            bits += bin(6, 4);
    };
    std::string bits;
    numeric(7089, bits);
    qbc::QrDecoded out;
    ASSERT_TRUE(qbc::qr_parse_segments(bits_to_codewords(bits + "0000"), 40, out));
    EXPECT_EQ(out.text.size(), 7089u);
    EXPECT_EQ(out.text[7088], uint32_t('3'));
    bits += "0100" + bin(1, 16) + bin('x', 8);
    EXPECT_FALSE(qbc::qr_parse_segments(bits_to_codewords(bits + "0000"), 40, out));
}

TEST(QrSegments, VectorGet)
{
    const std::vector<int> stream{0xA5, 0x3C, 0xFF};
    int out[3] = {9, 9, 9};
    EXPECT_EQ(qbc::dtct_qr_vector_get(stream, 4, out, 12), 16);
    EXPECT_EQ(out[0], 0x53); // bits 4-11
    EXPECT_EQ(out[1], 0xC);  // bits 12-15, right-aligned
    EXPECT_EQ(qbc::dtct_qr_vector_get(stream, 20, out, 8), 28);
    EXPECT_EQ(out[0], 0xF0); // past the stream: zeros
    out[0] = 7;
    EXPECT_EQ(qbc::dtct_qr_vector_get(stream, 3, out, 0), 3);
    EXPECT_EQ(out[0], 7);
}

TEST(Kanji, CodePage932)
{
    const std::pair<int, uint32_t> cases[] = {{0x8140, 0x3000}, {0x815F, 0xFF3C}, {0x82A0, 0x3042},
                                              {0x889F, 0x4E9C}, {0xFA40, 0x2170}, {0x41, 0x41},
                                              {0xA000, 0},      {0x8100, 0}};
    for (auto [code, uni] : cases)
        EXPECT_EQ(qbc::dtct_dbcs2uni(932, code), uni) << std::hex << code;
    EXPECT_EQ(qbc::dtct_dbcs2uni(936, 0x8140), 0u);
}

} // namespace
