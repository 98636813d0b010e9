// EAN-13, UPC-A, EAN-8 and UPC-E. A digit is two bars and two spaces over seven modules;
// its widths match set A (parity +1) or, reversed, set B (parity -1). Right-half digits
// have set A's widths starting with a bar.
#include "classify.h"
#include "widths.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace qbc {
namespace {

// Set A widths, space first for a left digit.
constexpr std::array<std::array<int, 4>, 10> kSetA = {{{3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1},
                                                       {1, 1, 3, 2}, {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2},
                                                       {1, 2, 1, 3}, {3, 1, 1, 2}}};
constexpr const char* kLeadParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                         "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
constexpr const char* kUpceParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                         "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};

// Module counts of a digit's four elements from its pattern of seven modules.
bool pattern_modules(int pattern, int* m)
{
    int k = 0, run = 0;
    for (int bit = 6; bit >= 0; --bit) {
        const int v = (pattern >> bit) & 1;
        const int expect = k % 2 == 0 ? 1 : 0; // the first element's modules are 1-bits
        if (v == expect) {
            ++run;
            continue;
        }
        if (k >= 3 || run == 0)
            return false;
        m[k++] = run;
        run = 1;
    }
    if (k != 3 || run == 0)
        return false;
    m[3] = run;
    return true;
}

// Reads one digit from four widths as seven modules (at most four an element):
// digit * 2 + (parity -1 ? 1 : 0), or a negative code. The first element is the space
// before a left digit or the first bar of a right one; the widths compare alike either way.
int read_digit(const int* w)
{
    int copy[4] = {w[0], w[1], w[2], w[3]};
    int residual = 0;
    const int pattern = fixed_any(copy, 4, 7, 4, 4, &residual);
    if (pattern < 0)
        return pattern;
    int m[4];
    if (pattern > 127 || !pattern_modules(pattern, m))
        return -1;
    for (int d = 0; d < 10; ++d) {
        const auto& a = kSetA[size_t(d)];
        if (m[0] == a[0] && m[1] == a[1] && m[2] == a[2] && m[3] == a[3])
            return 2 * d;
    }
    for (int d = 0; d < 10; ++d) {
        const auto& a = kSetA[size_t(d)];
        if (m[0] == a[3] && m[1] == a[2] && m[2] == a[1] && m[3] == a[0])
            return 2 * d + 1;
    }
    return -1;
}

bool guard_ok(const find_ha_bar* bars, int count, int first, int elements, int64_t module16)
{
    int w[6];
    element_widths(bars, count, first, elements, w);
    for (int i = 0; i < elements; ++i)
        if (int64_t(w[i]) * 16 > module16 * 5 / 2 || w[i] <= 0)
            return false;
    return true;
}

// Digits of an n-digit EAN/UPC symbol (n = 12 or 8) from its 30 or 22 bars.
// Returns 0 with digits and parities in reading order of the symbol, angle 0 or 180.
int read_ean(const find_ha_bar* bars, int count, int n, int* digits, int* parity, int* angle)
{
    const int span = bars[count - 1].start + bars[count - 1].width - bars[0].start;
    const int modules = n == 12 ? 95 : 67;
    const int64_t module16 = int64_t(span) * 16 / modules;
    if (!guard_ok(bars, count, 0, 3, module16) || !guard_ok(bars, count, n + 2, 3, module16) ||
        !guard_ok(bars, count, count - 2, 3, module16))
        return -14;
    int w[4];
    int sum = 0;
    for (int j = 0; j < n; ++j) {
        const int half = n / 2;
        int first;
        if (j < half) {
            // left digit: the space before its first bar, then bar, space, bar
            const int b = 2 + 2 * j;
            w[0] = bars[b].start - bars[b - 1].start - bars[b - 1].width;
            w[1] = bars[b].width;
            w[2] = bars[b + 1].start - bars[b].start - bars[b].width;
            w[3] = bars[b + 1].width;
        } else {
            first = n + 4 + 2 * (j - half);
            element_widths(bars, count, first, 4, w);
        }
        const int r = read_digit(w);
        if (r < 0)
            return -14;
        digits[j] = r / 2;
        parity[j] = (r & 1) ? -1 : 1;
        sum += parity[j];
    }
    *angle = 0;
    if (sum < 0) {
        for (int j = 0; j < n / 2; ++j) {
            std::swap(digits[j], digits[n - 1 - j]);
            std::swap(parity[j], parity[n - 1 - j]);
        }
        for (int j = 0; j < n; ++j)
            parity[j] = -parity[j];
        *angle = 180;
    }
    for (int j = n / 2; j < n; ++j)
        if (parity[j] != 1)
            return -14;
    return 0;
}

bool ean_check(const int* d, int n)
{
    // weights 3 and 1 from the right, the check digit weight 1
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += d[n - 1 - i] * ((i % 2) ? 3 : 1);
    return sum % 10 == 0;
}

int finish(const find_ha_type_slot* slot, const int* d, int n, char* text, int* text_length)
{
    int len = n;
    if (slot->checksum && !ean_check(d, n))
        return -14;
    if (slot->checksum && slot->checksum_strip)
        len = n - 1;
    for (int i = 0; i < len; ++i)
        text[i] = char('0' + d[i]);
    text[len] = 0;
    if (len < slot->min_length || len > slot->max_length)
        return -14;
    if (text_length)
        *text_length = n;
    return len;
}

} // namespace

QBC_DECODER(upca_ean12_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    if (count != 30)
        return -14;
    int d[13], par[12];
    if (read_ean(bars, count, 12, d + 1, par, angle) < 0)
        return -14;
    int lead = -1;
    char pattern[7] = {};
    for (int j = 0; j < 6; ++j)
        pattern[j] = par[j] > 0 ? 'A' : 'B';
    for (int k = 0; k < 10; ++k)
        if (std::strcmp(pattern, kLeadParity[k]) == 0)
            lead = k;
    if (lead < 0)
        return -14;
    if (slot->type == 7) {
        if (lead != 0)
            return -14;
        return finish(slot, d + 1, 12, text, text_length);
    }
    d[0] = lead;
    return finish(slot, d, 13, text, text_length);
}

QBC_DECODER(ean8_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    if (count != 22)
        return -14;
    int d[8], par[8];
    if (read_ean(bars, count, 8, d, par, angle) < 0)
        return -14;
    for (int j = 0; j < 4; ++j)
        if (par[j] != 1)
            return -14;
    return finish(slot, d, 8, text, text_length);
}

QBC_DECODER(upce_code)
{
    (void)profile, (void)profile_size;
    *angle = 0;
    if (text_length)
        *text_length = 0;
    if (count != 17)
        return -14;
    const int span = bars[16].start + bars[16].width - bars[0].start;
    const int64_t module16 = int64_t(span) * 16 / 51;
    if (!guard_ok(bars, count, 0, 3, module16) || !guard_ok(bars, count, 14, 5, module16))
        return -14;
    int d[6];
    char pattern[7] = {};
    int w[4];
    for (int j = 0; j < 6; ++j) {
        const int b = 2 + 2 * j;
        w[0] = bars[b].start - bars[b - 1].start - bars[b - 1].width;
        w[1] = bars[b].width;
        w[2] = bars[b + 1].start - bars[b].start - bars[b].width;
        w[3] = bars[b + 1].width;
        const int r = read_digit(w);
        if (r < 0)
            return -14;
        d[j] = r / 2;
        pattern[j] = (r & 1) ? 'E' : 'O';
    }
    int check = -1;
    for (int k = 0; k < 10; ++k)
        if (std::strcmp(pattern, kUpceParity[k]) == 0)
            check = k;
    if (check < 0)
        return -14;
    if (slot->checksum) {
        // Expand to the UPC-A number (number system 0) and verify.
        int a[12] = {0};
        const int last = d[5];
        int k = 1;
        auto put = [&](int v) { a[k++] = v; };
        if (last <= 2) {
            put(d[0]), put(d[1]), put(last), put(0), put(0), put(0), put(0), put(d[2]), put(d[3]), put(d[4]);
        } else if (last == 3) {
            put(d[0]), put(d[1]), put(d[2]), put(0), put(0), put(0), put(0), put(0), put(d[3]), put(d[4]);
        } else if (last == 4) {
            put(d[0]), put(d[1]), put(d[2]), put(d[3]), put(0), put(0), put(0), put(0), put(0), put(d[4]);
        } else {
            put(d[0]), put(d[1]), put(d[2]), put(d[3]), put(d[4]), put(0), put(0), put(0), put(0), put(last);
        }
        a[11] = check;
        if (!ean_check(a, 12))
            return -14;
    }
    for (int j = 0; j < 6; ++j)
        text[j] = char('0' + d[j]);
    int len = 7;
    text[6] = char('0' + check);
    if (slot->checksum && slot->checksum_strip)
        len = 6;
    text[len] = 0;
    if (len < slot->min_length || len > slot->max_length)
        return -14;
    if (text_length)
        *text_length = 7;
    return len;
}

} // namespace qbc
