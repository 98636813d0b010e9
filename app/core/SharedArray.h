// A list shared between threads: every holder of the same SharedArray sees the same contents,
// and each operation runs under the list's own lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

template <class E>
class SharedArray {
public:
    SharedArray() = default;
    explicit SharedArray(std::vector<E> items) : items_(std::move(items)) {}

    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    bool empty() const { return count() == 0; }

    // The element at an index; a default element (a null record, an empty text) for -1 or an
    // index past the end, so that a stale selection never reads outside the list.
    E at(int64_t index) const
    {
        std::lock_guard lock(mutex_);
        if (index < 0 || size_t(index) >= items_.size())
            return E{};
        return items_[size_t(index)];
    }

    void append(E item)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    // Inserts before the index; an index past the end appends.
    void insert(size_t index, E item)
    {
        std::lock_guard lock(mutex_);
        items_.insert(items_.begin() + std::min(index, items_.size()), std::move(item));
    }
    bool replace(size_t index, E item)
    {
        std::lock_guard lock(mutex_);
        if (index >= items_.size())
            return false;
        items_[index] = std::move(item);
        return true;
    }
    bool removeAt(size_t index)
    {
        std::lock_guard lock(mutex_);
        if (index >= items_.size())
            return false;
        items_.erase(items_.begin() + index);
        return true;
    }
    void removeAll()
    {
        std::lock_guard lock(mutex_);
        items_.clear();
    }
    void assign(std::vector<E> items)
    {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
    }
    // A copy of the contents, for walking the list without holding its lock.
    std::vector<E> items() const
    {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // Runs f on the contents under the lock, for a read-modify-write that must be one step.
    template <class F>
    decltype(auto) withLock(F&& f)
    {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(items_);
    }

private:
    mutable std::mutex mutex_;
    std::vector<E> items_;
};
