// Element widths, module and narrow/wide classification, and the dense solver.
#include "classify.h"
#include "decoders.h"
#include "qunebarcode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const find_ha_bar kBars[] = {{10, 3}, {20, 2}, {30, 4}};

std::vector<int> widths_bl(int n)
{
    std::vector<int> w(size_t(n) + 1, -1);
    qbc::prepare_widths_bl(kBars, w.data(), n);
    w.resize(size_t(n));
    return w;
}

TEST(Widths, BarsAndSpacesFromBarLists)
{
    EXPECT_EQ(widths_bl(5), (std::vector<int>{3, 7, 2, 8, 4}));
    EXPECT_EQ(widths_bl(4), (std::vector<int>{3, 7, 2, 8}));
    EXPECT_EQ(widths_bl(1), (std::vector<int>{3}));
    EXPECT_TRUE(widths_bl(0).empty());
    int wh[4];
    qbc::prepare_widths_wh(kBars, wh, 4);
    EXPECT_EQ(std::vector<int>(wh, wh + 4), (std::vector<int>{7, 2, 8, 4}));

    // edge distances in modules: a module of 10 pixels gives 1, 1, 1 for starts 10 apart
    const find_ha_bar even[] = {{0, 10}, {10, 10}, {20, 10}};
    int d[3] = {-1, -1, -1};
    qbc::prepare_widths_bl_gl(even, d, 3, 10 * 256);
    EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{3, 3, 3})); // a span of 20 taken as 7 modules
    int untouched[3] = {-1, -1, -1};
    const find_ha_bar flat[] = {{0, 0}, {0, 0}, {0, 0}};
    qbc::prepare_widths_bl_gl(flat, untouched, 3, 0);
    EXPECT_EQ(untouched[0], -1); // a unit of 0 writes nothing
    qbc::prepare_widths_bl_gl(flat, untouched, 3, 2560);
    EXPECT_EQ(untouched[0], 0); // no span: the unit rounds
}

TEST(Widths, FixedPitch)
{
    const find_ha_bar near[] = {{0, 1}, {10, 1}, {20, 1}, {31, 1}};
    const find_ha_bar far[] = {{0, 1}, {10, 1}, {20, 1}, {40, 1}};
    EXPECT_EQ(qbc::check_bars_fixed_pitch(near, 4), 1);
    EXPECT_EQ(qbc::check_bars_fixed_pitch(far, 4), 0);
    EXPECT_EQ(qbc::check_bars_fixed_pitch(near, 1), 0);
}

TEST(Modules, CommonModuleSize)
{
    int w[] = {2, 2, 2, 2, 4, 4};
    int res = -1;
    EXPECT_EQ(qbc::fixed_any(w, 6, 8, 4, 4, &res), 172); // 1 0 1 0 11 00
    EXPECT_EQ(res, 0);
    int tied[] = {3, 3};
    EXPECT_EQ(qbc::fixed_any(tied, 2, 3, 4, 4, &res), -31); // one module left for two equals
    std::vector<int> many(129, 2);
    EXPECT_EQ(qbc::fixed_any(many.data(), 129, 200, 4, 4, &res), -30);
    int small[] = {1, 1};
    EXPECT_EQ(qbc::fixed_any(small, 2, 5, 4, 4, &res), -30); // module below one unit

    int w2[] = {2, 2, 2, 2, 4, 4};
    int pairs[6] = {};
    int value = 9;
    EXPECT_EQ(qbc::long_fixed_any(w2, pairs, 6, 8, 4, 4, &value), 3);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(pairs[0], 0); // bar 0 at module 0, one module
    EXPECT_EQ(pairs[1], 1);
    EXPECT_EQ(pairs[2], 2);
    EXPECT_EQ(pairs[4], 4); // the wide bar at module 4, two modules
    EXPECT_EQ(pairs[5], 2);

    // bars of 4 pixels a module, spaces of 2: classified each against its own size
    int w3[] = {4, 2, 8, 4, 4};
    EXPECT_EQ(qbc::fixed_fixed(w3, 5, 22, 4, 4, 4, 3, &res), 0b1011001);
    EXPECT_EQ(res, 0);
    int w4[] = {4, 2};
    EXPECT_EQ(qbc::fixed_fixed(w4, 2, 0, 4, 4, 1, 1, &res), -30);
}

TEST(Binomial, GreedyGroup)
{
    int w[] = {10, 10, 10, 10, 10, 30, 30};
    int err = -1;
    EXPECT_EQ(qbc::var_binomial(w, 1, 3, 1, 2, &err), 339);
    EXPECT_EQ(err, 0);
    // equal residuals: the lower position becomes wide
    int tie[] = {20, 10, 20};
    EXPECT_EQ(qbc::var_binomial(tie, 1, 1, 0, 1, &err), 0b1101);
    std::vector<int> big(33, 10);
    EXPECT_EQ(qbc::var_binomial(big.data(), 1, 16, 1, 15, &err), -30);
    EXPECT_EQ(big[0], 10); // not touched
    int thin[] = {1, 1, 1};
    EXPECT_EQ(qbc::var_binomial(thin, 1, 1, 0, 1, &err), -30); // module width 0
}

TEST(Binomial, RanksAndConsistency)
{
    // bars 5, 5, 5 with one narrow: the last of equals is the narrow one
    const int w[] = {5, 2, 5, 6, 5};
    int cls[5] = {};
    int a = 7, b = 7, c = 7;
    EXPECT_EQ(qbc::long_var_binomial(w, 2, 1, 1, 1, cls, &a, &b, &c), 0);
    EXPECT_EQ(std::vector<int>(cls, cls + 5), (std::vector<int>{2, 1, 2, 2, 1}));
    EXPECT_EQ(a + b + c, 0);
    std::vector<int> many(600, 1), many_cls(600);
    EXPECT_EQ(qbc::long_var_binomial(many.data(), 0, 257, 0, 1, many_cls.data(), &a, &b, &c), -30);

    int verdict = -1;
    // wide bar, narrow space, narrow bar, wide space, narrow bar
    const int ok_w[] = {30, 10, 10, 30, 10}, ok_cls[] = {2, 1, 1, 2, 1};
    qbc::long_var_binomial_check_consistency(ok_cls, ok_w, 5, 20, &verdict);
    EXPECT_EQ(verdict, 0);
    const int bad_w[] = {30, 10, 10, 30, 20};
    qbc::long_var_binomial_check_consistency(ok_cls, bad_w, 5, 0, &verdict);
    EXPECT_EQ(verdict, 1); // a narrow bar twice the others
    const int no_wide_space[] = {2, 1, 1, 1, 1};
    qbc::long_var_binomial_check_consistency(no_wide_space, ok_w, 5, 80, &verdict);
    EXPECT_EQ(verdict, 1);
    qbc::long_var_binomial_check_consistency(no_wide_space, ok_w, 5, 81, &verdict);
    EXPECT_EQ(verdict, 0);
}

TEST(Solver, CompletePivoting)
{
    double x[3] = {};
    const double one_a[] = {2}, one_b[] = {4};
    EXPECT_EQ(qbc::matsolve(one_a, one_b, x, 1), 0);
    EXPECT_DOUBLE_EQ(x[0], 2);
    const double a[] = {0, 2, 1, 1, 1, 1, 4, 0, 3}, b[] = {7, 6, 13};
    EXPECT_EQ(qbc::matsolve(a, b, x, 3), 0);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], 2, 1e-12);
    EXPECT_NEAR(x[2], 3, 1e-12);
    const double singular[] = {1, 2, 2, 4}, sb[] = {1, 2};
    x[0] = x[1] = 42;
    EXPECT_EQ(qbc::matsolve(singular, sb, x, 2), -1);
    EXPECT_EQ(x[0], 42); // left unwritten
}

} // namespace

namespace {

// Bars of a symbol written as element letters (n narrow, W wide, G a space of four narrow
// ones; bar first), 10 units a module.
std::vector<find_ha_bar> bars_of(const std::string& elements)
{
    std::vector<find_ha_bar> bars;
    int at = 100;
    for (size_t i = 0; i < elements.size(); ++i) {
        const int w = elements[i] == 'W' ? 30 : elements[i] == 'G' ? 40 : 10;
        if (i % 2 == 0)
            bars.push_back({at, w});
        at += w;
    }
    return bars;
}

struct Slot {
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
    find_ha_type_slot* s = &h->slots[0];
    ~Slot() { find_ha_barcode_handle_destroy(h); }
};

std::string decode(find_ha_decoder fn, const std::vector<find_ha_bar>& bars, find_ha_type_slot* slot, int* r)
{
    char text[qbc::kDecoderTextSize + 1] = {};
    int length = -1, angle = -1;
    *r = fn(bars.data(), int(bars.size()), text, &length, nullptr, 0, &angle, slot);
    return *r >= 0 ? std::string(text, size_t(length)) : std::string();
}

TEST(Decoders, CodabarTableAndStructure)
{
    // group patterns as the classifier gives them
    const int expected[20] = {339, 345, 331, 405, 361, 425, 299, 301, 309, 421,
                              333, 357, 859, 875, 877, 731, 713, 587, 659, 665};
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(qbc::codabar_group_pattern(row), expected[row]) << row;
    // A 1 2 B: characters separated by narrow gaps
    const std::string a = "nnWWnWn", one = "nnnnWWn", two = "nnnWnnW", b = "nWnWnnW";
    Slot slot;
    slot.s->type = 9;
    int r = 0;
    EXPECT_EQ(decode(qbc::codabar_code, bars_of(a + "n" + one + "n" + two + "n" + b), slot.s, &r), "A12B");
    // a gap between characters as wide as a wide element still reads; one of four narrow
    // elements says the characters were found in stripes, not in a symbol
    EXPECT_EQ(decode(qbc::codabar_code, bars_of(a + "W" + one + "n" + two + "W" + b), slot.s, &r), "A12B");
    EXPECT_EQ(decode(qbc::codabar_code, bars_of(a + "n" + one + "G" + two + "n" + b), slot.s, &r), "");
    EXPECT_EQ(r, -14);
    // without its start character only the relaxed checks read it
    EXPECT_EQ(decode(qbc::codabar_code, bars_of(one + "n" + two + "n" + b), slot.s, &r), "");
    EXPECT_EQ(r, -14);
    slot.s->relaxed_structural_checks = 1;
    EXPECT_EQ(decode(qbc::codabar_code, bars_of(one + "n" + two + "n" + b), slot.s, &r), "12B");
    EXPECT_EQ(slot.s->structural_check, 1);
}

TEST(Decoders, InterleavedPairsAndChecksum)
{
    // digits 1 2 3 4 5 6 7 0: 3 x (1 + 3 + 5 + 7) + (2 + 4 + 6 + 0) = 60
    const char* digits[10] = {"nnWWn", "WnnnW", "nWnnW", "WWnnn", "nnWnW", "WnWnn", "nWWnn", "nnnWW", "WnnWn", "nWnWn"};
    std::string e = "nnnn";
    const std::string text = "12345670";
    for (size_t k = 0; k < text.size(); k += 2)
        for (int i = 0; i < 5; ++i)
            e += digits[text[k] - '0'][i], e += digits[text[k + 1] - '0'][i];
    e += "Wnn";
    Slot slot;
    slot.s->type = 10;
    int r = 0;
    EXPECT_EQ(decode(qbc::i2of5_code, bars_of(e), slot.s, &r), "12345670");
    slot.s->checksum = 1;
    slot.s->checksum_strip = 1;
    EXPECT_EQ(decode(qbc::i2of5_code, bars_of(e), slot.s, &r), "1234567");
    find_ha_barcode_set_global(slot.h, 1);
    EXPECT_EQ(decode(qbc::i2of5_code, bars_of(e), slot.s, &r), "1234567");
    // a pair whose bars are not a digit
    EXPECT_EQ(qbc::i2of5_digit_any(0b11011011010101), -12);
}

// The stop's wide bar against its narrow one (10 units): a symbol printed at 3 to 1 measures a
// little past 3 where blur rounds the narrow bar down; four times is no stop.
TEST(Decoders, InterleavedStopRatios)
{
    const char* digits[10] = {"nnWWn", "WnnnW", "nWnnW", "WWnnn", "nnWnW", "WnWnn", "nWWnn", "nnnWW", "WnnWn", "nWnWn"};
    std::string e = "nnnn";
    const std::string text = "123456";
    for (size_t k = 0; k < text.size(); k += 2)
        for (int i = 0; i < 5; ++i)
            e += digits[text[k] - '0'][i], e += digits[text[k + 1] - '0'][i];
    e += "Wnn";
    const struct {
        int wide;
        const char* read;
    } cases[] = {{14, ""}, {16, "123456"}, {30, "123456"}, {34, "123456"}, {35, "123456"}, {36, ""}, {40, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wide);
        std::vector<find_ha_bar> bars = bars_of(e);
        // the stop's wide bar, the last bar but one: later elements move along with it
        const int grow = c.wide - bars[bars.size() - 2].width;
        bars[bars.size() - 2].width = c.wide;
        bars.back().start += grow;
        Slot slot;
        slot.s->type = 10;
        int r = 0;
        EXPECT_EQ(decode(qbc::i2of5_code, bars, slot.s, &r), c.read);
    }
}

} // namespace
