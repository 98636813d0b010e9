// Code 39 (nine elements, three wide, a narrow gap between characters) and Code 93 (six
// elements over nine modules, two check characters), both with their Full ASCII forms.
#include "classify.h"
#include "decoders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace qbc {
namespace {

// ---- Code 39 tables ----

constexpr char c39_hibc_repr[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr const char* kC39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Wide elements of each character, first element in bit 8.
constexpr std::array<int, 44> kC39 = {0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109,
                                      0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043,
                                      0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0,
                                      0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};

// Check values by character code - 32 (space to underscore); -1 for no data character.
constexpr std::array<int32_t, 64> make_cval()
{
    std::array<int32_t, 64> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 43; ++i)
        t[size_t(c39_hibc_repr[i] - 32)] = i;
    return t;
}
constexpr std::array<int32_t, 64> c39_hibc_cval = make_cval();

// Characters by their twelve-module pattern (1 a bar module, a wide element two modules).
constexpr std::array<char, 4096> make_c39_table_2()
{
    std::array<char, 4096> t{};
    for (size_t c = 0; c < kC39.size(); ++c) {
        int pattern = 0;
        for (int i = 0; i < 9; ++i) {
            const int m = (kC39[c] >> (8 - i)) & 1 ? 2 : 1;
            for (int k = 0; k < m; ++k)
                pattern = pattern * 2 + (i % 2 == 0);
        }
        t[size_t(pattern)] = kC39Chars[c];
    }
    return t;
}
constexpr std::array<char, 4096> c39_table_2 = make_c39_table_2();

// Characters by the module counts of their neighbouring element pairs (element i + element
// i + 1), sorted for a binary search.
template <size_t N>
struct EdgeRow {
    std::array<int8_t, N> counts;
    int8_t value;
    char character;
};

// The table of R characters whose element modules (N + 1 of them) modules_of writes.
template <size_t N, size_t R, class ModulesOf>
constexpr std::array<EdgeRow<N>, R> edge_table(const char* chars, ModulesOf modules_of)
{
    std::array<EdgeRow<N>, R> t{};
    for (size_t c = 0; c < R; ++c) {
        int m[N + 1] = {};
        modules_of(c, m);
        for (size_t i = 0; i < N; ++i)
            t[c].counts[i] = int8_t(m[i] + m[i + 1]);
        t[c].value = int8_t(c);
        t[c].character = chars[c];
    }
    std::sort(t.begin(), t.end(), [](const EdgeRow<N>& a, const EdgeRow<N>& b) { return a.counts < b.counts; });
    return t;
}

template <size_t N, size_t R>
const EdgeRow<N>* find_edges(const std::array<EdgeRow<N>, R>& t, const std::array<int8_t, N>& key)
{
    const auto it = std::lower_bound(t.begin(), t.end(), key,
                                     [](const EdgeRow<N>& r, const std::array<int8_t, N>& k) { return r.counts < k; });
    return it != t.end() && it->counts == key ? &*it : nullptr;
}

constexpr auto c39_table_3 = edge_table<8, 44>(kC39Chars, [](size_t c, int* m) {
    for (int i = 0; i < 9; ++i)
        m[i] = (kC39[c] >> (8 - i)) & 1 ? 2 : 1;
});


// ---- Code 93 tables ----

constexpr const char* kC93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%dcab";
// Module patterns over nine modules, 1 for a bar module, first module in bit 8.
constexpr std::array<int, 47> kC93 = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A, 0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A,
    0x168, 0x164, 0x162, 0x134, 0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6, 0x196, 0x19A,
    0x16C, 0x166, 0x136, 0x13A, 0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE, 0x126, 0x1DA, 0x1D6, 0x132};
constexpr int kC93StartStop = 350; // 1 1 1 1 4 1

struct C93Table2 {
    std::array<char, 512> by_pattern{};
    std::array<int32_t, 69> value{}; // by character code - 32, codes 32 to 100
};

constexpr C93Table2 make_c93_table_2()
{
    C93Table2 t{};
    for (auto& v : t.value)
        v = -1;
    for (size_t v = 0; v < kC93.size(); ++v) {
        t.by_pattern[size_t(kC93[v])] = kC93Chars[v];
        t.value[size_t(kC93Chars[v] - 32)] = int32_t(v);
    }
    return t;
}
constexpr C93Table2 c93_table_2 = make_c93_table_2();

constexpr auto c93_table_3 = edge_table<5, 47>(kC93Chars, [](size_t v, int* m) {
    int k = 0;
    for (int bit = 8; bit >= 0; --bit) {
        if (bit < 8 && ((kC93[v] >> bit) & 1) != ((kC93[v] >> (bit + 1)) & 1))
            ++k;
        m[k]++;
    }
});


// ---- Code 39 ----

// One character from its nine widths by one of the three passes: the character, or -1.
int read_c39(const int* w, int pass)
{
    if (pass == 0) {
        int copy[9];
        std::copy(w, w + 9, copy);
        int residual = 0;
        const int pattern = fixed_any(copy, 9, 12, 2, 2, &residual);
        return pattern >= 0 && pattern < 4096 && c39_table_2[size_t(pattern)] ? c39_table_2[size_t(pattern)] : -1;
    }
    int64_t v = 0, sp = 0;
    int widest = w[0], narrowest = w[0];
    for (int i = 0; i < 9; ++i) {
        (i % 2 == 0 ? v : sp) += w[i];
        if (i % 2 == 0)
            widest = std::max(widest, w[i]), narrowest = std::min(narrowest, w[i]);
    }
    if (v <= 0 || sp <= 0)
        return -1;
    // All bars narrow (three wide spaces), or two wide bars and one wide space.
    const bool narrow_bars = 2 * int64_t(widest) < 3 * int64_t(narrowest);
    const __int128 bt = narrow_bars ? 5 : 7, st = narrow_bars ? 7 : 5;
    if (pass == 1) {
        std::array<int8_t, 8> key{};
        const __int128 vw = __int128(v) * sp;
        for (int i = 0; i < 8; ++i) {
            const int64_t b = i % 2 == 0 ? w[i] : w[i + 1], s = i % 2 == 0 ? w[i + 1] : w[i];
            const __int128 m = (b * bt * sp + s * st * v + vw / 2) / vw;
            if (m < 2 || m > 4)
                return -1;
            key[size_t(i)] = int8_t(m);
        }
        const auto* row = find_edges(c39_table_3, key);
        return row ? row->character : -1;
    }
    int pattern = 0;
    for (int i = 0; i < 9; ++i) {
        const __int128 m = i % 2 == 0 ? (2 * bt * w[i] + v) / (2 * v) : (2 * st * w[i] + sp) / (2 * sp);
        const int mm = m <= 0 ? 1 : m > 2 ? 2 : int(m);
        for (int k = 0; k < mm; ++k)
            pattern = pattern * 2 + (i % 2 == 0);
    }
    return pattern < 4096 && c39_table_2[size_t(pattern)] ? c39_table_2[size_t(pattern)] : -1;
}

// Modulo-43 check character at the end of the text: 0, kRejected for a mismatch, -1 for a match over
// a character that has no check value.
int c39_verify(const std::string& t)
{
    if (t.empty())
        return kRejected;
    int sum = 0;
    bool foreign = false;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        const int v = c >= 32 && c < 96 ? c39_hibc_cval[size_t(c - 32)] : -1;
        foreign |= v < 0;
        sum += v;
    }
    // a character without a value counts -1: keep the remainder within the table
    const int at = ((sum % 43) + 43) % 43;
    if (t.back() != c39_hibc_repr[at])
        return kRejected;
    return foreign ? -1 : 0;
}

int c39_output(const std::string& s, char* text, int* text_length)
{
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = 0;
    if (text_length)
        *text_length = int(s.size());
    return int(s.size());
}

// The text between the start and stop characters: check character, then the type's filter.
int c39_finish(std::string s, bool complete, char* text, int* text_length, find_ha_type_slot* slot)
{
    if (slot->checksum && complete) {
        const int r = c39_verify(s);
        if (r < 0)
            return r;
    }
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = 0;
    const int len = c39_filter_string(text, slot);
    if (len < 0)
        return len;
    if (text_length)
        *text_length = len;
    return len;
}

// The output of a reading that passed only the relaxed structure checks.
int c39_relaxed(const std::string& chars, int count, bool complete, char* text, int* text_length,
                find_ha_type_slot* slot)
{
    const size_t first = chars.find_first_not_of(' ');
    const size_t last = chars.find_last_not_of(' ');
    if (first == std::string::npos)
        return c39_output(chars, text, text_length);
    const int start = count >= 5 && chars[0] == ' ' ? int(first) : 0;
    const int end = int(last);
    if (start >= end - 1)
        return c39_output(chars, text, text_length);
    const bool star_start = chars[size_t(start)] == '*', star_end = chars[size_t(end)] == '*';
    if (star_start && star_end)
        return c39_finish(chars.substr(size_t(start + 1), size_t(end - start - 1)), complete, text, text_length, slot);
    if (star_start)
        return c39_output(chars.substr(size_t(start + 1), size_t(end - start)), text, text_length);
    if (star_end)
        return c39_output(chars.substr(size_t(start), size_t(end - start)), text, text_length);
    return c39_output(chars, text, text_length);
}

} // namespace

namespace {

// The character a Full ASCII pair stands for, or -1 for a pair the standard does not make.
// %U (NUL) stays the two characters it is written with: the engine's texts end at a NUL.
int c39_pair(char shift, char c)
{
    const bool letter = c >= 'A' && c <= 'Z';
    switch (shift) {
    case '$': return letter ? c - 'A' + 1 : -1;                  // control characters 1 to 26
    case '+': return letter ? c - 'A' + 'a' : -1;                // lower case
    case '/': return c >= 'A' && c <= 'O' ? c - 'A' + '!' : c == 'Z' ? ':' : -1;
    case '%':
        if (c >= 'A' && c <= 'E')
            return c - 'A' + 27;                                  // ESC, FS, GS, RS, US
        if (c >= 'F' && c <= 'J')
            return c - 'F' + ';';
        if (c >= 'K' && c <= 'O')
            return c - 'K' + '[';
        if (c >= 'P' && c <= 'T')
            return c - 'P' + '{';
        if (c == 'V')
            return '@';
        if (c == 'W')
            return '`';
        if (c >= 'X' && c <= 'Z')
            return 127;
        return -1;
    default: return -1;
    }
}

bool c39_shift(char c)
{
    return c == '$' || c == '%' || c == '/' || c == '+';
}

} // namespace

// Full ASCII: each pair of a shift character ($ % / +) and a letter is the one character it
// stands for. An encoder of Full ASCII writes every shift character in a pair, so a text with
// one outside a pair (a price "$10", a lone "+" at its end) is plain Code 39 and stays as read.
int c39_full_ascii(char* text, size_t len)
{
    for (size_t r = 0; r < len; ++r)
        if (c39_shift(text[r])) {
            const bool percent_u = text[r] == '%' && r + 1 < len && text[r + 1] == 'U';
            if (r + 1 >= len || (!percent_u && c39_pair(text[r], text[r + 1]) < 0))
                return int(len);
            ++r;
        }
    size_t w = 0;
    for (size_t r = 0; r < len; ++r) {
        const int ch = c39_shift(text[r]) && r + 1 < len ? c39_pair(text[r], text[r + 1]) : -1;
        if (ch >= 0) {
            text[w++] = char(ch), ++r;
        } else {
            text[w++] = text[r];
            if (c39_shift(text[r]) && r + 1 < len) // %U
                text[w++] = text[++r];
        }
    }
    text[w] = 0;
    return int(w);
}

int c39_filter_string(char* text, find_ha_type_slot* slot)
{
    size_t len = std::strlen(text);
    if (slot->type == kTypeCode39Hibc) {
        if (len > 0 && text[0] == '+') {
            std::memmove(text, text + 1, len);
            --len;
        } else if (!slot->structural_check) {
            return kRejected;
        }
    }
    if (slot->checksum && slot->checksum_strip && !slot->partial_detection && len > 0)
        text[--len] = 0;
    if (slot->type != kTypeCode39Ascii)
        return int(len);
    return c39_full_ascii(text, len);
}

QBC_DECODER(c39_code)
{
    (void)profile, (void)profile_size;
    if (count < min_number_of_bars(slot))
        return kRejected;
    const int n = count / 5;
    if (n > 510)
        return kWidthsImpossible;
    slot->partial_detection = 0;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    const bool partial_read = count % 5 != 0;
    if (partial_read) {
        if (!slot->partial)
            return kRejected;
        slot->partial_detection = 1;
    }
    if (n < 1)
        return kRejected;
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
        // Structure: a start character, a stop character unless the read is partial, no
        // start/stop character inside. What fails moves on to the next pass unless the slot
        // accepts the read as partial or relaxed.
        bool relaxed = false, partial = partial_read, next = false;
        if (chars[0] == '*') {
            if (!partial_read && chars.back() != '*') {
                if (slot->partial)
                    partial = true;
                else if (slot->relaxed_structural_checks)
                    relaxed = true;
                else
                    next = true;
            }
            if (!partial_read && count >= 15 && chars.find('*', 1) < size_t(n - 1)) {
                if (slot->relaxed_structural_checks)
                    relaxed = true;
                else
                    next = true;
            }
        } else if (slot->relaxed_structural_checks) {
            relaxed = true;
        } else {
            next = true;
        }
        if (next)
            continue;
        slot->partial_detection = partial ? 1 : 0;
        slot->structural_check = relaxed ? 1 : 0;
        if (relaxed)
            return c39_relaxed(chars, count, !partial, text, text_length, slot);
        if (!partial && n <= 2)
            return kRejected;
        std::string s = chars.substr(1, partial ? size_t(n - 1) : size_t(n - 2));
        // a partial read of the start character alone has read nothing
        if (s.empty())
            return kRejected;
        return c39_finish(s, !partial, text, text_length, slot);
    }
    return kRejected;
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

// ---- Code 93 ----

void c93_filter(char* text, find_ha_type_slot* slot)
{
    // The shift characters ($) (%) (/) (+), written d c a b in the text, pair as Code 39's do.
    auto shift_of = [](char c) { return c == 'd' ? '$' : c == 'c' ? '%' : c == 'a' ? '/' : c == 'b' ? '+' : 0; };
    const size_t len = std::strlen(text);
    size_t w = 0;
    for (size_t r = 0; r < len; ++r) {
        const char c = text[r];
        const char shift = shift_of(c);
        if (!shift) {
            text[w++] = c;
            continue;
        }
        const bool more = r + 1 < len;
        const char n = more ? text[r + 1] : 0;
        const int out = more ? c39_pair(shift, n) : -1;
        if (out >= 0) {
            text[w++] = char(out), ++r;
        } else if (c == 'c' && n == 'U') { // NUL: kept as written, the text ends at a NUL
            text[w++] = 'c', text[w++] = 'U', ++r;
        } else if (slot->partial) {
            slot->partial_detection = 1;
            break;
        } else if (c == 'd') {
            if (more)
                text[w++] = n, ++r;
        } else {
            text[w++] = c;
            if (more)
                text[w++] = n, ++r;
        }
    }
    text[w] = 0;
}

namespace {

// One Code 93 character at its six widths: its value, or a negative code.
int read_c93(const int* widths, int method)
{
    int w[6];
    std::copy(widths, widths + 6, w);
    if (method == 0) {
        int64_t r = 0;
        for (int x : w)
            r += x;
        if (r <= 0)
            return kNotInTable;
        std::array<int8_t, 5> key{};
        for (int i = 0; i < 5; ++i) {
            const int64_t m = (9 * (int64_t(w[i]) + w[i + 1]) + r / 2) / r;
            if (m < 2 || m > 5)
                return kRejected;
            key[size_t(i)] = int8_t(m);
        }
        const auto* row = find_edges(c93_table_3, key);
        return row ? int(row->value) : int(kRejected);
    }
    int residual = 0;
    const int pattern = fixed_any(w, 6, 9, 3, 4, &residual);
    if (pattern == kWidthsImpossible)
        return kWidthsImpossible;
    if (pattern < 0 || pattern > 511 || !c93_table_2.by_pattern[size_t(pattern)])
        return kNotInTable;
    return c93_table_2.value[size_t(c93_table_2.by_pattern[size_t(pattern)] - 32)];
}

int c93_start_stop(const find_ha_bar* bars)
{
    int w[6];
    prepare_widths_bl(bars, w, 6);
    int residual = 0;
    const int p = fixed_any(w, 6, 9, 4, 1, &residual);
    return p < 0 ? p : p == kC93StartStop ? 0 : kGuardNotRead;
}

// Check value over values [0, n) with weights from the last one, wrapping after `wrap`.
int c93_check(const int* values, int n, int wrap)
{
    int sum = 0, weight = 1;
    for (int i = n - 1; i >= 0; --i) {
        sum = (sum + values[i] * weight) % 47;
        if (++weight > wrap)
            weight = 1;
    }
    return sum;
}

} // namespace

namespace {

// One reading of the characters by one method: 0 with the values read (a damaged last character
// left out under `partial`) and whether the read is partial, else the failure code.
int c93_method(const find_ha_bar* bars, int count, int k, int method, const find_ha_type_slot* slot, int* values,
               int* read, bool* partial)
{
    const int start = c93_start_stop(bars);
    if (start != 0)
        return start;
    *read = k;
    int failure = 0;
    for (int i = 0; i < k; ++i) {
        int w[6];
        prepare_widths_bl(bars + 3 + 3 * i, w, 6);
        const int v = read_c93(w, method);
        if (v >= 0) {
            values[i] = v;
            continue;
        }
        if (!slot->partial)
            return v;
        if (i == k - 1) {
            *read = i;
            *partial = true;
        } else if (!failure) {
            failure = v;
        }
    }
    if (failure)
        return failure;
    if (!*partial && c93_start_stop(bars + count - 4) != 0) {
        if (!slot->partial)
            return kGuardNotRead;
        *partial = true;
    }
    return 0;
}

} // namespace

QBC_DECODER(c93_code)
{
    (void)profile, (void)profile_size;
    if (count < min_number_of_bars(slot))
        return kRejected;
    slot->partial_detection = 0;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    const bool complete_layout = count % 3 == 1;
    if (!complete_layout && !slot->partial)
        return kRejected;
    const int k = complete_layout ? (count - 7) / 3 : (count - 4) / 3;
    if (k < 1 || k - 2 < slot->min_length || k / 2 > slot->max_length)
        return kRejected;
    if (k >= kDecoderTextSize) // more characters than the text holds (bar lists stay far below)
        return kWidthsImpossible;
    std::vector<int> values(size_t(k), 0);
    int read = 0, code = kRejected;
    bool partial = false;
    for (int method = 0; method < 2; ++method) {
        partial = !complete_layout;
        code = c93_method(bars, count, k, method, slot, values.data(), &read, &partial);
        if (code == 0)
            break;
    }
    if (code != 0)
        return code;
    std::string s;
    for (int i = 0; i < read; ++i)
        s += kC93Chars[values[size_t(i)]];
    auto out = [&]() {
        std::memcpy(text, s.data(), s.size());
        text[s.size()] = 0;
        c93_filter(text, slot);
        if (text_length)
            *text_length = int(std::strlen(text));
        return 0;
    };
    if (partial) {
        // a shift character without its partner says nothing
        if (!s.empty() && s.back() >= 'a' && s.back() <= 'd')
            s.pop_back();
        slot->partial_detection = 1;
        return out();
    }
    if (k >= 3 && c93_check(values.data(), k - 2, 20) == values[size_t(k - 2)] &&
        c93_check(values.data(), k - 1, 15) == values[size_t(k - 1)]) {
        if (slot->checksum_strip)
            s.resize(s.size() - 2);
        return out();
    }
    if (!slot->partial)
        return kRejected;
    // Returned with its check characters, but not as a verified read.
    slot->partial_detection = 1;
    return out();
}

} // namespace qbc
