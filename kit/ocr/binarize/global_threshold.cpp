// One threshold for the whole page, given or chosen by Otsu's method.
#include "binarize.h"

#include "image/byte_kernels.h"


#include <cstring>

uint8_t bi_otsu_level(const uint32_t histogram[256], bool* separable)
{
    return common::otsu_level(histogram, separable);
}

namespace {

void histogram_of(const uint8_t* grey, int rows, int cols, uint32_t h[256])
{
    std::memset(h, 0, 256 * sizeof(uint32_t));
    if (rows <= 0 || cols <= 0)
        return;
    common::add_byte_histogram(grey, size_t(rows) * cols, h);
}

} // namespace

void bi_grey_otsu(const uint8_t* grey, int rows, int cols, uint8_t* threshold)
{
    *threshold = 128;
    uint32_t h[256];
    histogram_of(grey, rows, cols, h);
    *threshold = bi_otsu_level(h, nullptr);
}

void bi_grey_do_global(uint8_t threshold, const uint8_t* grey, int rows, int cols, uint8_t* bitmap)
{
    const int bpl = bi_bytes_per_line(cols);
    if (rows <= 0 || cols <= 0)
        return;
    // Black is "strictly below the limit". Otsu's level k closes the dark class (levels <= k), so
    // its limit is k + 1; a page of one level has no dark class and stays white.
    int limit = threshold;
    if (threshold == 0) {
        uint32_t h[256];
        histogram_of(grey, rows, cols, h);
        bool separable = false;
        const int k = bi_otsu_level(h, &separable);
        limit = separable ? k + 1 : 0;
    }
    if (limit == 0) {
        std::memset(bitmap, 0, size_t(rows) * bpl);
        return;
    }
    // Each row is written whole: its pixels' bytes, then the padding up to the row's length.
    const int used = (cols + 7) / 8;
    for (int y = 0; y < rows; ++y) {
        uint8_t* b = bitmap + size_t(y) * bpl;
        if (limit > 255) { // every level is below
            std::memset(b, 0xFF, size_t(cols / 8));
            if (cols % 8)
                b[cols / 8] = uint8_t(0xFF << (8 - cols % 8));
        } else {
            common::store_bits_below(grey + size_t(y) * cols, cols, uint8_t(limit), b);
        }
        std::memset(b + used, 0, size_t(bpl - used));
    }
}
