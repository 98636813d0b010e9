// Code 128: start, data and check characters of six elements (eleven modules), a stop of
// seven elements (thirteen modules); code sets A, B and C.
#include "classify.h"
#include "widths.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qbc {
namespace {

// Symbol values of Code 128 beyond the data characters (0 to 95 in code sets A and B, 0 to 99
// in code set C). In code set C, 100 and 101 switch to B and A; in A and B the value of the
// set itself is FNC4 and the other set's switches.
constexpr int kFnc3 = 96;
constexpr int kFnc2 = 97;
constexpr int kShift = 98;   // the next character in the other of A and B
constexpr int kCodeC = 99;
constexpr int kCodeB = 100;  // FNC4 in code set B
constexpr int kCodeA = 101;  // FNC4 in code set A
constexpr int kFnc1 = 102;
constexpr int kStartA = 103; // start characters: A, B, C
constexpr int kStartC = 105;
constexpr int kStop = 106;
constexpr int kCharacterCount = 106; // 0 to 105; the stop pattern is read on its own
constexpr int kCheckModulus = 103;
// Code sets as fill_text counts them: start character less kStartA.
enum CodeSet : int { kSetA = 0, kSetB = 1, kSetC = 2 };


// Element widths of the 106 characters, bar first.
constexpr std::array<const char*, kCharacterCount> kPatterns = {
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
static_assert(kPatterns.size() == kCharacterCount);
constexpr int kStopPattern = 6379; // 2 3 3 1 1 1 2 as a 13-module pattern

// Module splits of an eleven-module character: bar modules, space modules.
constexpr int kSplits[3][2] = {{4, 7}, {6, 5}, {8, 3}};

struct Tables {
    std::array<int16_t, 2048> direct;          // value of an 11-module pattern, or -1
    std::array<std::array<int, 2>, kCharacterCount> e2e{}; // (key of the five edge-to-edge sums, value), sorted
    Tables()
    {
        direct.fill(-1);
        for (int v = 0; v < kCharacterCount; ++v) {
            int m[6], pattern = 0, key = 0;
            for (int i = 0; i < 6; ++i) {
                m[i] = kPatterns[size_t(v)][i] - '0';
                for (int k = 0; k < m[i]; ++k)
                    pattern = pattern * 2 + (i % 2 == 0);
            }
            for (int i = 0; i < 5; ++i)
                key = key * 8 + m[i] + m[i + 1];
            direct[size_t(pattern)] = int16_t(v);
            e2e[size_t(v)] = {key, v};
        }
        std::sort(e2e.begin(), e2e.end());
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// Split of a character from its own bar and space sums: the closest module sizes.
int local_split(int64_t v, int64_t w)
{
    const int64_t s1 = std::llabs(v / 4 - w / 7), s2 = std::llabs(v / 6 - w / 5), s3 = std::llabs(v / 8 - w / 3);
    if (s1 < s2)
        return s1 < s3 ? 0 : 2;
    return s2 < s3 ? 1 : 2;
}

struct Estimate {
    int64_t bars[3], spaces[3]; // expected sums for splits (4,7), (6,5), (8,3)
};

// Value of character with widths w (bars already shifted by the correction): pass 0 edge to
// edge, pass 1 with the symbol's module sizes, pass 2 with the character's own.
int read_char(int* w, int pass, bool tolerant, const Estimate& est)
{
    int64_t u = 0, v = 0, sp = 0;
    for (int i = 0; i < 6; ++i) {
        u += w[i];
        (i % 2 == 0 ? v : sp) += w[i];
    }
    if (pass == 0) {
        if (u < 1)
            return kNotInTable;
        int key = 0;
        for (int i = 0; i < 5; ++i) {
            const int64_t x = 11 * int64_t(w[i] + w[i + 1]);
            const int64_t m = (x + u / 2) / u;
            // a count next to a rounding edge is no count at all when nothing else checks it
            if (tolerant && ((x + u / 10 + u / 2) / u != m || (x - u / 10 + u / 2) / u != m))
                return kRejected;
            if (m < 0 || m > 7)
                return kRejected;
            key = key * 8 + int(m);
        }
        const auto& t = tables().e2e;
        const auto it = std::lower_bound(t.begin(), t.end(), std::array<int, 2>{key, -1});
        return it != t.end() && (*it)[0] == key ? (*it)[1] : kRejected;
    }
    int split;
    if (pass == 1) {
        int64_t sc[3];
        for (int k = 0; k < 3; ++k)
            sc[k] = std::llabs(est.bars[k] - v) + std::llabs(est.spaces[k] - sp);
        if (sc[0] < sc[1]) {
            if (sc[0] < sc[2] && 5 * sc[0] < 4 * sc[2])
                split = 0;
            else if (sc[2] <= sc[0] && 5 * sc[2] < 4 * sc[0])
                split = 2;
            else
                return kRejected;
        } else {
            if (sc[1] < sc[2] && 5 * sc[1] < 4 * sc[2])
                split = 1;
            else if (5 * sc[2] < 4 * sc[1])
                split = 2;
            else
                return kRejected;
        }
    } else {
        split = local_split(v, sp);
    }
    int copy[6];
    std::copy(w, w + 6, copy);
    int residual = 0;
    const int pattern = fixed_fixed(copy, 6, 11, 4, 4, kSplits[split][0], kSplits[split][1], &residual);
    if (pattern < 0)
        return pattern;
    if (pattern > 2047)
        return kRejected;
    const int d = __builtin_popcount(unsigned(pattern));
    if (!(4 * v > u * (4 * d - 7) / 11 && 4 * v < u * (4 * d + 7) / 11))
        return kNotInTable;
    const int value = tables().direct[size_t(pattern)];
    return value < 0 ? kNotInTable : value;
}

// Appends the data characters [first, last) in their code sets; kRejected (or a character's own
// failure code) when one is not allowed. FNC4 adds 128 to the next character (twice in a
// row: to all following ones), so Latin-1 texts keep their upper half.
int fill_text(const int* values, int first, int last, std::string& out, bool* fnc1)
{
    *fnc1 = false;
    int set = values[0] - kStartA, base = set;
    bool shift = false, fnc4_next = false, fnc4_latch = false, last_fnc4 = false;
    for (int i = first; i < last; ++i) {
        const int v = values[i];
        if (v < 0)
            return v;
        if (v > kStartC)
            return kRejected;
        const int cur = shift ? kSetB - base : set;
        shift = false;
        if (v == kFnc1) { // only as the first data character
            if (i != 1)
                return kRejected;
            *fnc1 = true;
            last_fnc4 = false;
            continue;
        }
        if (cur == kSetC) {
            if (v < kCodeB) {
                out += char('0' + v / 10);
                out += char('0' + v % 10);
            } else if (v == kCodeB) {
                set = base = kSetB;
            } else if (v == kCodeA) {
                set = base = kSetA;
            } else {
                return kRejected;
            }
            last_fnc4 = false;
            continue;
        }
        const bool is_fnc4 = (cur == kSetA && v == kCodeA) || (cur == kSetB && v == kCodeB);
        if (v < kFnc3) {
            // Code set A: control characters at 64 to 95; B: ASCII 32 upwards.
            int c = cur == kSetA ? (v < 64 ? v + 32 : v - 64) : v + 32;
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
        } else if (v == kShift) {
            shift = true;
        } else if (v == kCodeC) {
            set = base = kSetC;
        } else if (v == kCodeB) {
            set = base = kSetB;
        } else if (v == kCodeA) {
            set = base = kSetA;
        } else if (v == kFnc3 || v == kFnc2) {
            // nothing in the text
        } else {
            return kRejected;
        }
        last_fnc4 = is_fnc4;
    }
    return 0;
}

// Module sizes of the symbol from its first `groups` characters: each character's closest
// split, summed (only needed once the edge-to-edge pass has failed).
Estimate estimate_modules(const find_ha_bar* bars, int groups)
{
    Estimate est{};
    int64_t bm = 0, sm = 0, vs = 0, ws = 0;
    for (int g = 0; g < groups; ++g) {
        int w[6];
        prepare_widths_bl(bars + 3 * g, w, 6);
        const int64_t v = int64_t(w[0]) + w[2] + w[4], s = int64_t(w[1]) + w[3] + w[5];
        const int split = local_split(v, s);
        bm += kSplits[split][0], sm += kSplits[split][1], vs += v, ws += s;
    }
    for (int k = 0; k < 3; ++k) {
        est.bars[k] = (kSplits[k][0] * vs + bm / 2) / bm;
        est.spaces[k] = (kSplits[k][1] * ws + sm / 2) / sm;
    }
    return est;
}

// The biases tried on the last pass, in 1/352 of a character's width added to its bars and
// taken from its spaces.
constexpr int kBias[7] = {0, 1, 2, -1, 3, -2, -3};

// The values of the characters into `values`, their bars widened by corr/352 of their widths.
// False, with the failure in *result, when a character before the check character fails or
// the first is no start character: nothing read after that can make up for it.
bool read_characters(const std::array<int, 6>* widths, int chars, int corr, int pass, bool tolerant,
                     const Estimate& est, int* values, int* result)
{
    for (int i = 0; i < chars; ++i) {
        std::array<int, 6> w = widths[size_t(i)];
        const int64_t u = int64_t(w[0]) + w[1] + w[2] + w[3] + w[4] + w[5];
        const int shift = int(u * corr / 352);
        for (int e = 0; e < 6; ++e)
            w[e] += e % 2 == 0 ? shift : -shift;
        values[size_t(i)] = read_char(w.data(), pass, tolerant, est);
        if (values[size_t(i)] < 0 && i != chars - 1) {
            *result = values[size_t(i)];
            return false;
        }
        if (i == 0 && (values[0] < kStartA || values[0] > kStartC)) {
            *result = kRejected;
            return false;
        }
    }
    return true;
}

// Whether the seven elements from `bars` read as the stop pattern, widened by corr/416 of their
// width as the characters are.
bool stop_pattern_read(const find_ha_bar* bars, int corr)
{
    int w[7];
    prepare_widths_bl(bars, w, 7);
    int64_t total = 0;
    for (int e = 0; e < 7; ++e)
        total += w[e];
    const int shift = int(total * corr / 416);
    for (int e = 0; e < 7; ++e)
        w[e] += e % 2 == 0 ? shift : -shift;
    int residual = 0;
    return fixed_fixed(w, 7, 13, 3, 3, 8, 5, &residual) == kStopPattern;
}

// Whether the last character read is the check character of the others: the start's value and
// each data character's times its place, modulo 103.
bool check_holds(const int* values, int chars)
{
    int64_t sum = values[0];
    for (int i = 1; i < chars - 1; ++i)
        sum += int64_t(i) * values[size_t(i)];
    return values[size_t(chars) - 1] >= 0 && sum % kCheckModulus == values[size_t(chars) - 1];
}

} // namespace

QBC_DECODER(ean_128_code)
{
    (void)profile, (void)profile_size;
    if (count < min_number_of_bars(slot))
        return kRejected;
    int chars = (count - 4) / 3;
    slot->partial_detection = 0;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    bool partial = false;
    if (count != 3 * chars + 4) {
        if (!slot->partial)
            return kRejected;
        partial = true;
        chars = (count - 1) / 3;
    }
    if (2 * chars < slot->min_length || (chars - 2) / 2 > slot->max_length)
        return kRejected;
    // Longer than the text buffer can take, or too short to hold start and check.
    if (chars < 2 || chars > kDecoderTextSize - 1)
        return chars < 2 ? kRejected : kWidthsImpossible;

    Estimate est{};
    const bool tolerant = !slot->checksum && slot->relaxed_structural_checks;
    // The values, and the six element widths of every character taken once for all passes and
    // biases, on the stack for the symbols that fit (most do).
    constexpr int kOnStack = 48;
    std::array<int, kOnStack> values_here;
    std::array<std::array<int, 6>, kOnStack> widths_here;
    std::vector<int> values_heap;
    std::vector<std::array<int, 6>> widths_heap;
    if (chars > kOnStack) {
        values_heap.resize(size_t(chars));
        widths_heap.resize(size_t(chars));
    }
    int* const values = chars > kOnStack ? values_heap.data() : values_here.data();
    std::array<int, 6>* const widths = chars > kOnStack ? widths_heap.data() : widths_here.data();
    std::fill(values, values + chars, kStop);
    for (int i = 0; i < chars; ++i)
        prepare_widths_bl(bars + 3 * i, widths[size_t(i)].data(), 6);
    int result = kRejected;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2 && tolerant)
            break;
        if (pass == 1)
            est = estimate_modules(bars, partial ? chars : chars + 1);
        for (int b = 0; b < (pass == 2 ? 7 : 1); ++b) {
            const int corr = kBias[b];
            if (!read_characters(widths, chars, corr, pass, tolerant, est, values, &result))
                continue;
            // Stage one: stop pattern and check character of a complete read.
            bool is_partial = partial;
            int first_data = 1, end_data = chars - 1;
            if (!is_partial) {
                const bool stop = stop_pattern_read(bars + count - 4, corr);
                const bool check_read = values[size_t(chars) - 1] >= 0;
                if (!stop || !check_read) {
                    if (!slot->partial) {
                        result = !stop ? kGuardNotRead : values[size_t(chars) - 1];
                        continue;
                    }
                    is_partial = true;
                }
            }
            if (tolerant) {
                end_data = chars;
                if (values[size_t(chars) - 1] < 0 || slot->checksum_strip)
                    end_data = chars - 1;
            } else {
                const bool holds = check_holds(values, chars);
                if (!holds && !is_partial && !slot->partial) {
                    result = kRejected;
                    continue;
                }
                if (!holds)
                    is_partial = true;
                end_data = holds ? chars - 1 : chars;
            }
            std::string out;
            bool fnc1 = false;
            const int filled = fill_text(values, first_data, end_data, out, &fnc1);
            if (filled < 0) {
                result = filled;
                continue;
            }
            if (slot->type == kTypeGs1_128 && !fnc1) // GS1-128 begins with FNC1
                return kRejected;
            if (int(out.size()) >= kDecoderTextSize)
                return kWidthsImpossible;
            std::memcpy(text, out.data(), out.size());
            text[out.size()] = 0;
            if (text_length)
                *text_length = int(out.size());
            slot->partial_detection = is_partial ? 1 : 0;
            return 0;
        }
    }
    return result;
}

} // namespace qbc
