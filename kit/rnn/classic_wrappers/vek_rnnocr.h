// The classic engine's side of the recurrent-network engine: internal functions (not exported)
// that load an engine after handing it the module's own pre-processing, turn the classic
// engine's images, rectangles, progress monitor and 16-bit texts into the flat roviv_
// interface's conventions and bring boxes back as integers; the binder that fills a classic
// function table with the module's own functions for sub-engines that call back; three path
// utilities; and the installer of these functions into the stage table.
#pragma once

#include "roviv.h"

#include "result/prepro_functions.h"
#include "result/vek_functions.h"
#include "vek_page_records.h"

#include <memory>

class VekError;
struct progress_monitor;
struct stt_infos;
struct VekStages;

namespace common
{
class AllFontMetrics;
}

// The pre-processing table the module injects: binarization, despeckle, line removal and
// resampling from the module's own code; no allocator hooks, no skew, deskew or colour-to-grey
// entry. Engines that ask for those get the pre-processing images' "not available" error.
prepro_functions vek_rnnocr_prepro_table();

// Installs the injected table, then creates the engine. The handle is written to `engine` even
// on failure (the caller reads roviv_get_last_error from it and closes it).
int vek_rnnocr_load(roviv_engine** engine, const char* model, const char* const* first_path,
    const char* const* last_path, roviv_ressources_manager* manager);
int vek_rnnocr_set_prepro();
int vek_rnnocr_close(roviv_engine* engine);

// Whole page: the black-and-white page and the grey page (either may be null).
int vek_rnnocr_read(roviv_engine* engine, roviv_ocr_result* result, unsigned char* grey, unsigned char* binary,
    int width, int height, int binary_row_bytes, int x_res, int y_res, progress_monitor* monitor);
// One buffer of type 1 (black and white), 2 (grey) or 3 (colour) and a rectangle [left, right)
// x [top, bottom), brought inside the page; -1 without reading for another type or a rectangle
// with nothing of the page inside it.
int vek_rnnocr_read(roviv_engine* engine, roviv_ocr_result* result, unsigned char* page, int width, int height,
    int row_bytes, int type, int x_res, int y_res, int left, int right, int top, int bottom,
    progress_monitor* monitor);
int vek_rnnocr_read_one_line(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary,
    unsigned char* grey, int width, int height, int row_bytes, int x_res, int y_res, progress_monitor* monitor);
int vek_rnnocr_read_one_line_with_box(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary,
    unsigned char* grey, int width, int height, int row_bytes, int x_res, int y_res, int left, int right, int top,
    int bottom, progress_monitor* monitor);

// Global boxes truncated toward zero (left, right, top, bottom); 0, or the flat call's status
// (the outputs then stay as they were).
int vek_rnnocr_get_bbox_line(roviv_ocr_result* result, int line, int* left, int* right, int* top, int* bottom);
int vek_rnnocr_get_bbox_word(roviv_ocr_result* result, int word, int* left, int* right, int* top, int* bottom);
int vek_rnnocr_get_bbox_blob(roviv_ocr_result* result, int blob, int* left, int* right, int* top, int* bottom);

int vek_rnnocr_is_this_language_set(roviv_engine* engine, int language);
int vek_rnnocr_set_languages(roviv_engine* engine, const int* languages, int count);
int vek_rnnocr_set_latin_reprocessing(roviv_engine* engine, int on);
// The engine re-reads Latin text with a clone of `env`, through a table of the module's functions.
int vek_rnnocr_set_vek_engine_for_reprocessing(roviv_engine* engine, stt_infos* env);
// Each 16-bit unit becomes one wide character (surrogates stay two characters).
int vek_rnnocr_set_character_set(roviv_engine* engine, const char16_t* characters);

// Stores the module's own classic-engine functions into the table; slots outside the binder's
// list keep what they held. `unused` is not read.
void vek_set_vek_functions(VEK_functions* table, void* unused);

// Directory (up to and including the last '/' or '\\') and file name, both allocated with
// malloc_with_hook and released by the caller with free_with_hook; -1 (nothing handed out)
// when an argument is null or an allocation fails.
int split_file_path(const char* path, char** directory, char** file_name);
// The last character of `text` that occurs in `set`; null when none does.
const char* search_last_occurence(const char* text, const char* set);
// 1 when a status query of the path succeeds, else 0.
int file_exists(const char* path);

// Arabic zones: the engine loaded as above (a common::KitError "Couldn't load rnn engine." followed
// by the engine's own text, which names a missing model, when it cannot be loaded; the handle,
// if any, stays with the caller), a zone bitmap of `bytes_per_row` x 8 pixels read between
// `left` and `right` over rows 0 to height - 1, and the count and sum of the characters'
// confidences (255 x (1 - p), truncated) over the first text zone.
int vek_arabicocr_load(roviv_engine** engine, const char* model, const char* const* first_path,
    const char* const* last_path, roviv_ressources_manager* manager);
int vek_arabicocr_do(roviv_engine* engine, unsigned char* bitmap, int height, int bytes_per_row, int left, int right,
    roviv_ocr_result* result);
int vek_arabicocr_score(roviv_ocr_result* result, int* count, int* sum);

// An Arabic zone's reading written into the classic lists: every line of the result's first text
// zone appended to zone `zone`, its words and characters below it, boxes moved by the offsets.
// Characters keep their first 31 units (each cut to 16 bits), a confidence of 255 x (1 - p) and
// the direction 0 (left to right) or 2. 0, or -1 after the first element the lists refuse
// (reported as "Internal Error: 0x1ad0,192,CODE": 0x15 line, 0x16 word, 0x18 character); what was
// added before stays. The two unnamed ints are not read.
int vek_arabicocr_get(const VekError* error, std::shared_ptr<common::AllFontMetrics> metrics, int,
    roviv_ocr_result* result, int, int zone_value, int x_offset, int y_offset, int zone, ZoneList& zones,
    LineList& lines, WordList& words, BlobList& blobs);

// The elements an Arabic reading is built of, each appended at the end of its parent's chain when
// its box is not empty and lies inside the parent's box (edges included); the index, or -1.
int vek_sg_arab_add_line(const VekError* error, LineList& lines, ZoneList& zones, int zone, int left, int right,
    int top, int bottom, int, int);
int vek_sg_arab_add_word(const VekError* error, WordList& words, LineList& lines, int line, int left, int right,
    int top, int bottom, int, int);
// The character's text (zero-terminated, at most 31 units kept), its confidence (brought into
// 0 ... 255), point size, style, the zone's reverse-video value (the text's colour; the ground
// gets 1 minus it), direction, and the Times New Roman font of the metrics (0 without them).
int vek_sg_arab_add_blob(const VekError* error, const common::AllFontMetrics* metrics, BlobList& blobs,
    WordList& words, int word, int left, int right, int top, int bottom, const uint16_t* text, int confidence,
    int point_size, bool bold, bool italic, int zone_value, int direction);

// Puts the recurrent-network entries of the stage table (loading, closing, cloning, settings,
// and the reader segmentation reads zones and lines through) on the functions above.
void vek_rnnocr_install(VekStages& stages);
