// The AVX-512 build of biased_product: compiled with AVX-512F code generation and no FMA, so
// that each product and each sum is rounded on its own as in the AVX build. The AVX build packs
// the weights in blocks of sixteen columns (two of its packets), each block's K rows side by side:
// here a block is one packet. Every sum runs over k in order from zero, then takes the bias as
// the AVX build adds it, so the bits do not depend on how many columns a packet holds.
#ifndef __AVX512F__
#error "this source must be compiled with -mavx512f"
#endif
#ifdef __FMA__
#error "this source must be compiled without FMA: a fused product rounds otherwise"
#endif
#include "math/Kernels.h"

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

} // namespace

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
