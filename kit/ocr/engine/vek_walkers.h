// The list-level walkers: each exported walker picks its list out of the environment and
// hands the work to one of these, which take the lists themselves and never convert
// coordinates. The engine's own stages (zone ordering, the sub-engine paths, word matching,
// the formatter, the XML writer) call them directly, also on lists of no environment.
// Results follow the exported walkers: -3 for a missing list, -1 for an invalid index (the
// cell links answer -1 for a missing cell list), 0 for a value written.
#pragma once

#include "vek_page_records.h"

#include <cstdint>

// Zones
int vek_sg_get_zone_first(const ZoneList* zones);
int vek_sg_get_zone_next(const ZoneList* zones, int z);
int vek_sg_get_zone_type(const ZoneList* zones, int z, int* type);
int vek_sg_get_zone_order(const ZoneList* zones, int z, int* order);
int vek_sg_get_zone_skew(const ZoneList* zones, int z, int* skew, int* unit);
int vek_sg_get_zone_text_direction(const ZoneList* zones, int z, int* direction);
int vek_sg_get_zone_coordinates(const ZoneList* zones, int z, int* x0, int* x1, int* y0, int* y1);
int vek_sg_get_zone_first_child(const ZoneList* zones, int z);
int vek_sg_get_zone_topleft_cell(const ZoneList* zones, int z);
int vek_sg_get_zone_first_side(const ZoneList* zones, int z);
int vek_sg_get_zone_first_square(const ZoneList* zones, int z);

// Sides: internal (working pixels) and external (input pixels, as stored)
int vek_sg_get_side_next_in_zone(const SideList* sides, int s);
int vek_sg_get_side_coordinates(const SideList* sides, int s, int* y, int* x0, int* x1);
int vek_sg_get_side_coordinates_ext(const SideList* sides, int s, int* y, int* x0, int* x1);

// Tables, cells and squares
int vek_sg_get_table_ncols(const ZoneList* zones, int z, const CellList* cells, int* count);
int vek_sg_get_table_nrows(const ZoneList* zones, int z, const CellList* cells, int* count);
int vek_sg_get_cell_first(const CellList* cells);
int vek_sg_get_cell_next(const CellList* cells, int c);
int vek_sg_get_cell_next_in_zone(const CellList* cells, int c);
int vek_sg_get_cell_right_in_zone(const CellList* cells, int c);
int vek_sg_get_cell_zone(const CellList* cells, int c);
int vek_sg_get_cell_first_line(const CellList* cells, int c);
int vek_sg_get_cell_cols(const CellList* cells, int c, int* first, int* extra);
int vek_sg_get_cell_rows(const CellList* cells, int c, int* first, int* extra);
int vek_sg_get_cell_border(const CellList* cells, int c, uint8_t* border);
int vek_sg_get_cell_coordinates(const CellList* cells, int c, int* x0, int* x1, int* y0, int* y1);
int vek_sg_get_square_first(const SquareList* squares);
int vek_sg_get_square_next(const SquareList* squares, int q);
int vek_sg_get_square_next_in_zone(const SquareList* squares, int q);
int vek_sg_get_square_zone(const SquareList* squares, int q);
int vek_sg_get_square_cell(const SquareList* squares, int q);
int vek_sg_get_square_row(const SquareList* squares, int q, int* row);
int vek_sg_get_square_col(const SquareList* squares, int q, int* col);
int vek_sg_get_square_coordinates(const SquareList* squares, int q, int* x0, int* x1, int* y0, int* y1);

// Lines
int vek_sg_get_line_first(const LineList* lines);
int vek_sg_get_line_next(const LineList* lines, int l);
int vek_sg_get_line_next_in_parent(const LineList* lines, int l);
int vek_sg_get_line_zone(const LineList* lines, int l);
int vek_sg_get_line_cell(const LineList* lines, int l);
int vek_sg_get_line_next_in_row(const LineList* lines, const CellList* cells, int l);
int vek_sg_get_line_dubious(const LineList* lines, int l, int* flag);
int vek_sg_get_line_coordinates(const LineList* lines, int l, int* x0, int* x1, int* y0, int* y1);
int vek_sg_get_line_first_word(const LineList* lines, int l);
int vek_sg_get_line_leftmost_word(const LineList* lines, int l);
int vek_sg_get_line_first_box(const LineList* lines, int l);

// Words
int vek_sg_get_word_first(const WordList* words);
int vek_sg_get_word_next(const WordList* words, int w);
int vek_sg_get_word_next_in_line(const WordList* words, int w);
int vek_sg_get_word_right_in_line(const WordList* words, int w);
int vek_sg_get_word_line(const WordList* words, int w);
int vek_sg_get_word_coordinates(const WordList* words, int w, int* x0, int* x1, int* y0, int* y1);
int vek_sg_get_word_first_blob(const WordList* words, int w);
int vek_sg_get_word_leftmost_blob(const WordList* words, int w);

// Texts, into buffers of wide characters (capacity counts the terminator): -2 unreadable,
// -1 when the text does not fit.
int vek_sg_get_word_solution(const WordList* words, const BlobList* blobs, int w, wchar_t* buffer, int capacity);
int vek_sg_get_line_solution(const LineList* lines, const WordList* words, const BlobList* blobs, int l,
                             wchar_t* buffer, int capacity);
int vek_sg_get_zone_solution(const ZoneList* zones, const CellList* cells, const LineList* lines,
                             const WordList* words, const BlobList* blobs, int z, wchar_t* buffer, int capacity);

// Blobs
int vek_sg_get_blob_first(const BlobList* blobs);
int vek_sg_get_blob_next(const BlobList* blobs, int b);
int vek_sg_get_blob_next_in_word(const BlobList* blobs, int b);
int vek_sg_get_blob_right_in_word(const BlobList* blobs, int b);
int vek_sg_get_blob_word(const BlobList* blobs, int b);
// The solution into a buffer of 32 UTF-16 units; the blob's shape, 0 when it has none.
int vek_sg_read_one(const BlobList* blobs, uint16_t b, uint16_t* text);
int vek_sg_read_number(const BlobList* blobs, uint16_t b);
int vek_sg_get_blob_bold(const BlobList* blobs, int b);
int vek_sg_get_blob_italic(const BlobList* blobs, int b);
int vek_sg_get_blob_fix(const BlobList* blobs, int b);
int vek_sg_get_blob_underline(const BlobList* blobs, int b);
int vek_sg_get_blob_underline_start(const BlobList* blobs, int b);
int vek_sg_get_blob_underline_end(const BlobList* blobs, int b);
int vek_sg_get_blob_dropcap(const BlobList* blobs, int b);
int vek_sg_get_blob_supscript(const BlobList* blobs, int b);
int vek_sg_get_blob_subscript(const BlobList* blobs, int b);
int vek_sg_get_blob_is_in_lexicon(const BlobList* blobs, int b);
int vek_sg_get_blob_dir(const BlobList* blobs, int b, int* dir);
int vek_sg_get_blob_pentab(const BlobList* blobs, int b, int* mark);
int vek_sg_get_blob_language(const BlobList* blobs, int b, int* language);
int vek_sg_get_blob_coordinates(const BlobList* blobs, int b, int* x0, int* x1, int* y0, int* y1);
int vek_sg_get_blob_first_blobcleanup(const BlobList* blobs, int b);
int vek_sg_get_blobcleanup_next_in_blob(const CleanupList* cleanups, int p);
int vek_sg_get_blobcleanup_coordinates(const CleanupList* cleanups, int p, int* x0, int* x1, int* y0, int* y1);

// Alternatives
int vek_sg_get_blob_nbr_context_alternatives(const BlobList* blobs, int b);
int vek_sg_get_blob_nbr_alternatives(const BlobList* blobs, int b);
int vek_sg_get_blob_context_alternative(const BlobList* blobs, int b, int n, uint16_t* text, uint16_t* sum,
                                        uint16_t* ocr, uint16_t* typ, uint16_t* lic);
// The classifier weight's low byte.
int vek_sg_get_blob_alternative(const BlobList* blobs, int b, int n, uint16_t* text, uint8_t* weight);
int vek_sg_write_one(BlobList* blobs, uint16_t b, const uint16_t* text);
int vek_sg_write_all(BlobList* blobs, uint16_t b, const uint16_t* text);
int vek_sg_write_weight(BlobList* blobs, uint16_t b, uint8_t weight);

// Boxes
int vek_sg_get_box_next_in_line(const BoxList* boxes, int x);
int vek_sg_get_box_is_underline(const BoxList* boxes, int x);
int vek_sg_get_box_is_dropcap(const BoxList* boxes, int x);
int vek_sg_get_box_is_inverted(const BoxList* boxes, int x);
int vek_sg_get_box_coordinates(const BoxList* boxes, int x, int* x0, int* x1, int* y0, int* y1);

// The lexicon set's master language: 0 written first, -1 without a set or language.
int vek_sg_get_page_language(void* lexiconSet, int* language);
