#include "devices/CameraHttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace devices {

namespace {

bool equalsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A decimal or hexadecimal number of at most 15 digits (anything longer is beyond any limit
// here); false when the text is not one.
bool parseNumber(const std::string& text, int base, uint64_t& value)
{
    if (text.empty() || text.size() > 15)
        return false;
    value = 0;
    for (char ch : text) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return false;
        value = value * uint64_t(base) + uint64_t(d);
    }
    return true;
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// ---- CancelToken ----

CancelToken::CancelToken() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelToken::~CancelToken()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void CancelToken::cancel()
{
    // The counter is never read back: the descriptor stays readable for every waiter.
    const uint64_t one = 1;
    if (fd_ >= 0)
        (void)!::write(fd_, &one, sizeof one);
}

bool CancelToken::cancelled() const
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// ---- HttpReplyReader ----

HttpReplyReader::HttpReplyReader(size_t maxBody, size_t maxHeader) : maxBody_(maxBody), maxHeader_(maxHeader) {}

HttpReplyReader::State HttpReplyReader::fail(std::string why)
{
    error_ = std::move(why);
    body_.clear();
    body_.shrink_to_fit();
    return state_ = State::Failed;
}

HttpReplyReader::State HttpReplyReader::feed(const char* data, size_t size)
{
    if (state_ != State::Reading)
        return state_;
    if (!headerDone_) {
        // The blank line may straddle two reads: look from a little before the new bytes.
        // The header section, its blank line included, is at most maxHeader_ bytes.
        const size_t before = header_.size(); // below maxHeader_: a full one has failed already
        header_.append(data, std::min(size, maxHeader_ - before));
        const size_t end = header_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
        if (end == std::string::npos) {
            if (header_.size() >= maxHeader_)
                return fail("the reply's headers are longer than " + std::to_string(maxHeader_) + " bytes");
            return state_;
        }
        const size_t consumed = end + 4 - before;
        header_.resize(end + 2);
        headerDone_ = true;
        if (parseHeader() != State::Reading)
            return state_;
        header_.clear();
        header_.shrink_to_fit();
        return consumed < size ? feedBody(data + consumed, size - consumed) : state_;
    }
    return feedBody(data, size);
}

HttpReplyReader::State HttpReplyReader::parseHeader()
{
    size_t eol = header_.find("\r\n");
    const std::string statusLine = header_.substr(0, eol);
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || statusLine.compare(0, 7, "HTTP/1.") != 0 || statusLine[8] != ' ')
        return fail("the reply does not begin with an HTTP status line");
    uint64_t status = 0;
    if (!parseNumber(statusLine.substr(9, 3), 10, status) || status < 100 || status > 599 ||
        (statusLine.size() > 12 && statusLine[12] != ' '))
        return fail("the reply's status line is malformed");
    status_ = int(status);
    bool haveLength = false;
    uint64_t length = 0;
    for (size_t pos = eol + 2; pos < header_.size();) {
        eol = header_.find("\r\n", pos);
        const std::string line = header_.substr(pos, eol - pos);
        pos = eol + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return fail("a header line of the reply has no colon");
        const std::string name = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (equalsNoCase(name, "Transfer-Encoding")) {
            if (!equalsNoCase(value, "chunked"))
                return fail("the reply's transfer encoding \"" + value + "\" is not supported");
            framing_ = Framing::Chunked;
        } else if (equalsNoCase(name, "Content-Length")) {
            uint64_t v = 0;
            if (!parseNumber(value, 10, v) || (haveLength && v != length))
                return fail("the reply's Content-Length is not a number");
            haveLength = true;
            length = v;
        }
    }
    if (framing_ != Framing::Chunked && haveLength) {
        if (length > maxBody_)
            return fail("the reply announces " + std::to_string(length) + " bytes, more than the limit of " +
                        std::to_string(maxBody_));
        framing_ = Framing::Length;
        remaining_ = length;
        body_.reserve(size_t(length));
        if (length == 0)
            return state_ = State::Done;
    }
    return state_;
}

HttpReplyReader::State HttpReplyReader::feedBody(const char* data, size_t size)
{
    switch (framing_) {
    case Framing::Length: {
        const size_t n = size_t(std::min<uint64_t>(remaining_, size));
        body_.append(data, n);
        remaining_ -= n;
        if (remaining_ == 0)
            state_ = State::Done;
        return state_;
    }
    case Framing::ToClose:
        if (body_.size() + size > maxBody_)
            return fail("the reply is longer than " + std::to_string(maxBody_) + " bytes");
        body_.append(data, size);
        return state_;
    case Framing::Chunked:
        return feedChunked(data, size);
    }
    return state_;
}

HttpReplyReader::State HttpReplyReader::feedChunked(const char* data, size_t size)
{
    constexpr size_t kMaxChunkLine = 1024;
    for (size_t i = 0; i < size && state_ == State::Reading;) {
        if (chunk_ == Chunk::Data) {
            const size_t n = size_t(std::min<uint64_t>(remaining_, size - i));
            body_.append(data + i, n);
            remaining_ -= n;
            i += n;
            if (remaining_ == 0)
                chunk_ = Chunk::DataEnd;
            continue;
        }
        const char ch = data[i++];
        if (ch != '\n') {
            if (line_.size() >= kMaxChunkLine)
                return fail("a chunk line of the reply is longer than " + std::to_string(kMaxChunkLine) + " bytes");
            line_ += ch;
            continue;
        }
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
        std::string line;
        line.swap(line_);
        if (chunk_ == Chunk::DataEnd) {
            if (!line.empty())
                return fail("a chunk of the reply is longer than its size says");
            chunk_ = Chunk::Size;
        } else if (chunk_ == Chunk::Size) {
            const std::string digits = trimmed(line.substr(0, line.find(';')));
            uint64_t n = 0;
            if (!parseNumber(digits, 16, n))
                return fail("a chunk size of the reply is not a number");
            if (n > maxBody_ - body_.size())
                return fail("the reply is longer than " + std::to_string(maxBody_) + " bytes");
            remaining_ = n;
            chunk_ = n == 0 ? Chunk::Trailer : Chunk::Data;
        } else if (line.empty()) { // the blank line after the trailers
            state_ = State::Done;
        } else if (++trailerLines_ > kMaxTrailerLines) {
            return fail("the reply has more than " + std::to_string(kMaxTrailerLines) + " trailer lines");
        }
    }
    return state_;
}

HttpReplyReader::State HttpReplyReader::closed()
{
    if (state_ != State::Reading)
        return state_;
    if (!headerDone_)
        return fail("the camera closed the connection before its reply's headers ended");
    if (framing_ == Framing::ToClose)
        return state_ = State::Done;
    if (framing_ == Framing::Length)
        return fail("the camera closed the connection " + std::to_string(remaining_) +
                    " bytes short of the reply's Content-Length");
    return fail("the camera closed the connection before the reply's last chunk");
}

// ---- cameraGet ----

CameraReply cameraGet(const std::string& address, uint16_t port, const std::string& target,
                      std::chrono::milliseconds timeout, const CancelToken* cancel, size_t maxBody)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    CameraReply reply;
    auto failed = [&](std::string why) {
        reply.error = std::move(why);
        return reply;
    };
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1)
        return failed("not an IPv4 address: " + address);
    if (cancel && cancel->cancelled())
        return failed("cancelled");

    Fd sock{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (sock.fd < 0)
        return failed(std::string("socket: ") + std::strerror(errno));

    // Waits until the socket is ready for `events`, the deadline passes or the token fires.
    enum class Wait { Ready, TimedOut, Cancelled, Error };
    auto waitFor = [&](short events) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return Wait::TimedOut;
            pollfd p[2] = {{sock.fd, events, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
            const int r = ::poll(p, 2, int(std::min<long long>(left, 60000)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return Wait::Error;
            if (p[1].revents & POLLIN)
                return Wait::Cancelled;
            if (r > 0)
                return Wait::Ready;
        }
    };
    auto waitError = [&](Wait w, const char* during) {
        switch (w) {
        case Wait::TimedOut:
            return failed(std::string("the camera did not answer within ") + std::to_string(timeout.count()) +
                          " ms (" + during + ")");
        case Wait::Cancelled:
            return failed("cancelled");
        default:
            return failed(std::string("poll: ") + std::strerror(errno));
        }
    };

    if (::connect(sock.fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            return failed(std::string("connect: ") + std::strerror(errno));
        if (Wait w = waitFor(POLLOUT); w != Wait::Ready)
            return waitError(w, "connecting");
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0)
            return failed(std::string("connect: ") + std::strerror(err));
    }

    std::string host = address;
    if (port != 80)
        host += std::string(":").append(std::to_string(port));
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                                "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (Wait w = waitFor(POLLOUT); w != Wait::Ready)
                return waitError(w, "sending");
        } else {
            return failed(std::string("send: ") + std::strerror(errno));
        }
    }

    HttpReplyReader reader(maxBody);
    char buffer[16384];
    while (reader.state() == HttpReplyReader::State::Reading) {
        const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            reader.feed(buffer, size_t(n));
        } else if (n == 0) {
            reader.closed();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (Wait w = waitFor(POLLIN); w != Wait::Ready)
                return waitError(w, "reading the reply");
        } else {
            return failed(std::string("recv: ") + std::strerror(errno));
        }
    }
    // The socket closes here whatever the reply was: nothing more of it is read.
    if (reader.state() == HttpReplyReader::State::Failed)
        return failed(reader.error());
    reply.answered = true;
    reply.status = reader.status();
    if (reply.status != 200)
        return failed("HTTP status " + std::to_string(reply.status));
    reply.ok = true;
    reply.body = reader.body();
    return reply;
}

} // namespace devices
