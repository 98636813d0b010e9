// Sobel cell thresholds, the enlarging global binarizer and colour dropout.
#include "biparam.h"

#include "alloc/alloc_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

void bi_line_cell(uint8_t delta1, uint8_t delta2, const uint8_t* A, const uint8_t* row, const uint8_t* B, int cols,
                  stt_gcell* cells)
{
    for (int x = 0; x < cols; ++x)
        cells[x / 4].sum_grey += row[x];
    const long long limit = (3LL * delta1 + 20) * (3LL * delta1 + 20);
    for (int x = 1; x < cols - 1; ++x) {
        const int gx = (A[x + 1] + 2 * row[x + 1] + B[x + 1]) - (A[x - 1] + 2 * row[x - 1] + B[x - 1]);
        const int gy = (A[x - 1] + 2 * A[x] + A[x + 1]) - (B[x - 1] + 2 * B[x] + B[x + 1]);
        if (1LL * gx * gx + 1LL * gy * gy < limit)
            continue;
        int mn = 255, mx = 0;
        for (const uint8_t* r : {A, row, B})
            for (int i = -1; i <= 1; ++i)
                mn = std::min<int>(mn, r[x + i]), mx = std::max<int>(mx, r[x + i]);
        if (mx - mn < delta2)
            continue;
        stt_gcell& c = cells[x / 4];
        c.sum_min += mn, c.sum_max += mx, c.sum_min_sq += mn * mn, c.sum_max_sq += mx * mx, c.edge_count += 1;
    }
}

int bi_fill_thresh(uint8_t* grid, int n, int h)
{
    if (n <= 0 || h <= 0)
        return 0;
    const size_t size = size_t(n) * h;
    if (std::none_of(grid, grid + size, [](uint8_t v) { return v > 0 && v < 255; }))
        return 0;
    std::vector<uint8_t> copy;
    try {
        copy.assign(grid, grid + size);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int y = 1; y < h - 1; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t& v = grid[size_t(y) * n + x];
            if (v)
                continue;
            for (int j = -1; j <= 1; ++j)
                for (int i = std::max(0, x - 1); i <= std::min(n - 1, x + 1); ++i)
                    v = std::max(v, copy[size_t(y + j) * n + i]);
        }
    copy.assign(grid, grid + size);
    for (auto& v : std::span(grid, size))
        if (!v)
            v = 255;
    auto at = [&](int x, int y) -> uint8_t& { return grid[size_t(y) * n + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < n; ++x) {
            if (copy[size_t(y) * n + x])
                continue;
            uint8_t& v = at(x, y);
            if (y == 0) {
                if (x > 0)
                    v = std::min(v, at(x - 1, y));
            } else if (x == 0) {
                v = std::min(v, at(x, y - 1));
            } else {
                v = std::min({v, at(x - 1, y), at(x, y - 1), at(x - 1, y - 1)});
            }
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = n - 1; x >= 0; --x) {
            if (copy[size_t(y) * n + x])
                continue;
            uint8_t& v = at(x, y);
            if (y == h - 1) {
                if (x < n - 1)
                    v = std::min(v, at(x + 1, y));
            } else if (x == n - 1) {
                v = std::min(v, at(x, y + 1));
            } else {
                v = std::min({v, at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)});
            }
        }
    return 0;
}

int bi_grey_with_sobel(uint8_t delta1, uint8_t delta2, uint8_t black1, uint8_t black2, int8_t sigma,
                       const uint8_t* grey, int rows, int cols, uint8_t* bitmap)
{
    const int bpl = bi_bytes_per_line(cols);
    if (rows <= 0 || cols <= 0)
        return 0;
    std::memset(bitmap, 0, size_t(rows) * bpl);
    if (rows < 13 || cols < 13) {
        bi_grey_do_global(0, grey, rows, cols, bitmap);
        return 0;
    }
    const int n = (cols + 3) / 4, h = (rows + 3) / 4;
    std::vector<stt_gcell> window;
    std::vector<uint8_t> edge, dark;
    try {
        window.assign(size_t(3) * n, stt_gcell{});
        edge.assign(size_t(n) * h, 0);
        dark.assign(size_t(n) * h, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    stt_gcell* cell_rows[3] = {window.data(), window.data() + n, window.data() + 2 * n};
    auto line = [&](int y) { return grey + size_t(std::clamp(y, 0, rows - 1)) * cols; };
    auto collect = [&](stt_gcell* cells, int cell_row) {
        for (int y = 4 * cell_row; y < std::min(rows, 4 * cell_row + 4); ++y)
            bi_line_cell(delta1, delta2, line(y == 0 ? 0 : y - 1), line(y), line(y + 1), cols, cells);
    };
    collect(cell_rows[0], 0);
    collect(cell_rows[1], 1);
    const double f = double(sigma) / 128.0;
    for (int j = 2; j == 2 || j < (rows - 1) / 4; ++j) {
        std::fill(cell_rows[2], cell_rows[2] + n, stt_gcell{});
        collect(cell_rows[2], j);
        const int cy = j - 1;
        for (int cx = 1; cx < n - 1; ++cx) {
            const stt_gcell& c = cell_rows[1][cx];
            const size_t at = size_t(cy) * n + cx;
            if (c.edge_count == 0) {
                if (c.sum_grey <= 16 * black1)
                    dark[at] = black1;
                continue;
            }
            long long E = 0, Smin = 0, Smax = 0, Qmin = 0, Qmax = 0, G = 0;
            for (auto* r : cell_rows)
                for (int i = cx - 1; i <= cx + 1; ++i)
                    E += r[i].edge_count, Smin += r[i].sum_min, Smax += r[i].sum_max, Qmin += r[i].sum_min_sq,
                        Qmax += r[i].sum_max_sq, G += r[i].sum_grey;
            if (E < 9)
                continue;
            const long long mid = (Smin + Smax) / (2 * E);
            const double dmin = std::sqrt(std::max(0.0, double(E * Qmin - Smin * Smin)));
            const double dmax = std::sqrt(std::max(0.0, double(E * Qmax - Smax * Smax)));
            const long long tmin = (long long)(dmin * f), tmax = (long long)(dmax * f);
            long long t = G / 16 > mid ? std::min(255LL, (Smin + Smax + tmin + tmax) / (2 * E))
                                       : std::max(0LL, (Smin + Smax - tmin - tmax) / (2 * E));
            edge[at] = dark[at] = uint8_t(std::clamp(t, 0LL, 255LL));
        }
        std::rotate(cell_rows, cell_rows + 1, cell_rows + 3);
    }
    window = {};
    if (bi_fill_thresh(edge.data(), n, h) != 0 || bi_fill_thresh(dark.data(), n, h) != 0)
        return -1;
    for (size_t i = 0; i < edge.size(); ++i)
        edge[i] = std::max({edge[i], dark[i], black2});
    for (int y = 0; y < rows; ++y) {
        const uint8_t* g = grey + size_t(y) * cols;
        const uint8_t* m = edge.data() + size_t(y / 4) * n;
        uint8_t* b = bitmap + size_t(y) * bpl;
        for (int x = 0; x < cols; ++x)
            if (g[x] < m[x / 4])
                b[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return 0;
}

int binarweb(int fixed, uint8_t threshold, int e, RowReader reader, void* context, int type, int width, int x0, int x1,
             int y0, int y1, uint8_t* bitmap)
{
    if (type < 1 || type > 3 || !reader || width <= 0 || x0 < 0 || x1 <= x0 || x1 > width || y0 < 0 || y1 <= y0)
        return -1;
    const int F = e <= 0 ? 1 : (1 << std::min(e, 8));
    const int cols = x1 - x0, rows = y1 - y0;
    const int bpp = type == 1 ? 1 : 3;
    const uint64_t size = uint64_t(F) * F * rows * cols;
    auto* pic = static_cast<uint8_t*>(malloc_with_hook(size));
    auto* raw = static_cast<uint8_t*>(malloc_with_hook(uint64_t(bpp) * width));
    if (!pic || !raw) {
        free_with_hook(pic);
        free_with_hook(raw);
        return -1;
    }
    for (int y = 0; y < y1; ++y) {
        reader(context, y == 0 ? 0 : 1, raw);
        if (y < y0)
            continue;
        uint8_t* out = pic + size_t(y - y0) * cols;
        for (int k = 0; k < cols; ++k) {
            const uint8_t* p = raw + size_t(bpp) * (x0 + k);
            out[k] = type == 1   ? p[0]
                     : type == 2 ? uint8_t((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000)
                                 : uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        }
    }
    // Doubling in place, from the last row up: source row i becomes row 2i at stride 2c.
    int r = rows, c = cols;
    for (int step = 0; step < e; ++step) {
        const int c2 = 2 * c;
        for (int i = r - 1; i >= 0; --i) {
            const uint8_t* s = pic + size_t(i) * c;
            uint8_t* d = pic + size_t(2 * i) * c2;
            for (int k = c - 1; k >= 0; --k) {
                const uint8_t pk = s[k], pprev = k ? s[k - 1] : s[0];
                d[2 * k + 1] = pk;
                d[2 * k] = k ? uint8_t((pprev + pk) >> 1) : pk;
            }
        }
        for (int i = 0; i + 1 < r; ++i) {
            uint8_t* mid = pic + size_t(2 * i + 1) * c2;
            const uint8_t* a = mid - c2;
            const uint8_t* b = mid + c2;
            for (int k = 0; k < c2; ++k)
                mid[k] = uint8_t((a[k] + b[k]) >> 1);
        }
        std::memcpy(pic + size_t(2 * r - 1) * c2, pic + size_t(2 * r - 2) * c2, size_t(c2));
        r *= 2, c = c2;
    }
    int t = threshold;
    bool inverted = false;
    if (!fixed) {
        uint32_t hist[256] = {};
        for (size_t i = 0, n = size_t(r) * c; i < n; ++i)
            ++hist[pic[i]];
        bool separable = false;
        const int k = bi_otsu_level(hist, &separable);
        // As in the global threshold: the dark class is levels <= k, so the limit is k + 1; a
        // one-level picture has no dark class and stays white.
        t = separable ? k + 1 : 0;
        uint64_t dark = 0;
        for (int level = 0; level < t; ++level)
            dark += hist[level];
        inverted = separable && 2 * dark > uint64_t(r) * c;
    }
    const int bpl = bi_bytes_per_line(c);
    std::memset(bitmap, 0, size_t(r) * bpl);
    for (int y = 0; y < r; ++y)
        for (int x = 0; x < c; ++x) {
            const uint8_t g = pic[size_t(y) * c + x];
            if (inverted ? g >= t : g < t)
                bitmap[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    free_with_hook(pic);
    free_with_hook(raw);
    return 0;
}

int bi_dropout(DropoutTest test, void* test_context, RowReader reader, void* context, int width, int x0, int x1, int y0,
               int y1, uint8_t* bitmap)
{
    if (width <= 0 || x0 < 0 || x1 < 0 || y0 < 0 || y1 < 0 || x1 <= x0 || y0 >= y1 || x1 > width || !test || !reader)
        return -1;
    auto* raw = static_cast<uint8_t*>(malloc_with_hook(uint64_t(3) * width));
    if (!raw)
        return -1;
    reader(context, 0, raw);
    for (int i = 0; i < y0; ++i)
        reader(context, 1, raw);
    const int bpl = bi_bytes_per_line(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        if (y > y0)
            reader(context, 1, raw);
        uint8_t* row = bitmap + size_t(y - y0) * bpl;
        for (int x = 0; x < x1 - x0; ++x) {
            const uint8_t m = uint8_t(0x80 >> (x & 7));
            if (!(row[x >> 3] & m))
                continue;
            uint8_t colour[3];
            std::memcpy(colour, raw + 3 * size_t(x0 + x), 3);
            if (test(test_context, colour) == 1)
                row[x >> 3] &= uint8_t(~m);
        }
    }
    free_with_hook(raw);
    return 0;
}
