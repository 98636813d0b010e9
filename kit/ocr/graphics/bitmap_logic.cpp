// Whole-bitmap logic, rectangle OR and black-pixel counts.
#include "graphics.h"

#include <bit>
#include <cstring>

namespace {

template <typename Op> int combine(uint8_t* dst, const uint8_t* src, int rows, int bpl, Op op)
{
    if (rows <= 0 || bpl <= 0)
        return 0;
    const size_t n = size_t(rows) * bpl;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) { // eight bytes at a time: bitwise logic is the same on any grouping
        uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a = op(a, b);
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < n; ++i)
        dst[i] = uint8_t(op(uint64_t(dst[i]), uint64_t(src[i])));
    return 0;
}

inline bool in_range(int rows, int bpl, int x0, int x1, int y0, int y1)
{
    const int w = 8 * bpl;
    return x0 >= 0 && x0 <= w && x1 >= 0 && x1 <= w && y0 >= 0 && y0 <= rows && y1 >= 0 && y1 <= rows;
}

} // namespace

stt_image* vek_alloc_image(boost::shared_ptr<stt_image>& out, int height, int width, int bytes_per_row,
                           int resolution)
{
    // The record keeps 16-bit sizes: larger pages are refused rather than wrapped.
    if (height < 0 || width < 0 || bytes_per_row < 0 || height > 65535 || width > 65535 || bytes_per_row > 65535)
        return nullptr;
    try {
        boost::shared_ptr<stt_image> image(new stt_image);
        image->storage.assign(size_t(height) * bytes_per_row + 4, 0); // a word of slack for word readers
        image->data = image->storage.data();
        image->height = uint16_t(height);
        image->width = uint16_t(width);
        image->bytes_per_row = uint16_t(bytes_per_row);
        image->resolution = uint16_t(resolution);
        out = image;
        return out.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int vek_gr_and(uint8_t* d, const uint8_t* s, int rows, int bpl)
{
    return combine(d, s, rows, bpl, [](uint64_t a, uint64_t b) { return a & b; });
}
int vek_gr_and_not(uint8_t* d, const uint8_t* s, int rows, int bpl)
{
    return combine(d, s, rows, bpl, [](uint64_t a, uint64_t b) { return a & ~b; });
}
int vek_gr_or(uint8_t* d, const uint8_t* s, int rows, int bpl)
{
    return combine(d, s, rows, bpl, [](uint64_t a, uint64_t b) { return a | b; });
}
int vek_gr_xor(uint8_t* d, const uint8_t* s, int rows, int bpl)
{
    return combine(d, s, rows, bpl, [](uint64_t a, uint64_t b) { return a ^ b; });
}

int vek_gr_invert(uint8_t* bitmap, int rows, int bpl)
{
    if (rows > 0 && bpl > 0)
        for (size_t i = 0, n = size_t(rows) * bpl; i < n; ++i)
            bitmap[i] = uint8_t(~bitmap[i]);
    return 0;
}

int vek_gr_or2(uint8_t* dst, const uint8_t* src, int rows, int bytes, int dst_bpl, int src_bpl)
{
    for (int y = 0; y < rows && bytes > 0; ++y)
        for (int k = 0; k < bytes; ++k)
            dst[size_t(y) * dst_bpl + k] |= src[size_t(y) * src_bpl + k];
    return 0;
}

int vek_gr_or_rect(uint8_t* dst, const uint8_t* src, int bpl, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = size_t(y) * bpl + x / 8;
            dst[i] |= uint8_t(src[i] & (0x80 >> (x % 8)));
        }
    return 0;
}

int vek_gr_or_rect2(uint8_t* dst, const uint8_t* src, int rows, int bpl, int x0, int x1, int y0, int y1)
{
    if (!in_range(rows, bpl, x0, x1, y0, y1))
        return -1;
    return vek_gr_or_rect(dst, src, bpl, x0, x1, y0, y1);
}

int vek_gr_nb_black(const uint8_t* bitmap, int rows, int bpl)
{
    if (rows <= 0 || bpl <= 0)
        return 0;
    long long n = 0;
    for (size_t i = 0, end = size_t(rows) * bpl; i < end; ++i)
        n += std::popcount(bitmap[i]);
    return int(n);
}

int vek_gr_nb_black_rect(const uint8_t* bitmap, int rows, int bpl, int x0, int x1, int y0, int y1)
{
    if (!in_range(rows, bpl, x0, x1, y0, y1))
        return -1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (bitmap[size_t(y) * bpl + x / 8] >> (7 - x % 8)) & 1;
    return n;
}

int vek_gr_test_color(int x0, int x1, int y0, int y1, const uint8_t* bitmap, int, int, int bpl, int flag)
{
    const uint8_t other = flag ? 0xFF : 0x00; // a byte that holds none of the sought colour
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = bitmap + size_t(y) * bpl;
        int x = x0;
        for (; x < x1 && (x % 8); ++x)
            if (bool((row[x / 8] >> (7 - x % 8)) & 1) != bool(flag))
                return 1;
        for (; x + 8 <= x1; x += 8)
            if (row[x / 8] != other)
                return 1;
        for (; x < x1; ++x)
            if (bool((row[x / 8] >> (7 - x % 8)) & 1) != bool(flag))
                return 1;
    }
    return 0;
}
