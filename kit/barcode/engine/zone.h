// Zone processing: runs, bars, reference features, bar suites of one zone entry.
#pragma once

#include "runs.h"

#include <array>

namespace qbc {

struct Feature {
    uint16_t type = 0;
    uint16_t hbar = 0;
    uint16_t vbar = 0;
    int16_t row = 0;
    int16_t col = 0; // relative to the zone's clipped left edge
    uint16_t left = kNoBar, right = kNoBar, top = kNoBar, bottom = kNoBar;
    uint32_t distance = 0;
};
using FeatureList = BlockStore<Feature>;

// Working state of one zone; lives for one processing call.
struct ZoneWork {
    int top = 0, bottom = 0, left = 0, right = 0; // clipped rectangle
    std::vector<RunRecord> hruns, vruns;
    int nh = 0, nv = 0;
    BarStore hbars, vbars;
    FeatureList features;
};

int do_zone_processing(dtct_handle* ctx);
// `work` (optional) receives the working state instead of having it freed.
int do_single_zone_processing(dtct_handle* ctx, ZoneEntry* entry, ZoneWork* work = nullptr);

// Reference features where horizontal and vertical bars meet.
int corner_between_bars(const BarRecord& h, const BarRecord& v, int tolerance, int* row, int* col, uint32_t* distance);
void find_features(dtct_handle* ctx, ZoneWork& w);
void find_symmetric_marks(dtct_handle* ctx, ZoneWork& w, ZoneEntry* entry);
bool is_bar_symmetrical(const RunRecord* runs, int bar_index, const BarRecord& bar, int* line, int* position,
                        int64_t reference_area);
// Offers a feature to the zone result block (room and duplicate distance rule).
void offer_feature(dtct_handle* ctx, ZoneEntry* entry, const Feature& f, int left);

// Suites of parallel bars become barcode-candidate records (kind 13 or 14) of the zone.
void find_barcodes(dtct_handle* ctx, ZoneEntry* entry, const BarStore& bars, int count, int orientation);
int barcode_compatible(const BarRecord& bar1, int a, int b, const BarRecord& bar2, int c, int d, int type);

// Links of features along their bars, and the closed rectangles they form.
void link_features(dtct_handle* ctx, ZoneWork& w);
struct BoxRecord {
    int32_t min_col, min_row, max_col, max_row, area, start, corner1, corner2, corner3;
};
int follow_constrained(FeatureList& features, int start, uint16_t* vertices, BoxRecord* box);
// Positions of the box's three corners in its walk of `count` vertices (0 where one is absent).
std::array<int, 3> corner_positions(const BoxRecord& box, const uint16_t* vertices, int count);
void report_boxes(dtct_handle* ctx, ZoneWork& w);
// Every closed rectangle of linked features whose width (area over its longer side) exceeds
// `min_width`, logged as found and sorted left to right, top down.
std::vector<BoxRecord> traced_boxes(dtct_handle* ctx, ZoneWork& w, int min_width);

// Option 11: bar sets and reference documents (files only in the diagnostics folder).
void bar_diagnostics(dtct_handle* ctx, ZoneEntry* entry);
void reference_diagnostics(dtct_handle* ctx, ZoneEntry* entry, ZoneWork& w);

} // namespace qbc
