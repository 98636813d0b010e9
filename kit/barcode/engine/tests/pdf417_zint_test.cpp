// PDF417 symbols made by zint: their codeword matrices (from zint's module dump) corrected and
// decoded through every compaction mode and error-correction level, with errors and erasures
// injected; and a few of them read from images through the exported finder.
#include "pdf417.h"
#include "qunebarcode.h"
#include "synth.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qbc;

struct ZintSymbol {
    int rows = 0, columns = 0, level = -1;
    std::vector<int32_t> codewords; // data columns, row-major
};

struct Case {
    const char* name;
    const char* args; // zint arguments besides the symbology and the input
    std::string data; // the input file's bytes
    std::string expected;
    int mode; // a control codeword the symbol must hold (0: none)
};

const std::string kBinary12("\x00\x01\xFE\xFF\x80\x7F\x10\x20\xC3\xA9\x0A\x0D", 12);

const Case kCases[] = {
    {"text_submodes", "--secure=2", "Mixed Case text: a1B2 #$% ;<>@[\\]_`~!{}| end.", "", 0},
    {"text_shifts", "--secure=3", "aBcDeF gh,IJ. kl:MN 99 x(y) Z", "", 0},
    {"byte_924", "--binary --secure=2", kBinary12, "", 924},
    {"byte_901", "--binary --secure=2", std::string("\x01\x02\x03\x04\x05\x06\x07", 7), "", 901},
    {"byte_shift_913", "--binary --secure=2", "abcdefgh\xE9ijklmnop", "", 913},
    {"numeric_902", "--secure=3", "123456789012345678901234567890123456789012345678901", "", 902},
    {"mixed_modes", "--binary --secure=4", "Invoice 2026-12-17: 00123456789012345 total \xA3 42", "", 902},
    {"eci_latin1", "--eci=3 --secure=2", "caf\xC3\xA9 cr\xC3\xA8me", "caf\xE9 cr\xE8me", 927},
    {"macro", "--structapp=1,2 --secure=2", "Part one of two", "", 928},
    {"level0", "--secure=0", "Level zero only detects", "", 0},
    {"level1", "--secure=1", "Level one", "", 0},
    {"level5", "--secure=5", "Level five symbol", "", 0},
    {"level6", "--secure=6", "Level six", "", 0},
    {"level7", "--secure=7", "Level seven", "", 0},
    {"level8", "--secure=8", "Level eight: the largest", "", 0},
};

bool zint_present()
{
    return std::system("command -v zint >/dev/null") == 0;
}

std::filesystem::path temp_dir()
{
    const auto dir = std::filesystem::temp_directory_path() / ("qbc_pdf417_zint_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::string write_input(const std::filesystem::path& dir, const Case& c)
{
    const auto path = dir / (std::string(c.name) + ".in");
    std::ofstream(path, std::ios::binary) << c.data;
    return path.string();
}

// The cluster-indexed pattern table: (cluster index, module widths as digits) -> value.
const std::map<int, int>& pattern_values(int k)
{
    static const auto tables = [] {
        std::vector<std::map<int, int>> t(3);
        const Pdf417Value* v = pdf417values();
        for (int i = 0; i < kPdf417Values; ++i)
            for (int c = 0; c < 3; ++c)
                t[size_t(c)][v[i].pattern[c]] = v[i].value;
        return t;
    }();
    return tables[size_t(k)];
}

int codeword_at(const std::vector<int>& modules, size_t from, int cluster)
{
    int pattern = 0, run = 0, runs = 0;
    for (size_t i = from; i < from + 17; ++i) {
        ++run;
        if (i + 1 == from + 17 || modules[i + 1] != modules[i]) {
            pattern = pattern * 10 + run;
            run = 0;
            ++runs;
        }
    }
    if (runs != 8 || !modules[from])
        return -1;
    const auto& t = pattern_values(cluster);
    const auto it = t.find(pattern);
    return it == t.end() ? -1 : it->second;
}

// The codeword matrix of a symbol from zint's hexadecimal module dump; the data from the file
// `input`, or `input` itself on the command line where segments follow (zint reads them so only).
bool zint_matrix(const std::string& args, const std::string& input, ZintSymbol& s, bool data_inline = false)
{
    const std::string data = data_inline ? " -d '" + input + "'" : " -i '" + input + "'";
    const std::string dump = synth::run("zint -b PDF417 " + args + data + " --dump 2>/dev/null");
    std::istringstream lines(dump);
    std::vector<std::vector<int>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream hex(line);
        std::vector<int> modules;
        for (std::string byte; hex >> byte;) {
            const int v = int(std::strtol(byte.c_str(), nullptr, 16));
            for (int b = 7; b >= 0; --b)
                modules.push_back((v >> b) & 1);
        }
        if (!modules.empty())
            rows.push_back(modules);
    }
    if (rows.empty())
        return false;
    s.rows = int(rows.size());
    s.columns = (int(rows[0].size()) - 1) / 17 - 4;
    if (s.columns < 1)
        return false;
    for (int r = 0; r < s.rows; ++r) {
        const int k = r % 3;
        const auto& m = rows[size_t(r)];
        if (int(m.size()) < 17 * (s.columns + 4) + 1)
            return false;
        const int left = codeword_at(m, 17, k);
        if (left < 0)
            return false;
        if (k == 1) // the left indicator of the second row holds the level
            s.level = (left % 30 - (s.rows - 1) % 3) / 3;
        for (int c = 0; c < s.columns; ++c)
            s.codewords.push_back(codeword_at(m, size_t(34 + 17 * c), k));
    }
    return s.level >= 0 && std::none_of(s.codewords.begin(), s.codewords.end(), [](int v) { return v < 0; });
}

std::string decode(std::vector<int32_t> cw, int level, int* status)
{
    *status = do_ecp(cw.data(), int(cw.size()), level, 0);
    if (*status < 0)
        return {};
    const int D = 1 << (level + 1);
    if (cw[0] > int(cw.size()) - D) {
        *status = -2;
        return {};
    }
    std::vector<uint32_t> chars(kPdf417MaxChars);
    const int n = pdf417_fsm(cw.data(), cw[0], chars.data());
    std::string out;
    for (int i = 0; i < n; ++i)
        out += char(uint8_t(chars[size_t(i)]));
    return out;
}

TEST(Pdf417Zint, EveryCompactionModeAndLevelWithInjectedDamage)
{
    if (!zint_present())
        GTEST_SKIP() << "zint missing";
    const auto dir = temp_dir();
    std::mt19937 rng(417);
    std::vector<bool> levels(9, false);
    for (const Case& c : kCases) {
        ZintSymbol s;
        ASSERT_TRUE(zint_matrix(c.args, write_input(dir, c), s)) << c.name;
        levels[size_t(s.level)] = true;
        if (c.mode) {
            EXPECT_NE(std::find(s.codewords.begin() + 1, s.codewords.begin() + s.codewords[0], c.mode),
                      s.codewords.begin() + s.codewords[0])
                << c.name;
        }
        const std::string expected = c.expected.empty() ? c.data : c.expected;
        int status = 0;
        EXPECT_EQ(decode(s.codewords, s.level, &status), expected) << c.name;
        EXPECT_EQ(status, 0) << c.name;

        const int D = 1 << (s.level + 1);
        const int n = int(s.codewords.size());
        for (int trial = 0; trial < 3; ++trial) {
            // errors and erasures within what the strict rule accepts: e + 2t <= D - 3
            const int budget = std::min(D - 3, n - 1);
            std::vector<int> at(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                at[size_t(i)] = i;
            std::shuffle(at.begin(), at.end(), rng);
            auto cw = s.codewords;
            if (budget > 0) {
                const int e = int(rng() % unsigned(budget + 1));
                const int t = (budget - e) / 2;
                for (int k = 0; k < t; ++k)
                    cw[size_t(at[size_t(k)])] = (cw[size_t(at[size_t(k)])] + 1 + int(rng() % 928)) % 929;
                for (int k = t; k < t + e; ++k)
                    cw[size_t(at[size_t(k)])] = -1;
            } else {
                cw[size_t(at[0])] = -1; // level 0 or 1: one erasure at level 0 is refused
            }
            const std::string got = decode(cw, s.level, &status);
            if (s.level == 0) {
                EXPECT_EQ(status, -1) << c.name;
            } else {
                EXPECT_EQ(status, 0) << c.name << " trial " << trial;
                EXPECT_EQ(got, expected) << c.name << " trial " << trial;
            }
            // as many erasures as check codewords: refused, never "corrected"
            cw = s.codewords;
            for (int k = 0; k < std::min(D, n); ++k)
                cw[size_t(at[size_t(k)])] = -1;
            decode(cw, s.level, &status);
            EXPECT_EQ(status, -1) << c.name;
        }
    }
    for (int l = 0; l <= 8; ++l)
        EXPECT_TRUE(levels[size_t(l)]) << "no symbol at level " << l;
    std::filesystem::remove_all(dir);
}

// Byte and numeric compaction against zint's encoder: every byte count from 1 to 19 and a few
// longer ones (full 924 groups, 901 groups with single-byte tails, the 913 shift), numeric runs
// around the 44-digit group boundary with leading zeros, and the modes mixed with text.
TEST(Pdf417Zint, ByteAndNumericCompactionRoundTrips)
{
    if (!zint_present())
        GTEST_SKIP() << "zint missing";
    const auto dir = temp_dir();
    std::mt19937 rng(153);
    struct RoundTrip {
        std::string name, args, data;
    };
    std::vector<RoundTrip> trips;
    auto bytes = [&](int n) {
        std::string b;
        for (int i = 0; i < n; ++i)
            b += char(0x80 | (rng() & 0x7F)); // above ASCII: no text compaction fits them
        return b;
    };
    auto digits = [&](int n, int zeros) {
        std::string d(size_t(zeros), '0');
        while (int(d.size()) < n)
            d += char('0' + rng() % 10);
        return d;
    };
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 30, 31, 35, 36, 37, 100})
        trips.push_back({"bytes" + std::to_string(n), "--binary --secure=2", bytes(n)});
    for (int n : {13, 14, 15, 29, 43, 44, 45, 46, 88, 89, 90, 133, 200, 301})
        trips.push_back({"digits" + std::to_string(n), "--secure=3", digits(n, n % 3 == 0 ? 5 : 0)});
    trips.push_back({"zeros44", "--secure=3", std::string(44, '0')});
    trips.push_back({"zeros45", "--secure=3", std::string(45, '0')});
    trips.push_back({"nines90", "--secure=3", std::string(90, '9')});
    trips.push_back({"text_digits_text", "--secure=3", "Lot ab-" + digits(31, 3) + " pcs; total=" + digits(17, 0)});
    trips.push_back({"text_bytes_text", "--binary --secure=3", "name: " + bytes(13) + " end" + bytes(1) + "x"});
    trips.push_back({"bytes_digits_bytes", "--binary --secure=4", bytes(7) + digits(50, 2) + bytes(12) + "Tail"});
    trips.push_back({"lower_shift_byte", "--binary --secure=2", "abc" + bytes(1) + "def" + bytes(1) + "GHI"});
    trips.push_back({"punct_then_byte", "--binary --secure=2", "ab;" + bytes(1) + "cd(" + bytes(1) + ")"});
    std::set<int> modes;
    for (const RoundTrip& t : trips) {
        const Case c{t.name.c_str(), t.args.c_str(), t.data, "", 0};
        ZintSymbol s;
        ASSERT_TRUE(zint_matrix(t.args, write_input(dir, c), s)) << t.name;
        std::string held;
        for (int i = 1; i < s.codewords[0]; ++i)
            if (s.codewords[size_t(i)] >= 900) {
                modes.insert(s.codewords[size_t(i)]);
                held.append(" ").append(std::to_string(s.codewords[size_t(i)]));
            }
        int status = 0;
        EXPECT_EQ(decode(s.codewords, s.level, &status), t.data) << t.name << ", mode codewords" << held;
        EXPECT_EQ(status, 0) << t.name;
    }
    for (int mode : {900, 901, 902, 913, 924})
        EXPECT_TRUE(modes.count(mode)) << "no symbol holds " << mode;
    std::filesystem::remove_all(dir);
}

synth::Gray zint_gray(const std::filesystem::path& dir, const std::string& args, const std::string& data);

// What a symbol carries beside its text: ECI designators (one or several, each segment's bytes
// read in its own character set), the reader initialisation flag and macro control blocks
// (segment index, file id, the segment count among the optional fields). The text comes out as
// zint was given it; the flags and blocks add nothing to it and take nothing from it.
TEST(Pdf417Zint, DesignatorsFlagsAndMacroBlocks)
{
    if (!zint_present())
        GTEST_SKIP() << "zint missing";
    const auto dir = temp_dir();
    struct Carried {
        const char* name;
        const char* args; // segment 0's data comes from the input file
        std::string data, expected;
        int mode;         // a codeword the symbol must hold
    };
    const Carried cases[] = {
        {"init", "--init --secure=2", "Reader init text", "Reader init text", 921},
        {"init_lower_digits", "--init --secure=3", "after init: abc 12345678901234", "after init: abc 12345678901234",
         921},
        {"init_bytes", "--init --binary --secure=2", "\xE9t\xE9 \xC0 Paris", "\xC3\xA9t\xC3\xA9 \xC3\x80 Paris", 921},
        {"eci_two", "--eci=9 --seg1=7,\xD0\x96\xD1\x83\xD0\xBA --secure=2", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
         "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\xD0\x96\xD1\x83\xD0\xBA", 927},
        {"eci_three", "--eci=3 --seg1=20,\xE6\x9D\xB1\xE4\xBA\xAC --seg2=3,na\xC3\xAFve --secure=3", "caf\xC3\xA9 ",
         "caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC" "na\xC3\xAFve", 927},
        {"eci_lower_across", "--eci=3 --seg1=4,def\xC5\x82 --secure=2", "abc\xC3\xA9", "abc\xC3\xA9" "def\xC5\x82", 927},
        {"eci_utf16", "--eci=25 --secure=2", "\xCE\xA9mega 12", "\xCE\xA9mega 12", 927},
        {"eci_init", "--init --eci=7 --secure=2", "\xD0\x96\xD1\x83\xD0\xBA", "\xD0\x96\xD1\x83\xD0\xBA", 921},
        {"macro_index", "--structapp=1,3 --secure=2", "first of three", "first of three", 928},
        {"macro_file_id", "--structapp=2,5,123 --secure=2", "second of five", "second of five", 928},
        {"macro_last", "--structapp=4,4,77 --secure=3", "the last one", "the last one", 922},
        {"macro_init_eci", "--structapp=3,9,5 --init --eci=7 --secure=2", "\xD0\x96\xD1\x83\xD0\xBA \xD0\xB8",
         "\xD0\x96\xD1\x83\xD0\xBA \xD0\xB8", 928},
    };
    for (const Carried& c : cases) {
        const Case file{c.name, c.args, c.data, "", 0};
        const bool segments = std::string(c.args).find("--seg") != std::string::npos;
        ZintSymbol s;
        ASSERT_TRUE(zint_matrix(c.args, segments ? c.data : write_input(dir, file), s, segments)) << c.name;
        EXPECT_NE(std::find(s.codewords.begin() + 1, s.codewords.begin() + s.codewords[0], c.mode),
                  s.codewords.begin() + s.codewords[0])
            << c.name << " holds no " << c.mode;
        ASSERT_EQ(do_ecp(s.codewords.data(), int(s.codewords.size()), s.level, 0), 0) << c.name;
        std::vector<uint32_t> chars(kPdf417MaxChars);
        const int n = pdf417_fsm(s.codewords.data(), s.codewords[0], chars.data());
        std::wstring text;
        for (int i = 0; i < n; ++i)
            text += wchar_t(chars[size_t(i)]);
        EXPECT_EQ(common::encode_utf8(text), c.expected) << c.name;
    }
    std::filesystem::remove_all(dir);
}

// A decoder handle of one PDF417 slot at the largest work depth.
find_ha_barcode_handle* pdf417_handle()
{
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
    find_ha_barcode_set_type(h, 0, 17);
    find_ha_barcode_set_work_depth(h, 100);
    return h;
}

// A page of a symbol, padded and turned 180 degrees or not, thresholded and read by the exported
// finder: its text (UTF-8 of the 32-bit characters when the handle's text unit is 2, the bytes
// otherwise) and orientation.
struct FinderRead {
    std::string text;
    int orientation = -1;
};

FinderRead read_through_finder(find_ha_barcode_handle* h, const synth::Gray& g, bool turned)
{
    synth::Gray p = synth::pad(g, 20);
    if (turned)
        p = synth::rotate(p, 180);
    const synth::Bits b = synth::threshold(p);
    find_ha_idescr d;
    d.pixels = const_cast<uint8_t*>(b.bits.data());
    d.width = int16_t(b.width), d.height = int16_t(b.height), d.pitch = int16_t(b.stride);
    FinderRead r;
    uint32_t units[512] = {};
    const int n = find_ha_oriented_pdf417(h, &d, units, 511, 0, &r.orientation);
    if (find_ha_barcode_get_option(h, 1) == 2) {
        std::wstring text;
        for (int i = 0; i < n; ++i)
            text += wchar_t(units[i]);
        r.text = common::encode_utf8(text);
    } else {
        r.text.assign(reinterpret_cast<const char*>(units), size_t(std::max(n, 0)));
    }
    return r;
}

// A few of the same symbols drawn by zint and read by the exported finder, upright and turned.
TEST(Pdf417Zint, ImagesThroughTheFinder)
{
    if (!zint_present())
        GTEST_SKIP() << "zint missing";
    const auto dir = temp_dir();
    find_ha_barcode_handle* h = pdf417_handle();
    for (const char* name : {"text_submodes", "byte_shift_913", "numeric_902", "eci_latin1", "macro"}) {
        const Case& c = *std::find_if(std::begin(kCases), std::end(kCases),
                                      [&](const Case& k) { return std::string(k.name) == name; });
        const std::string bmp = (dir / (std::string(name) + ".bmp")).string();
        const std::string cmd = "zint -b PDF417 " + std::string(c.args) + " -i '" + write_input(dir, c) + "' -o '" +
                                bmp + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
        synth::Gray g;
        ASSERT_TRUE(synth::read_bmp(bmp, g)) << name;
        for (bool turned : {false, true}) {
            const FinderRead r = read_through_finder(h, g, turned);
            EXPECT_EQ(r.text, c.expected.empty() ? c.data : c.expected) << name << " turned " << turned;
            EXPECT_EQ(r.orientation, turned ? 180 : 0) << name;
        }
    }
    find_ha_barcode_handle_destroy(h);
    std::filesystem::remove_all(dir);
}

// Compact PDF417 (no right row indicator, a one-module bar for the stop pattern) through the
// finder, upright and turned: a single column's rows hold the indicator and one codeword only;
// and a cluster-6 row whose last codeword is the stop pattern's first eight widths reads, with
// the end bar, as a stop pattern (the Greek text with ECI 9 in two columns has three such rows).
TEST(Pdf417Zint, CompactSymbolsThroughTheFinder)
{
    if (!zint_present())
        GTEST_SKIP() << "zint missing";
    const auto dir = temp_dir();
    find_ha_barcode_handle* h = pdf417_handle();
    find_ha_barcode_set_option(h, 1, 2); // 32-bit characters: the ECI's Greek comes out whole
    struct Compact {
        const char* args;
        std::string data, expected;
    };
    const Compact cases[] = {
        {"--cols=1", "compact", "compact"},
        {"--cols=1", "a longer compact text 1234", "a longer compact text 1234"},
        {"--cols=2", "two columns here", "two columns here"},
        {"--cols=2 --eci=9", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
        {"--cols=3 --secure=3", "three columns of compact text", "three columns of compact text"},
        {"--cols=4 --secure=4", "four columns, level 4 correction", "four columns, level 4 correction"},
    };
    for (const Compact& c : cases) {
        const synth::Gray g = zint_gray(dir, std::string("-b PDF417COMP --scale=1.5 ") + c.args, c.data);
        for (bool turned : {false, true}) {
            const FinderRead r = read_through_finder(h, g, turned);
            EXPECT_EQ(r.text, c.expected) << c.args << " turned " << turned;
            EXPECT_EQ(r.orientation, turned ? 180 : 0) << c.args;
        }
    }
    find_ha_barcode_handle_destroy(h);
    std::filesystem::remove_all(dir);
}

// Noisy pages at 3 pixels per module (blurred, noised, thresholded as the corpus makes them):
// specks break most scan rows into extra widths, so the row votes alone leave too many cells
// empty or wrong, or they crowd the bar tracker past its limits; the lines cleaned of specks
// read every one of them, upright, turned and slanted.
TEST(Pdf417Zint, NoisyPagesAtThreePixelsPerModule)
{
    if (!zint_present())
        GTEST_SKIP() << "zint missing";
    const auto dir = temp_dir();
    find_ha_barcode_handle* h = pdf417_handle();
    const std::string data = "Hello world, a longer line of text for a wider PDF417 symbol 12345";
    const std::string bmp = (dir / "noisy.bmp").string();
    ASSERT_EQ(std::system(("zint -b PDF417 --scale=1.5 -d '" + data + "' -o '" + bmp + "' >/dev/null 2>&1").c_str()), 0);
    synth::Gray plain;
    ASSERT_TRUE(synth::read_bmp(bmp, plain));
    const synth::Gray g = synth::blur(synth::pad(plain, 40), 0.8);
    for (unsigned seed : {20u, 1020u, 2020u, 21u, 1021u}) {
        for (int degrees : {0, 180, 5}) {
            synth::Gray p = g;
            if (degrees == 5) // slanted: the specks of the larger box crowd the bar tracker
                p = synth::blur(synth::rotate(synth::pad(plain, 40), 5), 0.8);
            synth::noise(p, 0.2, seed);
            if (degrees == 180)
                p = synth::rotate(p, 180);
            const synth::Bits b = synth::threshold(p);
            find_ha_idescr d;
            d.pixels = const_cast<uint8_t*>(b.bits.data());
            d.width = int16_t(b.width), d.height = int16_t(b.height), d.pitch = int16_t(b.stride);
            char text[512] = {};
            int orientation = -1;
            const int n = find_ha_oriented_pdf417(h, &d, text, 511, 0, &orientation);
            EXPECT_EQ(std::string(text, size_t(std::max(n, 0))), data) << "seed " << seed << " turned " << degrees;
            EXPECT_EQ(orientation, degrees == 180 ? 180 : 0) << "seed " << seed;
        }
    }
    find_ha_barcode_handle_destroy(h);
    std::filesystem::remove_all(dir);
}

// ---- the search driver on pages with a PDF417 symbol ----

struct PageRead {
    std::vector<std::pair<int, std::string>> results; // slot, text
    int box_attempts = 0, box_reads = 0, calls = -1;
};

int32_t on_page_result(void* user, const void* text, int32_t length, int32_t slot, int32_t, int32_t, int32_t, int32_t,
                       int32_t)
{
    static_cast<PageRead*>(user)->results.push_back({slot, std::string(static_cast<const char*>(text), size_t(length))});
    return 0;
}

// Searches a page for the given slot types; counts the PDF417 attempts from the engine's trace.
PageRead search_page(const synth::Bits& page, const std::vector<int>& types, const std::filesystem::path& dir)
{
    PageRead r;
    dtct_handle* ctx = dtct_initialize();
    dtct_set_diagnostics_folder(ctx, dir.c_str());
    dtct_set_log_filename(ctx, "search.log");
    dtct_set_option(ctx, 5, 5);
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(int(types.size()));
    for (size_t i = 0; i < types.size(); ++i)
        find_ha_barcode_set_type(h, int(i), types[i]);
    dtct_set_image(ctx, page.bits.data(), page.width, page.height, page.stride, 300);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_page_result));
    dtct_set_handle_barcode_callback(ctx, &r);
    dtct_set_option(ctx, 37, 3);
    dtct_set_option(ctx, 40, 3);
    EXPECT_EQ(dtct_fbc_img_3(ctx, h, nullptr, nullptr), 0);
    find_ha_barcode_handle_destroy(h);
    dtct_destroy_handle(ctx);
    std::ifstream log(dir / "search.log");
    for (std::string line; std::getline(log, line);) {
        if (line == "PDF417 not recognized")
            ++r.box_attempts;
        else if (line.rfind("Found PDF417 barcode code ", 0) == 0)
            ++r.box_attempts, ++r.box_reads;
        else if (line.rfind("# of PDF417 recognition calls is ", 0) == 0)
            r.calls = std::atoi(line.c_str() + 33);
    }
    std::filesystem::remove(dir / "search.log");
    return r;
}

synth::Gray zint_gray(const std::filesystem::path& dir, const std::string& args, const std::string& data)
{
    const std::string bmp = (dir / "symbol.bmp").string();
    synth::Gray g;
    const std::string cmd = "zint " + args + " -d '" + data + "' -o '" + bmp + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !synth::read_bmp(bmp, g))
        ADD_FAILURE() << cmd;
    return g;
}

// Two symbols one above the other on one white page, 60 pixels apart, aligned left.
synth::Gray stacked(const synth::Gray& a, const synth::Gray& b)
{
    synth::Gray o;
    o.w = std::max(a.w, b.w), o.h = a.h + b.h + 60;
    o.v.assign(size_t(o.w) * size_t(o.h), 1.f);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x)
            o.v[size_t(y) * size_t(o.w) + size_t(x)] = y < a.h ? a.at(x, y) : b.at(x, y - a.h - 60);
    return o;
}

// The decoder is called only where it may still find something: not on a box a linear decoder
// read, and the page-wide search not at all once a candidate box gave the PDF417 symbol.
TEST(Pdf417Zint, SearchStopsOnceTheSymbolIsRead)
{
    if (!zint_present())
        GTEST_SKIP() << "zint missing";
    const auto dir = temp_dir();
    const std::string pdf_text = "PDF417 beside Code 128";
    const synth::Gray pdf = zint_gray(dir, "-b PDF417 --scale=1.5", pdf_text);
    const synth::Gray code128 = zint_gray(dir, "-b CODE128 --scale=1.5", "Qune-128/abc");

    // Code 128 alone, both decoders asked: the box it stands in is not given to PDF417.
    PageRead r = search_page(synth::threshold(synth::pad(code128, 40)), {16, 17}, dir);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0], std::make_pair(0, std::string("Qune-128/abc")));
    EXPECT_EQ(r.box_attempts, 0);

    // PDF417 alone: read in its box, no page-wide search after it.
    r = search_page(synth::threshold(synth::pad(pdf, 40)), {17}, dir);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].second, pdf_text);
    EXPECT_EQ(r.box_reads, 1);
    EXPECT_EQ(r.calls, r.box_attempts);

    // Both on one page: each read once, by its own decoder.
    r = search_page(synth::threshold(synth::pad(stacked(code128, pdf), 40)), {16, 17}, dir);
    std::sort(r.results.begin(), r.results.end());
    ASSERT_EQ(r.results.size(), 2u);
    EXPECT_EQ(r.results[0], std::make_pair(0, std::string("Qune-128/abc")));
    EXPECT_EQ(r.results[1], std::make_pair(1, pdf_text));
    EXPECT_EQ(r.calls, r.box_attempts);
    std::filesystem::remove_all(dir);
}

} // namespace
