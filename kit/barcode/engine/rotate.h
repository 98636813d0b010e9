// Copies of a page resampled along slanted lines (so that slanted symbols read as straight
// ones), and the tile-wise straightening of a page by its fitted transform.
#pragma once

#include "engine.h"

#include <vector>

namespace qbc {

enum class Walk { pidifo, pidisi, mpidifo, mpidisi };

// The run line of one walk over columns first <= x < end, padded with white.
int rescan(const BitView& page, Walk walk, int start_row, int first, int end, std::vector<uint16_t>& runs);
// Rows moved (up for pidifo/pidisi, down for the others) before step k of a walk.
int walk_offset(Walk walk, int k);

// Where each row of a copy came from: a walk from (x, y), drawn shifted right by `shift`.
struct CopyLine {
    int x, y, shift;
};
struct CopyMap {
    Walk walk = Walk::pidifo;
    std::vector<CopyLine> lines;
    // The page point of copy pixel (u, row); false outside the copy's lines.
    bool to_page(int u, int row, int* x, int* y) const;
};

// A new engine context owning the copy of the zone (options of the page), or null.
dtct_handle* rotate_copy(dtct_handle* page, const ZoneEntry* zone, Walk walk, CopyMap* map);

int correct_rotation(dtct_handle* ctx, dtct_handle* output);

} // namespace qbc
