// QR symbols from qrencode's module text: every mode, level and version, read back through
// the tables, layout, format and version words, correction and segments, intact and damaged
// (format bits, version bits, whole codewords), and a few damaged symbols through the zone
// reader on a page.
#include "finders.h"
#include "qr_decode.h"
#include "qr_reader.h"
#include "qunebarcode.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

bool have_qrencode()
{
    return std::system("command -v qrencode >/dev/null && command -v iconv >/dev/null") == 0;
}

// A module matrix, row by row, true for dark.
struct Symbol {
    int side = 0;
    std::vector<std::vector<bool>> m;
    bool at(int x, int y) const { return m[size_t(y)][size_t(x)]; }
    void flip(int x, int y) { m[size_t(y)][size_t(x)] = !m[size_t(y)][size_t(x)]; }
};

// `data` goes to the shell as it stands (quote it).
Symbol encode(const std::string& args, const std::string& data)
{
    Symbol s;
    const std::string text = synth::run("qrencode -t ASCII -m 0 " + args + " " + data);
    for (size_t b = 0, e; b < text.size(); b = e + 1) {
        e = text.find('\n', b);
        if (e == std::string::npos)
            e = text.size();
        if (e == b)
            continue;
        std::vector<bool> row;
        for (size_t x = b; x + 1 < e + 1 && x < e; x += 2)
            row.push_back(text[x] == '#');
        s.m.push_back(row);
    }
    s.side = int(s.m.size());
    return s;
}

bool decode(const Symbol& s, qbc::QrDecoded& out)
{
    return qbc::qr_decode_matrix(s.side, [&](int x, int y) { return s.at(x, y); }, out);
}

std::u32string text_of(const qbc::QrDecoded& d)
{
    return std::u32string(d.text.begin(), d.text.end());
}

std::u32string u32(const std::string& ascii)
{
    return std::u32string(ascii.begin(), ascii.end());
}

// Data modules in placement order: codeword i of the symbol is modules 8i .. 8i + 7.
std::vector<std::pair<int, int>> placement(int version)
{
    std::vector<int32_t> f;
    qbc::qr_function_map(version, f);
    const int n = 4 * version + 17;
    std::vector<std::pair<int, int>> order;
    bool up = true;
    for (int col = n - 1; col > 0; col -= 2) {
        if (col == 6)
            --col;
        for (int k = 0; k < n; ++k) {
            const int row = up ? n - 1 - k : k;
            for (int c = 0; c < 2; ++c)
                if (f[size_t(row) * size_t(n) + size_t(col - c)] == 0)
                    order.push_back({col - c, row});
        }
        up = !up;
    }
    return order;
}

// Inverts whole codewords: `per_block` data codewords of every block (the first ones, which
// interleave as block after block).
void damage_codewords(Symbol& s, int level, int per_block, std::mt19937& rng)
{
    const int version = (s.side - 17) / 4;
    const qbc::QrBlocks& b = qbc::qr_blocks(version, level);
    const int blocks = b.count1 + b.count2;
    const auto order = placement(version);
    for (int j = 0; j < per_block; ++j)
        for (int blk = 0; blk < blocks; ++blk) {
            const int cw = j * blocks + blk;
            const int pattern = 1 + int(rng() % 255);
            for (int bit = 0; bit < 8; ++bit)
                if (pattern & (1 << bit))
                    s.flip(order[size_t(8 * cw + bit)].first, order[size_t(8 * cw + bit)].second);
        }
}

// The correction capacity r of the blocks of a version and level.
int capacity(int version, int level)
{
    qbc::QrParameterSet sets[2];
    qbc::qr_parameter_sets(version, level, sets);
    return sets[0].r;
}

TEST(QrVersions, EveryVersionAndLevelFromQrencode)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    const char* levels = "LMQH";
    // every version at one level in turn, and every level of a small, a middle and the largest
    for (int v = 1; v <= 40; ++v)
        for (int l = 0; l < 4; ++l) {
            if (l != v % 4 && v != 1 && v != 7 && v != 40)
                continue;
            const std::string data = "QUNE" + std::to_string(v * 10 + l);
            const Symbol s = encode(std::string("-v ") + std::to_string(v) + " -l " + levels[l], "'" + data + "'");
            ASSERT_EQ(s.side, 4 * v + 17) << "version " << v;
            qbc::QrDecoded out;
            ASSERT_TRUE(decode(s, out)) << "version " << v << " level " << levels[l];
            EXPECT_EQ(text_of(out), u32(data));
        }
}

// Every mode at every level for versions 1 to 10, each with the most damage the blocks
// correct (r - 1 codewords each) and with one codeword more in every block.
TEST(QrVersions, EveryModeAndLevelWithDamagedCodewords)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    struct Mode {
        const char* args;
        std::string data;    // as the shell gets it
        std::u32string text; // as the reader returns it
    };
    const Mode modes[] = {
        {"", "'0123456789'", u32("0123456789")},
        {"", "'QUNE KIT-41 $%*+./:'", u32("QUNE KIT-41 $%*+./:")},
        {"-8", "'bytes: hello'", u32("bytes: hello")},
        {"-k", "\"$(printf %s '漢字テスト' | iconv -t SJIS)\"", U"漢字テスト"},
        // qrencode splits mixed data into numeric, alphanumeric and byte segments
        {"", "'ABC123456789012345abc'", u32("ABC123456789012345abc")},
    };
    const char* levels = "LMQH";
    std::mt19937 rng(41);
    for (int v = 1; v <= 10; ++v)
        for (int l = 0; l < 4; ++l)
            for (const Mode& m : modes) {
                const std::string args = std::string(m.args) + " -v " + std::to_string(v) + " -l " + levels[l];
                const Symbol clean = encode(args, m.data);
                if (clean.side != 4 * v + 17)
                    continue; // too much data for the version at this level
                const int r = capacity(v, l);
                Symbol s = clean;
                damage_codewords(s, l, r - 1, rng);
                qbc::QrDecoded out;
                ASSERT_TRUE(decode(s, out)) << args << " " << m.data << ", " << r - 1 << " codewords a block";
                EXPECT_EQ(text_of(out), m.text) << args << " " << m.data;
                s = clean;
                damage_codewords(s, l, r, rng);
                EXPECT_FALSE(decode(s, out)) << args << " " << m.data << ", " << r << " codewords a block";
            }
}

// Module positions of the two format copies, bit 14 first, and of the two version words.
void format_modules(int n, int copy, std::vector<std::pair<int, int>>& xy)
{
    xy.clear();
    if (copy == 0) {
        for (int x = 0; x <= 5; ++x)
            xy.push_back({x, 8});
        xy.push_back({7, 8}), xy.push_back({8, 8}), xy.push_back({8, 7});
        for (int y = 5; y >= 0; --y)
            xy.push_back({8, y});
    } else {
        for (int y = n - 1; y >= n - 7; --y)
            xy.push_back({8, y});
        for (int x = n - 8; x < n; ++x)
            xy.push_back({x, 8});
    }
}

int raw_format(const Symbol& s, int copy)
{
    std::vector<std::pair<int, int>> xy;
    format_modules(s.side, copy, xy);
    int raw = 0;
    for (const auto& p : xy)
        raw = (raw << 1) | int(s.at(p.first, p.second));
    return raw;
}

TEST(QrVersions, FormatBitsFlippedInEitherCopy)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    std::mt19937 rng(15);
    for (int v : {1, 4, 8}) {
        Symbol clean[3];
        for (int trial = 0; trial < 3; ++trial)
            clean[trial] = encode("-l Q -v " + std::to_string(v), "'FORMAT " + std::to_string(trial) + "'");
        for (int flips0 : {0, 1, 2, 3, 4, 5, 7})
            for (int flips1 : {0, 3, 5})
                for (int trial = 0; trial < 3; ++trial) {
                    const std::string data = "FORMAT " + std::to_string(trial);
                    Symbol s = clean[trial];
                    const qbc::QrFormatInfo truth = qbc::qr_format_info(raw_format(s, 0));
                    ASSERT_EQ(truth.model, 2);
                    ASSERT_EQ(truth.level, 3); // Q
                    std::vector<std::pair<int, int>> xy;
                    for (int copy = 0; copy < 2; ++copy) {
                        format_modules(s.side, copy, xy);
                        std::shuffle(xy.begin(), xy.end(), rng);
                        for (int k = 0; k < (copy ? flips1 : flips0); ++k)
                            s.flip(xy[size_t(k)].first, xy[size_t(k)].second);
                    }
                    const qbc::QrFormatInfo f0 = qbc::qr_format_info(raw_format(s, 0));
                    const qbc::QrFormatInfo f1 = qbc::qr_format_info(raw_format(s, 1));
                    // Up to three flipped bits a copy come back exactly.
                    if (flips0 <= 3) {
                        EXPECT_EQ(f0.mask, truth.mask) << flips0;
                    }
                    if (flips1 <= 3) {
                        EXPECT_EQ(f1.mask, truth.mask) << flips1;
                    }
                    // The copy beside the apex wins; the other serves when it does not decode.
                    // Copies that decode to different models leave none (there is no grid).
                    const bool right0 = f0.mask == truth.mask && f0.level == truth.level;
                    const bool right1 = f1.mask == truth.mask && f1.level == truth.level;
                    const bool model = f0.model == 2 ? f1.model != 1 : f0.model < 0 && f1.model == 2;
                    const bool expected = model && (right0 || (f0.mask < 0 && right1));
                    qbc::QrDecoded out;
                    const bool ok = decode(s, out);
                    EXPECT_EQ(ok, expected) << "version " << v << " flips " << flips0 << "/" << flips1;
                    if (ok) {
                        EXPECT_EQ(text_of(out), u32(data)); // never a wrong text
                    }
                }
    }
}

TEST(QrVersions, VersionWordsAreNotCorrected)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    for (int v : {7, 9, 14}) {
        const Symbol clean = encode("-l M -v " + std::to_string(v), "'VERSION'");
        const int n = clean.side;
        // version word 2 beside the upper-right finder: bit i at row i / 3, column n - 11 + i % 3
        int w2 = 0, w3 = 0;
        for (int i = 17; i >= 0; --i) {
            w2 |= int(clean.at(n - 11 + i % 3, i / 3)) << i;
            w3 |= int(clean.at(i / 3, n - 11 + i % 3)) << i;
        }
        EXPECT_EQ(qbc::qr_decode_version(w2), v);
        EXPECT_EQ(qbc::qr_decode_version(w3), v);
        for (int bit = 0; bit < 18; ++bit)
            EXPECT_EQ(qbc::qr_decode_version(w2 ^ (1 << bit)), -1) << "version " << v << " bit " << bit;
        // One word damaged: the other and the side agree and the symbol reads.
        for (int word : {2, 3}) {
            Symbol s = clean;
            if (word == 2)
                s.flip(n - 10, 2);
            else
                s.flip(2, n - 10);
            qbc::QrDecoded out;
            ASSERT_TRUE(decode(s, out)) << "version " << v << " word " << word;
            EXPECT_EQ(text_of(out), u32("VERSION"));
        }
    }
}

// Symbols drawn on a page, damaged, turned or blurred and noised, read by the zone reader.
TEST(QrVersions, DamagedSlantedAndNoisySymbolsOnAPage)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    struct Case {
        const char* args;
        const char* data;
        int ppm;
        int format_flips; // in the copy beside the apex
        bool codewords;   // r - 1 damaged codewords a block
        double degrees, blur, noise;
        unsigned seed;
    };
    const Case cases[] = {
        {"-v 2 -l M", "PAGE ONE", 4, 2, true, 0, 0, 0, 0},
        {"-v 5 -l Q", "PAGE TWO, TWO GROUPS", 3, 3, true, 0, 0, 0, 0},
        {"-v 8 -l H", "page three", 5, 1, true, 0, 0, 0, 0},
        {"-v 10 -l L", "0123456789012345678901234567890123456789", 3, 0, true, 0, 0, 0, 0},
        // turned: the corner opposite the apex lies outside the three finders' box
        {"-l L", "31415926535897932384", 4, 0, false, 10, 0, 0, 0},
        {"-l L", "31415926535897932384", 3, 0, false, -10, 0, 0, 0},
        // blur and noise break rows of a finder and move its centre by a pixel
        {"-l Q", "bytes: hello, world", 3, 0, false, 0, 0.8, 0.2, 1909},
        {"-l M", "QUNE KIT-41 $%*+./:", 3, 0, false, 0, 0.8, 0.2, 1809},
        {"-l L", "31415926535897932384", 2, 0, false, 0, 0.6, 0.15, 1710},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        Symbol s = encode(c.args, std::string("'") + c.data + "'");
        std::vector<std::pair<int, int>> xy;
        format_modules(s.side, 0, xy);
        for (int k = 0; k < c.format_flips; ++k)
            s.flip(xy[size_t(3 * k + 1)].first, xy[size_t(3 * k + 1)].second);
        const int version = (s.side - 17) / 4;
        const int level = int(std::string("LMQH").find(c.args[std::string(c.args).size() - 1]));
        if (c.codewords)
            damage_codewords(s, level, capacity(version, level) - 1, rng);
        std::string text;
        for (int y = -4; y < s.side + 4; ++y) {
            for (int x = -4; x < s.side + 4; ++x)
                text += (x >= 0 && y >= 0 && x < s.side && y < s.side && s.at(x, y)) ? "##" : "  ";
            text += "\n";
        }
        synth::Gray g;
        ASSERT_TRUE(synth::read_qr_ascii(text, c.ppm, g));
        g = synth::degrade(g, c.degrees, c.blur, c.noise, c.seed);
        const synth::Bits b = synth::threshold(g);
        dtct_handle* ctx = dtct_initialize();
        dtct_set_image(ctx, b.bits.data(), b.width, b.height, b.stride, 300);
        const int e = qbc::new_entry(ctx, 4);
        qbc::set_zone(ctx, e, b.width / 2, b.height / 2, b.width, b.height);
        qbc::find_qr_codes(ctx, qbc::entry_at(ctx, e));
        const qbc::ZoneResultBlock* blk = qbc::entry_at(ctx, e)->results;
        EXPECT_EQ(blk->used, 1) << c.args << " " << c.data << " " << c.degrees << " " << c.seed;
        if (blk->used == 1) {
            EXPECT_EQ(std::string(blk->records[0].text, blk->records[0].text + blk->records[0].text_length), c.data);
        }
        dtct_destroy_handle(ctx);
    }
}

} // namespace
