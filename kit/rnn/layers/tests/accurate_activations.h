// Vector forms of e^x, the logistic function and tanh for four floats, accurate to a few ulp
// (unlike the fast approximations of the recurrent layers, which drift by up to 0.1): the
// operations the exact activations of the LSTM layer take in each lane of the kernels' exact
// gates (common::lstm_exact_gates_by_eigen_sse_or_avx), kept here as their reference.
#pragma once

#include <emmintrin.h>

namespace caffe
{

// e^x for four floats within 2 ulp: x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts), e^r by
// its minimax polynomial of degree 6, times 2^n built in the exponent bits. x is clamped to
// [-87.3, 88.3], where 2^n stays a normal float.
inline __m128 accurate_exp_sse(__m128 x)
{
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-87.3f)), _mm_set1_ps(88.3f));
    __m128 fx = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f)), _mm_set1_ps(0.5f));
    __m128 n = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    n = _mm_sub_ps(n, _mm_and_ps(_mm_cmpgt_ps(n, fx), _mm_set1_ps(1.0f))); // floor
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f)));
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 y = _mm_set1_ps(1.9875691500e-4f);
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.3981999507e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(8.3334519073e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(4.1665795894e-2f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.6666665459e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(5.0000001201e-1f));
    y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, z), x), _mm_set1_ps(1.0f));
    const __m128i e = _mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(y, _mm_castsi128_ps(e));
}

inline __m128 accurate_sigmoid_sse(__m128 x)
{
    const __m128 one = _mm_set1_ps(1.0f);
    return _mm_div_ps(one, _mm_add_ps(one, accurate_exp_sse(_mm_sub_ps(_mm_setzero_ps(), x))));
}

// tanh within a few ulp: an odd polynomial below |x| = 0.625, 1 - 2 / (e^2|x| + 1) above, the
// sign put back.
inline __m128 accurate_tanh_sse(__m128 x)
{
    const __m128 mask_abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 a = _mm_and_ps(x, mask_abs);
    const __m128 sign = _mm_andnot_ps(mask_abs, x);
    const __m128 e = accurate_exp_sse(_mm_add_ps(a, a));
    const __m128 large = _mm_sub_ps(one, _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, one)));
    const __m128 z = _mm_mul_ps(a, a);
    __m128 p = _mm_set1_ps(-5.70498872745e-3f);
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.06390887954e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-5.37397155531e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.33314422036e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-3.33332819422e-1f));
    const __m128 small = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), a), a);
    const __m128 use_small = _mm_cmplt_ps(a, _mm_set1_ps(0.625f));
    return _mm_or_ps(_mm_or_ps(_mm_and_ps(use_small, small), _mm_andnot_ps(use_small, large)), sign);
}

} // namespace caffe
