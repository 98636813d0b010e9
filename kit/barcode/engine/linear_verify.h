// Checks of a linear reading against the bars it came from.
#pragma once

#include "engine.h"

namespace qbc {

// How far (root mean square, in modules) the edges of `count` bars lie from those of the EAN or
// UPC symbol `text` stands for, after the best smooth scale along the line; -1 when the type
// has no drawing here or the text or bar count does not fit it.
double edge_fit_residual(int64_t type, const char* text, const find_ha_bar* bars, int count);

} // namespace qbc
