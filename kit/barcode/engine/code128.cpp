// Code 128: start, data and check characters of six elements (eleven modules), a stop of
// seven elements (thirteen modules); code sets A, B and C.
#include "widths.h"

#include <array>
#include <cstring>
#include <string>

namespace qbc {
namespace {

// Element widths of the 106 characters, bar first.
constexpr std::array<const char*, 106> kPatterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
static_assert(kPatterns.size() == 106);
constexpr const char* kStop = "2331112";

int pattern_key(const int* m, int n)
{
    int key = 0;
    for (int i = 0; i < n; ++i)
        key = key * 8 + m[i];
    return key;
}

struct Tables {
    std::array<int, 106> direct{};  // key of the six widths
    std::array<int, 106> e2e{};     // key of the five edge-to-edge sums
    Tables()
    {
        for (int v = 0; v < 106; ++v) {
            int m[6], e[5];
            for (int i = 0; i < 6; ++i)
                m[i] = kPatterns[size_t(v)][i] - '0';
            for (int i = 0; i < 5; ++i)
                e[i] = m[i] + m[i + 1];
            direct[size_t(v)] = pattern_key(m, 6);
            e2e[size_t(v)] = pattern_key(e, 5);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

int read_char(const int* w)
{
    const Tables& t = tables();
    int e[5];
    if (edge_to_edge(w, 6, 11, e)) {
        const int key = pattern_key(e, 5);
        int found = -1, hits = 0;
        for (int v = 0; v < 106; ++v)
            if (t.e2e[size_t(v)] == key)
                found = v, ++hits;
        if (hits == 1)
            return found;
    }
    int m[6];
    if (!fit_modules(w, 6, 11, 4, m))
        return -12;
    const int key = pattern_key(m, 6);
    for (int v = 0; v < 106; ++v)
        if (t.direct[size_t(v)] == key)
            return v;
    return -12;
}

bool read_stop(const int* w)
{
    int m[7];
    if (fit_modules(w, 7, 13, 4, m)) {
        bool ok = true;
        for (int i = 0; i < 7; ++i)
            ok = ok && m[i] == kStop[i] - '0';
        if (ok)
            return true;
    }
    int e[6];
    if (!edge_to_edge(w, 7, 13, e))
        return false;
    for (int i = 0; i < 6; ++i)
        if (e[i] != (kStop[i] - '0') + (kStop[i + 1] - '0'))
            return false;
    return true;
}

} // namespace

QBC_DECODER(ean_128_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    slot->partial_detection = 0;
    if (count < min_number_of_bars(slot) || count < 10 || (count - 4) % 3 != 0)
        return -14;
    const int chars = (count - 4) / 3;
    if (2 * chars < slot->min_length || (chars - 2) / 2 > slot->max_length || chars > 4000)
        return -14;
    std::vector<int> values(static_cast<size_t>(chars));
    int w[7];
    for (int i = 0; i < chars; ++i) {
        element_widths(bars, count, 3 * i, 6, w);
        values[size_t(i)] = read_char(w);
        if (values[size_t(i)] < 0)
            return values[size_t(i)];
    }
    element_widths(bars, count, count - 4, 7, w);
    if (!read_stop(w))
        return -13;
    const int start = values[0];
    if (start < 103 || start > 105)
        return -14;
    const bool verify = slot->checksum || !slot->relaxed_structural_checks;
    int data_end = chars - 1; // the check character
    if (verify) {
        int64_t sum = start;
        for (int i = 1; i < chars - 1; ++i)
            sum += int64_t(i) * values[size_t(i)];
        if (sum % 103 != values[size_t(chars - 1)])
            return -14;
    } else if (!slot->checksum_strip) {
        data_end = chars;
    }
    // Code sets: 0 A, 1 B, 2 C. FNC4 adds 128 to the next character, twice in a row latches.
    int set = start - 103, base = set;
    bool shift = false, fnc4_next = false, fnc4_latch = false, last_fnc4 = false;
    std::string out;
    for (int i = 1; i < data_end; ++i) {
        const int v = values[size_t(i)];
        const int cur = shift ? 1 - base : set;
        shift = false;
        if (cur == 2) {
            if (v < 100) {
                out += char('0' + v / 10);
                out += char('0' + v % 10);
            } else if (v == 100) {
                set = base = 1;
            } else if (v == 101) {
                set = base = 0;
            } else if (v == 102) {
                if (i != 1)
                    return -14;
            } else {
                return -14;
            }
            last_fnc4 = false;
            continue;
        }
        const bool is_fnc4 = (cur == 0 && v == 101) || (cur == 1 && v == 100);
        if (v < 96) {
            int c = cur == 0 ? (v < 64 ? v + 32 : v - 64) : v + 32;
            if (fnc4_latch != fnc4_next)
                c += 128;
            fnc4_next = false;
            out += char(c);
        } else if (is_fnc4) {
            if (last_fnc4) {
                fnc4_latch = !fnc4_latch;
                fnc4_next = false;
                last_fnc4 = false;
                continue;
            }
            fnc4_next = true;
        } else if (v == 98) {
            shift = true;
        } else if (v == 99) {
            set = base = 2;
        } else if (v == 100) {
            set = base = 1;
        } else if (v == 101) {
            set = base = 0;
        } else if (v == 102) {
            if (i != 1)
                return -14;
        } else if (v == 96 || v == 97) {
            // FNC3, FNC2: nothing in the text
        } else {
            return -14;
        }
        last_fnc4 = is_fnc4;
    }
    if (slot->type == 23 && !(chars > 2 && values[1] == 102))
        return -14;
    if (int(out.size()) >= kDecoderTextSize)
        return -30;
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = 0;
    if (text_length)
        *text_length = int(out.size());
    return 0;
}

} // namespace qbc
