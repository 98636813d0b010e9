// The threshold maps as first written: one pixel at a time.
#include "reference_binarize.h"

#include "parallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace reference {

namespace binarize {
using ::binarize::parallel_ranges;
} // namespace binarize

// ---- Filling ---------------------------------------------------------------------------------

void bi_fill_iterate_near_known_thresh_3x3(int passes, uint8_t* map, int width, int height)
{
    if (width <= 1 || height <= 1 || height < 3)
        return;
    const int W = width;
    std::vector<uint8_t> before(size_t(width) * height);
    for (int pass = 0; pass < passes; ++pass) {
        std::memcpy(before.data(), map, before.size());
        for (int y = 1; y < height - 1; ++y) {
            const uint8_t* u = before.data() + size_t(y - 1) * W;
            const uint8_t* c = u + W;
            const uint8_t* d = c + W;
            uint8_t* out = map + size_t(y) * W;
            for (int x = 0; x < W; ++x) {
                if (c[x])
                    continue;
                int n = 0, s = 0;
                auto add = [&](uint8_t v, int w) {
                    if (v)
                        n += w, s += w * v;
                };
                if (x == 0) {
                    add(c[1], 1), add(u[0], 1), add(u[1], 1), add(d[0], 1), add(d[1], 1);
                } else if (x < W - 1) {
                    add(c[x - 1], 1), add(c[x + 1], 1), add(u[x - 1], 1), add(u[x + 1], 1), add(d[x - 1], 1),
                        add(d[x + 1], 1), add(d[x], 2);
                } else {
                    add(c[x - 1], 1), add(u[x - 1], 1), add(d[x - 1], 1), add(d[x], 2);
                }
                if (n)
                    out[x] = uint8_t(s / n);
            }
        }
    }
}

int bi_fill_one_thresh_with_mean_5x5(uint8_t* cell, int stride, int x0, int x1, int y0, int y1)
{
    int n = 0, s = 0;
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
            uint8_t v = cell[std::ptrdiff_t(j) * stride + i];
            if (v)
                ++n, s += v;
        }
    if (n)
        *cell = uint8_t(s / n);
    return n;
}

void bi_fill_all_unknown_thresh_mean_5x5(uint8_t* map, int width, int height)
{
    const int W = width, H = height;
    int last_gap = 0;
    auto fill = [&](int x, int y) {
        uint8_t* cell = map + size_t(y) * W + x;
        if (*cell)
            return true;
        return bi_fill_one_thresh_with_mean_5x5(cell, W, std::max(-2, -x), std::min(3, W - x), std::max(-2, -y),
                                                std::min(3, H - y)) > 0;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!fill(x, y))
                last_gap = y;
    for (int y = last_gap; y >= 0; --y)
        for (int x = W - 1; x >= 0; --x)
            fill(x, y);
}

void bi_fill_all_unknown_thresh(bool fill_mean, uint8_t* map, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    if (fill_mean) {
        bi_fill_iterate_near_known_thresh_3x3(8, map, width, height);
        bi_fill_all_unknown_thresh_mean_5x5(map, width, height);
        return;
    }
    const size_t n = size_t(width) * height;
    if (std::none_of(map, map + n, [](uint8_t v) { return v > 0 && v < 255; }))
        return;
    std::vector<uint8_t> unknown(n);
    for (size_t i = 0; i < n; ++i)
        if ((unknown[i] = map[i] == 0))
            map[i] = 255;
    const int W = width, H = height;
    auto at = [&](int x, int y) -> uint8_t& { return map[size_t(y) * W + x]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!unknown[size_t(y) * W + x])
                continue;
            uint8_t& v = at(x, y);
            if (y == 0) {
                if (x > 0)
                    v = std::min(v, at(x - 1, 0));
            } else if (x == 0) {
                v = std::min(v, at(0, y - 1));
            } else {
                v = std::min({v, at(x - 1, y), at(x, y - 1), at(x - 1, y - 1)});
            }
        }
    for (int y = H - 1; y >= 0; --y)
        for (int x = W - 1; x >= 0; --x) {
            if (!unknown[size_t(y) * W + x])
                continue;
            uint8_t& v = at(x, y);
            if (y == H - 1) {
                if (x < W - 1)
                    v = std::min(v, at(x + 1, y));
            } else if (x == W - 1) {
                v = std::min(v, at(x, y + 1));
            } else {
                v = std::min({v, at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)});
            }
        }
}

// ---- Run morphology of cell masks -------------------------------------------------------------

namespace {

inline bool bit(const uint8_t* row, int x) { return row[x >> 3] & (0x80 >> (x & 7)); }
inline void set_bit(uint8_t* row, int x) { row[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
inline void clear_bit(uint8_t* row, int x) { row[x >> 3] &= uint8_t(~(0x80 >> (x & 7))); }

// Black runs [s, e) of a line of pixels given by `get`, inside [a, b).
template <typename Get> void runs_of(Get get, int a, int b, std::vector<std::pair<int, int>>& runs)
{
    runs.clear();
    int x = a;
    while (x < b) {
        while (x < b && !get(x))
            ++x;
        if (x >= b)
            break;
        int s = x;
        while (x < b && get(x))
            ++x;
        runs.emplace_back(s, x);
    }
}

template <typename Get, typename Set> void erode_line(int n, Get get, Set set, int a, int b)
{
    std::vector<std::pair<int, int>> runs;
    runs_of(get, a, b, runs);
    for (auto [s, e] : runs) {
        if (s + n >= e - n) {
            for (int i = s; i < e; ++i)
                set(i, false);
        } else {
            for (int i = 0; i < n; ++i)
                set(s + i, false), set(e - 1 - i, false);
        }
    }
}

template <typename Get, typename Set> void dilate_line(int n, Get get, Set set, int a, int b)
{
    std::vector<std::pair<int, int>> runs;
    runs_of(get, a, b, runs);
    for (auto [s, e] : runs) {
        for (int i = std::max(a, s - n); i < s; ++i)
            set(i, true);
        for (int i = e; i < std::min(b, e + n); ++i)
            set(i, true);
    }
}

} // namespace

void bi_eroding_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (n <= 0)
        return;
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = bitmap + size_t(y) * bpl;
        erode_line(
            n, [row](int x) { return bit(row, x); }, [row](int x, bool v) { v ? set_bit(row, x) : clear_bit(row, x); },
            x0, x1);
    }
}

void bi_dilating_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (n <= 0)
        return;
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = bitmap + size_t(y) * bpl;
        dilate_line(
            n, [row](int x) { return bit(row, x); }, [row](int x, bool v) { v ? set_bit(row, x) : clear_bit(row, x); },
            x0, x1);
    }
}

void bi_eroding_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (n <= 0)
        return;
    for (int x = x0; x < x1; ++x)
        erode_line(
            n, [=](int y) { return bit(bitmap + size_t(y) * bpl, x); },
            [=](int y, bool v) { v ? set_bit(bitmap + size_t(y) * bpl, x) : clear_bit(bitmap + size_t(y) * bpl, x); },
            y0, y1);
}

void bi_dilating_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (n <= 0)
        return;
    for (int x = x0; x < x1; ++x)
        dilate_line(
            n, [=](int y) { return bit(bitmap + size_t(y) * bpl, x); },
            [=](int y, bool v) { v ? set_bit(bitmap + size_t(y) * bpl, x) : clear_bit(bitmap + size_t(y) * bpl, x); },
            y0, y1);
}

void bi_and(uint8_t* a, const uint8_t* b, int rows, int bpl)
{
    for (size_t i = 0, n = size_t(std::max(0, rows)) * std::max(0, bpl); i < n; ++i)
        a[i] &= b[i];
}

// ---- Threshold map from edges ------------------------------------------------------------------

namespace {

// Edge pixels of rows [a, b) become (min + max) / 2 of their 3 x 3 neighbourhood, contrast max - min.
void edge2thresh_rows(const uint8_t* grey, int height, int width, uint8_t* T, uint8_t* K, int a, int b)
{
    for (int y = a; y < b; ++y) {
        uint8_t* t = T + size_t(y) * width;
        uint8_t* k = K + size_t(y) * width;
        std::memset(k, 0, size_t(width));
        if (y == 0 || y == height - 1) {
            std::memset(t, 0, size_t(width));
            continue;
        }
        t[0] = t[width - 1] = 0;
        for (int x = 1; x < width - 1; ++x) {
            if (t[x] != 255) {
                t[x] = 0;
                continue;
            }
            uint8_t lo = 255, hi = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    uint8_t v = grey[size_t(y + j) * width + x + i];
                    lo = std::min(lo, v), hi = std::max(hi, v);
                }
            t[x] = uint8_t((lo + hi) >> 1);
            k[x] = uint8_t(hi - lo);
        }
    }
}

} // namespace

int canny_edge2thresh(const uint8_t* grey, int height, int width, uint8_t* T, uint8_t* K)
{
    edge2thresh_rows(grey, height, width, T, K, 0, height);
    return 0;
}

void binarize_with_local_threshold_map(const uint8_t* grey, int height, int width, const uint8_t* T, uint8_t* bitmap,
                                       int bpl)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* g = grey + size_t(y) * width;
        const uint8_t* t = T + size_t(y) * width;
        uint8_t* row = bitmap + size_t(y) * bpl;
        for (int x = 0; x < width; ++x)
            if (g[x] < t[x])
                set_bit(row, x);
    }
}

void bi_scale_thresh(int s, const uint8_t* T, const uint8_t* K, int height, int width, uint8_t* map, uint8_t* cmap)
{
    const int mw = (width + s - 1) / s, mh = (height + s - 1) / s;
    for (int Y = 0; Y < mh; ++Y)
        for (int X = 0; X < mw; ++X) {
            int n = 0, st = 0, sk = 0;
            for (int y = Y * s; y < std::min(height, Y * s + s); ++y)
                for (int x = X * s; x < std::min(width, X * s + s); ++x) {
                    size_t i = size_t(y) * width + x;
                    if (K[i])
                        ++n, st += T[i], sk += K[i];
                }
            map[size_t(Y) * mw + X] = n ? uint8_t(st / n) : 0;
            cmap[size_t(Y) * mw + X] = n ? uint8_t(sk / n) : 0;
        }
}

void bi_scale_thresh_scale_4(const uint8_t* T, const uint8_t* K, int height, int width, uint8_t* map, uint8_t* cmap)
{
    bi_scale_thresh(4, T, K, height, width, map, cmap);
}

void bi_mean_thresh(const uint8_t* src, int rows, int columns, uint8_t* dst)
{
    const int R = rows, W = columns;
    if (R <= 0 || W <= 0)
        return;
    if (R == 1 || W == 1) {
        std::memcpy(dst, src, size_t(R) * W);
        return;
    }
    std::memset(dst, 0, size_t(R) * W);
    for (int y = 1; y < R - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            if (!src[size_t(y) * W + x])
                continue;
            int k = 0, s = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    uint8_t v = src[size_t(y + j) * W + x + i];
                    if (v)
                        ++k, s += v;
                }
            dst[size_t(y) * W + x] = k >= 3 ? uint8_t(s / k) : 0;
        }
}

void bi_scale(int s, const uint8_t* grey, int height, int width, uint8_t* out)
{
    const int mw = (width + s - 1) / s, mh = (height + s - 1) / s;
    for (int Y = 0; Y < mh; ++Y) {
        const int y0 = Y * s, y1 = std::min(height, y0 + s);
        for (int X = 0; X < mw; ++X) {
            int sum = 0;
            for (int y = y0; y < y1; ++y)
                sum += grey[size_t(y) * width + size_t(X) * s];
            out[size_t(Y) * mw + X] = uint8_t(sum / (y1 - y0));
        }
    }
}

void bi_build_mask_from_map(const uint8_t* map, int rows, int columns, uint8_t* bitmap, int bpl)
{
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (map[size_t(y) * columns + x])
                set_bit(bitmap + size_t(y) * bpl, x);
}

void bi_thresh_for_picture(uint8_t delta1, const uint8_t* grey, int height, int width, const uint8_t* known,
                           uint8_t* P, int rows, int columns)
{
    const size_t n = size_t(rows) * columns;
    bi_scale(4, grey, height, width, P);
    std::vector<uint8_t> lo(n), hi(n);
    dilate_grey(P, rows, columns, lo.data());
    erode_grey(P, rows, columns, hi.data());
    for (size_t i = 0; i < n; ++i)
        P[i] = 3 * (hi[i] - lo[i]) > 2 * delta1 ? uint8_t((hi[i] + lo[i]) >> 1) : 0;

    const int bpl = (columns + 7) / 8;
    std::vector<uint8_t> mx(size_t(rows) * bpl), my;
    bi_build_mask_from_map(known, rows, columns, mx.data(), bpl);
    my = mx;
    bi_eroding_x(1, mx.data(), bpl, 0, columns, 0, rows);
    bi_eroding_y(1, my.data(), bpl, 0, columns, 0, rows);
    bi_and(mx.data(), my.data(), rows, bpl);
    bi_dilating_x(16, mx.data(), bpl, 0, columns, 0, rows);
    bi_dilating_y(16, mx.data(), bpl, 0, columns, 0, rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (bit(mx.data() + size_t(y) * bpl, x))
                P[size_t(y) * columns + x] = 0;
}

namespace binarize {

void thresh_with_canny_threads(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                               int bpl, uint8_t* M, int threads, uint8_t* known)
{
    const int mw = (width + 3) / 4, mh = (height + 3) / 4;
    const size_t cells = size_t(std::max(0, mw)) * std::max(0, mh);
    params.delta1 = uint8_t(std::min(255, params.delta1 + 8));
    if (width < 2 || height < 2 || params.delta1 == 255) {
        std::memset(M, 0, cells);
        return;
    }
    const size_t pixels = size_t(width) * height;
    std::vector<uint8_t> T(pixels, 0);
    int count = 0;
    if (canny_threads(grey, height, width, params, T.data(), &count, threads) != 0 || count == 0) {
        std::memset(M, 0, cells);
        return;
    }
    std::vector<uint8_t> K(pixels, 0);
    parallel_ranges(threads, height, [&](int a, int b) { edge2thresh_rows(grey, height, width, T.data(), K.data(), a, b); });
    bi_fill_iterate_near_known_thresh_3x3(1, T.data(), width, height);
    parallel_ranges(threads, height, [&](int a, int b) {
        binarize_with_local_threshold_map(grey + size_t(a) * width, b - a, width, T.data() + size_t(a) * width,
                                          bitmap + size_t(a) * bpl, bpl);
    });
    std::vector<uint8_t> C(cells, 0);
    bi_scale_thresh_scale_4(T.data(), K.data(), height, width, M, C.data());
    T = {};
    K = {};

    std::vector<uint8_t> S(M, M + cells);
    bi_mean_thresh(S.data(), mh, mw, M);
    if (known)
        std::memcpy(known, M, cells);
    const int d1 = params.delta1;
    for (size_t j = 0; j < cells; ++j)
        S[j] = 17 * d1 < 12 * C[j] ? M[j] : 0;
    std::vector<uint8_t> P(cells, 0);
    bi_thresh_for_picture(params.delta1, grey, height, width, S.data(), P.data(), mh, mw);
    bi_fill_iterate_near_known_thresh_3x3(1, M, mw, mh);
    bi_fill_iterate_near_known_thresh_3x3(1, S.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        if (M[j])
            P[j] = M[j];
    std::vector<uint8_t> E = S;
    bi_fill_all_unknown_thresh(params.fill_mean, M, mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, S.data(), mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, P.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        M[j] = std::max({M[j], S[j], P[j]});
    P = {};
    S = E;
    for (size_t j = 0; j < cells; ++j)
        if (3 * C[j] <= 5 * d1)
            E[j] = 0;
    bi_fill_iterate_near_known_thresh_3x3(1, E.data(), mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, E.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        M[j] = std::max(M[j], E[j]);
    for (size_t j = 0; j < cells; ++j)
        if (C[j] <= 2 * d1)
            S[j] = 0;
    bi_fill_iterate_near_known_thresh_3x3(1, S.data(), mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, S.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        M[j] = std::max(M[j], S[j]);
}

} // namespace binarize

void bi_thresh_with_canny(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap, int bpl,
                          uint8_t* map, const std::filesystem::path&)
{
    binarize::thresh_with_canny_threads(params, grey, height, width, bitmap, bpl, map, 1);
}

} // namespace reference
