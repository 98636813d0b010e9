#include "image/byte_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common {

namespace {

constexpr size_t kChunk = size_t(1) << 30; // bytes a 32-bit counter can take without overflow

} // namespace

void ByteCounter::add(const uint8_t* p, size_t n)
{
    while (n > 0) {
        if (pending_ >= kChunk)
            flush();
        const size_t m = std::min(n, kChunk);
        size_t i = 0;
        for (; i + 8 <= m; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, sizeof v);
            ++tables_[0][v & 0xFF];
            ++tables_[1][(v >> 8) & 0xFF];
            ++tables_[2][(v >> 16) & 0xFF];
            ++tables_[3][(v >> 24) & 0xFF];
            ++tables_[4][(v >> 32) & 0xFF];
            ++tables_[5][(v >> 40) & 0xFF];
            ++tables_[6][(v >> 48) & 0xFF];
            ++tables_[7][v >> 56];
        }
        for (; i < m; ++i)
            ++tables_[0][p[i]];
        pending_ += m;
        p += m;
        n -= m;
    }
}

void ByteCounter::flush()
{
    for (int v = 0; v < 256; ++v)
        for (const auto& table : tables_)
            totals_[v] += table[v];
    std::memset(tables_, 0, sizeof tables_);
    pending_ = 0;
}

void ByteCounter::add_to(uint64_t counts[256])
{
    flush();
    for (int v = 0; v < 256; ++v)
        counts[v] += totals_[v];
    std::memset(totals_, 0, sizeof totals_);
}

namespace {

constexpr std::array<uint8_t, 256> make_reversed()
{
    std::array<uint8_t, 256> r{};
    for (int v = 0; v < 256; ++v) {
        int x = 0;
        for (int b = 0; b < 8; ++b)
            x |= ((v >> b) & 1) << (7 - b);
        r[size_t(v)] = uint8_t(x);
    }
    return r;
}
constexpr std::array<uint8_t, 256> kReversed = make_reversed();
static_assert(kReversed[1] == 0x80 && kReversed[0x0F] == 0xF0);

// Pixels x0 .. n - 1 one by one.
template <class Limit> void or_bits_tail(const uint8_t* grey, int x0, int n, Limit limit, uint8_t* bits)
{
    for (int x = x0; x < n; ++x)
        if (grey[x] < limit(x))
            bits[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

#if defined(__SSE2__)
// 16 pixels: the bytes of grey below the bytes of limits, packed into two bytes of the row.
inline void or_16_below(const uint8_t* grey, __m128i limits, uint8_t* bits)
{
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey));
    // g < l (unsigned) exactly when l - g, saturated at 0, is not 0.
    const __m128i not_below = _mm_cmpeq_epi8(_mm_subs_epu8(limits, g), _mm_setzero_si128());
    const int m = ~_mm_movemask_epi8(not_below) & 0xFFFF;
    bits[0] |= kReversed[size_t(m & 0xFF)];
    bits[1] |= kReversed[size_t(m >> 8)];
}
#endif

} // namespace

const std::array<uint8_t, 256> reversed_bits = kReversed;

void add_byte_histogram(const uint8_t* p, size_t n, uint64_t counts[256])
{
    ByteCounter counter;
    counter.add(p, n);
    counter.add_to(counts);
}

void add_byte_histogram(const uint8_t* p, size_t n, uint32_t counts[256])
{
    uint64_t wide[256] = {};
    add_byte_histogram(p, n, wide);
    for (int v = 0; v < 256; ++v)
        counts[v] += uint32_t(wide[v]);
}

void or_bits_below(const uint8_t* grey, int n, uint8_t limit, uint8_t* bits)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i l = _mm_set1_epi8(char(limit));
    for (; x + 16 <= n; x += 16)
        or_16_below(grey + x, l, bits + x / 8);
#endif
    or_bits_tail(grey, x, n, [limit](int) { return limit; }, bits);
}

void or_bits_below_each(const uint8_t* grey, int n, const uint8_t* limits, uint8_t* bits)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= n; x += 16)
        or_16_below(grey + x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(limits + x)), bits + x / 8);
#endif
    or_bits_tail(grey, x, n, [limits](int i) { return limits[i]; }, bits);
}

void or_bits_below_quads(const uint8_t* grey, int n, const uint8_t* limits, uint8_t* bits)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= n; x += 16) {
        uint32_t four;
        std::memcpy(&four, limits + x / 4, sizeof four);
        // Each of the four limits spread over its four pixels.
        __m128i l = _mm_cvtsi32_si128(int(four));
        l = _mm_unpacklo_epi8(l, l);
        l = _mm_unpacklo_epi16(l, l);
        or_16_below(grey + x, l, bits + x / 8);
    }
#endif
    or_bits_tail(grey, x, n, [limits](int i) { return limits[i >> 2]; }, bits);
}

} // namespace common
