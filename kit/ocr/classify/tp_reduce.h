// Sample bitmaps of the prototype-matching classifier and the width windows of its splitting
// of wide blobs by recognition. A sample is a word-row bitmap followed directly by its
// reliability plane of the same geometry, described by a typ_feat (size: bytes of both planes).
#pragma once

#include "tp_match.h"

#include <functional>

// Narrows the sample to `width` columns in place (rows compacted when fewer words suffice).
uint32_t* tpnarrow(int width, uint32_t* sample, typ_feat* feat);
// Trims blank rows, keeping two above the first and below the last black row (rows 0, 1 and the
// last two are never searched); the counters grow by the rows removed. The first kept row, or
// null when rows 2 .. height - 3 hold nothing.
uint32_t* tpredhei(uint32_t* sample, typ_feat* feat, int* above, int* below);
// Cuts the first `columns` columns off into `out` (2 x words x height words, compact rows).
uint32_t* tpreduce(int columns, const uint32_t* sample, const typ_feat* feat, uint32_t* out, typ_feat* outFeat);

// One splitting step (the prototype library's): search a left character of `first` .. `last`
// columns at `depth`, with the tries and characters found so far; fills the results; negative on
// failure.
struct tp_split_results {
    uint8_t* found;
    int* prototypes;
    int* above;
    int* below;
    int* widths;
};
using tp_split_step = std::function<int(int depth, int first, int last, int tries, int characters, uint32_t* sample,
                                        typ_feat* feat, const tp_split_results& results)>;
constexpr int TP_MIN_WIDTH = 8;
constexpr int TP_MAX_DEPTH = 4;
// The width windows of the splitting and its depth limit: 0, or -1 after a report when a step fails.
int tprmatch(const VekError* error, const tp_split_step& step, int depth, int tries, int characters, uint32_t* sample,
             typ_feat* feat, const tp_split_results& results);
