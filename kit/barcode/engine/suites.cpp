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

namespace {

// The three fits of an accepted suite: bar centres (mid), the ends towards a low position (top)
// and towards a high one (bot), and what they say of the candidate.
struct SuiteFit {
    Fit mid, top, bot;
    int K = 32767, L = -32768;       // the fitted ends' extent
    int64_t mean_width = 0, mean_interval = 0;
    bool relaxed = false, fitted_ends = false;
};

// Suites of parallel bars of one zone and orientation (13: read along rows, 14: along
// columns) become barcode-candidate records, in three passes of falling severity.
class SuiteFinder {
public:
    SuiteFinder(dtct_handle* ctx, ZoneEntry* entry, const BarStore& bars, int count, int orientation)
        : ctx_(ctx), blk_(entry->results), bars_(bars), count_(count), orientation_(orientation),
          used_(size_t(count), 0), used_count_(entry->results->used)
    {
        linear_ = ctx->options[kOptionClasses] & kClassLinear;
        pdf_ = ctx->options[kOptionClasses] & kClassPdf417;
        min_bar_ = int(ctx->options[kOptionMinBar]);
        min_height_ = int(ctx->options[kOptionMinHeight]);
        max_height_ = int(ctx->options[kOptionMaxHeight]);
        shortest_ = min_bar_ >= 1 ? min_bar_ : min_height_;
        required_ = required_bars(ctx, linear_, pdf_);
        line_limit_ = orientation == 13 ? ctx->height : ctx->width;
    }

    void run()
    {
        static const int kSeverity[3] = {3, 2, 1};
        for (int pass = 0; pass < 3; ++pass)
            for (int l = 0; l < count_; ++l) {
                if (used_[size_t(l)] || !length_ok(bars_[l]))
                    continue;
                candidate_from(l, pass, kSeverity[pass]);
            }
        blk_->used = uint16_t(used_count_);
    }

private:
    bool length_ok(const BarRecord& b) const
    {
        return !(shortest_ > 0 && b.length() < shortest_) && !(max_height_ > 0 && b.length() > max_height_);
    }
    void release(const std::vector<int>& suite)
    {
        for (int m : suite)
            used_[size_t(m)] = 0;
    }

    // The suite seeded by bar l: the bars after it that line up with the last one taken, and
    // those between that line up with the newest one, each marked used; into `suite`.
    void gather(int l, int severity, std::vector<int>& suite)
    {
        suite.assign(1, l);
        used_[size_t(l)] = 1;
        int G = bars_[l].low(), F = bars_[l].high(), last = l, w = l;
        for (int r = l + 1; r < count_; ++r) {
            const BarRecord& rb = bars_[r];
            if (used_[size_t(r)] || rb.length() < min_bar_)
                continue;
            if (rb.first_line > bars_[last].last_line + 100)
                break;
            if (!length_ok(rb))
                continue;
            const int I = rb.low(), H = rb.high(), len = rb.length();
            bool ok = false;
            if (pdf_) {
                const int ov = std::min(F, H) - std::max(I, G);
                ok = ov >= 0 && 5 * ov >= 3 * std::min(F - G, len);
            }
            if (!ok && linear_)
                ok = barcode_compatible(bars_[last], G, F, rb, I, H, severity);
            if (!ok)
                continue;
            if (suite.size() < 256)
                suite.push_back(r), used_[size_t(r)] = 1;
            int i2 = I, h2 = H;
            for (int q = r - 1; q > w; --q) {
                const BarRecord& qb = bars_[q];
                if (used_[size_t(q)] || qb.length() < min_bar_ || !length_ok(qb))
                    continue;
                int O = qb.low(), N = qb.high();
                const int M = qb.length();
                bool join = barcode_compatible(bars_[last], i2, h2, qb, O, N, severity);
                if (!join && pdf_) {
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
                    suite.push_back(q), used_[size_t(q)] = 1;
            }
            w = r;
            if (5 * len >= 4 * (F - G))
                G = I, F = H;
            else
                G = G + (I - G) / 5, F = F + (H - F) / 5;
            last = r;
        }
    }

    // Under option 31, bars far shorter than the suite's mean or outside its mean extent are
    // left out, again until none is.
    void exclude_outliers(const std::vector<int>& suite, std::vector<uint8_t>& excluded) const
    {
        const int n = int(suite.size());
        for (int it = 0; it < 5; ++it) {
            int64_t smax = 0, slen = 0, smin = 0, o = 0;
            for (int k = 0; k < n; ++k)
                if (!excluded[size_t(k)]) {
                    const BarRecord& b = bars_[suite[size_t(k)]];
                    smax += b.high(), slen += b.length(), smin += b.low(), ++o;
                }
            bool any = false;
            for (int k = 0; k < n; ++k) {
                const BarRecord& b = bars_[suite[size_t(k)]];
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

    // Fits lines through the bars' centres and ends, leaving out the bars far off them, until
    // none is (accepted) or too few remain; false when the suite is not accepted.
    bool fit_suite(const std::vector<int>& suite, std::vector<uint8_t>& excluded, int pass, int severity, SuiteFit& sf)
    {
        const int n = int(suite.size());
        int64_t total = 0;
        for (int k = 0; k < n; ++k)
            if (!excluded[size_t(k)])
                total += bars_[suite[size_t(k)]].length();
        for (int it = 0; it < 9; ++it) {
            int o = 0;
            for (int k = 0; k < n; ++k)
                o += !excluded[size_t(k)];
            if (o < required_ || o == 0)
                return false;
            std::vector<double> x, y, xt, yt, xb, yb;
            int64_t sum_thick = 0, sum_gap = 0;
            int u = 0;
            const BarRecord* prev = nullptr;
            for (int k = 0; k < n; ++k) {
                if (excluded[size_t(k)])
                    continue;
                const BarRecord& b = bars_[suite[size_t(k)]];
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
            if (u == 0 || !fit_line(x, y, sf.mid))
                return false;
            fit_line(xt, yt, sf.top);
            fit_line(xb, yb, sf.bot);
            sf.mean_width = (sum_thick + u) / o;
            sf.mean_interval = (sum_gap + u - 1) / u;
            log(ctx_, 5, "var2top %.2f, var2mid %.2f, var2bot %.2f\n", sf.top.var2, sf.mid.var2, sf.bot.var2);
            if (!exclude_off_fit(suite, excluded, x, y, xt, yt, xb, yb, sf)) {
                const double height = total ? sf.mid.residual / double(total) : 0;
                sf.relaxed = total < 60 * n || height > 1 || (ctx_->option201 & 1);
                sf.fitted_ends = !sf.relaxed && (sf.top.var2 > 2 * sf.bot.var2 || sf.bot.var2 > 10 ||
                                                 sf.top.var2 > 10 || sf.bot.var2 > 2 * sf.top.var2);
                log(ctx_, 5, "Barcode detected at compatibility level %d (severity %d)\n", pass, severity);
                log(ctx_, 5, "Barcode, alpha %f, beta %f, sum residuals %f,\n\tper bar %f, per bar per unit height %f, accepted %d\n",
                    sf.mid.slope, sf.mid.icpt, sf.mid.residual, sf.mid.residual / o, height / o, 1);
                return true;
            }
            for (int k = 1; k < n; ++k)
                used_[size_t(suite[size_t(k)])] = 0;
        }
        return false;
    }

    // Leaves out the bars whose centre or ends lie more than five deviations off their fit;
    // whether any was. Also the extent of the fitted ends.
    bool exclude_off_fit(const std::vector<int>& suite, std::vector<uint8_t>& excluded, const std::vector<double>& x,
                         const std::vector<double>& y, const std::vector<double>& xt, const std::vector<double>& yt,
                         const std::vector<double>& xb, const std::vector<double>& yb, SuiteFit& sf) const
    {
        bool any = false;
        sf.K = 32767, sf.L = -32768;
        for (int k = 0, m = 0; k < int(suite.size()); ++k) {
            if (excluded[size_t(k)])
                continue;
            const double e = sf.mid.slope * x[size_t(m)] + sf.mid.icpt;
            const double et = sf.top.slope * xt[size_t(m)] + sf.top.icpt;
            const double eb = sf.bot.slope * xb[size_t(m)] + sf.bot.icpt;
            sf.K = std::min({sf.K, int(et), int(eb)});
            sf.L = std::max({sf.L, int(et), int(eb)});
            const bool bad_mid = (e - y[size_t(m)]) * (e - y[size_t(m)]) > 25 * sf.mid.var2;
            const bool bad_top = (et - yt[size_t(m)]) * (et - yt[size_t(m)]) > 25 * sf.top.var2;
            const bool bad_bot = (eb - yb[size_t(m)]) * (eb - yb[size_t(m)]) > 25 * sf.bot.var2;
            if (ctx_->options[5] >= 5)
                log(ctx_, 5, "[%d] mid e %.2f o %d, top e %.2f o %d, bot e %.2f o %d, %s %s %s\n", int(x[size_t(m)]), e,
                    int(y[size_t(m)]), et, int(yt[size_t(m)]), eb, int(yb[size_t(m)]), bad_mid ? "*" : " ",
                    bad_top ? "*" : " ", bad_bot ? "*" : " ");
            if (bad_mid || bad_top || bad_bot)
                excluded[size_t(k)] = 1, any = true;
            ++m;
        }
        return any;
    }

    // A suite seeded by bar l, checked, fitted and, when it holds, recorded as a candidate.
    void candidate_from(int l, int pass, int severity)
    {
        std::vector<int>& suite = suite_; // kept from seed to seed: most suites stop at one bar
        gather(l, severity, suite);
        if (suite.size() > 2) {
            std::sort(suite.begin(), suite.end());
            if (ctx_->options[5] >= 5) {
                log(ctx_, 5, "Bar suite head\n");
                for (int m : suite)
                    log(ctx_, 5, "%d [%d - %d]\n", bars_[m].first_line, bars_[m].pos_a, bars_[m].pos_b);
            }
        }
        const int n = int(suite.size());
        if (n < required_) {
            log(ctx_, 5, "Not enough bars %d on %d\n", n, required_);
            release(suite);
            return;
        }
        std::vector<uint8_t> excluded(size_t(n), 0);
        if (ctx_->options[kOptionCandidates])
            exclude_outliers(suite, excluded);
        SuiteFit sf;
        if (!fit_suite(suite, excluded, pass, severity, sf)) {
            release(suite);
            return;
        }
        record(suite, excluded, pass, sf);
    }

    // Claims the accepted suite's bars and the bars inside its box, and writes its record.
    void record(const std::vector<int>& suite, const std::vector<uint8_t>& excluded, int pass, SuiteFit& sf)
    {
        const int n = int(suite.size());
        int first_in = -1, last_in = -1;
        for (int k = 0; k < n; ++k)
            if (!excluded[size_t(k)]) {
                if (first_in < 0)
                    first_in = k;
                last_in = k;
            }
        if (pdf_) {
            int thick = 0;
            for (int k = 0; k < n; ++k)
                if (k < 5 || k >= n - 5)
                    thick = std::max<int>(thick, bars_[suite[size_t(k)]].thickness);
            if (thick <= 14)
                sf.relaxed = sf.relaxed && (ctx_->option201 & 1);
        }
        int btop = 32767, bbottom = -32768, low = 32767, high = -32768;
        for (int k = 0; k < n; ++k) {
            if (excluded[size_t(k)])
                continue;
            const BarRecord& b = bars_[suite[size_t(k)]];
            used_[size_t(suite[size_t(k)])] = 1;
            btop = std::min<int>(btop, b.first_line), bbottom = std::max<int>(bbottom, b.last_line);
            low = std::min(low, b.low()), high = std::max(high, b.high());
        }
        // Bars inside the suite's box no longer seed suites of their own.
        int captured = 0;
        for (int q = suite.front() + 1; q < suite.back() && captured < 256; ++q) {
            if (used_[size_t(q)])
                continue;
            const BarRecord& b = bars_[q];
            const int ov = std::min(high, b.high()) - std::max(low, b.low());
            if (ov < 0)
                continue;
            const int m = std::min(b.length(), high - low);
            if ((pass == 0 && 2 * ov >= m) || (pass == 1 && 4 * ov >= m) || pass == 2)
                used_[size_t(q)] = 1, ++captured;
        }
        if (!(bbottom - btop >= ctx_->options[35] && (ctx_->options[36] < 1 || ctx_->options[36] >= bbottom - btop)))
            return;
        log(ctx_, 5, "Barcode, bounding box (%d, %d) (%d, %d)\n", btop, low, bbottom, high);
        log(ctx_, 5, "Average bar width %d, average interval %d\n", int(sf.mean_width), int(sf.mean_interval));
        const int margin = int(3 * (sf.mean_interval + sf.mean_width));
        const int ctop = std::max(btop - margin, 0), cbottom = std::min(bbottom + margin, line_limit_);
        log(ctx_, 5, "Barcode, corrected bounding box (%d, %d) (%d, %d)\n", ctop, low, cbottom, high);
        int64_t black = 0, span = 0;
        for (int k = first_in; k <= last_in; ++k) {
            const BarRecord& b = bars_[suite[size_t(k)]];
            black += b.thickness;
            span += b.last_line - b.first_line;
            if (ctx_->options[5] >= 5)
                log(ctx_, 5, "%d (%d, %d) [%d, %d]\n", k, b.first_line, b.last_line, b.pos_a, b.pos_b);
        }
        const int members = last_in - first_in + 1;
        const int64_t slant = (span - black) * 100 / (int64_t(members) * std::max(sf.L - sf.K + 2, 1));
        const int slant_class = slant < 15 ? 0 : slant < 20 ? 4 : slant < 30 ? 8 : 12;
        log(ctx_, 5, "eq black %d, total %d, slant %d\n", int(black), int(span), int(slant));
        if (used_count_ >= blk_->capacity)
            return;
        const int p0 = sf.fitted_ends ? sf.K - 1 : low, p1 = sf.fitted_ends ? sf.L + 1 : high;
        ZoneResult& rec = blk_->records[used_count_];
        delete[] rec.text;
        rec = ZoneResult{};
        rec.kind = uint16_t(orientation_);
        if (orientation_ == 13)
            rec.a = int16_t(p0), rec.c = int16_t(p1), rec.b = int16_t(ctop), rec.d = int16_t(cbottom);
        else
            rec.a = int16_t(ctop), rec.c = int16_t(cbottom), rec.b = int16_t(p0), rec.d = int16_t(p1);
        rec.e = int16_t(sf.mid.slope != 0 ? std::clamp(-1.0 / sf.mid.slope, -32768.0, 32767.0) : 0);
        rec.f = 1 | (sf.relaxed ? 2 : 0) | slant_class;
        if (min_height_ == 0 || p1 - p0 >= min_height_)
            ++used_count_;
    }

    dtct_handle* ctx_;
    ZoneResultBlock* blk_;
    const BarStore& bars_;
    int count_, orientation_;
    std::vector<uint8_t> used_;
    std::vector<int> suite_;
    int used_count_;
    bool linear_ = false, pdf_ = false;
    int min_bar_ = 0, min_height_ = 0, max_height_ = 0, shortest_ = 0, required_ = 0, line_limit_ = 0;
};

} // namespace

void find_barcodes(dtct_handle* ctx, ZoneEntry* entry, const BarStore& bars, int count, int orientation)
{
    if (!entry || !entry->results || count < 2)
        return;
    SuiteFinder(ctx, entry, bars, count, orientation).run();
}

} // namespace qbc
