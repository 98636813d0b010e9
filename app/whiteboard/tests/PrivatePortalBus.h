// A private session bus started by a test, with the fake screen-cast portal on it when asked.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace portal_test {

using namespace std::chrono_literals;

// A child whose standard output the test reads line by line, each read bounded.
class Child {
public:
    explicit Child(std::vector<std::string> argv)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        fd_ = out[0];
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    void signal(int number)
    {
        if (pid_ > 0)
            ::kill(pid_, number);
    }
    // The next line, or empty when none comes within `timeout`.
    std::string line(std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return {};
            char chunk[512];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, size_t(n));
        }
    }
    // Reads lines until one is `wanted`; false when it does not come.
    bool expect(const std::string& wanted)
    {
        for (std::string l = line(); !l.empty(); l = line())
            if (l == wanted)
                return true;
        return false;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

// A bus of the test's own that starts no services: a portal is there only when the test runs one.
class PrivateBus {
public:
    PrivateBus()
    {
        char dir[] = "/tmp/solvik-portal-XXXXXX";
        if (!::mkdtemp(dir))
            return;
        dir_ = dir;
        const std::string config = dir_ + "/bus.conf";
        FILE* f = std::fopen(config.c_str(), "w");
        if (!f)
            return;
        std::fprintf(f, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:path=%s/bus</listen>"
                        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     dir_.c_str());
        std::fclose(f);
        bus_ = std::make_unique<Child>(std::vector<std::string>{
            "dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        address_ = bus_->line();
    }
    ~PrivateBus()
    {
        portal_.reset();
        bus_.reset();
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    // Empty when the bus did not start.
    const std::string& address() const { return address_; }
    // Runs the fake portal in `mode`; false when it does not come up.
    bool startPortal(const std::string& mode, std::vector<std::string> more = {})
    {
        std::vector<std::string> argv{FAKE_PORTAL, address_, mode};
        argv.insert(argv.end(), more.begin(), more.end());
        portal_ = std::make_unique<Child>(argv);
        return portal_->line() == "ready";
    }
    Child& portal() { return *portal_; }

private:
    std::string dir_, address_;
    std::unique_ptr<Child> bus_, portal_;
};

} // namespace portal_test
