// Colour to grey: luma in 16-bit fixed point, a clamp that keeps bright saturated colours from
// vanishing into white, and smoothing when the page shows strong edges.
#include "binarize.h"

#include "alloc/alloc_hooks.h"
#include "parallel.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

constexpr int BYTES_PER_PIXEL[3] = {1, 3, 3};

inline uint8_t luma(int r, int g, int b) { return uint8_t((19595 * r + 38470 * g + 7471 * b) >> 16); }

inline bool saturated(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) >= 85; }

void convert_row(int type, int x0, int x1, uint8_t* row)
{
    const int cols = x1 - x0;
    if (type == 1) {
        if (x0 > 0)
            std::memmove(row, row + x0, size_t(cols));
        return;
    }
    for (int k = 0; k < cols; ++k) {
        const uint8_t* p = row + 3 * size_t(x0 + k);
        row[k] = type == 2 ? luma(p[2], p[1], p[0]) : luma(p[0], p[1], p[2]);
    }
}

} // namespace

int get_line0(RowReader reader, void* context, int type, int x0, int x1, uint8_t* row)
{
    if (const int status = reader(context, 0, row); status != 0)
        return status;
    convert_row(type, x0, x1, row);
    return 0;
}

int get_line(RowReader reader, void* context, int type, int x0, int x1, uint8_t* row)
{
    if (const int status = reader(context, 1, row); status != 0)
        return status;
    convert_row(type, x0, x1, row);
    return 0;
}

int bi_color2grey_satur(RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1,
                        uint8_t* grey)
{
    if (type == 1)
        return 0;
    if (type != 2 && type != 3)
        return -1;
    uint8_t* raw = static_cast<uint8_t*>(malloc_with_hook(uint64_t(3) * width));
    if (!raw)
        return -1;
    const int cols = x1 - x0;
    for (int y = 0; y < y1; ++y) {
        if (reader(context, y == 0 ? 0 : 1, raw) != 0) {
            free_with_hook(raw);
            return -1;
        }
        if (y < y0)
            continue;
        uint8_t* g = grey + size_t(y - y0) * cols;
        for (int k = 0; k < cols; ++k) {
            if (g[k] < 201)
                continue;
            const uint8_t* p = raw + 3 * size_t(x0 + k);
            if (saturated(p[0], p[1], p[2]))
                g[k] = 200;
        }
    }
    free_with_hook(raw);
    return 0;
}

void bi_color2grey_and_saturation_fast(const uint8_t* src, int width, int cols, int rows, uint8_t* dst, int x0,
                                       int x1)
{
    (void)x1;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + size_t(y) * 3 * width + 3 * size_t(x0);
        uint8_t* d = dst + size_t(y) * cols;
        for (int k = 0; k < cols; ++k, s += 3) {
            uint8_t g = luma(s[0], s[1], s[2]);
            d[k] = (g > 200 && saturated(s[0], s[1], s[2])) ? 200 : g;
        }
    }
}

int vek_bi_color2grey(uint8_t smooth, RowReader reader, void* context, const stt_imagec* image, int type, int width,
                      int resolution, int x0, int x1, int y0, int y1, uint8_t** out, int nb_threads,
                      bool undithering)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (width <= 0 || x0 < 0 || x1 < 0 || y0 < 0 || y1 < 0 || x1 <= x0 || y1 <= y0 || type < 1 || type > 3)
        return -1;
    // A window beyond the page would make the reader write past its row.
    if (x1 > width)
        return -1;
    const int cols = x1 - x0, rows = y1 - y0;
    const int bpp = BYTES_PER_PIXEL[type - 1];
    uint8_t* grey = static_cast<uint8_t*>(malloc_with_hook(uint64_t(rows) * cols + uint64_t(bpp) * width));
    if (!grey)
        return -1;

    if (type == 3 && nb_threads >= 2) {
        if (!image || !image->pixels) {
            free_with_hook(grey);
            return -1;
        }
        try {
            binarize::parallel_ranges(nb_threads, rows, [&](int a, int b) {
                bi_color2grey_and_saturation_fast(image->pixels + size_t(y0 + a) * 3 * width, width, cols, b - a,
                                                  grey + size_t(a) * cols, x0, x1);
            });
        } catch (const std::exception&) {
            free_with_hook(grey);
            return -1;
        }
    } else {
        if (!reader) {
            free_with_hook(grey);
            return -1;
        }
        // Rows above the window are read into the first output row and overwritten later. A row
        // the reader could not give ends the conversion: the page is not read from what it left.
        for (int y = 0; y < y1; ++y) {
            uint8_t* row = grey + size_t(std::max(0, y - y0)) * cols;
            if ((y == 0 ? get_line0 : get_line)(reader, context, type, x0, x1, row) != 0) {
                free_with_hook(grey);
                return -1;
            }
        }
        if (type != 1 && bi_color2grey_satur(reader, context, type, width, x0, x1, y0, y1, grey) != 0) {
            free_with_hook(grey);
            return -1;
        }
    }

    if (smooth == 0 || cols < 2 || rows < 2 || bi_deltamax_return_when_greater_than(grey, rows, cols, 112) <= 112) {
        *out = grey;
        return 0;
    }
    if (undithering) {
        uint8_t* result = static_cast<uint8_t*>(malloc_with_hook(uint64_t(rows) * cols));
        if (!result) {
            free_with_hook(grey);
            return -1;
        }
        try {
            bi_selective_smooth(std::max(1, 252 - int(smooth)), grey, rows, cols, resolution, result);
            std::memcpy(grey, result, size_t(rows) * cols);
        } catch (...) {
            // The image library throws its failures as texts; the page stays unsmoothed here.
            free_with_hook(result);
            free_with_hook(grey);
            return -1;
        }
        free_with_hook(result);
    }
    // Smoothed where it lies: a second page's room at the page's largest was the peak of a run.
    if (bi_smooth_in_place(256 - smooth, grey, rows, cols) != 0) {
        free_with_hook(grey);
        return -1;
    }
    *out = grey;
    return 0;
}
