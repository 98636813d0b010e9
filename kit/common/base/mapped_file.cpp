#include "base/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

// Closes the descriptor on every way out: the mapping outlives it.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path, std::string& problem)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        problem = path + " cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    struct stat st = {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = path + " is not a regular file";
        return nullptr;
    }
    if (st.st_size <= 0) {
        problem = path + " is empty";
        return nullptr;
    }
    const size_t size = size_t(st.st_size);
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (at == MAP_FAILED) {
        problem = path + " cannot be mapped: " + std::strerror(errno);
        return nullptr;
    }
    try {
        return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const uint8_t*>(at), size));
    } catch (...) {
        ::munmap(at, size);
        problem = path + " cannot be mapped: out of memory";
        return nullptr;
    }
}

MappedFile::~MappedFile() { ::munmap(const_cast<uint8_t*>(data_), size_); }

} // namespace common
