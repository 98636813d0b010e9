#include "nn_search_memo.h"

#include <algorithm>
#include <new>

int nn_search_memo::flags_id(const std::vector<uint8_t>& flags)
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto at = std::find(flag_sets_.begin(), flag_sets_.end(), flags);
    if (at != flag_sets_.end())
        return int(at - flag_sets_.begin());
    if (flag_sets_.size() >= FLAG_SETS)
        return -1;
    try {
        flag_sets_.push_back(flags);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(flag_sets_.size() - 1);
}

bool nn_search_memo::find(const std::string& key, std::string& value) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto at = readings_.find(key);
    if (at == readings_.end())
        return false;
    try {
        value = at->second;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void nn_search_memo::keep(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (readings_.size() >= CAPACITY)
        readings_.clear();
    try {
        readings_.emplace(key, value);
    } catch (const std::bad_alloc&) {
        // not kept: the next search of the sample searches again
    }
}

size_t nn_search_memo::size() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return readings_.size();
}
