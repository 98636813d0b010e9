// Code 39 (nine elements, three wide, a narrow gap between characters) and Code 93 (six
// elements over nine modules, two check characters), both with their Full ASCII forms.
#include "widths.h"

#include <array>
#include <cstring>
#include <string>

namespace qbc {
namespace {

constexpr const char* kC39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Wide elements of each character, first element in bit 8.
constexpr std::array<int, 44> kC39 = {0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109,
                                      0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043,
                                      0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0,
                                      0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};
static_assert(kC39.size() == 44);

constexpr const char* kC93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%dcab";
// Module patterns over nine modules, 1 for a bar module, first module in bit 8.
constexpr std::array<int, 47> kC93 = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A, 0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A,
    0x168, 0x164, 0x162, 0x134, 0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6, 0x196, 0x19A,
    0x16C, 0x166, 0x136, 0x13A, 0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE, 0x126, 0x1DA, 0x1D6, 0x132};
static_assert(kC93.size() == 47);
constexpr int kC93StartStop = 0x15E;

int c39_value(char c)
{
    const char* p = std::strchr(kC39Chars, c);
    return (p && c) ? int(p - kC39Chars) : -1;
}

int read_c39(const int* w)
{
    int ratio = 0;
    const int mask = narrow_wide(w, 9, 1u << 3, &ratio);
    if (mask < 0 || ratio < 140)
        return -1;
    for (size_t i = 0; i < kC39.size(); ++i)
        if (kC39[i] == mask)
            return kC39Chars[i];
    return -1;
}

// Full ASCII pairs shared by both symbologies: shift is one of '$', '%', '/', '+'.
int full_ascii(char shift, char c)
{
    if (shift == '+' && c >= 'A' && c <= 'Z')
        return c + 32;
    if (shift == '$' && c >= 'A' && c <= 'Z')
        return c - 64;
    if (shift == '/' && c >= 'A' && c <= 'O')
        return c - 32;
    if (shift == '/' && c == 'Z')
        return ':';
    if (shift == '%') {
        if (c >= 'A' && c <= 'E')
            return c - 'A' + 27;
        if (c >= 'F' && c <= 'J')
            return c - 'F' + 59;
        if (c >= 'K' && c <= 'O')
            return c - 'K' + 91;
        if (c >= 'P' && c <= 'T')
            return c - 'P' + 123;
        if (c == 'U')
            return 0;
        if (c == 'V')
            return '@';
        if (c == 'W')
            return '`';
        if (c >= 'X' && c <= 'Z')
            return 127;
    }
    return -1;
}

bool expand_full_ascii(std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c == '$' || c == '%' || c == '/' || c == '+') && i + 1 < s.size()) {
            const int v = full_ascii(c, s[i + 1]);
            if (v < 0)
                return false;
            out += char(v);
            ++i;
        } else if (c == '$' || c == '%' || c == '/' || c == '+') {
            return false;
        } else {
            out += c;
        }
    }
    s = out;
    return true;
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

} // namespace

QBC_DECODER(c39_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    slot->partial_detection = 0;
    if (count < min_number_of_bars(slot) || count % 5 != 0)
        return -14;
    const int n = count / 5;
    if (n > 510)
        return -30;
    std::string chars;
    int w[9];
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n) {
            element_widths(bars, count, 5 * i, 9, w);
        } else {
            element_widths(bars, count, 5 * i, 8, w);
            w[8] = bars[5 * i + 4].width;
        }
        const int c = read_c39(w);
        if (c < 0)
            return -14;
        chars += char(c);
    }
    if (chars.size() < 3 || chars.front() != '*' || chars.back() != '*')
        return -14;
    std::string s = chars.substr(1, chars.size() - 2);
    if (s.find('*') != std::string::npos)
        return -14;
    if (slot->type == 14) {
        if (s.empty() || s[0] != '+')
            return -14;
    }
    if (slot->checksum) {
        if (s.empty())
            return -14;
        int sum = 0;
        for (size_t i = 0; i + 1 < s.size(); ++i)
            sum += c39_value(s[i]);
        if (kC39Chars[sum % 43] != s.back())
            return -14;
        if (slot->checksum_strip)
            s.pop_back();
    }
    if (slot->type == 14)
        s.erase(0, 1);
    if (slot->type == 13 && !expand_full_ascii(s))
        return -14;
    return put_text(s, text, text_length, slot);
}

int c39_decide(char** texts, const int* lengths, find_ha_type_slot** slots)
{
    (void)texts;
    const int a = lengths[0], b = lengths[1];
    if (a < 0)
        return b < 0 ? -1 : 1;
    if (b < 0)
        return 0;
    const bool ra = slots[0]->structural_check != 0, rb = slots[1]->structural_check != 0;
    if (ra != rb)
        return ra ? 1 : 0;
    return b <= a ? 1 : 0;
}

QBC_DECODER(c93_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    slot->partial_detection = 0;
    if (count < min_number_of_bars(slot) || count % 3 != 1 || count < 13)
        return -14;
    const int k = (count - 7) / 3;
    if (k - 2 < slot->min_length || k / 2 > slot->max_length)
        return -14;
    auto read = [&](int first) -> int {
        int w[6], m[6];
        element_widths(bars, count, first, 6, w);
        if (!fit_modules(w, 6, 9, 4, m)) 
            return -1;
        int pattern = 0, bit = 8;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < m[i]; ++j, --bit)
                if (i % 2 == 0)
                    pattern |= 1 << bit;
        if (pattern == kC93StartStop)
            return 47;
        for (int v = 0; v < 47; ++v)
            if (kC93[size_t(v)] == pattern)
                return v;
        // edge to edge as a second opinion
        int e[5];
        edge_to_edge(w, 6, 9, e);
        for (int v = 0; v < 47; ++v) {
            int mm[6], idx = 0, run = 0, prev = 1;
            for (int b = 8; b >= 0; --b) {
                const int cur = (kC93[size_t(v)] >> b) & 1;
                if (b < 8 && cur != prev)
                    mm[idx++] = run, run = 0;
                prev = cur;
                ++run;
            }
            mm[idx++] = run;
            if (idx != 6)
                continue;
            bool ok = true;
            for (int i = 0; i < 5; ++i)
                ok = ok && e[i] == mm[i] + mm[i + 1];
            if (ok)
                return v;
        }
        return -1;
    };
    if (read(0) != 47 || read(count - 4) != 47)
        return -13;
    std::vector<int> values(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        values[size_t(i)] = read(3 + 3 * i);
        if (values[size_t(i)] < 0 || values[size_t(i)] == 47)
            return -14;
    }
    if (k < 3)
        return -14;
    auto check = [&](int upto, int wrap) {
        int sum = 0, weight = 1;
        for (int i = upto - 1; i >= 0; --i) {
            sum += values[size_t(i)] * weight;
            if (++weight > wrap)
                weight = 1;
        }
        return sum % 47;
    };
    if (check(k - 2, 20) != values[size_t(k - 2)] || check(k - 1, 15) != values[size_t(k - 1)])
        return -14;
    std::string s;
    const int data = slot->checksum_strip ? k - 2 : k;
    for (int i = 0; i < data; ++i)
        s += kC93Chars[values[size_t(i)]];
    // shift characters: a ($) b (+)... map to the Full ASCII shift characters
    std::string shifted;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char shift = c == 'd' ? '$' : c == 'c' ? '%' : c == 'a' ? '/' : c == 'b' ? '+' : 0;
        if (!shift) {
            shifted += c;
            continue;
        }
        if (i + 1 >= s.size())
            return -14;
        const int v = full_ascii(shift, s[i + 1]);
        if (v < 0)
            return -14;
        shifted += char(v);
        ++i;
    }
    return put_text(shifted, text, text_length, slot) < 0 ? -14 : 0;
}

} // namespace qbc
