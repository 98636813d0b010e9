#include "preview/CaptureSource.h"

#include "platform/DispatchQueue.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace preview {

// ---- conversion ----

namespace {

// Larger than any capture size a V4L2 driver offers; keeps the size arithmetic far from overflow.
constexpr int kMaxCaptureSide = 16384;

// The row pitch of a packed format's buffer, or 0 when the buffer cannot hold the rows it claims.
size_t checkedPitch(const CaptureFormat& f, size_t rowBytes, size_t rows, size_t bytes)
{
    const size_t pitch = f.bytesPerLine > 0 ? size_t(f.bytesPerLine) : rowBytes;
    if (pitch < rowBytes || bytes < pitch * (rows - 1) + rowBytes)
        return 0;
    return pitch;
}

} // namespace

FramePtr convertCapturedImage(const uint8_t* data, size_t bytes, const CaptureFormat& f)
{
    if (!data || f.width <= 0 || f.height <= 0 || f.width > kMaxCaptureSide || f.height > kMaxCaptureSide)
        return nullptr;
    const size_t w = size_t(f.width), h = size_t(f.height);
    auto* src = const_cast<uint8_t*>(data);
    // Each case checks the buffer before the output is allocated: a short or corrupt buffer
    // costs nothing.
    switch (CaptureFourCC(f.fourcc)) {
    case CaptureFourCC::YUYV: {
        // Two pixels share each chroma pair: the converter writes whole pairs, so an odd width
        // would spill past the end of every output row.
        const size_t pitch = w % 2 ? 0 : checkedPitch(f, w * 2, h, bytes);
        if (!pitch)
            return nullptr;
        auto out = std::make_shared<Frame>(f.width, f.height, PixelFormat::BGRA, Uninitialized{});
        cv::Mat dst(f.height, f.width, CV_8UC4, out->data(), out->stride());
        cv::cvtColor(cv::Mat(f.height, f.width, CV_8UC2, src, pitch), dst, cv::COLOR_YUV2BGRA_YUYV);
        return out;
    }
    case CaptureFourCC::NV12: {
        // The chroma plane follows the luma plane with the same pitch.
        const size_t pitch = (w % 2 || h % 2) ? 0 : checkedPitch(f, w, h * 3 / 2, bytes);
        if (!pitch)
            return nullptr;
        auto out = std::make_shared<Frame>(f.width, f.height, PixelFormat::BGRA, Uninitialized{});
        cv::Mat dst(f.height, f.width, CV_8UC4, out->data(), out->stride());
        cv::cvtColor(cv::Mat(f.height * 3 / 2, f.width, CV_8UC1, src, pitch), dst, cv::COLOR_YUV2BGRA_NV12);
        return out;
    }
    case CaptureFourCC::MJPEG: {
        tjhandle tj = tjInitDecompress();
        if (!tj)
            return nullptr;
        int jw = 0, jh = 0, sub = 0, cs = 0;
        FramePtr out;
        if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(bytes), &jw, &jh, &sub, &cs) == 0 && jw == f.width &&
            jh == f.height) {
            auto frame = std::make_shared<Frame>(f.width, f.height, PixelFormat::BGRA, Uninitialized{});
            if (tjDecompress2(tj, data, static_cast<unsigned long>(bytes), frame->data(), jw, int(frame->stride()), jh,
                              TJPF_BGRA, TJFLAG_FASTDCT) == 0)
                out = std::move(frame);
        }
        tjDestroy(tj);
        return out;
    }
    }
    return nullptr;
}

// ---- synthetic source ----

namespace {
constexpr int kNumberBits = 32;
}

FramePtr SyntheticCaptureSource::makeFrame(int width, int height, uint64_t number)
{
    auto f = std::make_shared<Frame>(width, height);
    cv::Mat m(height, width, CV_8UC4, f->data(), f->stride());
    static const cv::Scalar bars[] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 0, 255},
                                      {255, 0, 255, 255},   {0, 0, 255, 255},   {255, 0, 0, 255},   {0, 0, 0, 255}};
    for (int i = 0; i < 8; ++i)
        m(cv::Rect(width * i / 8, 0, width * (i + 1) / 8 - width * i / 8, height)).setTo(bars[i]);
    // A square that moves one step per frame.
    const int side = std::max(4, height / 6);
    const int travel = std::max(1, width - side);
    const int x = int((number * 8) % uint64_t(travel));
    m(cv::Rect(x, height / 2 - side / 2, side, side) & cv::Rect(0, 0, width, height)).setTo(cv::Scalar(40, 40, 40, 255));
    // The number for people, and as 32 black or white cells along the bottom for machines.
    cv::putText(m, std::to_string(number), {8, std::max(16, height / 8)}, cv::FONT_HERSHEY_SIMPLEX,
                std::max(0.4, height / 360.0), cv::Scalar(255, 255, 255, 255), std::max(1, height / 240), cv::LINE_8);
    const int cell = width / kNumberBits;
    const int cellH = std::max(2, height / 40);
    if (cell >= 2)
        for (int b = 0; b < kNumberBits; ++b) {
            const bool one = (number >> b) & 1;
            m(cv::Rect(b * cell, height - cellH, cell, cellH)).setTo(one ? cv::Scalar(255, 255, 255, 255) : cv::Scalar(0, 0, 0, 255));
        }
    f->sequence = number;
    return f;
}

int64_t SyntheticCaptureSource::readNumber(const Frame& f)
{
    const int cell = f.width() / kNumberBits;
    const int cellH = std::max(2, f.height() / 40);
    if (cell < 2 || f.height() < cellH)
        return -1;
    int64_t n = 0;
    const uint8_t* row = f.row(f.height() - cellH / 2 - 1);
    for (int b = 0; b < kNumberBits; ++b) {
        const uint8_t* p = row + 4 * (b * cell + cell / 2);
        const int grey = (p[0] + p[1] + p[2]) / 3;
        if (grey > 160)
            n |= int64_t(1) << b;
        else if (grey > 90)
            return -1; // neither black nor white: not our pattern
    }
    return n;
}

SyntheticCaptureSource::SyntheticCaptureSource() = default;

SyntheticCaptureSource::~SyntheticCaptureSource() { stopRunning(); }

bool SyntheticCaptureSource::setFormat(const CaptureFormat& format)
{
    if (format.width <= 0 || format.height <= 0 || format.fps <= 0 || format.fps > 240)
        return false;
    std::lock_guard lock(mutex_);
    format_ = format;
    return true;
}

CaptureFormat SyntheticCaptureSource::format() const
{
    std::lock_guard lock(mutex_);
    return format_;
}

bool SyntheticCaptureSource::startRunning()
{
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return true;
    stopping_ = false;
    running_ = true;
    thread_ = platform::startNamedThread("SyntheticCapture", [this] { run(); });
    return true;
}

void SyntheticCaptureSource::stopRunning()
{
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    running_ = false;
}

void SyntheticCaptureSource::run()
{
    uint64_t number = 0;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const CaptureFormat f = format_;
        lock.unlock();
        FramePtr frame = makeFrame(f.width, f.height, ++number);
        std::const_pointer_cast<Frame>(frame)->timing = {int64_t(number - 1) * 1000000 / f.fps, kNoTime, 1000000 / f.fps};
        if (onFrame_)
            onFrame_(frame);
        lock.lock();
        // Frame pace of a camera; stopRunning wakes it at once.
        next += std::chrono::microseconds(1000000 / f.fps);
        wake_.wait_until(lock, next, [&] { return stopping_; });
    }
}

// ---- V4L2 ----

namespace {
int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = v4l2_ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}
} // namespace

V4l2CaptureSource::V4l2CaptureSource(std::string devicePath) : path_(std::move(devicePath)) {}

V4l2CaptureSource::~V4l2CaptureSource()
{
    stopRunning();
    closeDevice();
}

std::vector<CaptureFormat> V4l2CaptureSource::listFormats(const std::string& devicePath)
{
    std::vector<CaptureFormat> out;
    const int fd = v4l2_open(devicePath.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return out;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        if (desc.pixelformat != uint32_t(CaptureFourCC::MJPEG) && desc.pixelformat != uint32_t(CaptureFourCC::YUYV) &&
            desc.pixelformat != uint32_t(CaptureFourCC::NV12))
            continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = desc.pixelformat;
        for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index)
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                out.push_back({int(size.discrete.width), int(size.discrete.height), desc.pixelformat, 30});
    }
    v4l2_close(fd);
    return out;
}

bool V4l2CaptureSource::openDevice()
{
    if (fd_ >= 0)
        return true;
    fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) {
        lastError_ = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void V4l2CaptureSource::closeDevice()
{
    for (auto& b : buffers_)
        if (b.start)
            v4l2_munmap(b.start, b.length);
    buffers_.clear();
    if (fd_ >= 0)
        v4l2_close(fd_);
    fd_ = -1;
}

bool V4l2CaptureSource::setFormat(const CaptureFormat& format)
{
    if (running_ || !openDevice())
        return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = uint32_t(format.width);
    fmt.fmt.pix.height = uint32_t(format.height);
    fmt.fmt.pix.pixelformat = format.fourcc;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) {
        lastError_ = std::string("format not accepted: ") + std::strerror(errno);
        return false;
    }
    format_ = {int(fmt.fmt.pix.width), int(fmt.fmt.pix.height), fmt.fmt.pix.pixelformat, format.fps,
               int(std::min<uint32_t>(fmt.fmt.pix.bytesperline, INT32_MAX))};
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {1, uint32_t(std::max(1, format.fps))};
    xioctl(fd_, VIDIOC_S_PARM, &parm); // a camera with a fixed rate keeps its own
    return true;
}

CaptureFormat V4l2CaptureSource::format() const { return format_; }

bool V4l2CaptureSource::startRunning()
{
    if (running_)
        return true;
    if (!openDevice())
        return false;
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) {
        lastError_ = "no capture buffers";
        return false;
    }
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0)
            return false;
        void* p = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
        if (p == MAP_FAILED)
            return false;
        buffers_.push_back({p, buf.length});
        if (xioctl(fd_, VIDIOC_QBUF, &buf) < 0)
            return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
        lastError_ = std::string("stream on failed: ") + std::strerror(errno);
        return false;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopping_ = false;
    running_ = true;
    thread_ = platform::startNamedThread("V4l2Capture", [this] { run(); });
    return true;
}

void V4l2CaptureSource::stopRunning()
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
        // The poll's one-second bound still ends the thread.
    }
    thread_.join();
    if (fd_ >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    close(wakeFd_);
    wakeFd_ = -1;
    closeDevice();
    running_ = false;
}

void V4l2CaptureSource::run()
{
    while (!stopping_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = poll(fds, 2, 1000);
        if (r < 0 && errno == EINTR)
            continue;
        if (stopping_)
            break;
        if (r == 0)
            continue; // no frame within a second: keep waiting, stop can still end us
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (r < 0 || (fds[0].revents & (POLLERR | POLLHUP)) || xioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
            if (errno == EAGAIN)
                continue;
            const bool gone = errno == ENODEV || (fds[0].revents & POLLHUP);
            lastError_ = std::strerror(errno);
            running_ = false;
            if (onError_)
                onError_(gone ? CaptureError::DeviceWasDisconnected : CaptureError::Failed, lastError_);
            return;
        }
        if (buf.index < buffers_.size()) {
            // A driver's count of bytes used is trusted no further than the buffer it mapped.
            const size_t used = std::min<size_t>(buf.bytesused, buffers_[buf.index].length);
            FramePtr frame = convertCapturedImage(static_cast<const uint8_t*>(buffers_[buf.index].start), used, format_);
            if (frame) {
                auto f = std::const_pointer_cast<Frame>(frame);
                f->timing.ptsUs = int64_t(buf.timestamp.tv_sec) * 1000000 + buf.timestamp.tv_usec;
                f->sequence = ++sequence_;
                if (format_.fourcc == uint32_t(CaptureFourCC::MJPEG)) {
                    std::lock_guard lock(photoMutex_);
                    if (photoWanted_) {
                        const auto* data = static_cast<const uint8_t*>(buffers_[buf.index].start);
                        photo_ = std::vector<uint8_t>(data, data + used);
                        photoWanted_ = false;
                        photoReady_.notify_all();
                    }
                }
                if (onFrame_)
                    onFrame_(frame);
            }
        }
        xioctl(fd_, VIDIOC_QBUF, &buf);
    }
}

std::optional<std::vector<uint8_t>> V4l2CaptureSource::capturePhoto(std::chrono::milliseconds bound)
{
    if (!running_ || format_.fourcc != uint32_t(CaptureFourCC::MJPEG))
        return std::nullopt;
    std::unique_lock lock(photoMutex_);
    photo_.reset();
    photoWanted_ = true;
    photoReady_.wait_for(lock, bound, [&] { return photo_.has_value() || !running_; });
    photoWanted_ = false;
    std::optional<std::vector<uint8_t>> photo = std::move(photo_);
    photo_.reset();
    if (photo && !jpegHasHuffmanTables(photo->data(), photo->size()))
        return std::nullopt;
    return photo;
}

bool jpegHasHuffmanTables(const uint8_t* data, size_t bytes)
{
    if (!data || bytes < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= bytes) {
        if (data[at] != 0xFF)
            return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xC4)
            return true;
        if (marker == 0xDA || marker == 0xD9)
            return false; // the scan begins without tables
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

} // namespace preview
