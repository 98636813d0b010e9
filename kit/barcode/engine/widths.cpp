#include "widths.h"

#include <algorithm>
#include <cmath>

namespace qbc {

void element_widths(const find_ha_bar* bars, int count, int first, int elements, int* out)
{
    for (int k = 0; k < elements; ++k) {
        const int b = first + k / 2;
        if (k % 2 == 0)
            out[k] = bars[b].width;
        else
            out[k] = (b + 1 < count) ? bars[b + 1].start - bars[b].start - bars[b].width : 0;
    }
}

bool fit_modules(const int* widths, int n, int modules, int max_each, int* out)
{
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        if (widths[i] <= 0)
            return false;
        total += widths[i];
    }
    if (total <= 0 || n > modules || n * max_each < modules)
        return false;
    int used = 0;
    double frac[64];
    if (n > 64)
        return false;
    for (int i = 0; i < n; ++i) {
        const double x = double(widths[i]) * modules / double(total);
        int m = int(std::floor(x));
        m = std::clamp(m, 1, max_each);
        out[i] = m;
        frac[i] = x - m;
        used += m;
    }
    while (used < modules) {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (out[i] < max_each && (best < 0 || frac[i] > frac[best]))
                best = i;
        if (best < 0)
            return false;
        out[best]++, frac[best] -= 1, used++;
    }
    while (used > modules) {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (out[i] > 1 && (best < 0 || frac[i] < frac[best]))
                best = i;
        if (best < 0)
            return false;
        out[best]--, frac[best] += 1, used--;
    }
    return true;
}

bool edge_to_edge(const int* widths, int n, int modules, int* out)
{
    int64_t total = 0;
    for (int i = 0; i < n; ++i)
        total += widths[i];
    if (total <= 0)
        return false;
    for (int i = 0; i + 1 < n; ++i)
        out[i] = int((int64_t(2) * modules * (widths[i] + widths[i + 1]) + total) / (2 * total));
    return true;
}

int narrow_wide(const int* widths, int n, unsigned allowed_wide, int* ratio_percent)
{
    if (n > 32 || n < 2)
        return -1;
    int order[32];
    for (int i = 0; i < n; ++i) {
        if (widths[i] <= 0)
            return -1;
        order[i] = i;
    }
    std::sort(order, order + n, [&](int a, int b) { return widths[a] < widths[b]; });
    // k wide elements: the split between sorted[n-k-1] and sorted[n-k].
    double best = 0;
    int best_k = -1;
    for (int k = 1; k < n; ++k) {
        if (!(allowed_wide & (1u << k)))
            continue;
        const double lo = widths[order[n - k - 1]];
        const double hi = widths[order[n - k]];
        const double r = hi / lo;
        if (r > best) {
            best = r;
            best_k = k;
        }
    }
    if (best_k < 0)
        return -1;
    if (ratio_percent)
        *ratio_percent = int(best * 100);
    int mask = 0;
    for (int j = n - best_k; j < n; ++j)
        mask |= 1 << (n - 1 - order[j]);
    return mask;
}

} // namespace qbc
