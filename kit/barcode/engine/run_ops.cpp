// The engine's run-line operations over the shared run-line code.
#include "run_ops.h"
#include "runs.h"

#include <cstdio>

namespace qbc {

const uint8_t dtct_and_truth[4] = {0, 0, 0, 1};
const uint8_t dtct_or_truth[4] = {0, 1, 1, 1};
const uint8_t dtct_xor_truth[4] = {0, 1, 1, 0};

int dtct_runs_any(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out, const uint8_t* truth)
{
    return runs_any(a, na, b, nb, out, truth);
}

int dtct_runs_and(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out)
{
    return runs_any(a, na, b, nb, out, dtct_and_truth);
}

int dtct_runs_or(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out)
{
    return runs_any(a, na, b, nb, out, dtct_or_truth);
}

int dtct_runs_xor(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out)
{
    return runs_any(a, na, b, nb, out, dtct_xor_truth);
}

int dtct_enlarge_runs(const uint16_t* runs, int count, uint16_t* out, int g)
{
    const int n = enlarge_runs(runs, count, out, g);
    long in_total = 0, out_total = 0;
    for (int i = 0; i < count; ++i)
        in_total += runs[i];
    for (int i = 0; i < n; ++i) {
        out_total += out[i];
        if (i > 0 && out[i] == 0)
            std::fprintf(stderr, "Zero length runs at position %d\n", i);
    }
    if (in_total != out_total)
        std::fprintf(stderr, "Length mismatch (%ld instead of %ld)\n", out_total, in_total);
    return n;
}

int dtct_analyze_extent(int, int, int c)
{
    return c;
}

} // namespace qbc
