// Grey reduction by whole factors, fixed enlargements and area resampling to any size.
#include "cleanup.h"

#include <algorithm>
#include <cstring>

namespace {

int reduce(int f, const uint8_t* s, int H, int W, uint8_t* d)
{
    const int ow = (W + f - 1) / f, n = W % f, m = H % f;
    auto div = [f](int sum) { return f == 3 ? sum / 3 : sum >> (f == 2 ? 1 : 2); }; // one line of f
    auto px = [&](int x, int y) { return int(s[size_t(y) * W + x]); };
    const int full_cols = W / f, full_rows = H / f;
    for (int by = 0; by <= full_rows; ++by) {
        const bool band = by < full_rows;
        if (!band && m == 0)
            break;
        const int y0 = by * f;
        uint8_t* out = d + size_t(by) * ow;
        for (int bx = 0; bx <= full_cols; ++bx) {
            const bool block = bx < full_cols;
            if (!block && n == 0)
                break;
            const int x0 = bx * f;
            int v;
            if (band && block) {
                int sum = 0;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i)
                        sum += px(x0 + i, y0 + j);
                v = f == 3 ? sum / 9 : sum >> (f == 2 ? 2 : 4);
            } else if (band) { // right edge: column means, then their mean
                int sum = 0;
                for (int i = 0; i < n; ++i) {
                    int c = 0;
                    for (int j = 0; j < f; ++j)
                        c += px(x0 + i, y0 + j);
                    sum += div(c);
                }
                v = sum / n;
            } else if (block) { // bottom edge: row means, then their mean
                int sum = 0;
                for (int j = 0; j < m; ++j) {
                    int r = 0;
                    for (int i = 0; i < f; ++i)
                        r += px(x0 + i, y0 + j);
                    sum += div(r);
                }
                v = sum / m;
            } else {
                int sum = 0;
                for (int j = 0; j < m; ++j)
                    for (int i = 0; i < n; ++i)
                        sum += px(x0 + i, y0 + j);
                v = sum / (m * n);
            }
            out[bx] = uint8_t(v);
        }
    }
    return 0;
}

inline uint8_t clamp_ccd(int numerator) { return uint8_t(std::clamp(numerator / 192, 0, 255)); }

// The four-tap kernel over a line of n samples read and written through strides.
void ccd_line(const uint8_t* t, std::ptrdiff_t ts, int n, uint8_t* out, std::ptrdiff_t os)
{
    auto at = [&](int i) { return int(t[std::ptrdiff_t(std::clamp(i, 0, n - 1)) * ts]); };
    for (int i = 0; i < n; ++i) {
        out[std::ptrdiff_t(2 * i) * os] = clamp_ccd(-15 * at(i - 2) + 165 * at(i - 1) + 51 * at(i) - 9 * at(i + 1));
        out[std::ptrdiff_t(2 * i + 1) * os] = clamp_ccd(-9 * at(i - 2) + 51 * at(i - 1) + 165 * at(i) - 15 * at(i + 1));
    }
}

int three_halves_length(int n) { return n % 2 == 0 ? 3 * n / 2 - 1 : 3 * n / 2; }

void three_halves_line(const uint8_t* t, std::ptrdiff_t ts, int n, uint8_t* out, std::ptrdiff_t os)
{
    auto at = [&](int i) { return int(t[std::ptrdiff_t(i) * ts]); };
    int k = 0;
    auto put = [&](int v) { out[std::ptrdiff_t(k++) * os] = uint8_t(v); };
    if (n >= 3)
        for (int j = 0; j <= (n - 3) / 2; ++j) {
            put(at(2 * j));
            put((3 * at(2 * j + 1) + at(2 * j)) >> 2);
            put((3 * at(2 * j + 1) + at(2 * j + 2)) >> 2);
        }
    if (n % 2 == 0 && n >= 2)
        put(at(n - 2));
    put(at(n - 1));
}

} // namespace

int half_grey(const uint8_t* s, int H, int W, uint8_t* d) { return reduce(2, s, H, W, d); }
int third_grey(const uint8_t* s, int H, int W, uint8_t* d) { return reduce(3, s, H, W, d); }
int quarter_grey(const uint8_t* s, int H, int W, uint8_t* d) { return reduce(4, s, H, W, d); }

int double_grey(const uint8_t* s, int H, int W, uint8_t* d)
{
    const int ow = 2 * W;
    for (int y = H - 1; y >= 0; --y) { // from the end, so the source may start the destination
        const uint8_t* r = s + size_t(y) * W;
        uint8_t* o = d + size_t(2 * y) * ow;
        for (int x = W - 1; x >= 0; --x) {
            const uint8_t v = r[x], left = x ? r[x - 1] : r[0];
            o[2 * x + 1] = v;
            o[2 * x] = x ? uint8_t((left + v) >> 1) : v;
        }
    }
    for (int y = 0; y + 1 < H; ++y) {
        uint8_t* o = d + size_t(2 * y + 1) * ow;
        for (int x = 0; x < ow; ++x)
            o[x] = uint8_t((o[x - ow] + o[x + ow]) >> 1);
    }
    std::memmove(d + size_t(2 * H - 1) * ow, d + size_t(2 * H - 2) * ow, size_t(ow));
    return 0;
}

int double_grey_x(const uint8_t* s, int H, int W, uint8_t* d)
{
    for (int y = 0; y < H; ++y) {
        const uint8_t* r = s + size_t(y) * W;
        uint8_t* o = d + size_t(y) * 2 * W;
        for (int x = 0; x < W; ++x) {
            o[2 * x] = r[x];
            o[2 * x + 1] = x + 1 < W ? uint8_t((r[x] + r[x + 1]) >> 1) : r[x];
        }
    }
    return 0;
}

int double_grey_y(const uint8_t* s, int H, int W, uint8_t* d)
{
    for (int y = 0; y < H; ++y) {
        const uint8_t* r = s + size_t(y) * W;
        std::memcpy(d + size_t(2 * y) * W, r, size_t(W));
        uint8_t* o = d + size_t(2 * y + 1) * W;
        for (int x = 0; x < W; ++x)
            o[x] = y + 1 < H ? uint8_t((r[x] + r[x + W]) >> 1) : r[x];
    }
    return 0;
}

int double_grey_ccd_x(const uint8_t* s, int H, int W, uint8_t* d)
{
    for (int y = 0; y < H; ++y)
        ccd_line(s + size_t(y) * W, 1, W, d + size_t(y) * 2 * W, 1);
    return 0;
}

int double_grey_ccd_y(const uint8_t* s, int H, int W, uint8_t* d)
{
    for (int x = 0; x < W; ++x)
        ccd_line(s + x, W, H, d + x, W);
    return 0;
}

int grey_3by2_x(const uint8_t* s, int H, int W, uint8_t* d, int* length)
{
    const int L = W <= 2 ? W : three_halves_length(W);
    *length = L;
    for (int y = 0; y < H; ++y)
        three_halves_line(s + size_t(y) * W, 1, W, d + size_t(y) * L, 1);
    return 0;
}

int grey_3by2_y(const uint8_t* s, int H, int W, uint8_t* d, int* length)
{
    *length = H <= 2 ? H : three_halves_length(H);
    for (int x = 0; x < W; ++x)
        three_halves_line(s + x, W, H, d + x, W);
    return 0;
}

namespace {

// Area weighting along lines of N samples to M, through strides: `line(i)` addresses source line
// i's pixel, `out(k)` output line k's pixel; `count` pixels a line.
template <typename In, typename Out> void reduce_lines(int N, int M, int count, In in, Out out)
{
    const double share = double(M) / N, step = double(N) / M;
    auto contrib = [&](int i, int p, double w) { return int(double(in(i, p)) * w); };
    auto weight = [&](double length) { return length * M / N; };
    for (int p = 0; p < count; ++p) {
        int k = 0;
        double g = step, f = 1.0;
        out(0, p) = uint8_t(contrib(0, p, share));
        for (int i = 1; i <= N - 2; ++i) {
            if (i + 1 <= g) {
                out(k, p) = uint8_t(out(k, p) + contrib(i, p, share));
            } else {
                out(k, p) = uint8_t(out(k, p) + contrib(i, p, weight(g - f)));
                if (k + 1 < M)
                    out(k + 1, p) = uint8_t(contrib(i, p, weight((1 - g) + f)));
                ++k;
                g += step;
            }
            f += 1;
        }
        if (N >= 2 && k < M)
            out(k, p) = uint8_t(out(k, p) + contrib(N - 1, p, weight(g - (N - 1))));
    }
}

template <typename In, typename Out> void zoom_lines(int N, int M, int count, In in, Out out)
{
    const double d = double(N) / M;
    auto contrib = [&](int j, int p, double length) { return int(double(in(j, p)) * (length * M / N)); };
    for (int p = 0; p < count; ++p) {
        int k = 0;
        double e = d;
        out(0, p) = 0;
        for (int j = 0; j < N && k < M; ++j) {
            out(k, p) = uint8_t(out(k, p) + contrib(j, p, e - j));
            ++k;
            double e2 = d + e;
            while (k < M && j + 1 > e2) {
                out(k, p) = uint8_t(contrib(j, p, e2 - e));
                ++k;
                e = e2;
                e2 = d + e2;
            }
            if (k >= M)
                break;
            out(k, p) = uint8_t(contrib(j, p, (j + 1) - e));
            e = e2;
        }
    }
}

} // namespace

int grey_zoom_y(const uint8_t* s, int H, int W, uint8_t* d, int M)
{
    zoom_lines(
        H, M, W, [&](int i, int p) { return s[size_t(i) * W + p]; },
        [&](int k, int p) -> uint8_t& { return d[size_t(k) * W + p]; });
    return 0;
}

int grey_zoom_x(const uint8_t* s, int H, int W, uint8_t* d, int M)
{
    zoom_lines(
        W, M, H, [&](int i, int p) { return s[size_t(p) * W + i]; },
        [&](int k, int p) -> uint8_t& { return d[size_t(p) * M + k]; });
    return 0;
}

int grey_scale_y(const uint8_t* s, int H, int W, uint8_t* d, int M)
{
    if (M == H) {
        std::memcpy(d, s, size_t(W) * M);
        return 0;
    }
    if (M > H)
        return grey_zoom_y(s, H, W, d, M);
    reduce_lines(
        H, M, W, [&](int i, int p) { return s[size_t(i) * W + p]; },
        [&](int k, int p) -> uint8_t& { return d[size_t(k) * W + p]; });
    return 0;
}

int grey_scale_x(const uint8_t* s, int H, int W, uint8_t* d, int M)
{
    if (M == W) {
        std::memcpy(d, s, size_t(H) * M);
        return 0;
    }
    if (M > W)
        return grey_zoom_x(s, H, W, d, M);
    reduce_lines(
        W, M, H, [&](int i, int p) { return s[size_t(p) * W + i]; },
        [&](int k, int p) -> uint8_t& { return d[size_t(p) * M + k]; });
    return 0;
}
