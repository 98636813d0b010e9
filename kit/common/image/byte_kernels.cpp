#include "image/byte_kernels.h"

#include "image/wide_paths.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QUNE_BYTE_KERNELS_AVX2 1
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
        static_assert(kTables == 4);
        uint32_t *t0 = tables_[0], *t1 = tables_[1], *t2 = tables_[2], *t3 = tables_[3];
        size_t i = 0;
#if defined(__SSE2__)
        // A page is mostly paper of one grey: sixteen bytes of one value count at once.
        for (; i + 16 <= m; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(p[i])))) == 0xFFFF) {
                t0[p[i]] += 16;
                continue;
            }
            for (size_t j = i; j < i + 16; j += 4) {
                ++t0[p[j]];
                ++t1[p[j + 1]];
                ++t2[p[j + 2]];
                ++t3[p[j + 3]];
            }
        }
#endif
        for (; i + 8 <= m; i += 8) {
            ++t0[p[i]];
            ++t1[p[i + 1]];
            ++t2[p[i + 2]];
            ++t3[p[i + 3]];
            ++t0[p[i + 4]];
            ++t1[p[i + 5]];
            ++t2[p[i + 6]];
            ++t3[p[i + 7]];
        }
        for (; i < m; ++i)
            ++t0[p[i]];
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
// 16 pixels: the bytes of grey below the bytes of limits, as the two bytes of the row.
inline unsigned below_16(const uint8_t* grey, __m128i limits)
{
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey));
    // g < l (unsigned) exactly when l - g, saturated at 0, is not 0.
    const __m128i not_below = _mm_cmpeq_epi8(_mm_subs_epu8(limits, g), _mm_setzero_si128());
    const int m = ~_mm_movemask_epi8(not_below) & 0xFFFF;
    return unsigned(kReversed[size_t(m & 0xFF)]) | unsigned(kReversed[size_t(m >> 8)]) << 8;
}
inline void or_16_below(const uint8_t* grey, __m128i limits, uint8_t* bits)
{
    const unsigned m = below_16(grey, limits);
    bits[0] |= uint8_t(m);
    bits[1] |= uint8_t(m >> 8);
}
#endif

#if defined(QUNE_BYTE_KERNELS_AVX2)

// 32 pixels: the bytes of grey below the bytes of limits, as the four bytes of the row in memory
// order. Each group of eight is turned round before the sign bits are gathered, so that the first
// pixel of a group lands in its byte's top bit.
__attribute__((target("avx2"))) inline uint32_t below_32(const uint8_t* grey, __m256i limits)
{
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey));
    const __m256i not_below = _mm256_cmpeq_epi8(_mm256_subs_epu8(limits, g), _mm256_setzero_si256());
    const __m256i turn = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                          0, 15, 14, 13, 12, 11, 10, 9, 8);
    return ~uint32_t(_mm256_movemask_epi8(_mm256_shuffle_epi8(not_below, turn)));
}

enum class Write { Store, Or };

// Whole blocks of 32 pixels against one limit; returns the pixels done.
template <Write how>
__attribute__((target("avx2"))) int below_one_avx2(const uint8_t* grey, int n, uint8_t limit, uint8_t* bits)
{
    const __m256i l = _mm256_set1_epi8(char(limit));
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        uint32_t m = below_32(grey + x, l);
        if (how == Write::Or) {
            uint32_t old;
            std::memcpy(&old, bits + x / 8, sizeof old);
            m |= old;
        }
        std::memcpy(bits + x / 8, &m, sizeof m);
    }
    return x;
}

__attribute__((target("avx2"))) int or_below_each_avx2(const uint8_t* grey, int n, const uint8_t* limits, uint8_t* bits)
{
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        uint32_t m = below_32(grey + x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(limits + x))), old;
        std::memcpy(&old, bits + x / 8, sizeof old);
        m |= old;
        std::memcpy(bits + x / 8, &m, sizeof m);
    }
    return x;
}
#endif

// The greys of a row of colour pixels. Each processor's build of it is the same sums and the same
// division, made as many pixels at a time as its vectors hold.
template <int Step, bool Bgr>
inline __attribute__((always_inline)) void greys_of(const uint8_t* __restrict px, int n, uint8_t* __restrict grey)
{
    for (int x = 0; x < n; ++x) {
        const uint8_t* p = px + size_t(x) * Step;
        const unsigned r = p[Bgr ? 2 : 0], g = p[1], b = p[Bgr ? 0 : 2];
        grey[x] = uint8_t((299u * r + 587u * g + 114u * b + 500u) / 1000u);
    }
}

inline __attribute__((always_inline)) void greys_by_kind(const uint8_t* px, int n, int step, bool bgr, uint8_t* grey)
{
    if (step == 4)
        bgr ? greys_of<4, true>(px, n, grey) : greys_of<4, false>(px, n, grey);
    else
        bgr ? greys_of<3, true>(px, n, grey) : greys_of<3, false>(px, n, grey);
}

void greys_narrow(const uint8_t* px, int n, int step, bool bgr, uint8_t* grey)
{
    greys_by_kind(px, n, step, bgr, grey);
}

#if defined(QUNE_BYTE_KERNELS_AVX2)
__attribute__((target("avx2"))) void greys_avx2(const uint8_t* px, int n, int step, bool bgr, uint8_t* grey)
{
    greys_by_kind(px, n, step, bgr, grey);
}
#endif

bool stands_out(int v, int a, int b, int c, int d, int by)
{
    const int lo = std::min(std::min(a, b), std::min(c, d)), hi = std::max(std::max(a, b), std::max(c, d));
    return v + by <= lo || v >= hi + by;
}

} // namespace

void greys_of_colours(const uint8_t* px, int n, int step, bool bgr, uint8_t* grey)
{
    if (n <= 0)
        return;
#if defined(QUNE_BYTE_KERNELS_AVX2)
    if (wide_paths()) {
        greys_avx2(px, n, step, bgr, grey);
        return;
    }
#endif
    greys_narrow(px, n, step, bgr, grey);
}

int64_t count_standing_out(const uint8_t* up, const uint8_t* row, const uint8_t* down, int n, int by)
{
    int64_t count = 0;
    int x = 1;
#if defined(__SSE2__) && defined(__x86_64__)
    // Lighter by `by` or more: the lightest neighbour less the pixel, saturated, is `by` or more;
    // darker: the pixel less the darkest. At most one of the two differences is above 0.
    const __m128i least = _mm_set1_epi8(char(uint8_t(by))), one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; x + 16 < n; x += 16) {
        const auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i v = at(row + x), l = at(row + x - 1), r = at(row + x + 1), u = at(up + x), d = at(down + x);
        const __m128i lo = _mm_min_epu8(_mm_min_epu8(u, d), _mm_min_epu8(l, r));
        const __m128i hi = _mm_max_epu8(_mm_max_epu8(u, d), _mm_max_epu8(l, r));
        const __m128i step = _mm_max_epu8(_mm_subs_epu8(lo, v), _mm_subs_epu8(v, hi));
        const __m128i far = _mm_cmpeq_epi8(_mm_max_epu8(step, least), step);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(far, one), zero));
    }
    count = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
#endif
    for (; x + 1 < n; ++x)
        count += stands_out(row[x], up[x], down[x], row[x - 1], row[x + 1], by);
    return count;
}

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

void store_bits_below(const uint8_t* grey, int n, uint8_t limit, uint8_t* bits)
{
    if (n <= 0)
        return;
    int x = 0;
#if defined(QUNE_BYTE_KERNELS_AVX2)
    if (wide_paths())
        x = below_one_avx2<Write::Store>(grey, n, limit, bits);
#endif
#if defined(__SSE2__)
    const __m128i l = _mm_set1_epi8(char(limit));
    for (; x + 16 <= n; x += 16) {
        const unsigned m = below_16(grey + x, l);
        bits[x / 8] = uint8_t(m);
        bits[x / 8 + 1] = uint8_t(m >> 8);
    }
#endif
    // x is a multiple of 8 here: the bytes left are cleared and filled pixel by pixel.
    std::memset(bits + x / 8, 0, size_t((n + 7) / 8 - x / 8));
    or_bits_tail(grey, x, n, [limit](int) { return limit; }, bits);
}

void or_bits_below(const uint8_t* grey, int n, uint8_t limit, uint8_t* bits)
{
    int x = 0;
#if defined(QUNE_BYTE_KERNELS_AVX2)
    if (wide_paths())
        x = below_one_avx2<Write::Or>(grey, n, limit, bits);
#endif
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
#if defined(QUNE_BYTE_KERNELS_AVX2)
    if (wide_paths())
        x = or_below_each_avx2(grey, n, limits, bits);
#endif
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

uint8_t otsu_level(const uint32_t histogram[256], bool* separable)
{
    double n = 0, sum = 0;
    for (int k = 0; k < 256; ++k) {
        n += histogram[k];
        sum += double(k) * histogram[k];
    }
    const double mean = n > 0 ? sum / n : 0;
    double w0 = 0, s0 = 0, best = 0;
    int level = 0;
    for (int k = 0; k < 256; ++k) {
        w0 += histogram[k];
        s0 += double(k) * histogram[k];
        const double w1 = n - w0, s1 = sum - s0;
        const double m0 = w0 > 0 ? s0 / w0 : 0, m1 = w1 > 0 ? s1 / w1 : 0;
        const double v = w0 * (m0 - mean) * (m0 - mean) + w1 * (m1 - mean) * (m1 - mean);
        if (v > best) {
            best = v;
            level = k;
        }
    }
    if (separable)
        *separable = best > 0;
    return uint8_t(level);
}

} // namespace common
