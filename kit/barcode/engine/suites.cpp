// Bar suites: many parallel bars side by side whose ends line up become barcode candidates.
#include "zone.h"

#include <algorithm>
#include <cmath>

namespace qbc {

int barcode_compatible(const BarRecord& bar1, int a, int b, const BarRecord& bar2, int c, int d, int type)
{
    const int e = std::min(b, d) - std::max(a, c);
    if (e < 0)
        return 0;
    const int l1 = b - a, l2 = d - c, m = std::min(l1, l2);
    switch (type) {
    case 3: {
        const int h = (bar2.first_line + bar2.last_line - bar1.first_line - bar1.last_line) / 6;
        return e >= m - std::max(h, 4) && !(l2 >= 26 && 4 * l1 < 3 * l2) && !(l1 >= 26 && 4 * l2 < 3 * l1);
    }
    case 2:
        return 4 * e >= 3 * m && (l2 <= 30 || 2 * l2 <= 3 * l1) && (l1 <= 30 || 2 * l1 <= 3 * l2);
    case 1:
        return 5 * e >= 3 * m && (l2 <= 50 || l2 <= 2 * l1) && (l1 <= 50 || l1 <= 2 * l2);
    default:
        return 1;
    }
}

namespace {

struct Fit {
    double slope = 0, icpt = 0, var2 = 1;
    double residual = 0;
};

// Least squares y = slope * x + icpt; false when the denominator is 0.
bool fit_line(const std::vector<double>& x, const std::vector<double>& y, Fit& f)
{
    const double n = double(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (size_t i = 0; i < x.size(); ++i)
        sx += x[i], sy += y[i], sxx += x[i] * x[i], sxy += x[i] * y[i], syy += y[i] * y[i];
    const double den = n * sxx - sx * sx;
    if (den == 0) {
        f.slope = f.icpt = 0;
        f.residual = syy;
        f.var2 = std::max(1.0, n > 0 ? syy / n : 1.0);
        return false;
    }
    f.slope = (n * sxy - sx * sy) / den;
    f.icpt = (sy * sxx - sx * sxy) / den;
    f.residual = syy - f.slope * sxy - f.icpt * sy;
    f.var2 = std::max(1.0, f.residual / n);
    return true;
}

int required_bars(dtct_handle* ctx, bool linear, bool pdf)
{
    int k = 32767;
    if (find_ha_barcode_handle* h = ctx->current)
        for (int i = 0; i < h->h.cardinal; ++i)
            if (h->slots[i].type != -1)
                k = std::min(k, min_number_of_bars(&h->slots[i]));
    if (k == 32767)
        k = 9;
    if (k > 20)
        k = (3 * k - 60) / 4 + 20;
    if (linear && pdf)
        return std::min(k, 9);
    return pdf ? 9 : k;
}

} // namespace

void find_barcodes(dtct_handle* ctx, ZoneEntry* entry, const BarStore& bars, int count, int orientation)
{
    if (!entry || !entry->results || count < 2)
        return;
    const bool linear = ctx->options[28] & 4, pdf = ctx->options[28] & 8;
    const int opt2 = int(ctx->options[2]), opt29 = int(ctx->options[29]), opt30 = int(ctx->options[30]);
    const int t = opt2 >= 1 ? opt2 : opt29;
    const int f_required = required_bars(ctx, linear, pdf);
    const int line_limit = orientation == 13 ? ctx->height : ctx->width;
    std::vector<uint8_t> used(size_t(count), 0);
    ZoneResultBlock* blk = entry->results;
    int used_count = blk->used;
    auto length_ok = [&](const BarRecord& b) {
        return !(t > 0 && b.length() < t) && !(opt30 > 0 && b.length() > opt30);
    };
    static const int kSeverity[3] = {3, 2, 1};
    for (int pass = 0; pass < 3; ++pass) {
        const int s = kSeverity[pass];
        for (int l = 0; l < count; ++l) {
            if (used[size_t(l)] || !length_ok(bars[l]))
                continue;
            std::vector<int> suite{l};
            used[size_t(l)] = 1;
            int G = bars[l].low(), F = bars[l].high(), last = l, w = l;
            for (int r = l + 1; r < count; ++r) {
                const BarRecord& rb = bars[r];
                if (used[size_t(r)] || rb.length() < opt2)
                    continue;
                if (rb.first_line > bars[last].last_line + 100)
                    break;
                if (!length_ok(rb))
                    continue;
                const int I = rb.low(), H = rb.high(), len = rb.length();
                bool ok = false;
                if (pdf) {
                    const int ov = std::min(F, H) - std::max(I, G);
                    ok = ov >= 0 && 5 * ov >= 3 * std::min(F - G, len);
                }
                if (!ok && linear)
                    ok = barcode_compatible(bars[last], G, F, rb, I, H, s);
                if (!ok)
                    continue;
                if (suite.size() < 256)
                    suite.push_back(r), used[size_t(r)] = 1;
                int i2 = I, h2 = H;
                for (int q = r - 1; q > w; --q) {
                    const BarRecord& qb = bars[q];
                    if (used[size_t(q)] || qb.length() < opt2 || !length_ok(qb))
                        continue;
                    int O = qb.low(), N = qb.high();
                    const int M = qb.length();
                    bool join = barcode_compatible(bars[last], i2, h2, qb, O, N, s);
                    if (!join && pdf) {
                        const int ov = std::min(h2, N) - std::max(O, i2);
                        join = ov >= 0 && 5 * ov >= 3 * std::min(M, h2 - i2);
                    }
                    if (!join)
                        continue;
                    if (5 * M < 4 * (h2 - i2)) {
                        N = h2 + (N - h2) / 5;
                        O = i2 + (O - i2) / 5;
                    }
                    i2 = O, h2 = N;
                    if (suite.size() < 256)
                        suite.push_back(q), used[size_t(q)] = 1;
                }
                w = r;
                if (5 * len >= 4 * (F - G))
                    G = I, F = H;
                else
                    G = G + (I - G) / 5, F = F + (H - F) / 5;
                last = r;
            }
            auto release = [&]() {
                for (int m : suite)
                    used[size_t(m)] = 0;
            };
            if (suite.size() > 2) {
                std::sort(suite.begin(), suite.end());
                if (ctx->options[5] >= 5) {
                    log(ctx, 5, "Bar suite head\n");
                    for (int m : suite)
                        log(ctx, 5, "%d [%d - %d]\n", bars[m].first_line, bars[m].pos_a, bars[m].pos_b);
                }
            }
            const int n = int(suite.size());
            if (n < f_required) {
                log(ctx, 5, "Not enough bars %d on %d\n", n, f_required);
                release();
                continue;
            }
            std::vector<uint8_t> excluded(size_t(n), 0);
            if (ctx->options[31]) {
                for (int it = 0; it < 5; ++it) {
                    int64_t smax = 0, slen = 0, smin = 0, o = 0;
                    for (int k = 0; k < n; ++k)
                        if (!excluded[size_t(k)]) {
                            const BarRecord& b = bars[suite[size_t(k)]];
                            smax += b.high(), slen += b.length(), smin += b.low(), ++o;
                        }
                    bool any = false;
                    for (int k = 0; k < n; ++k) {
                        const BarRecord& b = bars[suite[size_t(k)]];
                        if (excluded[size_t(k)])
                            continue;
                        if (3 * slen < 2 * int64_t(b.length()) * o || smax < int64_t(b.low()) * o ||
                            int64_t(b.high()) * o < smin)
                            excluded[size_t(k)] = 1, any = true;
                    }
                    if (!any)
                        break;
                }
            }
            int64_t total = 0;
            for (int k = 0; k < n; ++k)
                if (!excluded[size_t(k)])
                    total += bars[suite[size_t(k)]].length();
            bool accepted = false, relaxed = false, fitted_ends = false;
            Fit mid, top, bot;
            int K = 32767, L = -32768;
            int64_t mean_width = 0, mean_interval = 0;
            for (int it = 0; it < 9 && !accepted; ++it) {
                int o = 0;
                for (int k = 0; k < n; ++k)
                    o += !excluded[size_t(k)];
                if (o < f_required || o == 0)
                    break;
                std::vector<double> x, y, xt, yt, xb, yb;
                int64_t sum_thick = 0, sum_gap = 0;
                int u = 0;
                const BarRecord* prev = nullptr;
                for (int k = 0; k < n; ++k) {
                    if (excluded[size_t(k)])
                        continue;
                    const BarRecord& b = bars[suite[size_t(k)]];
                    x.push_back((b.first_line + b.last_line) / 2);
                    y.push_back((b.pos_a + b.pos_b) / 2);
                    const bool a_low = b.pos_a < b.pos_b;
                    xt.push_back(a_low ? b.first_line : b.last_line), yt.push_back(b.low());
                    xb.push_back(a_low ? b.last_line : b.first_line), yb.push_back(b.high());
                    sum_thick += b.thickness;
                    if (prev) {
                        sum_gap += (b.first_line + b.last_line - b.thickness) / 2 -
                                   (prev->thickness + prev->first_line + prev->last_line) / 2;
                        ++u;
                    }
                    prev = &b;
                }
                if (u == 0 || !fit_line(x, y, mid))
                    break;
                fit_line(xt, yt, top);
                fit_line(xb, yb, bot);
                mean_width = (sum_thick + u) / o;
                mean_interval = (sum_gap + u - 1) / u;
                log(ctx, 5, "var2top %.2f, var2mid %.2f, var2bot %.2f\n", top.var2, mid.var2, bot.var2);
                bool any = false;
                K = 32767, L = -32768;
                for (int k = 0, m = 0; k < n; ++k) {
                    if (excluded[size_t(k)])
                        continue;
                    const double e = mid.slope * x[size_t(m)] + mid.icpt;
                    const double et = top.slope * xt[size_t(m)] + top.icpt;
                    const double eb = bot.slope * xb[size_t(m)] + bot.icpt;
                    K = std::min({K, int(et), int(eb)});
                    L = std::max({L, int(et), int(eb)});
                    const bool bad_mid = (e - y[size_t(m)]) * (e - y[size_t(m)]) > 25 * mid.var2;
                    const bool bad_top = (et - yt[size_t(m)]) * (et - yt[size_t(m)]) > 25 * top.var2;
                    const bool bad_bot = (eb - yb[size_t(m)]) * (eb - yb[size_t(m)]) > 25 * bot.var2;
                    if (ctx->options[5] >= 5)
                        log(ctx, 5, "[%d] mid e %.2f o %d, top e %.2f o %d, bot e %.2f o %d, %s %s %s\n", int(x[size_t(m)]),
                            e, int(y[size_t(m)]), et, int(yt[size_t(m)]), eb, int(yb[size_t(m)]), bad_mid ? "*" : " ",
                            bad_top ? "*" : " ", bad_bot ? "*" : " ");
                    if (bad_mid || bad_top || bad_bot)
                        excluded[size_t(k)] = 1, any = true;
                    ++m;
                }
                if (!any) {
                    accepted = true;
                    const double height = total ? mid.residual / double(total) : 0;
                    relaxed = total < 60 * n || height > 1 || (ctx->option201 & 1);
                    fitted_ends = !relaxed && (top.var2 > 2 * bot.var2 || bot.var2 > 10 || top.var2 > 10 ||
                                               bot.var2 > 2 * top.var2);
                    log(ctx, 5, "Barcode detected at compatibility level %d (severity %d)\n", pass, s);
                    log(ctx, 5, "Barcode, alpha %f, beta %f, sum residuals %f,\n\tper bar %f, per bar per unit height %f, accepted %d\n",
                        mid.slope, mid.icpt, mid.residual, mid.residual / o, height / o, 1);
                } else {
                    for (int k = 1; k < n; ++k)
                        used[size_t(suite[size_t(k)])] = 0;
                }
            }
            if (!accepted) {
                release();
                continue;
            }
            int first_in = -1, last_in = -1;
            for (int k = 0; k < n; ++k)
                if (!excluded[size_t(k)]) {
                    if (first_in < 0)
                        first_in = k;
                    last_in = k;
                }
            if (pdf) {
                int thick = 0;
                for (int k = 0; k < n; ++k)
                    if (k < 5 || k >= n - 5)
                        thick = std::max<int>(thick, bars[suite[size_t(k)]].thickness);
                if (thick <= 14)
                    relaxed = relaxed && (ctx->option201 & 1);
            }
            int btop = 32767, bbottom = -32768, low = 32767, high = -32768;
            for (int k = 0; k < n; ++k) {
                if (excluded[size_t(k)])
                    continue;
                const BarRecord& b = bars[suite[size_t(k)]];
                used[size_t(suite[size_t(k)])] = 1;
                btop = std::min<int>(btop, b.first_line), bbottom = std::max<int>(bbottom, b.last_line);
                low = std::min(low, b.low()), high = std::max(high, b.high());
            }
            // Bars inside the suite's box no longer seed suites of their own.
            int captured = 0;
            for (int q = suite.front() + 1; q < suite.back() && captured < 256; ++q) {
                if (used[size_t(q)])
                    continue;
                const BarRecord& b = bars[q];
                const int ov = std::min(high, b.high()) - std::max(low, b.low());
                if (ov < 0)
                    continue;
                const int m = std::min(b.length(), high - low);
                if ((pass == 0 && 2 * ov >= m) || (pass == 1 && 4 * ov >= m) || pass == 2)
                    used[size_t(q)] = 1, ++captured;
            }
            if (!(bbottom - btop >= ctx->options[35] && (ctx->options[36] < 1 || ctx->options[36] >= bbottom - btop)))
                continue;
            log(ctx, 5, "Barcode, bounding box (%d, %d) (%d, %d)\n", btop, low, bbottom, high);
            log(ctx, 5, "Average bar width %d, average interval %d\n", int(mean_width), int(mean_interval));
            const int margin = int(3 * (mean_interval + mean_width));
            const int ctop = std::max(btop - margin, 0), cbottom = std::min(bbottom + margin, line_limit);
            log(ctx, 5, "Barcode, corrected bounding box (%d, %d) (%d, %d)\n", ctop, low, cbottom, high);
            int64_t black = 0, span = 0;
            for (int k = first_in; k <= last_in; ++k) {
                const BarRecord& b = bars[suite[size_t(k)]];
                black += b.thickness;
                span += b.last_line - b.first_line;
                if (ctx->options[5] >= 5)
                    log(ctx, 5, "%d (%d, %d) [%d, %d]\n", k, b.first_line, b.last_line, b.pos_a, b.pos_b);
            }
            const int members = last_in - first_in + 1;
            const int64_t slant = (span - black) * 100 / (int64_t(members) * std::max(L - K + 2, 1));
            const int slant_class = slant < 15 ? 0 : slant < 20 ? 4 : slant < 30 ? 8 : 12;
            log(ctx, 5, "eq black %d, total %d, slant %d\n", int(black), int(span), int(slant));
            if (used_count >= blk->capacity)
                continue;
            const int p0 = fitted_ends ? K - 1 : low, p1 = fitted_ends ? L + 1 : high;
            ZoneResult& rec = blk->records[used_count];
            delete[] rec.text;
            rec = ZoneResult{};
            rec.kind = uint16_t(orientation);
            if (orientation == 13)
                rec.a = int16_t(p0), rec.c = int16_t(p1), rec.b = int16_t(ctop), rec.d = int16_t(cbottom);
            else
                rec.a = int16_t(ctop), rec.c = int16_t(cbottom), rec.b = int16_t(p0), rec.d = int16_t(p1);
            rec.e = int16_t(mid.slope != 0 ? std::clamp(-1.0 / mid.slope, -32768.0, 32767.0) : 0);
            rec.f = 1 | (relaxed ? 2 : 0) | slant_class;
            if (opt29 == 0 || p1 - p0 >= opt29)
                ++used_count;
        }
    }
    blk->used = uint16_t(used_count);
}

} // namespace qbc
