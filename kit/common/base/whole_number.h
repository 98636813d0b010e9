// A whole number read from a command-line word or a setting: decimal, as strtol reads it, with
// nothing after it and within the caller's range.
#pragma once

#include <string>

namespace common {

// True, with the number in `out`, when `text` spells a number in [low, high]; false (and `out`
// untouched) for an empty word, characters after the number or a number out of the range.
bool whole_number(const std::string& text, int low, int high, int& out);

} // namespace common
