// Separable resampling: a row pass into an intermediate image of source-height rows of
// destination-width pixels, then a column pass. Each pass picks its case by the sample counts.
#include "resample.h"

#include "alloc/alloc_hooks.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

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

// How an output sample weighs the source samples a, b, c, d at k - 1 .. k + 2 (clamped to the
// line), by the enlargement and the sample's phase in it: the exact integer shortcuts for 2, 3/2
// and 4/3, the interpolation at a fraction t of the way from b to c for any other ratio.
enum class Mix : uint8_t {
    Copy,
    LinearHalf,
    LinearThird,    // a third of the way
    LinearThirds,   // two thirds
    LinearQuarter,  // a quarter of the way
    LinearQuarters, // three quarters
    LinearAny,
    CubicHalf,
    CubicThird,
    CubicThirds,
    CubicQuarter,
    CubicQuarters,
    CubicAny,
};

// Where an output sample reads and how it weighs what it reads. The same for every row of a row
// pass and every column of a column pass, so it is worked out once a pass.
struct Tap {
    int at[4]; // k - 1 .. k + 2, clamped
    int j;     // the output sample
    Mix mix;
    double t;
};

Tap tap_for(bool cubic, int n, int m, int j)
{
    Tap tap{};
    int k = 0;
    if (m == 2 * n) {
        k = j / 2;
        tap.mix = (j & 1) == 0 ? Mix::Copy : cubic ? Mix::CubicHalf : Mix::LinearHalf;
    } else if (m == (3 * n) / 2) {
        k = 2 * j / 3;
        constexpr Mix thirds[2][3] = {{Mix::Copy, Mix::LinearThird, Mix::LinearThirds},
                                      {Mix::Copy, Mix::CubicThird, Mix::CubicThirds}};
        tap.mix = thirds[cubic ? 1 : 0][2 * j % 3];
    } else if (m == (4 * n) / 3) {
        k = 3 * j / 4;
        constexpr Mix quarters[2][4] = {{Mix::Copy, Mix::LinearQuarter, Mix::LinearHalf, Mix::LinearQuarters},
                                        {Mix::Copy, Mix::CubicQuarter, Mix::CubicHalf, Mix::CubicQuarters}};
        tap.mix = quarters[cubic ? 1 : 0][3 * j % 4];
    } else {
        const double pos = double(n) / double(m) * j;
        k = int(std::floor(pos));
        tap.t = pos - k;
        tap.mix = cubic ? Mix::CubicAny : Mix::LinearAny;
    }
    for (int i = 0; i < 4; ++i)
        tap.at[i] = std::clamp(k - 1 + i, 0, n - 1);
    tap.j = j;
    return tap;
}

std::vector<Tap> taps_for(bool cubic, int n, int m)
{
    std::vector<Tap> taps(static_cast<size_t>(m));
    for (int j = 0; j < m; ++j)
        taps[size_t(j)] = tap_for(cubic, n, m, j);
    return taps;
}

template <Mix M> uint8_t mix(int a, int b, int c, int d, double t)
{
    if constexpr (M == Mix::Copy)
        return uint8_t(b);
    else if constexpr (M == Mix::LinearHalf)
        return uint8_t((b + c) >> 1);
    else if constexpr (M == Mix::LinearThird)
        return uint8_t((2 * b + c) / 3);
    else if constexpr (M == Mix::LinearThirds)
        return uint8_t((b + 2 * c) / 3);
    else if constexpr (M == Mix::LinearQuarter)
        return uint8_t((3 * b + c) >> 2);
    else if constexpr (M == Mix::LinearQuarters)
        return uint8_t((b + 3 * c) >> 2);
    else if constexpr (M == Mix::LinearAny)
        return uint8_t(int(c * t + b * (1 - t)));
    else {
        int v;
        if constexpr (M == Mix::CubicHalf)
            v = (9 * b + 9 * c - a - d) / 16;
        else if constexpr (M == Mix::CubicThird)
            v = (-4 * a + 42 * b + 18 * c - 2 * d) / 54;
        else if constexpr (M == Mix::CubicThirds)
            v = (-2 * a + 18 * b + 42 * c - 4 * d) / 54;
        else if constexpr (M == Mix::CubicQuarter)
            v = (-9 * a + 111 * b + 29 * c - 3 * d) / 128;
        else if constexpr (M == Mix::CubicQuarters)
            v = (-3 * a + 29 * b + 111 * c - 9 * d) / 128;
        else
            v = int(0.5 * (2 * b + t * ((c - a) + t * ((2 * a - 5 * b + 4 * c - d) + t * (3 * b - a - 3 * c + d)))));
        return uint8_t(std::clamp(v, 0, 255));
    }
}

// Calls fn with the tap's mix as a compile-time constant.
template <typename Fn> void with_mix(Mix m, Fn&& fn)
{
    switch (m) {
    case Mix::Copy: return fn(std::integral_constant<Mix, Mix::Copy>{});
    case Mix::LinearHalf: return fn(std::integral_constant<Mix, Mix::LinearHalf>{});
    case Mix::LinearThird: return fn(std::integral_constant<Mix, Mix::LinearThird>{});
    case Mix::LinearThirds: return fn(std::integral_constant<Mix, Mix::LinearThirds>{});
    case Mix::LinearQuarter: return fn(std::integral_constant<Mix, Mix::LinearQuarter>{});
    case Mix::LinearQuarters: return fn(std::integral_constant<Mix, Mix::LinearQuarters>{});
    case Mix::LinearAny: return fn(std::integral_constant<Mix, Mix::LinearAny>{});
    case Mix::CubicHalf: return fn(std::integral_constant<Mix, Mix::CubicHalf>{});
    case Mix::CubicThird: return fn(std::integral_constant<Mix, Mix::CubicThird>{});
    case Mix::CubicThirds: return fn(std::integral_constant<Mix, Mix::CubicThirds>{});
    case Mix::CubicQuarter: return fn(std::integral_constant<Mix, Mix::CubicQuarter>{});
    case Mix::CubicQuarters: return fn(std::integral_constant<Mix, Mix::CubicQuarters>{});
    case Mix::CubicAny: return fn(std::integral_constant<Mix, Mix::CubicAny>{});
    }
}

// Along a row the mix changes from sample to sample: the row's samples are written a mix at a
// time, each mix's taps in one run.
struct RowPlan {
    struct Run {
        Mix mix;
        size_t begin, end;
    };
    std::vector<Tap> taps; // by mix, then by sample
    std::vector<Run> runs;
};

RowPlan row_plan(std::vector<Tap> taps)
{
    std::stable_sort(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.mix < b.mix; });
    RowPlan plan;
    for (size_t i = 0; i < taps.size(); ++i)
        if (plan.runs.empty() || plan.runs.back().mix != taps[i].mix)
            plan.runs.push_back({taps[i].mix, i, i + 1});
        else
            plan.runs.back().end = i + 1;
    plan.taps = std::move(taps);
    return plan;
}

void row_pass(const RowPlan& plan, const uint8_t* src, int rows_from, int rows_to, int src_bpl, uint8_t* mid,
              int dst_bpl)
{
    for (int y = rows_from; y < rows_to; ++y) {
        const uint8_t* s = src + size_t(y) * src_bpl;
        uint8_t* d = mid + size_t(y) * dst_bpl;
        for (const RowPlan::Run& run : plan.runs)
            with_mix(run.mix, [&](auto m) {
                for (size_t i = run.begin; i < run.end; ++i) {
                    const Tap& p = plan.taps[i];
                    d[p.j] = mix<m()>(s[p.at[0]], s[p.at[1]], s[p.at[2]], s[p.at[3]], p.t);
                }
            });
    }
}

// Down a column every sample of an output row mixes the same four rows the same way.
void column_pass(const std::vector<Tap>& taps, const uint8_t* mid, int dst_w, int dst_bpl, uint8_t* dst, int rows_from,
                 int rows_to)
{
    for (int j = rows_from; j < rows_to; ++j) {
        const Tap& p = taps[size_t(j)];
        const uint8_t* a = mid + size_t(p.at[0]) * dst_bpl;
        const uint8_t* b = mid + size_t(p.at[1]) * dst_bpl;
        const uint8_t* c = mid + size_t(p.at[2]) * dst_bpl;
        const uint8_t* e = mid + size_t(p.at[3]) * dst_bpl;
        uint8_t* d = dst + size_t(j) * dst_bpl;
        with_mix(p.mix, [&](auto m) {
            for (int x = 0; x < dst_w; ++x)
                d[x] = mix<m()>(a[x], b[x], c[x], e[x], p.t);
        });
    }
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
        const RowPlan across = row_plan(taps_for(cubic, sw, dw));
        const std::vector<Tap> down = taps_for(cubic, sh, dh);
        binarize::parallel_ranges(threads, sh, [&](int a, int b) { row_pass(across, src, a, b, sbpl, mid, dbpl); });
        binarize::parallel_ranges(threads, dh, [&](int a, int b) { column_pass(down, mid, dw, dbpl, dst, a, b); });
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
