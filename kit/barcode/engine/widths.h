// Turning measured element widths into module counts.
#pragma once

#include "decoders.h"

namespace qbc {

// Distributes `modules` over n widths in proportion, each at least 1 and at most max_each
// (largest remainders first). False when impossible.
bool fit_modules(const int* widths, int n, int modules, int max_each, int* out);

// Edge-to-edge counts: round(modules * (w[i] + w[i+1]) / total) for i = 0..n-2.
bool edge_to_edge(const int* widths, int n, int modules, int* out);

// Splits n widths into narrow (0) and wide (1) so that the number of wide ones is one of
// the allowed counts (bit k of allowed_wide: k wide), at the largest relative gap.
// Returns the wide mask (bit n-1-i for element i) or -1.
int narrow_wide(const int* widths, int n, unsigned allowed_wide, int* ratio_percent = nullptr);

inline bool bars_available(int count, int first, int elements)
{
    return first >= 0 && first + (elements - 1) / 2 < count && (elements % 2 == 1 || first + elements / 2 < count);
}

} // namespace qbc
