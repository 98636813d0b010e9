// Working bilevel images: the caller's page copied into host memory with 1 = black and rows
// padded to whole 32-bit words, then turned into the word layout the generic coder reads.
#include "jbig2_parts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// 2^n - 1 for n = 0..32; the mask of the top k bits of a word is ~POWERS_MINUS_ONE[32 - k].
constexpr std::array<uint32_t, 33> makePowers()
{
    std::array<uint32_t, 33> p{};
    for (size_t n = 0; n < 33; ++n)
        p[n] = n == 32 ? 0xFFFFFFFFu : (uint32_t(1) << n) - 1;
    return p;
}
constexpr auto POWERS_MINUS_ONE = makePowers();
static_assert(POWERS_MINUS_ONE.size() == 33);

void clearPadding(uint32_t height, uint32_t width, uint32_t row_bytes, uint8_t* rows, bool swapped)
{
    const uint32_t k = width % 32;
    if (k == 0 || row_bytes < 4)
        return;
    const uint32_t mask = ~POWERS_MINUS_ONE[32 - k];
    const uint32_t last = (uint32_t)(((uint64_t(width) + 31) / 32 - 1) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* word = rows + size_t(y) * row_bytes + last;
        if (swapped) {
            uint32_t w;
            std::memcpy(&w, word, 4);
            w &= mask;
            std::memcpy(word, &w, 4);
        } else {
            // Byte order of the source: the top k bits are the first bytes.
            const uint32_t be = __builtin_bswap32(mask);
            uint32_t w;
            std::memcpy(&w, word, 4);
            w &= be;
            std::memcpy(word, &w, 4);
        }
    }
}

} // namespace

extern "C" {

int32_t encoder_image_create(const host_interface* host, encoder_image* image, uint32_t height, uint32_t width,
                             uint32_t bytes_per_line, uint32_t resolution, uint8_t black_is_one,
                             const uint8_t* source)
{
    image->handle = 0;
    image->pixels = nullptr;
    const uint64_t row_bytes = ((uint64_t(width) + 31) >> 3) & ~uint64_t(3);
    const uint64_t total = row_bytes * height;
    // Sizes handed to the host are 32-bit: a page beyond that cannot be held.
    if (width == 0 || height == 0 || total > 0xFFFFFFFFu || !source) {
        image->height = image->width = image->row_bytes = image->resolution = 0;
        return ZELK_JBIG2_NO_MEMORY;
    }
    image->height = height;
    image->width = width;
    image->row_bytes = uint32_t(row_bytes);
    image->resolution = resolution;
    image->handle = host->alloc(host->user, uint32_t(total));
    if (!image->handle)
        return ZELK_JBIG2_NO_MEMORY;
    image->pixels = static_cast<uint8_t*>(host->lock(host->user, image->handle));
    if (black_is_one && bytes_per_line == row_bytes) {
        std::memcpy(image->pixels, source, size_t(total));
        // Bits past the width are not the page: cleared, so that they never count as residue.
        clearPadding(height, width, image->row_bytes, image->pixels, false);
        return ZELK_JBIG2_OK;
    }
    std::memset(image->pixels, 0, size_t(total));
    const size_t n = std::min<size_t>(row_bytes, bytes_per_line);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* dst = image->pixels + size_t(y) * row_bytes;
        const uint8_t* src = source + size_t(y) * bytes_per_line;
        if (black_is_one)
            std::memcpy(dst, src, n);
        else
            for (size_t i = 0; i < n; ++i)
                dst[i] = uint8_t(~src[i]);
    }
    clearPadding(height, width, image->row_bytes, image->pixels, false);
    return ZELK_JBIG2_OK;
}

void encoder_image_destroy(const host_interface* host, encoder_image* image)
{
    if (!image->handle)
        return;
    host->free(host->user, image->handle);
    image->handle = 0;
    image->pixels = nullptr;
    image->height = image->width = image->row_bytes = image->resolution = 0;
}

void encoder_image_swap_endian_bytes_ext(uint32_t height, uint32_t width, uint32_t row_bytes, uint8_t* rows)
{
    const size_t words = size_t(row_bytes) / 4;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows + size_t(y) * row_bytes;
        for (size_t i = 0; i < words; ++i) {
            uint32_t w;
            std::memcpy(&w, row + 4 * i, 4);
            w = __builtin_bswap32(w);
            std::memcpy(row + 4 * i, &w, 4);
        }
    }
    clearPadding(height, width, row_bytes, rows, true);
}

void encoder_image_swap_endian_bytes(encoder_image* image)
{
    if (image->pixels)
        encoder_image_swap_endian_bytes_ext(image->height, image->width, image->row_bytes, image->pixels);
}

void encoder_image_do_padding_ext(uint32_t height, uint32_t width, uint32_t row_bytes, uint8_t* rows)
{
    clearPadding(height, width, row_bytes, rows, false);
}

void encoder_image_do_padding(encoder_image* image)
{
    if (image->pixels)
        encoder_image_do_padding_ext(image->height, image->width, image->row_bytes, image->pixels);
}

} // extern "C"
