// QR geometry from the three finder centres, read through the row runs of the triad's
// analysis window: format and version bits, the version from the timing patterns, and the
// module matrix sampled with a small window and a black-count threshold.
#include "qr_reader.h"
#include "qr_decode.h"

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
    // The rows' count moves by a whole pixel when noise breaks an end row: the middles of the
    // centre square's column runs place it to a fraction of a pixel.
    const int x = int(*cx), reach = w / 7;
    double ysum = 0;
    int ycount = 0;
    for (int c = x - reach; c <= x + reach; ++c) {
        if (c < 0 || c >= img.view.width || !img.view.black(c, cy0))
            continue;
        int y0 = cy0, y1 = cy0;
        while (y0 - 1 >= 0 && cy0 - y0 < w && img.view.black(c, y0 - 1))
            --y0;
        while (y1 + 1 < img.view.height && y1 - cy0 < w && img.view.black(c, y1 + 1))
            ++y1;
        const int len = y1 - y0 + 1;
        if (4 * len >= w && 20 * len <= 13 * w)
            ysum += (y0 + y1 + 1) / 2.0, ++ycount;
    }
    if (ycount >= 2)
        *cy = ysum / ycount;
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

namespace {

// The modules whose colour every Model 2 symbol of a version shares: finders with their
// separators, timing patterns and alignment patterns; -1 elsewhere.
void known_modules(int version, std::vector<int8_t>& k)
{
    const int n = 4 * version + 17;
    k.assign(size_t(n) * size_t(n), -1);
    auto set = [&](int r, int c, bool dark) {
        if (r >= 0 && c >= 0 && r < n && c < n)
            k[size_t(r) * size_t(n) + size_t(c)] = dark;
    };
    for (int t = 8; t <= n - 9; ++t)
        set(6, t, t % 2 == 0), set(t, 6, t % 2 == 0);
    const int centres[3][2] = {{3, 3}, {3, n - 4}, {n - 4, 3}};
    for (const auto& c : centres)
        for (int i = -4; i <= 4; ++i)
            for (int j = -4; j <= 4; ++j) {
                const int ring = std::max(std::abs(i), std::abs(j));
                set(c[0] + i, c[1] + j, ring != 2 && ring != 4);
            }
    const std::vector<int> a = qr_alignment_centres(version);
    const size_t m = a.size();
    for (size_t p = 0; p < m; ++p)
        for (size_t q = 0; q < m; ++q) {
            if ((p == 0 && q == 0) || (p == 0 && q == m - 1) || (p == m - 1 && q == 0))
                continue;
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j)
                    set(a[p] + i, a[q] + j, std::max(std::abs(i), std::abs(j)) != 1);
        }
}

struct Known {
    int16_t row, col;
    bool dark;
};

int known_mismatches(const QrGeometry& g, const QrWindow& win, int version, const std::vector<Known>& k)
{
    const double dots = 4 * version + 10;
    const double ax = g.fux / dots, ay = g.fuy / dots, bx = g.fvx / dots, by = g.fvy / dots;
    // Pixels of a module-sized window around each module centre that disagree with the
    // module's colour: a misplaced grid pays at every module edge it crosses.
    const int side = std::max(1, int(std::lround(std::sqrt(std::hypot(ax, ay) * std::hypot(bx, by)))));
    const double ox = g.fox - 3 * (ax + bx) - side / 2.0 + 0.5, oy = g.foy - 3 * (ay + by) - side / 2.0 + 0.5;
    int miss = 0;
    for (const Known& m : k) {
        const int px = int(std::floor(ox + ax * m.col + bx * m.row)), py = int(std::floor(oy + ay * m.col + by * m.row));
        const int c = win.count(px, py, side);
        miss += m.dark ? side * side - c : c;
    }
    return miss;
}

} // namespace

bool qr_fit_function_patterns(const QrWindow& win, int version, QrGeometry& g)
{
    if (version < 1 || version > 40)
        return false;
    std::vector<int8_t> grid;
    known_modules(version, grid);
    const int n = 4 * version + 17;
    std::vector<Known> k;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (grid[size_t(i) * size_t(n) + size_t(j)] >= 0)
                k.push_back({int16_t(i), int16_t(j), grid[size_t(i) * size_t(n) + size_t(j)] > 0});
    // The three finder centres, moved one coordinate at a time while the modules every symbol
    // shares read better: half pixels, then quarter pixels.
    double c[6] = {g.fox, g.foy, g.fox + g.fux, g.foy + g.fuy, g.fox + g.fvx, g.foy + g.fvy};
    auto apply = [&](QrGeometry& t) {
        t.fox = c[0], t.foy = c[1];
        t.fux = c[2] - c[0], t.fuy = c[3] - c[1];
        t.fvx = c[4] - c[0], t.fvy = c[5] - c[1];
    };
    QrGeometry t = g;
    int best = known_mismatches(t, win, version, k);
    const int start = best;
    for (double step : {0.5, 0.25})
        for (int sweep = 0; sweep < 3; ++sweep) {
            bool moved = false;
            for (int p = 0; p < 6; ++p)
                for (double d : {step, -step}) {
                    c[p] += d;
                    apply(t);
                    const int s = known_mismatches(t, win, version, k);
                    if (s < best) {
                        best = s, moved = true;
                        break;
                    }
                    c[p] -= d;
                }
            if (!moved)
                break;
        }
    apply(g);
    return best < start;
}

void qr_log_alignment_patterns(dtct_handle* ctx, const QrGeometry& g, const QrWindow& win, int version)
{
    if (!ctx || !ctx->log || ctx->options[5] < 5 || version < 2 || g.w < 7)
        return;
    const std::vector<int> a = qr_alignment_centres(version);
    const size_t count = a.size();
    const double dots = 4 * version + 10;
    const int module = g.w / 7, half = (5 * g.w) / 14;
    for (size_t p = 0; p < count; ++p)
        for (size_t q = 0; q < count; ++q) {
            if ((p == 0 && q == 0) || (p == 0 && q == count - 1) || (p == count - 1 && q == 0))
                continue;
            const int i = a[p], j = a[q];
            const int x = int(std::floor(g.fox + (g.fux * (j - 3) + g.fvx * (i - 3)) / dots));
            const int y = int(std::floor(g.foy + (g.fuy * (j - 3) + g.fvy * (i - 3)) / dots));
            log(ctx, 5, "pixelx %d, pixely %d, absolute x %d, absolute y %d\n", x, y, x + win.left, y + win.top);
            // The pattern's dark centre: a run of about one module whose ends repeat within two
            // pixels in the rows below it.
            auto dark_run = [&](int row, int from, int* s, int* e) {
                for (int c = std::max(0, from); c <= std::min(win.width() - 1, x + half); ++c)
                    if (win.dark(c, row)) {
                        int end = c;
                        while (end + 1 < win.width() && win.dark(end + 1, row))
                            ++end;
                        *s = c, *e = end + 1;
                        return true;
                    }
                return false;
            };
            bool found = false;
            for (int row = y - half; row <= y + half && !found; ++row) {
                if (row < 0 || row >= win.height())
                    continue;
                int s, e, from = x - half;
                while (!found && dark_run(row, from, &s, &e)) {
                    from = e + 1;
                    const int len = e - s;
                    if (4 * len < 3 * module || 3 * len > 4 * module)
                        continue;
                    // as tall as wide: the centre module, not a side of the dark ring
                    auto repeats = [&](int r) {
                        int s2, e2;
                        return r >= 0 && r < win.height() && dark_run(r, s - 2, &s2, &e2) && std::abs(s2 - s) <= 2 &&
                               std::abs(e2 - e) <= 2;
                    };
                    if (repeats(row - 1))
                        continue;
                    int rows = 1;
                    while (rows <= 2 * module && repeats(row + rows))
                        ++rows;
                    if (4 * rows >= 3 * module && 3 * rows <= 4 * module) {
                        const int cx = (s + e) / 2, cy = row + rows / 2;
                        log(ctx, 5, "Recentering on %d, %d, (%d, %d)\n", cx + win.left, cy + win.top, cx - x, cy - y);
                        found = true;
                    }
                }
            }
        }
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
