// The 2 of 5 decoders that no decoder type binds (Standard/Industrial, IATA, Datalogic):
// reachable only by a direct call, kept beside the bound Interleaved 2 of 5 decoder.
#include "base/median.h"
#include "widths.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qbc {
namespace {

// Digits of the 2 of 5 family: the wide elements of five, first element in bit 4.
constexpr int kDigits[10] = {0b00110, 0b10001, 0b01001, 0b11000, 0b00101, 0b10100, 0b01100, 0b00011, 0b10010, 0b01010};

int digit_of(int mask)
{
    for (int d = 0; d < 10; ++d)
        if (kDigits[d] == mask)
            return d;
    return -1;
}

// Modulo 10: weights 1, 3, 1, ... from the rightmost digit (the check digit).
bool mod10_ok(const std::string& s)
{
    int sum = 0;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i)
        sum += (i % 2 ? 3 : 1) * (s[n - 1 - i] - '0');
    return n > 0 && sum % 10 == 0;
}

int finish(std::string s, bool partial, char* text, int* text_length, find_ha_type_slot* slot)
{
    if (slot->checksum && !partial) {
        if (!mod10_ok(s))
            return kRejected;
        if (slot->checksum_strip)
            s.pop_back();
    }
    if (int(s.size()) >= kDecoderTextSize)
        return kWidthsImpossible;
    if (int(s.size()) < slot->min_length || int(s.size()) > slot->max_length)
        return kRejected;
    slot->partial_detection = partial ? 1 : 0;
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = 0;
    if (text_length)
        *text_length = int(s.size());
    return int(s.size());
}

int median(std::vector<int> v) { return common::upper_median_or(std::move(v), 0); }

bool narrow_ok(int w, int narrow)
{
    return w * 10 < narrow * 18;
}
bool wide_ok(int w, int narrow)
{
    return w * 10 > narrow * 15;
}

// Digits from groups of five bars (two of them wide), all spaces narrow.
int bar_digits(const find_ha_bar* bars, int first, int groups, int narrow_space, std::string& s)
{
    for (int g = 0; g < groups; ++g) {
        int b[5];
        for (int i = 0; i < 5; ++i)
            b[i] = bars[first + 5 * g + i].width;
        int ratio = 0;
        const int m = narrow_wide(b, 5, 1u << 2, &ratio);
        if (m < 0 || ratio < 140)
            return kNotInTable;
        const int d = digit_of(m);
        if (d < 0)
            return kNotInTable;
        s += char('0' + d);
    }
    (void)narrow_space;
    return 0;
}

std::vector<int> spaces_of(const find_ha_bar* bars, int count)
{
    std::vector<int> sp;
    for (int i = 0; i + 1 < count; ++i)
        sp.push_back(bars[i + 1].start - bars[i].start - bars[i].width);
    return sp;
}

} // namespace

int binomial_separate(const int* widths, int n, int bins)
{
    if (n <= 0 || bins <= 0)
        return -1;
    const int lo = *std::min_element(widths, widths + n), hi = *std::max_element(widths, widths + n);
    const int span = hi - lo;
    if (span <= 0)
        return -1;
    std::vector<int> hist(size_t(bins), 0);
    for (int i = 0; i < n; ++i)
        hist[size_t(std::min(bins - 1, int(int64_t(widths[i] - lo) * bins / span)))]++;
    int best_start = -1, best_len = 0;
    for (int b = 0; b < bins;) {
        if (hist[size_t(b)]) {
            ++b;
            continue;
        }
        int e = b;
        while (e < bins && !hist[size_t(e)])
            ++e;
        if (e - b >= 2 && e - b > best_len)
            best_start = b, best_len = e - b;
        b = e;
    }
    if (best_start < 0)
        return -1;
    return lo + int(int64_t(span) * (2 * best_start + best_len) / (2 * bins));
}

// Narrow (0) or wide (1) for each width at a threshold from a histogram of 5, 7, 9, 11 bins.
bool long_var_binomial_not_fixed(const int* widths, int n, std::vector<int>& out)
{
    for (int bins = 5; bins <= 11; bins += 2) {
        const int t = binomial_separate(widths, n, bins);
        if (t < 0)
            continue;
        out.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = widths[i] > t;
        return true;
    }
    return false;
}

QBC_DECODER(d2of5_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    const bool full = count >= 11 && (count - 6) % 5 == 0;
    const bool part = slot->partial && count >= 9 && (count - 4) % 5 == 0;
    if (!full && !part)
        return kRejected;
    const std::vector<int> sp = spaces_of(bars, count);
    const int narrow = median(sp);
    if (narrow <= 0)
        return kGuardNotRead;
    for (int s : sp)
        if (!narrow_ok(s, narrow))
            return kNotInTable; // all spaces are narrow
    // start: wide, wide, narrow bar
    if (!wide_ok(bars[0].width, narrow) || !wide_ok(bars[1].width, narrow) || !narrow_ok(bars[2].width, narrow))
        return kGuardNotRead;
    const int groups = full ? (count - 6) / 5 : (count - 4) / 5;
    std::string s;
    if (const int r = bar_digits(bars, 3, groups, narrow, s); r < 0)
        return r;
    bool partial = !full;
    if (full) {
        const find_ha_bar* st = bars + count - 3;
        if (!(wide_ok(st[0].width, narrow) && narrow_ok(st[1].width, narrow) && wide_ok(st[2].width, narrow))) {
            if (!slot->partial)
                return kGuardNotRead;
            partial = true;
        }
    }
    return finish(s, partial, text, text_length, slot);
}

namespace {
// Two narrow bars and two narrow spaces of equal widths within 3/4 and 4/3.
bool start_sync(const find_ha_bar* bars, const std::vector<int>& sp)
{
    const int S = sp[0] + sp[1], B = bars[0].width + bars[1].width;
    auto even = [](int a, int sum) { return 4 * 2 * a >= 3 * sum && 3 * 2 * a <= 4 * sum; };
    return S > 0 && B > 0 && even(sp[0], S) && even(sp[1], S) && even(bars[0].width, B) && even(bars[1].width, B);
}
} // namespace

QBC_DECODER(iata2of5_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    // The IATA stop is a wide bar and a narrow bar (5h + 4 bars); a stop of wide, narrow,
    // wide (as in Standard 2 of 5) is taken as well (5h + 5 bars).
    const int stop_bars = (count - 4) % 5 == 0 ? 2 : (count - 5) % 5 == 0 ? 3 : 0;
    if (count < 9 || stop_bars == 0)
        return kRejected;
    const std::vector<int> sp = spaces_of(bars, count);
    const int narrow = median(sp);
    if (narrow <= 0 || !start_sync(bars, sp))
        return kGuardNotRead;
    for (int s : sp)
        if (!narrow_ok(s, narrow))
            return kNotInTable;
    const int groups = (count - 2 - stop_bars) / 5;
    std::string s;
    if (const int r = bar_digits(bars, 2, groups, narrow, s); r < 0)
        return r;
    const find_ha_bar* st = bars + count - stop_bars;
    const bool stop_ok = stop_bars == 2 ? wide_ok(st[0].width, narrow) && narrow_ok(st[1].width, narrow)
                                        : wide_ok(st[0].width, narrow) && narrow_ok(st[1].width, narrow) &&
                                              wide_ok(st[2].width, narrow);
    if (!stop_ok && !slot->partial)
        return kGuardNotRead;
    return finish(s, !stop_ok, text, text_length, slot);
}

QBC_DECODER(datalogic2of5_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    // start: two narrow bars; a digit: bar, space, bar, space, bar and a narrow space;
    // stop: wide bar, narrow space, narrow bar.
    if (count < 7 || (count - 4) % 3 != 0)
        return kRejected;
    const std::vector<int> sp = spaces_of(bars, count);
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        widths.push_back(bars[i].width);
        if (i + 1 < count)
            widths.push_back(sp[size_t(i)]);
    }
    std::vector<int> wide;
    if (!long_var_binomial_not_fixed(widths.data(), int(widths.size()), wide))
        return kWidthsImpossible;
    const int n = int(widths.size());
    if (wide[0] || wide[1] || wide[2] || wide[3])
        return kGuardNotRead;
    if (!(wide[size_t(n - 3)] && !wide[size_t(n - 2)] && !wide[size_t(n - 1)]))
        return kGuardNotRead;
    const int h = (count - 4) / 3;
    std::string s;
    for (int g = 0; g < h; ++g) {
        const int e = 4 + 6 * g;
        int m = 0;
        for (int i = 0; i < 5; ++i)
            m = m * 2 + wide[size_t(e + i)];
        if (wide[size_t(e + 5)])
            return kNotInTable;
        const int d = digit_of(m);
        if (d < 0)
            return kNotInTable;
        s += char('0' + d);
    }
    return finish(s, false, text, text_length, slot);
}

} // namespace qbc
