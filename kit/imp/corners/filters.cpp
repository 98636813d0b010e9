#include "corners/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/wide_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace geometric {

namespace {

constexpr int kWorkResolution = 300;

// The extended copy: hx mirrored columns and hy mirrored rows on each side (edge not repeated).
// Every byte of it is written (it is not cleared first).
std::unique_ptr<unsigned char[]> extended_copy(const unsigned char* p, int w, int h, int hx, int hy, int& ew, int& eh)
{
    ew = w + 2 * hx;
    eh = h + 2 * hy;
    std::unique_ptr<unsigned char[]> e(new unsigned char[size_t(ew) * size_t(eh)]);
    auto mirror = [](int i, int n) {
        if (n == 1)
            return 0;
        const int period = 2 * (n - 1);
        i = ((i % period) + period) % period;
        return i < n ? i : period - i;
    };
    // The mirrored columns are the same on every row.
    std::vector<int> left(static_cast<size_t>(hx)), right(static_cast<size_t>(hx));
    for (int k = 0; k < hx; ++k) {
        left[size_t(k)] = mirror(k + 1, w);
        right[size_t(k)] = mirror(w - 2 - k, w);
    }
    for (int y = 0; y < eh; ++y) {
        const unsigned char* src = p + ptrdiff_t(mirror(y - hy, h)) * w;
        unsigned char* dst = &e[size_t(y) * size_t(ew)];
        std::memcpy(dst + hx, src, size_t(w));
        for (int k = 0; k < hx; ++k) {
            dst[hx - 1 - k] = src[left[size_t(k)]];
            dst[hx + w + k] = src[right[size_t(k)]];
        }
    }
    return e;
}

// The rounded mean floor((n + 2 s) / (2 n)) of a window sum s <= 255 n. Below kFloatWindow the
// numerator and the divisor are exact in a float and the quotient lies below 256, where the float
// division (correctly rounded) cannot round a quotient just under an integer up to it: the
// distance is at least 1 / (2 n), more than half a float step at 256 (2^-17). Larger windows
// divide integers.
constexpr uint32_t kFloatWindow = 32768;

// out[c] = v[0] + ... + v[c], modulo 2^32 (differences of these, the window sums, are exact).
// Four at a time: each group's own prefix by two shifted additions, plus the last sum before it.
void prefix_sums(const uint32_t* v, int n, uint32_t* out)
{
    int c = 0;
    uint32_t running = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    for (; c + 4 <= n; c += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + c));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), x);
        carry = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    }
    running = uint32_t(_mm_cvtsi128_si32(carry));
#endif
    for (; c < n; ++c) {
        running += v[c];
        out[c] = running;
    }
}

#if defined(__x86_64__)
// The column sums moved down a row, eight columns at a time (the same sums modulo 2^32).
__attribute__((target("avx2"))) void move_columns_avx2(uint32_t* columns, const unsigned char* enter,
                                                        const unsigned char* leave, int n)
{
    int c = 0;
    for (; c + 8 <= n; c += 8) {
        const __m256i in = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(enter + c)));
        const __m256i out = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leave + c)));
        __m256i* at = reinterpret_cast<__m256i*>(columns + c);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), _mm256_sub_epi32(in, out)));
    }
    for (; c < n; ++c)
        columns[c] += uint32_t(enter[c]) - uint32_t(leave[c]);
}

// The rounded means of a row's window sums, eight at a time: the same single-precision division.
__attribute__((target("avx2"))) void window_means_avx2(const uint32_t* lo, const uint32_t* hi, unsigned char* o,
                                                        int n, uint32_t count, float divisor)
{
    const __m256i base = _mm256_set1_epi32(int32_t(count));
    const __m256 d = _mm256_set1_ps(divisor);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i sum = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + x)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + x)));
        const __m256i numerator = _mm256_add_epi32(base, _mm256_add_epi32(sum, sum));
        const __m256i mean = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(numerator), d));
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(mean), _mm256_extracti128_si256(mean, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(words, words));
    }
    for (; x < n; ++x)
        o[x] = uint8_t(int(float(int32_t(count + 2 * (hi[x] - lo[x]))) / divisor));
}
#endif

// Running column sums over ky rows; each row's window sums from the prefix sums of the columns.
void box_core(const unsigned char* e, int ew, unsigned char* out, int ow, int oh, int kx, int ky)
{
#if defined(__x86_64__)
    const bool wide = common::wide_paths();
#endif
    const uint32_t n = uint32_t(kx) * uint32_t(ky);
    std::vector<uint32_t> columns(size_t(ew), 0), prefix(size_t(ew) + 1, 0);
    for (int r = 0; r < ky; ++r) {
        const unsigned char* row = e + ptrdiff_t(r) * ew;
        for (int c = 0; c < ew; ++c)
            columns[size_t(c)] += row[c];
    }
    const float divisor = float(2 * n);
    for (int y = 0; y < oh; ++y) {
        if (y > 0) {
            const unsigned char* enter = e + ptrdiff_t(y + ky - 1) * ew;
            const unsigned char* leave = e + ptrdiff_t(y - 1) * ew;
#if defined(__x86_64__)
            if (wide)
                move_columns_avx2(columns.data(), enter, leave, ew);
            else
#endif
                for (int c = 0; c < ew; ++c)
                    columns[size_t(c)] += uint32_t(enter[c]) - uint32_t(leave[c]);
        }
        prefix_sums(columns.data(), ew, prefix.data() + 1);
        const uint32_t* lo = prefix.data();
        const uint32_t* hi = prefix.data() + kx;
        unsigned char* o = out + ptrdiff_t(y) * ow;
#if defined(__x86_64__)
        if (wide && n < kFloatWindow) {
            window_means_avx2(lo, hi, o, ow, n, divisor);
            continue;
        }
#endif
        if (n < kFloatWindow) {
            for (int x = 0; x < ow; ++x)
                o[x] = uint8_t(int(float(int32_t(n + 2 * (hi[x] - lo[x]))) / divisor));
        } else {
            for (int x = 0; x < ow; ++x)
                o[x] = uint8_t((uint64_t(n) + 2 * uint64_t(hi[x] - lo[x])) / (2 * uint64_t(n)));
        }
    }
}

} // namespace

void AverageFiltering::use_opencv_algorithm(const common::Image& input, common::BasicImage& output, int kx, int ky)
{
    const int w = input.width(), h = input.height();
    const unsigned char* p = input.get_nth_line(0);
    kx = std::max(1, kx);
    ky = std::max(1, ky);
    // The box core writes every pixel.
    common::BasicImage out =
        common::BasicImage::unfilled({w, h}, common::IMAGE_TYPE_GREY, kWorkResolution, kWorkResolution);
    if (w > 0 && h > 0) {
        int ew, eh;
        const std::unique_ptr<unsigned char[]> e = extended_copy(p, w, h, kx / 2, ky / 2, ew, eh);
        // An even window reaches one pixel further to the low side: the extension is one short
        // at the high side, which the core never reads.
        box_core(e.get(), ew, out.image(), w, h, kx, ky);
    }
    output = std::move(out);
}

void AverageFiltering::use_summed_area_table(const common::Image& input, common::BasicImage& output, int kx, int ky)
{
    use_opencv_algorithm(input, output, kx, ky);
}

void AverageFiltering::use_native(const common::Image& input, common::BasicImage& output, int kx, int ky)
{
    use_opencv_algorithm(input, output, kx, ky);
}

namespace {

constexpr int kHighHalf = 16; // bits a 16-bit lane's multiply-high drops

// The multiplier m with floor(s * m / 65536) = floor(s / d) for every sum s of the weighted 3 x 3
// window (at most d · 255), or 0 where no 16-bit one is exact.
int weighted_reciprocal(int d)
{
    if (d <= 1 || d > 255)
        return 0;
    const int m = ((1 << kHighHalf) + d - 1) / d;
    for (int s = 0; s <= d * 255; ++s)
        if (((s * m) >> kHighHalf) != s / d)
            return 0;
    return m;
}

#if defined(__SSE2__)
// Sixteen pixels of the weighted 3 x 3 mean from x on: the window's sums in 16-bit lanes (at most
// 255 · (w8 + 8), under 65536 for the weights the filter takes), divided by the exact multiply-high.
void weighted_sixteen(const unsigned char* a, const unsigned char* c, const unsigned char* b, int x, int w8, int m,
                      unsigned char* o)
{
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(short(w8)), reciprocal = _mm_set1_epi16(short(m));
    __m128i sums[2];
    for (int half = 0; half < 2; ++half) {
        auto at = [&](const unsigned char* row, int dx) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + dx));
            return half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
        };
        __m128i s = _mm_add_epi16(_mm_add_epi16(at(a, -1), at(a, 0)), _mm_add_epi16(at(a, 1), at(c, -1)));
        s = _mm_add_epi16(s, _mm_add_epi16(_mm_add_epi16(at(c, 1), at(b, -1)), _mm_add_epi16(at(b, 0), at(b, 1))));
        s = _mm_add_epi16(s, _mm_mullo_epi16(at(c, 0), weight));
        sums[half] = _mm_mulhi_epu16(s, reciprocal);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(sums[0], sums[1]));
}
#endif

} // namespace

void WeightedFiltering::perform_filtering_3_by_3(const common::Image& input, common::BasicImage& output, int w8)
{
    const int w = input.width(), h = input.height();
    // Every pixel is copied first, the border kept.
    common::BasicImage out =
        common::BasicImage::unfilled({w, h}, common::IMAGE_TYPE_GREY, kWorkResolution, kWorkResolution);
    const unsigned char* p = input.get_nth_line(0);
    if (w > 0 && h > 0)
        std::memcpy(out.image(), p, size_t(w) * size_t(h));
    constexpr int kSixteen = 16;
#if defined(__SSE2__)
    // (Sums of 16-bit lanes: the weights up to 248 keep them under 65536.)
    const int m = common::wide_paths() && w8 >= 0 && w8 <= 248 ? weighted_reciprocal(w8 + 8) : 0;
#else
    const int m = 0;
#endif
    if (w >= 3 && h >= 3)
        for (int y = 1; y < h - 1; ++y) {
            const unsigned char* a = p + ptrdiff_t(y - 1) * w;
            const unsigned char* c = a + w;
            const unsigned char* b = c + w;
            unsigned char* o = out.get_nth_line(y);
            int x = 1;
#if defined(__SSE2__)
            // (The sixteen's right neighbours reach column x + 16, within the row.)
            for (; m && x + kSixteen < w; x += kSixteen)
                weighted_sixteen(a, c, b, x, w8, m, o);
#endif
            for (; x < w - 1; ++x) {
                const int s = a[x - 1] + a[x] + a[x + 1] + c[x - 1] + c[x + 1] + b[x - 1] + b[x] + b[x + 1];
                o[x] = uint8_t((s + w8 * c[x]) / (w8 + 8));
            }
        }
    output = std::move(out);
}

void WeightedFiltering::perform_filtering_5_by_5(const common::Image&, common::BasicImage&, int) {}

// ---- Canny ---------------------------------------------------------------------------------

namespace {

constexpr int kFollowDepth = 64;
constexpr unsigned char kCandidate = 128, kEdge = 255;
constexpr int kBlock = 16; // bytes tested at once

// Whether any of the kBlock bytes from `p` is at least `least` (1..255).
inline bool any_at_least(const unsigned char* p, int least)
{
    if (least > 255)
        return false;
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i t = _mm_set1_epi8(static_cast<char>(least));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t), v)) != 0;
#else
    for (int k = 0; k < kBlock; ++k)
        if (p[k] >= least)
            return true;
    return false;
#endif
}

// Whether any of the kBlock bytes from `p` is `value`.
inline bool any_equal(const unsigned char* p, unsigned char value)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)))) != 0;
#else
    return std::memchr(p, value, kBlock) != nullptr;
#endif
}

const unsigned char* magnitude_table()
{
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> t(32768);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = uint8_t(int(std::sqrt(double(i)) + 0.5));
        return t;
    }();
    return table.data();
}

// Halved (quartered) toward zero and clamped to -127..127; clamping first gives the same values
// and lets the loops run without branches.
inline int clamp2(int v) { return std::clamp(v, -255, 255) / 2; }
inline int clamp4(int v) { return std::clamp(v, -511, 511) / 4; }

// Derivatives of one border pixel (a corner, the top or bottom row, the left or right column).
void border_derivatives(const unsigned char* p, int rows, int cols, int r, int c, int& dx, int& dy)
{
    auto P = [&](int y, int x) -> int { return p[ptrdiff_t(y) * cols + x]; };
    auto sobel_row = [&](int y, int x) { return P(y, x - 1) + 2 * P(y, x) + P(y, x + 1); };
    auto sobel_col = [&](int y, int x) { return P(y - 1, x) + 2 * P(y, x) + P(y + 1, x); };
    const bool top = r == 0, bottom = r == rows - 1, left = c == 0, right = c == cols - 1;
    if ((top || bottom) && (left || right)) {
        const int a = top ? 0 : rows - 2, b = a + 1, c0 = left ? 0 : cols - 2, c1 = c0 + 1;
        dx = clamp2((P(a, c1) - P(a, c0)) + (P(b, c1) - P(b, c0)));
        dy = clamp2((P(b, c0) - P(a, c0)) + (P(b, c1) - P(a, c1)));
    } else if (top || bottom) {
        const int a = top ? 0 : rows - 2, b = a + 1;
        dx = clamp2((P(a, c + 1) - P(a, c - 1)) + (P(b, c + 1) - P(b, c - 1)));
        dy = clamp4(sobel_row(b, c) - sobel_row(a, c));
    } else {
        const int a = left ? 0 : cols - 2, b = a + 1;
        dy = clamp2((P(r + 1, a) - P(r - 1, a)) + (P(r + 1, b) - P(r - 1, b)));
        dx = clamp4(sobel_col(r, b) - sobel_col(r, a));
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"), always_inline)) inline __m256i sixteen_words(const unsigned char* row, int x)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
}

// Clamped to ±511 and quartered toward zero as clamp4 does: a negative sum is raised by three
// before the arithmetic shift.
__attribute__((target("avx2"), always_inline)) inline __m256i quartered_words(__m256i v)
{
    v = _mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(-511)), _mm256_set1_epi16(511));
    return _mm256_srai_epi16(_mm256_add_epi16(v, _mm256_and_si256(_mm256_srai_epi16(v, 15), _mm256_set1_epi16(3))), 2);
}

__attribute__((target("avx2"), always_inline)) inline void store_sixteen_bytes(__m256i words, signed char* out)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packs_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
}

// Sixteen pixels' Sobel sums from column c on, in 16-bit lanes (within ±1020), packed to bytes;
// the rows' pixels reach c + 16.
__attribute__((target("avx2"))) void sobel_sixteen_avx2(const unsigned char* a, const unsigned char* m,
                                                        const unsigned char* b, int c, signed char* ox,
                                                        signed char* oy)
{
    const __m256i al = sixteen_words(a, c - 1), ac = sixteen_words(a, c), ar = sixteen_words(a, c + 1);
    const __m256i ml = sixteen_words(m, c - 1), mr = sixteen_words(m, c + 1);
    const __m256i bl = sixteen_words(b, c - 1), bc = sixteen_words(b, c), br = sixteen_words(b, c + 1);
    const __m256i right = _mm256_add_epi16(_mm256_add_epi16(ar, br), _mm256_add_epi16(mr, mr));
    const __m256i left = _mm256_add_epi16(_mm256_add_epi16(al, bl), _mm256_add_epi16(ml, ml));
    const __m256i below = _mm256_add_epi16(_mm256_add_epi16(bl, br), _mm256_add_epi16(bc, bc));
    const __m256i above = _mm256_add_epi16(_mm256_add_epi16(al, ar), _mm256_add_epi16(ac, ac));
    store_sixteen_bytes(quartered_words(_mm256_sub_epi16(right, left)), ox + c);
    store_sixteen_bytes(quartered_words(_mm256_sub_epi16(below, above)), oy + c);
}
#endif

// Sobel sums divided by four and clamped; the picture has at least two rows and two columns.
void derivatives(const unsigned char* p, int rows, int cols, signed char* gx, signed char* gy)
{
#if defined(__x86_64__)
    const bool wide = common::wide_paths();
#endif
    auto store = [&](int r, int c, int dx, int dy) {
        gx[size_t(r) * size_t(cols) + size_t(c)] = static_cast<signed char>(dx);
        gy[size_t(r) * size_t(cols) + size_t(c)] = static_cast<signed char>(dy);
    };
    for (int r = 0; r < rows; ++r) {
        if (r == 0 || r == rows - 1) {
            for (int c = 0; c < cols; ++c) {
                int dx, dy;
                border_derivatives(p, rows, cols, r, c, dx, dy);
                store(r, c, dx, dy);
            }
            continue;
        }
        for (int c : {0, cols - 1}) {
            int dx, dy;
            border_derivatives(p, rows, cols, r, c, dx, dy);
            store(r, c, dx, dy);
        }
        // The rows do not overlap; saying so lets the loop be vectorized.
        const unsigned char* __restrict a = p + ptrdiff_t(r - 1) * cols;
        const unsigned char* __restrict m = a + cols;
        const unsigned char* __restrict b = m + cols;
        signed char* __restrict ox = gx + size_t(r) * size_t(cols);
        signed char* __restrict oy = gy + size_t(r) * size_t(cols);
        int c = 1;
#if defined(__x86_64__)
        constexpr int kSixteen = 16;
        if (wide)
            for (; c + kSixteen < cols; c += kSixteen)
                sobel_sixteen_avx2(a, m, b, c, ox, oy);
#endif
        for (; c < cols - 1; ++c) {
            const int dx = (a[c + 1] + 2 * m[c + 1] + b[c + 1]) - (a[c - 1] + 2 * m[c - 1] + b[c - 1]);
            const int dy = (b[c - 1] + 2 * b[c] + b[c + 1]) - (a[c - 1] + 2 * a[c] + a[c + 1]);
            ox[c] = static_cast<signed char>(clamp4(dx));
            oy[c] = static_cast<signed char>(clamp4(dy));
        }
    }
}

// n / m truncated toward zero, as C++ divides, for |n| < 2^23 and m in 1..255: the multiplier
// ceil(2^40 / m) errs by less than m in 2^40, which no such n brings up to a whole unit. A
// multiply instead of a division at each of the many candidates of a faint photo's edges.
constexpr int kReciprocalBits = 40;
const uint64_t* magnitude_reciprocals()
{
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> t{};
        for (uint64_t m = 1; m < t.size(); ++m)
            t[m] = ((uint64_t(1) << kReciprocalBits) + m - 1) / m;
        return t;
    }();
    return table.data();
}

inline int divided_by_magnitude(int n, int m, const uint64_t* reciprocals)
{
    const int q = int((uint64_t(n < 0 ? -n : n) * reciprocals[m]) >> kReciprocalBits);
    return n < 0 ? -q : q;
}

#if defined(__x86_64__)
#define QUNE_AVX2 __attribute__((target("avx2"), always_inline)) inline
QUNE_AVX2 __m256i eight_bytes(const unsigned char* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
QUNE_AVX2 __m256i eight_signed(const signed char* p)
{
    return _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
// (g * 65536) / divisor truncated, lane by lane, for |g| <= 127 and divisors 1..255, in single
// precision: the dividend (under 2^23) is exact, and the quotient, rounded by less than half of
// 1/divisor (its size over 2^24), never crosses the whole number that its truncation stops at.
QUNE_AVX2 __m256i eight_quotients(__m256i g, __m256i divisor)
{
    const __m256 n = _mm256_cvtepi32_ps(_mm256_slli_epi32(g, 16));
    return _mm256_cvttps_epi32(_mm256_div_ps(n, _mm256_cvtepi32_ps(divisor)));
}
// The value of the gradient's quadrant: gx >= 0 and gy >= 0 (pp), gy < 0 (pn); gx < 0 (np, nn).
QUNE_AVX2 __m256i by_quadrant(__m256i pp, __m256i pn, __m256i np, __m256i nn, __m256i gx_neg, __m256i gy_neg)
{
    return _mm256_blendv_epi8(_mm256_blendv_epi8(pp, pn, gy_neg), _mm256_blendv_epi8(np, nn, gy_neg), gx_neg);
}
#undef QUNE_AVX2

// Eight pixels of a row at once from `i`, the same test as the plain loop below: each lane's
// four neighbour differences chosen by its gradient's octant, the products in 32 bits wrapping
// as the plain loop's do, and the gradient's 65536ths over the magnitude truncated from a double
// division (exact to far better than the 1/255 that parts such a quotient from the next whole
// number). Returns the candidates' count; writes kCandidate or 0 for each of the eight.
__attribute__((target("avx2"))) int suppress_eight_avx2(const unsigned char* mag, const signed char* gxs,
                                                        const signed char* gys, ptrdiff_t i, int cols, int least,
                                                        unsigned char* map)
{
    const __m256i m = eight_bytes(mag + i), N = eight_bytes(mag + i - cols), S = eight_bytes(mag + i + cols);
    const __m256i W = eight_bytes(mag + i - 1), E = eight_bytes(mag + i + 1);
    const __m256i NW = eight_bytes(mag + i - cols - 1), NE = eight_bytes(mag + i - cols + 1);
    const __m256i SW = eight_bytes(mag + i + cols - 1), SE = eight_bytes(mag + i + cols + 1);
    const __m256i gx = eight_signed(gxs + i), gy = eight_signed(gys + i);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i strong = _mm256_cmpgt_epi32(m, _mm256_set1_epi32(least - 1));
    // The quotients, the weak lanes' divisor made 1 (their result is thrown away).
    const __m256i divisor = _mm256_blendv_epi8(one, m, strong);
    const __m256i xp = _mm256_sub_epi32(zero, eight_quotients(gx, divisor)), yp = eight_quotients(gy, divisor);
    // The octant: the quadrant, and which of |gx|, |gy| is larger, with the plain loop's ties.
    const __m256i gx_neg = _mm256_cmpgt_epi32(zero, gx), gy_neg = _mm256_cmpgt_epi32(zero, gy);
    const __m256i ax = _mm256_abs_epi32(gx), ay = _mm256_abs_epi32(gy);
    // The first rule of each quadrant: |gx| >= |gy|, strictly greater where both are negative.
    const __m256i tie = _mm256_cmpeq_epi32(ax, ay);
    const __m256i first = _mm256_andnot_si256(_mm256_and_si256(_mm256_and_si256(gx_neg, gy_neg), tie),
                                              _mm256_or_si256(_mm256_cmpgt_epi32(ax, ay), tie));
#define QUNE_SUB(a, b) _mm256_sub_epi32(a, b)
#define QUNE_PICK(pp, pn, np, nn) by_quadrant(pp, pn, np, nn, gx_neg, gy_neg)
    // The coefficients of xp and yp in t1 and t2 for each quadrant, second rule then first.
    const __m256i a1 = _mm256_blendv_epi8(QUNE_PICK(QUNE_SUB(N, NW), QUNE_SUB(S, SW), QUNE_SUB(NE, N), QUNE_SUB(SE, S)),
                                          QUNE_PICK(QUNE_SUB(m, W), QUNE_SUB(m, W), QUNE_SUB(E, m), QUNE_SUB(E, m)), first);
    const __m256i b1 = _mm256_blendv_epi8(QUNE_PICK(QUNE_SUB(N, m), QUNE_SUB(m, S), QUNE_SUB(N, m), QUNE_SUB(m, S)),
                                          QUNE_PICK(QUNE_SUB(NW, W), QUNE_SUB(W, SW), QUNE_SUB(NE, E), QUNE_SUB(E, SE)),
                                          first);
    const __m256i a2 = _mm256_blendv_epi8(QUNE_PICK(QUNE_SUB(S, SE), QUNE_SUB(N, NE), QUNE_SUB(SW, S), QUNE_SUB(NW, N)),
                                          QUNE_PICK(QUNE_SUB(m, E), QUNE_SUB(m, E), QUNE_SUB(W, m), QUNE_SUB(W, m)), first);
    const __m256i b2 = _mm256_blendv_epi8(QUNE_PICK(QUNE_SUB(S, m), QUNE_SUB(m, N), QUNE_SUB(S, m), QUNE_SUB(m, N)),
                                          QUNE_PICK(QUNE_SUB(SE, E), QUNE_SUB(E, NE), QUNE_SUB(SW, W), QUNE_SUB(W, NW)),
                                          first);
#undef QUNE_PICK
#undef QUNE_SUB
    const __m256i t1 = _mm256_add_epi32(_mm256_mullo_epi32(a1, xp), _mm256_mullo_epi32(b1, yp));
    const __m256i t2 = _mm256_add_epi32(_mm256_mullo_epi32(a2, xp), _mm256_mullo_epi32(b2, yp));
    const __m256i peak = _mm256_and_si256(_mm256_andnot_si256(_mm256_cmpgt_epi32(t1, zero), _mm256_cmpgt_epi32(zero, t2)),
                                          strong);
    const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(peak));
    for (int k = 0; k < 8; ++k)
        map[i + k] = (lanes >> k) & 1 ? kCandidate : 0;
    return __builtin_popcount(unsigned(lanes));
}
#endif

int suppress(const unsigned char* mag, const signed char* gxs, const signed char* gys, int rows, int cols, int low,
             unsigned char* map)
{
    const uint64_t* reciprocals = magnitude_reciprocals();
    int count = 0;
    // Pixels weaker than this are no edge; most of a photo is, and is passed a block at a time.
    const int least = std::max(low, 1);
#if defined(__x86_64__)
    constexpr int kEight = 8;
    const bool wide = common::wide_paths() && least <= 255;
#endif
    for (int r = 1; r <= rows - 3; ++r)
        for (int c = 1; c <= cols - 3; ++c) {
            const ptrdiff_t i = ptrdiff_t(r) * cols + c;
#if defined(__x86_64__)
            // (The eight's neighbours to the right reach column c + 8, within the row.)
            if (wide && c + kEight <= cols - 2 && (c + kBlock > cols - 2 || any_at_least(mag + i, least))) {
                count += suppress_eight_avx2(mag, gxs, gys, i, cols, least, map);
                c += kEight - 1;
                continue;
            }
#endif
            if (c + kBlock <= cols - 2 && !any_at_least(mag + i, least)) {
                std::memset(map + i, 0, kBlock);
                c += kBlock - 1;
                continue;
            }
            const int m = mag[i];
            if (m < least) {
                map[i] = 0;
                continue;
            }
            const int gx = gxs[size_t(i)], gy = gys[size_t(i)];
            const int xp = -divided_by_magnitude(gx * 65536, m, reciprocals);
            const int yp = divided_by_magnitude(gy * 65536, m, reciprocals);
            const int N = mag[i - cols], S = mag[i + cols], W = mag[i - 1], E = mag[i + 1];
            const int NW = mag[i - cols - 1], NE = mag[i - cols + 1], SW = mag[i + cols - 1], SE = mag[i + cols + 1];
            int t1, t2;
            if (gx >= 0 && gy >= 0) {
                if (gx >= gy) {
                    t1 = (m - W) * xp + (NW - W) * yp;
                    t2 = (m - E) * xp + (SE - E) * yp;
                } else {
                    t1 = (N - NW) * xp + (N - m) * yp;
                    t2 = (S - SE) * xp + (S - m) * yp;
                }
            } else if (gx >= 0) {
                if (gx >= -gy) {
                    t1 = (m - W) * xp + (W - SW) * yp;
                    t2 = (m - E) * xp + (E - NE) * yp;
                } else {
                    t1 = (S - SW) * xp + (m - S) * yp;
                    t2 = (N - NE) * xp + (m - N) * yp;
                }
            } else if (gy >= 0) {
                if (-gx >= gy) {
                    t1 = (E - m) * xp + (NE - E) * yp;
                    t2 = (W - m) * xp + (SW - W) * yp;
                } else {
                    t1 = (NE - N) * xp + (N - m) * yp;
                    t2 = (SW - S) * xp + (S - m) * yp;
                }
            } else {
                if (-gx > -gy) {
                    t1 = (E - m) * xp + (E - SE) * yp;
                    t2 = (W - m) * xp + (W - NW) * yp;
                } else {
                    t1 = (SE - S) * xp + (m - S) * yp;
                    t2 = (NW - N) * xp + (m - N) * yp;
                }
            }
            if (t1 <= 0 && t2 < 0) {
                map[i] = kCandidate;
                ++count;
            } else {
                map[i] = 0;
            }
        }
    return count;
}

void follow_edges(int depth, unsigned char* map, const unsigned char* mag, int low, int cols)
{
    if (depth > kFollowDepth)
        return;
    const ptrdiff_t offsets[8] = {-1, -cols - 1, -cols, -cols + 1, 1, cols + 1, cols, cols - 1};
    for (ptrdiff_t o : offsets)
        if (map[o] == kCandidate && mag[o] > low) {
            map[o] = kEdge;
            follow_edges(depth + 1, map + o, mag + o, low, cols);
        }
}

#if defined(__SSE2__)
// follow_edges' walk with the neighbours that are candidates read at once, a mask of the eight in
// its order; each is then taken in turn if it is still a candidate (an earlier neighbour's walk may
// have taken it) and stronger than `low`. A walk turns candidates into edges and makes none, so
// the mask holds every neighbour the plain loop could take, without a branch on each of the eight.
void follow_edges_masked(int depth, unsigned char* map, const unsigned char* mag, int low, int cols)
{
    if (depth > kFollowDepth)
        return;
    const ptrdiff_t offsets[8] = {-1, -cols - 1, -cols, -cols + 1, 1, cols + 1, cols, cols - 1};
    unsigned mask = 0;
    for (int k = 0; k < 8; ++k)
        mask |= unsigned(map[offsets[k]] == kCandidate) << k;
    for (; mask; mask &= mask - 1) {
        const ptrdiff_t o = offsets[__builtin_ctz(mask)];
        if (map[o] == kCandidate && mag[o] > low) {
            map[o] = kEdge;
            follow_edges_masked(depth + 1, map + o, mag + o, low, cols);
        }
    }
}

// The edges' starts: each candidate at least `high` strong, row by row, blocks of kBlock at once
// (the last block of a row overlapping the one before it, its pixels already passed masked off).
void strong_starts(const unsigned char* mag, unsigned char* map, int rows, int cols, int low, int high)
{
    if (high > 255)
        return;
    const __m128i candidate = _mm_set1_epi8(static_cast<char>(kCandidate));
    const __m128i least = _mm_set1_epi8(static_cast<char>(std::max(high, 0)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; c += kBlock) {
            const int start = std::min(c, cols - kBlock);
            const ptrdiff_t i = ptrdiff_t(r) * cols + start;
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i));
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mag + i));
            const __m128i strong = _mm_cmpeq_epi8(_mm_max_epu8(g, least), g);
            unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(m, candidate), strong)));
            bits &= ~0u << (c - start);
            for (; bits; bits &= bits - 1) {
                const ptrdiff_t k = i + __builtin_ctz(bits);
                if (map[k] != kCandidate)
                    continue;
                map[k] = kEdge;
                follow_edges_masked(0, map + k, mag + k, low, cols);
            }
        }
}
#endif

void hysteresis(const unsigned char* mag, unsigned char* map, int rows, int cols, int low, int high)
{
    // (The map holds candidates and zeros only: it starts cleared and the suppression writes no other.)
    const size_t n = size_t(rows) * size_t(cols);
    for (int r = 0; r < rows; ++r) {
        map[ptrdiff_t(r) * cols] = 0;
        map[ptrdiff_t(r) * cols + cols - 1] = 0;
    }
    std::memset(map, 0, size_t(cols));
    std::memset(map + ptrdiff_t(rows - 1) * cols, 0, size_t(cols));
    // Following an edge only turns candidates into edges, so a block found without candidates
    // stays without them.
#if defined(__SSE2__)
    // Where wide paths are on, a block's strong candidates are read off its mask, one bit each in
    // the row's order: a candidate an earlier follow turned into an edge is skipped as the plain
    // loop skips it.
    if (common::wide_paths() && cols >= kBlock) {
        strong_starts(mag, map, rows, cols, low, high);
        for (size_t i = 0; i < n; ++i)
            map[i] = map[i] < kEdge ? 0 : map[i];
        return;
    }
#endif
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const ptrdiff_t i = ptrdiff_t(r) * cols + c;
            if (c + kBlock <= cols && !any_equal(map + i, kCandidate)) {
                c += kBlock - 1;
                continue;
            }
            if (map[i] == kCandidate && mag[i] >= high) {
                map[i] = kEdge;
                follow_edges(0, map + i, mag + i, low, cols);
            }
        }
    for (size_t i = 0; i < n; ++i)
        map[i] = map[i] < kEdge ? 0 : map[i];
}

#if defined(__x86_64__)
// Eight magnitudes at once: the square root of gx² + gy² (at most 2 · 127²) rounded, in single
// precision, which rounds as the table does (no such sum's root lies within 0.0007 of a half,
// and single precision errs by less than 0.00002 there).
__attribute__((target("avx2"))) void magnitudes_avx2(const signed char* gx, const signed char* gy, unsigned char* mag,
                                                     size_t n)
{
    constexpr size_t kEight = 8;
    const __m256 half = _mm256_set1_ps(0.5f);
    size_t i = 0;
    for (; i + kEight <= n; i += kEight) {
        const __m256i x = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gx + i)));
        const __m256i y = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gy + i)));
        const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(x, x), _mm256_mullo_epi32(y, y));
        const __m256i root = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_sqrt_ps(_mm256_cvtepi32_ps(sum)), half));
        const __m256i words = _mm256_packus_epi32(root, root);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const uint32_t low = uint32_t(_mm256_extract_epi32(bytes, 0)), high = uint32_t(_mm256_extract_epi32(bytes, 4));
        std::memcpy(mag + i, &low, 4);
        std::memcpy(mag + i + 4, &high, 4);
    }
    const unsigned char* table = magnitude_table();
    for (; i < n; ++i)
        mag[i] = table[int(gx[i]) * gx[i] + int(gy[i]) * gy[i]];
}
#endif

void magnitudes(const signed char* gx, const signed char* gy, unsigned char* mag, size_t n)
{
#if defined(__x86_64__)
    if (common::wide_paths()) {
        magnitudes_avx2(gx, gy, mag, n);
        return;
    }
#endif
    const unsigned char* table = magnitude_table();
    for (size_t i = 0; i < n; ++i)
        mag[i] = table[int(gx[i]) * gx[i] + int(gy[i]) * gy[i]];
}

} // namespace


namespace {

// The edge map of rows x cols pixels into `map`: the candidates' count, or -1 where the working
// pictures could not be had (the map then unfinished).
int canny_into(unsigned char* map, const unsigned char* pixels, int rows, int cols, int low, int high)
{
    const size_t n = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    std::memset(map, 0, n);
    int count = 0;
    if (rows >= 4 && cols >= 4) {
        try {
            // Every pixel of the three is written before it is read: no clearing first.
            const std::unique_ptr<signed char[]> gx(new signed char[n]), gy(new signed char[n]);
            const std::unique_ptr<unsigned char[]> mag(new unsigned char[n]);
            derivatives(pixels, rows, cols, gx.get(), gy.get());
            magnitudes(gx.get(), gy.get(), mag.get(), n);
            count = suppress(mag.get(), gx.get(), gy.get(), rows, cols, low, map);
            hysteresis(mag.get(), map, rows, cols, low, high);
        } catch (...) {
            return -1;
        }
    }
    return count;
}

} // namespace

int canny(canny_allocate allocate, canny_release release, const unsigned char* pixels, int rows, int cols, int low,
          int high, unsigned char** result, int* candidates)
{
    const size_t n = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    auto* map = static_cast<unsigned char*>(allocate((unsigned long)std::max<size_t>(n, 1)));
    if (!map)
        return -1;
    const int count = canny_into(map, pixels, rows, cols, low, high);
    if (count < 0) {
        release(map);
        return -1;
    }
    *result = map;
    if (candidates)
        *candidates = count;
    return 0;
}

void CannyEdgeDetector::perform_edge_detect(int low, int high, const common::Image& input, common::BasicImage& output)
{
    const int rows = input.height(), cols = input.width();
    common::BasicImage out =
        common::BasicImage::unfilled({cols, rows}, common::IMAGE_TYPE_GREY, output.x_resolution(), output.y_resolution());
    const size_t bytes = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    // The map is made in the picture's own rows (a grey picture's rows lie end to end), not copied
    // there from a map of its own.
    if (bytes && canny_into(out.image(), input.get_nth_line(0), rows, cols, low, high) < 0)
        std::memset(out.image(), 0, bytes); // no edges
    output = std::move(out);
}

} // namespace geometric
