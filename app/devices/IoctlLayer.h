// The system calls the V4L2 code makes, behind an interface so that tests drive it with a
// fake camera.
#pragma once

#include <string>

namespace devices {

class IoctlLayer {
public:
    virtual ~IoctlLayer() = default;
    virtual int open(const std::string& path) = 0; // read-write, non-blocking; -1 on failure
    virtual void close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0; // -1 on failure
};

// The real one (libv4l2 when present, else the plain system calls).
IoctlLayer& systemIoctl();

} // namespace devices
