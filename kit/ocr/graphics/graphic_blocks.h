// The late graphics decisions of zoning for one zone: solid black areas found on the reduced page,
// the block filter that settles text against graphics, and the recognizer checks of doubtful
// blocks and drop caps.
//
// Masks are reduced by the settings' reduction R; painting a page rectangle [x0, x1) x [y0, y1)
// into a mask sets the cells x0 / R .. ceil(x1 / R) - 1 and y0 / R .. ceil(y1 / R) - 1, clipped
// to the mask's width and height. The connected-component builder, the run drawing, box release,
// the component seeding and the recognizers are zoning's and segmentation's, reached through the
// engine's stage table; a missing one makes the call fail.
#pragma once

#include "masks.h"

// ---- Solid graphics ---------------------------------------------------------------------------
// Adds the zone's solid black areas to the mask and removes the boxes that touch them; nothing
// with `inverted` set.
int vek_gr_segment(VekError* e, stt_param* param, int inverted, const stt_image* page, stt_image* mask,
    const stt_zone* zone, const SideList& sides, CBoxList& boxes);
// Grows the thick parts of `image` inside [x0, x1) x [y0, y1): closing by b, seeds eroded by
// `erosion` (limited to `seeds` when given), then two passes of growth over gaps shorter than m.
int vek_gr_segment_dither(
    VekError* e, int b, int erosion, int m, int x0, int x1, int y0, int y1, const stt_image* seeds, stt_image* image);
// The page-wide solid-area search on images of its own; the page is left as it is.
int vek_gr_segment3(VekError* e, const stt_image* page);
// Clears the horizontal and vertical rules of a whole bitmap.
int vek_gr_segment_remove_bars(VekError* e, const stt_param* param, stt_image* image);

// ---- Block filter -------------------------------------------------------------------------------
// Removes a block and its boxes, unlinking it from its parent.
int vek_gr_free_block(int block, BlockList& blocks, CBoxList& boxes);
// M = (M closed along rows by u(256)/R, then columns by u(32)/R) AND (closed along columns by
// u(256)/R, then rows by u(32)/R), inside the mask cells [x0, x1) x [y0, y1).
int vek_gr_filter_close(VekError* e, const stt_param* param, stt_image* mask, int x0, int x1, int y0, int y1);
// Settles text against graphics in one zone ([x0, x1) x [y0, y1) in page pixels). Appends the
// graphic blocks to `graphics`; their first_child names a run of a list that lives only during
// the call. Changes the mask and both rule images.
int vek_gr_filter(VekError* e, stt_param* param, stt_image* mask, stt_image* hrules, stt_image* vrules, int x0, int x1,
    int y0, int y1, BlockList& blocks, CBoxList& boxes, BlockList& graphics);

// ---- Recognizer checks --------------------------------------------------------------------------
// An isolated text block with a single real mark that the recognizer does not read (weight above
// 80) becomes graphics.
int vek_gr_filter_ocr(VekError* e, stt_param* param, int orientation, int skew, stt_image* mask, const uint8_t* page,
    int height, int width, int bpl, BlockList& blocks, CBoxList& boxes);
// A large first letter of a line that does not read as a letter (weight 225 or more) becomes a
// graphic block of its own.
int vek_gr_filter_dropcap(VekError* e, stt_param* param, int orientation, stt_image* mask, const uint8_t* page,
    int height, int width, int bpl, BlockList& blocks, LineList& lines, CBoxList& boxes, BlockList& graphics);
