#include "registration/warp_rows.h"

#include "image/wide_paths.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace geometric {

namespace {

// Sub-pixel weights in 1/128: the two stages' sums stay within 16 bits, as the vector path's
// multiply-adds of byte pairs need.
constexpr int kWeightBits = 7;
constexpr int kOne = 1 << kWeightBits;
constexpr int kShift = 2 * kWeightBits;
constexpr int kHalf = 1 << (kShift - 1);
constexpr float kFarAway = 1e9f;
constexpr int kLanes = 8;
// Columns of a row that must follow eight colour pixels for their overlapping 16-byte stores.
constexpr int kSpareColumns = 2;

// A row's map in single precision, the arithmetic both paths share.
struct RowF {
    float x, y, q, dx, dy, dq;
};

inline int blend(int p00, int p01, int p10, int p11, int wx, int wy)
{
    const int top = p00 * (kOne - wx) + p01 * wx, bottom = p10 * (kOne - wx) + p11 * wx;
    return (top * (kOne - wy) + bottom * wy + kHalf) >> kShift;
}

class Filler {
public:
    explicit Filler(const std::function<const unsigned char*()>& f) : fill_(f) {}
    const unsigned char* bytes()
    {
        if (!bytes_)
            bytes_ = fill_();
        return bytes_;
    }

private:
    const std::function<const unsigned char*()>& fill_;
    const unsigned char* bytes_ = nullptr;
};

// One output pixel from its source point.
inline void pixel_plain(const WarpSource& s, float X, float Y, unsigned char* out, Filler& filler)
{
    const int ch = s.channels;
    if (!(std::fabs(X) < kFarAway && std::fabs(Y) < kFarAway)) {
        std::memcpy(out, filler.bytes(), size_t(ch));
        return;
    }
    const float fx = std::floor(X), fy = std::floor(Y);
    const long ix = long(fx), iy = long(fy);
    if (ix >= 1 && ix <= s.width - 3 && iy >= 1 && iy <= s.height - 3) {
        const unsigned char* p = s.pixels + size_t(iy) * s.stride + size_t(ix) * size_t(ch);
        if (s.nearest) {
            std::memcpy(out, p, size_t(ch));
            return;
        }
        const int wx = int(std::lrint((X - fx) * float(kOne))), wy = int(std::lrint((Y - fy) * float(kOne)));
        const unsigned char* below = p + s.stride;
        for (int k = 0; k < ch; ++k)
            out[k] = uint8_t(blend(p[k], p[ch + k], below[k], below[ch + k], wx, wy));
    } else if (ix >= 0 && ix < s.width && iy >= 0 && iy < s.height) {
        std::memcpy(out, s.pixels + size_t(iy) * s.stride + size_t(ix) * size_t(ch), size_t(ch));
    } else {
        std::memcpy(out, filler.bytes(), size_t(ch));
    }
}

inline void source_point(const RowF& r, int c, float& X, float& Y)
{
    const float fc = float(c);
    const float q = r.q + fc * r.dq;
    X = (r.x + fc * r.dx) / q;
    Y = (r.y + fc * r.dy) / q;
}

void row_plain(const WarpSource& s, const RowF& r, int from, int width, unsigned char* out, Filler& filler)
{
    for (int c = from; c < width; ++c) {
        float X, Y;
        source_point(r, c, X, Y);
        pixel_plain(s, X, Y, out + size_t(c) * size_t(s.channels), filler);
    }
}

#if defined(__x86_64__)

// The pairs (a, b) of 16-bit values in each 32-bit lane, multiplied by (wa, wb) and summed.
__attribute__((target("avx2"))) inline __m256i pair_sum(__m256i a, __m256i b, __m256i weights)
{
    return _mm256_madd_epi16(_mm256_or_si256(a, _mm256_slli_epi32(b, 16)), weights);
}

__attribute__((target("avx2"))) inline __m256i blend8(__m256i p00, __m256i p01, __m256i p10, __m256i p11,
                                                      __m256i wxs, __m256i wys)
{
    const __m256i top = pair_sum(p00, p01, wxs), bottom = pair_sum(p10, p11, wxs);
    return _mm256_srai_epi32(_mm256_add_epi32(pair_sum(top, bottom, wys), _mm256_set1_epi32(kHalf)), kShift);
}

__attribute__((target("avx2"))) void row_avx2(const WarpSource& s, const RowF& r, int width, unsigned char* out,
                                              Filler& filler)
{
    const int ch = s.channels;
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 x = _mm256_set1_ps(r.x), y = _mm256_set1_ps(r.y), q = _mm256_set1_ps(r.q);
    const __m256 dx = _mm256_set1_ps(r.dx), dy = _mm256_set1_ps(r.dy), dq = _mm256_set1_ps(r.dq);
    const __m256 one = _mm256_set1_ps(1.0f), right = _mm256_set1_ps(float(s.width - 2)),
                 bottom = _mm256_set1_ps(float(s.height - 2)), scale = _mm256_set1_ps(float(kOne));
    const __m256i stride = _mm256_set1_epi32(int(s.stride)), ones = _mm256_set1_epi32(kOne),
                  bytes = _mm256_set1_epi32(0xFF);
    const int* base = reinterpret_cast<const int*>(s.pixels);
    int c = 0;
    for (; c + kLanes <= width; c += kLanes) {
        const __m256 fc = _mm256_add_ps(_mm256_set1_ps(float(c)), lanes);
        const __m256 qc = _mm256_add_ps(q, _mm256_mul_ps(fc, dq));
        const __m256 X = _mm256_div_ps(_mm256_add_ps(x, _mm256_mul_ps(fc, dx)), qc);
        const __m256 Y = _mm256_div_ps(_mm256_add_ps(y, _mm256_mul_ps(fc, dy)), qc);
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(X, one, _CMP_GE_OQ), _mm256_cmp_ps(X, right, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(Y, one, _CMP_GE_OQ), _mm256_cmp_ps(Y, bottom, _CMP_LT_OQ)));
        unsigned char* o = out + size_t(c) * size_t(ch);
        if (_mm256_movemask_ps(inside) != 0xFF || s.nearest) {
            alignas(32) float xs[kLanes], ys[kLanes];
            _mm256_store_ps(xs, X);
            _mm256_store_ps(ys, Y);
            for (int i = 0; i < kLanes; ++i)
                pixel_plain(s, xs[i], ys[i], o + i * ch, filler);
            continue;
        }
        const __m256 fx = _mm256_floor_ps(X), fy = _mm256_floor_ps(Y);
        const __m256i wx = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_sub_ps(X, fx), scale));
        const __m256i wy = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_sub_ps(Y, fy), scale));
        const __m256i wxs = _mm256_or_si256(_mm256_sub_epi32(ones, wx), _mm256_slli_epi32(wx, 16));
        const __m256i wys = _mm256_or_si256(_mm256_sub_epi32(ones, wy), _mm256_slli_epi32(wy, 16));
        const __m256i ix = _mm256_cvttps_epi32(fx), iy = _mm256_cvttps_epi32(fy);
        const __m256i column = ch == 3 ? _mm256_add_epi32(ix, _mm256_add_epi32(ix, ix)) : ix;
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, stride), column);
        const __m256i under = _mm256_add_epi32(at, stride);
        alignas(32) uint32_t result[kLanes];
        if (ch == 1) {
            const __m256i g0 = _mm256_i32gather_epi32(base, at, 1), g1 = _mm256_i32gather_epi32(base, under, 1);
            const __m256i v = blend8(_mm256_and_si256(g0, bytes), _mm256_and_si256(_mm256_srli_epi32(g0, 8), bytes),
                                     _mm256_and_si256(g1, bytes), _mm256_and_si256(_mm256_srli_epi32(g1, 8), bytes),
                                     wxs, wys);
            _mm256_store_si256(reinterpret_cast<__m256i*>(result), v);
            for (int i = 0; i < kLanes; ++i)
                o[i] = uint8_t(result[i]);
            continue;
        }
        // A pixel and its right neighbour are six bytes in a row: one eight-byte gather each
        // (pixels 0-3 and 4-7 of the top and the bottom row); each channel's pairs are shuffled
        // out of them in the lane order 0 1 4 5 2 3 6 7, the weights put in that order too.
        const long long* wide = reinterpret_cast<const long long*>(s.pixels);
        const __m256i top_lo = _mm256_i32gather_epi64(wide, _mm256_castsi256_si128(at), 1);
        const __m256i top_hi = _mm256_i32gather_epi64(wide, _mm256_extracti128_si256(at, 1), 1);
        const __m256i low_lo = _mm256_i32gather_epi64(wide, _mm256_castsi256_si128(under), 1);
        const __m256i low_hi = _mm256_i32gather_epi64(wide, _mm256_extracti128_si256(under, 1), 1);
        const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
        const __m256i wxo = _mm256_permutevar8x32_epi32(wxs, order), wyo = _mm256_permutevar8x32_epi32(wys, order);
        __m256i v = _mm256_setzero_si256();
        for (int k = 0; k < 3; ++k) {
            const __m256i to_low = _mm256_setr_epi8(k, -1, k + 3, -1, 8 + k, -1, 11 + k, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, k, -1, k + 3, -1, 8 + k, -1, 11 + k, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1);
            const __m256i to_high = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, k, -1, k + 3, -1, 8 + k, -1,
                                                     11 + k, -1, -1, -1, -1, -1, -1, -1, -1, -1, k, -1, k + 3, -1,
                                                     8 + k, -1, 11 + k, -1);
            const __m256i top = _mm256_madd_epi16(
                _mm256_or_si256(_mm256_shuffle_epi8(top_lo, to_low), _mm256_shuffle_epi8(top_hi, to_high)), wxo);
            const __m256i bottom = _mm256_madd_epi16(
                _mm256_or_si256(_mm256_shuffle_epi8(low_lo, to_low), _mm256_shuffle_epi8(low_hi, to_high)), wxo);
            const __m256i sum = _mm256_srai_epi32(_mm256_add_epi32(pair_sum(top, bottom, wyo), _mm256_set1_epi32(kHalf)),
                                                  kShift);
            v = _mm256_or_si256(v, _mm256_slli_epi32(sum, 8 * k));
        }
        v = _mm256_permutevar8x32_epi32(v, order);
        if (c + kLanes + kSpareColumns <= width) {
            // Four pixels' twelve bytes to the front of each half, stored overlapping (the four
            // bytes after each twelve are written again next).
            const __m256i packed = _mm256_shuffle_epi8(
                v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                    10, 12, 13, 14, -1, -1, -1, -1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(packed, 1));
            continue;
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(result), v);
        for (int i = 0; i < kLanes; ++i)
            std::memcpy(o + 3 * i, &result[i], 3);
    }
    row_plain(s, r, c, width, out, filler);
}

#endif

} // namespace

void warp_row(const WarpSource& source, const WarpRow& row, int width, unsigned char* out,
              const std::function<const unsigned char*()>& fill)
{
    const RowF r{float(row.x), float(row.y), float(row.q), float(row.dx), float(row.dy), float(row.dq)};
    Filler filler(fill);
#if defined(__x86_64__)
    // The vector path addresses the source with 32-bit offsets.
    const bool addressable =
        source.stride * size_t(source.height) < size_t(std::numeric_limits<int32_t>::max()) - source.stride;
    if (common::wide_paths() && addressable && (source.channels == 1 || source.channels == 3)) {
        row_avx2(source, r, width, out, filler);
        return;
    }
#endif
    row_plain(source, r, 0, width, out, filler);
}

} // namespace geometric
