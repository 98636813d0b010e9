// Bar lists of one window of a zone: the window reduced to ink counts per scan line, the
// heights of ink over the scan lines, and per pass one list of bars averaged over the band of
// scan lines that cross the barcode cleanly.
#pragma once

#include "engine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qbc {

// A run of ink along the reading axis on one scan line.
struct Run {
    int start, length;
};

struct BarWindow {
    int r = 0;       // positions along the reading axis
    int lines = 0;   // scan lines of four pixel lines
    int length = 0;  // window length across the reading axis, in pixels
    std::vector<uint8_t> profile; // r rows of `lines` cells
    std::vector<int16_t> heights; // tallest ink chain at each position
    int high = 0, low = 1;        // height thresholds
    int merge_distance = 1;
    int tried_count = 0;
    std::array<std::array<int, 3>, 32> tried{}; // (k, extent start, extent end)
    // Scratch of the extractions, kept from pass to pass: the runs of every scan line one
    // line after the other, each line's count and where its runs begin.
    std::vector<Run> runs;
    std::vector<int> counts;
    std::vector<size_t> first;
    std::vector<Run> aligned;                  // the band's lines brought to v runs each
    std::vector<int16_t> chain_a, chain_next; // ink chains of the heights, line by line

    uint8_t cell(int p, int s) const { return profile[size_t(p) * size_t(lines) + size_t(s)]; }
};

// Reading code → axis and slope; false for a code outside the table.
bool reading_code(int code, bool* vertical, int* slope);

// Reduction, heights, thresholds and the zone survey of the window [start, start + length)
// across the reading axis. 0, or kUnsupported (reading code), kDecoderMemoryShort (memory), kRejected (degenerate heights).
int prepare_bar_window(BarWindow& w, const find_ha_idescr& d, int start, int length, int code);

// The bar list of pass (j, k): true with two or more bars in `bars`, false for nothing.
bool extract_bar_list(BarWindow& w, int j, int k, std::vector<find_ha_bar>& bars);

} // namespace qbc
