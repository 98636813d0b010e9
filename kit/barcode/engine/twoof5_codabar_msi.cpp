// Interleaved 2 of 5, Codabar and MSI: symbologies of narrow and wide elements.
#include "classify.h"
#include "widths.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace qbc {
namespace {

// Interleaved 2 of 5 digits (n narrow, W wide), first element first.
constexpr const char* kI25Elements[10] = {"nnWWn", "WnnnW", "nWnnW", "WWnnn", "nnWnW",
                                          "WnWnn", "nWWnn", "nnnWW", "WnnWn", "nWnWn"};

// A group written as alternating colours from a 1-bit run: narrow one bit, wide two.
constexpr int alternating_pattern(const char* elements)
{
    int p = 0;
    for (int i = 0; elements[i]; ++i) {
        const int bit = i % 2 == 0 ? 1 : 0;
        for (int k = 0; k < (elements[i] == 'W' ? 2 : 1); ++k)
            p = (p << 1) | bit;
    }
    return p;
}

// The digit of each five-element group pattern (at most ten bits), -1 for none.
constexpr std::array<int8_t, 1024> kI25DigitOfPattern = [] {
    std::array<int8_t, 1024> t{};
    for (auto& d : t)
        d = -1;
    for (int d = 0; d < 10; ++d)
        t[size_t(alternating_pattern(kI25Elements[d]))] = int8_t(d);
    return t;
}();

bool mod10_ok(const std::string& s)
{
    // 3 x the digits at positions 0, 2, 4, ... + the digits at positions 1, 3, 5, ...
    int sum = 0;
    for (size_t i = 0; i < s.size(); ++i)
        sum += (i % 2 == 0 ? 3 : 1) * (s[i] - '0');
    return sum % 10 == 0;
}

int put_text(const std::string& s, char* text, int* text_length)
{
    if (int(s.size()) >= kDecoderTextSize)
        return kWidthsImpossible;
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = 0;
    if (text_length)
        *text_length = int(s.size());
    return 0;
}

// MSI keeps its length limits on the text itself.
int put_text(const std::string& s, char* text, int* text_length, const find_ha_type_slot* slot)
{
    if (int(s.size()) < slot->min_length || int(s.size()) > slot->max_length)
        return kRejected;
    return put_text(s, text, text_length);
}

// Group pattern of classified elements (class c gives c bits, 1-bits for a bar).
int pattern_of_classes(const int* classes, int n)
{
    uint32_t p = 0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < classes[i]; ++k)
            p = (p << 1) | (i % 2 == 0 ? 1u : 0u);
    return int(p);
}

} // namespace

int i2of5_digit_any(int pattern)
{
    if (pattern <= 0)
        return kNotInTable;
    int bits = 32 - __builtin_clz(uint32_t(pattern));
    // runs of one colour, alternating from a bar
    int runs[10], n = 0;
    while (bits > 0 && n < 10) {
        const int colour = (pattern >> (bits - 1)) & 1;
        int len = 0;
        while (bits > 0 && ((pattern >> (bits - 1)) & 1) == colour)
            ++len, --bits;
        if (len > 2 || colour != (n % 2 == 0 ? 1 : 0))
            return kNotInTable;
        runs[n++] = len;
    }
    if (n != 10 || bits > 0)
        return kNotInTable;
    int digits[2];
    for (int part = 0; part < 2; ++part) {
        int p = 0;
        for (int i = 0; i < 5; ++i) {
            const int bit = i % 2 == 0 ? 1 : 0;
            for (int k = 0; k < runs[2 * i + part]; ++k)
                p = (p << 1) | bit;
        }
        digits[part] = p < 1024 ? kI25DigitOfPattern[size_t(p)] : -1;
        if (digits[part] < 0)
            return kNotInTable;
    }
    return ('0' + digits[0]) * 256 + ('0' + digits[1]);
}

// The wide elements of a true symbol are two to three times the narrow ones; evenly spaced
// stripes (corrugated board, ruled print, a grille) have elements alike, which the classes
// split into "wide" and "narrow" all the same. Bars and spaces are compared apart: ink that
// spreads widens the bars and narrows the spaces alike.
namespace {

constexpr double kMinWideRatio = 1.5;

// Within one digit pair the two wide bars (and the two wide spaces) of a true symbol are
// clearly wider than its three narrow ones. Where the classes are forced onto elements that are
// no digit pair (another symbology's bars, 64 of Codabar's make 12 pairs), a narrow element
// ranks among the wide ones or a wide one among the narrow, in most pairs. A symbol stands only
// when at most a third of its pairs lack the gap.
constexpr double kPairGap = 1.15;

struct WideNarrow {
    double sum[2][2] = {{0, 0}, {0, 0}}; // [bar or space][narrow or wide]
    int n[2][2] = {{0, 0}, {0, 0}};
    int pairs = 0, gapless = 0;

    // The ten elements of a pair: classes 1 narrow, 2 wide, and widths.
    void add_pair(const int* cls, const int* widths)
    {
        int min_wide[2] = {INT32_MAX, INT32_MAX}, max_narrow[2] = {0, 0};
        for (int e = 0; e < 10; ++e) {
            const int c = e % 2, k = cls[e] - 1;
            sum[c][k] += widths[e], ++n[c][k];
            if (k == 1)
                min_wide[c] = std::min(min_wide[c], widths[e]);
            else
                max_narrow[c] = std::max(max_narrow[c], widths[e]);
        }
        ++pairs;
        if (min_wide[0] < kPairGap * max_narrow[0] || min_wide[1] < kPairGap * max_narrow[1])
            ++gapless;
    }
    // True when the wide elements of each colour stand well above its narrow ones, over the
    // symbol and in most pairs.
    bool apart() const
    {
        for (int c = 0; c < 2; ++c)
            if (n[c][0] > 0 && n[c][1] > 0 && sum[c][1] / n[c][1] < kMinWideRatio * sum[c][0] / n[c][0])
                return false;
        return 3 * gapless <= pairs;
    }
};

// Classes (1 narrow, 2 wide) of the elements of a digit pair's pattern as var_binomial gives it.
bool classes_of_pair(int pattern, int cls[10])
{
    if (pattern <= 0)
        return false;
    int bits = 32 - __builtin_clz(uint32_t(pattern)), n = 0;
    while (bits > 0 && n < 10) {
        const int colour = (pattern >> (bits - 1)) & 1;
        int len = 0;
        while (bits > 0 && ((pattern >> (bits - 1)) & 1) == colour)
            ++len, --bits;
        if (len > 2)
            return false;
        cls[n++] = len;
    }
    return n == 10 && bits == 0;
}

// The h digit pairs of an Interleaved 2 of 5 read each on its own: the start guard, each pair's
// widths split into wide and narrow, and the stop guard (a damaged one makes the read partial,
// if the slot allows it). The digits into s; 0, or the failure.
int read_i2of5_pairs(const find_ha_bar* bars, int count, int h, find_ha_type_slot* slot, bool& partial,
                     std::string& s)
{
    int w[10], err = 0;
    prepare_widths_bl(bars, w, 4);
    const int lo = *std::min_element(w, w + 4), hi = *std::max_element(w, w + 4);
    int c[4];
    std::copy(w, w + 4, c);
    if (var_binomial(c, 0, 2, 0, 2, &err) != 10)
        return kGuardNotRead;
    auto close = [](int a, int b) { return 5 * a > 4 * b && 5 * b > 4 * a; };
    if (hi >= 2 * lo && !(close(w[0], w[2]) && close(w[1], w[3])))
        return kGuardNotRead;
    WideNarrow classes;
    for (int k = 0; k < h; ++k) {
        prepare_widths_bl(bars + 2 + 5 * k, w, 10);
        int widths[10], cls[10];
        std::copy(w, w + 10, widths); // var_binomial leaves residuals
        const int p = var_binomial(w, 2, 3, 2, 3, &err);
        if (p < 0)
            return p;
        const int d = i2of5_digit_any(p);
        if (d < 0)
            return d;
        if (classes_of_pair(p, cls))
            classes.add_pair(cls, widths);
        s += char(d >> 8);
        s += char(d & 0xFF);
    }
    if (!classes.apart())
        return kRejected;
    prepare_widths_bl(bars + count - 2, w, 3);
    const int wide = w[0], narrow = w[2];
    const int p = var_binomial(w, 1, 1, 0, 1, &err);
    // The stop's wide bar 1.5 to 3.5 times its narrow one: a symbol printed at 3 to 1
    // measures a little past 3 where blur rounds the narrow bar down.
    if (p != 13 || 3 * narrow > 2 * wide || 2 * wide > 7 * narrow) {
        slot->partial_detection = 1;
        partial = true;
        if (!slot->partial)
            return p < 0 ? p : kGuardNotRead;
    }
    return 0;
}

// The h digit pairs of an Interleaved 2 of 5 read with the whole symbol's widths classed at once
// (one pair fewer, read partial, when the slot allows it and the whole does not class), the start
// guard balanced where several types are sought. The digits into s; 0, or the failure.
int read_i2of5_whole(const find_ha_bar* bars, int h, find_ha_type_slot* slot, bool& partial, std::string& s)
{
    const find_ha_barcode_handle* handle = slot->handle;
    const int tolerance = handle->h.work_level * 100 / 15;
    std::vector<int> w(size_t(10 * h + 7)), cls(w.size());
    auto classify = [&](int pairs, bool with_stop) {
        const int n = 10 * pairs + (with_stop ? 7 : 4);
        prepare_widths_bl(bars, w.data(), n);
        int a, b, c, verdict = 1;
        if (with_stop)
            long_var_binomial(w.data(), 2 * pairs + 1, 3 * pairs + 3, 2 * pairs, 3 * pairs + 3, cls.data(), &a, &b, &c);
        else
            long_var_binomial(w.data(), 2 * pairs, 3 * pairs + 2, 2 * pairs, 3 * pairs + 2, cls.data(), &a, &b, &c);
        long_var_binomial_check_consistency(cls.data(), w.data(), n, tolerance, &verdict);
        return verdict == 0;
    };
    if (!classify(h, !partial)) {
        if (h < 2 || !slot->partial)
            return kRejected;
        --h;
        slot->partial_detection = 1;
        partial = true;
        if (!classify(h, false))
            return kRejected;
    }
    if (pattern_of_classes(cls.data(), 4) != 10)
        return kGuardNotRead;
    if (handle->h.cardinal > 1) {
        int sw[4];
        prepare_widths_bl(bars, sw, 4);
        auto balanced = [](int a, int b) {
            const int sum = a + b;
            return 2 * a >= 3 * sum / 4 && 2 * a <= 4 * sum / 3 && 2 * b >= 3 * sum / 4 && 2 * b <= 4 * sum / 3;
        };
        if (!balanced(sw[1], sw[3]) || !balanced(sw[0], sw[2]))
            return kGuardNotRead;
    }
    WideNarrow classes;
    for (int k = 0; k < h; ++k) {
        const int d = i2of5_digit_any(pattern_of_classes(cls.data() + 4 + 10 * k, 10));
        if (d < 0)
            return d;
        classes.add_pair(cls.data() + 4 + 10 * k, w.data() + 4 + 10 * k);
        s += char(d >> 8);
        s += char(d & 0xFF);
    }
    if (!classes.apart())
        return kRejected;
    if (!partial && pattern_of_classes(cls.data() + 10 * h + 4, 3) != 13) {
        slot->partial_detection = 1;
        partial = true;
        if (!slot->partial)
            return kGuardNotRead;
    }
    return 0;
}

} // namespace

QBC_DECODER(i2of5_code)
{
    (void)profile, (void)profile_size;
    if (count < min_number_of_bars(slot))
        return kRejected;
    slot->partial_detection = 0;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    int h = (count - 4) / 5;
    bool partial = false;
    if (count != 5 * h + 4) {
        if (!slot->partial)
            return kRejected;
        partial = true;
        h = (count - 3) / 5;
    }
    if (h <= 0 || 2 * h < slot->min_length || 2 * h - 1 > slot->max_length)
        return kRejected;
    const find_ha_barcode_handle* handle = slot->handle;
    const bool global = handle && handle->h.global;
    std::string s;
    const int read = global ? read_i2of5_whole(bars, h, slot, partial, s)
                            : read_i2of5_pairs(bars, count, h, slot, partial, s);
    if (read != 0)
        return read;
    if (slot->checksum && !partial) {
        if (!mod10_ok(s))
            return kRejected;
        if (slot->checksum_strip)
            s.pop_back();
    }
    return put_text(s, text, text_length);
}

namespace {

struct CodabarChar {
    char c;
    int check;
    const char* elements; // bar, space, bar, space, bar, space, bar
};
constexpr CodabarChar kCodabar[20] = {
    {'0', 0, "nnnnnWW"},  {'1', 1, "nnnnWWn"},  {'2', 2, "nnnWnnW"},  {'3', 3, "WWnnnnn"},  {'4', 4, "nnWnnWn"},
    {'5', 5, "WnnnnWn"},  {'6', 6, "nWnnnnW"},  {'7', 7, "nWnnWnn"},  {'8', 8, "nWWnnnn"},  {'9', 9, "WnnWnnn"},
    {'-', 10, "nnnWWnn"}, {'$', 11, "nnWWnnn"}, {':', 12, "WnnnWnW"}, {'/', 13, "WnWnnnW"}, {'.', 14, "WnWnWnn"},
    {'+', 15, "nnWnWnW"}, {'A', 0, "nnWWnWn"},  {'B', 1, "nWnWnnW"},  {'C', 2, "nnnWnWW"},  {'D', 3, "nnnWWWn"}};

// Wide and narrow elements of the shape of one Codabar character: the bars against the bars
// and the spaces against the spaces. Print that spreads (or thins) the ink widens every bar
// and narrows every space by the same amount, so that a thin wide bar can be narrower than a
// narrow space; within the bars and within the spaces the order holds. Of the three shapes
// (wide bars, wide spaces: 1 and 1, 3 and 0, 1 and 2) the one whose wide elements stand
// furthest above its narrow ones; the table row, or -1.
constexpr double kCodabarWideRatio = 1.4;

// Seven elements as a mask, bit i for a wide element i.
constexpr int wide_mask(const char* elements)
{
    int m = 0;
    for (int i = 0; i < 7; ++i)
        m |= (elements[i] == 'W') << i;
    return m;
}

// The table row of each mask of wide elements, -1 for none; the rows' alternating patterns.
constexpr std::array<int8_t, 128> kCodabarRowOfMask = [] {
    std::array<int8_t, 128> t{};
    for (auto& r : t)
        r = -1;
    for (int k = 0; k < 20; ++k)
        t[size_t(wide_mask(kCodabar[k].elements))] = int8_t(k);
    return t;
}();
constexpr std::array<int, 20> kCodabarPatterns = [] {
    std::array<int, 20> t{};
    for (int k = 0; k < 20; ++k)
        t[size_t(k)] = alternating_pattern(kCodabar[k].elements);
    return t;
}();

int codabar_char_by_kind(const int w[7])
{
    static const int kShapes[3][2] = {{1, 1}, {3, 0}, {1, 2}};
    int found = -1;
    double best = 0;
    for (const auto& shape : kShapes) {
        int e = 0; // the wide elements, as wide_mask
        double margin = 1e9;
        for (int kind = 0; kind < 2; ++kind) { // bars at even places, spaces at odd ones
            const int wide = shape[kind];
            int idx[4], count = 0;
            for (int i = kind; i < 7; i += 2)
                idx[count++] = i;
            // widest first, equal widths in their order (as std::sort leaves four elements)
            for (int i = 1; i < count; ++i)
                for (int j = i; j > 0 && w[idx[j]] > w[idx[j - 1]]; --j)
                    std::swap(idx[j], idx[j - 1]);
            for (int k = 0; k < wide; ++k)
                e |= 1 << idx[k];
            const int widest_narrow = w[idx[wide]];
            if (wide > 0)
                margin = std::min(margin, double(w[idx[wide - 1]]) / std::max(1, widest_narrow));
            else if (widest_narrow > kCodabarWideRatio * w[idx[count - 1]]) // no wide space: spaces alike
                margin = 0;
        }
        if (margin < kCodabarWideRatio || margin <= best)
            continue;
        if (kCodabarRowOfMask[size_t(e)] >= 0)
            found = kCodabarRowOfMask[size_t(e)], best = margin;
    }
    return found;
}

// The spaces between Codabar characters are narrow ones: a gap of more than kCodabarGapShare
// narrow elements (the fourth of the characters' elements from the narrowest) says the
// characters were found in bars that only fall into their shapes one by one (stripes of a
// texture, print), not in a symbol.
constexpr int kCodabarGapShare = 3;

bool codabar_gaps_narrow(const find_ha_bar* bars, int n)
{
    std::vector<int> elements;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k) {
            const find_ha_bar& b = bars[4 * i + k];
            elements.push_back(b.width);
            if (k < 3)
                elements.push_back(bars[4 * i + k + 1].start - b.start - b.width);
        }
    if (elements.empty())
        return true;
    std::nth_element(elements.begin(), elements.begin() + long(elements.size() / 4), elements.end());
    const int narrow = std::max(1, elements[elements.size() / 4]);
    for (int i = 0; i + 1 < n; ++i) {
        const find_ha_bar& last = bars[4 * i + 3];
        if (bars[4 * i + 4].start - last.start - last.width > kCodabarGapShare * narrow)
            return false;
    }
    return true;
}

} // namespace

int codabar_group_pattern(int row)
{
    return row < 0 || row >= 20 ? -1 : kCodabarPatterns[size_t(row)];
}

QBC_DECODER(codabar_code)
{
    (void)profile, (void)profile_size;
    if (count < min_number_of_bars(slot))
        return kRejected;
    const int n = count / 4;
    slot->partial_detection = 0;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    if (count % 4 != 0) {
        slot->partial_detection = 1;
        if (!slot->partial)
            return kRejected;
    }
    if (n > 510)
        return kWidthsImpossible;
    if (n < slot->min_length || n - 2 > slot->max_length)
        return kRejected;
    // digits, - and $; : / . and +; the start and stop characters
    static const int kFamilies[3][4] = {{1, 3, 1, 2}, {3, 1, 0, 3}, {1, 3, 2, 1}};
    auto is_guard = [](char c) { return c >= 'A' && c <= 'D'; };
    std::string s;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        // A first character that is no start character is refused below unless the structural
        // checks are relaxed: the rest need not be read.
        if (i == 1 && !is_guard(s.front()) && !slot->relaxed_structural_checks)
            return kRejected;
        int w[7];
        prepare_widths_bl(bars + 4 * i, w, 7);
        // Bars against bars and spaces against spaces first; the shape of all seven together
        // where that finds no character.
        int found = codabar_char_by_kind(w);
        if (found >= 0) {
            s += kCodabar[found].c;
            sum += kCodabar[found].check;
            continue;
        }
        int best = -1, best_err = 0;
        for (const auto& f : kFamilies) {
            int c[7], err = 0;
            std::copy(w, w + 7, c);
            const int p = var_binomial(c, f[0], f[1], f[2], f[3], &err);
            if (p < 0)
                return kRejected;
            if (best < 0 || err <= best_err)
                best = p, best_err = err;
        }
        for (int k = 0; k < 20 && found < 0; ++k)
            if (kCodabarPatterns[size_t(k)] == best)
                found = k;
        if (found < 0)
            return kRejected;
        s += kCodabar[found].c;
        sum += kCodabar[found].check;
    }
    if (!codabar_gaps_narrow(bars, n))
        return kRejected;
    bool relaxed = false; // passed only the relaxed structural checks
    if (is_guard(s.front())) {
        if (!slot->partial_detection && !is_guard(s.back())) {
            if (slot->partial)
                slot->partial_detection = 1;
            else if (slot->relaxed_structural_checks)
                relaxed = true;
            else
                return kRejected;
        }
        if (count >= 12)
            for (int i = 1; i + 1 < n; ++i)
                if (is_guard(s[size_t(i)])) {
                    if (!slot->relaxed_structural_checks)
                        return kRejected;
                    relaxed = true;
                }
    } else if (slot->relaxed_structural_checks) {
        relaxed = true;
    } else {
        return kRejected;
    }
    if (relaxed)
        slot->structural_check = 1;
    if (!relaxed && !slot->partial_detection && slot->checksum) {
        if (sum % 16 != 0)
            return kRejected;
        if (slot->checksum_strip)
            s = n < 4 ? std::string() : s.substr(0, s.size() - 2) + s.back();
    }
    return put_text(s, text, text_length);
}

QBC_DECODER(msi_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    slot->partial_detection = 0;
    if (count < min_number_of_bars(slot) || count < 7 || (count - 3) % 4 != 0)
        return kRejected;
    const int n = (count - 3) / 4;
    if (n < slot->min_length || n - 2 > slot->max_length)
        return kRejected;
    // The bars stand at a fixed pitch: every bar and its space span three modules.
    const int pitch = (bars[count - 2].start - bars[0].start);
    const int64_t step16 = int64_t(pitch) * 16 / (count - 2);
    for (int i = 1; i < count - 1; ++i) {
        const int64_t d = int64_t(bars[i].start - bars[i - 1].start) * 16;
        if (d * 10 < step16 * 7 || d * 10 > step16 * 13)
            return kRejected;
    }
    int w[8];
    element_widths(bars, count, 0, 2, w);
    if (w[0] <= w[1])
        return kRejected;
    element_widths(bars, count, count - 2, 3, w);
    if (!(w[1] > w[0] && w[1] > w[2]))
        return kRejected;
    std::string s;
    for (int i = 0; i < n; ++i) {
        element_widths(bars, count, 1 + 4 * i, 8, w);
        int v = 0;
        for (int b = 0; b < 4; ++b)
            v = v * 2 + (w[2 * b] > w[2 * b + 1] ? 1 : 0);
        if (v > 9)
            return kRejected;
        s += char('0' + v);
    }
    // Luhn sum: digits of the parity of e - 1 doubled (digit sum), those of e's parity as they are.
    auto luhn_ok = [&](int e) {
        int sum = 0;
        for (int i = 0; i <= e; ++i) {
            const int d = s[size_t(i)] - '0';
            if ((i % 2) == (e % 2))
                sum += d;
            else
                sum += 2 * d > 9 ? 2 * d - 9 : 2 * d;
        }
        return sum % 10 == 0;
    };
    if (n < 2 || !luhn_ok(n - 1) || (slot->type == kTypeMsi2 && (n < 3 || !luhn_ok(n - 2))))
        return kRejected;
    s.pop_back();
    return put_text(s, text, text_length, slot) < 0 ? kRejected : 0;
}

} // namespace qbc
