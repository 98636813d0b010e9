// A video frame as it travels from a capture source or a decoder to the preview, the recording
// and the stills: 32-bit BGRA pixels, top row first, with the timing of the frame it came from.
// Frames are immutable once made and handed over as std::shared_ptr<const Frame>.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace preview {

enum class PixelFormat : uint8_t { BGRA, RGBA };

// Times in microseconds; kNoTime marks a value the source did not give.
inline constexpr int64_t kNoTime = INT64_MIN;

struct FrameTiming {
    int64_t ptsUs = kNoTime;      // presentation time
    int64_t dtsUs = kNoTime;      // decode time
    int64_t durationUs = kNoTime; // duration
};

// Tag for a frame whose every pixel the maker writes at once: no zero fill first.
struct Uninitialized {};

// Pixel blocks of frames that went away are kept for the next frame of the same size: a frame
// is megabytes, and fresh pages cost more than the work done on them.
namespace pixel_blocks {
uint8_t* take(size_t bytes);
void give(uint8_t* block, size_t bytes);
struct Return {
    size_t bytes = 0;
    void operator()(uint8_t* p) const { give(p, bytes); }
};
} // namespace pixel_blocks

class Frame {
public:
    Frame(int width, int height, PixelFormat format = PixelFormat::BGRA) : Frame(width, height, format, Uninitialized{})
    {
        std::fill_n(pixels_.get(), size_, uint8_t(0));
    }
    Frame(int width, int height, PixelFormat format, Uninitialized)
        : width_(width), height_(height), stride_(size_t(width) * 4), format_(format)
    {
        if (width < 0 || height < 0 || (width && stride_ / 4 != size_t(width)) ||
            (height && stride_ * size_t(height) / size_t(height) != stride_))
            throw std::invalid_argument("frame size out of range");
        size_ = stride_ * size_t(height);
        pixels_ = std::unique_ptr<uint8_t[], pixel_blocks::Return>(pixel_blocks::take(size_), pixel_blocks::Return{size_});
    }

    int width() const { return width_; }
    int height() const { return height_; }
    size_t stride() const { return stride_; }
    PixelFormat format() const { return format_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    const uint8_t* data() const { return pixels_.get(); }
    uint8_t* data() { return pixels_.get(); }
    const uint8_t* row(int y) const { return pixels_.get() + stride_ * size_t(y); }
    uint8_t* row(int y) { return pixels_.get() + stride_ * size_t(y); }
    size_t byteSize() const { return size_; }

    FrameTiming timing;
    uint64_t sequence = 0; // frame number given by the source (0 when unknown)

    // Explicit: a frame is megabytes and is never copied by accident.
    std::shared_ptr<Frame> copy() const
    {
        auto f = std::make_shared<Frame>(width_, height_, format_, Uninitialized{});
        std::copy_n(pixels_.get(), size_, f->pixels_.get());
        f->timing = timing;
        f->sequence = sequence;
        return f;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    int width_;
    int height_;
    size_t stride_;
    PixelFormat format_;
    size_t size_ = 0;
    std::unique_ptr<uint8_t[], pixel_blocks::Return> pixels_;
};

using FramePtr = std::shared_ptr<const Frame>;

// Interleaved signed 16-bit stereo PCM at 48000 Hz, as the decoders deliver sound.
struct AudioChunk {
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    std::vector<int16_t> samples; // left, right, left, right ...
    double ptsSeconds = 0;        // presentation time of the first sample
    int64_t frames() const { return int64_t(samples.size()) / kChannels; }
};

// A one-slot mailbox: put() replaces what nobody has taken yet, take() empties the slot.
// The newest value always wins; a producer never waits for a consumer.
template <typename T>
class Mailbox {
public:
    // Returns true when an untaken value was replaced (dropped).
    bool put(std::shared_ptr<const T> value)
    {
        std::lock_guard lock(mutex_);
        const bool dropped = static_cast<bool>(slot_);
        slot_ = std::move(value);
        changed_.notify_all();
        return dropped;
    }
    std::shared_ptr<const T> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(slot_, nullptr);
    }
    // Waits up to the bound for a value and takes it; null when none arrived.
    std::shared_ptr<const T> takeWait(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [&] { return static_cast<bool>(slot_); });
        return std::exchange(slot_, nullptr);
    }
    bool empty() const
    {
        std::lock_guard lock(mutex_);
        return !slot_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const T> slot_;
};

// A slot that readers on other threads copy from while a writer replaces it whole.
template <typename T>
class SharedSlot {
public:
    void store(std::shared_ptr<const T> value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    std::shared_ptr<const T> load() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

} // namespace preview
