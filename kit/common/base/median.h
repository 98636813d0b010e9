// The median the kit takes of a list of measures (heights, widths, gaps): the middle value in
// sorted order, the upper of the two middle ones for an even count (the value at index size / 2).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace common
{

// `values` must not be empty.
template <class T> T upper_median(std::vector<T> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The same, `none` when there are no values.
template <class T> T upper_median_or(std::vector<T> values, T none)
{
    return values.empty() ? none : upper_median(std::move(values));
}

} // namespace common
