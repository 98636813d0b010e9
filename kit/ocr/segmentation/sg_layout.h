// Layout objects outside the line reading: the remaining moves between the skewed page and the
// straightened frame (a point, a rectangle) and the half turns of blocks, cells, lines and table
// rules; the consistency checks of a zone's lines, words and blobs; and the debug pictures of
// zones, boxes and blocks drawn over the page.
#pragma once

#include "masks.h"
#include "tbars.h"
#include "vek_page_records.h"

#include <boost/shared_ptr.hpp>

namespace common {
class BasicImage;
}

int vek_sg_reskew_point(int skew, int rows, int bpl, int x, int y, int* ox, int* oy);
int vek_sg_reskew_zone(int skew, int rows, int bpl, int x0, int x1, int y0, int y1, int* ox0, int* ox1, int* oy0,
                       int* oy1);
int vek_sg_flip_blocks(int height, int width, BlockList& blocks);
int vek_sg_flip_cells(int height, int width, CellList& cells);
int vek_sg_flip_lines(int height, int width, LineList& lines);
int vek_sg_flip_rows(int height, int width, TbarList& rows);

bool check_blobs_are_inside(const word& w, const BlobList& blobs);
bool check_words_are_inside(const line& l, const WordList& words, const BlobList& blobs);
bool check_lines_are_inside(const cell& c, const LineList& lines, const WordList& words, const BlobList& blobs);
bool check_lines_are_inside(const stt_zone& z, const LineList& lines, const WordList& words, const BlobList& blobs);
bool check_cells_are_inside(const stt_zone& z, const CellList& cells, const LineList& lines, const WordList& words,
                            const BlobList& blobs);

// Colour pictures of the page with its zones (outline from the external or internal sides), its
// boxes or its blocks; the zone and block pictures turned to the page orientation.
boost::shared_ptr<common::BasicImage> make_image(const ZoneList& zones, const SideList& sides, const stt_image& page,
                                                 bool external, int orientation);
boost::shared_ptr<common::BasicImage> make_image(const CBoxList& boxes, const stt_image& page, double scale = 1.0);
boost::shared_ptr<common::BasicImage> make_image(const BlockList& blocks, const stt_image& page, double scale,
                                                 int orientation);
