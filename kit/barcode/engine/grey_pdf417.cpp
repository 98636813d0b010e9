// PDF417 symbols of a grey picture: each busy region whose edges face one way is cut out
// turned so that its rows run along the crop's rows, scaled up when its modules are small,
// binarized and handed to the PDF417 reader of one-bit pages.
#include "finders.h"
#include "grey_search.h"
#include "pdf417.h"

#include <algorithm>
#include <cmath>

namespace qbc {
namespace {

// Regions whose edges face every way hold no stacked bars.
constexpr double kMinCoherence = 0.3;
// Pixels a module should have in the crop, and the largest scale used to get them.
constexpr double kWantedModule = 2.5;
constexpr double kMaxScale = 3.0;
constexpr double kCropMargin = 16.0;

// PDF417 start (bar 8, then 1 1 1 1 1 1 and space 3) and stop (7 1 1 3 1 1 1 2 1) patterns in
// modules, from their first bar.
constexpr int kStart[] = {8, 1, 1, 1, 1, 1, 1, 3};
constexpr int kStop[] = {7, 1, 1, 3, 1, 1, 1, 2, 1};
constexpr size_t kStopBars = 5;
// An element may be this share of a module off its width in the pattern.
constexpr double kPatternSlack = 0.6;
// Lines through a region looked at for a start or stop pattern: at least kGuardLines, no
// further apart than kGuardSpacing pixels.
constexpr int kGuardLines = 8;
constexpr double kGuardSpacing = 12.0;
constexpr double kDenseSpacing = 1.5;

// The element widths of a line's bars: bar, space, bar, ... (1/16 pixel).
void element_widths(const std::vector<find_ha_bar>& bars, std::vector<int>& out)
{
    out.clear();
    for (size_t i = 0; i < bars.size(); ++i) {
        out.push_back(bars[i].width);
        if (i + 1 < bars.size())
            out.push_back(bars[i + 1].start - bars[i].start - bars[i].width);
    }
}

// Elements e[first], e[first + step], ... (a bar first) in the proportions of `pattern`: its
// module width (1/16 pixel), 0 when they are not.
template <size_t N>
double pattern_at(const std::vector<int>& e, int first, int step, const int (&pattern)[N])
{
    const int last = first + step * int(N - 1);
    if (first < 0 || last < 0 || first >= int(e.size()) || last >= int(e.size()))
        return 0;
    int total = 0, modules = 0;
    for (size_t k = 0; k < N; ++k)
        total += e[size_t(first + step * int(k))], modules += pattern[k];
    const double m = double(total) / modules;
    for (size_t k = 0; k < N; ++k)
        if (std::fabs(e[size_t(first + step * int(k))] - pattern[k] * m) > kPatternSlack * m * std::max(1, pattern[k] / 2))
            return 0;
    return m;
}

// The region's extent along (u) and across (v) the lines facing theta, from its centre.
struct Extent {
    double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
};

Extent region_extent(const GreyRegion& r, double theta)
{
    const double ux = std::cos(theta), uy = std::sin(theta);
    const double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0;
    Extent e;
    for (int k = 0; k < 4; ++k) {
        const double x = (k & 1 ? r.x1 : r.x0) - cx, y = (k & 2 ? r.y1 : r.y0) - cy;
        const double u = x * ux + y * uy, v = -x * uy + y * ux;
        e.u0 = std::min(e.u0, u), e.u1 = std::max(e.u1, u), e.v0 = std::min(e.v0, v), e.v1 = std::max(e.v1, v);
    }
    return e;
}

// A point of a symbol's edge: where a line across the region at v met a pattern's outer bar.
struct EdgePoint {
    double v, u;
};

// The start and stop patterns, read either way, on the lines across the region facing theta.
struct Guards {
    double module = 0;  // pixels, from the first pattern found; 0 when there is none
    Extent symbol;      // where the patterns say the symbol is (region's frame)
    int lines = 0;      // lines that showed a pattern
    int lines_crossed = 0; // lines looked at
    // The symbol's two ends along the lines, line by line: the low one (a start read forwards
    // or a stop read backwards) and the high one; `reversed` when the low end is the stop.
    std::vector<EdgePoint> low, high;
    int starts_low = 0, stops_low = 0;
    double spacing = 0; // between the lines looked at
};

Guards guard_patterns(const GreyView& grey, const GreyRegion& r, double theta)
{
    const double ux = std::cos(theta), uy = std::sin(theta), vx = -uy, vy = ux;
    const double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0;
    const Extent region = region_extent(r, theta);
    const double u0 = region.u0 - kCropMargin, u1 = region.u1 + kCropMargin;
    const int lines = std::max(kGuardLines, int((region.v1 - region.v0) / kGuardSpacing));
    std::vector<find_ha_bar> bars;
    std::vector<int> e;
    GreyLineScratch scratch;
    Guards g;
    g.lines_crossed = lines;
    // A start pattern read forwards or a stop pattern read backwards marks the symbol's low end
    // along the lines; the others its high end. Where no pattern marks an end, the region's
    // edge does.
    double low = 1e18, high = -1e18;
    bool low_seen = false, high_seen = false;
    // The patterns on the line at v across the region; whether it showed any.
    auto scan = [&](double v) {
        GreyLine line;
        line.dx = ux, line.dy = uy;
        line.x0 = cx + u0 * ux + v * vx, line.y0 = cy + u0 * uy + v * vy;
        line.length = u1 - u0;
        grey_line_bars(grey, line, 0.5, bars, scratch);
        element_widths(bars, e);
        // Bars sit at even indices; a pattern read backwards ends on its first bar.
        bool seen = false;
        for (int i = 0; i < int(e.size()); i += 2) {
            const double start_fw = pattern_at(e, i, 1, kStart), start_bw = pattern_at(e, i, -1, kStart);
            const double stop_fw = pattern_at(e, i, 1, kStop), stop_bw = pattern_at(e, i, -1, kStop);
            const double m = std::max({start_fw, start_bw, stop_fw, stop_bw});
            if (m <= 0)
                continue;
            if (g.module == 0)
                g.module = m / 16;
            seen = true;
            // The pattern's outer bar: the start's first, the stop's last.
            const size_t first = size_t(i / 2);
            if (start_fw > 0 || stop_bw > 0) {
                const double u = u0 + bars[start_fw > 0 ? first : first - kStopBars + 1].start / 16.0;
                low = std::min(low, u), low_seen = true;
                g.low.push_back({v, u});
                ++(start_fw > 0 ? g.starts_low : g.stops_low);
            } else {
                const find_ha_bar& outer = bars[start_bw > 0 ? first : first + kStopBars - 1];
                const double u = u0 + (outer.start + outer.width) / 16.0;
                high = std::max(high, u), high_seen = true;
                g.high.push_back({v, u});
            }
            g.symbol.v0 = std::min(g.symbol.v0, v), g.symbol.v1 = std::max(g.symbol.v1, v);
        }
        return seen;
    };
    std::vector<int> hits; // the lines that showed a pattern
    auto at = [&](int k) { return region.v0 + (k + 0.5) * (region.v1 - region.v0) / lines; };
    for (int k = 0; k < lines; ++k)
        if (scan(at(k)))
            hits.push_back(k);
    g.lines = int(hits.size());
    // A start or stop pattern runs down every row of a symbol (three modules or more each): on
    // two neighbouring lines, or again a module and a half beside a line that showed it; else
    // it was bars of print, of another symbol or of noise that fell in its proportions.
    bool confirmed = false;
    for (size_t i = 0; i + 1 < hits.size() && !confirmed; ++i)
        confirmed = hits[i + 1] == hits[i] + 1;
    const double d = 1.5 * g.module;
    for (size_t i = 0; i < hits.size() && i < 3 && !confirmed; ++i)
        confirmed = scan(at(hits[i]) - d) || scan(at(hits[i]) + d);
    if (!confirmed)
        return Guards{};
    if (g.module == 0)
        return g;
    g.symbol.u0 = low_seen ? std::max(region.u0, low) : region.u0;
    g.symbol.u1 = high_seen ? std::min(region.u1, high) : region.u1;
    // The rows beyond the outermost lines that showed a pattern, up to a line spacing away.
    const double spacing = (region.v1 - region.v0) / lines;
    g.spacing = spacing;
    // The symbol's first and last rows: lines a module apart beyond the outermost that showed
    // a pattern, until two in a row show none.
    const double top = g.symbol.v0, bottom = g.symbol.v1;
    const double apart = std::max(1.0, g.module);
    for (int side = 0; side < 2; ++side) {
        const double from = side ? bottom : top, dir = side ? 1 : -1;
        int misses = 0;
        for (double v = from + dir * apart; misses < 2 && std::fabs(v - from) < spacing + apart; v += dir * apart)
            misses = scan(v) ? 0 : misses + 1;
    }
    g.symbol.v0 = std::max(region.v0, g.symbol.v0 - spacing);
    g.symbol.v1 = std::min(region.v1, g.symbol.v1 + spacing);
    // Then lines a module apart (kDenseSpacing at least) over the symbol for its two edges:
    // the narrow bars of a stop pattern far off in perspective show on few lines.
    g.low.clear(), g.high.clear();
    g.starts_low = g.stops_low = 0;
    for (double v = g.symbol.v0; v <= g.symbol.v1; v += std::max(kDenseSpacing, g.module))
        scan(v);
    return g;
}

// A straight edge u = a + b v fitted through points, without those more than `slack` off a
// first fit (a pattern's bar of another line, a crease); its v extent. False with fewer than
// three points kept.
struct EdgeFit {
    double a = 0, b = 0, v0 = 0, v1 = 0;
    double u(double v) const { return a + b * v; }
};

bool fit_edge(const std::vector<EdgePoint>& points, double slack, EdgeFit& fit)
{
    std::vector<char> kept(points.size(), 1);
    for (int pass = 0; pass < 2; ++pass) {
        double n = 0, sv = 0, su = 0, svv = 0, svu = 0;
        for (size_t i = 0; i < points.size(); ++i)
            if (kept[i])
                n += 1, sv += points[i].v, su += points[i].u, svv += points[i].v * points[i].v,
                    svu += points[i].v * points[i].u;
        if (n < 3)
            return false;
        const double d = n * svv - sv * sv;
        fit.b = d > 1e-9 ? (n * svu - sv * su) / d : 0;
        fit.a = (su - fit.b * sv) / n;
        for (size_t i = 0; i < points.size(); ++i)
            kept[i] = std::fabs(points[i].u - fit.u(points[i].v)) <= slack;
    }
    fit.v0 = 1e18, fit.v1 = -1e18;
    int n = 0;
    for (size_t i = 0; i < points.size(); ++i)
        if (kept[i])
            fit.v0 = std::min(fit.v0, points[i].v), fit.v1 = std::max(fit.v1, points[i].v), ++n;
    return n >= 3;
}

// Scan rows in the grey levels, from the start pattern's edge to the symbol's far edge (the
// stop pattern's, or the region's end where no stop pattern shows: a compact symbol). Where a
// row from a point of the start edge meets the far edge is searched at a few points of the
// start edge: the row along a symbol row reads the most codewords of one cluster. Those
// points, fitted, give every row's far end, so that the rows of a symbol seen in perspective
// converge as its rows do. The bars are placed where the profile crosses halfway between the
// levels (no binarization: a module of a pixel or two keeps its width). Rows run the symbol's
// way, start pattern first; their corners in the picture go to `corners` (x, y four times).
constexpr double kRowMargin = 2.0;  // modules beyond each end
constexpr int kMaxGreyRows = 240;
constexpr double kAnchorShares[] = {0.15, 0.3, 0.5, 0.7, 0.85};
// The far end of an anchor's row is looked for this share of the start edge's length either
// side of level.
constexpr double kFarSearchShare = 0.35;
constexpr double kCoarseAnchorStep = 1.5;
constexpr double kNearAnchorModules = 3.0;
// Scan rows this many modules apart: a symbol row is three modules high at least.
constexpr double kRowSpacing = 0.5;

class GreyRowSampler {
public:
    GreyRowSampler(const GreyView& grey, const GreyRegion& r, double theta, double module, bool reversed)
        : grey_(grey), module_(module), reversed_(reversed)
    {
        ux_ = std::cos(theta), uy_ = std::sin(theta);
        cx_ = (r.x0 + r.x1) / 2.0, cy_ = (r.y0 + r.y1) / 2.0;
    }
    void to_picture(double u, double v, double* x, double* y) const
    {
        *x = cx_ + u * ux_ - v * uy_, *y = cy_ + u * uy_ + v * ux_;
    }
    double step() const { return module_ < 2 ? 0.25 : 0.5; }
    // The row from (ul, vl) to (uh, vh) in the region's frame, run the symbol's way (from the
    // start pattern), its margins included.
    GreyLine line(double ul, double vl, double uh, double vh) const
    {
        double ax, ay, bx, by;
        to_picture(ul, vl, &ax, &ay);
        to_picture(uh, vh, &bx, &by);
        if (reversed_)
            std::swap(ax, bx), std::swap(ay, by);
        const double len = std::max(1e-9, std::hypot(bx - ax, by - ay));
        GreyLine line;
        line.dx = (bx - ax) / len, line.dy = (by - ay) / len;
        const double m = kRowMargin * module_;
        line.x0 = ax - m * line.dx, line.y0 = ay - m * line.dy, line.length = len + 2 * m;
        return line;
    }
    // The widths of a row, a space first; false when it is too short or holds too few bars.
    bool widths(const GreyLine& line, std::vector<uint16_t>& w)
    {
        if (line.length < (17 + 2 * kRowMargin) * module_)
            return false;
        grey_line_bars(grey_, line, step(), bars_, scratch_);
        if (bars_.size() < 8)
            return false;
        const int end = int(line.length * 16);
        w.clear();
        w.push_back(uint16_t(std::clamp(bars_.front().start, 0, 65535)));
        for (size_t i = 0; i < bars_.size(); ++i) {
            w.push_back(uint16_t(std::clamp(bars_[i].width, 1, 65535)));
            const int next = i + 1 < bars_.size() ? bars_[i + 1].start : end;
            w.push_back(uint16_t(std::clamp(next - bars_[i].start - bars_[i].width, 1, 65535)));
        }
        return true;
    }
    bool widths(double ul, double vl, double uh, double vh, std::vector<uint16_t>& w)
    {
        return widths(line(ul, vl, uh, vh), w);
    }
    // The bars and profile of the last row read.
    const std::vector<find_ha_bar>& bars() const { return bars_; }
    const GreyLineScratch& scratch() const { return scratch_; }

private:
    GreyView grey_;
    double module_;
    bool reversed_;
    double ux_, uy_, cx_, cy_;
    std::vector<find_ha_bar> bars_;
    GreyLineScratch scratch_;
};

// How well a row follows one symbol row: the codewords after its start pattern that read in
// the cluster most of them read in.
int row_score(const std::vector<uint16_t>& w)
{
    const int n = int(w.size());
    if (n < 17 || cluster_character_start(w.data() + 1) != 0)
        return 0;
    int clusters[9] = {};
    for (int first = 9; first + 8 <= n; first += 8) {
        int cluster = 1;
        if (cluster_character_decode(w.data() + first, &cluster) >= 0 && cluster >= 0 && cluster <= 6)
            ++clusters[cluster];
    }
    return std::max({clusters[0], clusters[3], clusters[6]});
}

// A scan row's bars and grey profile, kept for its codewords' votes.
struct SampledRow {
    std::vector<find_ha_bar> bars;
    std::vector<float> profile;
};

bool grey_rows(const GreyView& grey, const GreyRegion& r, double theta, const Guards& g, ScanRows& rows,
               std::vector<SampledRow>& sampled, double corners[8])
{
    EdgeFit low, high;
    if (!fit_edge(g.low, 1.5 * g.module, low))
        return false;
    const bool reversed = g.stops_low > g.starts_low;
    if (!fit_edge(g.high, 1.5 * g.module, high))
        high.a = g.symbol.u1, high.b = 0, high.v0 = low.v0, high.v1 = low.v1;
    GreyRowSampler sampler(grey, r, theta, g.module, reversed);
    // The start edge reaches half a module past its outermost rows that showed a pattern.
    const double pad = 0.5 * g.module;
    const double lv0 = low.v0 - pad, lv1 = low.v1 + pad;
    std::vector<uint16_t> w;
    // Far ends of the anchors' rows: (v on the start edge, v on the far edge, score).
    struct Anchor {
        double vl, vh;
        int score;
    };
    std::vector<Anchor> anchors;
    const double reach = kFarSearchShare * (lv1 - lv0);
    for (double share : kAnchorShares) {
        const double vl = lv0 + share * (lv1 - lv0);
        Anchor best{vl, vl, 0};
        auto search = [&](double from, double to, double step) {
            for (double vh = from; vh <= to; vh += step) {
                if (!sampler.widths(low.u(vl), vl, high.u(vh), vh, w))
                    continue;
                const int score = row_score(w);
                if (score > best.score || (score == best.score && std::fabs(vh - vl) < std::fabs(best.vh - vl)))
                    best = {vl, vh, score};
            }
        };
        // A row a module off still reads part of its codewords: steps of kCoarseAnchorStep
        // modules find it, half modules about it place it. Two anchors found say where the
        // next one's row ends, give or take the curve of perspective.
        double at = vl;
        int so_far = 0; // the best score of the anchors before
        for (const Anchor& a : anchors)
            so_far = std::max(so_far, a.score);
        if (anchors.size() >= 2) {
            const Anchor &a = anchors[anchors.size() - 2], &b = anchors.back();
            at = b.vh + (vl - b.vl) * (b.vh - a.vh) / std::max(1e-9, b.vl - a.vl);
            search(at - kNearAnchorModules * g.module, at + kNearAnchorModules * g.module, 0.5 * g.module);
        }
        // Unless the row there reads about as many codewords as the anchors before, the whole
        // reach is searched.
        if (4 * best.score < 3 * so_far || best.score < 2) {
            best = {vl, vl, 0};
            search(vl - reach, vl + reach, kCoarseAnchorStep * g.module);
            at = best.vh;
            search(at - kCoarseAnchorStep * g.module, at + kCoarseAnchorStep * g.module, 0.5 * g.module);
        }
        if (best.score >= 2)
            anchors.push_back(best);
    }
    if (anchors.empty())
        return false;
    // vh = alpha + beta vl over the anchors whose rows read half as many codewords as the best.
    const int best = std::max_element(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) {
                         return a.score < b.score;
                     })->score;
    double n = 0, sl = 0, sh = 0, sll = 0, slh = 0;
    for (const Anchor& a : anchors)
        if (2 * a.score >= best)
            n += 1, sl += a.vl, sh += a.vh, sll += a.vl * a.vl, slh += a.vl * a.vh;
    const double d = n * sll - sl * sl;
    const double beta = n >= 2 && d > 1e-9 ? (n * slh - sl * sh) / d : 1.0;
    const double alpha = (sh - beta * sl) / n;
    const int count = std::clamp(int((lv1 - lv0) / std::max(1.0, kRowSpacing * g.module)), 3, kMaxGreyRows);
    rows.clear();
    sampled.clear();
    for (int k = 0; k < count; ++k) {
        const double vl = lv0 + (k + 0.5) * (lv1 - lv0) / count, vh = alpha + beta * vl;
        const GreyLine line = sampler.line(low.u(vl), vl, high.u(vh), vh);
        if (!sampler.widths(line, w))
            continue;
        rows.widths.insert(rows.widths.end(), w.begin(), w.end());
        rows.starts.push_back(rows.widths.size());
        sampled.push_back({sampler.bars(), sampler.scratch().profile});
    }
    sampler.to_picture(low.u(lv0), lv0, &corners[0], &corners[1]);
    sampler.to_picture(high.u(alpha + beta * lv0), alpha + beta * lv0, &corners[2], &corners[3]);
    sampler.to_picture(low.u(lv1), lv1, &corners[4], &corners[5]);
    sampler.to_picture(high.u(alpha + beta * lv1), alpha + beta * lv1, &corners[6], &corners[7]);
    return rows.size() >= 3;
}

// The module widths (bar first, 8 decimal digits) of 17 modules from a, m apart, dark below
// `mid`; -1 when they are no character's (eight elements of at most 6 modules).
template <class Level>
int module_digits(const Level& level, double a, double m, double mid)
{
    int digits = 0, runs = 0, run = 0;
    bool dark = true;
    for (int j = 0; j < 17; ++j) {
        const bool d = level(a + (j + 0.5) * m) < mid;
        if (j == 0 && !d)
            return -1; // a character begins with a bar
        if (d == dark) {
            ++run;
            continue;
        }
        if (run > 6 || ++runs > 7)
            return -1;
        digits = digits * 10 + run, run = 1, dark = d;
    }
    if (dark || run > 6 || runs != 7) // and ends with a space: eight elements
        return -1;
    return digits * 10 + run;
}

// A codeword from the part [a, b) of a row (pixels along it): by its element widths when the
// row's bars there are its four, else by the levels at its 17 module centres, split halfway
// between the darkest and lightest level over it. The value, or -1; its cluster in *cluster
// (when `want` is 0, 3 or 6, only a character of that cluster is taken).
int codeword_between(const std::vector<find_ha_bar>& bars, const std::vector<float>& p, double step, double a,
                     double b, int want, int* cluster)
{
    const double m = (b - a) / 17;
    std::vector<const find_ha_bar*> inside;
    for (const find_ha_bar& bar : bars) {
        const double x = bar.start / 16.0;
        if (x >= a - 0.5 * m && x < b - 0.5 * m)
            inside.push_back(&bar);
    }
    if (inside.size() == 4 && (inside[3]->start + inside[3]->width) / 16.0 < b) {
        uint16_t w[8];
        for (int i = 0; i < 4; ++i) {
            const int next = i < 3 ? inside[size_t(i + 1)]->start : int(std::lround(b * 16));
            w[2 * i] = uint16_t(std::max(1, inside[size_t(i)]->width));
            w[2 * i + 1] = uint16_t(std::max(1, next - inside[size_t(i)]->start - inside[size_t(i)]->width));
        }
        const int v = cluster_character_decode(w, cluster);
        if (v >= 0 && (want < 0 || *cluster == want))
            return v;
    }
    const int n = int(p.size());
    auto level = [&](double x) {
        const double i = x / step;
        const int k = std::clamp(int(std::floor(i)), 0, n - 2);
        const double f = std::clamp(i - k, 0.0, 1.0);
        return p[size_t(k)] + f * (p[size_t(k + 1)] - p[size_t(k)]);
    };
    const int i0 = std::clamp(int(a / step), 0, n - 1), i1 = std::clamp(int(b / step), 0, n - 1);
    if (i1 <= i0)
        return -1;
    float lo = 255, hi = 0;
    for (int i = i0; i <= i1; ++i)
        lo = std::min(lo, p[size_t(i)]), hi = std::max(hi, p[size_t(i)]);
    const double mid = (lo + hi) / 2;
    const int digits = module_digits(level, a, m, mid);
    if (digits < 0)
        return -1;
    for (int c : {0, 3, 6}) {
        if (want >= 0 && c != want)
            continue;
        const int v = cluster_pattern_value(c, digits);
        if (v >= 0) {
            *cluster = c;
            return v;
        }
    }
    return -1;
}

// Votes a row's codewords codeword by codeword from its start pattern: each ends where a bar
// begins about 17 modules on (the module taken afresh from every codeword read), so that one
// lost or split element costs one codeword, not the rest of the row. The row is the one its
// left row indicator names, moved one up or down where a codeword of a neighbouring row's
// cluster says the row crossed into it.
void vote_by_codewords(const std::vector<find_ha_bar>& bars, const std::vector<float>& profile, double step,
                       VoteMatrix& matrix)
{
    if (bars.size() < 5)
        return;
    const Pdf417Shape& shape = matrix.shape();
    double at = bars[4].start / 16.0;
    double m = (bars[4].start - bars[0].start) / 16.0 / 17;
    if (m <= 0)
        return;
    int row = -1, cluster = -1;
    for (int k = 0; k <= shape.columns; ++k) {
        const double predicted = at + 17 * m;
        double end = predicted;
        double nearest = 3.4 * m;
        for (const find_ha_bar& bar : bars) {
            const double x = bar.start / 16.0;
            if (std::fabs(x - predicted) < nearest)
                nearest = std::fabs(x - predicted), end = x;
        }
        int cl = 1;
        const int v = codeword_between(bars, profile, step, at, end, cluster, &cl);
        if (k == 0) {
            if (v < 0)
                return;
            row = 3 * (v / 30) + cl / 3, cluster = cl;
        } else if (v >= 0) {
            if (cl != cluster) {
                const bool up = (cluster == 0 && cl == 3) || (cluster == 3 && cl == 6) || (cluster == 6 && cl == 0);
                row += up ? 1 : -1;
                cluster = cl;
            }
            if (row < 0 || row >= shape.rows)
                return;
            matrix.vote(row, k - 1, v);
        }
        if (v >= 0)
            m = (m + (end - at) / 17) / 2;
        at = end;
    }
}

// The symbol read from grey scan rows into results; false when it reads nothing.
bool read_grey_rows(dtct_handle* ctx, find_ha_barcode_handle* handle, int pdf_slot, const GreyView& grey,
                    const GreyRegion& r, double theta, const Guards& guards, std::vector<LinearResult>& results)
{
    find_ha_type_slot& slot = handle->slots[pdf_slot];
    ScanRows rows;
    std::vector<SampledRow> sampled;
    double c[8];
    if (!grey_rows(grey, r, theta, guards, rows, sampled, c))
        return false;
    Pdf417Read read;
    const double step = guards.module < 2 ? 0.25 : 0.5;
    const int n = pdf417_from_scan_rows(rows, &slot, read, [&](VoteMatrix& matrix) {
        for (const SampledRow& row : sampled)
            vote_by_codewords(row.bars, row.profile, step, matrix);
    });
    log(ctx, 5, "PDF417 grey rows of region (%d, %d) (%d, %d), facing %.1f degrees, module %.2f, %d rows: %s\n", r.x0,
        r.y0, r.x1, r.y1, theta * 180 / M_PI, guards.module, int(rows.size()), n > 0 ? read.text.c_str() : "not read");
    if (n <= 0)
        return false;
    const bool reversed = guards.stops_low > guards.starts_low;
    const int degrees = int(std::lround(-theta * 180 / M_PI)) + (reversed ? 180 : 0);
    const int orientation = ((int(std::lround(degrees / 90.0)) * 90) % 360 + 360) % 360;
    const bool horizontal = orientation == 0 || orientation == 180;
    if (slot.orientation && !(slot.orientation & (horizontal ? 5 : 10)))
        return false;
    LinearResult g;
    g.slot = pdf_slot;
    g.text = std::move(read.text);
    if (read.recoded)
        g.units = std::move(read.chars);
    g.orientation = orientation;
    g.x0 = std::max(0, int(std::floor(std::min({c[0], c[2], c[4], c[6]}))));
    g.y0 = std::max(0, int(std::floor(std::min({c[1], c[3], c[5], c[7]}))));
    g.x1 = std::min(grey.width, int(std::ceil(std::max({c[0], c[2], c[4], c[6]}))));
    g.y1 = std::min(grey.height, int(std::ceil(std::max({c[1], c[3], c[5], c[7]}))));
    g.votes = 1;
    g.vertical = !horizontal;
    g.observed_length = int(g.text.size());
    const bool again = std::any_of(results.begin(), results.end(),
                                   [&](const LinearResult& o) { return o.slot == g.slot && o.text == g.text; });
    if (!again)
        results.push_back(std::move(g));
    return true;
}

} // namespace

int read_grey_pdf417(dtct_handle* ctx, find_ha_barcode_handle* handle, int pdf_slot, const GreyView& grey,
                     const std::vector<GreyRegion>& regions, std::vector<LinearResult>& results)
{
    int attempts = 0;
    for (const GreyRegion& r : regions) {
        if (r.coherence < kMinCoherence || r.directions.empty())
            continue;
        const double theta = r.directions.front();
        const Guards guards = guard_patterns(grey, r, theta);
        // Modules the largest scale cannot bring to a readable width: bars of print or noise
        // that happened to fall in a guard's proportions.
        if (guards.module * kMaxScale < kWantedModule)
            continue;
        if (read_grey_rows(ctx, handle, pdf_slot, grey, r, theta, guards, results)) {
            ++attempts;
            continue;
        }
        const double module = guards.module;
        const double ux = std::cos(theta), uy = std::sin(theta);
        const double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0;
        const double u0 = guards.symbol.u0, u1 = guards.symbol.u1, v0 = guards.symbol.v0, v1 = guards.symbol.v1;
        const double scale = std::clamp(kWantedModule / module, 1.0, kMaxScale);
        const int w = int((u1 - u0 + 2 * kCropMargin) * scale), h = int((v1 - v0 + 2 * kCropMargin) * scale);
        GreyCrop crop;
        if (!make_grey_crop(grey, cx + (u0 + u1) / 2 * ux - (v0 + v1) / 2 * uy,
                            cy + (u0 + u1) / 2 * uy + (v0 + v1) / 2 * ux, theta, scale, w, h, crop))
            continue;
        std::vector<LinearResult> got;
        attempts += scan_pdf417(handle, pdf_slot, crop.bit_view(), true, false, got);
        log(ctx, 5, "PDF417 region (%d, %d) (%d, %d), facing %.1f degrees, module %.2f, patterns on %d of %d lines, crop %d x %d: %s\n",
            r.x0, r.y0, r.x1, r.y1, theta * 180 / M_PI, module, guards.lines, guards.lines_crossed, w, h,
            got.empty() ? "not read" : got.front().text.c_str());
        for (LinearResult& g : got) {
            double xs[4], ys[4];
            crop.to_page(g.x0, g.y0, &xs[0], &ys[0]);
            crop.to_page(g.x1, g.y0, &xs[1], &ys[1]);
            crop.to_page(g.x0, g.y1, &xs[2], &ys[2]);
            crop.to_page(g.x1, g.y1, &xs[3], &ys[3]);
            g.x0 = std::max(0, int(std::floor(*std::min_element(xs, xs + 4))));
            g.x1 = std::min(grey.width, int(std::ceil(*std::max_element(xs, xs + 4))));
            g.y0 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))));
            g.y1 = std::min(grey.height, int(std::ceil(*std::max_element(ys, ys + 4))));
            // The crop's rows face theta: the reading's turn adds to it.
            const int degrees = int(std::lround(-theta * 180 / M_PI));
            g.orientation = ((int(std::lround((g.orientation + degrees) / 90.0)) * 90) % 360 + 360) % 360;
            const bool again = std::any_of(results.begin(), results.end(), [&](const LinearResult& o) {
                return o.slot == g.slot && o.text == g.text;
            });
            if (!again)
                results.push_back(std::move(g));
        }
    }
    return attempts;
}

} // namespace qbc
