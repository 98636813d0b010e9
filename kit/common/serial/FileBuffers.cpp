#include "serial/FileBuffers.h"

#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "base/system_dependent.h"

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <cstring>
#include <limits>

namespace common {

FileReadBuffer::FileReadBuffer(const boost::filesystem::path& path, bool binary)
{
    FILE* f = system_dependent::open_file(path, binary ? "rb" : "r");
    if (!f)
        throw common::DocumentError(std::string("FileReadBuffer : file not found - ") + path.string());
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        throw common::DocumentError(std::string("FileReadBuffer : file cannot be read - ") + path.string());
    }
    // The document size is a 32-bit count.
    if (static_cast<unsigned long>(size) > std::numeric_limits<uint32_t>::max()) {
        std::fclose(f);
        throw common::DocumentError(std::string("FileReadBuffer : file too large - ") + path.string());
    }
    char* bytes = static_cast<char*>(malloc_with_hook(size ? size : 1));
    if (!bytes) {
        std::fclose(f);
        throw common::DocumentError("FileReadBuffer : Out of memory - ");
    }
    size_t got = std::fread(bytes, 1, size, f);
    std::fclose(f);
    data = cursor = bytes;
    end = bytes + got;
}

FileReadBuffer::FileReadBuffer(const void* bytes, size_t size)
{
    char* copy = static_cast<char*>(malloc_with_hook(size ? size : 1));
    if (!copy)
        throw common::DocumentError("FileReadBuffer : Out of memory - ");
    if (size)
        std::memcpy(copy, bytes, size);
    data = cursor = copy;
    end = copy + size;
}

FileReadBuffer::~FileReadBuffer() { free_with_hook(const_cast<char*>(data)); }

void FileWriteBuffer::finish()
{
    if (path.has_parent_path()) {
        try {
            boost::iostreams::recursive_create_dir(path.parent_path());
        } catch (...) {
            // The open below reports the file that cannot be created.
        }
    }
    FILE* f = system_dependent::open_file(path, binary ? "wb" : "w");
    if (!f)
        throw common::DocumentError(std::string("FileWriteBuffer : could not create file - ") + path.string());
    size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
    // A full disk must not pass for a saved document.
    if (std::fclose(f) != 0 || written != data.size())
        throw common::DocumentError(std::string("FileWriteBuffer : could not write file - ") + path.string());
}

} // namespace common
