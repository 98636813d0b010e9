// A real full disk for a test: a child process in its own mount namespace mounts a small tmpfs
// over a folder, so that writes there fail with ENOSPC as on a full file system, and runs the
// body. Nothing outside the child sees the mount.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace capture_test {

inline constexpr int kNoFullDisk = 77; // the machine lets no namespace be made: skip

// Runs `body` in a child where `folder` is a tmpfs of `bytes`; returns body's exit code, or
// kNoFullDisk when the mount cannot be made.
inline int onRealFullDisk(const std::filesystem::path& folder, size_t bytes, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (uid == 0) {
            if (unshare(CLONE_NEWNS) != 0)
                _exit(kNoFullDisk);
        } else {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(kNoFullDisk);
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(kNoFullDisk);
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(kNoFullDisk);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace capture_test
