// The edge detector as first written: page-sized gradient buffers and one pixel at a time.
#include "reference_binarize.h"

#include "alloc/alloc_hooks.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace reference {

namespace binarize {
using ::binarize::parallel_ranges;
} // namespace binarize

namespace {

constexpr int MAX_SQUARE = 2 * 127 * 127; // dx and dy are clamped to -127 .. 127

const std::array<uint8_t, 32768>& sqrt_table()
{
    static const auto table = [] {
        std::array<uint8_t, 32768> t{};
        for (int i = 0; i < 32768; ++i)
            t[i] = uint8_t(std::min(255L, std::lround(std::sqrt(double(i)))));
        return t;
    }();
    return table;
}

inline int clamp127(int v) { return std::clamp(v, -127, 127); }

struct Gradient {
    int8_t dx, dy;
};

Gradient gradient_at(const uint8_t* g, int H, int W, int x, int y)
{
    auto p = [&](int xx, int yy) { return int(g[size_t(yy) * W + xx]); };
    const bool top = y == 0, bottom = y == H - 1, left = x == 0, right = x == W - 1;
    int dx, dy;
    if ((top || bottom) && (left || right)) {
        const int xa = left ? 0 : W - 2, ya = top ? 0 : H - 2;
        dx = ((p(xa + 1, ya) + p(xa + 1, ya + 1)) - (p(xa, ya) + p(xa, ya + 1))) / 2;
        dy = ((p(xa, ya + 1) + p(xa + 1, ya + 1)) - (p(xa, ya) + p(xa + 1, ya))) / 2;
    } else if (top || bottom) {
        const int ya = top ? 0 : H - 2; // the row pair, upper first
        const int r = top ? 0 : H - 1, r2 = top ? 1 : H - 2;
        dx = ((p(x + 1, r) + p(x + 1, r2)) - (p(x - 1, r) + p(x - 1, r2))) / 2;
        dy = ((p(x - 1, ya + 1) + 2 * p(x, ya + 1) + p(x + 1, ya + 1)) - (p(x - 1, ya) + 2 * p(x, ya) + p(x + 1, ya))) /
             4;
    } else if (left || right) {
        const int xa = left ? 0 : W - 2;
        const int c = left ? 0 : W - 1, c2 = left ? 1 : W - 2;
        dx = ((p(xa + 1, y - 1) + 2 * p(xa + 1, y) + p(xa + 1, y + 1)) - (p(xa, y - 1) + 2 * p(xa, y) + p(xa, y + 1))) /
             4;
        dy = ((p(c, y + 1) + p(c2, y + 1)) - (p(c, y - 1) + p(c2, y - 1))) / 2;
    } else {
        dx = ((p(x + 1, y - 1) + 2 * p(x + 1, y) + p(x + 1, y + 1)) - (p(x - 1, y - 1) + 2 * p(x - 1, y) + p(x - 1, y + 1))) /
             4;
        dy = ((p(x - 1, y + 1) + 2 * p(x, y + 1) + p(x + 1, y + 1)) - (p(x - 1, y - 1) + 2 * p(x, y - 1) + p(x + 1, y - 1))) /
             4;
    }
    return {int8_t(clamp127(dx)), int8_t(clamp127(dy))};
}

void gradient_rows(const uint8_t* g, int H, int W, int y0, int y1, int8_t* dx, int8_t* dy)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < W; ++x) {
            auto d = gradient_at(g, H, W, x, y);
            dx[size_t(y) * W + x] = d.dx;
            dy[size_t(y) * W + x] = d.dy;
        }
}

void magnitude_rows(int W, int y0, int y1, const int8_t* dx, const int8_t* dy, double factor, uint8_t* mag)
{
    const auto& table = sqrt_table();
    for (size_t i = size_t(y0) * W, end = size_t(y1) * W; i < end; ++i) {
        int s = dx[i] * dx[i] + dy[i] * dy[i];
        mag[i] = uint8_t(std::min(255.0, std::trunc(table[std::min(s, MAX_SQUARE)] * factor)));
    }
}

// Suppression of rows [y0, y1) within 1 .. H - 3; returns the candidates marked.
int suppress_rows(int H, int W, int y0, int y1, const int8_t* DX, const int8_t* DY, const uint8_t* M,
                  int threshold, uint8_t* edges)
{
    int count = 0;
    y0 = std::max(y0, 1);
    y1 = std::min(y1, H - 2);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* Cr = M + size_t(y) * W;
        const uint8_t* Ar = Cr - W;
        const uint8_t* Br = Cr + W;
        uint8_t* e = edges + size_t(y) * W;
        std::memset(e + 1, 0, size_t(W - 3));
        for (int x = 1; x < W - 2; ++x) {
            const int m = Cr[x];
            if (m == 0 || m < threshold)
                continue;
            const int64_t gx = DX[size_t(y) * W + x], gy = DY[size_t(y) * W + x];
            const int64_t xp = -(gx * 65536 / m), yp = gy * 65536 / m;
            const int64_t c = m;
            auto C = [&](int i) { return int64_t(Cr[i]); };
            auto A = [&](int i) { return int64_t(Ar[i]); };
            auto B = [&](int i) { return int64_t(Br[i]); };
            int64_t mag1, mag2;
            if (gx >= 0) {
                if (gy >= 0) {
                    if (gx >= gy) {
                        mag1 = (c - C(x - 1)) * xp + (A(x - 1) - C(x - 1)) * yp;
                        mag2 = (c - C(x + 1)) * xp + (B(x + 1) - C(x + 1)) * yp;
                    } else {
                        mag1 = (A(x) - A(x - 1)) * xp + (A(x) - c) * yp;
                        mag2 = (B(x) - B(x + 1)) * xp + (B(x) - c) * yp;
                    }
                } else if (gx >= -gy) {
                    mag1 = (c - C(x - 1)) * xp + (C(x - 1) - B(x - 1)) * yp;
                    mag2 = (c - C(x + 1)) * xp + (C(x + 1) - A(x + 1)) * yp;
                } else {
                    mag1 = (B(x) - B(x - 1)) * xp + (c - B(x)) * yp;
                    mag2 = (A(x) - A(x + 1)) * xp + (c - A(x)) * yp;
                }
            } else if (gy >= 0) {
                if (-gx >= gy) {
                    mag1 = (C(x + 1) - c) * xp + (A(x + 1) - C(x + 1)) * yp;
                    mag2 = (C(x - 1) - c) * xp + (B(x - 1) - C(x - 1)) * yp;
                } else {
                    mag1 = (A(x + 1) - A(x)) * xp + (A(x) - c) * yp;
                    mag2 = (B(x - 1) - B(x)) * xp + (B(x) - c) * yp;
                }
            } else if (-gx > -gy) {
                mag1 = (C(x + 1) - c) * xp + (C(x + 1) - B(x + 1)) * yp;
                mag2 = (C(x - 1) - c) * xp + (C(x - 1) - A(x - 1)) * yp;
            } else {
                mag1 = (B(x + 1) - B(x)) * xp + (c - B(x)) * yp;
                mag2 = (A(x - 1) - A(x)) * xp + (c - A(x)) * yp;
            }
            if (mag1 <= 0 && mag2 < 0) {
                e[x] = 128;
                ++count;
            }
        }
    }
    return count;
}

void follow_edges_at(int depth, uint8_t* edge, const uint8_t* magnitude, int low, int width)
{
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t order[7] = {-1, -w - 1, -w, -w + 1, 1, w + 1, w};
    for (;;) {
        if (depth > 64)
            return;
        for (auto o : order)
            if (edge[o] == 128 && magnitude[o] > low) {
                edge[o] = 255;
                follow_edges_at(depth + 1, edge + o, magnitude + o, low, width);
            }
        const std::ptrdiff_t ll = w - 1;
        if (!(edge[ll] == 128 && magnitude[ll] > low))
            return;
        edge[ll] = 255;
        edge += ll;
        magnitude += ll;
        ++depth;
    }
}

} // namespace

void GaussianBlur_kernel3(const uint8_t* src, int height, int width, uint8_t* dst)
{
    const int H = height, W = width;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int sides = 0, diagonals = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    if ((i == 0 && j == 0) || x + i < 0 || x + i >= W || y + j < 0 || y + j >= H)
                        continue;
                    int v = src[size_t(y + j) * W + x + i];
                    (i == 0 || j == 0 ? sides : diagonals) += v;
                }
            const int borders = (x == 0 || x == W - 1) + (y == 0 || y == H - 1);
            double wc = 0.25, ws = 0.125, wd = 0.0625;
            if (borders == 1)
                wc = 0.333, ws = 0.167, wd = 0.083;
            else if (borders == 2)
                wc = 0.444, ws = 0.222, wd = 0.111;
            const int c = src[size_t(y) * W + x];
            double v = diagonals * wd + (sides * ws + c * wc);
            dst[size_t(y) * W + x] = uint8_t(std::clamp(std::trunc(v), 0.0, 255.0));
        }
}

namespace binarize {

int magnitude_and_non_max_threads(const uint8_t* grey, int H, int W, uint8_t* mag, int threshold, uint8_t* edges,
                                  int* count, double& factor, uint8_t mode, int threads)
{
    std::unique_ptr<int8_t[]> dx, dy;
    try {
        dx.reset(new int8_t[size_t(H) * W]);
        dy.reset(new int8_t[size_t(H) * W]);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    parallel_ranges(threads, H, [&](int a, int b) {
        gradient_rows(grey, H, W, a, b, dx.get(), dy.get());
        magnitude_rows(W, a, b, dx.get(), dy.get(), factor, mag);
    });
    auto suppress = [&] {
        if (W < 4 || H < 4)
            return;
        std::atomic<int> total{0};
        parallel_ranges(threads, H - 3, [&](int a, int b) { // rows 1 .. H - 3
            total += suppress_rows(H, W, a + 1, b + 1, dx.get(), dy.get(), mag, threshold, edges);
        });
        *count += total;
    };
    suppress();
    if (mode == 1 || mode == 2) {
        const int g = *std::max_element(mag, mag + size_t(H) * W);
        factor = g == 0 ? 4.0 : std::min(4.0, 181.0 / g);
        if (mode == 1) {
            *count = 0;
            for (int y = 1; y < H - 2; ++y) // rows the suppression may have written
                std::memset(edges + size_t(y) * W + 1, 255, size_t(std::max(0, W - 3)));
            parallel_ranges(threads, H, [&](int a, int b) { magnitude_rows(W, a, b, dx.get(), dy.get(), factor, mag); });
            suppress();
        }
    }
    return 0;
}

int canny_threads(const uint8_t* grey, int height, int width, CannyParams& params, uint8_t* edges, int* count,
                  int threads)
{
    if (height < 2 || width < 2)
        return -1;
    std::unique_ptr<uint8_t[]> smoothed;
    uint8_t* magnitudes = nullptr;
    try {
        if (params.internal_gaussian_smoothing) {
            smoothed.reset(new uint8_t[size_t(height) * width]);
            GaussianBlur_kernel3(grey, height, width, smoothed.get());
            grey = smoothed.get();
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    magnitudes = static_cast<uint8_t*>(malloc_with_hook(uint64_t(height) * width));
    if (!magnitudes)
        return -1;
    std::memset(edges, 255, size_t(height) * width);
    *count = 0;
    double factor = 1.0;
    const uint8_t mode = (params.normalize_magnitude == 1 || params.normalize_magnitude == 2) ? params.normalize_magnitude : 0;
    const int candidate = mode == 2 ? params.delta2 >> 1 : params.delta2;
    if (magnitude_and_non_max_threads(grey, height, width, magnitudes, candidate, edges, count, factor, mode, threads) !=
        0) {
        free_with_hook(magnitudes);
        return -1;
    }
    if (mode == 2) {
        params.delta2 = uint8_t(std::trunc(params.delta2 / factor));
        params.delta1 = uint8_t(std::trunc(params.delta1 / factor));
    }
    apply_hysteresis(magnitudes, edges, height, width, params.delta2, params.delta1);
    free_with_hook(magnitudes);
    return 0;
}

} // namespace binarize

int magnitude_and_non_max(const uint8_t* grey, int height, int width, uint8_t* magnitudes, int candidate_threshold,
                          uint8_t* edges, int* count, double& factor, uint8_t mode, const std::filesystem::path&)
{
    return binarize::magnitude_and_non_max_threads(grey, height, width, magnitudes, candidate_threshold, edges, count,
                                                   factor, mode, 1);
}

int canny(const uint8_t* grey, int height, int width, CannyParams& params, uint8_t* edges, int* count,
          const std::filesystem::path&)
{
    return binarize::canny_threads(grey, height, width, params, edges, count, 1);
}

void apply_hysteresis(const uint8_t* magnitudes, uint8_t* edges, int height, int width, int low, int high)
{
    const size_t n = size_t(height) * width;
    for (size_t i = 0; i < n; ++i)
        if (edges[i] != 128)
            edges[i] = 0;
    for (int y = 0; y < height; ++y) {
        edges[size_t(y) * width] = 0;
        edges[size_t(y) * width + width - 1] = 0;
    }
    std::memset(edges, 0, size_t(width));
    std::memset(edges + (n - size_t(width)), 0, size_t(width));
    for (size_t i = 0; i < n; ++i)
        if (edges[i] == 128 && magnitudes[i] >= high) {
            edges[i] = 255;
            follow_edges_at(0, edges + i, magnitudes + i, low, width);
        }
    for (size_t i = 0; i < n; ++i)
        if (edges[i] != 255)
            edges[i] = 0;
}

void follow_edges(int depth, uint8_t* edge, const uint8_t* magnitude, short low, int width)
{
    follow_edges_at(depth, edge, magnitude, low, width);
}

int canny_original(const uint8_t* grey, int height, int width, int low, int high, uint8_t** edges, int* count)
{
    *edges = nullptr;
    if (height < 2 || width < 2)
        return -1;
    auto* map = static_cast<uint8_t*>(malloc_with_hook(uint64_t(height) * width));
    if (!map)
        return -1;
    CannyParams p;
    p.delta1 = uint8_t(std::clamp(high, 0, 255));
    p.delta2 = uint8_t(std::clamp(low, 0, 255));
    if (binarize::canny_threads(grey, height, width, p, map, count, 1) != 0) {
        free_with_hook(map);
        return -1;
    }
    *edges = map;
    return 0;
}

} // namespace reference
