// A camera web server that misbehaves, on 127.0.0.1 only: after reading a request it plays one
// reply (endless body, endless headers, a slow drip, a lying Content-Length, chunks without
// end, or a proper reply) and records whether the client closed the connection. Bounded: at
// most kMaxConnections connections, each served for at most kConnectionBound.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace devices_test {

enum class Misbehaviour {
    Proper,          // a whole reply with its Content-Length, then the close
    EndlessBody,     // 200 without a length, then bytes as fast as the client takes them
    EndlessHeaders,  // a status line, then header lines without end
    SlowDrip,        // a status line and headers, then one body byte every 50 ms
    SlowHeaders,     // one header byte every 50 ms
    LongerLength,    // announces 1000 bytes, sends 10 and holds the connection open
    ShortClose,      // announces 1000 bytes, sends 10 and closes
    HugeLength,      // announces 10^12 bytes and sends without end
    EndlessChunks,   // chunked, 16 KB chunks without a last chunk
    Silent,          // reads the request and sends nothing
};

inline const char* nameOf(Misbehaviour m)
{
    switch (m) {
    case Misbehaviour::Proper: return "proper";
    case Misbehaviour::EndlessBody: return "endless body";
    case Misbehaviour::EndlessHeaders: return "endless headers";
    case Misbehaviour::SlowDrip: return "slow drip";
    case Misbehaviour::SlowHeaders: return "slow headers";
    case Misbehaviour::LongerLength: return "Content-Length longer than the body";
    case Misbehaviour::ShortClose: return "closed short of its Content-Length";
    case Misbehaviour::HugeLength: return "huge Content-Length";
    case Misbehaviour::EndlessChunks: return "chunked without end";
    case Misbehaviour::Silent: return "silent";
    }
    return "?";
}

class FakeCameraServer {
public:
    static constexpr int kMaxConnections = 64;
    static constexpr std::chrono::seconds kConnectionBound{20};

    explicit FakeCameraServer(Misbehaviour m, std::string properBody = "<9963776>42</9963776>")
        : mode_(m), properBody_(std::move(properBody))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::pipe(stop_);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeCameraServer()
    {
        if (thread_.joinable()) {
            (void)!::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listen_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    uint16_t port() const { return port_; }

    // Waits (bounded) until `count` connections were closed by the client.
    bool waitClientClosed(int count, std::chrono::milliseconds bound)
    {
        std::unique_lock l(m_);
        return cv_.wait_for(l, bound, [&] { return clientClosed_ >= count; });
    }
    bool waitConnections(int count, std::chrono::milliseconds bound)
    {
        std::unique_lock l(m_);
        return cv_.wait_for(l, bound, [&] { return connections_ >= count; });
    }
    int connections()
    {
        std::lock_guard l(m_);
        return connections_;
    }
    int clientClosed()
    {
        std::lock_guard l(m_);
        return clientClosed_;
    }

private:
    // False when the stop pipe fired.
    bool pause(int ms)
    {
        pollfd p{stop_[0], POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }

    void run()
    {
        for (int i = 0; i < kMaxConnections; ++i) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, 60000) <= 0 || (p[1].revents & POLLIN))
                return;
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            {
                std::lock_guard l(m_);
                ++connections_;
                cv_.notify_all();
            }
            const bool closedByClient = serve(c);
            ::close(c);
            if (closedByClient) {
                std::lock_guard l(m_);
                ++clientClosed_;
                cv_.notify_all();
            }
        }
    }

    // Sends everything or learns that the client went away.
    enum class Sent { Ok, ClientGone, Stopped };
    Sent sendAll(int c, const std::string& bytes)
    {
        for (size_t off = 0; off < bytes.size();) {
            pollfd p[2] = {{c, POLLOUT, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, 1000) < 0 || (p[1].revents & POLLIN))
                return Sent::Stopped;
            if (p[0].revents & (POLLERR | POLLHUP))
                return Sent::ClientGone;
            if (!(p[0].revents & POLLOUT)) {
                if (std::chrono::steady_clock::now() > until_)
                    return Sent::Stopped;
                continue;
            }
            const ssize_t n = ::send(c, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return Sent::ClientGone;
            off += size_t(n);
        }
        return Sent::Ok;
    }

    // Waits for the client to close (a read of 0 or a reset) within the connection's bound.
    bool awaitClose(int c)
    {
        char buf[4096];
        while (std::chrono::steady_clock::now() < until_) {
            pollfd p[2] = {{c, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, 200) < 0 || (p[1].revents & POLLIN))
                return false;
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(c, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0)
                    return true;
            }
        }
        return false;
    }

    enum class Request { Read, ClientGone, Failed };
    Request readRequest(int c)
    {
        std::string got;
        char buf[1024];
        while (got.find("\r\n\r\n") == std::string::npos && got.size() < 65536) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return Request::Failed;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return Request::ClientGone; // a client that gave up before we came to it
            got.append(buf, size_t(n));
        }
        return Request::Read;
    }

    // Plays the reply; true when the client closed the connection.
    bool serve(int c)
    {
        until_ = std::chrono::steady_clock::now() + kConnectionBound;
        if (Request r = readRequest(c); r != Request::Read)
            return r == Request::ClientGone;
        const std::string block(16384, 'x');
        auto endless = [&](const std::string& head, const std::string& piece) {
            if (Sent s = sendAll(c, head); s != Sent::Ok)
                return s == Sent::ClientGone;
            while (std::chrono::steady_clock::now() < until_)
                if (Sent s = sendAll(c, piece); s != Sent::Ok)
                    return s == Sent::ClientGone;
            return false;
        };
        auto drip = [&](const std::string& head, char byte) {
            if (Sent s = sendAll(c, head); s != Sent::Ok)
                return s == Sent::ClientGone;
            while (std::chrono::steady_clock::now() < until_) {
                if (!pause(50))
                    return false;
                if (Sent s = sendAll(c, std::string(1, byte)); s != Sent::Ok)
                    return s == Sent::ClientGone;
            }
            return false;
        };
        switch (mode_) {
        case Misbehaviour::Proper:
            if (sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(properBody_.size()) + "\r\n\r\n" +
                               properBody_) != Sent::Ok)
                return false;
            return awaitClose(c);
        case Misbehaviour::EndlessBody:
            return endless("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", block);
        case Misbehaviour::EndlessHeaders:
            return endless("HTTP/1.1 200 OK\r\n", "X-Filler: " + std::string(100, 'y') + "\r\n");
        case Misbehaviour::SlowDrip:
            return drip("HTTP/1.1 200 OK\r\n\r\n", 'z');
        case Misbehaviour::SlowHeaders:
            return drip("HTTP/1.1 200 OK\r\nX-Slow: ", 'h');
        case Misbehaviour::LongerLength:
            if (sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789") != Sent::Ok)
                return false;
            return awaitClose(c);
        case Misbehaviour::ShortClose:
            sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
            return true; // closed by us: nothing to wait for
        case Misbehaviour::HugeLength:
            return endless("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n", block);
        case Misbehaviour::EndlessChunks:
            return endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "4000\r\n" + block + "\r\n");
        case Misbehaviour::Silent:
            return awaitClose(c);
        }
        return false;
    }

    Misbehaviour mode_;
    std::string properBody_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    std::chrono::steady_clock::time_point until_;
    int connections_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    int clientClosed_ = 0;
};

} // namespace devices_test
