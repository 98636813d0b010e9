// Narrow and wide elements of a bar list.
#pragma once

#include "decoders.h"

namespace qbc {

// Splits n widths into narrow (0) and wide (1) so that the number of wide ones is one of
// the allowed counts (bit k of allowed_wide: k wide), at the largest relative gap.
// Returns the wide mask (bit n-1-i for element i) or -1.
int narrow_wide(const int* widths, int n, unsigned allowed_wide, int* ratio_percent = nullptr);

} // namespace qbc
