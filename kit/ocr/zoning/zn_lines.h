// Text lines of blocks, the line services, the horizontal grouping of boxes into provisional lines,
// the character height of a zone, and the vertical stacking of provisional lines into blocks.
//
// While a zone is analysed a block's children are first its boxes (chained by next_in_block from
// its first child), then its lines (chained both ways by prev_in_parent and next_in_parent, in
// increasing band position). A line's boxes are chained the same way from its first box, in
// increasing x0; a box's `block` field names the line or block that holds it.
#pragma once

#include "zn_base.h"

#include <functional>

// ---- Line services ---------------------------------------------------------------------------------
// A new line at the end of the list: empty rectangle, no box, owned by `owner`; -1 after the memory
// report.
int zn_new_line(const VekError* e, LineList& lines, int owner);
int vek_zn_add_box_in_line(LineList& lines, CBoxList& boxes, int line, int box);
int vek_zn_remove_box_from_line(LineList& lines, CBoxList& boxes, int line, int previous, int box);
// Moves every box of the source line into the target line; the source line itself is unchanged.
int vek_zn_add_line_in_line(const VekError* e, LineList& lines, CBoxList& boxes, int target, int source);
int vek_zn_sort_x0(const VekError* e, line& l, CBoxList& boxes);
int vek_zn_sort_y0(const VekError* e, stt_block& block, CBoxList& boxes);
void vek_zn_line_hmean(const stt_param* param, line& l, const CBoxList& boxes);
int vek_zn_lines_fill_box(stt_image* mask, int scale, int box, const CBoxList& boxes);
int vek_zn_copy_boxes_in_line(const VekError* e, LineList& lines, int line, CBoxList& boxes, CBoxList& out);
// The boxes of a line (or of a block of boxes) in chain order.
std::vector<int> zn_chain_boxes(int first, const CBoxList& boxes);
// The lines of a block (or a cell, or a zone) in chain order.
std::vector<int> zn_chain_lines(int first, const LineList& lines);
// Takes the lines `empty` tells out of a zone (a table's out of its cells), unlinked from their
// neighbours, removed from the list and counted off their parent.
void zn_drop_zone_lines(
    stt_zone& zone, CellList& cells, LineList& lines, const std::function<bool(const line&)>& empty);
// Makes `chain` the block's line chain: links, first and last child, count, owner.
void zn_relink_block_lines(BlockList& blocks, int block, LineList& lines, const std::vector<int>& chain);
// Takes a line out of the list with its boxes (they leave the box list).
void zn_delete_line_and_boxes(LineList& lines, CBoxList& boxes, int l);
// Recomputes a line's rectangle, statistics, count and heights from its box chain.
void zn_line_refresh(const stt_param* param, line& l, const CBoxList& boxes);
inline int zn_band_centre(const line& l) { return l.band_centre; }
inline void zn_set_band(line& l, int top, int bottom)
{
    l.band_top = zn::s16(top), l.band_bottom = zn::s16(bottom), l.band_centre = zn::s16((top + bottom) / 2);
}

// ---- Lines of blocks -------------------------------------------------------------------------------
// Cuts the marks joined to a descender of the line above off it and gives them to the letters of
// the next line they stand over, in the page's 1-bit pixels (set bits ink, rows x width); the
// number of marks moved, or -1 out of memory.
int vek_zn_joined_accents(const uint8_t* bits, int bytes_per_row, int rows, int width, BlockList& blocks,
                          LineList& lines, CBoxList& boxes);
int vek_zn_lines(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes,
                 BlockList* graphics, stt_image* mask);
// A tall line turned into a graphic: its boxes painted into the mask and released, a graphic block
// with its rectangle, the line removed from the block.
int zn_line_to_graphic(const VekError* e, stt_param* param, LineList& lines, CBoxList& boxes, int l,
                       BlockList* graphics, stt_image* mask);
// The lines of the chain that `graphic` picks, in chain order, turned into graphics and taken out
// of the chain. 0, or -1.
int zn_chain_lines_to_graphics(const VekError* e, stt_param* param, LineList& lines, CBoxList& boxes,
                               std::vector<int>& chain, BlockList* graphics, stt_image* mask,
                               const std::function<bool(int)>& graphic);
// Whether a line holds a box (a drop capital aside) taller than `limit`.
bool zn_line_has_box_taller(const LineList& lines, const CBoxList& boxes, int l, int limit);

// ---- Horizontal grouping and character height -------------------------------------------------------
int vek_zn_horiz(const VekError* e, stt_param* param, LineList& lines, CBoxList& boxes, int left, int right, int top,
                 int bottom, int height, int num, int den);
int vek_zn_add_box_in_horiz(LineList& lines, int line, CBoxList& boxes, int box);
int vek_zn_horiz_sort(const VekError* e, LineList& lines);
int vek_zn_hori2(const VekError* e, stt_param* param, int unit, LineList& lines, CBoxList& boxes);
int vek_zn_hori2_rawseg(const VekError* e, stt_param* param, int unit, LineList& lines, CBoxList& boxes);
int vek_zn_hmean(const VekError* e, stt_param* param, CBoxList& boxes, int left, int right, int top, int bottom,
                 int* height);
int vek_zn_vertical_delete(const VekError* e, stt_param* param, CBoxList& boxes, int height);
// Where a provisional line was cut at a column gutter: lines wholly left of `edge` and lines from
// it rightwards, in rows near y0 .. y1, belong to different columns.
struct ZnGutterCut {
    int edge = 0, y0 = 0, y1 = 0;
};
// Provisional lines that bridge a column gutter, white in the lines above and below them, are cut
// where the right column starts; `unit` is the zone's character height.
int zn_cut_at_gutters(const VekError* e, const stt_param* param, int unit, LineList& lines, CBoxList& boxes,
                      std::vector<ZnGutterCut>& cuts);

// ---- Vertical split of blocks ---------------------------------------------------------------------------
// Lines on the two sides of one of `cuts` are never stacked into one block.
int vek_zn_verti(const VekError* e, stt_param* param, int char_height, int x0, int x1, int y0, int y1,
                 BlockList& blocks, LineList& lines, CBoxList& boxes, const std::vector<ZnGutterCut>& cuts);
int vek_zn_add_line_in_block(BlockList& blocks, int block, LineList& lines, int line);
int vek_zn_verti_box(int block, BlockList& blocks, LineList& lines, CBoxList& boxes);

// ---- Steps shared by line building and line rebuilding ---------------------------------------------
// Pours line `source` into `target` and drops it from the chain and the list.
int zn_pour_line(const VekError* e, LineList& lines, CBoxList& boxes, std::vector<int>& chain, int target, int source);
// Lines whose heights disagree with their neighbours' are poured into one of them; `small` is the
// height below which a line is small, `refresh` recomputes the receiver's heights.
int zn_height_agreement(const VekError* e, const stt_param* param, LineList& lines, CBoxList& boxes,
                        std::vector<int>& chain, int small, bool refresh, bool fail_on_missing);
// Each box's drop-cap count becomes the number of later lines whose band centre it reaches below
// (at most 255); with `plain_only` only boxes of the plain kind are counted.
void zn_crossing_counts(const LineList& lines, CBoxList& boxes, const std::vector<int>& chain, bool plain_only);
