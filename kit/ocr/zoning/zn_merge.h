// What the line stage does with lines and blocks once lines exist: rebuilding a block's lines after
// merges and the central bands; block merging (horizontal, interleaved, underscores, all into one,
// division at a rule); borderless tables; vertical, tree-like and double-spacing merges;
// underlines and underscores; character pitch.
#pragma once

#include "tbars.h"
#include "zn_base.h"

#include <vector>

// ---- Line rebuilding and central bands ---------------------------------------------------------------
int vek_zn_lines_merge(const VekError* e, stt_param* param, int block, BlockList& blocks, LineList& lines,
                       CBoxList& boxes, BlockList* graphics, stt_image* mask);
int vek_zn_lines_ycentral(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes);

// ---- Block merging --------------------------------------------------------------------------------------
int vek_zn_merge_blocks(const VekError* e, BlockList& blocks, int a, int b, LineList& lines);
int vek_zn_mergh_in_one_another(const VekError* e, stt_param* param, int char_height, BlockList& blocks,
                                LineList& lines, CBoxList& boxes);
int vek_zn_mergh(const VekError* e, stt_param* param, int char_height, BlockList& blocks, LineList& lines,
                 CBoxList& boxes, BlockList* graphics, stt_image* mask);
int vek_zn_mergh_underscore(const VekError* e, stt_param* param, int char_height, BlockList& blocks, LineList& lines,
                            CBoxList& boxes);
int vek_zn_mergh_delete_empty(BlockList& blocks);
int vek_zn_merge_row_pieces(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes,
                            BlockList* graphics, stt_image* mask);
int vek_zn_merge_blocks_lines(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines,
                              CBoxList& boxes);
int vek_zn_divide_block_row(const VekError* e, int char_height, BlockList& blocks, LineList& lines);
void vek_zn_block_update(BlockList& blocks, int block, LineList& lines, int first_line);
// The merge step: pour b into a, then rebuild a's lines. 1 merged, -1 failed (reported).
int zn_merge_step(const VekError* e, stt_param* param, BlockList& blocks, int a, int b, LineList& lines,
                  CBoxList& boxes, BlockList* graphics, stt_image* mask);

// ---- Borderless tables ---------------------------------------------------------------------------------
int vek_zn_mergt(const VekError* e, stt_param* param, int unused, BlockList& blocks, TbarList& hbars, TbarList& vbars,
                 CBoxList& boxes);
int vek_zn_mergt_other(const BlockList& blocks, int a, int b);
int vek_zn_mergt_score(const VekError* e, BlockList& blocks, int group, int* s1, int* s2, int* s3);
// Whether the leaves of a group that would be a borderless table are columns of prose instead.
bool vek_zn_mergt_prose_columns(const BlockList& blocks, const std::vector<int>& members);
// The height of a text block's letters: the median height of its boxes where that exceeds their
// character height (its marks, accents and dots, drag that mean down, and so do the slices of a
// fill-in line its letters were cut from, which are left out, and so are a leader's dots, most
// of its row's boxes), else that height.
int vek_zn_letters_height(const stt_block& B, const CBoxList& boxes);
// The rows of a text block: the vertical middles of its boxes half its letters' height or more,
// those a character apart or less taken as one row (a blurred digit run into its comma stands
// lower than its neighbours, but lines stand further apart), top to bottom.
std::vector<int> vek_zn_block_rows(const BlockList& blocks, const CBoxList& boxes, int b);
// Ledgers and forms: a narrow free text block (an amount, a count, a form's labels) and the text
// blocks on its left a few characters away (its items) or on its right (the values typed after
// the labels), and so on from those, whose rows all run level across them and that hold no other
// block between them, become one block, so that each item is read on one line with its amount
// and each label with its value. Returns how many were joined.
int vek_zn_join_ledgers(BlockList& blocks, CBoxList& boxes);
// A block's rows of letters (boxes half its letters' height and more, their middles within a
// letter height of each other), top down: each row's middle and its first and last columns.
struct ZnRowSpan {
    int middle, x0, x1;
};
std::vector<ZnRowSpan> vek_zn_block_row_spans(const BlockList& blocks, const CBoxList& boxes, int b);
// A column of amounts beside a block of items that holds rows of no amount (a name run on to a
// second line, a name over its quantity's row): blocks of amounts each of whose rows stands
// beside a row of the items (half a letter height and more right of its end, a letter height and
// more in the middle of the rows, within a ledger's reach, nothing between them) and right of all
// the items' rows (justified text cut at its wide spaces runs on past its pieces), in the items'
// size of type and not the head of a column of prose, join the items' block when they stand
// beside two of its rows or more and half of them or more. The number of blocks joined.
int vek_zn_join_amount_columns(BlockList& blocks, CBoxList& boxes);
// Whether they are pieces of text lines cut at wide spaces (justified, fixed-pitch text) instead.
bool vek_zn_mergt_cut_lines(const BlockList& blocks, const std::vector<int>& members);
// When they are, the pieces of the same lines: for each member, the index (into `members`) of the
// first member of its lines; else empty.
std::vector<int> vek_zn_mergt_line_pieces(const BlockList& blocks, const std::vector<int>& members);

// ---- Lines of text cut at their spaces ----------------------------------------------------------------
// Joins free text blocks that are pieces of the same lines (before the lines are built); the count.
int vek_zn_join_cut_lines(BlockList& blocks, CBoxList& boxes);
// Pours the boxes of text block `from` into text block `into` and removes `from`.
void vek_zn_join_text_blocks(BlockList& blocks, CBoxList& boxes, int into, int from);

// ---- Vertical, tree-like and double-spacing merges -------------------------------------------------------
int vek_zn_mergv(const VekError* e, stt_param* param, int char_height, BlockList& blocks, LineList& lines,
                 CBoxList& boxes, BlockList* graphics, stt_image* mask);
void vek_zn_mergv_block_intersect(BlockList& blocks);
int vek_zn_merge_treelike(const VekError* e, stt_param* param, int char_height, BlockList& blocks, LineList& lines,
                          CBoxList& boxes, BlockList* graphics, stt_image* mask, stt_image* table_image);
int vek_zn_merge_double(const VekError* e, stt_param* param, int char_height, BlockList& blocks, LineList& lines,
                        CBoxList& boxes, BlockList* graphics, stt_image* mask);

// ---- Underlines and underscores -------------------------------------------------------------------------
int vek_zn_underline(const VekError* e, TbarList& hbars, BlockList& blocks, LineList& lines, CBoxList& boxes);
int vek_zn_underline_and_underscore(const VekError* e, stt_param* param, int char_height, int inverted, int bottom,
                                    TbarList& hbars, BlockList& blocks, LineList& lines, CBoxList& boxes);
int vek_zn_add_underscore_box(const VekError* e, CBoxList& boxes, int inverted, int x0, int x1, int y0, int y1,
                              int* box);
int vek_zn_block_rule_v(const VekError* e, stt_param* param, int inverted, TbarList& vbars, BlockList& blocks);

// ---- Character pitch ---------------------------------------------------------------------------------------
int vek_zn_pitch(const VekError* e, stt_param* param, BlockList& blocks, CellList& cells, LineList& lines,
                 CBoxList& boxes);
int vek_zn_pitch_oneline(const VekError* e, stt_param* param, line& l, CBoxList& boxes);
struct grp {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    uint8_t underscore = 0;
};
// The pitch of a row of groups (estimate b): pitch and spread (x 1024), unchanged when none.
int vek_zn_pitch_grp(const stt_param* param, bool multi_cell, const std::vector<grp>& groups, int estimate,
                     int* pitch, int* spread);
