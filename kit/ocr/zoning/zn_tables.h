// Tables: ruled table blocks from the table regions of page graphics, the reverse-video blocks
// and stacked tables joined to them, the cells of every table (one per text line) and the grid the
// cells are snapped to, with filler cells, row and column spans, borders and grid squares.
#pragma once

#include "tbars.h"
#include "zn_base.h"

// A grid separator of one direction: the white gap it stands in, its position, whether a rule lies
// on it, the cell edges that end and start there, its rank and whether the band to the next one
// stays a row (or column) of its own.
struct cbar {
    int16_t lo = 0, hi = 0, pos = 0, black = 0, ends = 0, starts = 0, ordinal = 0, fits = 0;
};
using CbarList = VekListT<cbar>;

// ---- Cells ------------------------------------------------------------------------------------------------
int vek_zn_cells(const VekError* e, stt_param* param, int min_cells, int max_column_width, BlockList& blocks,
                 TbarList& hbars, TbarList& vbars, CellList& cells, SquareList& squares, LineList& lines,
                 CBoxList& boxes);
// 1 when two cells of the table overlap more than can be repaired (small overlaps are repaired).
int vek_zn_cells_overlap(int table, BlockList& blocks, CellList& cells);
int vek_zn_add_box_in_block(BlockList& blocks, int block, CBoxList& boxes, int box);
// The member blocks of a table, in chain order.
std::vector<int> zn_table_members(const BlockList& blocks, int table);

// ---- Grid ---------------------------------------------------------------------------------------------------
int vek_zn_cells_coord(const VekError* e, stt_param* param, int table, BlockList& blocks, TbarList& hbars,
                       TbarList& vbars, CellList& cells, int* n, int* s, int* w);
int vek_zn_cells_grid(const VekError* e, const std::vector<int>& starts, const std::vector<int>& ends, int first,
                      int last, CbarList& separators);
int vek_zn_add_black_bars(const VekError* e, int table, TbarList& rules, CbarList& separators);

// ---- Tables and borders ---------------------------------------------------------------------------------------
int vek_zn_tables(const VekError* e, stt_param* param, int char_height, BlockList& blocks, CBoxList& boxes,
                  TbarList& hbars, TbarList& vbars);
int vek_zn_tables_sort(const VekError* e, stt_param* param, int block, BlockList& blocks, CBoxList& boxes);
int vek_zn_clear_black_bars(int table, TbarList& rules);
int vek_zn_borders(const VekError* e, stt_param* param, BlockList& blocks, CBoxList& boxes, TbarList& hbars,
                   TbarList& vbars);
int vek_zn_blocks_verify(BlockList& blocks, CBoxList& boxes);
