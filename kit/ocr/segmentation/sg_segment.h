// The page segmentation driver and the zone steps it runs, with the line, word, link, underline,
// drop-capital, barcode and bidirectional steps of the page's result lists.
#pragma once

#include "masks.h"
#include "vek_stages.h"

#include <string>
#include <vector>

// ---- Driver ------------------------------------------------------------------------------------------
int vek_sg_ocr(const VekError* e, stt_infos* env, stt_param* param, stt_imcolor* grey, stt_image* first,
               stt_image* second, const uint8_t* crop, ZoneList* zones, SideList* sides, CellList* cells,
               SquareList* squares, LineList* lines, BoxList* boxes, WordList* words, BlobList* blobs,
               BarcodeList* barcodes);
int vek_sg_ocr_zone_segment(const VekError* e, stt_param* param, stt_image* first, stt_image* second, int zone,
                            ZoneList& zones, SideList& sides, CellList& cells, SquareList& squares, LineList& lines,
                            BoxList& boxes);
int vek_sg_ocr_zone_words(const VekError* e, stt_param* param, int zone, ZoneList& zones, CellList& cells,
                          LineList& lines, WordList& words, BlobList& blobs);
void vek_sg_log_bbox(stt_param* param, const VekError* e, const uint8_t* bitmap, int bpl, ZoneList* zones,
                     CellList* cells, LineList* lines, WordList* words, BlobList* blobs);
void vek_sg_log_objects(stt_param* param, const VekError* e, const uint8_t* bitmap, int bpl, ZoneList* zones,
                        CellList* cells, LineList* lines, WordList* words, BlobList* blobs);
// Moves the boxes of the zone's lines made only of marks (accents, dots) set over or under the
// letters of another of its lines into that line's chain, and so a mark at a line's end set apart
// from its other boxes by more than a letter's height (an accent the line above took); the number
// of lines emptied.
int vek_sg_zone_join_mark_lines(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes);
// Moves the marks that stand in the descender room of one of the zone's lines over the letters of
// the line under it (the dots and accents of capitals set tight) into that line's chain; the
// number of boxes moved. With the page's pixels, a mark whose ink is an accent's stroke goes down
// even from just under a letter's foot.
struct MarkInk {
    const uint8_t* bits = nullptr; // 1 bit per pixel, most significant first
    int bpl = 0, rows = 0;
};
int vek_sg_zone_hand_down_marks(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes,
                                const MarkInk& page = {});
// Cuts off the lowest rows of a box of one of the zone's lines where they are a mark of the line
// under it joined to it (a capital's accent touching the foot of a letter above or the end of a
// comma's tail, an i's dot a descender's end) and puts the mark in that line's chain; the number
// of marks cut. Without the page's pixels nothing is cut.
int vek_sg_zone_cut_joined_marks(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes, const MarkInk& page);
// Empties the box chains of the zone's lines made of specks (dots far smaller than the page's
// letters), so that they give no character; the number of lines emptied.
int vek_sg_zone_drop_speck_lines(stt_zone& zone, CellList& cells, LineList& lines, const BoxList& boxes);
// Takes out of the box chains of the zone's lines the dots at their ends that stand apart from the
// text (grain beside a line, where type puts a period or comma close to its word); the number of
// boxes taken out.
int vek_sg_line_drop_end_dots(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes);
uint8_t* vek_resize_vec_uchar(std::vector<uint8_t>& v, int n);
// The zone's pixels (its rectangle from the byte column of its left edge, outside the outline cleared).
int vek_sg_extract_zone(const VekError* e, int invert, stt_zone& zone, SideList& sides, const uint8_t* page, int height,
                        int bpl, std::vector<uint8_t>& out, int* rows, int* outBpl);

// ---- Lines -------------------------------------------------------------------------------------------
void vek_sg_line_hmean(int skew, line* l, BlobList& blobs);
int vek_sg_blobs_sort(const VekError* e, line* l, BlobList& blobs);
int vek_sg_linei(stt_param* param, stt_zone& zone, CellList& cells, LineList& lines);
int vek_sg_linei_interval(stt_param* param, int first, LineList& lines);
int vek_sg_linei_eol(const LineList& lines, int l);
int vek_sg_concatenate_lines(stt_param* param, stt_zone& zone, LineList& lines, WordList& words);

// ---- Words -------------------------------------------------------------------------------------------
int vek_sg_words(const VekError* e, stt_param* param, stt_zone& zone, CellList& cells, LineList& lines,
                 WordList& words, BlobList& blobs);
int vek_sg_words_no_metrics_computation(const VekError* e, stt_param* param, stt_zone& zone, CellList& cells,
                                        LineList& lines, WordList& words, BlobList& blobs);
int vek_sg_find_pitch(const VekError* e, stt_param* param, LineList& lines, int l, BlobList& blobs, int* pitch);
int vek_sg_find_break(int resolution, LineList& lines, int l, BlobList& blobs);
// Whether a line's blobs (in line order, their gaps to the blob before in spacing[0]) are the
// letters of one word spread out to fill a justified line, where every gap exceeds `threshold`.
bool vek_sg_spread_letters(const BlobList& blobs, const std::vector<int>& chain, int threshold);
// Whether a word break stands between two neighbour blobs of a fixed-pitch line (`next` with its
// gap to `previous` in spacing[0]), given the line's pitch and break threshold.
bool vek_sg_fixed_pitch_break(const sblob& previous, const sblob& next, int pitch, int threshold);
// The gaps inside rows of marks (a leader's dots, a dashed leader) among a line's blobs in line
// order, `true` for the gap before each blob of a row but its first. A row is four marks or more
// in a row, each under half `letter` (the line's mean letter width) both ways, of one height and
// on one bottom (within a quarter of their height), on one pitch (within a quarter of it). Read
// by their shape alone, before the line's heights are known, a leader's dots may be taken for
// quote marks or strokes; their gaps are neither word spaces nor letter gaps.
std::vector<bool> vek_sg_mark_row_gaps(const std::vector<int>& chain, const BlobList& blobs, int letter);
int vek_sg_dec_corr_dx(uint16_t p, uint16_t q, int py0, int py1, int ny0, int ny1);
int vek_sg_correction_2(uint16_t a, uint16_t b, int py0, int py1, int ny0, int ny1, int* out);
int vek_sg_correction_3(uint16_t a, uint16_t b, int py0, int py1, int* out);
int vek_sg_dec_correction_dx(const sblob& first, const sblob& second);

// ---- Result links --------------------------------------------------------------------------------------
int vek_sg_add_links(const VekError* e, stt_param* param, ZoneList* zones, CellList* cells, LineList* lines,
                     WordList* words, BlobList* blobs, int flag);
void vek_sg_tab_leader(uint16_t leader, int, LineList& lines, BlobList& blobs);
// On flattened lines (one blob chain each, word marks set): a drop capital goes to the head of
// the first text-zone line beside it and starts that line's first word when it runs on.
void vek_sg_seat_drop_capitals(ZoneList& zones, LineList& lines, BlobList& blobs);
int vek_sg_read_nbr_alternatives(const VekError* e, stt_al* shapes, const BlobList& blobs, int blob);
int vek_sg_read_alternative(const VekError* e, stt_al* shapes, const BlobList& blobs, int blob, int n, uint16_t* text,
                            uint8_t* weight);
int vek_sg_ocr_zone_score(stt_param* param, const VekError* e, ZoneList& zones, int zone, CellList& cells,
                          LineList& lines, WordList& words, BlobList& blobs, int* count, int* sum);
int vek_sg_ocr_zone_clear(stt_param* param, const VekError* e, ZoneList& zones, int zone, CellList& cells,
                          SquareList& squares, LineList& lines, WordList& words, BlobList& blobs);
int vek_sg_ocr_clear_bad_zones(const VekError* e, stt_param* param, int threshold, ZoneList& zones, CellList& cells,
                               SquareList& squares, LineList& lines, WordList& words, BlobList& blobs);
// The reading order of a table's cells (first_child_read, next_in_zone): row by row, right to
// left in a right-to-left zone.
int vek_sg_table_order(const VekError* e, stt_zone& zone, CellList& cells);
int vek_sg_bidi(const VekError* e, ZoneList& zones, CellList& cells, LineList& lines, WordList& words, BlobList& blobs,
                int flag);

// ---- Underlines, drop capitals, barcodes -------------------------------------------------------------
int vek_sg_add_underline(const VekError* e, stt_param* param, const uint8_t* bitmap, int bpl, stt_zone* zone,
                         CellList& cells, LineList& lines, BoxList& boxes);
int vek_sg_analyze_dropcap(const VekError* e, stt_param* param, int, int despeckle, const uint8_t* bitmap,
                           const uint8_t* crop, int bpl, stt_zone*, int l, LineList& lines, BoxList& boxes);
int vek_sg_blobs_dropcap(const VekError* e, stt_param* param, int despeckle, int box, const uint8_t* bitmap,
                         const uint8_t* crop, int bpl, CBoxList& boxes, BlobList& blobs, stt_score* score);
int vek_sg_blobs_dropcap_i(const VekError* e, stt_param* param, int despeckle, int box, const uint8_t* bitmap,
                           const uint8_t* crop, int bpl, CBoxList& boxes, BlobList& blobs, stt_score* score);
int vek_sg_bcode(const VekError* e, const char* directory, uint32_t symbologies, uint32_t checksum1,
                 uint32_t checksum2, stt_zone& zone, SideList& sides, const uint8_t* page, int height, int width,
                 int bpl, int resolution, BarcodeList& barcodes, int zoneIndex);
void vek_sg_bcode_free(BarcodeList* barcodes);
// The least forms of page formatting's bidirectional services while no formatting stage is installed.
int vek_fo_bidi_basic(const VekError* e, int processing, int base, int n, const int* classes, int* order, int* levels);
int vek_fo_bidi_rtl_basic(const uint16_t* text);
int vek_fo_bidi_type_basic(const uint16_t* text);

// ---- Separation and clean-up -------------------------------------------------------------------------
bool should_be_separated(const sblob& b, bool all);
int vek_sg_separ(const VekError* e, stt_al* shapes, WordList* words, BlobList* blobs, int all);
int vek_sg_divide(const VekError* e, stt_al* shapes, const uint8_t* bitmap, int bpl, WordList* words, BlobList* blobs);
void vek_sg_separ_new(BlobList& blobs, int blob, int n, const int* ends, const int* dx0, const int* dx1,
                      const int* dy0, const int* dy1, const int* shapes, const int* alts, int* added);
int vek_sg_separ_update_links(WordList& words, BlobList& blobs);
int vek_sg_cleanup(const VekError* e, const uint8_t* bitmap, int bpl, BlobList* blobs, CleanupList* pieces);
int vek_sg_blobcleanup(const VekError* e, int side, const int* widths, int rows, int width, int blob, BlobList& blobs,
                       CleanupList& pieces);

// ---- Single characters, pictures and broken verticals -------------------------------------------------
int vek_sg_oneocr(const VekError* e, stt_segocr* context, const uint8_t* bitmap, const uint8_t* second, int bpl, int x0,
                  int x1, int y0, int y1, int* ox0, int* ox1, int* oy0, int* oy1, int count, int* out,
                  uint16_t* text, uint8_t* weight);
int vek_sg_oneocr_weight(const VekError* e, stt_segocr* context, const uint8_t* bitmap, int bpl, int x0, int x1, int y0,
                         int y1, uint8_t* weight);
// The stage-table entry of single-character recognition (the image arguments before the bitmap are
// not read): the character's box and at most `maximum` alternatives.
int vek_sg_ocr_one_char(const VekError* e, stt_segocr* context, const uint8_t* unusedImage, int unused1, int unused2,
                        const uint8_t* bitmap, const uint8_t* second, int bpl, int x0, int x1, int y0, int y1,
                        int* ox0, int* ox1, int* oy0, int* oy1, int maximum, int* count, uint16_t* codes,
                        uint8_t* weights);
int vek_sg_photo(const VekError* e, stt_param* param, CBoxList& boxes, const stt_image* page);
int vek_sg_brokenv(const VekError* e, stt_param* param, CBoxList& boxes);
// Chains of narrow dense boxes, each at least `min_count` boxes and `min_height` high, that
// half-cover their height: the boxes of each chain kept.
int vek_sgblocks_brokenv(const VekError* e, CBoxList& boxes, int min_count, int min_height, int max_width, int max_dx,
                         int max_dy, std::vector<std::vector<int>>& kept);

// ---- Page boxes in lines --------------------------------------------------------------------------------
// Links a page box into the line's chain at its place by left edge.
int vek_sg_page_box_in_line(LineList& lines, BoxList& boxes, int l, int box);
