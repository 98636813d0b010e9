// EAN-13, UPC-A, EAN-8 and UPC-E. A digit is two bars and two spaces over seven modules. Left
// digits start with a space and are of set A (parity +1) or set B (-1); right digits start
// with a bar and are of set C. Read backwards, every digit turns into its mirror, so the sum
// of the parities tells the direction. In global mode digits are first read from the
// edge-to-edge distances against the symbol's own module width, then from their widths.
#include "classify.h"
#include "decoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qbc {

// Seven-module patterns, 1 a bar module, first module in the high bit: set A, set B, set C and
// set A mirrored.
constexpr uint8_t upca_low_table_1[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
constexpr uint8_t upca_low_table_2[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
constexpr uint8_t upca_high_table_1[10] = {0x72, 0x66, 0x6C, 0x42, 0x5C, 0x4E, 0x50, 0x44, 0x48, 0x74};
constexpr uint8_t upca_high_table_2[10] = {0x58, 0x4C, 0x64, 0x5E, 0x62, 0x46, 0x7A, 0x6E, 0x76, 0x68};

namespace {

constexpr int mirror7(int p)
{
    int r = 0;
    for (int i = 0; i < 7; ++i)
        r |= ((p >> i) & 1) << (6 - i);
    return r;
}

constexpr bool tables_agree()
{
    for (int d = 0; d < 10; ++d) {
        if (upca_high_table_1[d] != (~upca_low_table_1[d] & 0x7F)) // C is A's complement
            return false;
        if (upca_low_table_2[d] != mirror7(upca_high_table_1[d])) // B is C mirrored
            return false;
        if (upca_high_table_2[d] != mirror7(upca_low_table_1[d]))
            return false;
    }
    return true;
}
static_assert(tables_agree());

} // namespace

// Digit rows by the three edge-to-edge module counts of a digit (first + second element, second
// + third, third + fourth). 1 and 7, 2 and 8 share their counts: the widths tell them apart.
const EanEdgeRow upca_ean_table_3[16] = {
    {2, 2, 5, 6, 0}, {2, 3, 5, 0, 1}, {2, 4, 5, 4, 0}, {2, 5, 5, 3, 1}, {3, 2, 4, 9, 1}, {3, 3, 4, 2, 0},
    {3, 4, 4, 1, 1}, {3, 5, 4, 5, 0}, {4, 2, 3, 9, 0}, {4, 3, 3, 2, 1}, {4, 4, 3, 1, 0}, {4, 5, 3, 5, 1},
    {5, 2, 2, 6, 1}, {5, 3, 2, 0, 0}, {5, 4, 2, 4, 1}, {5, 5, 2, 3, 0}};

namespace {

constexpr const char* kLeadParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                         "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
constexpr const char* kUpceParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                         "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};

int64_t end_of(const find_ha_bar& b)
{
    return int64_t(b.start) + b.width;
}

int64_t space_after(const find_ha_bar* bars, int i)
{
    return int64_t(bars[i + 1].start) - end_of(bars[i]);
}

// The row of three edge-to-edge counts, or -1.
int find_edge_row(const int* e)
{
    const EanEdgeRow* first = upca_ean_table_3;
    const EanEdgeRow* last = upca_ean_table_3 + 16;
    const EanEdgeRow* it = std::lower_bound(first, last, e, [](const EanEdgeRow& r, const int* k) {
        if (r.e1 != k[0])
            return r.e1 < k[0];
        if (r.e2 != k[1])
            return r.e2 < k[1];
        return r.e3 < k[2];
    });
    if (it == last || it->e1 != e[0] || it->e2 != e[1] || it->e3 != e[2])
        return -1;
    return int(it - first);
}

// Rows 5, 6, 9 and 10 hold 2 and 1; their twins 8 and 7 have wide bars where they have wide
// spaces. bars_wider: the digit's bars weigh more than its spaces against the guards.
int split_twins(int row, int digit, int64_t bar_sum, int64_t space_sum, int guard_bar, int guard_space, bool left,
                int parity)
{
    if (row != 5 && row != 6 && row != 9 && row != 10)
        return digit;
    const int64_t b = 16 * bar_sum / std::max(guard_bar, 1);
    const int64_t s = 16 * space_sum / std::max(guard_space, 1);
    // left +1 and right -1 digits have their twin's wide elements in the bars, the others in the spaces
    const bool twin_in_bars = left == (parity > 0);
    const bool twin = twin_in_bars ? 15 * s < 13 * b : 15 * b < 13 * s;
    return twin ? digit + 6 : digit;
}

struct Geometry {
    int unit = 0;        // module width * 256
    int guard_bar = 1;   // mean guard bar width
    int guard_space = 1; // mean guard space width
};

// Guard bars and the spaces between the bars of each guard: at most two modules each.
bool guards_fit(const find_ha_bar* bars, const int* guard_bars, int nb, const int* space_after_bar, int ns,
                int64_t span, int modules, Geometry& g)
{
    int64_t bar_sum = 0, space_sum = 0;
    for (int k = 0; k < nb; ++k) {
        const int64_t w = bars[guard_bars[k]].width;
        if (w * modules > 2 * span)
            return false;
        bar_sum += w;
    }
    for (int k = 0; k < ns; ++k) {
        const int64_t w = space_after(bars, space_after_bar[k]);
        if (w * modules > 2 * span)
            return false;
        space_sum += w;
    }
    g.unit = int(std::min<int64_t>(256 * span / modules, 0x7FFFFFFF));
    g.guard_bar = bar_sum < nb ? 1 : int(bar_sum / nb);
    g.guard_space = space_sum <= 0 ? 1 : int(space_sum / ns);
    return g.unit > 0;
}

bool start_guard_balanced(const find_ha_bar* bars)
{
    const int64_t a = bars[0].width, b = bars[1].width;
    return 2 * std::max(a, b) <= 3 * std::min(a, b);
}

// Digits an incomplete EAN/UPC read of `count` bars holds: while it ends in the left half, one
// a pair of bars after the start guard, the last bar kept spare; past the centre the centre
// guard's two bars count too.
int partial_digits(int count, int n)
{
    const int left = (count - 3) / 2;
    if (left <= n / 2)
        return left;
    return std::min(n, std::max(n / 2, (count - 5) / 2));
}

// Geometry of an EAN/UPC read of m digits (global mode). False when a guard is too wide.
bool ean_geometry(const find_ha_bar* bars, int count, int n, int m, Geometry& g)
{
    const int half = n / 2;
    if (count == 2 * n + 6) {
        const int64_t span = end_of(bars[count - 1]) - bars[0].start;
        const int gb[6] = {0, 1, n + 2, n + 3, 2 * n + 4, 2 * n + 5};
        const int gs[3] = {0, n + 2, 2 * n + 4};
        return span > 0 && guards_fit(bars, gb, 6, gs, 3, span, n == 12 ? 95 : 67, g);
    }
    int64_t span;
    int modules;
    if (m <= half) {
        span = end_of(bars[1 + 2 * m]) - bars[0].start;
        modules = 3 + 7 * m;
    } else {
        span = int64_t(bars[n + 4 + 2 * (m - half)].start) - bars[0].start;
        modules = 8 + 7 * m;
    }
    if (span <= 0)
        return false;
    const int gb[4] = {0, 1, n + 2, n + 3};
    const int gs[2] = {0, n + 2};
    const bool centre = m > half;
    if (!guards_fit(bars, gb, centre ? 4 : 2, gs, centre ? 2 : 1, span, modules, g))
        return false;
    return n != 12 || start_guard_balanced(bars);
}

// Right digit from the edge-to-edge distances of its bars (the first two and the one after).
int gl_digit_right(const find_ha_bar* first, int* parity, const Geometry& g)
{
    int e[3] = {0, 0, 0};
    prepare_widths_bl_gl(first, e, 3, g.unit);
    const int row = find_edge_row(e);
    if (row < 0)
        return kRejected;
    *parity = upca_ean_table_3[row].flag ? -1 : 1;
    const int64_t bar_sum = int64_t(first[0].width) + first[1].width;
    const int64_t space_sum = space_after(first, 0) + space_after(first, 1);
    return '0' + split_twins(row, upca_ean_table_3[row].digit, bar_sum, space_sum, g.guard_bar, g.guard_space,
                             false, *parity);
}

// One digit: from its widths, or (geometric) from its edge-to-edge distances. The digit
// character with its parity, or a negative code. `before` is the bar before a left digit, the
// first bar of a right one.
int read_digit(const find_ha_bar* before, bool right, bool geometric, const Geometry& g, int* parity)
{
    if (geometric)
        return right ? gl_digit_right(before, parity, g)
                     : upca_gl_digit_left(before, parity, g.unit, g.guard_bar, g.guard_space);
    int w[4];
    if (right)
        prepare_widths_bl(before, w, 4);
    else
        prepare_widths_wh(before, w, 4);
    return upca_digit_any(w, right ? 1 : 0, parity);
}

bool global_mode(const find_ha_type_slot* slot)
{
    return slot->handle && slot->handle->h.global;
}

// The digit whose row of the table spells the six parities (plus and minus as the letters
// given), or -1.
int parity_digit(const int* parity, char plus, char minus, const char* const* table)
{
    char pattern[7] = {};
    for (int j = 0; j < 6; ++j)
        pattern[j] = parity[j] > 0 ? plus : minus;
    for (int k = 0; k < 10; ++k)
        if (std::strcmp(pattern, table[k]) == 0)
            return k;
    return -1;
}

void put_digits(const int* d, int n, char* text)
{
    for (int i = 0; i < n; ++i)
        text[i] = char('0' + d[i]);
    text[n] = 0;
}

} // namespace

int upca_digit_any(const int* widths, int right, int* parity)
{
    int w[4] = {widths[0], widths[1], widths[2], widths[3]};
    int residual = 0;
    int pattern = fixed_any(w, 4, 7, 4, 4, &residual);
    if (pattern < 0)
        return pattern;
    const uint8_t* plus = upca_high_table_1;
    const uint8_t* minus = upca_high_table_2;
    if (right) {
        pattern = ~pattern & 0x7F;
        plus = upca_low_table_1;
        minus = upca_low_table_2;
    }
    for (int d = 0; d < 10; ++d)
        if (plus[d] == pattern) {
            *parity = 1;
            return '0' + d;
        }
    for (int d = 0; d < 10; ++d)
        if (minus[d] == pattern) {
            *parity = -1;
            return '0' + d;
        }
    return -1;
}

int upca_gl_digit_left(const find_ha_bar* before, int* parity, int unit, int guard_bar, int guard_space)
{
    int e[3] = {0, 0, 0};
    prepare_widths_wh_gl(before, e, 3, unit);
    const int row = find_edge_row(e);
    if (row < 0)
        return kRejected;
    *parity = upca_ean_table_3[row].flag ? -1 : 1;
    const int64_t bar_sum = int64_t(before[1].width) + before[2].width;
    const int64_t space_sum = space_after(before, 0) + space_after(before, 1);
    return '0' + split_twins(row, upca_ean_table_3[row].digit, bar_sum, space_sum, guard_bar, guard_space, true,
                             *parity);
}

namespace {

// The m digits read of a symbol of n: the left half's after the start guard, the right half's
// after the centre guard, each with its parity (+1 odd, -1 even, 0 unread). How many failed.
int read_digits(const find_ha_bar* bars, int n, int m, bool geometric, const Geometry& g, int* digits, int* parity)
{
    const int half = n / 2;
    int failed = 0;
    for (int j = 0; j < std::min(m, half); ++j) {
        const int c = read_digit(&bars[1 + 2 * j], false, geometric, g, &parity[j]);
        if (c < 0)
            ++failed, parity[j] = 0;
        else
            digits[j] = c - '0';
    }
    for (int j = half; j < m; ++j) {
        const int c = read_digit(&bars[n + 4 + 2 * (j - half)], true, geometric, g, &parity[j]);
        if (c < 0)
            ++failed, parity[j] = 0;
        else
            digits[j] = c - '0';
    }
    return failed;
}

// The parities summed over each half.
void parity_sums(const int* parity, int n, int& left, int& right)
{
    left = right = 0;
    for (int j = 0; j < n; ++j)
        (j < n / 2 ? left : right) += parity[j];
}

// The digits of a symbol read upside down, in their order and parities.
void turn_around(int* digits, int* parity, int n)
{
    std::reverse(digits, digits + n);
    std::reverse(parity, parity + n);
    for (int j = 0; j < n; ++j)
        parity[j] = -parity[j];
}

// A UPC-A or EAN-8 (no leading digit in the parities) of m digits read of n into the text, its
// check digit held when the slot asks (and dropped when it asks to strip it): 0, or kRejected.
int put_upc_or_ean8(const int* digits, int n, int m, const find_ha_type_slot* slot, char* text, int* text_length)
{
    int len = m;
    if (m == n && slot->checksum) {
        int sum = 0;
        for (int j = 0; j < n; ++j)
            sum += digits[j] * (j % 2 == 0 ? 3 : 1);
        if (sum % 10 != 0)
            return kRejected;
        if (slot->checksum_strip)
            len = m - 1;
    }
    put_digits(digits, len, text);
    if (text_length)
        *text_length = m;
    return 0;
}

// An EAN-13 of the leading digit and the m digits read of n into the text, its check digit held
// when the slot asks (and dropped when it asks to strip it): 1, or kRejected.
int put_ean13(int lead, const int* digits, int n, int m, const find_ha_type_slot* slot, char* text, int* text_length)
{
    int all[13] = {};
    all[0] = lead;
    std::copy(digits, digits + m, all + 1);
    int len = m + 1;
    if (m == n && slot->checksum) {
        int t = 0, s = 0;
        for (int j = 0; j < 13; ++j)
            (j % 2 == 0 ? t : s) += all[j];
        if ((3 * t - s) % 10 != 0)
            return kRejected;
        if (slot->checksum_strip)
            len = 12;
    }
    put_digits(all, len, text);
    if (text_length)
        *text_length = m + 1;
    return 1;
}

} // namespace

int upca_ean_code(const find_ha_bar* bars, int count, int n, char* text, int* text_length, int* angle,
                  find_ha_type_slot* slot)
{
    if ((n != 12 && n != 8) || count < 2)
        return kRejected;
    const int half = n / 2;
    int m = n;
    if (count != 2 * n + 6) {
        if (!slot->partial)
            return kRejected;
        m = partial_digits(count, n);
        if (m < 1 || m < slot->min_length - 1 || m > slot->max_length)
            return kRejected;
    }
    const bool complete = m == n;
    const bool global = global_mode(slot);
    Geometry g;
    if (global && !ean_geometry(bars, count, n, m, g))
        return kRejected;
    const int attempts = global ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const bool geometric = global && attempt == 0;
        *angle = 0;
        int digits[12] = {}, parity[12] = {};
        const int failed = read_digits(bars, n, m, geometric, g, digits, parity);
        int left_sum, right_sum;
        parity_sums(parity, n, left_sum, right_sum);
        if (left_sum + right_sum < 0) {
            if (!complete)
                return kRejected;
            turn_around(digits, parity, n);
            *angle = 180;
            parity_sums(parity, n, left_sum, right_sum);
        }
        int errors = failed;
        if (failed == 0)
            errors = complete ? std::abs(right_sum - half) : 0;
        if (m < half) {
            if (slot->type == kTypeEan13)
                return kRejected;
            int minus = 0;
            for (int j = 0; j < m; ++j)
                minus += parity[j] < 0;
            if (failed == 0 && minus == 0) {
                put_digits(digits, m, text);
                if (text_length)
                    *text_length = m;
                return 0;
            }
            errors += 2 * minus;
        }
        if (errors > 2)
            return kRejected;
        if (errors > 0)
            continue;
        const int left_read = std::min(m, half), right_read = std::max(0, m - half);
        if (left_sum == left_read) {
            if (!complete && right_read > 0 && right_sum != right_read)
                return kRejected;
            return put_upc_or_ean8(digits, n, m, slot, text, text_length);
        }
        if (complete) {
            errors = std::min(std::abs(left_sum), half - left_sum);
        } else if (left_sum != 0 || (right_read > 0 && right_sum != right_read)) {
            return kRejected;
        }
        const int lead = n == 12 ? parity_digit(parity, 'A', 'B', kLeadParity) : -1;
        if (lead < 0)
            ++errors;
        if (errors > 2)
            return kRejected;
        if (errors > 0)
            continue;
        return put_ean13(lead, digits, n, m, slot, text, text_length);
    }
    return kRejected;
}

QBC_DECODER(upca_ean12_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    if (count != 30 && !slot->partial)
        return kRejected;
    int len = 0;
    const int r = upca_ean_code(bars, count, 12, text, &len, angle, slot);
    if (r < 0)
        return r;
    if (r == 1 && slot->type == kTypeUpcA)
        return kRejected;
    if (r == 0 && slot->type != kTypeUpcA) {
        // UPC-A is the EAN-13 of leading digit 0
        const size_t l = std::strlen(text);
        std::memmove(text + 1, text, l + 1);
        text[0] = '0';
        ++len;
    }
    if (text_length)
        *text_length = len;
    return slot->type == kTypeUpcA ? 0 : int(std::strlen(text));
}

QBC_DECODER(ean8_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    if (count != 22 && !slot->partial)
        return kRejected;
    const int r = upca_ean_code(bars, count, 8, text, text_length, angle, slot);
    return r < 0 ? r : 0;
}

namespace {

// UPC-A number (number system 0) of six UPC-E digits and its check digit.
bool upce_check(const int* d, int check)
{
    int a[12] = {0};
    int k = 1;
    auto put = [&](std::initializer_list<int> v) {
        for (int x : v)
            a[k++] = x;
    };
    const int last = d[5];
    if (last <= 2)
        put({d[0], d[1], last, 0, 0, 0, 0, d[2], d[3], d[4]});
    else if (last == 3)
        put({d[0], d[1], d[2], 0, 0, 0, 0, 0, d[3], d[4]});
    else if (last == 4)
        put({d[0], d[1], d[2], d[3], 0, 0, 0, 0, 0, d[4]});
    else
        put({d[0], d[1], d[2], d[3], d[4], 0, 0, 0, 0, last});
    a[11] = check;
    int sum = 0;
    for (int j = 0; j < 12; ++j)
        sum += a[j] * (j % 2 == 0 ? 3 : 1);
    return sum % 10 == 0;
}

} // namespace

bool upce_text_checks(const char* text)
{
    int d[7];
    for (int i = 0; i < 7; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        d[i] = text[i] - '0';
    }
    return text[7] == 0 && upce_check(d, d[6]);
}

QBC_DECODER(upce_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    if (count > 17 || count < 3 || (count < 17 && !slot->partial))
        return kRejected;
    const int digits = std::min(6, (count - 3) / 2);
    // The text carries the check digit after the digits, so the lower limit is one below.
    if (digits < 1 || digits < slot->min_length - 1 || digits > slot->max_length)
        return kRejected;
    const bool global = global_mode(slot);
    Geometry g;
    if (global) {
        bool fit;
        if (count == 17) {
            const int64_t span = end_of(bars[16]) - bars[0].start;
            const int gb[5] = {0, 1, 14, 15, 16};
            const int gs[3] = {0, 14, 15};
            fit = span > 0 && guards_fit(bars, gb, 5, gs, 3, span, 51, g);
        } else {
            const int64_t span = end_of(bars[1 + 2 * digits]) - bars[0].start;
            const int gb[2] = {0, 1};
            const int gs[1] = {0};
            fit = span > 0 && guards_fit(bars, gb, 2, gs, 1, span, 3 + 7 * digits, g) && start_guard_balanced(bars);
        }
        if (!fit)
            return kRejected;
    }
    const int attempts = global ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        *angle = 0;
        int d[6] = {}, parity[6] = {};
        int failed = 0, sum = 0;
        for (int j = 0; j < digits; ++j) {
            const int c = read_digit(&bars[1 + 2 * j], false, global && attempt == 0, g, &parity[j]);
            if (c < 0)
                ++failed, parity[j] = 0;
            else
                d[j] = c - '0';
            sum += parity[j];
        }
        if (failed > 2)
            return kRejected;
        if (failed > 0)
            continue;
        if (digits < 6) {
            put_digits(d, digits, text);
            if (text_length)
                *text_length = digits;
            return 0;
        }
        const int check = sum == 0 ? parity_digit(parity, 'O', 'E', kUpceParity) : -1;
        if (check < 0 || (slot->checksum && !upce_check(d, check)))
            continue;
        int all[7];
        std::copy(d, d + 6, all);
        all[6] = check;
        put_digits(all, slot->checksum && slot->checksum_strip ? 6 : 7, text);
        if (text_length)
            *text_length = 7;
        return 0;
    }
    return kRejected;
}

} // namespace qbc
