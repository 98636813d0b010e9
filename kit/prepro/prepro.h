// What every source of the pre-processing module shares: the export marker, the status codes,
// the line lengths of the pixel layouts, the checks an export makes on the caller's geometry
// before it touches a byte, and the guard that keeps exceptions inside the module.
//
// 1-bit rows: bit 7 of a row's first byte is its leftmost pixel, 1 black. Grey: one byte a
// pixel, 0 black. Colour: three (or four) bytes a pixel. Rows start every `line bytes` bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#define QUNE_EXPORT extern "C" __attribute__((visibility("default")))

class VekError;

namespace prepro {

// Status codes of the exports.
constexpr int kDone = 0;
constexpr int kRefused = -1;  // an argument out of range, an allocation failure, a failed step
constexpr int kTooSmall = -2; // the 1-bit skew correction: a line length or size too small

// How the module reports through an error context.
constexpr int kErrorOwner = 0x1AA0; // 6816
constexpr int kErrorSeverity = 192;
constexpr int kNoMemoryNumber = 16;
constexpr int kRunListNumber = 34;
constexpr const char* kNoMemoryText = "Cannot allocate memory.";

// A page the module works on is at most this many pixels or bytes in any dimension, and at most
// this many bytes in all: sizes a caller can hold, and far from any integer overflow.
constexpr int64_t kMaxSide = 1 << 20;
constexpr int64_t kMaxBytes = int64_t(1) << 34;

// Worker threads a `_with_threads` call may start: the caller's count is bounded by this.
constexpr int kMaxWorkers = 64;

// Skew values are tangents times this denominator.
constexpr int kSkewDenominator = 512;

// Bytes of a 1-bit row padded to whole 32-bit words, as skew, rotation and scaling need.
inline int64_t padded_line_bytes(int64_t width) { return (width + 31) / 32 * 4; }
// Bytes of a 1-bit row without padding.
inline int64_t packed_line_bytes(int64_t width) { return (width + 7) / 8; }

// A page of `height` rows of `line_bytes` bytes holding `row_bytes` bytes of pixels each: true
// when every size is in range and the rows hold the pixels.
inline bool page_fits(int64_t height, int64_t row_bytes, int64_t line_bytes)
{
    return height >= 0 && row_bytes >= 0 && line_bytes >= row_bytes && height <= kMaxSide && line_bytes <= kMaxSide * 4 &&
           height * line_bytes <= kMaxBytes;
}
inline bool bitonal_fits(int64_t height, int64_t width, int64_t line_bytes)
{
    return width >= 0 && width <= kMaxSide && page_fits(height, packed_line_bytes(width), line_bytes);
}
inline bool padded_bitonal_fits(int64_t height, int64_t width, int64_t line_bytes)
{
    return width >= 0 && width <= kMaxSide && page_fits(height, padded_line_bytes(width), line_bytes);
}
inline bool pixels_fit(int64_t height, int64_t width, int64_t bytes_per_pixel, int64_t line_bytes)
{
    return width >= 0 && width <= kMaxSide && page_fits(height, width * bytes_per_pixel, line_bytes);
}

// Runs `body` and turns any exception (an allocation failure through the hooks) into `failed`.
template <typename Body>
auto guarded(auto failed, Body&& body) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

// errorpath of the module: (code, severity, number) with the module's default text through the
// context's logger; 0 without a context.
int errorpath(const VekError* error, int code, int severity, int number);
// The allocation-failure report of a list that cannot grow, straight to the logger.
int no_memory(const VekError* error, int number);

// Debug writer of an R G B picture as binary PPM; 0, or -1 when the file cannot be written.
int ppm_out(const char* path, const uint8_t* pixels, int width, int height, int resolution);

// The median of nine bytes by the 19-exchange sorting network; the bytes end partly sorted.
uint8_t median9(uint8_t* p);

} // namespace prepro
