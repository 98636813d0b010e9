#include "preview/Frame.h"

#include <mutex>
#include <vector>

namespace preview::pixel_blocks {

namespace {

// Enough for the frames in flight of two cameras and their picture stages.
constexpr size_t kMaxBlocks = 24;
constexpr size_t kMaxBytes = size_t(768) << 20;

struct Store {
    std::mutex mutex;
    std::vector<std::pair<size_t, uint8_t*>> blocks;
    size_t bytes = 0;
    ~Store()
    {
        for (auto& b : blocks)
            delete[] b.second;
    }
};

Store& store()
{
    static Store s;
    return s;
}

} // namespace

uint8_t* take(size_t bytes)
{
    if (bytes == 0)
        return new uint8_t[1];
    {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        for (size_t i = 0; i < s.blocks.size(); ++i)
            if (s.blocks[i].first == bytes) {
                uint8_t* p = s.blocks[i].second;
                s.blocks[i] = s.blocks.back();
                s.blocks.pop_back();
                s.bytes -= bytes;
                return p;
            }
    }
    return new uint8_t[bytes];
}

void give(uint8_t* block, size_t bytes)
{
    if (!block)
        return;
    Store& s = store();
    {
        std::lock_guard lock(s.mutex);
        if (bytes && s.blocks.size() < kMaxBlocks && s.bytes + bytes <= kMaxBytes) {
            s.blocks.emplace_back(bytes, block);
            s.bytes += bytes;
            return;
        }
    }
    delete[] block;
}

} // namespace preview::pixel_blocks
