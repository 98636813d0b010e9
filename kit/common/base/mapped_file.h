// A file mapped read-only into memory, for resources that are used in place rather than read
// into buffers: the pages come from the system's file cache, shared by every process that maps
// the same file, and only those touched are ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace common {

class MappedFile
{
public:
    // The whole of a regular file, or null with `problem` naming the file and what failed.
    static std::shared_ptr<const MappedFile> open(const std::string& path, std::string& problem);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    const uint8_t* data_;
    size_t size_;
};

} // namespace common
