// Seeded pseudo-random integers: the recurrence and output rule of the C standard's sample
// rand(), on a state of each object's own, so sequences depend only on the seed and the calls.
#pragma once

#include <cstdint>

namespace common {

class Randomizer {
public:
    Randomizer() = default;
    explicit Randomizer(int seed) : state(seed) {}

    int get_random_value() { return step(state); }                 // 0 .. 32767
    int get_big_random_value();                                   // 0 .. 2^30 - 1, two steps
    bool binary_rand(float p);                                    // true with probability p (1/1000 steps)
    int uniform(int n) { return get_big_random_value() % n; }     // 0 .. n - 1
    int uniform(int low, int high);                               // low .. high - 1

    int64_t state = 0;

    // One step of the recurrence; returns bits 16 to 30 of the new state.
    static int step(int64_t& state)
    {
        uint64_t s = static_cast<uint64_t>(state) * 1103515245u + 12345u;
        state = static_cast<int64_t>(s);
        return static_cast<int>((s >> 16) & 0x7FFF);
    }
};

class RandomizerWithInterval {
public:
    RandomizerWithInterval() = default;
    RandomizerWithInterval(int low, int high, int seed) : state(seed), low(low), high(high), range_size(high - low + 1)
    {
    }

    // low .. high, both included; an interval wider than 32768 yields only its first 32768 values.
    int get_random_value() { return Randomizer::step(state) % range_size + low; }

    int64_t state = 0;
    int low = 0;
    int high = 0;
    int range_size = 1;
};

} // namespace common
