// The fixed-pitch line reader: reads one printed field of fixed-pitch characters filling the
// page image, checks the reading against the field type's character sets, code tables and
// check characters, and delivers it as one line of character blobs.
//
// It runs on the thread that recognises the page and takes no lock; recognition restricts the
// classifier of the engine's OCR dictionary to a field's characters, so readings that share one
// dictionary run one at a time. Functions answer 0 on success and -1 on failure.
#pragma once

#include "vek_page_records.h"
#include "zuk_records.h"

struct stt_param;

// ---- Entry and result ----
int vek_zuk_chars(const VekError* error, stt_param* param, const uint8_t* grey, int height, int width, int bytesPerRow,
    stt_zone* zone, CellList* cells, LineList* lines, BlobList* blobs);
int vek_zuk_chars_copy(const VekError* error, stt_segocr* context, const uint8_t* image, int unused, int bytesPerRow,
    int count, const zuk::stt_tchar* cells, BlobList* blobs);

// ---- Line reading driver ----
int vek_zuk_ocr(const VekError* error, stt_segocr* context, const stt_dico_find* find, int fieldType, int tolerance,
    const uint8_t* grey, int height, int width, uint8_t** lineImage, int* bytesPerRow, zuk::stt_tchar** cells,
    int* count, int* status, int* pitch);
int vek_zuk_ocr_find(const VekError* error, int fieldType, int tolerance, stt_segocr* context,
    const stt_dico_find* find, zuk::CharTable& table, const uint8_t* grey, int height, int width, uint8_t** lineImage,
    zuk::stt_tchar** cells, int* count, int* status, int* pitch);

// ---- Recognition and decisions ----
int vek_zuk_reco(const VekError* error, const stt_segocr* context, const uint16_t* codes, const uint8_t* grey,
    int width, const uint8_t* A, const uint8_t* B, int bytesPerRow, int x1, int x2, int y1, int y2, int* ox1, int* ox2,
    int* oy1, int* oy2, int maximum, int* count, uint16_t* outCodes, uint8_t* scores);
int vek_zuk_reco_a(const VekError* error, const stt_segocr* context, const uint8_t* table, const uint8_t* grey,
    int width, const uint8_t* A, const uint8_t* B, int bytesPerRow, int x1, int x2, int y1, int y2, int* ox1, int* ox2,
    int* oy1, int* oy2, int maximum, int* count, uint16_t* outCodes, uint8_t* scores);
void vek_zuk_deci_keycheck(zuk::stt_tchar* cells, int count, int* status);
void vek_zuk_deci_upplow(zuk::stt_tchar* cells, int count);
void vek_zuk_deci_add_accent(zuk::stt_tchar* cells, int count);

// ---- Line and character finding ----
int vek_zuk_find(const VekError* error, const stt_dico_find* find, const uint8_t* table, int tolerance, int xStart,
    int xEnd, int yStart, int yEnd, const uint8_t* D, const uint8_t* L, int bytesPerRow, stt_lobjects* pool);
int vek_zuk_find_line(const VekError* error, int deskew, stt_segocr* context, const uint8_t* G, const uint8_t* A,
    const uint8_t* B, int height, int width, int bytesPerRow, stt_lobjects* pool, zuk::stt_tchar** cells, int* count,
    int* pitch);
int vek_zuk_find_line1(
    const VekError* error, int height, int width, stt_lobjects* pool, zuk::stt_tchar** cells, int* count, int* pitch);
int vek_zuk_chars_sort_x(const VekError* error, stt_lobjects* pool);
int vek_zuk_find_char(const VekError* error, stt_segocr* context, const uint8_t* G, const uint8_t* A, const uint8_t* B,
    int unused, int width, int bytesPerRow, stt_lobjects* pool, zuk::stt_tchar* cell);

// ---- Image pre-processing ----
int vek_zuk_prepro(const VekError* error, int fieldType, uint8_t* line, uint8_t* horizontal, uint8_t* vertical,
    int rows, int width, int bytesPerRow);
int vek_zuk_darker(const uint8_t* source, int rows, int bytesPerRow, uint8_t* destination);
int vek_zuk_lighter(const uint8_t* source, int rows, int bytesPerRow, uint8_t* destination);
int vek_zuk_zoom_3div4(const VekError* error, const uint8_t* source, int rows, int width, uint8_t* destination);

// ---- Skew ----
int vek_zuk_skew(const VekError* error, int rows, int width, stt_lobjects* pool, int* skew);
int vek_zuk_deskew_chars(int skew, int rows, int bytesPerRow, stt_lobjects* pool);
int vek_zuk_reskew_chars(int skew, int rows, int bytesPerRow, stt_lobjects* pool);
int vek_zuk_skew_max();
int vek_zuk_skew_corr(int skew, int column);

// ---- Character boxes ----
struct stt_coord {
    int16_t x1, x2, y1, y2;
};
int vek_zuk_boxes(const VekError* error, int fieldType, stt_segocr* context, const uint8_t* table, const uint8_t* grey,
    const uint8_t* line, const uint8_t* mask, int rows, int width, int bytesPerRow, int left, int right, int top,
    int bottom, stt_lobjects* pool);
int vek_zuk_boxes_seg(const VekError* error, int split, const uint8_t* image, int bytesPerRow, int x1, int x2, int y1,
    int y2, int* count, stt_coord** boxes);

// ---- Coded-line location and pitch ----
int vek_zukcline(const VekError* error, int fieldType, uint8_t* grey, int rows, int width, uint8_t* outGrey,
    uint8_t* line, uint8_t* mask);
int im_get_line(void* source, int next, uint8_t* row);
int vek_zuk_central(
    const VekError* error, const uint8_t* line, int rows, int width, int bytesPerRow, int half, uint8_t* mask);
int vek_zuk_pitch_warp(
    const VekError* error, int n, const int* profile, void* unused, int* pitch, int* cutCount, int* cuts);

// ---- Rule-line removal ----
int vek_zuk_remove_line_h(const VekError* error, uint8_t* image, int rows, int width, int bytesPerRow, int length,
    int opening, int dilation1, int dilation2);
int vek_zuk_remove_line_v(const VekError* error, uint8_t* image, int rows, int width, int bytesPerRow, int length,
    int opening, int dilation1, int dilation2);

// ---- Field rules ----
int vek_zuk_ocr_char(const VekError* error, stt_segocr* context, const stt_dico_find* find, const uint8_t* table,
    int tolerance, int x1, int x2, int y1, int y2, const uint8_t* G, const uint8_t* A, const uint8_t* D,
    const uint8_t* B, const uint8_t* L, int height, int width, int bytesPerRow, zuk::stt_tchar* cell);
// The second reading of gaps and the rules of the field type over a built line; may change
// cells and sets the line status (0, 1 or 2; 1 marks a dubious reading).
struct ZukImages {
    const uint8_t* G;
    const uint8_t* A;
    const uint8_t* D;
    const uint8_t* B;
    const uint8_t* L;
    int height, width, bytesPerRow;
};
int vek_zuk_rules(const VekError* error, int fieldType, int tolerance, stt_segocr* context, const stt_dico_find* find,
    const ZukImages& images, zuk::stt_tchar* cells, int count, int* status);

// ---- Line warp correction ----
int vek_zukrveks(const VekError* error, const uint8_t* line, int rows, int width, int* offsets);
void vek_zukrcost(const uint8_t* white, int rows, int fromBelow, int fromAbove, int whiteCost, const int* before,
    int* after, int8_t* moves);
int vek_zuk_mvbw(uint8_t* image, int rows, int width, const int* offsets);
int vek_zuk_mvgrey(uint8_t* image, int rows, int width, const int* offsets);
