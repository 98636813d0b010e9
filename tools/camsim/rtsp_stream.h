// camsim's RTSP stream: a live test pattern or the document scene in H.264 or HEVC with an AAC tone at /video1.sdp,
// served by the GStreamer RTSP server on 127.0.0.1 only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace camsim {

struct RtspOptions {
    int port = 8554;          // 0: any free port
    std::string codec = "h264"; // "h264" or "hevc"
    int width = 1280;
    int height = 720;
    int fps = 30;
    bool audio = true;
    int toneHz = 440;
    // "smpte" (moving colour bars) or a solid colour as six hexadecimal digits RRGGBB, so that
    // tests can tell several cameras apart by colour.
    std::string pattern = "smpte";
    // "document": the printed page on a desk (document_scene.h), streamed from this picture
    // file, which the stream renders at its size.
    std::string sceneFile;
};

// Reads one command-line argument into the options; false when it is not an RTSP option.
// Throws std::invalid_argument for an RTSP option with a bad value.
bool parseRtspOption(std::string_view arg, RtspOptions& options);
std::string rtspUsage();

// The GStreamer launch description of the stream's media (exposed for tests and logs).
std::string rtspLaunchDescription(const RtspOptions& options);

class RtspStream {
public:
    explicit RtspStream(RtspOptions options);
    ~RtspStream();
    RtspStream(const RtspStream&) = delete;
    RtspStream& operator=(const RtspStream&) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own; false (with a message) on failure.
    bool start(std::string* error = nullptr);
    void stop();
    int port() const;
    // Clients that connect from now on get pictures of this size; running ones keep theirs.
    void setSize(int width, int height);
    std::string url() const; // rtsp://127.0.0.1:PORT/video1.sdp

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace camsim
