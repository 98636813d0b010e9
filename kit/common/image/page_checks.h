// The checks a pre-processing entry makes on its caller's page geometry before it touches a byte:
// the pre-processing module's exports and the classic side's own table of the same functions
// make the same ones. Every size stays far from any integer overflow.
//
// 1-bit rows: bit 7 of a row's first byte is its leftmost pixel. Grey: one byte a pixel. Colour:
// three bytes a pixel. Rows start every `line_bytes` bytes.
#pragma once

#include <cstdint>

namespace common {

// A page is at most this many pixels or bytes in any dimension, and at most this many bytes in all.
constexpr int64_t kPageMaxSide = 1 << 20;
constexpr int64_t kPageMaxBytes = int64_t(1) << 34;

// Bytes of a 1-bit row padded to whole 32-bit words, as skew, rotation and scaling need.
inline int64_t padded_line_bytes(int64_t width) { return (width + 31) / 32 * 4; }
// Bytes of a 1-bit row without padding.
inline int64_t packed_line_bytes(int64_t width) { return (width + 7) / 8; }

// A page of `height` rows of `line_bytes` bytes holding `row_bytes` bytes of pixels each: true
// when every size is in range and the rows hold the pixels.
inline bool page_fits(int64_t height, int64_t row_bytes, int64_t line_bytes)
{
    return height >= 0 && row_bytes >= 0 && line_bytes >= row_bytes && height <= kPageMaxSide
        && line_bytes <= kPageMaxSide * 4 && height * line_bytes <= kPageMaxBytes;
}
inline bool bitonal_fits(int64_t height, int64_t width, int64_t line_bytes)
{
    return width >= 0 && width <= kPageMaxSide && page_fits(height, packed_line_bytes(width), line_bytes);
}
inline bool padded_bitonal_fits(int64_t height, int64_t width, int64_t line_bytes)
{
    return width >= 0 && width <= kPageMaxSide && page_fits(height, padded_line_bytes(width), line_bytes);
}
inline bool pixels_fit(int64_t height, int64_t width, int64_t bytes_per_pixel, int64_t line_bytes)
{
    return width >= 0 && width <= kPageMaxSide && page_fits(height, width * bytes_per_pixel, line_bytes);
}

// A zone [x0, x1) x [y0, y1) of an image `width` pixels wide with rows a page can hold.
inline bool zone_fits(int width, int x0, int x1, int y0, int y1)
{
    return width > 0 && width <= kPageMaxSide && x0 >= 0 && x0 < x1 && x1 <= width && y0 >= 0 && y0 < y1
        && y1 <= kPageMaxSide;
}

// A 1-bit page the despeckle takes: it describes the page with a 16-bit image record.
inline bool despeckle_page_fits(const uint8_t* bitmap, int height, int width, int line_bytes)
{
    constexpr int64_t RECORD_LIMIT = 65535;
    return bitmap && height <= RECORD_LIMIT && width <= RECORD_LIMIT && line_bytes <= RECORD_LIMIT
        && bitonal_fits(height, width, line_bytes);
}

// A source and a destination page of a scaling, both of the pixel kind.
enum class ScaledPixels { Grey, Rgb, Bitonal };
inline bool scaling_fits(ScaledPixels kind, const uint8_t* src, int src_h, int src_w, int src_bpl, const uint8_t* dst,
    int dst_h, int dst_w, int dst_bpl)
{
    if (!src || !dst || src_h <= 0 || src_w <= 0 || dst_h <= 0 || dst_w <= 0)
        return false;
    switch (kind) {
    case ScaledPixels::Grey:
        return pixels_fit(src_h, src_w, 1, src_bpl) && pixels_fit(dst_h, dst_w, 1, dst_bpl);
    case ScaledPixels::Rgb:
        return pixels_fit(src_h, src_w, 3, src_bpl) && pixels_fit(dst_h, dst_w, 3, dst_bpl);
    case ScaledPixels::Bitonal:
        return padded_bitonal_fits(src_h, src_w, src_bpl) && padded_bitonal_fits(dst_h, dst_w, dst_bpl);
    }
    return false;
}

} // namespace common
