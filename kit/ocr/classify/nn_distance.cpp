#include "nn_distance.h"

#include "math/SimdDetect.h"

#include <bit>

namespace {

// The distances count bits row after row, the classifier's innermost loop. Where the processor
// has the popcnt instruction the loops are built a second time for it: without it every row's
// count is a call into the compiler's run time.
#if defined(__x86_64__)
#define NN_COUNTING_TARGET __attribute__((target("popcnt")))
const bool kPopcnt = common::DetectSimdRuntime::is_popcnt_available();
#else
#define NN_COUNTING_TARGET
constexpr bool kPopcnt = false;
#endif

__attribute__((always_inline)) inline int shifted_distance(const uint32_t* a, const uint32_t* b, int n, int rowShift,
                                                           int columnShift, int bound)
{
    const uint32_t* a0 = a + (rowShift > 0 ? 1 : 0);
    const uint32_t* b0 = b + (rowShift < 0 ? 1 : 0);
    const uint32_t* a1 = a0 + n;
    const uint32_t* b1 = b0 + n;
    const int shiftA = columnShift < 0 ? 1 : 0;
    const int shiftB = columnShift > 0 ? 1 : 0;
    int sum = 0;
    for (int r = 0; r + 1 < n; ++r) {
        const uint32_t counted = ((a0[r] >> shiftA) ^ (b0[r] >> shiftB)) & (a1[r] >> shiftA) & (b1[r] >> shiftB);
        sum += std::popcount(counted);
        if (sum >= bound)
            break;
    }
    return sum;
}

__attribute__((always_inline)) inline int crosswise_distance(const uint32_t* a, const uint32_t* b, int n, int bound)
{
    const uint32_t *a2 = a + 2 * n, *a3 = a + 3 * n, *b2 = b + 2 * n, *b3 = b + 3 * n;
    int sum = 0;
    for (int r = 0; r + 2 < n; ++r) {
        const uint32_t counted = (a[r] ^ b[r]) & ((a2[r] & b3[r]) | (a3[r] & b2[r]));
        if (!counted)
            continue;
        sum += std::popcount(counted);
        if (sum > bound)
            break;
    }
    return sum;
}

NN_COUNTING_TARGET int shifted_distance_popcnt(const uint32_t* a, const uint32_t* b, int n, int rowShift, int columnShift,
                                               int bound)
{
    return shifted_distance(a, b, n, rowShift, columnShift, bound);
}

NN_COUNTING_TARGET int crosswise_distance_popcnt(const uint32_t* a, const uint32_t* b, int n, int bound)
{
    return crosswise_distance(a, b, n, bound);
}

} // namespace

int nnbmpdis(const uint32_t* a, const uint32_t* b, int n, int, int rowShift, int columnShift, int bound, int* distance)
{
    *distance = kPopcnt ? shifted_distance_popcnt(a, b, n, rowShift, columnShift, bound)
                        : shifted_distance(a, b, n, rowShift, columnShift, bound);
    return 0;
}

int nnbmpdi23(const uint32_t* a, const uint32_t* b, int n, int, int bound, int* distance)
{
    *distance = kPopcnt ? crosswise_distance_popcnt(a, b, n, bound) : crosswise_distance(a, b, n, bound);
    return 0;
}
