// The AVX-512 build of biased_product: compiled with AVX-512F code generation and no FMA, so
// that each product and each sum is rounded on its own as in the AVX build. The AVX build packs
// the weights in blocks of sixteen columns (two of its packets), each block's K rows side by side:
// here a block is one packet. Every sum runs over k in order from zero, then takes the bias as
// the AVX build adds it, so the bits do not depend on how many columns a packet holds.
#ifndef __AVX512F__
#error "this source must be compiled with -mavx512f"
#endif
#if defined(__FMA__) && !defined(__clang__)
#error "this source must be compiled without FMA: a fused product rounds otherwise"
#endif
#include "math/Kernels.h"

#include <cstddef>

#include <immintrin.h>

namespace common {

namespace {

constexpr int kBlock = 16; // the AVX build's block of columns: two packets of eight

// Rows m .. m + R of C over J blocks of columns from n0 (the blocks' panels follow one another,
// K rows of sixteen each): one load of a panel's row serves R rows, R broadcasts serve J blocks.
template <int R, int J>
inline void block_rows(int N, int K, int m, int n0, const float* A, const float* panels, const __m512* zero_plus_bias,
    float* C)
{
    const __m512 zero = _mm512_setzero_ps();
    __m512 acc[R][J];
    for (int r = 0; r < R; ++r)
        for (int j = 0; j < J; ++j)
            acc[r][j] = zero;
    const float* a = A + ptrdiff_t(m) * K;
    for (int k = 0; k < K; ++k) {
        __m512 w[J];
        for (int j = 0; j < J; ++j)
            w[j] = _mm512_loadu_ps(panels + (ptrdiff_t(j) * K + k) * kBlock);
        for (int r = 0; r < R; ++r) {
            const __m512 av = _mm512_set1_ps(a[ptrdiff_t(r) * K + k]);
            for (int j = 0; j < J; ++j)
                acc[r][j] = _mm512_add_ps(acc[r][j], _mm512_mul_ps(w[j], av));
        }
    }
    for (int r = 0; r < R; ++r)
        for (int j = 0; j < J; ++j)
            _mm512_storeu_ps(C + ptrdiff_t(m + r) * N + n0 + j * kBlock,
                _mm512_add_ps(zero_plus_bias[j], _mm512_add_ps(zero, acc[r][j])));
}

// Every row of C over J blocks of columns from n0, eight rows at a time, then one.
template <int J>
inline void block_columns(int M, int N, int K, int n0, const float* A, const float* packed, const float* bias,
    float* C)
{
    const __m512 zero = _mm512_setzero_ps();
    __m512 zero_plus_bias[J];
    for (int j = 0; j < J; ++j)
        zero_plus_bias[j] = _mm512_add_ps(zero, _mm512_loadu_ps(bias + n0 + j * kBlock));
    const float* panels = packed + ptrdiff_t(n0) * K;
    int m = 0;
    for (; m + 8 <= M; m += 8)
        block_rows<8, J>(N, K, m, n0, A, panels, zero_plus_bias, C);
    for (; m < M; ++m)
        block_rows<1, J>(N, K, m, n0, A, panels, zero_plus_bias, C);
}

// The AVX build's recurrent weights (pack_recurrent_weights) come in groups of eight rows, each
// packet of eight columns holding the eight rows' packets side by side: one packet of sixteen
// here holds two rows' packets, the same eight columns of x in both halves.
constexpr int kRows = 8;

// The sums of one group of rows as the AVX build reduces each row's packet (lanes l and l + 4,
// then lanes 0 and 2, 1 and 3, then those two), row r of the group in lane r (the lanes past
// eight hold nothing). The zero-masked shuffles are the plain ones with every lane kept.
constexpr __mmask16 kAll = 0xFFFF;

inline __m512 group_sums(const __m512 (&acc)[kRows / 2])
{
    __m512 d[kRows / 2];
    for (int i = 0; i < kRows / 2; ++i) {
        const __m512 halves = _mm512_add_ps(acc[i], _mm512_maskz_shuffle_f32x4(kAll, acc[i], acc[i], 0xB1));
        const __m512 pairs = _mm512_add_ps(halves, _mm512_maskz_permute_ps(kAll, halves, 0x4E));
        d[i] = _mm512_add_ps(pairs, _mm512_maskz_permute_ps(kAll, pairs, 0xB1));
    }
    // Lane 0 and lane 8 of each: its two rows.
    const __m512i firsts = _mm512_setr_epi32(0, 8, 16, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512 low = _mm512_permutex2var_ps(d[0], firsts, d[1]);
    const __m512 high = _mm512_permutex2var_ps(d[2], firsts, d[3]);
    const __m512i both = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 0, 0, 0, 0, 0, 0, 0, 0);
    return _mm512_permutex2var_ps(low, both, high);
}

template <int Cols>
inline void gemv_add_packed_groups(int rows, int dynamic_cols, const float* packed, const float* x, float* y)
{
    const int cols = Cols != 0 ? Cols : dynamic_cols;
    const __m512 zero = _mm512_setzero_ps();
    constexpr __mmask16 kGroup = 0xFF;
    for (int r = 0; r < rows; r += kRows) {
        const float* g = packed + ptrdiff_t(r) * cols;
        __m512 acc[kRows / 2] = { zero, zero, zero, zero };
#pragma GCC unroll 4
        for (int q = 0; q < cols; q += kRows) {
            // The eight columns of x in both halves.
            const __m512 xv = _mm512_castpd_ps(_mm512_maskz_broadcast_f64x4(0xFF, _mm256_castps_pd(_mm256_loadu_ps(x + q))));
            const float* w = g + ptrdiff_t(q) * kRows;
            for (int i = 0; i < kRows / 2; ++i)
                acc[i] = _mm512_add_ps(_mm512_mul_ps(_mm512_loadu_ps(w + i * 2 * kRows), xv), acc[i]);
        }
        const __m512 sums = group_sums(acc);
        _mm512_mask_storeu_ps(y + r, kGroup,
            _mm512_add_ps(_mm512_maskz_loadu_ps(kGroup, y + r), _mm512_add_ps(zero, sums)));
    }
}

} // namespace

void gemv_add_packed_by_avx512(int rows, int cols, const float* packed, const float* x, float* y)
{
    // Rows past the groups, columns past the packets and a single row are summed otherwise.
    if (rows < kRows || rows % kRows != 0 || cols % kRows != 0) {
        gemv_add_packed_by_eigen_avx(rows, cols, packed, x, y);
        return;
    }
    switch (cols) {
    case 64:
        gemv_add_packed_groups<64>(rows, cols, packed, x, y);
        break;
    case 128:
        gemv_add_packed_groups<128>(rows, cols, packed, x, y);
        break;
    case 256:
        gemv_add_packed_groups<256>(rows, cols, packed, x, y);
        break;
    default:
        gemv_add_packed_groups<0>(rows, cols, packed, x, y);
    }
}

bool biased_product_by_avx512(int M, int N, int K, const float* A, const float* packed, const float* bias, float* C)
{
    if (!biased_product_in_order_by_eigen_avx(M, N, K))
        return false;
    const int blocks = N / kBlock * kBlock;
    int n0 = 0;
    for (; n0 + 2 * kBlock <= blocks; n0 += 2 * kBlock)
        block_columns<2>(M, N, K, n0, A, packed, bias, C);
    if (n0 < blocks)
        block_columns<1>(M, N, K, n0, A, packed, bias, C);
    biased_product_past_pairs_by_eigen_avx(M, N, K, A, packed, bias, C);
    return true;
}

} // namespace common
