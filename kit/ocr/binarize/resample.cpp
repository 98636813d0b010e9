// Separable resampling: a row pass into an intermediate image of source-height rows of
// destination-width pixels, then a column pass. Each pass picks its case by the sample counts.
#include "resample.h"

#include "alloc/alloc_hooks.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

// ---- YUV ---------------------------------------------------------------------------------------

namespace {

inline uint8_t clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }
inline int Y_of(int r, int g, int b) { return (19595 * r + 38470 * g + 7471 * b) >> 16; }
inline int Cr_of(int r, int g, int b) { return (32768 * r - 27440 * g - 5328 * b) / 65536; }
inline int Cb_of(int r, int g, int b) { return (32768 * b - 11056 * r - 21712 * g) / 65536; }

} // namespace

int rgb2yuv(uint8_t* picture, int rows, int cols, int bpl)
{
    if (rows <= 0 || cols <= 0)
        return 0;
    for (int y = 0; y < rows; ++y)
        for (uint8_t *p = picture + size_t(y) * bpl, *end = p + 3 * size_t(cols); p < end; p += 3) {
            const int r = p[0], g = p[1], b = p[2];
            p[0] = uint8_t(Y_of(r, g, b));
            p[1] = uint8_t(Cr_of(r, g, b) + 128);
            p[2] = uint8_t(Cb_of(r, g, b) + 128);
        }
    return 0;
}

int yuv2rgb(uint8_t* picture, int rows, int cols, int bpl)
{
    if (cols <= 0)
        return 0;
    for (int y = 0; y < rows; ++y)
        for (uint8_t *p = picture + size_t(y) * bpl, *end = p + 3 * size_t(cols); p < end; p += 3) {
            const int Y = p[0], cr = p[1] - 128, cb = p[2] - 128;
            p[0] = clamp255(Y + 91881 * cr / 65536);
            p[1] = clamp255(Y + (-22553 * cb - 46802 * cr) / 65536);
            p[2] = clamp255(Y + 116130 * cb / 65536);
        }
    return 0;
}

int rgb2yuv_s(const uint8_t* picture, uint8_t* luma, uint8_t* crp, uint8_t* cbp, int rows, int cols, int bpl)
{
    if (cols <= 0)
        return 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = picture + size_t(y) * bpl;
        for (int x = 0; x < cols; ++x, p += 3) {
            const size_t i = size_t(y) * cols + x;
            luma[i] = uint8_t(Y_of(p[0], p[1], p[2]));
            crp[i] = uint8_t(Cr_of(p[0], p[1], p[2]) + 128);
            cbp[i] = uint8_t(Cb_of(p[0], p[1], p[2]) + 128);
        }
    }
    return 0;
}

int yuv2rgb_s(const uint8_t* luma, const uint8_t* crp, const uint8_t* cbp, uint8_t* picture, int rows, int cols, int bpl)
{
    if (cols <= 0)
        return 0;
    for (int y = 0; y < rows; ++y) {
        uint8_t* p = picture + size_t(y) * bpl;
        for (int x = 0; x < cols; ++x, p += 3) {
            const size_t i = size_t(y) * cols + x;
            const int Y = luma[i], cr = crp[i] - 128, cb = cbp[i] - 128;
            const int R = Y + 91881 * cr / 65536, B = Y + 116130 * cb / 65536;
            const int G = int((65536LL * Y - 19595LL * R - 7471LL * B) / 38470);
            p[0] = clamp255(R);
            p[1] = clamp255(G);
            p[2] = clamp255(B);
        }
    }
    return 0;
}

// ---- One pass ----------------------------------------------------------------------------------

namespace {

struct Plan {
    int kind; // 1: x2, 2: x3/2, 3: x4/3, 4: any other
    double r;
};

Plan plan_for(int n, int m)
{
    if (m == 2 * n)
        return {1, 0};
    if (m == (3 * n) / 2)
        return {2, 0};
    if (m == (4 * n) / 3)
        return {3, 0};
    return {4, double(n) / double(m)};
}

// Output sample j of a line of n samples, read through s(i) with i clamped to 0 .. n - 1.
template <typename Get> int sample(bool cubic, const Plan& p, int n, int j, Get get)
{
    auto s = [&](int i) { return int(get(std::clamp(i, 0, n - 1))); };
    if (!cubic) {
        switch (p.kind) {
        case 1: {
            const int k = j / 2;
            return (j & 1) ? (s(k) + s(k + 1)) >> 1 : s(k);
        }
        case 2: {
            const int k = 2 * j / 3, ph = 2 * j % 3;
            return ph == 0 ? s(k) : ph == 1 ? (2 * s(k) + s(k + 1)) / 3 : (s(k) + 2 * s(k + 1)) / 3;
        }
        case 3: {
            const int k = 3 * j / 4, ph = 3 * j % 4;
            switch (ph) {
            case 0: return s(k);
            case 1: return (3 * s(k) + s(k + 1)) >> 2;
            case 2: return (s(k) + s(k + 1)) >> 1;
            default: return (s(k) + 3 * s(k + 1)) >> 2;
            }
        }
        default: {
            const double pos = p.r * j;
            const int k = int(std::floor(pos));
            const double t = pos - k;
            return int(s(k + 1) * t + s(k) * (1 - t));
        }
        }
    }
    int v;
    switch (p.kind) {
    case 1: {
        const int k = j / 2;
        v = (j & 1) ? (9 * s(k) + 9 * s(k + 1) - s(k - 1) - s(k + 2)) / 16 : s(k);
        break;
    }
    case 2: {
        const int k = 2 * j / 3, ph = 2 * j % 3;
        v = ph == 0   ? s(k)
            : ph == 1 ? (-4 * s(k - 1) + 42 * s(k) + 18 * s(k + 1) - 2 * s(k + 2)) / 54
                      : (-2 * s(k - 1) + 18 * s(k) + 42 * s(k + 1) - 4 * s(k + 2)) / 54;
        break;
    }
    case 3: {
        const int k = 3 * j / 4, ph = 3 * j % 4;
        switch (ph) {
        case 0: v = s(k); break;
        case 1: v = (-9 * s(k - 1) + 111 * s(k) + 29 * s(k + 1) - 3 * s(k + 2)) / 128; break;
        case 2: v = (-s(k - 1) + 9 * s(k) + 9 * s(k + 1) - s(k + 2)) / 16; break;
        default: v = (-3 * s(k - 1) + 29 * s(k) + 111 * s(k + 1) - 9 * s(k + 2)) / 128; break;
        }
        break;
    }
    default: {
        const double pos = p.r * j;
        const int k = int(std::floor(pos));
        const double t = pos - k;
        const int a = s(k - 1), b = s(k), c = s(k + 1), d = s(k + 2);
        v = int(0.5 * (2 * b + t * ((c - a) + t * ((2 * a - 5 * b + 4 * c - d) + t * (3 * b - a - 3 * c + d)))));
        break;
    }
    }
    return std::clamp(v, 0, 255);
}

void row_pass(bool cubic, const uint8_t* src, int rows_from, int rows_to, int src_w, int src_bpl, uint8_t* mid,
              int dst_w, int dst_bpl)
{
    const Plan p = plan_for(src_w, dst_w);
    for (int y = rows_from; y < rows_to; ++y) {
        const uint8_t* s = src + size_t(y) * src_bpl;
        uint8_t* d = mid + size_t(y) * dst_bpl;
        for (int j = 0; j < dst_w; ++j)
            d[j] = uint8_t(sample(cubic, p, src_w, j, [s](int i) { return s[i]; }));
    }
}

void column_pass(bool cubic, const uint8_t* mid, int src_h, int dst_w, int dst_bpl, uint8_t* dst, int dst_h,
                 int rows_from, int rows_to)
{
    const Plan p = plan_for(src_h, dst_h);
    for (int j = rows_from; j < rows_to; ++j) {
        uint8_t* d = dst + size_t(j) * dst_bpl;
        for (int x = 0; x < dst_w; ++x)
            d[x] = uint8_t(sample(cubic, p, src_h, j, [&](int i) { return mid[size_t(i) * dst_bpl + x]; }));
    }
    (void)dst_h;
}

int grey_resample(bool cubic, const uint8_t* src, int sh, int sw, int sbpl, uint8_t* dst, int dh, int dw, int dbpl,
                  int threads)
{
    if (sh < 1 || sw < 1 || dh < 1 || dw < 1 || sbpl < sw || dbpl < dw)
        return -1;
    auto* mid = static_cast<uint8_t*>(malloc_with_hook(uint64_t(dbpl) * sh));
    if (!mid)
        return -1;
    try {
        binarize::parallel_ranges(threads, sh, [&](int a, int b) { row_pass(cubic, src, a, b, sw, sbpl, mid, dw, dbpl); });
        binarize::parallel_ranges(threads, dh,
                                  [&](int a, int b) { column_pass(cubic, mid, sh, dw, dbpl, dst, dh, a, b); });
    } catch (const std::exception&) {
        free_with_hook(mid);
        return -1;
    }
    free_with_hook(mid);
    return 0;
}

enum class PlaneMode { Bilinear, Bicubic, LumaBicubic };

int rgb_resample(PlaneMode mode, const uint8_t* src, int sh, int sw, int sbpl, uint8_t* dst, int dh, int dw, int dbpl,
                 int threads)
{
    if (sh < 1 || sw < 1 || dh < 1 || dw < 1 || sbpl < 3 * sw || dbpl < 3 * dw)
        return -1;
    const size_t sn = size_t(sh) * sw, dn = size_t(dh) * dw;
    auto* in = static_cast<uint8_t*>(malloc_with_hook(3 * sn));
    if (!in)
        return -1;
    rgb2yuv_s(src, in, in + sn, in + 2 * sn, sh, sw, sbpl);
    auto* out = static_cast<uint8_t*>(malloc_with_hook(3 * dn));
    if (!out) {
        free_with_hook(in);
        return -1;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const bool cubic = mode == PlaneMode::Bicubic || (mode == PlaneMode::LumaBicubic && plane == 0);
        if (grey_resample(cubic, in + plane * sn, sh, sw, sw, out + plane * dn, dh, dw, dw, cubic ? threads : 1) != 0) {
            free_with_hook(in);
            free_with_hook(out);
            return -1;
        }
    }
    free_with_hook(in);
    yuv2rgb_s(out, out + dn, out + 2 * dn, dst, dh, dw, dbpl);
    free_with_hook(out);
    return 0;
}

int bitonal_resample(bool cubic, const uint8_t* src, int sh, int sw, int sbpl, uint8_t* dst, int dh, int dw, int dbpl,
                     int threads)
{
    if (sh < 1 || sw < 1 || dh < 1 || dw < 1 || sbpl < (sw + 31) / 32 * 4 || dbpl < (dw + 31) / 32 * 4)
        return -1;
    auto* in = static_cast<uint8_t*>(malloc_with_hook(uint64_t(sh) * sw));
    if (!in)
        return -1;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            in[size_t(y) * sw + x] = (src[size_t(y) * sbpl + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    auto* out = static_cast<uint8_t*>(malloc_with_hook(uint64_t(dh) * dw));
    if (!out) {
        free_with_hook(in);
        return -1;
    }
    const int r = grey_resample(cubic, in, sh, sw, sw, out, dh, dw, dw, threads);
    free_with_hook(in);
    if (r != 0) {
        free_with_hook(out);
        return -1;
    }
    std::memset(dst, 0, size_t(dh) * dbpl);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            if (out[size_t(y) * dw + x] <= 128)
                dst[size_t(y) * dbpl + x / 8] |= uint8_t(0x80 >> (x % 8));
    free_with_hook(out);
    return 0;
}

} // namespace

#define ARGS const uint8_t *s, int sh, int sw, int sb, uint8_t *d, int dh, int dw, int db
#define PASS s, sh, sw, sb, d, dh, dw, db
int vek_bilinear_grey(ARGS) { return grey_resample(false, PASS, 1); }
int vek_bicubic_grey(ARGS) { return grey_resample(true, PASS, 1); }
int vek_bicubic_grey_with_threads(ARGS, int threads) { return grey_resample(true, PASS, std::max(1, threads)); }
int vek_bilinear_rgb(ARGS) { return rgb_resample(PlaneMode::Bilinear, PASS, 1); }
int vek_bicubic_rgb(ARGS) { return rgb_resample(PlaneMode::Bicubic, PASS, 1); }
int vek_bicubic_rgb_with_threads(ARGS, int threads) { return rgb_resample(PlaneMode::Bicubic, PASS, std::max(1, threads)); }
int vek_bicubic_rgb_o(ARGS) { return rgb_resample(PlaneMode::LumaBicubic, PASS, 1); }
int vek_bicubic_rgb_o_with_threads(ARGS, int threads)
{
    return rgb_resample(PlaneMode::LumaBicubic, PASS, std::max(1, threads));
}
int vek_bilinear_bitonal(ARGS) { return bitonal_resample(false, PASS, 1); }
int vek_bicubic_bitonal(ARGS) { return bitonal_resample(true, PASS, 1); }
int vek_bicubic_bitonal_with_threads(ARGS, int threads) { return bitonal_resample(true, PASS, std::max(1, threads)); }
#undef ARGS
#undef PASS
