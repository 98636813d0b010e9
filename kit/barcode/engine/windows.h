// Windows of linked features: the inner outline of a closed rectangle as level segments.
#pragma once

#include "zone.h"

#include <array>
#include <vector>

namespace qbc {

// One step of a side: the level (row of a top or bottom side, column of a right or left
// side) held from the first to the last index along the side.
struct WindowSegment {
    int level, first, last;
};

// Staircase of a side's inner-edge profile (indexes from first_index on); d is +1 for the
// top and left sides, whose inside lies toward larger values, -1 for the right and bottom.
std::vector<WindowSegment> window_staircase(const std::vector<int16_t>& profile, int first_index, int d);
// Sides in the order top, right, bottom, left: where neighbouring sides meet, their corner
// segments are cut to each other's level; first and last are the segments in use.
void window_corners(std::array<std::vector<WindowSegment>, 4>& sides, std::array<int, 4>& first,
                    std::array<int, 4>& last);
// Segments in use of a single index are dropped, their neighbours taking their place.
void window_drop_points(std::array<std::vector<WindowSegment>, 4>& sides, std::array<int, 4>& first,
                        std::array<int, 4>& last);
// Option 8: the window search and report of a zone.
void report_windows(dtct_handle* ctx, ZoneWork& w);

} // namespace qbc
