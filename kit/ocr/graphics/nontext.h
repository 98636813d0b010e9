// The reduced graphics mask of a zone: its creation, the non-text content (what the zone holds
// besides its text-like boxes), the reduction of a zone's page content into a mask, the band
// thickness measures and the drawing of small boxes into a mask.
#pragma once

#include "masks.h"
#include "vek_page_records.h"

#include <climits>
#include <vector>

// A zeroed mask at 1 / f of the page (f 4 or 8; anything else gives null without a report).
stt_image* vek_gr_create(VekError* e, int f, int rows, int width, int bpl, int resolution,
                         boost::shared_ptr<stt_image>& out);
// Bytes per row of a mask reduced by f from a page of `bpl` bytes per row.
int vek_gr_mask_bpl(int f, int bpl);
// Sets (or, clearing, clears) the bits of one mask row that page bytes work[k0, k1) reach: for
// f = 8 bit k from byte k, for f = 4 bits 2k and 2k + 1 from its halves; bits from mask_bits on
// are left alone. Set where the bits' pixels hold any ink, cleared where they are not all ink.
void vek_gr_reduce_row(int f, bool clear, const uint8_t* work, int k0, int k1, uint8_t* mrow, int mask_bits);
int vek_gr_nontext(VekError* e, const stt_param* param, int inverted, const stt_image* page, const stt_zone* zone,
                   const SideList& sides, CBoxList& boxes, stt_image* mask);
int vek_gr_scale0(VekError* e, int f, int invert, int clear, const uint8_t* page, int page_bpl, const stt_zone* zone,
                  const SideList& sides, uint8_t* mask);
// Mean and variance of the thickness of a horizontal (vertical) band of ink (colour 1: white).
int vek_gr_framh_hmean(VekError* e, int colour, const uint8_t* page, int bpl, int x0, int x1, int y0, int y1,
                       int* mean, int* variance);
int vek_gr_framv_hmean(VekError* e, int colour, const uint8_t* page, int bpl, int x0, int x1, int y0, int y1,
                       int* mean, int* variance);
int vek_gr_mask_boxes(int limit, uint8_t* mask, int rows, int width, int bpl, const CBoxList& boxes);
// The largest character height of the settings (32767 when none is set).
int vek_gr_max_char_height(const stt_param* param);

// The boxes among `members` (slots of a box list) that cross a row, for rows met top to bottom:
// boxes enter as the rows reach their first row and leave after their last, instead of every
// box being tested at every row. A row above the one before starts the sweep again.
class CrossingBoxes
{
public:
    CrossingBoxes(const CBoxList& boxes, std::vector<int> members);
    // The boxes crossing row y, in no particular order.
    const std::vector<int>& at(int y);

private:
    const CBoxList& boxes_;
    std::vector<int> by_top_; // members by first row
    size_t entered_ = 0;
    int row_ = INT_MIN;
    std::vector<int> active_;
};
