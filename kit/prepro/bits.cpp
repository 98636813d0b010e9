#include "bits.h"

#include <algorithm>
#include <cstring>

namespace prepro {

namespace {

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
