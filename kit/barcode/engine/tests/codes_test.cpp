// QR error correction, tables and segments, the Kanji table.
#include "gf.h"
#include "qr_decode.h"

#include <gtest/gtest.h>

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

TEST(Gf256, CorrectsUpToHalfTheCheckCodewords)
{
    std::mt19937 rng(256);
    for (int errors : {0, 1, 3, 5, 6}) {
        std::vector<int> block(16);
        for (int& b : block)
            b = int(rng() % 256);
        const auto ec = rs256_encode(block, 10);
        block.insert(block.end(), ec.begin(), ec.end());
        const auto good = block;
        for (int i = 0; i < errors; ++i)
            block[size_t(i * 4)] ^= 1 + int(rng() % 255);
        const bool ok = qbc::rs256_correct(block, 10);
        if (errors <= 5) {
            EXPECT_TRUE(ok) << errors;
            EXPECT_EQ(block, good);
        } else {
            EXPECT_TRUE(!ok || block != good);
        }
    }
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
        {"0001" + bin(8, 10) + bin(12, 10) + bin(345, 10) + bin(67, 7) + "0000",
         {'0', '1', '2', '3', '4', '5', '6', '7'}, true},
        {"0010" + bin(5, 9) + bin(10 * 45 + 12, 11) + bin(41 * 45 + 4, 11) + bin(2, 6) + "0000",
         {'A', 'C', '-', '4', '2'}, true},
        {"0100" + bin(2, 8) + bin(0xC3, 8) + bin(0xA9, 8) + "0000", {0xC3, 0xA9}, true},
        {"1000" + bin(2, 8) + bin(0, 13) + bin(0x1740, 13) + "0000", {0x3000, 0x6F3E}, true},
        {"0111" + bin(26, 8) + "0100" + bin(1, 8) + bin('x', 8) + "0000", {'x'}, true},
        {"0111" + bin(0xE0, 8) + "0000", {}, false},
    };
    for (const Case& c : cases) {
        qbc::QrDecoded out;
        EXPECT_EQ(qbc::qr_parse_segments(bits_to_codewords(c.bits), 1, out), c.ok) << c.bits;
        if (c.ok) {
            EXPECT_EQ(out.text, c.text) << c.bits;
        }
    }
    qbc::QrDecoded sa;
    ASSERT_TRUE(qbc::qr_parse_segments(bits_to_codewords("0011" + bin(1, 4) + bin(2, 4) + bin(0x5A, 8) + "0000"), 1, sa));
    EXPECT_EQ(sa.append_word, 0x5Au | 2u << 8 | 1u << 12 | 2u << 16);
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
