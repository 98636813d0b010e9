#include "bits.h"

#include <algorithm>
#include <cstring>

namespace prepro {

namespace {

// Mask of the pixels [a, b) that fall in byte k.
uint8_t span_mask(int64_t k, int64_t a, int64_t b)
{
    const int64_t lo = std::max<int64_t>(a - 8 * k, 0), hi = std::min<int64_t>(b - 8 * k, 8);
    if (hi <= lo)
        return 0;
    return uint8_t((0xFF >> lo) & (0xFF << (8 - hi)));
}

// First column in [x, end) whose pixel is (`black`), or `end`.
int next_change(const uint8_t* row, int x, int end, bool black)
{
    while (x < end) {
        const int k = x >> 3;
        unsigned v = row[k];
        if (!black)
            v = ~v & 0xFFu;
        v &= 0xFFu >> (x & 7);
        if (v) {
            const int found = 8 * k + __builtin_clz(v) - 24;
            return std::min(found, end);
        }
        x = 8 * (k + 1);
    }
    return end;
}

} // namespace

void fill_span(uint8_t* row, int64_t a, int64_t b, bool black)
{
    if (a >= b)
        return;
    const int64_t k0 = a >> 3, k1 = (b - 1) >> 3;
    for (int64_t k = k0; k <= k1; ++k) {
        const uint8_t m = (k == k0 || k == k1) ? span_mask(k, a, b) : 0xFF;
        row[k] = black ? uint8_t(row[k] | m) : uint8_t(row[k] & ~m);
    }
}

void row_runs(const uint8_t* row, int first, int count, std::vector<Span>& out, int colour)
{
    out.clear();
    const int end = first + count;
    const bool wanted = colour == 0;
    for (int x = first; x < end;) {
        const int a = next_change(row, x, end, wanted);
        if (a >= end)
            break;
        const int b = next_change(row, a, end, !wanted);
        out.push_back({a, b});
        x = b;
    }
}

int vek_sgrunlen(int colour, const uint8_t* row, int first, int count, int* out)
{
    const int end = first + count;
    const bool wanted = colour == 0;
    int n = 0;
    for (int x = first; x < end;) {
        const int a = next_change(row, x, end, wanted);
        if (a >= end)
            break;
        const int b = next_change(row, a, end, !wanted);
        out[n++] = a;
        out[n++] = b;
        x = b;
    }
    return n;
}

int64_t count_black(const uint8_t* row, int64_t a, int64_t b)
{
    if (a >= b)
        return 0;
    int64_t n = 0;
    const int64_t k0 = a >> 3, k1 = (b - 1) >> 3;
    for (int64_t k = k0; k <= k1; ++k) {
        const uint8_t m = (k == k0 || k == k1) ? span_mask(k, a, b) : 0xFF;
        n += __builtin_popcount(unsigned(row[k] & m));
    }
    return n;
}

void clear_padding(uint8_t* row, int64_t width, int64_t bpl)
{
    if (width >= bpl * 8)
        return;
    const int64_t k = width >> 3;
    if (width & 7)
        row[k] &= uint8_t(0xFF << (8 - (width & 7)));
    const int64_t from = (width + 7) >> 3;
    if (from < bpl)
        std::memset(row + from, 0, size_t(bpl - from));
}

} // namespace prepro
