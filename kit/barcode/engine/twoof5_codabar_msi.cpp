// Interleaved 2 of 5, Codabar and MSI: symbologies of narrow and wide elements.
#include "widths.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qbc {
namespace {

// Interleaved 2 of 5 digits: wide elements of five, first element in bit 4.
constexpr int kI25[10] = {0b00110, 0b10001, 0b01001, 0b11000, 0b00101, 0b10100, 0b01100, 0b00011, 0b10010, 0b01010};

int i25_digit(int mask)
{
    for (int d = 0; d < 10; ++d)
        if (kI25[d] == mask)
            return d;
    return -1;
}

bool mod10_ok(const std::string& s)
{
    // 3 x digits at even positions counted from the left of an even-length text, + the others
    int sum = 0;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const int d = s[n - 1 - i] - '0';
        sum += (i % 2) ? 3 * d : d;
    }
    return sum % 10 == 0;
}

int put_text(const std::string& s, char* text, int* text_length, const find_ha_type_slot* slot)
{
    if (int(s.size()) >= kDecoderTextSize)
        return -30;
    if (int(s.size()) < slot->min_length || int(s.size()) > slot->max_length)
        return -14;
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = 0;
    if (text_length)
        *text_length = int(s.size());
    return int(s.size());
}

struct CodabarChar {
    char c;
    const char* elements;
};
constexpr CodabarChar kCodabar[20] = {
    {'0', "nnnnnWW"}, {'1', "nnnnWWn"}, {'2', "nnnWnnW"}, {'3', "WWnnnnn"}, {'4', "nnWnnWn"},
    {'5', "WnnnnWn"}, {'6', "nWnnnnW"}, {'7', "nWnnWnn"}, {'8', "nWWnnnn"}, {'9', "WnnWnnn"},
    {'-', "nnnWWnn"}, {'$', "nnWWnnn"}, {':', "WnnnWnW"}, {'/', "WnWnnnW"}, {'.', "WnWnWnn"},
    {'+', "nnWnWnW"}, {'A', "nnWWnWn"}, {'B', "nWnWnnW"}, {'C', "nnnWnWW"}, {'D', "nnnWWWn"}};

int codabar_mask(const char* e)
{
    int m = 0;
    for (int i = 0; i < 7; ++i)
        m = m * 2 + (e[i] == 'W');
    return m;
}

} // namespace

QBC_DECODER(i2of5_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    slot->partial_detection = 0;
    if (count < min_number_of_bars(slot) || count < 9 || (count - 4) % 5 != 0)
        return -14;
    const int h = (count - 4) / 5;
    if (2 * h < slot->min_length || 2 * h - 1 > slot->max_length)
        return -14;
    // Narrow reference from the start pattern (four narrow elements).
    int w[10];
    element_widths(bars, count, 0, 4, w);
    const int lo = *std::min_element(w, w + 4), hi = *std::max_element(w, w + 4);
    if (lo <= 0 || hi > 2 * lo + lo / 2)
        return -13;
    const int narrow = (w[0] + w[1] + w[2] + w[3]) / 4;
    std::string s;
    for (int k = 0; k < h; ++k) {
        element_widths(bars, count, 2 + 5 * k, 10, w);
        int b[5], sp[5];
        for (int i = 0; i < 5; ++i)
            b[i] = w[2 * i], sp[i] = w[2 * i + 1];
        int rb = 0, rs = 0;
        const int mb = narrow_wide(b, 5, 1u << 2, &rb);
        const int ms = narrow_wide(sp, 5, 1u << 2, &rs);
        if (mb < 0 || ms < 0 || rb < 140 || rs < 140)
            return -12;
        const int d1 = i25_digit(mb), d2 = i25_digit(ms);
        if (d1 < 0 || d2 < 0)
            return -12;
        s += char('0' + d1);
        s += char('0' + d2);
    }
    // Stop: wide bar, narrow space, narrow bar.
    element_widths(bars, count, count - 2, 3, w);
    if (!(w[0] * 10 > narrow * 15 && w[1] * 10 < narrow * 18 && w[2] * 10 < narrow * 18))
        return -13;
    if (slot->checksum) {
        if (!mod10_ok(s))
            return -14;
        if (slot->checksum_strip)
            s.pop_back();
    }
    return put_text(s, text, text_length, slot) < 0 ? -14 : 0;
}

QBC_DECODER(codabar_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    slot->partial_detection = 0;
    if (count < min_number_of_bars(slot) || count % 4 != 0)
        return -14;
    const int n = count / 4;
    if (n > 510)
        return -30;
    if (n < slot->min_length || n - 2 > slot->max_length)
        return -14;
    std::string s;
    int sum = 0;
    int w[7];
    for (int i = 0; i < n; ++i) {
        element_widths(bars, count, 4 * i, 7, w);
        int ratio = 0;
        const int mask = narrow_wide(w, 7, (1u << 2) | (1u << 3), &ratio);
        if (mask < 0 || ratio < 140)
            return -14;
        int found = -1;
        for (int k = 0; k < 20; ++k)
            if (codabar_mask(kCodabar[k].elements) == mask)
                found = k;
        if (found < 0)
            return -14;
        s += kCodabar[found].c;
        sum += found < 16 ? found : found - 16;
    }
    auto is_guard = [](char c) { return c >= 'A' && c <= 'D'; };
    if (!is_guard(s.front()) || !is_guard(s.back()))
        return -14;
    for (int i = 1; i + 1 < n; ++i)
        if (is_guard(s[size_t(i)]))
            return -14;
    if (slot->checksum) {
        if (sum % 16 != 0)
            return -14;
        if (slot->checksum_strip)
            s = n < 4 ? std::string() : s.substr(0, s.size() - 2) + s.back();
    }
    return put_text(s, text, text_length, slot) < 0 ? -14 : 0;
}

QBC_DECODER(msi_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    slot->partial_detection = 0;
    if (count < min_number_of_bars(slot) || count < 7 || (count - 3) % 4 != 0)
        return -14;
    const int n = (count - 3) / 4;
    if (n < slot->min_length || n - 2 > slot->max_length)
        return -14;
    // The bars stand at a fixed pitch: every bar and its space span three modules.
    const int pitch = (bars[count - 2].start - bars[0].start);
    const int64_t step16 = int64_t(pitch) * 16 / (count - 2);
    for (int i = 1; i < count - 1; ++i) {
        const int64_t d = int64_t(bars[i].start - bars[i - 1].start) * 16;
        if (d * 10 < step16 * 7 || d * 10 > step16 * 13)
            return -14;
    }
    int w[8];
    element_widths(bars, count, 0, 2, w);
    if (w[0] <= w[1])
        return -14;
    element_widths(bars, count, count - 2, 3, w);
    if (!(w[1] > w[0] && w[1] > w[2]))
        return -14;
    std::string s;
    for (int i = 0; i < n; ++i) {
        element_widths(bars, count, 1 + 4 * i, 8, w);
        int v = 0;
        for (int b = 0; b < 4; ++b)
            v = v * 2 + (w[2 * b] > w[2 * b + 1] ? 1 : 0);
        if (v > 9)
            return -14;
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
    if (n < 2 || !luhn_ok(n - 1) || (slot->type == 6 && (n < 3 || !luhn_ok(n - 2))))
        return -14;
    s.pop_back();
    return put_text(s, text, text_length, slot) < 0 ? -14 : 0;
}

} // namespace qbc
