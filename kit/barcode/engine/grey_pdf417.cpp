// PDF417 symbols of a grey picture: each busy region whose edges face one way is cut out
// turned so that its rows run along the crop's rows, scaled up when its modules are small,
// binarized and handed to the PDF417 reader of one-bit pages.
#include "finders.h"
#include "grey_search.h"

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

// The start and stop patterns, read either way, on the lines across the region facing theta.
struct Guards {
    double module = 0;  // pixels, from the first pattern found; 0 when there is none
    Extent symbol;      // where the patterns say the symbol is (region's frame)
    int lines = 0;      // lines that showed a pattern
    int lines_crossed = 0; // lines looked at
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
            if (start_fw > 0)
                low = std::min(low, u0 + bars[first].start / 16.0), low_seen = true;
            else if (stop_bw > 0)
                low = std::min(low, u0 + bars[first - kStopBars + 1].start / 16.0), low_seen = true;
            else {
                const find_ha_bar& outer = bars[start_bw > 0 ? first : first + kStopBars - 1];
                high = std::max(high, u0 + (outer.start + outer.width) / 16.0), high_seen = true;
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
    g.symbol.v0 = std::max(region.v0, g.symbol.v0 - spacing);
    g.symbol.v1 = std::min(region.v1, g.symbol.v1 + spacing);
    return g;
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
