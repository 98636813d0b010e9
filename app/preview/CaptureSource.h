// Capture sources of USB cameras: one interface over V4L2 devices and a synthetic source (a
// moving, numbered test pattern) that tests and machines without a camera use. Frames arrive
// as BGRA on the source's own named thread; a camera that goes away is reported once.
#pragma once

#include "preview/Frame.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace preview {

enum class CaptureFourCC : uint32_t {
    MJPEG = 0x47504a4d, // 'MJPG'
    YUYV = 0x56595559,  // 'YUYV'
    NV12 = 0x3231564e,  // 'NV12'
};

struct CaptureFormat {
    int width = 0;
    int height = 0;
    uint32_t fourcc = uint32_t(CaptureFourCC::YUYV);
    int fps = 30;
    // Bytes from one row to the next in the driver's buffers (of the luma plane for NV12); 0 for
    // rows packed without padding. A layout detail of the buffers, not part of the format chosen.
    int bytesPerLine = 0;
    bool operator==(const CaptureFormat& o) const
    {
        return width == o.width && height == o.height && fourcc == o.fourcc && fps == o.fps;
    }
};

enum class CaptureError { None, DeviceWasDisconnected, Failed };

class CaptureSource {
public:
    using FrameHandler = std::function<void(FramePtr)>;
    using ErrorHandler = std::function<void(CaptureError, const std::string&)>;

    virtual ~CaptureSource() = default;
    void setFrameHandler(FrameHandler h) { onFrame_ = std::move(h); }
    void setErrorHandler(ErrorHandler h) { onError_ = std::move(h); }

    // Applies a format; the source may pick the nearest size it offers (format() tells).
    virtual bool setFormat(const CaptureFormat& format) = 0;
    virtual CaptureFormat format() const = 0;
    virtual bool startRunning() = 0;
    virtual void stopRunning() = 0; // bounded: the capture thread ends within a second
    virtual bool isRunning() const = 0;
    // A still photo: the camera's own JPEG data at the capture size, where the camera gives one;
    // nullopt when it gives none or none came within the bound.
    virtual std::optional<std::vector<uint8_t>> capturePhoto(std::chrono::milliseconds /*bound*/) { return std::nullopt; }

protected:
    FrameHandler onFrame_;
    ErrorHandler onError_;
};

// Moving, numbered test pattern: colour bars, a square that travels one step per frame and the
// frame number in white digits at the top left.
class SyntheticCaptureSource final : public CaptureSource {
public:
    SyntheticCaptureSource();
    ~SyntheticCaptureSource() override;
    bool setFormat(const CaptureFormat& format) override;
    CaptureFormat format() const override;
    bool startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return running_; }

    // One frame of the pattern (also used by tests and benchmarks).
    static FramePtr makeFrame(int width, int height, uint64_t number);
    // Reads back the number drawn by makeFrame; -1 when there is none.
    static int64_t readNumber(const Frame& frame);

private:
    void run();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    CaptureFormat format_{640, 480, uint32_t(CaptureFourCC::YUYV), 30};
    std::atomic<bool> running_{false};
    bool stopping_ = false;
    std::thread thread_;
};

// A V4L2 device read through libv4l2 with memory-mapped streaming. MJPEG is decoded with
// libjpeg-turbo, YUYV and NV12 are converted. ENODEV ends the capture as a disconnection.
class V4l2CaptureSource final : public CaptureSource {
public:
    explicit V4l2CaptureSource(std::string devicePath);
    ~V4l2CaptureSource() override;
    bool setFormat(const CaptureFormat& format) override;
    CaptureFormat format() const override;
    bool startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return running_; }
    // The next whole MJPEG frame as it came from the camera, when it streams MJPEG with its own
    // Huffman tables (many UVC cameras leave them out; such a frame is no JPEG file).
    std::optional<std::vector<uint8_t>> capturePhoto(std::chrono::milliseconds bound) override;
    const std::string& lastError() const { return lastError_; }

    // Formats the device offers (frame sizes of each pixel format it can deliver).
    static std::vector<CaptureFormat> listFormats(const std::string& devicePath);

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };
    bool openDevice();
    void closeDevice();
    void run();

    std::string path_;
    int fd_ = -1;
    CaptureFormat format_;
    std::vector<Buffer> buffers_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1;
    std::thread thread_;
    std::string lastError_;
    uint64_t sequence_ = 0;
    std::mutex photoMutex_;
    std::condition_variable photoReady_;
    bool photoWanted_ = false;
    std::optional<std::vector<uint8_t>> photo_;
};

// Whether JPEG data carry Huffman tables (a DHT segment before the scan).
bool jpegHasHuffmanTables(const uint8_t* data, size_t bytes);

// Converts one captured image to BGRA (exposed for tests): null when the data are not a whole
// image of the format (a truncated or corrupt buffer).
FramePtr convertCapturedImage(const uint8_t* data, size_t bytes, const CaptureFormat& format);

} // namespace preview
