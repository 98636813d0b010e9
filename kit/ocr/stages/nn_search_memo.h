// Readings of a prototype tree's searches, shared by every copy of the tree (each text line reads
// with its own copy of the classifier, and the same letters come back line after line). A
// reading is kept under the whole of what it was computed from, compared byte for byte: the
// search's settings, the sample's rows and the charset flags the copy searched with, the flags
// known by their number in the memo's own list. Copies on other threads share it under a lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class nn_search_memo {
public:
    // Readings kept at most (a reading with its key takes under a kilobyte, and a page of small
    // letters makes some thousands in its largest tree); a full memo starts again empty.
    static constexpr size_t CAPACITY = 1 << 13;

    // Sets of charset flags told apart at most; past them a set gets no number.
    static constexpr size_t FLAG_SETS = 64;

    // The number of a set of charset flags, the same for equal sets; -1 past FLAG_SETS sets (its
    // searches are not kept).
    int flags_id(const std::vector<uint8_t>& flags);
    bool find(const std::string& key, std::string& value) const;
    void keep(const std::string& key, const std::string& value);
    size_t size() const;

private:
    mutable std::mutex lock_;
    std::vector<std::vector<uint8_t>> flag_sets_;
    std::unordered_map<std::string, std::string> readings_;
};
