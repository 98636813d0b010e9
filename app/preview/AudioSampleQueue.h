// Decoded camera sound on its way to the recording: 16-bit stereo PCM at 48000 Hz in chunks,
// handed from the stream's read queue to whoever records. A consumer either takes chunks from
// the bounded queue or installs a sink that receives each chunk as it is decoded. When nobody
// takes them, the oldest chunks go first, so a stalled recorder never makes the stream wait or
// the memory grow.
#pragma once

#include "preview/Frame.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace preview {

class AudioSampleQueue {
public:
    using Chunk = std::shared_ptr<const AudioChunk>;
    using Sink = std::function<void(Chunk)>;

    explicit AudioSampleQueue(size_t capacity = 256) : capacity_(capacity ? capacity : 1) {}

    // Producer side (the stream's read queue).
    void push(Chunk chunk)
    {
        if (!chunk)
            return;
        Sink sink;
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
            if (!sink) {
                if (chunks_.size() >= capacity_) {
                    chunks_.pop_front();
                    ++dropped_;
                }
                chunks_.push_back(std::move(chunk));
                ready_.notify_all();
                return;
            }
        }
        sink(std::move(chunk));
    }

    // Consumer side. A sink receives chunks on the producer's thread from the next push on;
    // an empty sink goes back to queueing.
    void setSink(Sink sink)
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }
    // The oldest chunk, waiting up to the bound; null when none came.
    Chunk take(std::chrono::milliseconds bound = std::chrono::milliseconds(0))
    {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, bound, [&] { return !chunks_.empty(); });
        if (chunks_.empty())
            return nullptr;
        Chunk c = std::move(chunks_.front());
        chunks_.pop_front();
        return c;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        chunks_.clear();
    }
    size_t size() const
    {
        std::lock_guard lock(mutex_);
        return chunks_.size();
    }
    size_t capacity() const { return capacity_; }
    uint64_t dropped() const
    {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> chunks_;
    Sink sink_;
    uint64_t dropped_ = 0;
};

} // namespace preview
