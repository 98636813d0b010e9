// The records zoning keeps while it works on one zone (its connected components, blocks and
// the sides of black mask regions), and the operations on reduced graphics masks: pruning,
// outline sides, rectangles, new blocks and the fence mask.
//
// Masks are 1-bit bitmaps in the page layout; a page rectangle [x0, x1) x [y0, y1) covers the
// mask cells x0 / R .. ceil(x1 / R) - 1 and y0 / R .. ceil(y1 / R) - 1, clipped to the mask.
#pragma once

#include "graphics.h"
#include "vek_list.h"
#include "vek_page_records.h"

#include <vector>

// Kinds of a zone's connected components.
enum : uint8_t {
    BOX_TEXT = 0,       // text candidate
    BOX_IMAGE = 1,      // image or graphic
    BOX_REVERSE = 2,    // reverse video
    BOX_UNDERLINE = 3,  // underline piece
    BOX_CUT_TEXT = 4,   // text piece cut from an underline
    BOX_SUPERSEDED = 5, // component replaced by a text piece
};

// A connected component of the zone being analysed (page pixels). A zone's list of them is
// kept in decreasing order of y1. Distinct from the page result's stt_box, which later steps
// build from lines and words.
struct stt_cbox {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int16_t y1_moved = 0; // equal to y1 when built, moved with the box
    int32_t nruns = 0, nforks = 0, npix = 0, perimeter = 0;
    uint8_t kind = BOX_TEXT;
    uint8_t dropcap = 0;
    uint8_t polarity = 0; // 0 black component, 1 white component
    int32_t unext = -1;   // underline chain
    int32_t ulink = -1;   // an underline piece's text piece
    int32_t first_run = -1, run_ref2 = -1, run_ref3 = -1;
    int32_t run_total = 0;
    int32_t block = -1;
    int32_t next_in_block = -1;
    // Vertical-text clustering: the smallest gap to a box on the same rows and on the same
    // columns (255 when none was found).
    uint8_t side_gap = 255, stack_gap = 255;
};
using CBoxList = VekListT<stt_cbox>;

// One run of a component: row y, columns [x0, x1), the next run of the same component.
struct stt_run {
    int16_t y = 0, x0 = 0, x1 = 0;
    int32_t next = -1;
};
using RunList = VekListT<stt_run>;

// A recognizer's verdict on a reading; a lower weight is a better reading.
struct stt_score {
    int32_t weight = 0, nb_chars = 0, nb_digits = 0, nb_symbols = 0;
};

// Block flags.
constexpr int16_t BLOCK_TEXT = 1, BLOCK_REVERSE = 5, BLOCK_TABLE = 7;
constexpr int16_t BLOCK_OWN_ZONE = 4, BLOCK_TABLE_BIT = 2;

struct stt_block {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    vek_point corners[4]{};
    int16_t field16 = 0;
    int32_t hlength = 0, vlength = 0, crossings = 0;
    int32_t counter = 0;
    int32_t npix = 0;
    int32_t first_child = -1;
    int32_t parent = -1;
    int32_t next_member = -1;
    int32_t last_child = -1;
    int32_t child_count = 0;
    int32_t first_square = -1;
    uint8_t attr = 0;
    int16_t flags = 0;
    int16_t inverted = 0;
    int16_t rotation = 0;      // 1 when its text runs vertically
    uint8_t text_direction = 0;
    uint8_t isolated = 0;      // 0 for a text block with lines that no other text block meets
};
using BlockList = VekListT<stt_block>;

// One horizontal side of a black mask region, in page pixels.
struct ghside {
    int16_t x_left = 0, x_right = 0; // x_right exclusive
    int16_t y = 0;                   // first row below a top side, first row after a bottom side
    int16_t bottom = 0;              // 0 top side (black below), 1 bottom side (white below)
    int32_t left_link = -1, right_link = -1;
    int32_t mark = -1;
};
using GhsideList = VekListT<ghside>;

// One side of an assembled outline (x_start -> x_end at row y).
struct gr_outline_side {
    int x_start, x_end, y;
};

// ---- Pruning and sides (mask pixels) ----------------------------------------------------------
int vek_gr_fill(VekError* e, const stt_param* param, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
// Deletes from A every row run and then every column stretch that meets no black pixel of B.
int vek_gr_smooth(VekError* e, uint8_t* A, const uint8_t* B, int bpl, int x0, int x1, int y0, int y1);
// The same pruning as a peeling from the four sides.
int vek_gr_smooth2(VekError* e, uint8_t* A, const uint8_t* B, int bpl, int x0, int x1, int y0, int y1);
// Appends the sides of the black regions (scaled by F) and links their ends.
int vek_gr_hside(VekError* e, int F, const uint8_t* mask, int bpl, int x0, int x1, int y0, int y1, GhsideList& out);
// Walks the outline through side z (right to left first), marking its sides with `mark`;
// -1 when the links do not close.
int vek_gr_hside_outline(GhsideList& sides, int z, int mark, std::vector<gr_outline_side>& out);

// ---- Closings of a mask inside a rectangle (mask pixels) -------------------------------------
// Closes along rows by `along_rows`, then along columns by `along_columns` (0: not at all); a
// failed closing reports `loc_rows` or `loc_columns`.
int vek_gr_close_rows_columns(VekError* e, int along_rows, int along_columns, uint8_t* bitmap, int bpl, int x0,
                              int x1, int y0, int y1, int loc_rows = 593, int loc_columns = 594);
// Both orders: the bitmap closed along rows by `first` and then along columns by `then`, AND the
// bitmap closed along columns by `first` and then along rows by `then`. `scratch` has the
// bitmap's geometry and is overwritten inside the rectangle; nothing outside it changes. A failed
// closing reports 593 (rows) or 594 (columns).
int vek_gr_close_both_ways(VekError* e, int first, int then, uint8_t* bitmap, uint8_t* scratch, int bpl, int x0,
                           int x1, int y0, int y1);

// ---- Rectangles, blocks and the fence mask ---------------------------------------------------
int vek_gr_fill_rect(int R, int x0, int x1, int y0, int y1, uint8_t* mask, int height, int width, int bpl);
int vek_gr_clear_rect(int R, int x0, int x1, int y0, int y1, uint8_t* mask, int height, int width, int bpl);
int vek_gr_blocks_new_one(VekError* e, BlockList& blocks, int x0, int x1, int y0, int y1);
// Black where both the row and the column closings of the plain boxes' pixels are black.
int vek_gr_image_fence(VekError* e, int cx1, int cy1, int cx2, int cy2, const CBoxList& boxes, const uint8_t* page,
                       int height, int bpl, uint8_t* out);
int vek_gr_image_text(const CBoxList& boxes, const uint8_t* page, int height, int bpl, uint8_t* out);
