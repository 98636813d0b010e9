// Bands of inked rows in a page's row profile (each row's count of ink pixels).
#pragma once

#include <vector>

namespace common {

// One past the last row of the band that begins at `from`: rows with at least `floor` inked
// pixels, one blank row inside the band bridged (a dot over its i).
inline int inked_band_end(const std::vector<int>& ink, int from, int floor)
{
    const int height = int(ink.size());
    int end = from;
    while (end < height && (ink[size_t(end)] >= floor || (end + 1 < height && ink[size_t(end + 1)] >= floor)))
        ++end;
    return end;
}

} // namespace common
