// EAN/UPC, Code 39 and Code 93 decoders fed with bar records made from the symbologies' own
// encodation (module strings of the standards, drawn at a chosen module width, spread or
// mirrored): what each decoder returns, and what it refuses.
#include "decoders.h"
#include "qunebarcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace qbc;

namespace {

using Bars = std::vector<find_ha_bar>;

// Bars of a module string ('1' a bar module) drawn `unit` wide a module; `spread` widens every
// bar on both sides together (ink spread; negative: thinner bars).
Bars draw(const std::string& modules, int unit, int spread = 0)
{
    Bars out;
    const size_t first = modules.find('1');
    for (size_t i = first; i < modules.size();) {
        size_t j = i;
        while (j < modules.size() && modules[j] == modules[i])
            ++j;
        if (modules[i] == '1')
            out.push_back({int32_t(1000 + int(i) * unit - spread / 2), int32_t(int(j - i) * unit + spread)});
        i = j;
    }
    return out;
}

// The same bars read from the other end.
Bars mirror(const Bars& b)
{
    const int end = b.back().start + b.back().width;
    Bars out;
    for (auto it = b.rbegin(); it != b.rend(); ++it)
        out.push_back({end - it->start - it->width + 1000, it->width});
    return out;
}

// A handle of one slot of the type; the decoder is called through the slot.
struct Slot {
    find_ha_barcode_handle* h;
    explicit Slot(int type) : h(find_ha_barcode_handle_new(1)) { find_ha_barcode_set_type(h, 0, type); }
    ~Slot() { find_ha_barcode_handle_destroy(h); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    find_ha_type_slot& s() { return h->slots[0]; }
    struct Read {
        int result = 0, length = -1, angle = -1;
        std::string text;
    };
    Read decode(const Bars& bars, bool reverse = false)
    {
        Read r;
        char text[kDecoderTextSize] = {};
        find_ha_decoder d = reverse ? s().reverse_decoder : s().decoder;
        r.result = d(bars.data(), int(bars.size()), text, &r.length, nullptr, 0, &r.angle, &s());
        r.text = text;
        return r;
    }
};

// ---- EAN/UPC encodation ----

const char* const kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};

std::string set_c(int d)
{
    std::string s = kSetA[d];
    for (char& c : s)
        c = c == '1' ? '0' : '1';
    return s;
}
std::string set_b(int d)
{
    std::string s = set_c(d);
    std::reverse(s.begin(), s.end());
    return s;
}

// Left digits with the given parities (A or B), then right digits of set C.
std::string ean_modules(const std::string& left, const std::string& parities, const std::string& right)
{
    std::string m = "101";
    for (size_t i = 0; i < left.size(); ++i)
        m += parities[i] == 'A' ? kSetA[left[i] - '0'] : set_b(left[i] - '0');
    m += "01010";
    for (char c : right)
        m += set_c(c - '0');
    return m + "101";
}

const char* const kLead[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                               "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};

std::string ean13(const std::string& d13)
{
    return ean_modules(d13.substr(1, 6), kLead[d13[0] - '0'], d13.substr(7, 6));
}
std::string ean8(const std::string& d8)
{
    return ean_modules(d8.substr(0, 4), "AAAA", d8.substr(4, 4));
}

// The check digit completing digits (weights 3, 1, ... from the right).
char ean_check(const std::string& d)
{
    int sum = 0;
    for (size_t i = 0; i < d.size(); ++i)
        sum += (d[d.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return char('0' + (10 - sum % 10) % 10);
}

// UPC-E of number system 0: six digits in the parities of the check digit (E set B, O set A).
std::string upce(const std::string& d6, int check)
{
    static const char* const kParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                            "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};
    std::string m = "101";
    for (int i = 0; i < 6; ++i)
        m += kParity[check][i] == 'O' ? kSetA[d6[size_t(i)] - '0'] : set_b(d6[size_t(i)] - '0');
    return m + "010101";
}

TEST(EanUpc, DigitsFromWidthsInBothHalvesAndBothParities)
{
    // 3 2 1 1 (digit 0 of set A) starting with a space is left 0 at +1; mirrored it is left 0
    // of set B; starting with a bar it is right 0 read forwards, and so on.
    struct Case {
        int w[4];
        int right;
        int digit, parity;
    } cases[] = {
        {{30, 20, 10, 10}, 0, '0', 1},  {{10, 10, 20, 30}, 0, '0', -1}, {{30, 20, 10, 10}, 1, '0', 1},
        {{10, 10, 20, 30}, 1, '0', -1}, {{10, 30, 10, 20}, 0, '7', 1},  {{20, 10, 30, 10}, 0, '7', -1},
        {{20, 20, 20, 10}, 1, '1', 1},  {{40, 10, 10, 10}, 0, '6', -1},
    };
    for (const auto& c : cases) {
        int parity = 0;
        EXPECT_EQ(upca_digit_any(c.w, c.right, &parity), c.digit) << c.w[0] << c.w[1] << c.w[2] << c.w[3];
        EXPECT_EQ(parity, c.parity);
    }
    int parity = 0;
    const int tied[4] = {15, 15, 15, 15}; // 60 / 7: three modules left for four equal residuals
    EXPECT_EQ(upca_digit_any(tied, 0, &parity), -31);
}

TEST(EanUpc, EdgeTableIsSortedAndEveryDigitOfEveryParityIsInIt)
{
    for (int r = 1; r < 16; ++r) {
        const auto& a = upca_ean_table_3[r - 1];
        const auto& b = upca_ean_table_3[r];
        EXPECT_LT(std::make_tuple(a.e1, a.e2, a.e3), std::make_tuple(b.e1, b.e2, b.e3));
    }
    for (int d = 0; d < 10; ++d)
        for (int parity = 0; parity < 2; ++parity) {
            const std::string m = parity ? set_b(d) : std::string(kSetA[d]);
            int w[4] = {}, k = 0;
            for (size_t i = 0; i < 7; ++i) {
                if (i > 0 && m[i] != m[i - 1])
                    ++k;
                ++w[k];
            }
            const int e[3] = {w[0] + w[1], w[1] + w[2], w[2] + w[3]};
            bool found = false;
            for (const auto& row : upca_ean_table_3)
                if (row.e1 == e[0] && row.e2 == e[1] && row.e3 == e[2]) {
                    found = true;
                    EXPECT_EQ(row.flag, parity) << d;
                    // 7 and 8 share the rows of 1 and 2
                    EXPECT_EQ(row.digit, d == 7 ? 1 : d == 8 ? 2 : d) << d;
                }
            EXPECT_TRUE(found) << d << " " << parity;
        }
}

struct EanCase {
    const char* name;
    int type;
    bool global;
    std::string modules;
    int checksum; // -1: the type's default
    int result_sign;
    const char* text;
    int length;
};

TEST(EanUpc, SymbolsInTheirSlotsForwardsAndMirrored)
{
    const std::string ean = "4006381333931";
    const std::string upca = "036000291452";
    const std::string e8 = "96385074";
    std::string bad_ean = ean;
    bad_ean[12] = '2';
    const EanCase cases[] = {
        {"ean13 in type 1", 1, false, ean13(ean), -1, 1, "4006381333931", 13},
        {"ean13 in type 7", 7, false, ean13(ean), -1, -1, "", 0},
        {"upca in type 1", 1, false, ean13("0" + upca), -1, 1, "0036000291452", 13},
        {"upca in type 7, check digit cut", 7, false, ean13("0" + upca), -1, 0, "03600029145", 12},
        {"ean13 check verified and cut", 1, false, ean13(ean), 1, 1, "400638133393", 13},
        {"ean13 wrong check digit", 1, false, ean13(bad_ean), 1, -1, "", 0},
        {"ean13 wrong check digit unchecked", 1, false, ean13(bad_ean), 0, 1, "4006381333932", 13},
        {"ean8", 2, false, ean8(e8), -1, 0, "96385074", 8},
        {"ean8 check cut", 2, false, ean8(e8), 1, 0, "9638507", 8},
        {"ean13 global", 1, true, ean13(ean), -1, 1, "4006381333931", 13},
        {"upca global", 7, true, ean13("0" + upca), -1, 0, "03600029145", 12},
        {"ean8 global", 2, true, ean8(e8), -1, 0, "96385074", 8},
        // the parities ABABBB name no leading digit
        {"ean13 parities ABABBB", 1, false, ean_modules("006381", "ABABBB", "333931"), -1, -1, "", 0},
        // an EAN-8 whose left half holds a set B digit
        {"ean8 with a B digit", 2, false, ean_modules("9638", "AABA", "5074"), -1, -1, "", 0},
    };
    for (const auto& c : cases)
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            Slot slot(c.type);
            find_ha_barcode_set_global(slot.h, c.global);
            if (c.checksum >= 0)
                find_ha_barcode_set_checksum(slot.h, 0, c.checksum, c.checksum);
            const Bars bars = mirrored ? mirror(draw(c.modules, 12)) : draw(c.modules, 12);
            const auto r = slot.decode(bars);
            const std::string what = std::string(c.name) + (mirrored ? " mirrored" : "");
            if (c.result_sign < 0) {
                EXPECT_EQ(r.result, -14) << what;
                continue;
            }
            EXPECT_GE(r.result, 0) << what;
            EXPECT_EQ(r.text, c.text) << what;
            EXPECT_EQ(r.length, c.length) << what;
            EXPECT_EQ(r.angle, mirrored ? 180 : 0) << what;
        }
}

TEST(EanUpc, GlobalModeTellsOneFromSevenAndTwoFromEightByTheirWidths)
{
    // 1, 7, 2 and 8 on both halves and in both parities share their edge distances in pairs;
    // the bar and space widths against the guards' decide, under moderate ink spread too.
    const std::string code = "712817281287";
    const std::string expected = code + ean_check(code);
    for (int spread : {-4, -2, 0, 2, 4})
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            Slot slot(1);
            find_ha_barcode_set_checksum(slot.h, 0, 1, 0);
            find_ha_barcode_set_global(slot.h, 1);
            const Bars bars = draw(ean13(expected), 10, spread);
            const auto r = slot.decode(mirrored ? mirror(bars) : bars);
            EXPECT_EQ(r.result, 13) << spread << " " << mirrored;
            EXPECT_EQ(r.text, expected) << spread << " " << mirrored;
        }
}

TEST(EanUpc, GlobalModeReadsADigitWhoseWidthsAreAmbiguous)
{
    const std::string upca = "036000291452";
    Bars bars = draw(ean13("0" + upca), 10);
    // Left digit 3, a 0 of set A (space 3, bar 2, space 1, bar 1), drawn 3.5 1.5 1 1: two
    // elements tie for the last module, while its edge distances stay 5, 3 and 2.
    find_ha_bar& b = bars[2 + 2 * 3];
    b.start += 5, b.width -= 5;
    Slot slot(7);
    EXPECT_EQ(slot.decode(bars).result, -14);
    find_ha_barcode_set_global(slot.h, 1);
    const auto r = slot.decode(bars);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, "03600029145");
}

TEST(EanUpc, GlobalModeRereadsFromWidthsWhenOneDigitHasNoEdgeRow)
{
    const std::string upca = "036000291452";
    Bars bars = draw(ean13("0" + upca), 10);
    // Left digit 3, a 0 of set A (space 3, bar 2, space 1, bar 1), drawn 3.4 2.6 0.6 0.4: its
    // widths still read 0, but space and bar together are six modules, which no digit has.
    find_ha_bar& b = bars[2 + 2 * 3];
    find_ha_bar& c = bars[3 + 2 * 3];
    b.start += 4, b.width = 26;
    c.start += 6, c.width = 4;
    Slot slot(7);
    find_ha_barcode_set_global(slot.h, 1);
    const auto r = slot.decode(bars);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, "03600029145");
}

TEST(EanUpc, PartialReads)
{
    const std::string ean = "4006381333931", upca = "0036000291452";
    const Bars full = draw(ean13(ean), 12), full_upca = draw(ean13(upca), 12);
    auto first = [](const Bars& b, int n) { return Bars(b.begin(), b.begin() + n); };
    struct Case {
        const char* name;
        int type;
        bool partial, global, mirrored;
        Bars bars;
        int min_length;
        int result;
        const char* text;
    } cases[] = {
        {"29 bars without partial", 1, false, false, false, first(full, 29), 0, -14, ""},
        {"29 bars: twelve digits, complete", 1, true, false, false, first(full, 29), 0, 13, "4006381333931"},
        {"29 bars global", 1, true, true, false, first(full, 29), 0, 13, "4006381333931"},
        {"left half only in type 1", 1, true, false, false, first(full, 13), 0, -14, ""},
        {"left half only in type 7: five digits", 7, true, false, false, first(full_upca, 13), 0, 0, "03600"},
        {"left half global", 7, true, true, false, first(full_upca, 13), 0, 0, "03600"},
        {"past the centre: eight digits", 7, true, false, false, first(full_upca, 21), 0, 0, "03600029"},
        {"ean13 past the centre: leading digit", 1, true, false, false, first(full, 21), 0, 9, "400638133"},
        {"fewer digits than the minimum less one", 7, true, false, false, first(full_upca, 13), 7, -14, ""},
        {"read backwards", 7, true, false, true, mirror(first(full_upca, 21)), 0, -14, ""},
    };
    for (const auto& c : cases) {
        Slot slot(c.type);
        find_ha_barcode_set_partial(slot.h, 0, c.partial);
        find_ha_barcode_set_global(slot.h, c.global);
        find_ha_barcode_set_checksum(slot.h, 0, 0, 0);
        find_ha_barcode_set_lengths(slot.h, 0, c.min_length, -1);
        const auto r = slot.decode(c.bars);
        EXPECT_EQ(r.result, c.result) << c.name;
        if (c.result >= 0) {
            EXPECT_EQ(r.text, c.text) << c.name;
        }
    }
}

TEST(EanUpc, UpcE)
{
    // 425261 with check digit 4 (UPC-A 04252600001 4... as the expansion gives it)
    const std::string d = "425261";
    struct Case {
        const char* name;
        std::string modules;
        int checksum;
        int min_length;
        bool global;
        int result;
        const char* text;
    } cases[] = {
        {"check digit from the parities", upce(d, 4), 0, 0, false, 0, "4252614"},
        {"check verified and cut", upce(d, 4), 1, 0, false, 0, "425261"},
        {"global", upce(d, 4), 1, 0, true, 0, "425261"},
        {"parities of another check digit, unchecked", upce(d, 0), 0, 0, false, 0, "4252610"},
        {"parities of another check digit, checked", upce(d, 0), 1, 0, false, -14, ""},
        {"number system 1 parities", "101" + std::string(kSetA[4]) + kSetA[2] + kSetA[5] + set_b(2) + set_b(6) +
                                         set_b(1) + "010101",
         0, 0, false, -14, ""},
        // the text is seven characters long: a minimum of 7 must not refuse it
        {"minimum length of the whole text", upce(d, 4), 0, 7, false, 0, "4252614"},
    };
    for (const auto& c : cases) {
        Slot slot(8);
        find_ha_barcode_set_checksum(slot.h, 0, c.checksum, c.checksum);
        find_ha_barcode_set_lengths(slot.h, 0, c.min_length, -1);
        find_ha_barcode_set_global(slot.h, c.global);
        const auto r = slot.decode(draw(c.modules, 11));
        EXPECT_EQ(r.result, c.result) << c.name;
        if (c.result >= 0) {
            EXPECT_EQ(r.text, c.text) << c.name;
            EXPECT_EQ(r.length, 7) << c.name;
        }
    }
    // the check digit 0 of EEEOOO: accepted under the check only when the expansion passes
    Slot slot(8);
    find_ha_barcode_set_checksum(slot.h, 0, 0, 0);
    EXPECT_EQ(slot.decode(draw(upce("123450", 0), 10)).text, "1234500");
    find_ha_barcode_set_checksum(slot.h, 0, 1, 0);
    // 0 12 0000 345 check: 3*(0+2+0+0+3+5) + (1+0+0+0+4) = 35 -> check 5, not 0
    EXPECT_EQ(slot.decode(draw(upce("123450", 0), 10)).result, -14);
    EXPECT_EQ(slot.decode(draw(upce("123450", 5), 10)).text, "1234505");
}

// ---- Code 39 ----

const char* const kC39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
const char* const kC39Elements[44] = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw", "wnnwnnwnn",
    "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn", "nnnnnwwnw", "wnnnnwwnn",
    "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww", "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww",
    "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw", "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn",
    "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn", "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn", "nwnnwnwnn"};

// Bars of the characters as written (start and stop included when given), wide elements
// `ratio` tenths of the narrow one.
Bars code39(const std::string& chars, int narrow = 10, int ratio = 25, int spread = 0)
{
    Bars out;
    int x = 1000;
    for (char ch : chars) {
        const char* e = kC39Elements[std::strchr(kC39Chars, ch) - kC39Chars];
        for (int i = 0; i < 9; ++i) {
            const int w = e[i] == 'w' ? narrow * ratio / 10 : narrow;
            if (i % 2 == 0)
                out.push_back({x - spread / 2, w + spread});
            x += w;
        }
        x += narrow;
    }
    return out;
}

char c39_check(const std::string& s)
{
    int sum = 0;
    for (char c : s)
        sum += int(std::strchr(kC39Chars, c) - kC39Chars);
    return kC39Chars[sum % 43];
}

TEST(Code39, ReadsUnderWideRatiosAndInkSpread)
{
    struct Condition {
        int narrow, ratio, spread;
    } conditions[] = {{10, 20, 0}, {10, 25, 0}, {10, 30, 0}, {12, 22, 5}, {12, 28, -5}, {30, 24, 11}};
    for (const auto& c : conditions) {
        Slot slot(12);
        const auto r = slot.decode(code39("*CODE39*", c.narrow, c.ratio, c.spread));
        EXPECT_EQ(r.result, 6) << c.narrow << " " << c.ratio << " " << c.spread;
        EXPECT_EQ(r.text, "CODE39");
        EXPECT_EQ(r.length, 6);
        EXPECT_EQ(slot.s().partial_detection, 0);
        EXPECT_EQ(slot.s().structural_check, 0);
    }
}

TEST(Code39, CheckCharacterVariantsAndStructure)
{
    const std::string data = "CODE39";
    const std::string checked = data + c39_check(data);
    const std::string hibc = "+A123" + std::string(1, c39_check("+A123"));
    struct Case {
        const char* name;
        int type;
        std::string chars;
        int checksum, strip;
        int partial, relaxed;
        int result;
        const char* text;
        int partial_detection, structural_check;
    } cases[] = {
        {"check character verified", 12, "*" + checked + "*", 1, 0, 0, 0, 7, "CODE39W", 0, 0},
        {"check character cut", 12, "*" + checked + "*", 1, 1, 0, 0, 6, "CODE39", 0, 0},
        {"wrong check character", 12, "*" + data + "X*", 1, 1, 0, 0, -14, "", 0, 0},
        {"full ascii lower case", 13, "*+H+E+L+L+O*", 0, 0, 0, 0, 5, "hello", 0, 0},
        // %U (NUL) stays as written: the engine's texts end at a NUL
        {"full ascii pairs", 13, "*%U$M/A/Z%A*", 0, 0, 0, 0, 6, "%U\r!:\x1B", 0, 0},
        {"full ascii control characters and delete", 13, "*$A%E%X/O*", 0, 0, 0, 0, 4, "\x01\x1F\x7F/", 0, 0},
        // a shift character outside a pair says the text is plain Code 39: it stays as read
        {"full ascii lone shifts at the end", 13, "*A+*", 0, 0, 0, 0, 2, "A+", 0, 0},
        {"full ascii lone percent", 13, "*A%*", 0, 0, 0, 0, 2, "A%", 0, 0},
        {"full ascii price stays plain", 13, "*$10+TAX*", 0, 0, 0, 0, 7, "$10+TAX", 0, 0},
        {"full ascii pair the standard does not make", 13, "*A/PB+C*", 0, 0, 0, 0, 6, "A/PB+C", 0, 0},
        {"hibc", 14, "*" + hibc + "*", -1, -1, 0, 0, 4, "A123", 0, 0},
        {"hibc without its plus sign", 14, "*A123" + std::string(1, c39_check("A123")) + "*", -1, -1, 0, 0, -14, "",
         0, 0},
        {"no stop character", 12, "*CODE39", 0, 0, 0, 0, -14, "", 0, 0},
        {"no stop character, partial", 12, "*CODE39", 0, 0, 1, 0, 6, "CODE39", 1, 0},
        {"no stop character, partial: no check", 12, "*CODE39", 1, 1, 1, 0, 6, "CODE39", 1, 0},
        {"a start and a stop character only", 12, "**", 0, 0, 0, 0, -14, "", 0, 0},
        {"inner start character", 12, "*AB*CD*", 0, 0, 0, 0, -14, "", 0, 0},
        {"no start character", 12, "CODE39*", 0, 0, 0, 0, -14, "", 0, 0},
        {"relaxed: spaces before the start", 12, "  *CODE39*", 0, 0, 0, 1, 6, "CODE39", 0, 1},
        {"relaxed: no start or stop at all", 12, "CODE39", 0, 0, 0, 1, 6, "CODE39", 0, 1},
        {"relaxed: start only", 12, "*CODE39 ", 0, 0, 0, 1, 6, "CODE39", 0, 1},
        {"relaxed: stop only", 12, "CODE39*", 0, 0, 0, 1, 6, "CODE39", 0, 1},
        {"relaxed: inner start kept", 12, "*AB*CD*", 0, 0, 0, 1, 5, "AB*CD", 0, 1},
        {"relaxed: clean symbol", 12, "*CODE39*", 0, 0, 0, 1, 6, "CODE39", 0, 0},
        // the start character counts -1 in the sum: the check must still land in the table
        {"relaxed: inner start under the check", 12, "**0*", 1, 0, 0, 1, -14, "", 0, 1},
        {"relaxed: inner start matching the check", 12, "**%*", 1, 0, 0, 1, -1, "", 0, 1},
    };
    for (const auto& c : cases) {
        Slot slot(c.type);
        find_ha_barcode_set_checksum(slot.h, 0, c.checksum, c.strip);
        find_ha_barcode_set_partial(slot.h, 0, c.partial);
        find_ha_barcode_set_relaxed_structural_checks(slot.h, 0, c.relaxed);
        Bars bars = code39(c.chars);
        if (std::string(c.name).find("partial") != std::string::npos)
            bars.push_back({bars.back().start + 30, 10}); // a stray bar of the missing stop character
        const auto r = slot.decode(bars);
        EXPECT_EQ(r.result, c.result) << c.name;
        if (c.result >= 0) {
            EXPECT_EQ(r.text, c.text) << c.name;
            EXPECT_EQ(r.length, c.result) << c.name;
            EXPECT_EQ(slot.s().partial_detection, c.partial_detection) << c.name;
            EXPECT_EQ(slot.s().structural_check, c.structural_check) << c.name;
        }
    }
}

TEST(Code39, FilterUnderStructuralCheckKeepsATextWithoutPlus)
{
    Slot slot(14);
    char text[16] = "A123X";
    EXPECT_EQ(c39_filter_string(text, &slot.s()), -14);
    slot.s().structural_check = 1;
    EXPECT_EQ(c39_filter_string(text, &slot.s()), 4);
    EXPECT_STREQ(text, "A123");
}

TEST(Code39, DecideBetweenTheTwoReadings)
{
    Slot a(12), b(12);
    char t0[] = "", t1[] = "";
    char* texts[2] = {t0, t1};
    find_ha_type_slot* slots[2] = {&a.s(), &b.s()};
    struct Case {
        int la, lb, relaxed_a, relaxed_b, pick;
    } cases[] = {{-1, -1, 0, 0, -1}, {-1, 4, 0, 0, 1}, {4, -1, 0, 0, 0}, {8, 10, 0, 0, 0},
                 {10, 10, 0, 0, 1},  {10, 8, 0, 0, 1}, {8, 10, 1, 0, 1}, {10, 8, 0, 1, 0}};
    for (const auto& c : cases) {
        const int lengths[2] = {c.la, c.lb};
        a.s().structural_check = c.relaxed_a, b.s().structural_check = c.relaxed_b;
        EXPECT_EQ(c39_decide(texts, lengths, slots), c.pick) << c.la << " " << c.lb;
    }
}

TEST(Code39, TooManyCharacters)
{
    Slot slot(12);
    EXPECT_EQ(slot.decode(code39(std::string(511, '0'))).result, -30);
    Bars b = code39(std::string(511, '0'));
    b.resize(2554);
    EXPECT_EQ(slot.decode(b).result, -14) << "510 characters and a spare bar, not partial";
}

TEST(Code39, MirroredReadingLosesToTheForwardOneUnderTheDecider)
{
    Slot slot(12);
    find_ha_barcode_set_relaxed_structural_checks(slot.h, 0, 1);
    ASSERT_EQ(slot.s().decider, c39_decide);
    const Bars bars = code39("*CODE39*");
    const auto fwd = slot.decode(bars);
    find_ha_type_slot first = slot.s();
    const auto rev = slot.decode(mirror(bars), true);
    find_ha_type_slot second = slot.s();
    EXPECT_EQ(fwd.text, "CODE39");
    EXPECT_EQ(second.structural_check, 1) << rev.text;
    char t0[8] = {}, t1[8] = {};
    char* texts[2] = {t0, t1};
    const int lengths[2] = {fwd.result, rev.result};
    find_ha_type_slot* slots[2] = {&first, &second};
    EXPECT_EQ(c39_decide(texts, lengths, slots), 0);
}

// ---- Code 93 ----

const char* const kC93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%dcab";
const char* const kC93Modules[47] = {
    "100010100", "101001000", "101000100", "101000010", "100101000", "100100100", "100100010", "101010000",
    "100010010", "100001010", "110101000", "110100100", "110100010", "110010100", "110010010", "110001010",
    "101101000", "101100100", "101100010", "100110100", "100011010", "101011000", "101001100", "101000110",
    "100101100", "100010110", "110110100", "110110010", "110101100", "110100110", "110010110", "110011010",
    "101101100", "101100110", "100110110", "100111010", "100101110", "111010100", "111010010", "111001010",
    "101101110", "101110110", "110101110", "100100110", "111011010", "111010110", "100110010"};

int c93_value(char c)
{
    return int(std::strchr(kC93Chars, c) - kC93Chars);
}

// The characters with their check characters C and K (or the ones given) between start and stop.
std::string code93(const std::string& data, int c = -1, int k = -1)
{
    auto weigh = [](const std::vector<int>& v, int wrap) {
        int sum = 0;
        for (size_t i = 0; i < v.size(); ++i)
            sum += v[v.size() - 1 - i] * int(i % size_t(wrap) + 1);
        return sum % 47;
    };
    std::vector<int> v;
    for (char ch : data)
        v.push_back(c93_value(ch));
    v.push_back(c >= 0 ? c : weigh(v, 20));
    v.push_back(k >= 0 ? k : weigh(v, 15));
    std::string m = "101011110";
    for (int x : v)
        m += kC93Modules[x];
    return m + "1010111101";
}

TEST(Code93, ChecksShiftsAndPartialReads)
{
    const std::string full = code93("CODE93");
    std::string wrong_k = code93("CODE93", -1, 0);
    struct Case {
        const char* name;
        std::string modules;
        int drop; // bars cut from the end
        int partial, strip;
        int result;
        const char* text;
        int partial_detection;
    } cases[] = {
        {"check characters cut", full, 0, 0, 1, 0, "CODE93", 0},
        {"check characters kept", full, 0, 0, 0, 0, "CODE93PV", 0},
        {"wrong K", wrong_k, 0, 0, 1, -14, "", 0},
        {"wrong K, partial: kept with its check characters", wrong_k, 0, 1, 1, 0, "CODE93P0", 1},
        {"shift pairs", code93("bAaAaZcFcKcPcVcWcUdM"), 0, 0, 1, 0, "a!:;[{@`cU\r", 0},
        {"shift pairs: control characters and delete", code93("dAcAcEcXcZ"), 0, 0, 1, 0, "\x01\x1B\x1F\x7F\x7F", 0},
        {"shift pairs, partial: ($) out of range ends the text", code93("bAd1X"), 0, 1, 1, 0, "a", 1},
        {"($) out of range: dropped", code93("bAd1X"), 0, 0, 1, 0, "a1X", 0},
        {"shift out of range, partial: ends the text", code93("XaAb1Y"), 0, 1, 1, 0, "X!", 1},
        {"shift out of range: both kept", code93("XaAb1Y"), 0, 0, 1, 0, "X!b1Y", 0},
        {"missing bar", full, 1, 0, 1, -14, "", 0},
        // stop and termination bar gone: the last character (K) cannot be measured
        {"no stop, partial", full, 4, 1, 1, 0, "CODE93P", 1},
        {"no stop nor K, partial: a trailing shift is dropped", code93("ABb"), 7, 1, 1, 0, "AB", 1},
    };
    for (const auto& c : cases)
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            Slot slot(15);
            find_ha_barcode_set_partial(slot.h, 0, c.partial);
            find_ha_barcode_set_checksum(slot.h, 0, 0, c.strip);
            Bars bars = draw(c.modules, 10);
            bars.resize(bars.size() - size_t(c.drop));
            const std::string what = std::string(c.name) + (mirrored ? " mirrored" : "");
            if (mirrored) {
                // read from the other end the symbol is no Code 93 forwards
                EXPECT_LT(slot.decode(mirror(bars)).result, 0) << what;
                continue;
            }
            const auto r = slot.decode(bars);
            EXPECT_EQ(r.result, c.result) << what;
            if (c.result >= 0) {
                EXPECT_EQ(r.text, c.text) << what;
                EXPECT_EQ(r.length, int(std::strlen(c.text))) << what;
                EXPECT_EQ(slot.s().partial_detection, c.partial_detection) << what;
            }
        }
}

TEST(Code93, CharactersThatFailEdgeToEdgeReadByModules)
{
    Bars bars = draw(code93("A"), 10);
    // the A (bars 3 to 5: 2 1 1 1 1 3): its first space 0.6 modules narrower, its first bar wider
    bars[3].width += 6;
    Slot slot(15);
    find_ha_barcode_set_checksum(slot.h, 0, 1, 1);
    const auto r = slot.decode(bars);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, "A");
    EXPECT_EQ(r.text, slot.decode(draw(code93("A"), 10)).text);
}

TEST(Code93, LengthLimitsAndStartPattern)
{
    Slot slot(15);
    find_ha_barcode_set_lengths(slot.h, 0, 7, -1);
    EXPECT_EQ(slot.decode(draw(code93("CODE93"), 10)).result, -14) << "six data characters below a minimum of 7";
    find_ha_barcode_set_lengths(slot.h, 0, 6, 4);
    EXPECT_EQ(slot.decode(draw(code93("CODE93"), 10)).result, 0) << "8 characters: 8 / 2 is within 4";
    find_ha_barcode_set_lengths(slot.h, 0, 0, 3);
    EXPECT_EQ(slot.decode(draw(code93("CODE93"), 10)).result, -14);
    find_ha_barcode_set_lengths(slot.h, 0, 0, 0);
    std::string bad_start = code93("CODE93");
    bad_start.replace(0, 9, "101001110"); // start bar of three modules and a wide space
    EXPECT_LT(slot.decode(draw(bad_start, 10)).result, 0);
    // more characters than a text holds: refused before any is read
    EXPECT_EQ(slot.decode(draw(code93(std::string(4100, '0')), 10)).result, -30);
}

} // namespace
