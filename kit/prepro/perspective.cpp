// Straightening of a photographed colour page from its four corners: the corners put in order,
// the straightened page's size proposed, and the projective mapping of the quadrilateral onto a
// rectangle (Heckbert's square-to-quadrilateral form), luminance resampled by a Catmull-Rom cubic
// and colour difference bilinearly.
#include "prepro.h"
#include "quneprepro.h"
#include "resample.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>

namespace prepro {

namespace {

struct Corner {
    int x, y;
};

// Slope of P seen from F; a point below F and to its left counts as steepest of all.
double slope_from(const Corner& f, const Corner& p)
{
    const double dx = double(p.x) - double(f.x), dy = double(p.y) - double(f.y);
    if (p.y > f.y && p.x < f.x)
        return std::numeric_limits<double>::infinity();
    if (dx == 0)
        return dy > 0 ? std::numeric_limits<double>::infinity() : dy < 0 ? -std::numeric_limits<double>::infinity() : 0;
    return dy / dx;
}

std::array<Corner, 4> ordered(std::array<Corner, 4> c)
{
    std::array<int, 4> by_x{0, 1, 2, 3};
    std::stable_sort(by_x.begin(), by_x.end(), [&](int a, int b) { return c[size_t(a)].x < c[size_t(b)].x; });
    const int first = c[size_t(by_x[0])].y < c[size_t(by_x[1])].y ? by_x[0] : by_x[1];
    const Corner f = c[size_t(first)];
    std::array<Corner, 3> rest{};
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != first)
            rest[size_t(k++)] = c[size_t(i)];
    std::stable_sort(rest.begin(), rest.end(),
                     [&](const Corner& a, const Corner& b) { return slope_from(f, a) < slope_from(f, b); });
    return {f, rest[0], rest[1], rest[2]};
}

int truncated_length(const Corner& a, const Corner& b)
{
    const double length = std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y));
    return int(std::min(length, double(INT32_MAX))); // corners far apart: the longest side an int holds
}

// The projective mapping of the unit square onto the quadrilateral P0..P3.
struct Mapping {
    double a = 0, b = 0, d = 0, e = 0, g = 0, h = 0, x0 = 0, y0 = 0;
};

bool mapping(const std::array<Corner, 4>& p, Mapping& m)
{
    const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y, x3 = p[3].x,
                 y3 = p[3].y;
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    m.x0 = x0, m.y0 = y0;
    if (sx == 0 && sy == 0) {
        m.a = x1 - x0, m.b = x2 - x1, m.d = y1 - y0, m.e = y2 - y1;
        return true;
    }
    const double det = (x1 - x2) * (y3 - y2) - (y1 - y2) * (x3 - x2);
    if (det == 0)
        return false;
    m.g = ((y3 - y2) * sx - (x3 - x2) * sy) / det;
    m.h = ((x1 - x2) * sy - (y1 - y2) * sx) / det;
    m.a = x1 - x0 + m.g * x1, m.b = x3 - x0 + m.h * x3;
    m.d = y1 - y0 + m.g * y1, m.e = y3 - y0 + m.h * y3;
    return true;
}

int clamp_byte(double v) { return std::clamp(int(v), 0, 255); }

double catmull_rom(double p0, double p1, double p2, double p3, double t)
{
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

class Sampler {
public:
    Sampler(const uint8_t* ycc, int w, int h) : px_(ycc), w_(w), h_(h) {}
    const uint8_t* at(int x, int y) const { return px_ + (size_t(y) * size_t(w_) + size_t(x)) * 3; }

    std::array<int, 3> sample(double X, double Y) const
    {
        const double fxi = std::floor(X), fyi = std::floor(Y);
        if (!(fxi > 0 && fxi + 2 < w_ && fyi > 0 && fyi + 2 < h_)) {
            // Near the edge the pixel at the sampled place, kept inside the page.
            const int xi = std::isfinite(fxi) ? int(std::clamp(fxi, 0.0, double(w_ - 1))) : 0;
            const int yi = std::isfinite(fyi) ? int(std::clamp(fyi, 0.0, double(h_ - 1))) : 0;
            const uint8_t* p = at(xi, yi);
            return {p[0], p[1], p[2]};
        }
        const int xi = int(fxi), yi = int(fyi);
        const double fx = X - fxi, fy = Y - fyi;
        int rows[4];
        for (int r = 0; r < 4; ++r) {
            const int y = yi - 1 + r;
            rows[r] = clamp_byte(catmull_rom(at(xi - 1, y)[0], at(xi, y)[0], at(xi + 1, y)[0], at(xi + 2, y)[0], fx));
        }
        const int luma = clamp_byte(catmull_rom(rows[0], rows[1], rows[2], rows[3], fy));
        std::array<int, 3> out{luma, 0, 0};
        for (int c = 1; c < 3; ++c) {
            const int top = int(at(xi, yi)[c] + (at(xi + 1, yi)[c] - at(xi, yi)[c]) * fx);
            const int bottom = int(at(xi, yi + 1)[c] + (at(xi + 1, yi + 1)[c] - at(xi, yi + 1)[c]) * fx);
            out[size_t(c)] = int(top + (bottom - top) * fy);
        }
        return out;
    }

private:
    const uint8_t* px_;
    int w_, h_;
};

constexpr int kCrToR = 91881, kCrToG = 46802, kCbToG = 22553, kCbToB = 116130, kUnit = 65536, kOffset = 128;

void store_rgb(const std::array<int, 3>& ycc, uint8_t* out)
{
    const int y = ycc[0], cr = ycc[1] - kOffset, cb = ycc[2] - kOffset;
    out[0] = uint8_t(std::clamp(y + kCrToR * cr / kUnit, 0, 255));
    out[1] = uint8_t(std::clamp(y - (kCrToG * cr + kCbToG * cb) / kUnit, 0, 255));
    out[2] = uint8_t(std::clamp(y + kCbToB * cb / kUnit, 0, 255));
}

int transform(uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh, const std::array<Corner, 4>& p)
{
    if (!src || !dst || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || !pixels_fit(sh, sw, 3, int64_t(sw) * 3) ||
        !pixels_fit(dh, dw, 3, int64_t(dw) * 3))
        return kRefused;
    // Corners outside the page or a degenerate quadrilateral are refused before the page is touched.
    for (const Corner& c : p)
        if (c.x < 0 || c.x >= sw || c.y < 0 || c.y >= sh)
            return kRefused;
    Mapping m;
    if (!mapping(p, m))
        return kRefused;
    rgb2yuv(src, sh, sw, sw * 3);
    const Sampler sampler(src, sw, sh);
    const double du = 1.0 / dw, dv = 1.0 / dh;
    double v = 0;
    for (int i = 0; i < dh; ++i, v += dv) {
        double nx = m.b * v + m.x0, ny = m.e * v + m.y0, den = m.h * v + 1;
        uint8_t* out = dst + size_t(i) * size_t(dw) * 3;
        for (int j = 0; j < dw; ++j, out += 3) {
            store_rgb(sampler.sample(nx / den, ny / den), out);
            nx += m.a * du, ny += m.d * du, den += m.g * du;
        }
    }
    return kDone;
}

} // namespace

} // namespace prepro

using namespace prepro;

QUNE_EXPORT int check_points_order(int* x0, int* y0, int* x1, int* y1, int* x2, int* y2, int* x3, int* y3)
{
    int* xs[4] = {x0, x1, x2, x3};
    int* ys[4] = {y0, y1, y2, y3};
    for (int i = 0; i < 4; ++i)
        if (!xs[i] || !ys[i])
            return kRefused;
    const auto o = ordered({{{*x0, *y0}, {*x1, *y1}, {*x2, *y2}, {*x3, *y3}}});
    for (size_t i = 0; i < 4; ++i)
        *xs[i] = o[i].x, *ys[i] = o[i].y;
    return kDone;
}

QUNE_EXPORT int give_appropriate_height_and_width(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3,
                                                  int* height, int* width)
{
    if (!height || !width)
        return kRefused;
    const Corner p[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    *width = int((int64_t(truncated_length(p[0], p[1])) + truncated_length(p[2], p[3])) / 2);
    *height = int((int64_t(truncated_length(p[0], p[3])) + truncated_length(p[1], p[2])) / 2);
    return kDone;
}

QUNE_EXPORT int perspective_transformation_color(uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh, int x0,
                                                 int y0, int x1, int y1, int x2, int y2, int x3, int y3)
{
    return guarded(kRefused,
                   [&] { return transform(src, dst, sw, sh, dw, dh, {{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}}}); });
}
