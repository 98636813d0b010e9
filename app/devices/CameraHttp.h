// A bounded HTTP GET to a camera's web server. A camera reply is a few hundred bytes; one that
// streams without end, drips slowly, sends endless headers or lies about its length must cost
// neither memory nor time: every request has a byte limit on what it reads and one time limit
// for the whole exchange, and a request given up closes its connection at once.
//
// Thread contract: cameraGet blocks its caller (a worker) until the reply is whole, a limit is
// reached or the cancel token fires; CancelToken::cancel may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace devices {

// Far above any real camera reply (the longest, the query-all reply, is under 2 KB).
inline constexpr size_t kMaxCameraReplyBytes = 256 * 1024;
// Status line and headers together, with the blank line that ends them.
inline constexpr size_t kMaxCameraHeaderBytes = 16 * 1024;

// Wakes every request that waits on it, once and for good (the program is quitting).
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;
    void cancel();
    bool cancelled() const;
    int fd() const { return fd_; } // readable once cancelled

private:
    int fd_ = -1;
};

// Reads an HTTP/1.x reply from the bytes as they come, keeping within the limits above.
class HttpReplyReader {
public:
    enum class State { Reading, Done, Failed };
    explicit HttpReplyReader(size_t maxBody = kMaxCameraReplyBytes, size_t maxHeader = kMaxCameraHeaderBytes);
    // Takes the next bytes; returns the state after them. Bytes past a whole reply are ignored.
    State feed(const char* data, size_t size);
    // The peer closed the connection: a reply that runs to the close is whole then; one cut
    // short of its length is a failure.
    State closed();
    State state() const { return state_; }
    int status() const { return status_; }
    const std::string& body() const { return body_; }
    const std::string& error() const { return error_; }

private:
    enum class Framing { ToClose, Length, Chunked };
    enum class Chunk { Size, Data, DataEnd, Trailer };
    State fail(std::string why);
    State parseHeader();
    State feedBody(const char* data, size_t size);
    State feedChunked(const char* data, size_t size);

    size_t maxBody_, maxHeader_;
    State state_ = State::Reading;
    bool headerDone_ = false;
    std::string header_; // until the blank line
    std::string line_;   // a chunk-size or trailer line being read
    int status_ = 0;
    Framing framing_ = Framing::ToClose;
    uint64_t remaining_ = 0; // of the body (Length) or of the current chunk
    Chunk chunk_ = Chunk::Size;
    static constexpr int kMaxTrailerLines = 64;
    int trailerLines_ = 0;
    std::string body_;
    std::string error_;
};

struct CameraReply {
    bool ok = false; // a whole reply with status 200
    bool answered = false; // a whole reply came (any status)
    int status = 0;
    std::string body;  // when ok
    std::string error; // otherwise: what went wrong, for the log
};

// GET `target` from address:port (IPv4 dotted quad), with `timeout` as the bound of the whole
// exchange: connecting, sending and reading every byte of the reply.
CameraReply cameraGet(const std::string& address, uint16_t port, const std::string& target,
                      std::chrono::milliseconds timeout, const CancelToken* cancel = nullptr,
                      size_t maxBody = kMaxCameraReplyBytes);

} // namespace devices
