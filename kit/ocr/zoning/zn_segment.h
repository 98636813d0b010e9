// The box services zoning shares with segmentation: releasing boxes, block groupings of boxes,
// moves of boxes and blocks between the skewed page, the straightened frame and the turned
// frames, and the segmentation services (skew, photographs, broken strokes) read through the
// stage table.
//
// Skew is in 1/512 units: text rising to the right by skew / 512 comes out level in the
// straightened frame, whose geometry (offsets included) is that of the graphics library's
// straightened copies of a page of `rows` rows and `bytes_per_row` bytes.
#pragma once

#include "zn_base.h"

// Releases a box: a mark leaves its carrier's chain, a carrier frees its marks, then the box
// leaves the list; -1 when a carrier's chain holds a box that is no mark.
int vek_sg_free_box(CBoxList& boxes, int box);
int vek_sg_add_box_in_block(BlockList& blocks, int block, CBoxList& boxes, int box);

// Groupings of boxes (list order) into appended blocks: a box joins every block nearer than dx
// horizontally and dy vertically (those blocks merging into the first).
int vek_sgblock1(const VekError* e, CBoxList& boxes, int dx, int dy, BlockList& blocks);
int vek_sgblocks(const VekError* e, CBoxList& boxes, int dx, int dy, BlockList& blocks);
// The same without letting a block grow to the width and height limits.
int vek_sgblock0(const VekError* e, CBoxList& boxes, int dx, int dy, int width_limit, int height_limit,
                 BlockList& blocks);
// Plain boxes below the limits, never joining across the fences (a 1-bit page image).
int vek_sgblocks_fence(const VekError* e, const uint8_t* fences, int rows, int bytes_per_row, CBoxList& boxes, int dx,
                       int dy, int height_limit, int width_limit, BlockList& blocks);

// ---- Moves -----------------------------------------------------------------------------------------
struct SkewFrame {
    int skew, a, b; // x' = x + a - skew * y / 512, y' = y + skew * x' / 512 + b
    SkewFrame(int skew, int rows, int bytes_per_row);
    void forward(int& x, int& y) const;
    void back(int& x, int& y) const;
};
int vek_sg_deskew_zone(int skew, int rows, int bytes_per_row, int x0, int x1, int y0, int y1, int* ox0, int* ox1,
                       int* oy0, int* oy1);
int vek_sg_deskew_boxes(int skew, int rows, int bytes_per_row, CBoxList& boxes);
int vek_sg_deskew_box(int skew, int rows, int bytes_per_row, stt_cbox& box);
int vek_sg_reskew_boxes(int skew, int rows, int width, int bytes_per_row, CBoxList& boxes);
int vek_sg_reskew_box(int skew, int rows, int width, int bytes_per_row, stt_cbox& box);
int vek_sg_reskew_blocks(int skew, int rows, int bytes_per_row, int x0, int x1, int y0, int y1, stt_param* param,
                         BlockList& blocks, LineList& lines, CBoxList& boxes);
int vek_sg_reskew_tables(int skew, int rows, int bytes_per_row, int x0, int x1, int y0, int y1, stt_param* param,
                         BlockList& blocks, CellList& cells, SquareList& squares, LineList& lines, CBoxList& boxes);
int vek_sg_reskew_graphics(int skew, int rows, int bytes_per_row, int x0, int x1, int y0, int y1, BlockList& blocks);
// (x0, x1, y0, y1) -> (y0, y1, W - x1, W - x0), underline bottom the new y1.
int vek_sg_rotate_boxes(int width, CBoxList& boxes);
// (x0, x1, y0, y1) -> (W - x1, W - x0, H - y1, H - y0).
int vek_sg_flip_boxes(int height, int width, CBoxList& boxes);

// ---- Through the stage table: the installed segmentation service, or none (skew 0, nothing found).
int zn_sg_skew(stt_param* param, CBoxList& boxes, int x0, int x1, int y0, int y1, int* skew);
int zn_sg_photo(const VekError* e, stt_param* param, CBoxList& boxes, const stt_image* page);
int zn_sg_brokenv(const VekError* e, stt_param* param, CBoxList& boxes);
