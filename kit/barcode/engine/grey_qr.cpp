// QR Code symbols of a grey picture at any angle and in perspective. Each busy region is cut
// out and binarized; finder patterns are found where a line through a dark square crosses
// dark, light, dark, light, dark in the proportions 1:1:3:1:1 (true of every line through the
// centre of nested squares, whatever the turn), checked across and along both diagonals;
// three finders at the corners of a right angle make a symbol, whose alignment pattern (or
// the parallelogram of the finders) completes the perspective map the modules are read with.
#include "grey_search.h"
#include "perspective.h"
#include "qr_decode.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qbc {
namespace {

// Proportions of a finder's crossing: each one-module run within this share of a module of
// its ideal length, the centre run within kCentreSlack modules of three.
constexpr double kRunSlack = 0.7;
constexpr double kCentreSlack = 1.5;
constexpr int kMaxFinders = 40;
// Finders of one symbol: modules alike within this ratio, the corner within kCornerDegrees of
// a right angle, the two sides alike within kSideRatio.
constexpr double kModuleRatio = 1.6;
constexpr double kCornerDegrees = 30.0;
constexpr double kSideRatio = 1.6;
// A region whose edges nearly all face one way holds bars, not modules.
constexpr double kMaxCoherence = 0.8;
// Paper kept around a region in the crop, in pixels.
constexpr int kCropMargin = 24;
constexpr int kFinderModules = 7;

struct Finder {
    double x = 0, y = 0, module = 0;
    int votes = 0;
};

bool black(const BitView& v, int x, int y)
{
    return v.black(x, y);
}

// Runs from (x, y) along (dx, dy): the centre dark run, then light and dark outwards on each
// side. Returns the total length in steps and the centre's offset along the line (steps), or
// false when the proportions are not a finder's (or an alignment pattern's when `alignment`).
bool cross_check(const BitView& v, int x, int y, int dx, int dy, int limit, double* total, double* offset,
                 bool alignment = false)
{
    if (!black(v, x, y))
        return false;
    int runs[2][3] = {};
    for (int side = 0; side < 2; ++side) {
        const int sx = side ? dx : -dx, sy = side ? dy : -dy;
        int px = x, py = y;
        for (int r = 0; r < 3; ++r) {
            const bool want = r != 1;
            int n = 0;
            while (px >= 0 && py >= 0 && px < v.width && py < v.height && black(v, px, py) == want && n <= limit) {
                ++n;
                px += sx, py += sy;
            }
            if (n == 0 || n > limit)
                return false;
            runs[side][r] = n;
            if (alignment && r == 1)
                break; // an alignment pattern: centre and its light ring
        }
    }
    const double centre = runs[0][0] + runs[1][0] - 1;
    if (alignment) {
        const double m = (centre + runs[0][1] + runs[1][1]) / 3;
        for (double r : {centre, double(runs[0][1]), double(runs[1][1])})
            if (std::fabs(r - m) > kRunSlack * m)
                return false;
        *total = 3 * m;
    } else {
        const double t = centre + runs[0][1] + runs[0][2] + runs[1][1] + runs[1][2];
        const double m = t / kFinderModules;
        for (int side = 0; side < 2; ++side)
            for (int r = 1; r < 3; ++r)
                if (std::fabs(runs[side][r] - m) > kRunSlack * m)
                    return false;
        if (std::fabs(centre - 3 * m) > kCentreSlack * m)
            return false;
        *total = t;
    }
    *offset = (runs[1][0] - runs[0][0]) / 2.0;
    return true;
}

// A finder candidate from a row's dark centre run: checked down the column, refined, checked
// along the row again and along both diagonals.
bool confirm_finder(const BitView& v, double x, int y, double row_total, Finder* f)
{
    const int limit = int(row_total * 2) + 4;
    double tv, ov, th, oh, t1, o1, t2, o2;
    int ix = int(x);
    if (!cross_check(v, ix, y, 0, 1, limit, &tv, &ov))
        return false;
    const int cy = int(std::lround(y + ov));
    if (!cross_check(v, ix, cy, 1, 0, limit, &th, &oh))
        return false;
    ix = int(std::lround(ix + oh));
    if (!cross_check(v, ix, cy, 1, 1, limit, &t1, &o1) || !cross_check(v, ix, cy, 1, -1, limit, &t2, &o2))
        return false;
    const double diag = std::sqrt(2.0);
    // Along any line through the centre the pattern stretches by the line's angle to the
    // symbol's sides: the shortest of the four crossings is the nearest to square.
    const double shortest = std::min({th, tv, t1 * diag, t2 * diag});
    const double longest = std::max({th, tv, t1 * diag, t2 * diag});
    if (longest > 1.9 * shortest)
        return false;
    f->x = ix + 0.5, f->y = cy + 0.5;
    f->module = shortest / kFinderModules;
    f->votes = 1;
    return true;
}

std::vector<Finder> find_finders(const BitView& v)
{
    std::vector<Finder> finders;
    std::vector<int> runs;
    for (int y = 0; y < v.height; ++y) {
        runs.clear();
        int x = 0;
        // leading light run (may be empty), then alternating
        while (x < v.width) {
            const bool c = black(v, x, y);
            int n = 0;
            while (x < v.width && black(v, x, y) == c)
                ++n, ++x;
            if (runs.empty() && c)
                runs.push_back(0);
            runs.push_back(n);
        }
        // runs[i] dark for odd i
        int start = runs[0];
        for (size_t i = 1; i + 4 < runs.size(); i += 2) {
            const int b1 = runs[i], w1 = runs[i + 1], b2 = runs[i + 2], w2 = runs[i + 3], b3 = runs[i + 4];
            const double t = b1 + w1 + b2 + w2 + b3, m = t / kFinderModules;
            if (std::fabs(b1 - m) <= kRunSlack * m && std::fabs(w1 - m) <= kRunSlack * m &&
                std::fabs(w2 - m) <= kRunSlack * m && std::fabs(b3 - m) <= kRunSlack * m &&
                std::fabs(b2 - 3 * m) <= kCentreSlack * m) {
                const double cx = start + b1 + w1 + b2 / 2.0;
                Finder f;
                if (confirm_finder(v, cx, y, t, &f)) {
                    auto near = std::find_if(finders.begin(), finders.end(), [&](const Finder& g) {
                        return std::hypot(g.x - f.x, g.y - f.y) < 2 * std::max(g.module, f.module) + 1;
                    });
                    if (near == finders.end()) {
                        if (int(finders.size()) < 4 * kMaxFinders)
                            finders.push_back(f);
                    } else {
                        const double w = near->votes;
                        near->x = (near->x * w + f.x) / (w + 1), near->y = (near->y * w + f.y) / (w + 1);
                        near->module = (near->module * w + f.module) / (w + 1);
                        near->votes++;
                    }
                }
            }
            start += runs[i] + runs[i + 1];
        }
    }
    finders.erase(std::remove_if(finders.begin(), finders.end(), [](const Finder& f) { return f.votes < 2; }),
                  finders.end());
    std::sort(finders.begin(), finders.end(), [](const Finder& a, const Finder& b) { return a.votes > b.votes; });
    if (finders.size() > size_t(kMaxFinders))
        finders.resize(size_t(kMaxFinders));
    return finders;
}

struct Triad {
    Finder tl, tr, bl;
    double score;
};

// Three finders at the corners of a symbol, the upper left one at the right angle.
std::vector<Triad> find_triads(const std::vector<Finder>& f)
{
    std::vector<Triad> all;
    const int n = int(f.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                if (j == i || k == i)
                    continue;
                const Finder &a = f[size_t(i)], &b = f[size_t(j)], &c = f[size_t(k)];
                const double mods[] = {a.module, b.module, c.module};
                if (*std::max_element(mods, mods + 3) > kModuleRatio * *std::min_element(mods, mods + 3))
                    continue;
                const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
                const double lb = std::hypot(bx, by), lc = std::hypot(cx, cy);
                const double m = (a.module + b.module + c.module) / 3;
                if (lb < 12 * m || lc < 12 * m || lb > 180 * m || lc > 180 * m)
                    continue;
                if (std::max(lb, lc) > kSideRatio * std::min(lb, lc))
                    continue;
                const double cosine = (bx * cx + by * cy) / (lb * lc);
                const double degrees = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / M_PI;
                if (std::fabs(degrees - 90) > kCornerDegrees)
                    continue;
                Triad t;
                t.tl = a;
                // On the picture (y down) the upper right finder lies clockwise of the lower left.
                if (bx * cy - by * cx > 0)
                    t.tr = b, t.bl = c;
                else
                    t.tr = c, t.bl = b;
                t.score = std::fabs(degrees - 90) / kCornerDegrees + std::fabs(lb - lc) / std::max(lb, lc);
                all.push_back(t);
            }
    std::sort(all.begin(), all.end(), [](const Triad& a, const Triad& b) { return a.score < b.score; });
    return all;
}

// The alignment pattern nearest to (px, py) within `radius`, false when none is there.
bool find_alignment(const BitView& v, double px, double py, double module, double radius, Point2* out)
{
    double best = 1e18;
    const int limit = int(module * 3) + 3;
    const int y0 = std::max(0, int(py - radius)), y1 = std::min(v.height - 1, int(py + radius));
    const int x0 = std::max(0, int(px - radius)), x1 = std::min(v.width - 1, int(px + radius));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!black(v, x, y) || (x > 0 && black(v, x - 1, y)))
                continue; // one try per dark run: from its left end
            int run = 0;
            while (x + run <= x1 && black(v, x + run, y))
                ++run;
            if (run > limit || run < std::max(1.0, 0.4 * module))
                continue;
            const int cx = x + run / 2;
            double th, oh, tv, ov;
            if (!cross_check(v, cx, y, 1, 0, limit, &th, &oh, true) || !cross_check(v, cx, y, 0, 1, limit, &tv, &ov, true))
                continue;
            if (th > 3 * module * 1.8 || tv > 3 * module * 1.8 || th < 3 * module * 0.5 || tv < 3 * module * 0.5)
                continue;
            const double ax = cx + oh + 0.5, ay = y + ov + 0.5;
            const double d = std::hypot(ax - px, ay - py);
            if (d < best && d <= radius)
                best = d, *out = {ax, ay};
        }
    return best < 1e17;
}

// Modules of an n x n symbol read from the grey levels: each module's level (its centre and
// four points around it) against the middle of the darkest and lightest levels within
// kThresholdReach modules, so that glare and shade on one part of the symbol do not decide
// the modules of another.
constexpr int kThresholdReach = 4;

std::vector<uint8_t> grey_modules(const GreyView& g, const Perspective& map, int n)
{
    std::vector<float> level(size_t(n) * size_t(n));
    constexpr double kSpread = 0.2;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            float sum = 0;
            for (const auto& d : {std::array<double, 2>{0, 0}, {-kSpread, -kSpread}, {kSpread, -kSpread},
                                  {-kSpread, kSpread}, {kSpread, kSpread}}) {
                const Point2 p = map.map(c + 0.5 + d[0], r + 0.5 + d[1]);
                sum += g.sample(p.x - 0.5, p.y - 0.5);
            }
            level[size_t(r) * size_t(n) + size_t(c)] = sum / 5;
        }
    std::vector<uint8_t> dark(level.size());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            float lo = 255, hi = 0;
            for (int j = std::max(0, r - kThresholdReach); j <= std::min(n - 1, r + kThresholdReach); ++j)
                for (int i = std::max(0, c - kThresholdReach); i <= std::min(n - 1, c + kThresholdReach); ++i) {
                    const float v = level[size_t(j) * size_t(n) + size_t(i)];
                    lo = std::min(lo, v), hi = std::max(hi, v);
                }
            dark[size_t(r) * size_t(n) + size_t(c)] = level[size_t(r) * size_t(n) + size_t(c)] < (lo + hi) / 2;
        }
    return dark;
}

// Where a ray from a finder's centre along the unit direction (dx, dy) leaves the finder's
// outer dark ring: the third change of colour, each change held for three quarter-pixel steps
// so that a speck does not count. False when it is not about 3.5 modules out.
bool finder_edge(const BitView& v, const Finder& f, double dx, double dy, Point2* out)
{
    constexpr double kStep = 0.25;
    constexpr int kHold = 3;
    bool colour = true; // the centre is dark
    int changes = 0, held = 0;
    double last_same = 0;
    const double limit = 6 * f.module / kStep;
    for (int i = 1; i < limit; ++i) {
        const double x = f.x + i * kStep * dx, y = f.y + i * kStep * dy;
        const bool b = v.black(int(std::floor(x)), int(std::floor(y)));
        if (b == colour) {
            held = 0;
            last_same = i;
            continue;
        }
        if (++held < kHold)
            continue;
        colour = b, held = 0;
        if (++changes == 3) {
            const double at = (last_same + 0.5) * kStep;
            if (at < 2.5 * f.module || at > 5.2 * f.module)
                return false;
            *out = {f.x + at * dx, f.y + at * dy};
            return true;
        }
        last_same = i;
    }
    return false;
}

// The symbol's points found in the crop: the finder centres and the midpoints of their outer
// edges, in module coordinates and in the crop, for an n x n symbol.
void finder_points(const BitView& v, const Triad& t, int n, std::vector<Point2>& src, std::vector<Point2>& dst)
{
    const double lu = std::hypot(t.tr.x - t.tl.x, t.tr.y - t.tl.y), lv = std::hypot(t.bl.x - t.tl.x, t.bl.y - t.tl.y);
    const double ux = (t.tr.x - t.tl.x) / lu, uy = (t.tr.y - t.tl.y) / lu;
    const double vx = (t.bl.x - t.tl.x) / lv, vy = (t.bl.y - t.tl.y) / lv;
    const Finder* finders[3] = {&t.tl, &t.tr, &t.bl};
    const Point2 centres[3] = {{3.5, 3.5}, {n - 3.5, 3.5}, {3.5, n - 3.5}};
    for (int k = 0; k < 3; ++k) {
        const Finder& f = *finders[k];
        src.push_back(centres[k]);
        dst.push_back({f.x, f.y});
        const double rays[4][4] = {{ux, uy, 3.5, 0}, {-ux, -uy, -3.5, 0}, {vx, vy, 0, 3.5}, {-vx, -vy, 0, -3.5}};
        for (const auto& r : rays) {
            Point2 p;
            if (finder_edge(v, f, r[0], r[1], &p)) {
                src.push_back({centres[k].x + r[2], centres[k].y + r[3]});
                dst.push_back(p);
            }
        }
    }
}

// Samples an n x n symbol through `map`: the binarized crop at each module's centre first,
// then the grey levels.
bool decode_through(const GreyCrop& crop, const Perspective& map, int n, QrDecoded& d)
{
    const BitView v = crop.bit_view();
    auto module = [&](int col, int row) {
        const Point2 p = map.map(col + 0.5, row + 0.5);
        return v.black(int(std::floor(p.x)), int(std::floor(p.y)));
    };
    if (qr_decode_matrix(n, module, d))
        return true;
    if (d.version != 0)
        return false;
    const std::vector<uint8_t> dark = grey_modules(crop.grey_view(), map, n);
    return qr_decode_matrix(n, [&](int col, int row) { return dark[size_t(row) * size_t(n) + size_t(col)] != 0; }, d);
}

// The maps to try for an n x n symbol: the finders' centres and edges fitted together, then
// refined by the alignment pattern where the fit expects it; the centres alone with the
// alignment pattern where their parallelogram expects it.
std::vector<Perspective> candidate_maps(const BitView& v, const Triad& t, int n, double module)
{
    std::vector<Perspective> maps;
    const std::array<Point2, 3> src{{{3.5, 3.5}, {n - 3.5, 3.5}, {3.5, n - 3.5}}};
    const std::array<Point2, 3> dst{{{t.tl.x, t.tl.y}, {t.tr.x, t.tr.y}, {t.bl.x, t.bl.y}}};
    const double leg = std::hypot(t.tr.x - t.tl.x, t.tr.y - t.tl.y);
    const Point2 alignment{n - 6.5, n - 6.5};
    std::vector<Point2> from, to;
    finder_points(v, t, n, from, to);
    Perspective fitted;
    if (from.size() >= 8 && fitted.fit_least_squares(from, to)) {
        maps.push_back(fitted);
        const Point2 guess = fitted.map(alignment.x, alignment.y);
        Point2 a;
        if (n > 21 && find_alignment(v, guess.x, guess.y, module, std::max(3 * module, 0.06 * leg), &a)) {
            from.push_back(alignment), to.push_back(a);
            // The alignment pattern weighs as much as a finder's five points.
            for (int k = 0; k < 4; ++k)
                from.push_back(alignment), to.push_back(a);
            Perspective refined;
            if (refined.fit_least_squares(from, to))
                maps.push_back(refined);
        }
    }
    Perspective affine;
    if (!affine.fit_affine(src, dst))
        return maps;
    if (n > 21) {
        const Point2 guess = affine.map(alignment.x, alignment.y);
        Point2 a;
        Perspective full;
        if (find_alignment(v, guess.x, guess.y, module, std::max(4 * module, 0.15 * leg), &a) &&
            full.fit({src[0], src[1], src[2], alignment}, {dst[0], dst[1], dst[2], a}))
            maps.push_back(full);
    }
    maps.push_back(affine);
    return maps;
}

// Reads the symbol of a triad in the crop; its text and the crop points of its corners.
bool read_triad(const GreyCrop& crop, const Triad& t, QrDecoded& out, std::array<Point2, 4>& corners)
{
    const BitView v = crop.bit_view();
    const double m = (t.tl.module + t.tr.module + t.bl.module) / 3;
    const double side = (std::hypot(t.tr.x - t.tl.x, t.tr.y - t.tl.y) / ((t.tl.module + t.tr.module) / 2) +
                         std::hypot(t.bl.x - t.tl.x, t.bl.y - t.tl.y) / ((t.tl.module + t.bl.module) / 2)) /
                            2 +
                        kFinderModules;
    const int estimate = std::clamp(int(std::lround((side - 17) / 4)), 1, 40);
    const int tries[] = {estimate, estimate + 1, estimate - 1};
    for (int attempt = 0; attempt < 3; ++attempt) {
        int version = tries[attempt];
        if (version < 1 || version > 40)
            continue;
        for (int again = 0; again < 2; ++again) {
            const int n = 4 * version + 17;
            QrDecoded d;
            for (const Perspective& map : candidate_maps(v, t, n, m)) {
                if (decode_through(crop, map, n, d)) {
                    out = std::move(d);
                    corners = {map.map(0, 0), map.map(n, 0), map.map(n, n), map.map(0, n)};
                    return true;
                }
                if (d.version != 0)
                    break;
            }
            // The symbol's own version words name another size: read it with that.
            if (again == 0 && d.version >= 7 && d.version != version)
                version = d.version;
            else
                break;
        }
    }
    return false;
}

// Rows of the region, this far apart, are looked at for finder crossings before the region is
// cut out and binarized; a symbol shows its three finders.
constexpr int kProbeSpacing = 3;
constexpr int kFinderPlaces = 3;
// The smallest symbol: 21 modules of 1.5 pixels.
constexpr int kMinSymbolPixels = 32;

// Places in the region's grey rows where a row crosses a dark, light, dark, light, dark
// sequence in the proportions 1:1:3:1:1; crossings of one finder count once.
int finder_places(const GreyView& grey, int x0, int y0, int x1, int y1)
{
    std::vector<find_ha_bar> bars;
    GreyLineScratch scratch;
    struct Place {
        double x, y, module;
    };
    std::vector<Place> places;
    for (int y = std::max(y0, 0) + 1; y < std::min(y1, grey.height); y += kProbeSpacing) {
        GreyLine line; // from off the picture where the region touches its edge: light there
        line.x0 = x0, line.y0 = y, line.dx = 1, line.dy = 0, line.length = x1 - x0;
        grey_line_bars(grey, line, 1.0, bars, scratch);
        for (size_t i = 0; i + 2 < bars.size(); ++i) {
            const double b1 = bars[i].width, b2 = bars[i + 1].width, b3 = bars[i + 2].width;
            const double w1 = bars[i + 1].start - bars[i].start - b1, w2 = bars[i + 2].start - bars[i + 1].start - b2;
            const double m = (b1 + w1 + b2 + w2 + b3) / kFinderModules;
            if (std::fabs(b1 - m) <= kRunSlack * m && std::fabs(w1 - m) <= kRunSlack * m &&
                std::fabs(w2 - m) <= kRunSlack * m && std::fabs(b3 - m) <= kRunSlack * m &&
                std::fabs(b2 - 3 * m) <= kCentreSlack * m) {
                const double x = x0 + (bars[i + 1].start + b2 / 2) / 16.0, module = m / 16.0;
                const bool seen = std::any_of(places.begin(), places.end(), [&](const Place& p) {
                    return std::fabs(p.x - x) < 3 * module && std::fabs(p.y - y) < 8 * module;
                });
                if (!seen)
                    places.push_back({x, double(y), module});
            }
        }
    }
    return int(places.size());
}

} // namespace

void read_grey_qr(dtct_handle* ctx, const GreyView& grey, const std::vector<GreyRegion>& regions,
                  std::vector<GreyQrResult>& results)
{
    for (const GreyRegion& r : regions) {
        if (r.coherence > kMaxCoherence)
            continue;
        // The crop may reach past the picture: a symbol cut out tight gets its quiet zone back.
        const int x0 = r.x0 - kCropMargin, y0 = r.y0 - kCropMargin;
        const int x1 = r.x1 + kCropMargin, y1 = r.y1 + kCropMargin;
        if (std::min(x1 - x0, y1 - y0) < kMinSymbolPixels || finder_places(grey, x0, y0, x1, y1) < kFinderPlaces)
            continue;
        GreyCrop crop;
        if (!make_grey_crop(grey, (x0 + x1) / 2.0, (y0 + y1) / 2.0, 0, 1, x1 - x0, y1 - y0, crop,
                            light_level(grey, x0, y0, x1, y1)))
            continue;
        const BitView v = crop.bit_view();
        const std::vector<Finder> finders = find_finders(v);
        log(ctx, 5, "QR region (%d, %d) (%d, %d), coherence %.2f: %d finders\n", r.x0, r.y0, r.x1, r.y1, r.coherence,
            int(finders.size()));
        for (const Finder& f : finders)
            log(ctx, 6, "  finder (%.1f, %.1f) module %.2f votes %d\n", f.x + x0, f.y + y0, f.module, f.votes);
        if (finders.size() < 3)
            continue;
        std::vector<Triad> triads = find_triads(finders);
        log(ctx, 5, "  %d triads\n", int(triads.size()));
        std::vector<Point2> used; // finder centres of symbols read
        for (const Triad& t : triads) {
            auto taken = [&](const Finder& f) {
                return std::any_of(used.begin(), used.end(),
                                   [&](const Point2& p) { return std::hypot(p.x - f.x, p.y - f.y) < 2 * f.module; });
            };
            if (taken(t.tl) || taken(t.tr) || taken(t.bl))
                continue;
            QrDecoded d;
            std::array<Point2, 4> corners;
            if (!read_triad(crop, t, d, corners))
                continue;
            used.push_back({t.tl.x, t.tl.y}), used.push_back({t.tr.x, t.tr.y}), used.push_back({t.bl.x, t.bl.y});
            GreyQrResult q;
            q.text = std::move(d.text);
            q.append_word = d.append_word;
            double bx0 = 1e18, by0 = 1e18, bx1 = -1e18, by1 = -1e18;
            for (const Point2& c : corners) {
                double px, py;
                crop.to_page(c.x, c.y, &px, &py);
                bx0 = std::min(bx0, px), by0 = std::min(by0, py), bx1 = std::max(bx1, px), by1 = std::max(by1, py);
            }
            q.x0 = std::max(0, int(std::floor(bx0))), q.y0 = std::max(0, int(std::floor(by0)));
            q.x1 = std::min(grey.width, int(std::ceil(bx1))), q.y1 = std::min(grey.height, int(std::ceil(by1)));
            // The same symbol seen from another region is read once.
            const bool again = std::any_of(results.begin(), results.end(), [&](const GreyQrResult& o) {
                return o.text == q.text && std::abs((o.x0 + o.x1) - (q.x0 + q.x1)) < (q.x1 - q.x0) &&
                       std::abs((o.y0 + o.y1) - (q.y0 + q.y1)) < (q.y1 - q.y0);
            });
            if (!again)
                results.push_back(std::move(q));
        }
    }
}

} // namespace qbc
