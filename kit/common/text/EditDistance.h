// The edit distance of two texts of any character type: the least number of characters put in,
// taken out or changed that make the one into the other (one row of the table at a time).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace common
{

template <typename Text>
size_t edit_distance(const Text& a, const Text& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace common
