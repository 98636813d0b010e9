#pragma once
// Numbered test frames from a thread of its own; optionally reports the camera gone after a
// number of frames, as a V4L2 device does on ENODEV.

#include "preview/CaptureSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace preview::test {

class FakeCaptureSource final : public CaptureSource {
public:
    explicit FakeCaptureSource(int disconnectAfter = -1, std::function<void()> onGone = {},
                               std::chrono::milliseconds period = std::chrono::milliseconds(10))
        : disconnectAfter_(disconnectAfter), onGone_(std::move(onGone)), period_(period)
    {
    }
    ~FakeCaptureSource() override { stopRunning(); }
    bool setFormat(const CaptureFormat& f) override
    {
        format_ = f;
        return true;
    }
    CaptureFormat format() const override { return format_; }
    // Size of the frames sent (before the start).
    void setFrameSize(int w, int h)
    {
        width_ = w;
        height_ = h;
    }
    bool startRunning() override
    {
        running_ = true;
        thread_ = std::thread([this] {
            for (int n = 1; running_; ++n) {
                if (n == disconnectAfter_) {
                    if (onGone_)
                        onGone_();
                    if (onError_)
                        onError_(CaptureError::DeviceWasDisconnected, "device removed");
                    running_ = false;
                    return;
                }
                if (onFrame_) {
                    FramePtr f = SyntheticCaptureSource::makeFrame(width_, height_, uint64_t(n));
                    std::const_pointer_cast<Frame>(f)->timing = {int64_t(n) * 40000, kNoTime, 40000};
                    onFrame_(std::move(f));
                }
                std::unique_lock l(m_);
                cv_.wait_for(l, period_, [&] { return !running_; });
            }
        });
        return true;
    }
    void stopRunning() override
    {
        {
            std::lock_guard l(m_);
            running_ = false;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool isRunning() const override { return running_; }
    // The still photo the camera gives (none when empty), as its own JPEG data.
    void setPhoto(std::vector<uint8_t> jpeg) { photo_ = std::move(jpeg); }
    std::optional<std::vector<uint8_t>> capturePhoto(std::chrono::milliseconds) override
    {
        if (!running_ || photo_.empty())
            return std::nullopt;
        return photo_;
    }

private:
    std::vector<uint8_t> photo_;
    int disconnectAfter_;
    std::function<void()> onGone_;
    std::chrono::milliseconds period_;
    CaptureFormat format_;
    int width_ = 320, height_ = 240;
    std::atomic<bool> running_{false};
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
};

} // namespace preview::test
