// Block analysis of a zone: its boxes (with the mask, dithering, photos, orientation, reverse
// video, underlines and skew settled), its blocks and tables, and its text lines, put back into
// skewed page coordinates; the analysis of a single known zone; character clusters of vertical
// text; and the orientation decision by recognition.
#pragma once

#include "tbars.h"
#include "zn_base.h"

#include <boost/shared_ptr.hpp>

// The four images block analysis hands back: the non-text mask and the table detection's table,
// horizontal-bar and vertical-bar images.
struct ZnImages {
    boost::shared_ptr<stt_image> mask, table, hbars, vbars;
};

int vek_zn_blocks(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                  const uint8_t* grey, stt_zone* zone, SideList& sides, int* skew, int* orientation, int* alphabet,
                  int* char_height, BlockList& blocks, CellList& cells, SquareList& squares, LineList& lines,
                  CBoxList& boxes, BlockList& graphics, ZnImages& images);
int vek_zn_blocks_blocks(const VekError* e, stt_param* param, int inverted, int drop_border, int halftone,
                         stt_image* page, stt_image* cleaned, const uint8_t* grey, stt_zone* zone, SideList& sides,
                         int* skew, int* orientation, int* alphabet, int* char_height, BlockList& blocks,
                         CBoxList& boxes, TbarList& hbars, TbarList& vbars, BlockList& graphics, ZnImages& images);
int vek_zn_blocks_inone(BlockList& blocks, CBoxList& boxes);
int vek_zn_blocks_cluster(const VekError* e, stt_param* param, BlockList& blocks, CBoxList& boxes, int x0, int x1,
                          int y0, int y1, int char_height, int num, int den);
int vek_zn_blocks_sort(const VekError* e, BlockList& blocks);
// Deletes a block with its lines (a table block with its cells and squares) once its boxes are the
// page's.
int vek_zn_blocks_delete_one(const VekError* e, BlockList& blocks, int block, CellList& cells, SquareList& squares,
                             LineList& lines, BoxList& boxes);

// The box stage (boxes, mask, dithering, photos, orientation, reverse video, underlines, non-text,
// skew), ending in the detected orientation.
int vek_zn_blocks_boxes(const VekError* e, stt_param* param, int inverted, int drop_border, int halftone,
                        stt_image* page, stt_image* cleaned, const uint8_t* grey, stt_zone* zone, SideList& sides,
                        int* skew, int* orientation, int* alphabet, CBoxList& boxes,
                        boost::shared_ptr<stt_image>& mask);

// The line stage.
int vek_zn_blocks_lines(const VekError* e, stt_param* param, int char_height, int force_one, int rows,
                        BlockList& blocks, CellList& cells, SquareList& squares, LineList& lines, CBoxList& boxes,
                        TbarList& hbars, TbarList& vbars, BlockList* graphics, stt_image* mask, stt_image* table_image,
                        int inverted);

// The lines (and for a table zone the cells and squares) of one known zone.
int vek_zn_blocks_one(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                      int zone_index, stt_zone* zone, SideList& sides, CellList& cells, SquareList& squares,
                      LineList& lines, BoxList& boxes);
int vek_zn_blocks_oneline(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                          stt_zone* zone, SideList& sides, LineList& lines, BoxList& boxes);

// The boxes of the lines of the given zones (text zones' lines, table zones' cells' lines) pass
// from the zone's component list into the page's box list; lines then name page boxes.
int zn_commit_boxes(const VekError* e, const std::vector<int>& first_lines, LineList& lines, CBoxList& from,
                    BoxList& to);

// ---- Character clusters (vertical text) -------------------------------------------------------------
int vek_zn_ch_cluster(const VekError* e, stt_param* param, BlockList& blocks, CBoxList& boxes, int x0, int x1, int y0,
                      int y1, int char_height, int* done);
int vek_zn_ch_rot_blocks_boxes(BlockList& blocks, CBoxList& boxes);
int vek_zn_ch_rot_blocks_lines_boxes(BlockList& blocks, LineList& lines, CBoxList& boxes);

// ---- Orientation by recognition --------------------------------------------------------------------
int vek_zn_orient(const VekError* e, stt_param* param, int inverted, uint8_t* bitmap, int height, int width,
                  int bytes_per_row, CBoxList& boxes, int* orientation, int* alphabet);
int vek_zn_orient_arinit(const VekError* e, stt_param* param, stt_al** a0, stt_al** a1, stt_al** a2, stt_al** a3);
void vek_zn_orient_arquit(const VekError* e, stt_param* param, stt_al* a0, stt_al* a1, stt_al* a2, stt_al* a3);
int vek_zn_orient_box_ocr(const VekError* e, stt_param* param, stt_al* a0, stt_al* a1, stt_al* a2, stt_al* a3,
                          const uint8_t* bitmap, int rows, int width, int bytes_per_row, int box, CBoxList& boxes,
                          int* cost0, int* cost2, int* cost1, int* cost3);
int vek_zn_orient_block_ocr(const VekError* e, stt_param* param, int orientation, int skew, const uint8_t* bitmap,
                            int height, int width, int bytes_per_row, stt_block* block, CBoxList& boxes, int* cost);
int vek_zn_orient_dropcap_ocr(const VekError* e, stt_param* param, const uint8_t* bitmap, int height, int width,
                              int bytes_per_row, int box, CBoxList& boxes, stt_score* score);
