// Quarter and half turns of 1-bit pages by 32 x 32 bit-block transposition, and of whole-byte
// pixel images.
#include "graphics.h"

#include "image/byte_kernels.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

inline uint32_t load_be(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline void store_be(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Half turn of rows of `bpl` bytes holding `width` pixels each, from src into dst.
void half_turn(const uint8_t* src, int width, int height, int bpl, uint8_t* dst)
{
    const size_t n = size_t(height) * bpl;
    for (size_t i = 0; i < n; ++i)
        dst[n - 1 - i] = common::reversed_bits[src[i]];
    const int p = bpl * 8 - width;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * bpl;
        if (p >= 8) {
            std::memmove(row, row + p / 8, size_t(bpl - p / 8));
            std::memset(row + bpl - p / 8, 0, size_t(p / 8));
        }
        const int s = p % 8;
        if (s)
            for (int k = 0; k < bpl; ++k)
                row[k] = uint8_t(row[k] << s | (k + 1 < bpl ? row[k + 1] >> (8 - s) : 0));
    }
}

} // namespace

// The pixel in column x of source word y lands in column y of target word 31 - x.
void rotata_block(const uint32_t* source, uint32_t* target)
{
    for (int i = 0; i < 32; ++i)
        target[i] = 0;
    for (int y = 0; y < 32; ++y) {
        uint32_t w = source[y];
        while (w) {
            const int x = __builtin_clz(w); // column 0 is the most significant bit
            w &= ~(0x80000000u >> x);
            target[31 - x] |= 0x80000000u >> y;
        }
    }
}

int rotate_270(const uint8_t* src, int width, int height, int bpl, uint8_t* dst, int dst_size, int* out_bpl)
{
    if (bpl <= 0 || bpl % 4 != 0 || width < 0 || height < 0 || width > bpl * 8)
        return -1;
    const int blocks_down = (height + 31) / 32, words = bpl / 4;
    if (int64_t(dst_size) < int64_t(bpl) * 32 * blocks_down)
        return -1;
    const int obpl = 4 * blocks_down;
    std::memset(dst, 0, size_t(bpl) * 32 * blocks_down);
    uint32_t in[32], out[32];
    for (int r = 0; r < blocks_down; ++r)
        for (int j = 0; j < words; ++j) {
            for (int i = 0; i < 32; ++i) {
                const int y = 32 * r + i;
                in[i] = y < height ? load_be(src + size_t(y) * bpl + 4 * j) : 0;
            }
            rotata_block(in, out);
            const int first = 32 * (words - 1 - j);
            for (int i = 0; i < 32; ++i)
                store_be(dst + size_t(first + i) * obpl + 4 * r, out[i]);
        }
    // The first rows hold the padding columns of the source: move the image up.
    const int pad = bpl * 8 - width;
    if (pad > 0)
        std::memmove(dst, dst + size_t(pad) * obpl, size_t(width) * obpl);
    *out_bpl = obpl;
    return 0;
}

int rotate_180(const uint8_t* src, int width, int height, int bpl, uint8_t* dst, int dst_size, int* out_bpl)
{
    if (bpl <= 0 || bpl % 4 != 0 || width < 0 || height < 0 || width > bpl * 8 || int64_t(dst_size) < int64_t(bpl) * height)
        return -1;
    half_turn(src, width, height, bpl, dst);
    *out_bpl = bpl;
    return 0;
}

int rotate_090(const uint8_t* src, int width, int height, int bpl, uint8_t* dst, int dst_size, int* out_bpl)
{
    int obpl = 0;
    if (rotate_270(src, width, height, bpl, dst, dst_size, &obpl) != 0)
        return -1;
    std::vector<uint8_t> turned(dst, dst + size_t(width) * obpl);
    half_turn(turned.data(), height, width, obpl, dst);
    *out_bpl = obpl;
    return 0;
}

int rotate_bitmap(int orientation, const uint8_t* src, int height, int width, int bpl, uint8_t* dst, int dst_size,
                  int* out_bpl)
{
    switch (orientation) {
    case 1: return rotate_270(src, width, height, bpl, dst, dst_size, out_bpl);
    case 2: return rotate_180(src, width, height, bpl, dst, dst_size, out_bpl);
    case 3: return rotate_090(src, width, height, bpl, dst, dst_size, out_bpl);
    default: return 0;
    }
}

int rotate_color_image(int orientation, int bpp, const uint8_t* src, int H, int W, uint8_t* dst, int* out_height,
                       int* out_width)
{
    if (orientation < 1 || orientation > 3 || bpp <= 0 || H < 0 || W < 0)
        return -1;
    const int ow = orientation == 2 ? W : H, oh = orientation == 2 ? H : W;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int tx, ty;
            if (orientation == 1)
                tx = y, ty = W - 1 - x;
            else if (orientation == 2)
                tx = W - 1 - x, ty = H - 1 - y;
            else
                tx = H - 1 - y, ty = x;
            std::memcpy(dst + (size_t(ty) * ow + tx) * bpp, src + (size_t(y) * W + x) * bpp, size_t(bpp));
        }
    *out_height = oh;
    *out_width = ow;
    return 0;
}
