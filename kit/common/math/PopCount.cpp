#include "PopCount.h"

#include "SimdDetect.h"

namespace common
{

namespace
{

#if defined(__x86_64__) || defined(__i386__)
#define QUNE_POPCNT_TARGET __attribute__((target("popcnt")))
const bool kPopcnt = DetectSimdRuntime::is_popcnt_available();
#else
#define QUNE_POPCNT_TARGET
const bool kPopcnt = false;
#endif

QUNE_POPCNT_TARGET int count_with_popcnt(const uint32_t* words, size_t count)
{
    int n = 0;
    for (size_t i = 0; i < count; ++i)
        n += __builtin_popcount(words[i]);
    return n;
}

} // namespace

int popcount_words_baseline(const uint32_t* words, size_t count)
{
    int n = 0;
    for (size_t i = 0; i < count; ++i)
        n += __builtin_popcount(words[i]);
    return n;
}

int popcount_words(const uint32_t* words, size_t count)
{
    return kPopcnt ? count_with_popcnt(words, count) : popcount_words_baseline(words, count);
}

} // namespace common
