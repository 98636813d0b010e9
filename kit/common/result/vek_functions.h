// The classic engine's flat functions as a table of pointers, so that code outside the engine
// module (resource holders, engines that re-read with the classic engine, the classic-engine
// segmentor and adapter) reaches them without linking against it. Handles cross as untyped
// pointers; the engine module fills the entries with its exported functions of the same names
// (one table for every user: the page-reading adapter's names and the segmentor's box walkers).
// An entry left null is never called: callers check the entries they need first.
#pragma once

#include <cstdint>

extern "C" {

typedef int (*vek_fn_status_cb)(void* context, int owner, int severity, int code);
typedef void* (*vek_fn_open_cb)(const char* name);
typedef int (*vek_fn_close_cb)(void* handle);
typedef int (*vek_fn_read_cb)(void* handle, void* buffer, int count);
typedef int (*vek_fn_row_reader_cb)(void* context, int next, unsigned char* row);

struct VEK_functions {
    // Resources and environments.
    int (*vekD_destroy_lex)(void* zelklex, void* lexicon) = nullptr;
    int (*vekD_free_zelklex)(void* zelklex) = nullptr;
    int (*vekD_destroy_ocr)(void* ocr) = nullptr;
    void* (*vekD_load_ocr)(const char* path, vek_fn_open_cb open, vek_fn_close_cb close, vek_fn_read_cb read,
                           vek_fn_status_cb status, void* context) = nullptr;
    void* (*vekD_load_zelklex)() = nullptr;
    void* (*vekD_load_lex)(void* zelklex, const char* path) = nullptr;
    void* (*vekD_create_vek)(vek_fn_status_cb callback, void* context) = nullptr;
    int (*vekD_destroy_vek)(void* env) = nullptr;
    int (*vekD_set_env_ocr)(void* env, void* ocr) = nullptr;
    int (*vekD_set_env_lex)(void* env, void* zelklex, void* lexicon) = nullptr;
    // The page.
    int (*vek_set_image)(void* env, uint8_t* bitmap, uint64_t width, uint64_t height, uint64_t bytes_per_row) = nullptr;
    int (*vek_set_image_grey)(void* env, vek_fn_row_reader_cb reader, void* context, uint64_t width,
                              uint64_t height) = nullptr;
    int (*vek_set_image_add_grey)(void* env, vek_fn_row_reader_cb reader, void* context) = nullptr;
    int (*vek_set_image_color)(void* env, vek_fn_row_reader_cb reader, void* context, uint64_t width,
                               uint64_t height) = nullptr;
    int (*vek_set_image_add_color)(void* env, vek_fn_row_reader_cb reader, void* context) = nullptr;
    int (*vek_set_clear_all_zones)(void* env) = nullptr;
    int (*vek_set_add_zone)(void* env, uint64_t type, uint64_t order, uint16_t* index) = nullptr;
    int (*vek_set_add_side)(void* env, uint16_t zone, uint64_t y, uint64_t x0, uint64_t x1) = nullptr;
    int (*vek_set_add_line_in_zone)(void* env, uint16_t zone, uint16_t* line) = nullptr;
    int (*vek_set_add_box_in_line)(void* env, uint16_t line, int16_t x0, int16_t x1, int16_t y0, int16_t y1,
                                   uint64_t flag) = nullptr;
    int (*vek_set_resolution)(void* env, uint64_t dpi) = nullptr;
    // Runs and their output.
    int (*vekOcr)(void* env, void** output) = nullptr;
    int (*vekFreeOutput)(void* env, void* block) = nullptr;
    int (*vekFreeOnlyOutput)(void* env, void* block) = nullptr;
    int (*vekZones)(void* env) = nullptr;
    // Result walkers.
    int (*vek_get_zone_first)(void* env) = nullptr;
    int (*vek_get_zone_type)(void* env, int zone, int* type) = nullptr;
    int (*vek_get_zone_next)(void* env, int zone) = nullptr;
    int (*vek_get_zone_first_child)(void* env, int zone) = nullptr;
    int (*vek_get_line_next)(void* env, int line) = nullptr;
    int (*vek_get_line_next_in_parent)(void* env, int line) = nullptr;
    int (*vek_get_line_first_word)(void* env, int line) = nullptr;
    int (*vek_get_word_next_in_line)(void* env, int word) = nullptr;
    int (*vek_get_word_first_blob)(void* env, int word) = nullptr;
    int (*vek_get_cell_first_line)(void* env, int cell) = nullptr;
    int (*vek_get_cell_rows)(void* env, int cell, int* first, int* span) = nullptr;
    int (*vek_get_cell_cols)(void* env, int cell, int* first, int* span) = nullptr;
    int (*vek_get_table_nrows)(void* env, int zone, int* count) = nullptr;
    int (*vek_get_cell_next_in_zone)(void* env, int cell) = nullptr;
    int (*vek_get_blob_nbr_alternatives)(void* env, int blob) = nullptr;
    int (*vek_get_blob_next_in_word)(void* env, int blob) = nullptr;
    int (*vek_get_blob_solution)(void* env, uint16_t blob, uint16_t* text) = nullptr;
    int (*vek_read_alternative)(void* env, uint16_t blob, uint16_t n, uint16_t* text, uint8_t* score) = nullptr;
    int (*vek_read_nbr_alternatives)(void* env, uint16_t blob) = nullptr;
    int (*vek_get_page_size)(void* env, int* height, int* width) = nullptr;
    int (*vek_get_zone_coordinates)(void* env, int zone, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_line_coordinates)(void* env, int line, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_cell_coordinates)(void* env, int cell, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_word_coordinates)(void* env, int word, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_blob_coordinates)(void* env, int blob, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*vek_get_blob_bold)(void* env, int blob) = nullptr;
    int (*vek_get_blob_italic)(void* env, int blob) = nullptr;
    int (*vek_get_blob_supscript)(void* env, int blob) = nullptr;
    int (*vek_get_blob_subscript)(void* env, int blob) = nullptr;
    int (*vek_get_blob_underline)(void* env, int blob) = nullptr;
    int (*vek_get_blob_dropcap)(void* env, int blob) = nullptr;
    int (*vek_get_zone_skew)(void* env, int zone, int* skew, int* unit) = nullptr;
    // Line boxes of the page decomposition.
    int (*vek_get_line_first_box)(void* env, int line) = nullptr;
    int (*vek_get_box_next_in_line)(void* env, int box) = nullptr;
    int (*vek_get_box_is_underline)(void* env, int box) = nullptr;
    int (*vek_get_box_is_inverted)(void* env, int box) = nullptr;
    int (*vek_get_box_is_dropcap)(void* env, int box) = nullptr;
    int (*vek_get_box_coordinates)(void* env, int box, int* x0, int* x1, int* y0, int* y1) = nullptr;
    // Clones.
    void* (*vekD_create_vek_clone_for_subengines)(void* env, vek_fn_status_cb callback, void* context) = nullptr;
    void* (*vekD_clone_vek)(void* env, vek_fn_status_cb callback, void* context) = nullptr;
    // Character sets.
    int (*vek_get_charset_lang_size)(int64_t language) = nullptr;
    int (*vek_get_charset_lang)(int64_t language, int64_t capacity, uint16_t* buffer) = nullptr;
    int (*vek_set_limit_charset)(void* env, const uint16_t* list) = nullptr;
    // Settings.
    int (*vek_set_auto_orientation)(void* env, uint64_t flag) = nullptr;
    int (*vek_get_orientation)(void* env, int64_t* orientation) = nullptr;
    int (*vek_set_best_accuracy)(void* env, uint64_t mode) = nullptr;
    int (*vek_set_roviv_reprocessing)(void* env, uint64_t flag) = nullptr;
    int (*vek_set_work_depth)(void* env, uint64_t depth) = nullptr;
    int (*vek_set_debug_roviv_postprocessing)(void* env, uint64_t flag) = nullptr;
    int (*vek_set_debug_roviv)(void* env, uint64_t flag) = nullptr;
    int (*vek_set_debug_directory)(void* env, const char* path) = nullptr;
    int (*vek_set_debug_segmentation)(void* env, uint64_t flag) = nullptr;
    int (*vek_set_script)(void* env, uint64_t script) = nullptr;
    int (*vekD_set_status_report)(void* env, vek_fn_status_cb callback, void* context) = nullptr;
    int (*vek_set_force_one_text_zone)(void* env, uint64_t flag) = nullptr;
    int (*vek_set_gr_filter)(void* env, uint64_t level) = nullptr;
    int (*vek_set_page_analysis_color)(void* env, uint64_t flag) = nullptr;
    int (*vek_set_page_analysis_favors_images_over_text)(void* env, uint64_t flag) = nullptr;
    int (*vek_set_inverted_text)(void* env, uint64_t value) = nullptr;
    // The recurrent-network sub-engine.
    int (*set_env_roviv)(void* env, int flag, void* engine) = nullptr;
    void* (*load_roviv_library)(const char* name, const void* folder, void* logger) = nullptr;
    void* (*load_roviv)(void* library, const char* path) = nullptr;
    int (*free_roviv_library)(void* library) = nullptr;
    int (*destroy_roviv)(void* library, void* engine) = nullptr;
    // The Asian sub-engine (a bundle outside the kit).
    int (*vekD_set_env_asianocr)(void* env, void* library, void* engine) = nullptr;
    void* (*vekD_load_asian_library_v2)(const char* name, const char* folder) = nullptr;
    void* (*vekD_load_asian_ocr_v2)(void* library, const char* path) = nullptr;
    int (*vekD_free_asian_library)(void* library) = nullptr;
    int (*vekD_destroy_asian_ocr)(void* library, void* ocr) = nullptr;
};

} // extern "C"
