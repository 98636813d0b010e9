// The fast activations of the recurrent layers written out plainly, four lanes at a time, for the
// tests that hold the vector kernels and the layers to them bit for bit.
#pragma once

#include <emmintrin.h>

namespace test_reference {

inline __m128 reference_tanh(__m128 x)
{
    const __m128 mask_abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 a = _mm_and_ps(x, mask_abs);
    const __m128 q = _mm_mul_ps(x, x);
    const __m128 p = _mm_add_ps(_mm_add_ps(q, a), _mm_mul_ps(q, q));
    const __m128 r = _mm_div_ps(p, _mm_add_ps(_mm_set1_ps(1.0f), p));
    return _mm_or_ps(r, _mm_andnot_ps(mask_abs, x));
}

inline __m128 reference_sigmoid(__m128 x)
{
    const __m128 one = _mm_set1_ps(1.0f);
    x = _mm_min_ps(x, _mm_set1_ps(256.0f));
    __m128 b = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), x), _mm_set1_ps(0.00390625f)), one);
    for (int i = 0; i < 8; ++i)
        b = _mm_mul_ps(b, b);
    return _mm_div_ps(one, _mm_add_ps(one, b));
}

} // namespace test_reference
