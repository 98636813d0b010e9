// Slot storage with reuse of freed slots. A record keeps its index until it is removed;
// records may move when the pool grows, indices do not.
#pragma once

#include "base/basic_exception.h"
#include "result/id.h"

#include <utility>
#include <vector>

namespace common {

template <class T>
class Pool {
public:
    std::vector<std::pair<T, bool>> data;
    std::vector<ID<T>> free_list;

    virtual ~Pool() = default;

    virtual void clear()
    {
        free_list.clear();
        for (size_t i = 0; i < data.size(); ++i)
            release(static_cast<int32_t>(i));
    }

    ID<T> add(const T& record)
    {
        if (!free_list.empty()) {
            const ID<T> slot = free_list.back();
            data[slot.id] = {record, true};
            free_list.pop_back();
            return slot;
        }
        data.emplace_back(record, true);
        return ID<T>(static_cast<int32_t>(data.size() - 1));
    }

    // An identifier outside the pool, or one already free, is refused: removing it twice would
    // hand the same slot out twice.
    void remove(const ID<T>& slot)
    {
        if (!contains(slot))
            throw common::KitError("invalid identifier given to remove");
        if (!data[slot.id].second)
            throw common::KitError("identifier removed twice");
        release(slot.id);
    }

    bool contains(const ID<T>& slot) const { return slot.id >= 0 && static_cast<size_t>(slot.id) < data.size(); }
    bool in_use(const ID<T>& slot) const { return contains(slot) && data[slot.id].second; }
    size_t size() const { return data.size(); }
    size_t nb_in_use() const { return data.size() - free_list.size(); }

    // Checked access: an identifier outside the pool is an error, never a read out of bounds.
    // A free slot reads as the default record.
    T& operator[](const ID<T>& slot)
    {
        if (!contains(slot))
            throw common::KitError("invalid identifier");
        return data[slot.id].first;
    }
    const T& operator[](const ID<T>& slot) const
    {
        if (!contains(slot))
            throw common::KitError("invalid identifier");
        return data[slot.id].first;
    }

private:
    void release(int32_t index)
    {
        free_list.push_back(ID<T>(index));
        data[index] = {T(), false};
    }
};

} // namespace common
