// Bands of inked rows in a page's or a line picture's row profile (each row's ink).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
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

// The bands of a line picture's rows by their ink (`ink[y]`, `most` the inkiest row's, above 0),
// as [first, last] pairs: runs of rows holding a tenth of the inkiest row's ink (specks and a
// neighbour's stray descenders hold less), joined where no further apart than an eighth of the
// tallest run (a line's capitals and ascenders can stand apart from its small letters by a row or
// three of little ink; lines are set further apart).
template <class T> std::vector<std::pair<int, int>> bands_of_rows(const std::vector<T>& ink, T most)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < int(ink.size()); ++y)
        if (10 * ink[size_t(y)] >= most) {
            if (!runs.empty() && runs.back().second == y - 1)
                runs.back().second = y;
            else
                runs.push_back({ y, y });
        }
    int tallest = 0;
    for (const auto& r : runs)
        tallest = std::max(tallest, r.second - r.first + 1);
    std::vector<std::pair<int, int>> merged;
    for (const auto& r : runs)
        if (!merged.empty() && 8 * (r.first - merged.back().second - 1) <= tallest)
            merged.back().second = r.second;
        else
            merged.push_back(r);
    return merged;
}

} // namespace common
