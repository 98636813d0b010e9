#include "whole_number.h"

#include <cstdlib>

namespace common {

bool whole_number(const std::string& text, int low, int high, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < low || v > high)
        return false;
    out = int(v);
    return true;
}

} // namespace common
