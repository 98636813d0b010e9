// Flat C interface of the barcode engine qunebarcode.
//
// A caller creates an engine context, binds a one-bit page (most significant bit first,
// 1 is black), builds a decoder handle with one type slot per wanted symbology and runs a
// find-barcodes call; every barcode read reaches the result callback. Nothing is thrown
// across these functions; negative results are status codes:
//   0 success, -1 text too long / bad slot, -2 refused option or interrupted search,
//   -3 and -10 memory short, -5 run limit exceeded, -11 nothing read, -12 pattern not in a
//   table, -13 start/stop not read, -14 rejected, -16 conflicting results, -17 orientation
//   excluded, -30/-31 width classification impossible, -32 type or reading code unsupported.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUNE_BARCODE_EXPORT __attribute__((visibility("default")))

typedef struct dtct_handle dtct_handle;
typedef struct find_ha_barcode_handle find_ha_barcode_handle;
typedef struct find_ha_barcode_snapshot find_ha_barcode_snapshot;
typedef struct find_ha_idescr find_ha_idescr;
typedef struct find_ha_type_slot find_ha_type_slot;

// Result callbacks (Part of the delivery contract): the text is valid during the call only.
typedef int32_t (*dtct_result_callback)(void* user, const char* text, int32_t slot, int32_t x0, int32_t y0,
                                        int32_t x1, int32_t y1, int32_t orientation);
typedef int32_t (*dtct_typed_result_callback)(void* user, const void* text, int32_t length, int32_t slot,
                                              int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                              int32_t orientation);
typedef int32_t (*dtct_plain_result_callback)(void* user, const char* text, int32_t slot, int32_t x0, int32_t y0,
                                              int32_t x1, int32_t y1);
// Progress: percentage 0..100; answering -2 stops the search, which then returns -2.
typedef int32_t (*dtct_progress_callback)(void* user, int32_t percent);

// Engine context and options.
QUNE_BARCODE_EXPORT dtct_handle* dtct_initialize(void);
QUNE_BARCODE_EXPORT int32_t dtct_set_image(dtct_handle* ctx, const void* pixels, int32_t width, int32_t height,
                                           int32_t line_bytes, int32_t resolution);
// A grey picture (8 bits a pixel, 0 black, 255 white, rows line_bytes apart) as the page: the
// engine makes its one-bit page with the kit's adaptive binarization and keeps reading grey
// levels where bits lose too much (small modules). The caller keeps the pixels alive and
// unchanged until the search ends, as for dtct_set_image.
QUNE_BARCODE_EXPORT int32_t dtct_set_grey_image(dtct_handle* ctx, const void* grey, int32_t width, int32_t height,
                                                int32_t line_bytes, int32_t resolution);
QUNE_BARCODE_EXPORT int32_t dtct_set_option(dtct_handle* ctx, uint32_t id, intptr_t value);
QUNE_BARCODE_EXPORT int32_t dtct_get_option(dtct_handle* ctx, uint32_t id);
QUNE_BARCODE_EXPORT int32_t dtct_set_log_filename(dtct_handle* ctx, const char* name);
QUNE_BARCODE_EXPORT int32_t dtct_set_barcode_callback(dtct_handle* ctx, void* callback);
QUNE_BARCODE_EXPORT int32_t dtct_set_handle_barcode_callback(dtct_handle* ctx, void* user);
QUNE_BARCODE_EXPORT int32_t dtct_set_diagnostics_folder(dtct_handle* ctx, const char* folder);
QUNE_BARCODE_EXPORT int32_t dtct_destroy_entries(dtct_handle* ctx);
QUNE_BARCODE_EXPORT void dtct_destroy_handle(void* handle);
QUNE_BARCODE_EXPORT const char* bcode_get_version_number(void);
QUNE_BARCODE_EXPORT const char* bcode_get_branch_name(void);
QUNE_BARCODE_EXPORT const char* bcode_get_sha(void);

// Find-barcodes entry points.
QUNE_BARCODE_EXPORT int32_t dtct_fbc_img_1(dtct_handle* ctx, dtct_result_callback callback, void* user,
                                           uint32_t bits, int32_t min_height, int32_t max_height);
QUNE_BARCODE_EXPORT int32_t dtct_fbc_img_2(dtct_handle* ctx, dtct_result_callback callback, void* user,
                                           find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t dtct_fbc_img_3(dtct_handle* ctx, find_ha_barcode_handle* handle,
                                           dtct_progress_callback progress, void* progress_user);

// Decoder handle.
QUNE_BARCODE_EXPORT find_ha_idescr* find_ha_idescr_new(const void* pixels, int32_t width, int32_t pitch,
                                                       int32_t height, int32_t resolution);
QUNE_BARCODE_EXPORT void find_ha_idescr_destroy(find_ha_idescr* descr);
QUNE_BARCODE_EXPORT find_ha_barcode_handle* find_ha_barcode_handle_new(int32_t slots);
QUNE_BARCODE_EXPORT void find_ha_barcode_handle_destroy(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT find_ha_barcode_snapshot* find_ha_barcode_snapshot_new(find_ha_barcode_handle* handle,
                                                                            int32_t slot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_snapshot_set(find_ha_barcode_handle* handle,
                                                         find_ha_barcode_snapshot* snapshot);
QUNE_BARCODE_EXPORT void find_ha_barcode_snapshot_destroy(find_ha_barcode_snapshot* snapshot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_type(find_ha_barcode_handle* handle, int32_t slot, int32_t type);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_checksum(find_ha_barcode_handle* handle, int32_t slot,
                                                         int32_t checksum, int32_t strip);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_lengths(find_ha_barcode_handle* handle, int32_t slot,
                                                        int32_t min_length, int32_t max_length);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_partial(find_ha_barcode_handle* handle, int32_t slot,
                                                        int32_t value);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_relaxed_structural_checks(find_ha_barcode_handle* handle,
                                                                          int32_t slot, int32_t value);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_orientation(find_ha_barcode_handle* handle, int32_t slot,
                                                            int32_t mask);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_direction(find_ha_barcode_handle* handle, int32_t slot,
                                                          int32_t mask);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_set_option(find_ha_barcode_handle* handle, int32_t id, int32_t value);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_option(find_ha_barcode_handle* handle, int32_t id);
QUNE_BARCODE_EXPORT void find_ha_barcode_set_global(find_ha_barcode_handle* handle, int32_t value);
QUNE_BARCODE_EXPORT void find_ha_barcode_set_work_depth(find_ha_barcode_handle* handle, int32_t depth);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_work_depth(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_cardinal(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_type(find_ha_barcode_handle* handle, int32_t slot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_structural_check(find_ha_barcode_handle* handle, int32_t slot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_partial_detection(find_ha_barcode_handle* handle, int32_t slot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_observed_length(find_ha_barcode_handle* handle, int32_t slot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_orientation(find_ha_barcode_handle* handle, int32_t slot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_confidence(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_reset_flags(find_ha_barcode_handle* handle, int32_t slot);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_any_horizontal(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_any_vertical(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_any_slanted_horizontal(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_any_slanted_vertical(find_ha_barcode_handle* handle);
QUNE_BARCODE_EXPORT int32_t find_ha_barcode_get_min_number_of_bars(find_ha_barcode_handle* handle);

// Finders on one zone described by an image descriptor.
QUNE_BARCODE_EXPORT int32_t find_ha_oriented_barcode(find_ha_barcode_handle* handle, find_ha_idescr* descr,
                                                     void* text, int32_t size, int32_t reading_code);
QUNE_BARCODE_EXPORT int32_t find_ha_oriented_pdf417(find_ha_barcode_handle* handle, find_ha_idescr* descr,
                                                    void* text, int32_t capacity, int32_t transposed,
                                                    int32_t* orientation);
// PDF417 from run lines (alternating white and black lengths, white first), one per line.
QUNE_BARCODE_EXPORT int32_t find_ha_pdf417_from_runs(find_ha_barcode_handle* handle, find_ha_type_slot* slot,
                                                     const uint16_t* const* runs, const int32_t* counts,
                                                     int32_t line_length, int32_t line_count, void* text,
                                                     int32_t capacity);
QUNE_BARCODE_EXPORT void find_ha_pdf417_set_work_depth(find_ha_barcode_handle* handle, int32_t depth);
QUNE_BARCODE_EXPORT int32_t find_ha_pdf417_init_tables(void);
QUNE_BARCODE_EXPORT int32_t find_ha_oriented_postnet(find_ha_barcode_handle* handle, find_ha_idescr* descr,
                                                     void* text, int32_t size, int32_t reading_code,
                                                     int32_t* orientation);

// Postnet on a caller's image without an engine context (room for 12 characters and a zero).
QUNE_BARCODE_EXPORT int32_t find_postnet(void* ctx, const void* pixels, int32_t width, int32_t pitch,
                                         int32_t height, char* text);
QUNE_BARCODE_EXPORT int32_t find_oriented_postnet(void* ctx, const void* pixels, int32_t width, int32_t pitch,
                                                  int32_t height, char* text, int32_t reading_code);

#ifdef __cplusplus
}
#endif
