#include "base/system_dependent.h"

#include "base/Utf8.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char** environ;

namespace system_dependent {

std::string get_exe_path()
{
    std::vector<char> buffer(5000);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || size_t(n) >= buffer.size())
        return {};
    return std::string(buffer.data(), size_t(n));
}

boost::filesystem::path get_exe_dir() { return boost::filesystem::path(get_exe_path()).parent_path(); }

std::string get_path_separator() { return "/"; }

FILE* open_file(const boost::filesystem::path& path, const std::string& mode)
{
    return std::fopen(path.native().c_str(), mode.c_str());
}

std::string get_machine_name()
{
    struct utsname name{};
    if (uname(&name) != 0)
        return "unknown";
    return name.nodename;
}

std::string get_bitness_string() { return "64"; }

namespace {

// Waits for the child within the bound: true when it ended (its status stored).
bool waitBounded(pid_t pid, std::chrono::milliseconds bound, int* status)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        const pid_t got = ::waitpid(pid, status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0)
                ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        } else {
            // Kernels without process descriptors: look again shortly.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return true;
}

} // namespace

int system(const std::vector<std::wstring>& programAndArguments, std::chrono::milliseconds bound)
{
    if (programAndArguments.empty() || programAndArguments[0].empty())
        return -1;
    std::vector<std::string> texts;
    for (const std::wstring& w : programAndArguments)
        texts.push_back(common::encode_utf8(w));
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (!waitBounded(pid, bound, &status)) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        errno = ETIMEDOUT;
        return -1;
    }
    return status;
}

} // namespace system_dependent
