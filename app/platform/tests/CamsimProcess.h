// Starts tools/camsim on loopback for a test (its RTSP, HTTP and discovery ports free ones the
// kernel picks) and reads the addresses from the line it prints when ready.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class CamsimProcess {
public:
    // `args` follow the loopback defaults, so a test may name its own RTSP port or sound.
    explicit CamsimProcess(const std::vector<std::string>& args = {})
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // posix_spawn, not fork: a test's other threads (decoders, the reconnecting preview) may
        // hold the allocator's lock at the moment of a fork.
        std::vector<std::string> line = {CAMSIM_PATH, "--rtsp-port=0"};
        line.insert(line.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : line)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, CAMSIM_PATH, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Kept open: the simulator may print more, and must not die of a closed pipe.
        out_ = fds[0];
        // The ready line comes within a bound, or the simulator failed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline && ready_.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 200) > 0) {
                char buf[256];
                const ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0)
                    break;
                ready_.append(buf, size_t(n));
            }
        }
        const auto at = ready_.find("rtsp://");
        if (at != std::string::npos)
            url_ = ready_.substr(at, ready_.find_first_of(" \n", at) - at);
        httpPort_ = portAfter(ready_, "http 127.0.0.1:");
        discoveryPort_ = portAfter(ready_, "discovery 127.0.0.1:");
    }
    ~CamsimProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGCONT); // a frozen camera ends too
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                pollfd none{-1, 0, 0};
                poll(&none, 0, 50); // bounded wait for the child to exit
            }
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (out_ >= 0)
            close(out_);
    }
    CamsimProcess(const CamsimProcess&) = delete;
    CamsimProcess& operator=(const CamsimProcess&) = delete;

    bool ok() const { return pid_ > 0 && discoveryPort_ > 0 && httpPort_ > 0; }
    const std::string& ready() const { return ready_; }
    const std::string& url() const { return url_; }
    // "127.0.0.1:PORT", the address part the program puts into rtsp://%@/video1.sdp
    std::string address() const
    {
        const auto start = std::string("rtsp://").size();
        return url_.empty() ? "" : url_.substr(start, url_.find('/', start) - start);
    }
    int httpPort() const { return httpPort_; }
    int discoveryPort() const { return discoveryPort_; }

    // The camera dies at once, as a camera pulled from the power does (SIGKILL), and is reaped.
    void killNow()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // A camera that stops answering (its sockets stay open) and one that answers again. A stop
    // signal takes hold only as each of the camera's threads next runs, and on a loaded machine
    // one of them may answer a request meanwhile: freeze() returns once the kernel reports the
    // whole process stopped. The report comes, as a stop signal cannot be caught or ignored;
    // a camera that died instead is reported so and reaped.
    void freeze()
    {
        if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0)
            return;
        int status = 0;
        pid_t got;
        do
            got = waitpid(pid_, &status, WUNTRACED);
        while (got < 0 && errno == EINTR);
        if (got == pid_ && !WIFSTOPPED(status))
            pid_ = -1;
    }
    void thaw() const
    {
        if (pid_ > 0)
            kill(pid_, SIGCONT);
    }

private:
    static int portAfter(const std::string& text, const std::string& key)
    {
        const size_t at = text.find(key);
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string ready_;
    std::string url_;
    int httpPort_ = 0;
    int discoveryPort_ = 0;
};
