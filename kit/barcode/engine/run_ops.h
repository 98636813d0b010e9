// The engine's own run-line operations: combinations of two run lines under its truth tables,
// and run enlarging with a consistency report.
#pragma once

#include <cstdint>

namespace qbc {

extern const uint8_t dtct_and_truth[4], dtct_or_truth[4], dtct_xor_truth[4];

int dtct_runs_any(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out, const uint8_t* truth);
int dtct_runs_and(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out);
int dtct_runs_or(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out);
int dtct_runs_xor(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out);
// Enlarged runs (out needs count + 1 entries); empty runs other than the first and a changed
// total line length are reported on the standard error stream.
int dtct_enlarge_runs(const uint16_t* runs, int count, uint16_t* out, int g);
// Kept for callers that hand an extent through: returns c.
int dtct_analyze_extent(int a, int b, int c);

} // namespace qbc
