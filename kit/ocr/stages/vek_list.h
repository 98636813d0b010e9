// Index-linked lists: a growable array of records whose order is a doubly linked chain of
// integer indices beside it. An element's index never changes while it is in the list, so
// records name one another by index (-1 for none); removed slots are reused, the most
// recently removed first. No operation throws: storage failures give -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

struct stt_veklink {
    int32_t prev = -1;
    int32_t next = -1;
    bool used = false;
};

class VekList {
public:
    static constexpr int32_t MAX_SLOTS = 0x7FFFFFFF;

    int32_t count = 0;
    int32_t first = -1;
    int32_t last = -1;
    int32_t freeHead = -1;

    int insertLink(int position) noexcept;
    int remove(int index) noexcept;
    int setLink(int index) noexcept;
    void resetLinks() noexcept
    {
        count = 0;
        first = last = -1;
    }
    void clearLinks() noexcept
    {
        links_.clear();
        count = 0;
        first = last = freeHead = -1;
    }
    void destroyLinks() noexcept
    {
        std::vector<stt_veklink>().swap(links_);
        count = 0;
        first = last = freeHead = -1;
    }
    int reserveLinks(int capacity) noexcept;

    int32_t slots() const { return int32_t(links_.size()); }
    size_t capacity() const { return links_.capacity(); }
    bool live(int index) const { return index >= 0 && index < slots() && links_[size_t(index)].used; }
    const stt_veklink& link(int index) const { return links_[size_t(index)]; }
    int32_t next(int index) const { return links_[size_t(index)].next; }
    int32_t prev(int index) const { return links_[size_t(index)].prev; }

protected:
    std::vector<stt_veklink> links_;
};

template <class T>
class VekListT : public VekList {
public:
    int insert(int position) noexcept
    {
        int index = insertLink(position);
        if (index < 0)
            return -1;
        try {
            if (items_.capacity() < links_.capacity())
                items_.reserve(links_.capacity());
            if (size_t(index) < items_.size())
                return index; // a reused slot keeps its last record: the caller fills it
            items_.resize(size_t(index) + 1);
            return index;
        } catch (...) {
            remove(index);
            return -1;
        }
    }
    int reserve(int capacity) noexcept
    {
        if (reserveLinks(capacity) != 0)
            return -1;
        try {
            items_.reserve(size_t(capacity));
            return 0;
        } catch (...) {
            return -1;
        }
    }
    // The element, or null for an index outside the list or of a free slot.
    T* get(int index) noexcept { return live(index) && size_t(index) < items_.size() ? &items_[size_t(index)] : nullptr; }
    const T* get(int index) const noexcept
    {
        return live(index) && size_t(index) < items_.size() ? &items_[size_t(index)] : nullptr;
    }
    // Unchecked access for code that walks the chain.
    T& operator[](int index) { return items_[size_t(index)]; }
    const T& operator[](int index) const { return items_[size_t(index)]; }
    T* base() { return items_.data(); }
    void clear() noexcept
    {
        clearLinks();
        items_.clear();
    }

private:
    std::vector<T> items_;
};
