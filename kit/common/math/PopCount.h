// Set bits of runs of words. The build targets baseline x86-64, where a bit count compiles to a
// call into the compiler's run time a word; where the processor has the popcnt instruction
// (asked once), the count uses it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace common
{

// The set bits of words[0] .. words[count - 1].
int popcount_words(const uint32_t* words, size_t count);
// The same count without the instruction, as on a processor that lacks it.
int popcount_words_baseline(const uint32_t* words, size_t count);

} // namespace common
