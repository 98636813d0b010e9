// Code 39 (nine elements, three wide, a narrow gap between characters) and Code 93 (six
// elements over nine modules, two check characters), both with their Full ASCII forms.
#include "classify.h"
#include "widths.h"

#include <algorithm>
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

// The 47 characters by their five edge-to-edge module counts (2 to 5 each), sorted.
const std::array<std::pair<int, int>, 47>& c93_edges()
{
    static const std::array<std::pair<int, int>, 47> table = [] {
        std::array<std::pair<int, int>, 47> t{};
        for (int v = 0; v < 47; ++v) {
            int m[6] = {}, k = 0;
            for (int bit = 8; bit >= 0; --bit) {
                const int cur = (kC93[size_t(v)] >> bit) & 1;
                if (bit < 8 && cur != ((kC93[size_t(v)] >> (bit + 1)) & 1))
                    ++k;
                m[k]++;
            }
            int key = 0;
            for (int i = 0; i < 5; ++i)
                key = key * 4 + (m[i] + m[i + 1] - 2);
            t[size_t(v)] = {key, v};
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

int c39_value(char c)
{
    const char* p = std::strchr(kC39Chars, c);
    return (p && c) ? int(p - kC39Chars) : -1;
}

// Character tables: by 12-module pattern (1 a bar module, wide elements two modules) and by
// the eight edge-to-edge module counts, sorted for a binary search.
struct C39Tables {
    std::array<char, 4096> by_pattern{};
    std::array<std::pair<int, char>, 44> by_edges{};
    C39Tables()
    {
        for (size_t c = 0; c < kC39.size(); ++c) {
            int m[9], pattern = 0, key = 0;
            for (int i = 0; i < 9; ++i) {
                m[i] = (kC39[c] >> (8 - i)) & 1 ? 2 : 1;
                for (int k = 0; k < m[i]; ++k)
                    pattern = pattern * 2 + (i % 2 == 0);
            }
            for (int i = 0; i < 8; ++i)
                key = key * 4 + (m[i] + m[i + 1] - 2);
            by_pattern[size_t(pattern)] = kC39Chars[c];
            by_edges[c] = {key, kC39Chars[c]};
        }
        std::sort(by_edges.begin(), by_edges.end());
    }
};

const C39Tables& c39_tables()
{
    static const C39Tables t;
    return t;
}

// One character from its nine widths: pass 0 as twelve modules, pass 1 edge to edge, pass 2
// each element rounded on its own. The character, or -1.
int read_c39(const int* w, int pass)
{
    const C39Tables& t = c39_tables();
    if (pass == 0) {
        int copy[9];
        std::copy(w, w + 9, copy);
        int residual = 0;
        const int pattern = fixed_any(copy, 9, 12, 2, 2, &residual);
        return pattern >= 0 && pattern < 4096 && t.by_pattern[size_t(pattern)] ? t.by_pattern[size_t(pattern)] : -1;
    }
    int64_t v = 0, sp = 0;
    int widest = 0, narrowest = w[0];
    for (int i = 0; i < 9; ++i) {
        (i % 2 == 0 ? v : sp) += w[i];
        if (i % 2 == 0)
            widest = std::max(widest, w[i]), narrowest = std::min(narrowest, w[i]);
    }
    if (v <= 0 || sp <= 0)
        return -1;
    // all bars narrow (three wide spaces), or two wide bars and one wide space
    const bool narrow_bars = 2 * int64_t(widest) < 3 * int64_t(narrowest);
    const int64_t bt = narrow_bars ? 5 : 7, st = narrow_bars ? 7 : 5;
    if (pass == 1) {
        int key = 0;
        for (int i = 0; i < 8; ++i) {
            const int64_t b = i % 2 == 0 ? w[i] : w[i + 1], s = i % 2 == 0 ? w[i + 1] : w[i];
            const int64_t m = (b * bt * sp + s * st * v + v * sp / 2) / (v * sp);
            if (m < 2 || m > 4)
                return -1;
            key = key * 4 + int(m - 2);
        }
        const auto it = std::lower_bound(t.by_edges.begin(), t.by_edges.end(), std::pair<int, char>{key, 0});
        return it != t.by_edges.end() && it->first == key ? it->second : -1;
    }
    int pattern = 0;
    for (int i = 0; i < 9; ++i) {
        const int64_t m = i % 2 == 0 ? (2 * bt * w[i] + v) / (2 * v) : (2 * st * w[i] + sp) / (2 * sp);
        const int mm = m <= 0 ? 1 : m > 2 ? 2 : int(m);
        for (int k = 0; k < mm; ++k)
            pattern = pattern * 2 + (i % 2 == 0);
    }
    return pattern < 4096 && t.by_pattern[size_t(pattern)] ? t.by_pattern[size_t(pattern)] : -1;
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
    // Three passes of growing tolerance; a pass ends at its first unread character or at a
    // symbol that fails the structure.
    std::string chars;
    int w[9];
    for (int pass = 0; pass < 3; ++pass) {
        chars.clear();
        for (int i = 0; i < n; ++i) {
            prepare_widths_bl(bars + 5 * i, w, 9);
            const int c = read_c39(w, pass);
            if (c < 0)
                break;
            chars += char(c);
        }
        if (int(chars.size()) != n)
            continue;
        if (chars.size() < 3 || chars.front() != '*' || chars.back() != '*')
            continue;
        std::string s = chars.substr(1, chars.size() - 2);
        if (s.find('*') != std::string::npos)
            continue;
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
                continue;
            if (slot->checksum_strip)
                s.pop_back();
        }
        if (slot->type == 14)
            s.erase(0, 1);
        if (slot->type == 13 && !expand_full_ascii(s))
            return -14;
        return put_text(s, text, text_length, slot);
    }
    return -14;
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
    // Start and stop: 1 1 1 1 4 1 over nine modules.
    auto start_stop = [&](int first) {
        int w[6];
        prepare_widths_bl(bars + first, w, 6);
        int residual = 0;
        return fixed_any(w, 6, 9, 4, 1, &residual) == kC93StartStop;
    };
    // A character edge to edge (method 0) or as nine modules (method 1); its value or -1.
    auto read = [&](int first, int method) -> int {
        int w[6];
        prepare_widths_bl(bars + first, w, 6);
        if (method == 0) {
            int64_t r = 0;
            for (int x : w)
                r += x;
            if (r <= 0)
                return -1;
            int key = 0;
            for (int i = 0; i < 5; ++i) {
                const int64_t m = (9 * int64_t(w[i] + w[i + 1]) + r / 2) / r;
                if (m < 2 || m > 5)
                    return -1;
                key = key * 4 + int(m - 2);
            }
            const auto& t = c93_edges();
            const auto it = std::lower_bound(t.begin(), t.end(), std::pair<int, int>{key, -1});
            return it != t.end() && it->first == key ? it->second : -1;
        }
        int residual = 0;
        const int pattern = fixed_any(w, 6, 9, 3, 4, &residual);
        if (pattern < 0 || pattern > 511)
            return -1;
        for (int v = 0; v < 47; ++v)
            if (kC93[size_t(v)] == pattern)
                return v;
        return -1;
    };
    if (!start_stop(0) || !start_stop(count - 4))
        return -13;
    std::vector<int> values(static_cast<size_t>(k));
    bool all = false;
    for (int method = 0; method < 2 && !all; ++method) {
        all = true;
        for (int i = 0; i < k && all; ++i) {
            values[size_t(i)] = read(3 + 3 * i, method);
            all = values[size_t(i)] >= 0;
        }
    }
    if (!all)
        return -14;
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
