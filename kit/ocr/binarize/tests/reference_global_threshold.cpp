// The global threshold as first written: a plain histogram and one pixel at a time.
#include "reference_binarize.h"

#include <cstring>

namespace reference {


uint8_t bi_otsu_level(const uint32_t histogram[256], bool* separable)
{
    double n = 0, sum = 0;
    for (int k = 0; k < 256; ++k) {
        n += histogram[k];
        sum += double(k) * histogram[k];
    }
    const double mean = n > 0 ? sum / n : 0;
    double w0 = 0, s0 = 0, best = 0;
    int level = 0;
    for (int k = 0; k < 256; ++k) {
        w0 += histogram[k];
        s0 += double(k) * histogram[k];
        const double w1 = n - w0, s1 = sum - s0;
        const double m0 = w0 > 0 ? s0 / w0 : 0, m1 = w1 > 0 ? s1 / w1 : 0;
        const double v = w0 * (m0 - mean) * (m0 - mean) + w1 * (m1 - mean) * (m1 - mean);
        if (v > best) {
            best = v;
            level = k;
        }
    }
    if (separable)
        *separable = best > 0;
    return uint8_t(level);
}

namespace {

void histogram_of(const uint8_t* grey, int rows, int cols, uint32_t h[256])
{
    std::memset(h, 0, 256 * sizeof(uint32_t));
    if (rows <= 0 || cols <= 0)
        return;
    for (size_t i = 0, n = size_t(rows) * cols; i < n; ++i)
        ++h[grey[i]];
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
    std::memset(bitmap, 0, size_t(rows) * bpl);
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
    for (int y = 0; y < rows; ++y) {
        const uint8_t* g = grey + size_t(y) * cols;
        uint8_t* b = bitmap + size_t(y) * bpl;
        for (int x = 0; x < cols; ++x)
            if (g[x] < limit)
                b[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

} // namespace reference
