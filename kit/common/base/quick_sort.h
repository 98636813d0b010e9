// The kit's quicksort: the middle element is the pivot, parked at the end while the elements
// that compare before it are swapped forward. Orders that depend on comparisons which are not a
// strict weak order (the reading order of zones) are defined by exactly this procedure; a library
// sort would give other orders.
#pragma once

#include <iterator>
#include <utility>

namespace common {

namespace detail {

template <class It, class Compare>
void quick_sort_range(It first, It last, const Compare& cmp)
{
    // The part that is sorted here is always the smaller one, so the recursion stays shallow;
    // the two parts are disjoint, so the order in which they are sorted does not matter.
    while (true) {
        const auto n = std::distance(first, last);
        if (n < 2)
            return;
        It end = std::prev(last);
        It middle = std::next(first, n / 2);
        std::iter_swap(middle, end);
        const auto pivot = *end;
        It store = first;
        for (It it = first; it != end; ++it)
            if (cmp(*it, pivot)) {
                std::iter_swap(it, store);
                ++store;
            }
        std::iter_swap(store, end);
        It right = std::next(store);
        if (std::distance(first, store) < std::distance(right, last)) {
            quick_sort_range(first, store, cmp);
            first = right;
        } else {
            quick_sort_range(right, last, cmp);
            last = store;
        }
    }
}

} // namespace detail

// Sorts [first, last) with `cmp`, taken by value as the callers' comparators expect.
template <class It, class Compare>
void quick_sort(It first, It last, Compare cmp)
{
    detail::quick_sort_range(first, last, cmp);
}

} // namespace common
