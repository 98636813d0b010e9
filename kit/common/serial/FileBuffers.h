// Whole-document buffers of the serialization framework: a file read into memory at once,
// and a document assembled in memory and written to its file in one go when finished.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

class FileReadBuffer {
public:
    // Reads the whole file; throws common::DocumentError when it cannot be opened or held in memory.
    FileReadBuffer(const boost::filesystem::path& path, bool binary);
    // A copy of bytes already in memory (documents received from elsewhere, fuzzing).
    FileReadBuffer(const void* bytes, size_t size);
    ~FileReadBuffer();
    FileReadBuffer(const FileReadBuffer&) = delete;
    FileReadBuffer& operator=(const FileReadBuffer&) = delete;

    const char* data = nullptr;
    const char* cursor = nullptr;
    // The readers never go past this: a truncated document is an error, not an over-read.
    const char* end = nullptr;

    size_t remaining() const { return static_cast<size_t>(end - cursor); }
};

class FileWriteBuffer {
public:
    FileWriteBuffer(boost::filesystem::path path, bool binary) : path(std::move(path)), binary(binary) {}

    FileWriteBuffer& operator<<(uint16_t v) { return append_le(v, 2); }
    FileWriteBuffer& operator<<(uint32_t v) { return append_le(v, 4); }
    FileWriteBuffer& operator<<(uint64_t v) { return append_le(v, 8); }
    void put(char c) { data.push_back(c); }
    void write(const char* bytes, size_t n) { data.insert(data.end(), bytes, bytes + n); }
    void write(const std::string& s) { write(s.data(), s.size()); }

    // Creates the missing folders and writes the whole document; throws common::DocumentError on failure.
    void finish();

    boost::filesystem::path path;
    std::vector<char> data;
    bool binary;

private:
    FileWriteBuffer& append_le(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
};

} // namespace common
