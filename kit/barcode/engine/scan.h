// Page scanning shared by the finders: sampled reading lines and their bars.
#pragma once

#include "engine.h"

#include <string>
#include <vector>

namespace qbc {

// One reading line through a view: from (x0, y0), `length` steps of (dx, dy); each sample
// is the majority of three pixels across the line (offset (nx, ny)).
struct ReadingLine {
    double x0, y0, dx, dy, nx, ny;
    int length;
};

// Bars of a line in 1/16 pixel along the line. Sub-pixel edges come from the three-pixel
// counts crossing the middle.
void line_bars(const BitView& view, const ReadingLine& line, std::vector<find_ha_bar>& bars,
               std::vector<uint8_t>& scratch);

struct LinearResult {
    int slot = -1;
    std::string text;  // bytes
    std::vector<uint32_t> units; // the characters, when they are not all bytes (ECI)
    int orientation = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // page box
    int votes = 0;
    int structural = 0;
    int partial = 0;
    bool vertical = false; // read along the vertical axis
    int observed_length = 0;
    find_ha_barcode_snapshot* snapshot = nullptr; // owned by whoever holds the result
};

// Scans a view along the horizontal and/or vertical axis (and slanted lines when asked)
// and returns every symbol read by the handle's slots, with the lines that agree merged.
void scan_linear(find_ha_barcode_handle* handle, const BitView& view, bool horizontal, bool vertical, bool slanted,
                 std::vector<LinearResult>& results);

} // namespace qbc
