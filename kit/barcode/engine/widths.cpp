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
