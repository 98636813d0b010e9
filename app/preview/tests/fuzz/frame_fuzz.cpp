// USB frames arrive as the camera and its driver fill them: any size, row pitch and content
// must convert or be dropped, never read past the buffer or allocate for sizes the buffer
// does not hold.
#include "preview/CaptureSource.h"

#include <cstdint>
#include <cstring>

namespace {

// Input layout: format (1 byte), width and height (2 bytes each, little-endian), row padding
// (2 bytes), then the frame's bytes. Format bit 7 takes the sizes as they stand (up to 65535)
// instead of small ones, so that the checks against claimed sizes run too.
constexpr size_t kHeaderBytes = 7;
constexpr int kSmallSide = 256;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    static const uint32_t fourccs[] = {uint32_t(preview::CaptureFourCC::YUYV), uint32_t(preview::CaptureFourCC::NV12),
                                       uint32_t(preview::CaptureFourCC::MJPEG), 0};
    preview::CaptureFormat f;
    f.fourcc = fourccs[data[0] & 3];
    const bool raw = data[0] & 0x80;
    f.width = raw ? le16(data + 1) : le16(data + 1) % kSmallSide + 1;
    f.height = raw ? le16(data + 3) : le16(data + 3) % kSmallSide + 1;
    const int padding = le16(data + 5);
    if (padding)
        f.bytesPerLine = (f.fourcc == uint32_t(preview::CaptureFourCC::YUYV) ? f.width * 2 : f.width) + padding - 1;
    // The frame in a buffer of its own size, so that reading past it is caught.
    const size_t bytes = size - kHeaderBytes;
    auto* frame = new uint8_t[bytes ? bytes : 1];
    std::memcpy(frame, data + kHeaderBytes, bytes);
    auto image = preview::convertCapturedImage(frame, bytes, f);
    delete[] frame;
    if (image && (image->width() != f.width || image->height() != f.height))
        __builtin_trap();
    return 0;
}
