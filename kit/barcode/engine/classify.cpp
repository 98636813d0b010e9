// Element widths, module and narrow/wide classification, the dense solver and the decoders'
// allocation wrappers.
#include "classify.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qbc {

int prepare_widths_bl(const find_ha_bar* bars, int* widths, int n)
{
    for (int k = 0; k < n; ++k) {
        const find_ha_bar& b = bars[k / 2];
        widths[k] = k % 2 == 0 ? b.width : bars[k / 2 + 1].start - b.start - b.width;
    }
    return 0;
}

int prepare_widths_wh(const find_ha_bar* bars, int* widths, int n)
{
    for (int k = 0; k < n; ++k) {
        const int i = (k + 1) / 2; // bar of the element (spaces follow bar i)
        widths[k] = k % 2 == 0 ? bars[i + 1].start - bars[i].start - bars[i].width : bars[i].width;
    }
    return 0;
}

namespace {

// Distances in whole modules, from the unit or (when non-zero) from a span of seven modules.
void in_modules(const int64_t* d, int* out, int64_t span, int unit)
{
    for (int k = 0; k < 3; ++k) {
        if (span != 0)
            out[k] = int(((d[k] + span / 14) * 256) / (span * 256 / 7));
        else
            out[k] = int(((d[k] + unit / 512) * 256) / unit);
    }
}

} // namespace

// The three bars 0 to 2 must exist: with fewer the distances are not measured.
int prepare_widths_bl_gl(const find_ha_bar* bars, int* out, int n, int unit)
{
    if (n < 3 || unit == 0)
        return 0;
    const int64_t s0 = bars[0].start, s1 = bars[1].start, s2 = bars[2].start;
    const int64_t e0 = s0 + bars[0].width, e1 = s1 + bars[1].width;
    const int64_t d[3] = {s1 - s0, e1 - e0, s2 - s1};
    in_modules(d, out, s2 - s0, unit);
    return 0;
}

int prepare_widths_wh_gl(const find_ha_bar* bars, int* out, int n, int unit)
{
    if (n < 3 || unit == 0)
        return 0;
    const int64_t s1 = bars[1].start, s2 = bars[2].start;
    const int64_t e0 = int64_t(bars[0].start) + bars[0].width, e1 = s1 + bars[1].width, e2 = s2 + bars[2].width;
    const int64_t d[3] = {e1 - e0, s2 - s1, e2 - e1};
    in_modules(d, out, e2 - e0, unit);
    return 0;
}

int check_bars_fixed_pitch(const find_ha_bar* bars, int count)
{
    if (count < 2)
        return 0;
    const int64_t p = (int64_t(bars[count - 1].start) - bars[0].start) / (count - 1);
    int64_t sum = 0;
    for (int i = 1; i < count; ++i) {
        const int64_t dev = int64_t(bars[i].start) - bars[i - 1].start - p;
        sum += dev * dev;
    }
    return double(sum / (count - 1)) <= 0.04 * double(p) * double(p) ? 1 : 0;
}

namespace {

// Classification of elements [from, from + count) stepping by `step` against a module size:
// each takes its share rounded down (at least one, at most its cap); the modules left go one
// at a time to the uncapped element with the largest residual. With `ambiguity` set, more
// uncapped elements tied at that residual than modules left is -31.
int classify_modules(int* widths, int* modules_of, int from, int count, int step, int64_t u, int total, int cap_even,
                     int cap_odd, bool ambiguity)
{
    int left = total;
    for (int i = from; i < count; i += step) {
        const int cap = i % 2 == 0 ? cap_even : cap_odd;
        const int m = int(std::max<int64_t>(1, std::min<int64_t>(std::max<int64_t>(1, widths[i] / u), cap)));
        modules_of[i] = m;
        widths[i] = int(widths[i] - u * m);
        left -= m;
    }
    while (left > 0) {
        int best = -1, ties = 0;
        for (int i = from; i < count; i += step) {
            const int cap = i % 2 == 0 ? cap_even : cap_odd;
            if (modules_of[i] >= cap)
                continue;
            if (best < 0 || widths[i] > widths[best])
                best = i, ties = 1;
            else if (widths[i] == widths[best])
                ++ties;
        }
        if (best < 0 || (ambiguity && ties > left))
            return kWidthsAmbiguous;
        modules_of[best]++;
        widths[best] = int(widths[best] - u);
        --left;
    }
    return 0;
}

int pattern_of(const int* modules_of, int count)
{
    uint32_t p = 0;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < modules_of[i]; ++k)
            p = (p << 1) | (i % 2 == 0 ? 1u : 0u);
    return int(p & 0x7FFFFFFF);
}

int residuals(const int* widths, int count)
{
    int s = 0;
    for (int i = 0; i < count; ++i)
        s += std::abs(widths[i]);
    return s;
}

int any_modules(int* widths, int* modules_of, int count, int modules, int largest_bar, int largest_space)
{
    if (count > 128 || count <= 0 || modules <= 0)
        return kWidthsImpossible;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += widths[i];
    const int64_t u = sum / modules;
    if (u < 1)
        return kWidthsImpossible;
    return classify_modules(widths, modules_of, 0, count, 1, u, modules, largest_bar, largest_space, true);
}

} // namespace

int fixed_any(int* widths, int count, int modules, int largest_bar, int largest_space, int* residual_sum)
{
    int m[128];
    const int r = any_modules(widths, m, count, modules, largest_bar, largest_space);
    if (r < 0)
        return r;
    if (residual_sum)
        *residual_sum = residuals(widths, count);
    return pattern_of(m, count);
}

int long_fixed_any(int* widths, int* pairs, int count, int modules, int largest_bar, int largest_space, int* value)
{
    if (value)
        *value = 0;
    int m[128];
    const int r = any_modules(widths, m, count, modules, largest_bar, largest_space);
    if (r < 0)
        return r;
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            pairs[i] = at;
            if (i + 1 < count)
                pairs[i + 1] = m[i];
        }
        at += m[i];
    }
    return (count + 1) / 2;
}

int fixed_fixed(int* widths, int count, int total, int largest_bar, int largest_space, int bar_modules,
                int space_modules, int* residual_sum)
{
    if (count > 128 || count <= 0 || total <= 0 || bar_modules <= 0 || space_modules <= 0)
        return kWidthsImpossible;
    int64_t bars = 0, spaces = 0;
    for (int i = 0; i < count; ++i)
        (i % 2 == 0 ? bars : spaces) += widths[i];
    const int64_t ub = bars / bar_modules, us = spaces / space_modules;
    if (ub < 1 || us < 1)
        return kWidthsImpossible;
    int m[128];
    classify_modules(widths, m, 0, count, 2, ub, bar_modules, largest_bar, largest_space, false);
    classify_modules(widths, m, 1, count, 2, us, space_modules, largest_bar, largest_space, false);
    if (residual_sum)
        *residual_sum = residuals(widths, count);
    return pattern_of(m, count);
}

int var_binomial(int* widths, int wide_bars, int narrow_bars, int wide_spaces, int narrow_spaces, int* error_sum)
{
    const int n = wide_bars + wide_spaces;
    const int total = n + narrow_bars + narrow_spaces;
    if (total > 32)
        return kWidthsImpossible;
    const int modules = narrow_bars + narrow_spaces + 3 * n;
    if (modules <= 0)
        return kWidthsImpossible;
    int64_t sum = 0;
    for (int i = 0; i < total; ++i)
        sum += widths[i];
    const int64_t f = sum / modules;
    if (f <= 0)
        return kWidthsImpossible;
    int cls[32];
    for (int i = 0; i < total; ++i) {
        cls[i] = 1;
        widths[i] = int(widths[i] - f);
    }
    int bars_left = wide_bars, spaces_left = wide_spaces;
    for (int step = 0; step < n; ++step) {
        // bars alone once no wide space is left to place, spaces alone once no wide bar is
        const bool bars_only = spaces_left <= 0, spaces_only = !bars_only && bars_left <= 0;
        int best = -1;
        for (int i = 0; i < total; ++i) {
            const bool bar = i % 2 == 0;
            if ((bars_only && !bar) || (spaces_only && bar))
                continue;
            if (best < 0 || widths[i] > widths[best])
                best = i;
        }
        if (best < 0)
            return kWidthsAmbiguous;
        cls[best]++;
        widths[best] = int(widths[best] - 2 * f);
        (best % 2 == 0 ? bars_left : spaces_left)--;
    }
    if (error_sum)
        *error_sum = residuals(widths, total);
    uint32_t p = 0;
    for (int i = 0; i < total; ++i)
        for (int k = 0; k < cls[i]; ++k)
            p = (p << 1) | (i % 2 == 0 ? 1u : 0u);
    return int(p & 0x7FFFFFFF);
}

int sort_binomial(const WidthAt& a, const WidthAt& b)
{
    if (a.width != b.width)
        return a.width < b.width ? -1 : 1;
    return a.position > b.position ? -1 : a.position < b.position ? 1 : 0;
}

int long_var_binomial(const int* widths, int wide_bars, int narrow_bars, int wide_spaces, int narrow_spaces,
                      int* classes, int* out1, int* out2, int* out3)
{
    for (int* o : {out1, out2, out3})
        if (o)
            *o = 0;
    const int nb = wide_bars + narrow_bars, ns = wide_spaces + narrow_spaces;
    if (nb > 256 || ns > 256 || nb < 0 || ns < 0)
        return kWidthsImpossible;
    WidthAt pairs[256];
    auto rank = [&](int count, int first, int narrow) {
        for (int i = 0; i < count; ++i)
            pairs[i] = {widths[first + 2 * i], first + 2 * i};
        std::sort(pairs, pairs + count, [](const WidthAt& a, const WidthAt& b) { return sort_binomial(a, b) < 0; });
        for (int i = 0; i < count; ++i)
            classes[pairs[i].position] = i < narrow ? 1 : 2;
    };
    rank(nb, 0, narrow_bars);
    rank(ns, 1, narrow_spaces);
    return 0;
}

void long_var_binomial_check_consistency(const int* classes, const int* widths, int count, int tolerance,
                                         int* verdict)
{
    *verdict = 0;
    if (tolerance > 80)
        return;
    if (count < 2) {
        *verdict = 1;
        return;
    }
    // wide bars, narrow bars, wide spaces, narrow spaces
    const int groups[4][2] = {{0, 2}, {0, 1}, {1, 2}, {1, 1}};
    for (int g = 0; g < 4; ++g) {
        const int parity = groups[g][0], cls = groups[g][1];
        int64_t c = 0, s = 0;
        for (int i = parity; i < count; i += 2)
            if (classes[i] == cls)
                ++c, s += widths[i];
        if (c == 0 || s <= c) {
            *verdict = 1;
            return;
        }
        const int64_t m = s / c;
        const int64_t h = m + m / 8 + (m * tolerance) / (g == 0 ? 128 : 32);
        const int64_t l = h ? m * m / h : 0;
        for (int i = parity; i < count; i += 2)
            if (classes[i] == cls && (widths[i] > h || widths[i] < l)) {
                *verdict = 1;
                return;
            }
    }
}

int matsolve(const double* a, const double* b, double* x, int n)
{
    if (n <= 0)
        return 0;
    const size_t w = size_t(n) + 1;
    std::vector<double> m(size_t(n) * w);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            m[size_t(r) * w + size_t(c)] = a[size_t(r) * size_t(n) + size_t(c)];
        m[size_t(r) * w + size_t(n)] = b[r];
    }
    std::vector<int> used(size_t(n), -1), prow(static_cast<size_t>(n)), pcol(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        double best = 0;
        int br = -1, bc = -1;
        for (int r = 0; r < n; ++r) {
            if (used[size_t(r)] >= 0)
                continue;
            for (int c = 0; c < n; ++c) {
                const double v = std::fabs(m[size_t(r) * w + size_t(c)]);
                if (v > best)
                    best = v, br = r, bc = c;
            }
        }
        if (best == 0)
            return -1;
        double* pr = &m[size_t(br) * w];
        const double pivot = pr[bc];
        for (size_t c = 0; c < w; ++c)
            pr[c] /= pivot;
        used[size_t(br)] = s, prow[size_t(s)] = br, pcol[size_t(s)] = bc;
        for (int r = 0; r < n; ++r) {
            if (used[size_t(r)] >= 0)
                continue;
            double* row = &m[size_t(r) * w];
            const double t = row[bc];
            row[bc] = 0;
            for (size_t c = 0; c < w; ++c)
                if (int(c) != bc)
                    row[c] -= t * pr[c];
        }
    }
    for (int s = n - 1; s >= 1; --s) {
        const double rhs = m[size_t(prow[size_t(s)]) * w + size_t(n)];
        for (int i = 0; i < s; ++i) {
            double* row = &m[size_t(prow[size_t(i)]) * w];
            row[n] -= rhs * row[pcol[size_t(s)]];
        }
    }
    for (int s = 0; s < n; ++s)
        x[pcol[size_t(s)]] = m[size_t(prow[size_t(s)]) * w + size_t(n)];
    return 0;
}

void* bar_zmalloc(size_t size)
{
    return std::calloc(1, size ? size : 1);
}

void* bar_malloc(size_t size)
{
    return std::malloc(size ? size : 1);
}

void bar_free(void* block)
{
    std::free(block);
}

void bar_alloc_report() {}

} // namespace qbc
