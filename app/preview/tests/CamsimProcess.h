// Starts tools/camsim on loopback for a test and reads the stream address it prints.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class CamsimProcess {
public:
    explicit CamsimProcess(std::vector<std::string> args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // The command line is made before the fork: a test's other threads (decoders, the
        // reconnecting preview) may hold the allocator's lock at that moment, and the child may
        // then only call what is safe after a fork.
        std::string exe = CAMSIM_PATH;
        std::vector<char*> argv;
        argv.push_back(exe.data());
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        // The address line comes within a bound, or the simulator failed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline && text.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 200) > 0) {
                char buf[256];
                const ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0)
                    break;
                text.append(buf, size_t(n));
            }
        }
        const auto at = text.find("rtsp://");
        if (at != std::string::npos)
            url_ = text.substr(at, text.find('\n', at) - at);
        const auto http = text.find("http 127.0.0.1:");
        if (http != std::string::npos)
            httpPort_ = std::atoi(text.c_str() + http + std::string("http 127.0.0.1:").size());
        const auto discovery = text.find("discovery 127.0.0.1:");
        if (discovery != std::string::npos)
            discoveryPort_ = std::atoi(text.c_str() + discovery + std::string("discovery 127.0.0.1:").size());
    }
    ~CamsimProcess()
    {
        if (pid_ > 0) {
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

private:
    int httpPort_ = 0;
    int discoveryPort_ = 0;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string url_;
};
