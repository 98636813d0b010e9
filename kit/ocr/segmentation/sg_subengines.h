// The paths that hand bitmaps to the sub-engines: the recurrent-network reader of zones and lines,
// the Asian library (second interface) for zones, lines and weights, and the Arabic zone path
// through the recurrent engine. Each reads through the stage table's sub-engine readers; while a
// reader is not installed the path logs that its engine is not available and answers -1, and the
// Latin path is untouched.
#pragma once

#include "masks.h"
#include "vek_stages.h"

#include <vector>

constexpr const char* SG_RECURRENT_MISSING = "The recurrent-network OCR engine is not available.";
constexpr const char* SG_ASIAN_MISSING = "The Asian OCR engine is not available.";

// Zone `zone` (its bitmap at (left, top) of `page`) read whole by the recurrent engine: its lines,
// words and blobs made in the lists. `wanted` (page rectangles; null or none: every line): only
// the lines that come within LINE_REGION_ROOM pixels of one are read, the others are left out.
int vek_sg_roviv_zone(stt_param* param, const VekError* e, const stt_image* page, const uint8_t* bitmap, int height,
    int width, int bytesPerRow, int left, int top, int zone, ZoneList& zones, LineList& lines, WordList& words,
    BlobList& blobs, roviv_engine* engine, const std::vector<vek_rect>* wanted = nullptr);
// Pixels a line of a zone read whole may reach past its box on the page (the straightening's
// rounding): a wanted rectangle this near a line has the line read.
constexpr int LINE_REGION_ROOM = 4;
// The lines the classic segmentation cut in the cells of table zone `zone`, each read by the
// recurrent engine from its own rectangle of `page`; lines read as nothing keep no words.
int vek_sg_roviv_cells(stt_param* param, const VekError* e, const stt_image* page, int zone, ZoneList& zones,
                       CellList& cells, LineList& lines, WordList& words, BlobList& blobs, roviv_engine* engine);
int vek_sg_roviv_line(const VekError* e, stt_param* param, int inverted, BlobList& blobs, const uint8_t* bitmap,
                      int rows, int words, int left, int widthLimit, int pageX, int pageY, int resolution,
                      roviv_engine* engine);
int vek_sg_asianocr_line(const VekError* e, stt_param* param, int inverted, BlobList& blobs, const uint8_t* bitmap,
                         int rows, int words, int left, int width, int pageX, int pageY, int resolution);
int vek_sg_asianocr_weight(const VekError* e, stt_param* param, stt_image* image, int* weight, int* count);
int vek_sg_arabicocr_line(const VekError* e, stt_param* param, int inverted, BlobList& blobs, const uint8_t* bitmap,
                          int rows, int words, int left, int width);
int vek_sg_arabic_zone_score(const VekError* e, stt_param* param, stt_image* image, int* weight, int* count);
// Page drivers of the Asian (scripts 1 and 4) and Arabic (script 3) pages.
int vek_sg_asianocr(const VekError* e, stt_param* param, stt_image* second, stt_image* first, const uint8_t* crop,
                    ZoneList* zones, SideList* sides, CellList* cells, SquareList* squares, LineList* lines,
                    WordList* words, BlobList* blobs, BarcodeList* barcodes);
// One Arabic text zone: cut out of the page bitmap, read by the recurrent engine's Arabic zone
// reader, its reading put into the zone's lines, words and characters, which are then stretched
// over the heights of the ink they lie on. 0, or -1 (logged).
int vek_sg_arabic(const VekError* e, stt_param* param, const uint8_t* bitmap, int height, int bpl, int z,
                  ZoneList& zones, SideList& sides, LineList& lines, WordList& words, BlobList& blobs);
int vek_sg_arabicocr(const VekError* e, stt_infos* env, stt_param* param, stt_imcolor* grey, stt_image* second,
                     stt_image* first, const uint8_t* crop, ZoneList* zones, SideList* sides, CellList* cells,
                     SquareList* squares, LineList* lines, WordList* words, BlobList* blobs, BarcodeList* barcodes);
