/* The OCR engine module's exported interface (libquneocr.so). Status results: 0 success,
 * 1 stopped by the status callback, -1 internal failure, -3 missing or refused argument,
 * -4 caller's buffer too small, -10 no font-metrics catalogue. */
#pragma once

#ifdef __cplusplus
#include <cstdint>
#include <cwchar>
class VekLogger;
struct stt_ocrenv;
struct stt_infos;
struct stt_zelklex;
extern "C" {
#else
#include <stdint.h>
#include <wchar.h>
typedef struct VekLogger VekLogger;
typedef struct stt_ocrenv stt_ocrenv;
typedef struct stt_infos stt_infos;
typedef struct stt_zelklex stt_zelklex;
#endif

typedef int (*vek_status_cb)(void* context, int owner, int severity, int code);
typedef int (*vek_log_cb)(void* context, int owner, int severity, int code, const char* text);
typedef void* (*vek_open_cb)(const char* name);
typedef int (*vek_close_cb)(void* handle);
typedef int (*vek_read_cb)(void* handle, void* buffer, int count);

/* Logger */
VekLogger* vekE_logger_create(vek_log_cb callback, void* context);
int vekE_logger_set_callback(VekLogger* logger, vek_log_cb callback);
int vekE_logger_set_handle(VekLogger* logger, void* context);
int vekE_logger_set_level(VekLogger* logger, int64_t severity);
void vekE_logger_destroy(VekLogger* logger);

/* OCR dictionary container */
stt_ocrenv* vekE_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read, VekLogger* logger);
stt_ocrenv* vekD_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                          vek_status_cb status, void* context);
int vekD_destroy_ocr(stt_ocrenv* ocr);

/* Lexicons */
stt_zelklex* vekD_load_zelklex(void);
stt_zelklex* vekE_load_zelklex(const char* path, void* unused, VekLogger* logger);
int vekD_free_zelklex(stt_zelklex* handle);
void* vekD_load_lex(stt_zelklex* handle, const char* path);
void* vekD_load_lex_lang(stt_zelklex* handle, const char* directory, int64_t language);
void* vekD_load_userlex(stt_zelklex* handle, const char* path);
int vekD_destroy_lex(stt_zelklex* handle, void* lexicon);

/* Environment */
typedef int (*vek_row_reader_cb)(void* context, int next, unsigned char* row);
stt_infos* vekD_create_vek(vek_status_cb callback, void* context);
stt_infos* vekE_create_vek(VekLogger* logger);
stt_infos* vekD_clone_vek(stt_infos* env, vek_status_cb callback, void* context);
stt_infos* vekE_clone_vek(stt_infos* env, VekLogger* logger);
stt_infos* vekD_create_vek_clone_for_subengines(stt_infos* env, vek_status_cb callback, void* context);
stt_infos* vekE_create_vek_clone_for_subengines(stt_infos* env, VekLogger* logger);
int vekD_destroy_vek(stt_infos* env);
int vekD_set_status_report(stt_infos* env, vek_status_cb callback, void* context);
int vekD_set_env_ocr(stt_infos* env, stt_ocrenv* ocr);
int vekD_reset_env_ocr(stt_infos* env);
int vekD_set_env_ocr2(stt_infos* env, stt_ocrenv* ocr);
int vekD_reset_env_ocr2(stt_infos* env);
int vekD_set_env_lex(stt_infos* env, stt_zelklex* handle, void* lexicon);
int vekD_add_env_lex(stt_infos* env, void* lexicon);
int vekD_reset_env_lex(stt_infos* env);

/* Image */
int vek_set_image(stt_infos* env, uint8_t* bitmap, uint64_t width, uint64_t height, uint64_t bytesPerRow);
int vek_set_image_grey(stt_infos* env, vek_row_reader_cb reader, void* context, uint64_t width, uint64_t height);
int vek_set_image_color(stt_infos* env, vek_row_reader_cb reader, void* context, uint64_t width, uint64_t height);
int vek_set_image_add_grey(stt_infos* env, vek_row_reader_cb reader, void* context);
int vek_set_image_add_color(stt_infos* env, vek_row_reader_cb reader, void* context);
int vek_set_grey_or_color_image_pointer(stt_infos* env, const unsigned char* pixels);
int vek_get_image(stt_infos* env, uint8_t** bitmap, uint64_t* width, uint64_t* height, uint64_t* bytesPerRow);
int vek_set_resolution(stt_infos* env, uint64_t dpi);

/* User zones */
int vek_get_nb_zones(stt_infos* env, uint16_t* count);
int vek_get_zone(stt_infos* env, uint16_t zone, uint16_t* x0, uint16_t* x1, uint16_t* y0, uint16_t* y1,
                 uint16_t* order, uint16_t* sides, uint64_t* type);
int vek_get_first_side(stt_infos* env, uint16_t zone, uint16_t* y, uint16_t* x0, uint16_t* x1);
int vek_get_next_side(stt_infos* env, uint16_t zone, uint16_t* y, uint16_t* x0, uint16_t* x1);
int vek_set_add_zone(stt_infos* env, uint64_t type, uint64_t order, uint16_t* index);
int vek_set_add_side(stt_infos* env, uint16_t zone, uint64_t y, uint64_t x0, uint64_t x1);
int vek_set_clear_one_zone(stt_infos* env, uint16_t zone);
int vek_set_clear_all_zones(stt_infos* env);
int vek_set_add_line_in_zone(stt_infos* env, uint16_t zone, uint16_t* line);
int vek_set_add_box_in_line(stt_infos* env, uint16_t line, int16_t x0, int16_t x1, int16_t y0, int16_t y1,
                            uint64_t flag);
int vek_set_add_gshape(stt_infos* env, int32_t type, int32_t flag, int32_t c0, int32_t c1, int32_t c2, int32_t c3,
                       int32_t c4, int32_t c5, int32_t c6, int32_t c7);
int vek_get_nb_gshapes(stt_infos* env, uint16_t* count);

/* Runs */
int vekZones(stt_infos* env);
int vekZonesRect(stt_infos* env, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1);
int vekOcr(stt_infos* env, void** output);
int vekFreeOutput(stt_infos* env, void* block);
int vekFreeOnlyOutput(stt_infos* env, void* block);
int vek_set_script(stt_infos* env, uint64_t script);
int vek_set_contrast(stt_infos* env, uint64_t value);
int vek_set_brightness(stt_infos* env, uint64_t value);
int vek_set_best_accuracy(stt_infos* env, uint64_t mode);
int vek_set_roviv_reprocessing(stt_infos* env, uint64_t flag);
// 1: the page is a camera's picture of small soft letters (a sheet a 720p camera sees whole,
// enlarged for reading), where the classic templates often read whole lines as fragments and
// the recurrent re-reading of a line is taken whenever it holds more of the lexicon's words.
// 2: a scan whose letters are as small and soft (a page scanned at 100 dpi, a screenshot),
// read as a camera's picture but with the page's shape library: a scanner prints every copy of
// a letter alike, so the prototypes the page teaches read its repeats.
// 0 (the default): a scan. Other values are refused.
int vek_set_camera_picture(stt_infos* env, uint64_t flag);
// 1: the page's letters were enlarged for reading from a low resolution (a receipt scanned at 72
// dpi), soft and run together, so that the page analysis' trial reading of a doubtful zone says
// nothing of text or picture and the zone stays text; 0 (the default): letters of their own size.
// Other values are refused.
int vek_set_soft_letters(stt_infos* env, uint64_t flag);
int vek_set_work_depth(stt_infos* env, uint64_t depth);
// 1: the page analysis reads the grey page (when the engine holds one) beside its bits, and drops
// the boxes whose ink stands out from its ground by fewer grey levels than the contrast setting
// and the page's black level allow, 32 at most (a photograph's soft edges and shadows); 0 (the
// default): the bits alone. Other values are refused.
int vek_set_page_analysis_color(stt_infos* env, uint64_t flag);
int vek_set_spacing(stt_infos* env, uint64_t mode, uint64_t pitch);
int vek_set_limit_charset(stt_infos* env, const uint16_t* list);
int vek_set_full_charset(stt_infos* env);
int vek_set_debug_directory(stt_infos* env, const char* path);
int vek_set_output_retn(stt_infos* env, void** output);
int vek_set_nb_threads_in_ocr(stt_infos* env, uint64_t count);

/* Formatting and the engine's XML document */
int vekFormat(stt_infos* env);
int do_xml_output(stt_infos* env, const char* path);

/* Walkers */
int vek_get_page_size(stt_infos* env, int* height, int* width);
int vek_get_page_resolution(stt_infos* env, int* resolution);
int vek_get_zone_first(stt_infos* env);
int vek_get_zone_next(stt_infos* env, int zone);
int vek_get_zone_type(stt_infos* env, int zone, int* type);
int vek_get_zone_coordinates(stt_infos* env, int zone, int* x0, int* x1, int* y0, int* y1);
int vek_get_zone_skew(stt_infos* env, int zone, int* skew, int* unit);
int vek_get_zone_first_child(stt_infos* env, int zone);
int vek_get_zone_topleft_cell(stt_infos* env, int zone);
int vek_get_cell_next_in_zone(stt_infos* env, int cell);
int vek_get_cell_first_line(stt_infos* env, int cell);
int vek_get_zone_solution(stt_infos* env, int zone, wchar_t* buffer, int capacity);
int vek_get_line_next_in_parent(stt_infos* env, int line);
int vek_get_line_first_word(stt_infos* env, int line);
int vek_get_line_coordinates(stt_infos* env, int line, int* x0, int* x1, int* y0, int* y1);
int vek_get_line_solution(stt_infos* env, int line, wchar_t* buffer, int capacity);
int vek_get_word_first(stt_infos* env);
int vek_get_word_next_in_line(stt_infos* env, int word);
int vek_get_word_first_blob(stt_infos* env, int word);
int vek_get_word_solution(stt_infos* env, int word, wchar_t* buffer, int capacity);
int vek_get_blob_next_in_word(stt_infos* env, int blob);
int vek_get_blob_solution(stt_infos* env, uint16_t blob, uint16_t* text);
int vek_get_blob_coordinates(stt_infos* env, int blob, int* x0, int* x1, int* y0, int* y1);
int vek_get_blob_nbr_alternatives(stt_infos* env, int blob);
int vek_get_word_coordinates(stt_infos* env, int word, int* x0, int* x1, int* y0, int* y1);
int vek_get_blob_context_alternative(stt_infos* env, int blob, int n, uint16_t* text, uint16_t* sum, uint16_t* ocr,
                                     uint16_t* typ, uint16_t* lic);

#ifdef __cplusplus
}
#endif
