// Reading lines through a grey picture: the profile along the line (three pixels across it
// averaged), its edges where the slope peaks, and each edge placed where the profile crosses
// halfway between the levels on its two sides, so that bars thinned or thickened by blur and
// uneven light keep their widths.
#include "grey.h"

#include <algorithm>
#include <cmath>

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

// The profile along the line into s.profile; samples off the picture read as the lightest
// level of the line (a quiet zone). The three points across the line are a pixel apart.
void sample_profile(const GreyView& grey, const GreyLine& line, double step, int n, GreyLineScratch& s)
{
    s.profile.resize(size_t(n));
    float* p = s.profile.data();
    const int64_t one = int64_t(1) << kFraction;
    const int64_t nx = std::llround(-line.dy * double(one)), ny = std::llround(line.dx * double(one));
    const int64_t sx = std::llround(step * line.dx * double(one)), sy = std::llround(step * line.dy * double(one));
    int64_t fx = std::llround(line.x0 * double(one)), fy = std::llround(line.y0 * double(one));
    const int64_t xmax = int64_t(grey.width - 1) * one, ymax = int64_t(grey.height - 1) * one;
    auto bilinear = [&](int64_t x, int64_t y) {
        const int ix = int(x >> kFraction), iy = int(y >> kFraction);
        const int ax = int((x >> (kFraction - 8)) & 0xFF), ay = int((y >> (kFraction - 8)) & 0xFF);
        const int ix1 = std::min(ix + 1, grey.width - 1), iy1 = std::min(iy + 1, grey.height - 1);
        const uint8_t* r0 = grey.pixels + size_t(iy) * size_t(grey.stride);
        const uint8_t* r1 = grey.pixels + size_t(iy1) * size_t(grey.stride);
        const int top = r0[ix] * 256 + ax * (r0[ix1] - r0[ix]), bottom = r1[ix] * 256 + ax * (r1[ix1] - r1[ix]);
        return top * 256 + ay * (bottom - top); // 16 fraction bits
    };
    // The same well inside the picture: the neighbours need no clamping.
    auto bilinear_inside = [&](int64_t x, int64_t y) {
        const int ix = int(x >> kFraction), iy = int(y >> kFraction);
        const int ax = int((x >> (kFraction - 8)) & 0xFF), ay = int((y >> (kFraction - 8)) & 0xFF);
        const uint8_t* r0 = grey.pixels + size_t(iy) * size_t(grey.stride) + size_t(ix);
        const uint8_t* r1 = r0 + grey.stride;
        const int top = r0[0] * 256 + ax * (r0[1] - r0[0]), bottom = r1[0] * 256 + ax * (r1[1] - r1[0]);
        return top * 256 + ay * (bottom - top);
    };
    // A row on whole pixels (most lines are): no interpolation across rows, the same values.
    const bool on_rows = sy == 0 && nx == 0 && (ny == one || ny == -one) && (fy & (one - 1)) == 0;
    auto bilinear_row = [&](int64_t x, int64_t y) {
        const int ix = int(x >> kFraction), iy = int(y >> kFraction);
        const int ax = int((x >> (kFraction - 8)) & 0xFF);
        const uint8_t* r0 = grey.pixels + size_t(iy) * size_t(grey.stride) + size_t(ix);
        return (r0[0] * 256 + ax * (r0[1] - r0[0])) * 256;
    };
    auto three = [&](int64_t ax, int64_t ay, int64_t x, int64_t y, int64_t bx, int64_t by) {
        const int sum = on_rows ? bilinear_row(ax, ay) + bilinear_row(x, y) + bilinear_row(bx, by)
                                : bilinear_inside(ax, ay) + bilinear_inside(x, y) + bilinear_inside(bx, by);
        return float(sum) * (1.0f / (3 * 65536.0f));
    };
    float light = 0;
    bool outside = false;
    // A line whose three strands lie inside the picture at both ends lies inside throughout.
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < xmax && y < ymax; };
    const int64_t ex = fx + sx * (n - 1), ey = fy + sy * (n - 1);
    if (inside(fx - nx, fy - ny) && inside(fx + nx, fy + ny) && inside(ex - nx, ey - ny) && inside(ex + nx, ey + ny)) {
        for (int i = 0; i < n; ++i, fx += sx, fy += sy)
            p[i] = three(fx - nx, fy - ny, fx, fy, fx + nx, fy + ny);
        return;
    }
    for (int i = 0; i < n; ++i, fx += sx, fy += sy) {
        const int64_t ax = fx - nx, ay = fy - ny, bx = fx + nx, by = fy + ny;
        if (inside(ax, ay) && inside(fx, fy) && inside(bx, by)) { // most of a line that leaves the picture
            const float v = three(ax, ay, fx, fy, bx, by);
            p[i] = v;
            light = std::max(light, v);
            continue;
        }
        if (std::min({fx, ax, bx}) < 0 || std::min({fy, ay, by}) < 0 || std::max({fx, ax, bx}) > xmax ||
            std::max({fy, ay, by}) > ymax) {
            p[i] = -1;
            outside = true;
            continue;
        }
        const float v = float(bilinear(ax, ay) + bilinear(fx, fy) + bilinear(bx, by)) * (1.0f / (3 * 65536.0f));
        p[i] = v;
        light = std::max(light, v);
    }
    if (outside)
        for (int i = 0; i < n; ++i)
            if (p[i] < 0)
                p[i] = light;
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
    for (int i = 0; i < n; ++i)
        d[i] = i >= h && i + h < n ? p[i + h] - p[i - h] : 0;
    // The line's quiet slope: noise.
    s.magnitude.clear();
    for (int i = 0; i < n; i += 4)
        s.magnitude.push_back(std::fabs(d[i]));
    const size_t quiet = size_t(kQuietShare * double(s.magnitude.size()));
    std::nth_element(s.magnitude.begin(), s.magnitude.begin() + long(quiet), s.magnitude.end());
    const float floor_slope = float(std::max(kMinSlope, kNoiseSlopes * s.magnitude[quiet]));
    auto& peaks = s.peaks;
    peaks.clear();
    for (int i = 1; i + 1 < n; ++i) {
        const float a = d[i];
        if (std::fabs(a) < floor_slope)
            continue;
        if ((a > 0 && a >= d[i - 1] && a > d[i + 1]) || (a < 0 && a <= d[i - 1] && a < d[i + 1]))
            peaks.push_back({i, a});
    }
    // Weak peaks beside strong ones are ringing or noise. The strongest slope within reach of
    // each peak: a sliding maximum over the peaks (a queue of falling strengths).
    const int reach = int(kLocalReach / step);
    auto& edges = s.edges;
    edges.clear();
    auto& window = s.window; // indices into peaks, strengths falling
    window.clear();
    size_t head = 0, hi = 0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        while (hi < peaks.size() && peaks[hi].at <= peaks[i].at + reach) {
            const float a = std::fabs(peaks[hi].slope);
            while (window.size() > head && std::fabs(peaks[window.back()].slope) <= a)
                window.pop_back();
            window.push_back(hi++);
        }
        while (peaks[window[head]].at < peaks[i].at - reach)
            ++head;
        const float strongest = std::fabs(peaks[window[head]].slope);
        if (std::fabs(peaks[i].slope) < kLocalShare * strongest)
            continue;
        // Edges alternate: of two in a row facing the same way the stronger stays.
        if (!edges.empty() && (edges.back().slope > 0) == (peaks[i].slope > 0)) {
            if (std::fabs(peaks[i].slope) > std::fabs(edges.back().slope))
                edges.back() = peaks[i];
            continue;
        }
        edges.push_back(peaks[i]);
    }
}

// Where the profile crosses halfway between the extremes on the two sides of edge k, in
// samples.
double edge_position(int n, int reach, int k, const GreyLineScratch& s)
{
    const float* p = s.profile.data();
    const auto& edges = s.edges;
    const int m = int(edges.size());
    const int a = k > 0 ? edges[size_t(k - 1)].at : std::max(0, edges[size_t(k)].at - reach);
    const int b = k + 1 < m ? edges[size_t(k + 1)].at : std::min(n - 1, edges[size_t(k)].at + reach);
    const int c = edges[size_t(k)].at;
    const bool falling = edges[size_t(k)].slope < 0;
    float before = p[c], after = p[c];
    for (int i = a; i <= c; ++i)
        before = falling ? std::max(before, p[i]) : std::min(before, p[i]);
    for (int i = c; i <= b; ++i)
        after = falling ? std::min(after, p[i]) : std::max(after, p[i]);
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
                    GreyLineScratch& s)
{
    bars.clear();
    const int n = int(line.length / step);
    if (n < 8)
        return;
    sample_profile(grey, line, step, n, s);
    find_edges(n, step, s);
    const int reach = int(kLocalReach / step);
    double start = -1;
    for (int k = 0; k < int(s.edges.size()); ++k) {
        const double x = edge_position(n, reach, k, s) * step;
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
