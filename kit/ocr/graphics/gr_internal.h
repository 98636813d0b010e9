// Helpers shared by the page-graphics sources: failure reports and byte-wise pixel tests.
#pragma once

#include "vek_logger.h"

#include <cstdint>

namespace gr {

constexpr int OWNER = 0x1AA0;
constexpr int SEVERITY = 192;
constexpr int LOC_BUFFER = 145;
constexpr int LOC_ELEMENT = 34;

inline int no_memory(const VekError* e, int location = LOC_BUFFER)
{
    if (e)
        e->logging(OWNER, SEVERITY, location, "Cannot allocate memory.");
    return -1;
}

inline int fail(const VekError* e, int location)
{
    errorpath(e, OWNER, SEVERITY, location);
    return -1;
}

inline bool pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void set_pixel(uint8_t* row, int x) { row[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
inline void clear_pixel(uint8_t* row, int x) { row[x >> 3] &= uint8_t(~(0x80 >> (x & 7))); }

// Mask of the pixels [a, b) that fall in byte k.
inline uint8_t span_mask(int k, int a, int b)
{
    const int lo = a > 8 * k ? a - 8 * k : 0, hi = b < 8 * k + 8 ? b - 8 * k : 8;
    if (hi <= lo)
        return 0;
    return uint8_t((0xFF >> lo) & (0xFF << (8 - hi)));
}

// Black pixels of [a, b) in a row.
inline int count_black(const uint8_t* row, int a, int b)
{
    if (a >= b)
        return 0;
    int n = 0;
    const int k0 = a >> 3, k1 = (b - 1) >> 3;
    for (int k = k0; k <= k1; ++k) {
        const uint8_t m = (k == k0 || k == k1) ? span_mask(k, a, b) : 0xFF;
        n += __builtin_popcount(unsigned(row[k] & m));
    }
    return n;
}

// First (last) black pixel of [a, b), or -1.
inline int first_black(const uint8_t* row, int a, int b)
{
    if (a >= b)
        return -1;
    const int k0 = a >> 3, k1 = (b - 1) >> 3;
    for (int k = k0; k <= k1; ++k) {
        const unsigned v = row[k] & ((k == k0 || k == k1) ? span_mask(k, a, b) : 0xFF);
        if (v)
            return 8 * k + __builtin_clz(v) - 24;
    }
    return -1;
}
inline int last_black(const uint8_t* row, int a, int b)
{
    if (a >= b)
        return -1;
    const int k0 = a >> 3, k1 = (b - 1) >> 3;
    for (int k = k1; k >= k0; --k) {
        const unsigned v = row[k] & ((k == k0 || k == k1) ? span_mask(k, a, b) : 0xFF);
        if (v)
            return 8 * k + 7 - __builtin_ctz(v);
    }
    return -1;
}

inline void fill_span(uint8_t* row, int a, int b, bool black)
{
    if (a >= b)
        return;
    const int k0 = a >> 3, k1 = (b - 1) >> 3;
    for (int k = k0; k <= k1; ++k) {
        const uint8_t m = (k == k0 || k == k1) ? span_mask(k, a, b) : 0xFF;
        row[k] = black ? uint8_t(row[k] | m) : uint8_t(row[k] & ~m);
    }
}

} // namespace gr
