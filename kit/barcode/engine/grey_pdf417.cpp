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

// A start or stop pattern, read either way, on the lines across the region facing theta:
// the module width it shows (pixels), 0 when there is none. Its line's offset from the
// region's centre goes to *where.
double guard_pattern_module(const GreyView& grey, const GreyRegion& r, double theta, double* where)
{
    const double ux = std::cos(theta), uy = std::sin(theta), vx = -uy, vy = ux;
    const double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0;
    // The region's extent along and across the lines.
    double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
    for (int k = 0; k < 4; ++k) {
        const double x = (k & 1 ? r.x1 : r.x0) - cx, y = (k & 2 ? r.y1 : r.y0) - cy;
        const double u = x * ux + y * uy, v = x * vx + y * vy;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    u0 -= kCropMargin, u1 += kCropMargin;
    const int lines = std::max(kGuardLines, int((v1 - v0) / kGuardSpacing));
    std::vector<find_ha_bar> bars;
    std::vector<int> e;
    GreyLineScratch scratch;
    for (int k = 0; k < lines; ++k) {
        const double v = v0 + (k + 0.5) * (v1 - v0) / lines;
        GreyLine line;
        line.dx = ux, line.dy = uy;
        line.x0 = cx + u0 * ux + v * vx, line.y0 = cy + u0 * uy + v * vy;
        line.length = u1 - u0;
        grey_line_bars(grey, line, 0.5, bars, scratch);
        element_widths(bars, e);
        // Bars sit at even indices; a pattern read backwards ends on its first bar.
        for (int i = 0; i < int(e.size()); i += 2)
            for (double m : {pattern_at(e, i, 1, kStart), pattern_at(e, i, -1, kStart), pattern_at(e, i, 1, kStop),
                             pattern_at(e, i, -1, kStop)})
                if (m > 0) {
                    *where = v;
                    return m / 16;
                }
    }
    return 0;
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
        double where = 0;
        const double module = guard_pattern_module(grey, r, theta, &where);
        if (module <= 0)
            continue;
        const double ux = std::cos(theta), uy = std::sin(theta);
        const double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0;
        double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
        for (int k = 0; k < 4; ++k) {
            const double x = (k & 1 ? r.x1 : r.x0) - cx, y = (k & 2 ? r.y1 : r.y0) - cy;
            const double u = x * ux + y * uy, v = -x * uy + y * ux;
            u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
        }
        const double scale = std::clamp(kWantedModule / module, 1.0, kMaxScale);
        const int w = int((u1 - u0 + 2 * kCropMargin) * scale), h = int((v1 - v0 + 2 * kCropMargin) * scale);
        GreyCrop crop;
        if (!make_grey_crop(grey, cx + (u0 + u1) / 2 * ux - (v0 + v1) / 2 * uy,
                            cy + (u0 + u1) / 2 * uy + (v0 + v1) / 2 * ux, theta, scale, w, h, crop))
            continue;
        std::vector<LinearResult> got;
        attempts += scan_pdf417(handle, pdf_slot, crop.bit_view(), true, false, got);
        log(ctx, 5, "PDF417 region (%d, %d) (%d, %d), facing %.1f degrees, module %.2f, crop %d x %d: %s\n", r.x0,
            r.y0, r.x1, r.y1, theta * 180 / M_PI, module, w, h, got.empty() ? "not read" : got.front().text.c_str());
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
