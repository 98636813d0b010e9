// Hash tables built once (from a range or from a document) and then only looked up: all
// elements in one flat array grouped by bucket, and per bucket where its run starts and how
// long it is. The stored form is the bucket count and the element array in bucket order.
#pragma once

#include "base/Utf8.h"
#include "base/basic_exception.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace common {

template <class T>
struct hash;

template <>
struct hash<std::wstring> {
    // djb2 over the wide characters, 32-bit.
    uint32_t operator()(const std::wstring& s) const
    {
        uint32_t h = 5381;
        for (wchar_t c : s)
            h = h * 33 + static_cast<uint32_t>(c);
        return h;
    }
};

template <>
struct hash<wchar_t> {
    int64_t operator()(wchar_t c) const { return static_cast<int64_t>(c); }
};

template <>
struct hash<ExtendedUnicode> {
    int64_t operator()(const ExtendedUnicode& c) const { return static_cast<int64_t>(c.code) * 2 + (c.rotated ? 1 : 0); }
};

template <class H>
struct HashPairFirstElem {
    template <class P>
    auto operator()(const P& p) const
    {
        return H()(p.first);
    }
};

template <class E>
struct EqualFirst {
    template <class P>
    bool operator()(const P& a, const P& b) const
    {
        return E()(a.first, b.first);
    }
};

struct common_less_only_first {
    template <class P>
    bool operator()(const P& a, const P& b) const
    {
        return a.first < b.first;
    }
};

template <class Elem, class Less = std::less<int>>
struct order_pair_first {
    bool operator()(const std::pair<int, Elem>& a, const std::pair<int, Elem>& b) const { return Less()(a.first, b.first); }
};

template <class T, class Hash, class Equal, class Order>
class FastReadOnlyHashSet {
public:
    std::vector<T> values;
    std::vector<std::pair<int, short>> pointersArray;
    int32_t sizePointersArray_ = 0;

    FastReadOnlyHashSet() = default;
    FastReadOnlyHashSet(const FastReadOnlyHashSet& o) : values(o.values), sizePointersArray_(o.sizePointersArray_)
    {
        create_pointers_structure();
    }
    FastReadOnlyHashSet& operator=(const FastReadOnlyHashSet& o)
    {
        if (this != &o) {
            values = o.values;
            sizePointersArray_ = o.sizePointersArray_;
            create_pointers_structure();
        }
        return *this;
    }
    FastReadOnlyHashSet(FastReadOnlyHashSet&&) = default;
    FastReadOnlyHashSet& operator=(FastReadOnlyHashSet&&) = default;

    template <class It>
    void initialize(It first, It last, int bucketCount)
    {
        std::vector<T> sorted(first, last);
        std::stable_sort(sorted.begin(), sorted.end(), Order());
        initialize_already_sorted(sorted.begin(), sorted.end(), bucketCount);
    }

    template <class It>
    void initialize_already_sorted(It first, It last, int bucketCount)
    {
        sizePointersArray_ = bucketCount;
        values.reserve(values.size() + static_cast<size_t>(last - first));
        std::vector<std::pair<int, T>> byBucket;
        byBucket.reserve(static_cast<size_t>(last - first));
        for (It it = first; it != last; ++it)
            byBucket.emplace_back(bucket_of(*it), *it);
        std::stable_sort(byBucket.begin(), byBucket.end(), order_pair_first<T>());
        pointersArray.assign(static_cast<size_t>(std::max(bucketCount, 0)), { 0, short(0) });
        for (size_t i = 0; i < byBucket.size();) {
            size_t j = i;
            while (j < byBucket.size() && byBucket[j].first == byBucket[i].first)
                ++j;
            check_run(j - i);
            pointersArray[byBucket[i].first] = { static_cast<int>(values.size()), static_cast<short>(j - i) };
            for (size_t k = i; k < j; ++k)
                values.push_back(std::move(byBucket[k].second));
            i = j;
        }
    }

    // Rebuilds the bucket runs from the stored values; the last run of a bucket wins.
    void create_pointers_structure()
    {
        pointersArray.assign(static_cast<size_t>(std::max(sizePointersArray_, 0)), { 0, short(0) });
        if (sizePointersArray_ <= 0)
            return;
        for (size_t i = 0; i < values.size();) {
            const int b = bucket_of(values[i]);
            size_t j = i + 1;
            while (j < values.size() && bucket_of(values[j]) == b)
                ++j;
            check_run(j - i);
            pointersArray[b] = { static_cast<int>(i), static_cast<short>(j - i) };
            i = j;
        }
    }

    const T* find_element(const T& probe) const
    {
        if (sizePointersArray_ <= 0 || pointersArray.empty())
            return nullptr;
        const auto& entry = pointersArray[bucket_of(probe)];
        for (int k = 0; k < entry.second; ++k) {
            const T& candidate = values[static_cast<size_t>(entry.first) + k];
            if (Equal()(candidate, probe))
                return &candidate;
        }
        return nullptr;
    }

    int bucket_of(const T& element) const
    {
        const uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(Hash()(element)));
        return static_cast<int>(h % static_cast<uint64_t>(sizePointersArray_));
    }

    // Stored as its bucket count ("sizePointersArray_") and its values; read documents are
    // checked so that a hostile bucket count cannot allocate without bound.
    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        ar.serialize("sizePointersArray_", sizePointersArray_).serialize("values", values);
        if constexpr (Archive::is_reader) {
            if (sizePointersArray_ < 0 || (sizePointersArray_ == 0 && !values.empty())
                || static_cast<uint64_t>(sizePointersArray_) > 16 * static_cast<uint64_t>(values.size()) + 4096)
                throw common::DocumentError(std::string("hash table with ") + std::to_string(values.size())
                    + " values and " + std::to_string(sizePointersArray_) + " buckets");
            create_pointers_structure();
        }
    }

private:
    static void check_run(size_t n)
    {
        if (n > 32767)
            throw common::DocumentError("hash table bucket with more than 32767 values");
    }

public:
};

template <class Key, class Mapped, class H = hash<Key>, class E = std::equal_to<Key>, class O = common_less_only_first>
class FastReadOnlyHashMap
    : public FastReadOnlyHashSet<std::pair<Key, Mapped>, HashPairFirstElem<H>, EqualFirst<E>, O> {
public:
    const Mapped* find(const Key& key) const
    {
        if (this->sizePointersArray_ <= 0 || this->pointersArray.empty())
            return nullptr;
        const uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(H()(key)));
        const auto& entry = this->pointersArray[h % static_cast<uint64_t>(this->sizePointersArray_)];
        for (int k = 0; k < entry.second; ++k) {
            const auto& candidate = this->values[static_cast<size_t>(entry.first) + k];
            if (E()(candidate.first, key))
                return &candidate.second;
        }
        return nullptr;
    }

    void clear()
    {
        this->values.clear();
        this->pointersArray.clear();
        this->sizePointersArray_ = 0;
    }
};

} // namespace common
