// The word counts against a bit-by-bit count, on random runs of words of every density, with and
// without the popcnt instruction.
#include "math/PopCount.h"
#include "math/SimdDetect.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

int bit_by_bit(const std::vector<uint32_t>& words)
{
    int n = 0;
    for (uint32_t w : words)
        for (int b = 0; b < 32; ++b)
            n += (w >> b) & 1u;
    return n;
}

TEST(PopCount, WordsCountAsTheirBitsOneByOne)
{
    std::mt19937 rng(29);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint32_t> words(rng() % 70);
        const unsigned density = rng() % 4; // sparse, even, dense, every bit
        for (uint32_t& w : words)
            w = density == 0   ? rng() & rng() & rng()
                : density == 1 ? uint32_t(rng())
                : density == 2 ? rng() | rng()
                               : ~0u;
        const int want = bit_by_bit(words);
        EXPECT_EQ(common::popcount_words(words.data(), words.size()), want) << "round " << round;
        EXPECT_EQ(common::popcount_words_baseline(words.data(), words.size()), want) << "round " << round;
        if (!words.empty()) { // a count stops at its end
            EXPECT_EQ(common::popcount_words(words.data(), words.size() - 1), want - bit_by_bit({ words.back() }));
        }
    }
    EXPECT_EQ(common::popcount_words(nullptr, 0), 0);
}

} // namespace
