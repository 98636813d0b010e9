// 3 x 3 smoothing filters, the undithering step and the contrast probes of grey pages.
#include "binarize.h"

#include "alloc/alloc_hooks.h"
#include "image/convolution.h"
#include "image/image.h"
#include "image/region_masks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void copy_frame(const uint8_t* src, int rows, int cols, uint8_t* dst)
{
    std::memcpy(dst, src, size_t(cols));
    std::memcpy(dst + size_t(rows - 1) * cols, src + size_t(rows - 1) * cols, size_t(cols));
    for (int y = 1; y < rows - 1; ++y) {
        dst[size_t(y) * cols] = src[size_t(y) * cols];
        dst[size_t(y) * cols + cols - 1] = src[size_t(y) * cols + cols - 1];
    }
}

int neighbour_sum(const uint8_t* p, int cols)
{
    const uint8_t* u = p - cols;
    const uint8_t* d = p + cols;
    return u[-1] + u[0] + u[1] + p[-1] + p[1] + d[-1] + d[0] + d[1];
}

// Weight of a grey difference d for the bilateral filters, indexed by d + 255.
std::vector<int> bilateral_weights(double sigma)
{
    std::vector<int> w(511);
    const double s2 = sigma * sigma;
    for (int d = -255; d <= 255; ++d) {
        double v = s2 > 0 ? 32768.0 * std::exp(-double(d) * d / s2) : (d == 0 ? 32768.0 : 0.0);
        w[d + 255] = std::max(1, int(v));
    }
    return w;
}

bool too_small(const uint8_t* src, int rows, int cols, uint8_t* dst, int min)
{
    if (rows < min || cols < min) {
        if (rows > 0 && cols > 0)
            std::memcpy(dst, src, size_t(rows) * cols);
        return true;
    }
    return false;
}

// Type 6, 73 * (the nine pixels) + 367 * the centre, by rolling horizontal sums of three pixels
// over three rows. `dst` may be `src`: each row's sums are taken before the row is written over, and
// a pixel's own grey is read just before its place is written.
int smooth_by_rolling_sums(const uint8_t* src, int rows, int cols, uint8_t* dst)
{
    // Three pixels sum to 765 at most and nine to 2295: the sums are 16-bit, and 73 * nine +
    // 367 * centre (under 2^18) is made of pairs of them by one multiply-add of 16-bit pairs.
    auto* sums = static_cast<uint16_t*>(malloc_with_hook(uint64_t(6) * cols));
    if (!sums)
        return -1;
    uint16_t* rowsum[3] = {sums, sums + cols, sums + 2 * cols};
    auto fill = [&](uint16_t* r, const uint8_t* s) {
        for (int x = 1; x < cols - 1; ++x)
            r[x] = uint16_t(s[x - 1] + s[x] + s[x + 1]);
    };
    fill(rowsum[0], src);
    fill(rowsum[1], src + cols);
    for (int y = 1; y < rows - 1; ++y) {
        fill(rowsum[2], src + size_t(y + 1) * cols);
        const uint8_t* s = src + size_t(y) * cols;
        uint8_t* d = dst + size_t(y) * cols;
        const uint16_t *r0 = rowsum[0], *r1 = rowsum[1], *r2 = rowsum[2];
        int x = 1;
#if defined(__SSE2__)
        const __m128i weights = _mm_set1_epi32(73 | (367 << 16)), zero = _mm_setzero_si128();
        for (; x + 8 <= cols - 1; x += 8) {
            const __m128i nine = _mm_add_epi16(
                _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x)));
            const __m128i centre = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)), zero);
            const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(nine, centre), weights), 10);
            const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(nine, centre), weights), 10);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(_mm_packs_epi32(low, high), zero));
        }
#endif
        for (; x < cols - 1; ++x) {
            const int nine = r0[x] + r1[x] + r2[x];
            d[x] = uint8_t((73 * nine + 367 * s[x]) >> 10);
        }
        std::rotate(rowsum, rowsum + 1, rowsum + 3);
    }
    free_with_hook(sums);
    return 0;
}

} // namespace

int bi_smooth(int type, const uint8_t* src, int rows, int cols, uint8_t* dst)
{
    if (too_small(src, rows, cols, dst, 3))
        return 0;
    copy_frame(src, rows, cols, dst);
    const int k = 1024 / (type + 8);
    const int centre = 1024 - 8 * k;
    if (type == 8) {
        for (int y = 1; y < rows - 1; ++y) {
            const uint8_t* s = src + size_t(y) * cols;
            uint8_t* d = dst + size_t(y) * cols;
            for (int x = 1; x < cols - 1; ++x)
                d[x] = uint8_t((8 * s[x] + neighbour_sum(s + x, cols)) >> 4);
        }
        return 0;
    }
    if (type == 6)
        return smooth_by_rolling_sums(src, rows, cols, dst);
    for (int y = 1; y < rows - 1; ++y) {
        const uint8_t* s = src + size_t(y) * cols;
        uint8_t* d = dst + size_t(y) * cols;
        for (int x = 1; x < cols - 1; ++x)
            d[x] = uint8_t((k * neighbour_sum(s + x, cols) + centre * s[x]) >> 10);
    }
    return 0;
}

int bi_smooth_in_place(int type, uint8_t* grey, int rows, int cols)
{
    if (!grey || rows < 3 || cols < 3)
        return 0; // the frame alone: nothing is smoothed
    const int k = 1024 / (type + 8);
    const int centre = 1024 - 8 * k;
    if (type == 6)
        return smooth_by_rolling_sums(grey, rows, cols, grey);
    // The rows above and at the one being written, as they were: the row below is still so.
    auto* kept = static_cast<uint8_t*>(malloc_with_hook(uint64_t(2) * cols));
    if (!kept)
        return -1;
    uint8_t* above = kept;
    uint8_t* at = kept + cols;
    std::memcpy(above, grey, size_t(cols));
    for (int y = 1; y < rows - 1; ++y) {
        uint8_t* d = grey + size_t(y) * cols;
        const uint8_t* below = d + cols;
        std::memcpy(at, d, size_t(cols));
        for (int x = 1; x < cols - 1; ++x) {
            const int around = above[x - 1] + above[x] + above[x + 1] + at[x - 1] + at[x + 1] + below[x - 1] +
                               below[x] + below[x + 1];
            d[x] = type == 8 ? uint8_t((8 * at[x] + around) >> 4) : uint8_t((k * around + centre * at[x]) >> 10);
        }
        std::swap(above, at);
    }
    free_with_hook(kept);
    return 0;
}

int bi_smooth_masked(int type, const uint8_t* src, int rows, int cols, uint8_t* dst, const uint8_t* mask)
{
    if (too_small(src, rows, cols, dst, 3))
        return 0;
    copy_frame(src, rows, cols, dst);
    const int k = 1024 / (type + 8);
    const int centre = 1024 - 8 * k;
    for (int y = 1; y < rows - 1; ++y) {
        const uint8_t* s = src + size_t(y) * cols;
        const uint8_t* m = mask + size_t(y) * cols;
        uint8_t* d = dst + size_t(y) * cols;
        for (int x = 1; x < cols - 1; ++x)
            d[x] = m[x] ? s[x] : uint8_t((k * neighbour_sum(s + x, cols) + centre * s[x]) >> 10);
    }
    return 0;
}

int bi_selective_smooth(int strength, const uint8_t* src, int rows, int cols, int resolution, uint8_t* dst)
{
    common::BasicImage page(
        const_cast<uint8_t*>(src), { cols, rows }, cols, common::IMAGE_TYPE_GREY, resolution, resolution);
    const int window = resolution < 150 ? 17 : resolution < 300 ? 33 : 65;
    int level = 0;
    auto mask = common::create_dithered_region_mask_fast(page, level, window, window, 1, 1, true);
    if (level < 3) {
        std::vector<uint8_t> m(size_t(rows) * cols);
        for (int y = 0; y < rows; ++y)
            std::memcpy(m.data() + size_t(y) * cols, mask->get_nth_line(y), size_t(cols));
        return bi_smooth_masked(strength, src, rows, cols, dst, m.data()), 0;
    }
    auto copy = boost::shared_ptr<common::BasicImage>(new common::BasicImage(page.copy()));
    common::SelectiveSmoothing smoothing;
    smoothing.apply_selective_smoothing(copy, *mask, std::min(level, 4), false);
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * cols, copy->get_nth_line(y), size_t(cols));
    return 0;
}

int bi_smooth_dir(int w, const uint8_t* src, int rows, int cols, uint8_t* dst)
{
    if (too_small(src, rows, cols, dst, 2))
        return 0;
    copy_frame(src, rows, cols, dst);
    for (int y = 1; y < rows - 1; ++y) {
        for (int x = 1; x < cols - 1; ++x) {
            const uint8_t* p = src + size_t(y) * cols + x;
            int UL = p[-cols - 1], U = p[-cols], UR = p[-cols + 1], L = p[-1], C = p[0], R = p[1];
            int DL = p[cols - 1], D = p[cols], DR = p[cols + 1];
            int gh = std::abs((UL + L + DL) - (UR + R + DR));
            int gv = std::abs((UL + U + UR) - (DL + D + DR));
            int ga = std::abs((U + UR + R) - (L + DL + D));
            int gb = std::abs((UL + U + L) - (R + D + DR));
            int G = gh + gv + ga + gb;
            if (G == 0) {
                dst[size_t(y) * cols + x] = uint8_t(C);
                continue;
            }
            long long num = 4LL * (gh * (U + D) + ga * (UL + DR) + gv * (L + R) + gb * (UR + DL)) + 1LL * w * C * G;
            dst[size_t(y) * cols + x] = uint8_t(std::clamp<long long>(num / (w + 8) / G, 0, 255));
        }
    }
    return 0;
}

namespace
{

// Each inner pixel from the mean of its eight neighbours in src, weighted by their likeness to it in
// `guide`: `out`(mean, pixel) gives the result. The frame is copied.
template <class Out>
int bilateral(double sigma, const uint8_t* src, const uint8_t* guide, int rows, int cols, uint8_t* dst, Out out)
{
    if (too_small(src, rows, cols, dst, 2))
        return 0;
    copy_frame(src, rows, cols, dst);
    auto weight = bilateral_weights(sigma);
    static constexpr int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int y = 1; y < rows - 1; ++y)
        for (int x = 1; x < cols - 1; ++x) {
            int gc = guide[size_t(y) * cols + x];
            long long sw = 0, s = 0;
            for (int i = 0; i < 8; ++i) {
                size_t at = size_t(y + dy[i]) * cols + x + dx[i];
                int wn = weight[gc - guide[at] + 255];
                sw += wn;
                s += 1LL * wn * src[at];
            }
            dst[size_t(y) * cols + x] = out(s / sw, src[size_t(y) * cols + x]);
        }
    return 0;
}

} // namespace

int bi_smooth_bilateral(double sigma, const uint8_t* src, int rows, int cols, uint8_t* dst)
{
    // Halfway between the pixel and its neighbours' mean.
    return bilateral(
        sigma, src, src, rows, cols, dst, [](long long mean, int pixel) { return uint8_t((mean + pixel) / 2); });
}

int bi_smooth_bilateral2(double sigma, const uint8_t* src, const uint8_t* guide, int rows, int cols, uint8_t* dst)
{
    return bilateral(sigma, src, guide, rows, cols, dst, [](long long mean, int) { return uint8_t(mean); });
}

namespace {

// The largest |a[i] - b[i]| for i < n, sixteen bytes at a time (each difference both ways
// saturated, one of them 0): a smooth page (an enlarged one) has no step over the limit, and
// both of its scans run over every pixel.
int largest_step(const uint8_t* a, const uint8_t* b, int n)
{
    int i = 0, best = 0;
#if defined(__SSE2__)
    __m128i most = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        most = _mm_max_epu8(most, _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)));
    }
    alignas(16) uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
    for (const uint8_t v : lanes)
        best = std::max(best, int(v));
#endif
    for (; i < n; ++i)
        best = std::max(best, std::abs(a[i] - b[i]));
    return best;
}

} // namespace

int bi_deltamax_return_when_greater_than(const uint8_t* grey, int rows, int cols, int limit)
{
    int best = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = grey + size_t(y) * cols;
        best = std::max(best, largest_step(p + 1, p, cols - 1));
        if (best > limit)
            return best;
    }
    for (int y = 1; y < rows; ++y) {
        const uint8_t* p = grey + size_t(y) * cols;
        best = std::max(best, largest_step(p, p - cols, cols));
        if (best > limit)
            return best;
    }
    return std::max(best, 64);
}

int bi_deltamax(const uint8_t* grey, int rows, int cols)
{
    return bi_deltamax_return_when_greater_than(grey, rows, cols, 1 << 30);
}
