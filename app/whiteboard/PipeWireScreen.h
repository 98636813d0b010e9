// The picture of a screen the desktop shares over PipeWire (the node and the connection the
// screen-cast portal hands over), read on PipeWire's own thread as 32-bit frames.
#pragma once

#include "visualizer/MovieWriter.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

namespace whiteboard {

class PipeWireScreen {
public:
    using Frame = std::function<void(const uint8_t* pixels, int width, int height, int stride, visualizer::PixelLayout layout)>;
    PipeWireScreen();
    ~PipeWireScreen(); // stops; no callback runs after it
    PipeWireScreen(const PipeWireScreen&) = delete;
    PipeWireScreen& operator=(const PipeWireScreen&) = delete;

    // Takes `fd` (closed on failure too), connects to `node` and waits at most `timeout` for the
    // picture's size; false with error() when the connection, the node or the size does not come.
    // `onFrame` and `onFailure` run on PipeWire's thread.
    bool open(int fd, uint32_t node, Frame onFrame, std::function<void(const std::string&)> onFailure,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close();
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& error() const { return error_; }

    // PipeWire's callbacks.
    void formatChanged(int width, int height, visualizer::PixelLayout layout);
    void frame();
    void askForMappableBuffers();
    void failed(const std::string& why);

private:
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    void* listeners_ = nullptr; // the stream's and the core's spa_hooks
    Frame onFrame_;
    std::function<void(const std::string&)> onFailure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool negotiated_ = false;
    bool failedOnce_ = false;
    std::string failure_;
    int width_ = 0, height_ = 0;
    visualizer::PixelLayout layout_ = visualizer::PixelLayout::BGRA;
    std::string error_;
};

} // namespace whiteboard
