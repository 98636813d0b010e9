// QR geometry from the three finder centres, read through the row runs of the triad's
// analysis window: format and version bits, the version from the timing patterns, and the
// module matrix sampled with a small window and a black-count threshold.
#include "qr_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qbc {

void QrWindow::load(const QrImage& img, int l, int t, int r, int b)
{
    left = l, top = t, right = r, bottom = b;
    const int w = width(), h = height();
    prefix_.assign(size_t(std::max(w + 1, 0)) * size_t(std::max(h, 0)), 0);
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint16_t> runs(size_t(w) + 2);
    for (int y = 0; y < h; ++y) {
        const int n = img.runs(top + y, left, w, runs.data());
        uint16_t* p = prefix_.data() + size_t(y) * size_t(w + 1);
        int x = 0, dark = 0;
        for (int i = 0; i < n && x < w; ++i) {
            const int len = std::min<int>(runs[size_t(i)], w - x);
            if (i & 1) {
                for (int k = 0; k < len; ++k)
                    p[++x] = uint16_t(++dark);
            } else {
                for (int k = 0; k < len; ++k)
                    p[++x] = uint16_t(dark);
            }
        }
        for (; x < w; ++x)
            p[x + 1] = uint16_t(dark);
    }
}

int QrWindow::count(int x, int y, int side) const
{
    const int w = width();
    if (x < 0 || x + side > w)
        return 0;
    int sum = 0;
    for (int r = std::max(0, y); r < std::min(height(), y + side); ++r) {
        const uint16_t* p = prefix_.data() + size_t(r) * size_t(w + 1);
        sum += p[x + side] - p[x];
    }
    return sum;
}

bool qr_geometry(const std::vector<QrBlock>& blocks, int apex, const QrWindow& win, QrGeometry& g)
{
    const QrBlock& a = blocks[size_t(apex)];
    if (a.hmatch < 0 || a.vmatch < 0 || a.status < 1)
        return false;
    // The partner along the symbol's rows: vertical for orientations 1 and 3.
    const bool swap = a.status == 1 || a.status == 3;
    const QrBlock& pu = blocks[size_t(swap ? a.vmatch : a.hmatch)];
    const QrBlock& pv = blocks[size_t(swap ? a.hmatch : a.vmatch)];
    g.ox = a.cx - win.left, g.oy = a.cy() - win.top;
    g.ux = pu.cx - a.cx, g.uy = pu.cy() - a.cy();
    g.vx = pv.cx - a.cx, g.vy = pv.cy() - a.cy();
    g.lu = int(std::sqrt(double(g.ux) * g.ux + double(g.uy) * g.uy));
    g.lv = int(std::sqrt(double(g.vx) * g.vx + double(g.vy) * g.vy));
    g.w = a.width;
    if (g.lu <= 0 || g.lv <= 0)
        return false;
    g.fox = g.ox + 0.5, g.foy = g.oy + 0.5;
    g.fux = g.ux, g.fuy = g.uy, g.fvx = g.vx, g.fvy = g.vy;
    struct Class {
        int below, side, half, bit, start, step, end;
    };
    static const Class kClasses[] = {{23, 1, 0, 0, 0, 1, 1},     {36, 3, 1, 4, 3, 1, 7},   {51, 5, 2, 12, 9, 2, 17},
                                     {71, 7, 3, 24, 18, 3, 30}, {1 << 30, 9, 4, 40, 36, 4, 52}};
    for (const Class& c : kClasses)
        if (g.w < c.below) {
            g.side = c.side, g.half = c.half, g.bit_threshold = c.bit;
            g.pass_start = c.start, g.pass_step = c.step, g.pass_end = c.end;
            break;
        }
    return true;
}

namespace {

// The centre of a finder's 3 x 3 square: the rows whose dark run through the block's centre
// column is about three modules long, and the middles of those runs.
bool refine(const QrImage& img, const QrBlock& b, double* cx, double* cy)
{
    const int w = b.width, x0 = std::max(0, b.cx - w), x1 = std::min(img.view.width, b.cx + w + 1);
    if (x1 - x0 < 3 || w < 7)
        return false;
    std::vector<uint16_t> runs(size_t(x1 - x0) + 2);
    auto centre_run = [&](int y, double* mid) {
        if (y < 0 || y >= img.view.height)
            return false;
        const int n = img.runs(y, x0, x1 - x0, runs.data());
        int pos = x0;
        for (int i = 0; i < n; ++i) {
            const int len = runs[size_t(i)];
            if ((i & 1) && pos <= b.cx && b.cx < pos + len) {
                *mid = pos + len / 2.0;
                return 4 * len >= w && 20 * len <= 13 * w;
            }
            pos += len;
        }
        return false;
    };
    double mid;
    const int cy0 = b.cy();
    if (!centre_run(cy0, &mid))
        return false;
    double sum = mid;
    int count = 1, top = cy0, bottom = cy0;
    while (top - 1 >= cy0 - w / 2 && centre_run(top - 1, &mid))
        --top, sum += mid, ++count;
    while (bottom + 1 <= cy0 + w / 2 && centre_run(bottom + 1, &mid))
        ++bottom, sum += mid, ++count;
    if (count < 2)
        return false;
    *cx = sum / count;
    *cy = (top + bottom + 1) / 2.0;
    return true;
}

} // namespace

void qr_refine_centres(const QrImage& img, const std::vector<QrBlock>& blocks, int apex, const QrWindow& win,
                       QrGeometry& g)
{
    const QrBlock& a = blocks[size_t(apex)];
    const bool swap = a.status == 1 || a.status == 3;
    const int idx[3] = {apex, swap ? a.vmatch : a.hmatch, swap ? a.hmatch : a.vmatch};
    double cx[3], cy[3];
    for (int k = 0; k < 3; ++k) {
        const QrBlock& b = blocks[size_t(idx[k])];
        if (!refine(img, b, &cx[k], &cy[k]))
            cx[k] = b.cx + 0.5, cy[k] = b.cy() + 0.5;
        cx[k] -= win.left, cy[k] -= win.top;
    }
    g.fox = cx[0], g.foy = cy[0];
    g.fux = cx[1] - cx[0], g.fuy = cy[1] - cy[0];
    g.fvx = cx[2] - cx[0], g.fvy = cy[2] - cy[0];
}

void qr_half_offset(const QrGeometry& g, int finder, int a, int b, int* x, int* y)
{
    double cx = g.fox, cy = g.foy;
    if (finder == 1)
        cx += g.fux, cy += g.fuy;
    else if (finder == 2)
        cx += g.fvx, cy += g.fvy;
    const double k = g.w / 14.0;
    const double lu = std::hypot(g.fux, g.fuy), lv = std::hypot(g.fvx, g.fvy);
    if (lu <= 0 || lv <= 0) {
        *x = int(cx), *y = int(cy);
        return;
    }
    *x = int(std::floor(cx + (g.fux * a / lu + g.fvx * b / lv) * k));
    *y = int(std::floor(cy + (g.fuy * a / lu + g.fvy * b / lv) * k));
}

namespace {

bool bit_at(const QrGeometry& g, const QrWindow& win, int finder, int a, int b)
{
    int x, y;
    qr_half_offset(g, finder, a, b, &x, &y);
    return win.count(x - g.half, y - g.half, g.side) > g.bit_threshold;
}

constexpr int kDp0x[15] = {10, 10, 10, 10, 10, 10, 10, 10, 8, 4, 2, 0, -2, -4, -6};
constexpr int kDp0y[15] = {-6, -4, -2, 0, 2, 4, 8, 10, 10, 10, 10, 10, 10, 10, 10};

int vp1x(int i) { return -6 + 2 * (i / 3); }
int vp1y(int i) { return -14 + 2 * (i % 3); }

} // namespace

int qr_sample_format(const QrGeometry& g, const QrWindow& win, int copy)
{
    int raw = 0;
    for (int i = 14; i >= 0; --i) {
        bool b;
        if (copy == 0)
            b = bit_at(g, win, 0, kDp0x[i], kDp0y[i]);
        else if (i < 8)
            b = bit_at(g, win, 1, 6 - 2 * i, 10);
        else
            b = bit_at(g, win, 2, 10, -6 + 2 * (i - 8));
        raw |= int(b) << i;
    }
    return raw;
}

int qr_sample_version(const QrGeometry& g, const QrWindow& win, int word)
{
    int raw = 0;
    for (int i = 17; i >= 0; --i) {
        const bool b = word == 2 ? bit_at(g, win, 1, vp1y(i), vp1x(i)) : bit_at(g, win, 2, vp1x(i), vp1y(i));
        raw |= int(b) << i;
    }
    return raw;
}

namespace {

// Dark samples along a line, one per pixel step of its longer axis; returns the line length.
int timing_line(const QrWindow& win, int x0, int y0, int x1, int y1, std::vector<int>& dark_at)
{
    dark_at.clear();
    const int dx = x1 - x0, dy = y1 - y0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    int s = 0;
    for (int k = 0; k <= steps; ++k) {
        const int x = steps ? x0 + int(std::lround(double(dx) * k / steps)) : x0;
        const int y = steps ? y0 + int(std::lround(double(dy) * k / steps)) : y0;
        if (x < 0 || y < 0 || x >= win.width() || y >= win.height())
            continue;
        if (win.dark(x, y))
            dark_at.push_back(s);
        ++s;
    }
    return int(std::sqrt(double(dx) * dx + double(dy) * dy));
}

// The number of dark timing modules on a line: the fold of the line into periods whose bins
// split most cleanly into a dark and a light half. 0 when no fold scores.
int fold_dots(dtct_handle* ctx, const std::vector<int>& dark_at, int L, int q)
{
    if (q <= 0 || L <= 0)
        return 0;
    const int a = L / q;
    int best_score = 0, best_dots = 0, best_fold = 0;
    std::vector<int> hist, sorted;
    for (int F = std::max(1, L - 2 * a); F <= L + 2 * a; ++F) {
        const int p = F / q;
        if (p < 2)
            continue;
        hist.assign(size_t(p), 0);
        for (int s : dark_at) {
            int bin = s - int((int64_t(F) * ((int64_t(s) * q) / F)) / q);
            while (bin >= p)
                bin -= p;
            while (bin < 0)
                bin += p;
            ++hist[size_t(bin)];
        }
        sorted = hist;
        std::sort(sorted.begin(), sorted.end());
        const int third = std::max(1, p / 3);
        int lo_sum = 0, hi_sum = 0;
        for (int i = 0; i < third; ++i)
            lo_sum += sorted[size_t(i)], hi_sum += sorted[size_t(p - 1 - i)];
        if (hi_sum == 0) {
            log(ctx, 6, "Sum is 0 for fold %d (pitch %d), skipping\n", F, p);
            continue;
        }
        const int lo = lo_sum / third, hi = hi_sum / third;
        int score = (hi - lo) * p;
        for (int c : hist)
            score -= std::min(std::abs(c - hi), std::abs(c - lo));
        if (score > best_score) {
            best_score = score, best_fold = F;
            best_dots = sorted[size_t(p - 1)];
        }
    }
    log(ctx, 5, "Estimation %d pixels for %d dots\n", best_fold, best_dots);
    return best_dots;
}

} // namespace

int qr_estimate_version(dtct_handle* ctx, const QrGeometry& g, const QrWindow& win)
{
    int hx0, hy0, hx1, hy1, vx0, vy0, vx1, vy1;
    qr_half_offset(g, 0, 8, 6, &hx0, &hy0);
    qr_half_offset(g, 1, -8, 6, &hx1, &hy1);
    qr_half_offset(g, 0, 6, 8, &vx0, &vy0);
    qr_half_offset(g, 2, 6, -8, &vx1, &vy1);
    std::vector<int> hdark, vdark;
    const int lu = timing_line(win, hx0, hy0, hx1, hy1, hdark);
    const int lv = timing_line(win, vx0, vy0, vx1, vy1, vdark);
    if (g.w <= 0)
        return 0;
    const int mu = lu * 7 / g.w, mv = lv * 7 / g.w;
    const int q = (mu + mv + 2) / 4;
    log(ctx, 5, "Estimated %d (%d, %d)\n", q, mu, mv);
    if (g.w < 8)
        return g.w == 7 ? std::min((mu + mv + 2) / 8, 40) : 0;
    const int L = (lu + lv + 1) / 2;
    const int xdots = fold_dots(ctx, hdark, L, q);
    const int ydots = fold_dots(ctx, vdark, L, q);
    log(ctx, 5, "xspace %d, xdots %d\n", lu, xdots);
    log(ctx, 5, "yspace %d, ydots %d\n", lv, ydots);
    const int version = std::min(std::max(xdots, ydots) / 2, 40);
    log(ctx, 5, "Version is %d\n", version);
    return version;
}

void qr_sample_modules(const QrGeometry& g, const QrWindow& win, int version, int threshold, std::vector<int32_t>& m)
{
    qr_sample_modules(g, win, version, g.side, g.half, threshold, m);
}

void qr_sample_modules(const QrGeometry& g, const QrWindow& win, int version, int side, int half, int threshold,
                       std::vector<int32_t>& m)
{
    const int n = 4 * version + 17;
    const double dots = 4 * version + 10;
    m.assign(size_t(n) * size_t(n), 0);
    // The affine map of the three finder centres; a module is read at the pixel under its centre.
    const double ax = g.fux / dots, ay = g.fuy / dots, bx = g.fvx / dots, by = g.fvy / dots;
    for (int i = 0; i < n; ++i) {
        double x = g.fox + ax * -3 + bx * (i - 3), y = g.foy + ay * -3 + by * (i - 3);
        for (int j = 0; j < n; ++j, x += ax, y += ay) {
            // an odd window centred on the pixel under the centre; an even one on the centre itself
            const int px = side & 1 ? int(std::floor(x)) - half : int(std::floor(x - side / 2.0 + 0.5));
            const int py = side & 1 ? int(std::floor(y)) - half : int(std::floor(y - side / 2.0 + 0.5));
            m[size_t(i) * size_t(n) + size_t(j)] = win.count(px, py, side) > threshold;
        }
    }
}

} // namespace qbc
