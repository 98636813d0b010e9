#include "math/Randomizer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace common;

namespace {

template <class F>
std::vector<int> draw(int n, F f)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(f());
    return v;
}

} // namespace

TEST(Randomizer, SequencesOfTheSampleRand)
{
    struct Case {
        int seed;
        std::vector<int> values;
    } cases[] = { { 0, { 0, 21468, 9988, 22117, 3498, 16927 } }, { 1, { 16838, 5758, 10113, 17515, 31051, 5627 } } };
    for (auto& c : cases) {
        Randomizer r(c.seed);
        EXPECT_EQ(draw(6, [&] { return r.get_random_value(); }), c.values);
    }
    EXPECT_EQ(Randomizer(-1).get_random_value(), 15929);
    Randomizer def;
    EXPECT_EQ(def.get_random_value(), 0);
}

TEST(Randomizer, DerivedDraws)
{
    Randomizer r0;
    EXPECT_EQ(r0.get_big_random_value(), 21468);
    EXPECT_EQ(r0.get_big_random_value(), 327308901);
    EXPECT_EQ(Randomizer(1).get_big_random_value(), 551753342);
    EXPECT_EQ(Randomizer(0).uniform(10), 8);
    Randomizer a(0), b(0);
    EXPECT_EQ(draw(4, [&] { return a.uniform(0, 100); }), (std::vector<int> { 0, 68, 88, 17 }));
    EXPECT_EQ(draw(4, [&] { return b.uniform(0, 40000); }), (std::vector<int> { 21468, 28901, 39391, 22301 }));
    Randomizer c(3);
    Randomizer d(3);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(c.uniform(5, 6), 5);
        d.get_random_value();
        EXPECT_EQ(c.state, d.state);
    }
    Randomizer half(1);
    EXPECT_EQ(draw(6, [&] { return int(half.binary_rand(0.5f)); }), (std::vector<int> { 0, 0, 1, 0, 1, 0 }));
    Randomizer never(7), always(7);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(never.binary_rand(0));
        EXPECT_TRUE(always.binary_rand(1));
    }
}

TEST(Randomizer, IntervalsAndCopies)
{
    RandomizerWithInterval r(-3, 3, 0);
    EXPECT_EQ(draw(6, [&] { return r.get_random_value(); }), (std::vector<int> { -3, 3, 3, 1, 2, -2 }));
    RandomizerWithInterval s(0, 9, 1);
    EXPECT_EQ(draw(6, [&] { return s.get_random_value(); }), (std::vector<int> { 8, 8, 3, 5, 1, 7 }));
    RandomizerWithInterval def;
    const int64_t before = def.state;
    EXPECT_EQ(def.get_random_value(), 0);
    EXPECT_NE(def.state, before);
    Randomizer orig(42);
    orig.get_random_value();
    Randomizer copy = orig;
    EXPECT_EQ(copy.get_random_value(), orig.get_random_value());
}
