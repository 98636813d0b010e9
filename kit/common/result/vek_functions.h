// The classic engine's flat functions as a table of pointers, so that code outside the engine
// module (resource holders, engines that re-read with the classic engine, the classic-engine
// segmentor and adapter) reaches them without linking against it. Handles cross as untyped
// pointers; the engine module fills the entries with its exported functions of the same names
// (one table for every user: the page-reading adapter's names and the segmentor's box walkers).
// An entry left null is never called: callers check the entries they need first.
#pragma once

#include <cstdint>

// The engine's handle types, opaque here: the entries carry the engine's own signatures, so that
// a call through the table is a call of the function as it is defined.
class VekLogger;
struct stt_infos;
struct stt_ocrenv;
struct stt_zelklex;
struct stt_hqocrlib;
struct roviv_engine;
struct vek_asian_library;

extern "C" {

typedef int (*vek_fn_status_cb)(void* context, int owner, int severity, int code);
typedef void* (*vek_fn_open_cb)(const char* name);
typedef int (*vek_fn_close_cb)(void* handle);
typedef int (*vek_fn_read_cb)(void* handle, void* buffer, int count);
typedef int (*vek_fn_row_reader_cb)(void* context, int next, unsigned char* row);
typedef int (*vek_fn_progress_cb)(void* context, int phase, int current, int total);

struct VEK_functions {
    // Resources and environments.
    int (*vekD_destroy_lex)(stt_zelklex* zelklex, void* lexicon) = nullptr;
    int (*vekD_free_zelklex)(stt_zelklex* zelklex) = nullptr;
    int (*vekD_destroy_ocr)(stt_ocrenv* ocr) = nullptr;
    stt_ocrenv* (*vekD_load_ocr)(const char* path, vek_fn_open_cb open, vek_fn_close_cb close, vek_fn_read_cb read,
        vek_fn_status_cb status, void* context)
        = nullptr;
    stt_zelklex* (*vekD_load_zelklex)() = nullptr;
    void* (*vekD_load_lex)(stt_zelklex* zelklex, const char* path) = nullptr;
    stt_infos* (*vekD_create_vek)(vek_fn_status_cb callback, void* context) = nullptr;
    int (*vekD_destroy_vek)(stt_infos* env) = nullptr;
    int (*vekD_set_env_ocr)(stt_infos* env, stt_ocrenv* ocr) = nullptr;
    int (*vekD_set_env_lex)(stt_infos* env, stt_zelklex* zelklex, void* lexicon) = nullptr;
    // The page.
    int (*vek_set_image)(stt_infos* env, uint8_t* bitmap, uint64_t width, uint64_t height, uint64_t bytes_per_row)
        = nullptr;
    int (*vek_set_image_grey)(
        stt_infos* env, vek_fn_row_reader_cb reader, void* context, uint64_t width, uint64_t height)
        = nullptr;
    int (*vek_set_image_add_grey)(stt_infos* env, vek_fn_row_reader_cb reader, void* context) = nullptr;
    int (*vek_set_image_color)(
        stt_infos* env, vek_fn_row_reader_cb reader, void* context, uint64_t width, uint64_t height)
        = nullptr;
    int (*vek_set_image_add_color)(stt_infos* env, vek_fn_row_reader_cb reader, void* context) = nullptr;
    int (*vek_set_clear_all_zones)(stt_infos* env) = nullptr;
    int (*vek_set_add_zone)(stt_infos* env, uint64_t type, uint64_t order, uint16_t* index) = nullptr;
    int (*vek_set_add_side)(stt_infos* env, uint16_t zone, uint64_t y, uint64_t x0, uint64_t x1) = nullptr;
    int (*vek_set_add_line_in_zone)(stt_infos* env, uint16_t zone, uint16_t* line) = nullptr;
    int (*vek_set_add_box_in_line)(
        stt_infos* env, uint16_t line, int16_t x0, int16_t x1, int16_t y0, int16_t y1, uint64_t flag)
        = nullptr;
    int (*vek_set_resolution)(stt_infos* env, uint64_t dpi) = nullptr;
    // Runs and their output.
    int (*vekOcr)(stt_infos* env, void** output) = nullptr;
    int (*vekFreeOutput)(stt_infos* env, void* block) = nullptr;
    int (*vekFreeOnlyOutput)(stt_infos* env, void* block) = nullptr;
    int (*vekZones)(stt_infos* env) = nullptr;
    // Result walkers.
    int (*vek_get_zone_first)(stt_infos* env) = nullptr;
    int (*vek_get_zone_type)(stt_infos* env, int zone, int* type) = nullptr;
    int (*vek_get_zone_next)(stt_infos* env, int zone) = nullptr;
    int (*vek_get_zone_first_child)(stt_infos* env, int zone) = nullptr;
    int (*vek_get_line_next)(stt_infos* env, int line) = nullptr;
    int (*vek_get_line_next_in_parent)(stt_infos* env, int line) = nullptr;
    int (*vek_get_line_first_word)(stt_infos* env, int line) = nullptr;
    int (*vek_get_word_next_in_line)(stt_infos* env, int word) = nullptr;
    int (*vek_get_word_first_blob)(stt_infos* env, int word) = nullptr;
    int (*vek_get_cell_first_line)(stt_infos* env, int cell) = nullptr;
    int (*vek_get_cell_rows)(stt_infos* env, int cell, int* first, int* span) = nullptr;
    int (*vek_get_cell_cols)(stt_infos* env, int cell, int* first, int* span) = nullptr;
    int (*vek_get_table_nrows)(stt_infos* env, int zone, int* count) = nullptr;
    int (*vek_get_cell_next_in_zone)(stt_infos* env, int cell) = nullptr;
    int (*vek_get_blob_nbr_alternatives)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_blob_next_in_word)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_blob_solution)(stt_infos* env, uint16_t blob, uint16_t* text) = nullptr;
    int (*vek_read_alternative)(stt_infos* env, uint16_t blob, uint16_t n, uint16_t* text, uint8_t* score) = nullptr;
    int (*vek_read_nbr_alternatives)(stt_infos* env, uint16_t blob) = nullptr;
    int (*vek_get_page_size)(stt_infos* env, int* height, int* width) = nullptr;
    int (*vek_get_zone_coordinates)(stt_infos* env, int zone, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_line_coordinates)(stt_infos* env, int line, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_cell_coordinates)(stt_infos* env, int cell, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_word_coordinates)(stt_infos* env, int word, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_blob_coordinates)(stt_infos* env, int blob, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_blob_bold)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_blob_italic)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_blob_supscript)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_blob_subscript)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_blob_underline)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_blob_dropcap)(stt_infos* env, int blob) = nullptr;
    int (*vek_get_zone_skew)(stt_infos* env, int zone, int* skew, int* unit) = nullptr;
    // Line boxes of the page decomposition.
    int (*vek_get_line_first_box)(stt_infos* env, int line) = nullptr;
    int (*vek_get_box_next_in_line)(stt_infos* env, int box) = nullptr;
    int (*vek_get_box_is_underline)(stt_infos* env, int box) = nullptr;
    int (*vek_get_box_is_inverted)(stt_infos* env, int box) = nullptr;
    int (*vek_get_box_is_dropcap)(stt_infos* env, int box) = nullptr;
    int (*vek_get_box_coordinates)(stt_infos* env, int box, int* x0, int* x1, int* y0, int* y1) = nullptr;
    // Clones.
    stt_infos* (*vekD_create_vek_clone_for_subengines)(stt_infos* env, vek_fn_status_cb callback, void* context)
        = nullptr;
    stt_infos* (*vekD_clone_vek)(stt_infos* env, vek_fn_status_cb callback, void* context) = nullptr;
    // Character sets.
    int (*vek_get_charset_lang_size)(int64_t language) = nullptr;
    int (*vek_get_charset_lang)(int64_t language, int64_t capacity, uint16_t* buffer) = nullptr;
    int (*vek_set_limit_charset)(stt_infos* env, const uint16_t* list) = nullptr;
    // Settings.
    int (*vek_set_auto_orientation)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_get_orientation)(stt_infos* env, int64_t* orientation) = nullptr;
    int (*vek_set_best_accuracy)(stt_infos* env, uint64_t mode) = nullptr;
    int (*vek_set_roviv_reprocessing)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_set_work_depth)(stt_infos* env, uint64_t depth) = nullptr;
    int (*vek_set_debug_roviv_postprocessing)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_set_debug_roviv)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_set_debug_directory)(stt_infos* env, const char* path) = nullptr;
    int (*vek_set_debug_segmentation)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_set_script)(stt_infos* env, uint64_t script) = nullptr;
    int (*vekD_set_status_report)(stt_infos* env, vek_fn_progress_cb callback, void* context) = nullptr;
    int (*vek_set_force_one_text_zone)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_set_gr_filter)(stt_infos* env, uint64_t level) = nullptr;
    int (*vek_set_page_analysis_color)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_set_page_analysis_favors_images_over_text)(stt_infos* env, uint64_t flag) = nullptr;
    int (*vek_set_inverted_text)(stt_infos* env, uint64_t value) = nullptr;
    // The recurrent-network sub-engine.
    int (*set_env_roviv)(stt_infos* env, int flag, roviv_engine* engine) = nullptr;
    stt_hqocrlib* (*load_roviv_library)(const char* name, const void* folder, VekLogger* logger) = nullptr;
    roviv_engine* (*load_roviv)(stt_hqocrlib* library, const char* path) = nullptr;
    int (*free_roviv_library)(stt_hqocrlib* library) = nullptr;
    int (*destroy_roviv)(stt_hqocrlib* library, roviv_engine* engine) = nullptr;
    // The Asian sub-engine (a bundle outside the kit).
    int (*vekD_set_env_asianocr)(stt_infos* env, vek_asian_library* library, void* engine) = nullptr;
    vek_asian_library* (*vekD_load_asian_library_v2)(const char* name, const char* folder) = nullptr;
    void* (*vekD_load_asian_ocr_v2)(vek_asian_library* library, const char* path) = nullptr;
    int (*vekD_free_asian_library)(vek_asian_library* library) = nullptr;
    int (*vekD_destroy_asian_ocr)(vek_asian_library* library, void* ocr) = nullptr;
};

} // extern "C"
