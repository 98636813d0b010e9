#include "math/Randomizer.h"

namespace common {

int Randomizer::get_big_random_value()
{
    const int first = step(state);
    return (first << 15) | step(state);
}

bool Randomizer::binary_rand(float p)
{
    const int r = step(state) % 1000;
    return p * 1000.0f > static_cast<float>(r);
}

int Randomizer::uniform(int low, int high)
{
    const int v = high > 32767 ? get_big_random_value() : get_random_value();
    return low + v % (high - low);
}

} // namespace common
