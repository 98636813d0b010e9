// Reading lines through a grey picture: the profile along the line (three pixels across it
// averaged), its edges where the slope peaks, and each edge placed where the profile crosses
// halfway between the levels on its two sides, so that bars thinned or thickened by blur and
// uneven light keep their widths.
#include "grey.h"

#include "image/wide_paths.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qbc {
namespace {

// An edge is kept when its slope reaches this share of the strongest slope within
// kLocalReach pixels, and kNoiseSlopes times the line's quiet slope: the slope that a fifth of
// the line stays under (the flat parts between edges, even on a line of a dense symbol).
constexpr double kLocalShare = 0.18;
constexpr double kLocalReach = 24.0;
constexpr double kNoiseSlopes = 4.0;
constexpr double kQuietShare = 0.2;
constexpr double kMinSlope = 5.0; // grey levels over two pixels
constexpr int kFraction = 16;     // fixed-point bits of the sampling positions
// A smoothing kernel reaches this many deviations each side, at most kMaxSmoothReach samples.
constexpr double kSmoothReach = 2.5;
constexpr int kMaxSmoothReach = 16;

#if defined(__x86_64__)
// Eight samples at a time of a line whose three strands lie inside the picture throughout
// (x and y below the last column and row, in 16-bit fixed point): the same integers as the
// plain loop, so the same profile. Each pixel pair is read as four bytes; a group whose
// lower pixels lie on the picture's last row, where those bytes could run past its end,
// is read pixel by pixel. The number of samples done (a multiple of eight).
__attribute__((target("avx2"))) int sample_inside_avx2(const GreyView& grey, int64_t fx, int64_t fy, int64_t sx,
                                                       int64_t sy, int64_t nx, int64_t ny, int n, float* p)
{
    const int groups = n / 8;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stride = _mm256_set1_epi32(grey.stride), low = _mm256_set1_epi32(0xFF);
    const __m256i last_row = _mm256_set1_epi32(grey.height - 3), last_column = _mm256_set1_epi32(grey.width - 4);
    const __m256 scale = _mm256_set1_ps(1.0f / (3 * 65536.0f));
    const auto* pixels = reinterpret_cast<const int*>(grey.pixels);
    const int64_t offsets[3][2] = {{-nx, -ny}, {0, 0}, {nx, ny}};
    for (int g = 0; g < groups; ++g) {
        const int64_t x0 = fx + sx * 8 * g, y0 = fy + sy * 8 * g;
        __m256i sum = _mm256_setzero_si256();
        bool whole = true;
        for (const auto& o : offsets) {
            const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(int32_t(x0 + o[0])),
                                               _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(sx))));
            const __m256i y = _mm256_add_epi32(_mm256_set1_epi32(int32_t(y0 + o[1])),
                                               _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(sy))));
            const __m256i ix = _mm256_srai_epi32(x, 16), iy = _mm256_srai_epi32(y, 16);
            // The lower pair on the last row, too near its end for four bytes.
            const __m256i risky = _mm256_and_si256(_mm256_cmpgt_epi32(iy, last_row), _mm256_cmpgt_epi32(ix, last_column));
            if (!_mm256_testz_si256(risky, risky)) {
                whole = false;
                break;
            }
            const __m256i ax = _mm256_and_si256(_mm256_srai_epi32(x, 8), low);
            const __m256i ay = _mm256_and_si256(_mm256_srai_epi32(y, 8), low);
            const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, stride), ix);
            const __m256i upper = _mm256_i32gather_epi32(pixels, at, 1);
            const __m256i lower = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(at, stride), 1);
            const __m256i p00 = _mm256_and_si256(upper, low), p01 = _mm256_and_si256(_mm256_srli_epi32(upper, 8), low);
            const __m256i p10 = _mm256_and_si256(lower, low), p11 = _mm256_and_si256(_mm256_srli_epi32(lower, 8), low);
            const __m256i top = _mm256_add_epi32(_mm256_slli_epi32(p00, 8), _mm256_mullo_epi32(ax, _mm256_sub_epi32(p01, p00)));
            const __m256i bottom =
                _mm256_add_epi32(_mm256_slli_epi32(p10, 8), _mm256_mullo_epi32(ax, _mm256_sub_epi32(p11, p10)));
            sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_slli_epi32(top, 8),
                                                         _mm256_mullo_epi32(ay, _mm256_sub_epi32(bottom, top))));
        }
        if (!whole)
            return 8 * g;
        _mm256_storeu_ps(p + 8 * g, _mm256_mul_ps(_mm256_cvtepi32_ps(sum), scale));
    }
    return 8 * groups;
}
#endif

// The sampling positions of a line in fixed point: sample i's middle strand at
// (fx0 + i sx, fy0 + i sy), the two others a pixel across it, (nx, ny) to either side.
struct LineGrid {
    static constexpr int64_t one = int64_t(1) << kFraction;
    int n;
    int64_t nx, ny, sx, sy, fx0, fy0, xmax, ymax;

    LineGrid(const GreyView& grey, const GreyLine& line, double step, int n)
        : n(n), nx(std::llround(-line.dy * double(one))), ny(std::llround(line.dx * double(one))),
          sx(std::llround(step * line.dx * double(one))), sy(std::llround(step * line.dy * double(one))),
          fx0(std::llround(line.x0 * double(one))), fy0(std::llround(line.y0 * double(one))),
          xmax(int64_t(grey.width - 1) * one), ymax(int64_t(grey.height - 1) * one)
    {
    }

    // A row on whole pixels (most lines are): no interpolation across rows needed.
    bool on_rows() const { return sy == 0 && nx == 0 && (ny == one || ny == -one) && (fy0 & (one - 1)) == 0; }

    // Sample i's three strands short of the last column and row, where the neighbours of
    // bilinear_inside need no clamping.
    bool strands_inside(int i) const
    {
        const int64_t x = fx0 + sx * i, y = fy0 + sy * i;
        auto inside = [&](int64_t px, int64_t py) { return px >= 0 && py >= 0 && px < xmax && py < ymax; };
        return inside(x - nx, y - ny) && inside(x, y) && inside(x + nx, y + ny);
    }

    // Sample i's three strands on the picture (its last column and row included).
    bool on_picture(int i) const
    {
        const int64_t x = fx0 + sx * i, y = fy0 + sy * i;
        for (int k = -1; k <= 1; ++k)
            if (x + k * nx < 0 || y + k * ny < 0 || x + k * nx > xmax || y + k * ny > ymax)
                return false;
        return true;
    }

    // The samples i with 0 <= a + i step < limit for every coordinate (a, step) of the three
    // strands: one stretch of the straight line, worked out from the coordinates' ranges, its
    // ends then checked sample by sample against `keep`.
    template <typename Keep>
    void stretch(int64_t x_limit, int64_t y_limit, Keep keep, int* first, int* last) const
    {
        int64_t lo = 0, hi = n;
        auto within = [&](int64_t a, int64_t step_of, int64_t limit) {
            if (step_of == 0) {
                if (a < 0 || a >= limit)
                    hi = 0;
            } else if (step_of > 0) {
                lo = std::max(lo, a >= 0 ? 0 : (-a + step_of - 1) / step_of);
                hi = std::min(hi, a < limit ? (limit - 1 - a) / step_of + 1 : 0);
            } else {
                const int64_t t = -step_of;
                hi = std::min(hi, a >= 0 ? a / t + 1 : 0);
                lo = std::max(lo, a < limit ? 0 : (a - limit) / t + 1);
            }
        };
        for (int k = -1; k <= 1; ++k) {
            within(fx0 + k * nx, sx, x_limit);
            within(fy0 + k * ny, sy, y_limit);
        }
        int i0 = int(lo), i1 = int(hi);
        if (i0 < i1 && keep(i0) && keep(i1 - 1)) {
            while (i0 > 0 && keep(i0 - 1))
                --i0;
            while (i1 < n && keep(i1))
                ++i1;
        } else {
            i0 = 0, i1 = n;
            while (i0 < n && !keep(i0))
                ++i0;
            while (i1 > i0 && !keep(i1 - 1))
                --i1;
        }
        *first = i0, *last = i1;
    }
};

// The level at a fixed-point point (16 fraction bits in the result), the neighbours clamped to
// the picture.
int bilinear(const GreyView& grey, int64_t x, int64_t y)
{
    const int ix = int(x >> kFraction), iy = int(y >> kFraction);
    const int ax = int((x >> (kFraction - 8)) & 0xFF), ay = int((y >> (kFraction - 8)) & 0xFF);
    const int ix1 = std::min(ix + 1, grey.width - 1), iy1 = std::min(iy + 1, grey.height - 1);
    const uint8_t* r0 = grey.pixels + size_t(iy) * size_t(grey.stride);
    const uint8_t* r1 = grey.pixels + size_t(iy1) * size_t(grey.stride);
    const int top = r0[ix] * 256 + ax * (r0[ix1] - r0[ix]), bottom = r1[ix] * 256 + ax * (r1[ix1] - r1[ix]);
    return top * 256 + ay * (bottom - top);
}

// The same well inside the picture: the neighbours need no clamping.
int bilinear_inside(const GreyView& grey, int64_t x, int64_t y)
{
    const int ix = int(x >> kFraction), iy = int(y >> kFraction);
    const int ax = int((x >> (kFraction - 8)) & 0xFF), ay = int((y >> (kFraction - 8)) & 0xFF);
    const uint8_t* r0 = grey.pixels + size_t(iy) * size_t(grey.stride) + size_t(ix);
    const uint8_t* r1 = r0 + grey.stride;
    const int top = r0[0] * 256 + ax * (r0[1] - r0[0]), bottom = r1[0] * 256 + ax * (r1[1] - r1[0]);
    return top * 256 + ay * (bottom - top);
}

// Samples [i0, i1) of a line on whole rows, inside the picture: the three rows summed column by
// column once; each sample interpolates the sums (the same integers as interpolating each row).
void sample_on_rows(const GreyView& grey, const LineGrid& L, int i0, int i1, GreyLineScratch& s)
{
    float* p = s.profile.data();
    const int64_t xa = L.fx0 + L.sx * i0, xb = L.fx0 + L.sx * (i1 - 1);
    const int iy = int(L.fy0 >> kFraction);
    const int lo = int(std::min(xa, xb) >> kFraction), hi = int(std::max(xa, xb) >> kFraction) + 1;
    const uint8_t* r0 = grey.pixels + size_t(iy - 1) * size_t(grey.stride);
    const uint8_t* r1 = r0 + grey.stride;
    const uint8_t* r2 = r1 + grey.stride;
    s.columns.resize(size_t(hi - lo + 1));
    int* sums = s.columns.data(); // sums[k]: column lo + k
    for (int x = lo; x <= hi; ++x)
        sums[x - lo] = r0[x] + r1[x] + r2[x];
    int64_t fx = xa;
    for (int i = i0; i < i1; ++i, fx += L.sx) {
        const int ix = int(fx >> kFraction), ax = int((fx >> (kFraction - 8)) & 0xFF);
        const int k = ix - lo;
        p[i] = float((sums[k] * 256 + ax * (sums[k + 1] - sums[k])) * 256) * (1.0f / (3 * 65536.0f));
    }
}

// Samples [i0, i1) of a line at any angle, inside the picture: eight at a time where the wide
// paths are on, the rest one by one.
void sample_inside(const GreyView& grey, const LineGrid& L, int i0, int i1, float* p)
{
    int i = i0;
#if defined(__x86_64__)
    // Offsets within the picture fit 31 bits.
    if (common::wide_paths() && int64_t(grey.stride) * grey.height < (int64_t(1) << 31))
        i += sample_inside_avx2(grey, L.fx0 + L.sx * i0, L.fy0 + L.sy * i0, L.sx, L.sy, L.nx, L.ny, i1 - i0, p + i0);
#endif
    for (int64_t fx = L.fx0 + L.sx * i, fy = L.fy0 + L.sy * i; i < i1; ++i, fx += L.sx, fy += L.sy) {
        const int sum = bilinear_inside(grey, fx - L.nx, fy - L.ny) + bilinear_inside(grey, fx, fy) +
                        bilinear_inside(grey, fx + L.nx, fy + L.ny);
        p[i] = float(sum) * (1.0f / (3 * 65536.0f));
    }
}

// The samples outside [i0, i1), the stretch sampled inside the picture: those on the picture's
// last column or row are read with clamped neighbours; those with a strand off the picture
// (beyond its last column or row, not on them) read as the lightest level of the rest.
void fill_off_picture(const GreyView& grey, const LineGrid& L, int i0, int i1, float* p)
{
    // The stretch on the picture holds the one inside it.
    int j0 = 0, j1 = L.n;
    L.stretch(L.xmax + 1, L.ymax + 1, [&](int i) { return L.on_picture(i); }, &j0, &j1);
    if (i0 >= i1)
        i0 = i1 = j0;
    float light = 0;
    int i = i0;
#if defined(__SSE2__)
    __m128 most = _mm_setzero_ps();
    for (; i + 4 <= i1; i += 4)
        most = _mm_max_ps(most, _mm_loadu_ps(p + i));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, most);
    light = std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
#endif
    for (; i < i1; ++i)
        light = std::max(light, p[i]);
    auto edge_sample = [&](int i) {
        const int64_t fx = L.fx0 + L.sx * i, fy = L.fy0 + L.sy * i;
        const float v = float(bilinear(grey, fx - L.nx, fy - L.ny) + bilinear(grey, fx, fy) +
                              bilinear(grey, fx + L.nx, fy + L.ny)) *
                        (1.0f / (3 * 65536.0f));
        p[i] = v;
        light = std::max(light, v);
    };
    for (int k = j0; k < i0; ++k)
        edge_sample(k);
    for (int k = i1; k < j1; ++k)
        edge_sample(k);
    std::fill(p, p + j0, light);
    std::fill(p + j1, p + L.n, light);
}

// The profile along the line into s.profile; samples off the picture read as the lightest
// level of the line (a quiet zone). The three points across the line are a pixel apart.
void sample_profile(const GreyView& grey, const GreyLine& line, double step, int n, GreyLineScratch& s)
{
    s.profile.resize(size_t(n));
    const LineGrid L(grey, line, step, n);
    int i0 = 0, i1 = n;
    L.stretch(L.xmax, L.ymax, [&](int i) { return L.strands_inside(i); }, &i0, &i1);
    if (i1 > i0 && L.on_rows())
        sample_on_rows(grey, L, i0, i1, s);
    else if (i1 > i0)
        sample_inside(grey, L, i0, i1, s.profile.data());
    if (i0 == 0 && i1 == n)
        return;
    fill_off_picture(grey, L, i0, i1, s.profile.data());
}

// The profile smoothed by a Gaussian of `sigma` samples (its ends held at the end samples).
void smooth_profile(double sigma, GreyLineScratch& s)
{
    const int n = int(s.profile.size());
    const int reach = std::max(1, int(std::ceil(kSmoothReach * sigma)));
    float weights[2 * kMaxSmoothReach + 1];
    const int r = std::min(reach, kMaxSmoothReach);
    float total = 0;
    for (int k = -r; k <= r; ++k)
        total += weights[k + r] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
    for (int k = 0; k <= 2 * r; ++k)
        weights[k] /= total;
    s.smoothed.resize(size_t(n));
    const float* p = s.profile.data();
    for (int i = 0; i < n; ++i) {
        float sum = 0;
        if (i >= r && i + r < n) {
            for (int k = -r; k <= r; ++k)
                sum += weights[k + r] * p[i + k];
        } else {
            for (int k = -r; k <= r; ++k)
                sum += weights[k + r] * p[std::clamp(i + k, 0, n - 1)];
        }
        s.smoothed[size_t(i)] = sum;
    }
    s.profile.swap(s.smoothed);
}

// The peaks of the profile's slope that stand out of the noise and of their neighbours'
// ringing, alternating in direction, into s.edges.
void find_edges(int n, double step, GreyLineScratch& s)
{
    const float* p = s.profile.data();
    s.slope.resize(size_t(n));
    float* d = s.slope.data();
    // Slopes over half a pixel each side: a bar one pixel wide keeps its two edges.
    const int h = std::max(1, int(std::lround(0.5 / step)));
    const int h_end = std::max(h, n - h);
    std::fill(d, d + std::min(h, n), 0.0f);
    for (int i = h; i < h_end; ++i)
        d[i] = p[i + h] - p[i - h];
    std::fill(d + h_end, d + n, 0.0f);
    // The line's quiet slope: noise.
    // Only a quiet slope above kMinSlope / kNoiseSlopes raises the floor: the slopes below it
    // are counted, the rest ordered.
    const size_t samples = size_t((n + 3) / 4);
    const size_t quiet = size_t(kQuietShare * double(samples));
    constexpr float kLowSlope = float(kMinSlope / kNoiseSlopes);
    s.magnitude.resize(samples);
    // Without a branch: each slope is written below those kept, and kept when not low.
    size_t low = 0, high = samples;
    for (int i = 0; i < n; i += 4) {
        const float a = std::fabs(d[i]);
        const bool below = a < kLowSlope;
        s.magnitude[high - 1] = a;
        low += below;
        high -= !below;
    }
    float floor_slope = float(kMinSlope);
    if (low <= quiet) {
        const auto first = s.magnitude.begin() + long(high);
        std::nth_element(first, first + long(quiet - low), s.magnitude.end());
        floor_slope = float(std::max(kMinSlope, kNoiseSlopes * first[long(quiet - low)]));
    }
    auto& peaks = s.peaks;
    peaks.clear();
    auto peak_at = [&](int i) {
        const float a = d[i];
        if (std::fabs(a) < floor_slope)
            return;
        if ((a > 0 && a >= d[i - 1] && a > d[i + 1]) || (a < 0 && a <= d[i - 1] && a < d[i + 1]))
            peaks.push_back({i, a});
    };
    int i = 1;
#if defined(__SSE2__)
    // Four slopes at a time, with peak_at's test: most lie under the floor, and of those above
    // it on a line through texture most are no peak.
    const __m128 limit = _mm_set1_ps(floor_slope), magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 < n; i += 4) {
        const __m128 a = _mm_loadu_ps(d + i), before = _mm_loadu_ps(d + i - 1), after = _mm_loadu_ps(d + i + 1);
        const __m128 rising = _mm_and_ps(_mm_cmpgt_ps(a, zero), _mm_and_ps(_mm_cmpge_ps(a, before), _mm_cmpgt_ps(a, after)));
        const __m128 falling = _mm_and_ps(_mm_cmplt_ps(a, zero), _mm_and_ps(_mm_cmple_ps(a, before), _mm_cmplt_ps(a, after)));
        const __m128 strong = _mm_cmpge_ps(_mm_and_ps(a, magnitude), limit);
        int peak = _mm_movemask_ps(_mm_and_ps(strong, _mm_or_ps(rising, falling)));
        while (peak) {
            const int k = i + __builtin_ctz(unsigned(peak));
            peaks.push_back({k, d[k]});
            peak &= peak - 1;
        }
    }
#endif
    for (; i + 1 < n; ++i)
        peak_at(i);
    // Weak peaks beside strong ones are ringing or noise. The strongest slope within reach of
    // each peak: a sliding maximum over the peaks (a queue of falling strengths).
    const int reach = int(kLocalReach / step);
    const GreyLineScratch::Peak* P = peaks.data();
    const size_t count = peaks.size();
    // Both at most one entry a peak: plain arrays with their own ends, filled in place.
    s.window.resize(count);
    size_t* window = s.window.data(); // indices into peaks, strengths falling, [head, tail)
    s.edges.resize(count);
    GreyLineScratch::Peak* edges = s.edges.data();
    size_t kept = 0, head = 0, tail = 0, hi = 0;
    for (size_t i = 0; i < count; ++i) {
        const int at = P[i].at;
        while (hi < count && P[hi].at <= at + reach) {
            const float a = std::fabs(P[hi].slope);
            while (tail > head && std::fabs(P[window[tail - 1]].slope) <= a)
                --tail;
            window[tail++] = hi++;
        }
        while (P[window[head]].at < at - reach)
            ++head;
        const float strongest = std::fabs(P[window[head]].slope);
        if (std::fabs(P[i].slope) < kLocalShare * strongest)
            continue;
        // Edges alternate: of two in a row facing the same way the stronger stays.
        if (kept > 0 && (edges[kept - 1].slope > 0) == (P[i].slope > 0)) {
            if (std::fabs(P[i].slope) > std::fabs(edges[kept - 1].slope))
                edges[kept - 1] = P[i];
            continue;
        }
        edges[kept++] = P[i];
    }
    s.edges.resize(kept);
}

// The extreme of the profile from sample a to b: the highest for `highest`, else the lowest.
float extreme(const float* p, int a, int b, bool highest)
{
    float v = p[a];
    int i = a + 1;
#if defined(__SSE2__)
    // Four running extremes, then the one of them (the same value in any order).
    if (b - i + 1 >= 8) {
        __m128 m = _mm_loadu_ps(p + i);
        for (i += 4; i + 4 <= b + 1; i += 4)
            m = highest ? _mm_max_ps(m, _mm_loadu_ps(p + i)) : _mm_min_ps(m, _mm_loadu_ps(p + i));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, m);
        for (const float l : lanes)
            v = highest ? std::max(v, l) : std::min(v, l);
    }
#endif
    if (highest)
        for (; i <= b; ++i)
            v = std::max(v, p[i]);
    else
        for (; i <= b; ++i)
            v = std::min(v, p[i]);
    return v;
}

// Where the profile crosses halfway between the extremes on the two sides of edge k (`before`
// from the edge before it or `reach` samples back, `after` to the next edge or `reach` on), in
// samples.
double edge_position(int n, int reach, int k, const GreyLineScratch& s, float before, float after)
{
    const float* p = s.profile.data();
    const auto& edges = s.edges;
    const int m = int(edges.size());
    const int a = k > 0 ? edges[size_t(k - 1)].at : std::max(0, edges[size_t(k)].at - reach);
    const int b = k + 1 < m ? edges[size_t(k + 1)].at : std::min(n - 1, edges[size_t(k)].at + reach);
    const int c = edges[size_t(k)].at;
    const bool falling = edges[size_t(k)].slope < 0;
    const float mid = (before + after) / 2;
    // Walk from the peak to the crossing, on whichever side it lies.
    int i = c;
    if ((p[c] > mid) == falling) {
        while (i + 1 <= b && (p[i + 1] > mid) == falling)
            ++i;
    } else {
        while (i - 1 >= a && (p[i] > mid) != falling)
            --i;
    }
    if (i + 1 >= n)
        return i;
    const float u = p[i], w = p[i + 1];
    return i + (u != w ? std::clamp(double(u - mid) / double(u - w), 0.0, 1.0) : 0.5);
}

} // namespace

void grey_line_bars(const GreyView& grey, const GreyLine& line, double step, std::vector<find_ha_bar>& bars,
                    GreyLineScratch& s, double smooth)
{
    bars.clear();
    const int n = int(line.length / step);
    if (n < 8)
        return;
    sample_profile(grey, line, step, n, s);
    if (smooth > 0)
        smooth_profile(smooth / step, s);
    find_edges(n, step, s);
    const int reach = int(kLocalReach / step);
    double start = -1;
    const float* p = s.profile.data();
    const int m = int(s.edges.size());
    // Edges alternate, so the level after one edge (to the next) is the level before the next.
    float carried = 0;
    for (int k = 0; k < m; ++k) {
        const int c = s.edges[size_t(k)].at;
        const bool falling = s.edges[size_t(k)].slope < 0;
        const float before = k > 0 ? carried : extreme(p, std::max(0, c - reach), c, falling);
        const float after = extreme(p, c, k + 1 < m ? s.edges[size_t(k + 1)].at : std::min(n - 1, c + reach), !falling);
        carried = after;
        const double x = edge_position(n, reach, k, s, before, after) * step;
        if (s.edges[size_t(k)].slope < 0) {
            start = x;
        } else if (start >= 0) {
            const int a = int(std::lround(start * 16)), e = int(std::lround(x * 16));
            bars.push_back({a, std::max(1, e - a)});
            start = -1;
        }
    }
}

} // namespace qbc
