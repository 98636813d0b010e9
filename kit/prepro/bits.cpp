#include "bits.h"

#include <algorithm>
#include <cstring>

namespace prepro {

namespace {

// First column in [x, end) whose pixel is (`black`), or `end`.
int next_change(const uint8_t* row, int x, int end, bool black)
{
    const uint8_t skip = black ? 0x00 : 0xFF; // a byte with nothing to find
    while (x < end) {
        int k = x >> 3;
        if ((x & 7) == 0) {
            // Whole bytes with nothing to find, eight at a time.
            const uint64_t none = black ? 0 : ~uint64_t(0);
            while (8 * (k + 8) <= end) {
                uint64_t word;
                std::memcpy(&word, row + k, sizeof word);
                if (word != none)
                    break;
                k += 8;
            }
            while (8 * (k + 1) <= end && row[k] == skip)
                ++k;
            x = 8 * k;
            if (x >= end)
                return end;
        }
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
    if (count <= 0)
        return;
    // 64 pixels at a time: bit 63 is the leftmost pixel of a word; a set bit of `change` is a
    // pixel whose colour differs from its left neighbour's, a run boundary.
    const uint64_t wanted = colour == 0 ? 0 : ~uint64_t(0);
    bool inside = false; // the pixel left of the current word is of the run colour
    int start = first;
    for (int x = first & ~63; x < end; x += 64) {
        uint64_t w = 0;
        const int bytes = std::min(8, (end - x + 7) / 8);
        for (int b = 0; b < bytes; ++b)
            w |= uint64_t(row[(x >> 3) + b]) << (56 - 8 * b);
        w ^= wanted; // 1 for the pixels of the run colour
        // Pixels outside [first, end) count as not of the run colour.
        if (x < first)
            w &= ~uint64_t(0) >> (first - x);
        if (end - x < 64)
            w &= ~(~uint64_t(0) >> (end - x));
        const uint64_t change = w ^ ((w >> 1) | (inside ? uint64_t(1) << 63 : 0));
        for (uint64_t c = change; c;) {
            const int at = x + __builtin_clzll(c);
            c &= ~(uint64_t(1) << (63 - __builtin_clzll(c)));
            if (!inside)
                start = at;
            else
                out.push_back({start, at});
            inside = !inside;
        }
    }
    if (inside)
        out.push_back({start, end});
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
