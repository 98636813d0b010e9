// Rounding of sample positions to pixels in the search's inner loops, without a call to libm.
#pragma once

#include <cmath>

namespace geometric {

// std::lround of a float without the call: the nearest whole number, halves away from zero. Below
// 2^23 a float's fraction, x less its truncation, is exact; from there on every float is whole and
// lround itself answers (as it does for infinities and NaN).
inline long rounded_like_lround(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return std::lround(x);
    const int whole = int(x);
    const float fraction = x - float(whole);
    return long(whole) + long(fraction >= 0.5f) - long(fraction <= -0.5f);
}

} // namespace geometric
