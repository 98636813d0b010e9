// Generic set and sorting helpers: stable sorts that report positions, selection by index, and
// the joining of index arrays into disjoint sets.
#pragma once

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace fundamental {

template <class V, class I>
bool comparator_large_first(const std::pair<V, I>& a, const std::pair<V, I>& b)
{
    return a.first > b.first;
}

template <class V, class I>
bool comparator_small_first(const std::pair<V, I>& a, const std::pair<V, I>& b)
{
    return a.first < b.first;
}

// Pairs (value, position), sorted stably with the comparator; the positions (and values) of the
// first min(k, n) pairs are appended. Returns how many were appended.
template <class V, class Compare>
int sort_with_index(const std::vector<V>& values, std::vector<V>& sorted, std::vector<int>& indices, int k,
                    Compare compare)
{
    std::vector<std::pair<V, int>> pairs;
    pairs.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        pairs.emplace_back(values[i], int(i));
    std::stable_sort(pairs.begin(), pairs.end(), compare);
    const int m = k < 1 ? 0 : std::min<int>(k, int(pairs.size()));
    for (int i = 0; i < m; ++i) {
        sorted.push_back(pairs[i].first);
        indices.push_back(pairs[i].second);
    }
    return m;
}

template <class V, class Compare>
void sort_with_index(const std::vector<V>& values, std::vector<int>& indices, int k, Compare compare)
{
    std::vector<V> ignored;
    sort_with_index(values, ignored, indices, k, compare);
}

// Keeps, in order, the items whose flag is set.
template <class T>
void eliminate_denoted_points(std::vector<T>& items, const std::vector<bool>& keep)
{
    size_t w = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (i < keep.size() && keep[i]) {
            if (w != i)
                items[w] = std::move(items[i]);
            ++w;
        }
    items.resize(w);
}

template <class T>
void select_denoted_points(const std::vector<T>& items, const std::vector<int>& indices, std::vector<T>& out)
{
    out.clear();
    for (int i : indices)
        if (i >= 0 && i < int(items.size()))
            out.push_back(items[i]);
}

// Joins A and B into U when they share an element.
template <class T>
bool merge_sets_if_common_ele_exists(const std::set<T>& a, const std::set<T>& b, std::set<T>& u)
{
    for (const T& e : a)
        if (b.count(e)) {
            u.insert(a.begin(), a.end());
            u.insert(b.begin(), b.end());
            return true;
        }
    return false;
}

// Joins the first two sets that share an element: the later becomes their union, the earlier goes.
template <class T>
bool merge_sets_if_common_ele_exists(std::vector<std::set<T>>& sets)
{
    if (sets.size() < 2)
        return false;
    for (size_t i = 0; i + 1 < sets.size(); ++i)
        for (size_t j = i + 1; j < sets.size(); ++j) {
            std::set<T> u;
            if (merge_sets_if_common_ele_exists(sets[i], sets[j], u)) {
                sets[j] = std::move(u);
                sets.erase(sets.begin() + long(i));
                return true;
            }
        }
    return false;
}

template <class T>
void transform_vector_arrays_to_unique_vector_sets(const std::vector<std::vector<T>>& arrays,
                                                   std::vector<std::set<T>>& sets)
{
    bool joined = false;
    for (auto& array : arrays) {
        if (sets.empty()) {
            sets.emplace_back(array.begin(), array.end());
            continue;
        }
        std::set<T>* target = nullptr;
        for (auto& s : sets) {
            for (const T& e : array)
                if (s.count(e)) {
                    target = &s;
                    break;
                }
            if (target)
                break;
        }
        if (target) {
            target->insert(array.begin(), array.end());
            joined = true;
        } else {
            sets.emplace_back(array.begin(), array.end());
        }
    }
    if (joined)
        while (merge_sets_if_common_ele_exists(sets)) {
        }
}

} // namespace fundamental
