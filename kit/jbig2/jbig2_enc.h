// qunejbig2: encodes one black-and-white page as JBIG2 (ITU-T T.88) data, as a stand-alone
// file, as segments for another container, or as a one-page PDF file.
//
// The library allocates nothing from the system heap: every block is a memory handle of the
// host, reached through the five callbacks of host_interface. Symbol compression drives a
// connected-component classifier that the host supplies as a table of 17 operations.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_JBIG2_API __attribute__((visibility("default")))

// An opaque host memory handle; 0 means none (or a failed allocation).
typedef uintptr_t zelk_jbig2_handle;

typedef zelk_jbig2_handle (*zelk_jbig2_alloc_fn)(void* user, uint32_t size);
typedef void (*zelk_jbig2_free_fn)(void* user, zelk_jbig2_handle handle);
typedef zelk_jbig2_handle (*zelk_jbig2_realloc_fn)(void* user, zelk_jbig2_handle handle, uint32_t size);
typedef void* (*zelk_jbig2_lock_fn)(void* user, zelk_jbig2_handle handle);
typedef void (*zelk_jbig2_unlock_fn)(void* user, zelk_jbig2_handle handle);

// Nine pointer-sized words; copied by value into every working object that allocates.
typedef struct host_interface {
    void* user;
    zelk_jbig2_alloc_fn alloc;
    zelk_jbig2_free_fn free;
    zelk_jbig2_realloc_fn realloc;
    zelk_jbig2_lock_fn lock;
    zelk_jbig2_unlock_fn unlock;
    void* context1; // the three host contexts go to the classifier's setup, unchanged
    void* context2;
    void* context3;
} host_interface;

// The host's classifier, in slot order. Slots 0 to 12 must be present for symbol mode.
typedef struct classifier_operations {
    int32_t (*add_symbol_bitmap)(void* instance, int32_t class_id, int32_t x, int32_t y, uint8_t* destination,
                                 int32_t height, int32_t width, int32_t stride);
    int32_t (*process_page)(void* instance, uint8_t* pixels, int32_t height, int32_t width, int32_t stride);
    int32_t (*get_instance_next_in_symbol)(void* instance, int32_t instance_id);
    int32_t (*get_instance_position)(void* instance, int32_t instance_id, int32_t* x, int32_t* y);
    int32_t (*get_symbol_first)(void* instance);
    int32_t (*get_symbol_next)(void* instance, int32_t class_id);
    int32_t (*get_symbol_first_instance)(void* instance, int32_t class_id);
    int32_t (*get_symbol_dim)(void* instance, int32_t class_id, int32_t* height, int32_t* width);
    int32_t (*set_max_dim)(void* instance, int32_t value);
    int32_t (*set_min_pixels)(void* instance, int32_t value);
    int32_t (*set_no_singleton)(void* instance, int32_t value);
    int32_t (*destroy)(void* instance);
    void* (*setup)(void* context1, void* context2, void* context3);
    int32_t (*get_nsymbols)(void* instance, int32_t* count);
    int32_t (*get_ninstances)(void* instance, int32_t* count);
    int32_t (*set_instances_removal)(void* instance, int32_t value);
    int32_t (*set_threshold)(void* instance, int32_t value);
} classifier_operations;

typedef struct zelk_jbig2_enc {
    zelk_jbig2_handle own_handle;
    uint8_t compression_mode; // 0 generic; any other value symbol
    uint8_t output_mode;      // 1 embedded; any other value stand-alone
    int32_t quality_factor;
    host_interface host;
    classifier_operations operations;
} zelk_jbig2_enc;

enum {
    ZELK_JBIG2_OK = 0,
    ZELK_JBIG2_PDF_NEEDS_SYMBOL_MODE = 1,
    ZELK_JBIG2_CLASSIFIER_OR_FILE_FAILED = 3,
    ZELK_JBIG2_NO_MEMORY = 4, // also: a page or classifier size that cannot be represented
    ZELK_JBIG2_BAD_CLASSIFIER_DATA = 6,
};

ZELK_JBIG2_API zelk_jbig2_enc* zelk_jbig2_enc_create(void* user, zelk_jbig2_alloc_fn alloc, zelk_jbig2_free_fn free,
                                                     zelk_jbig2_realloc_fn realloc, zelk_jbig2_lock_fn lock,
                                                     zelk_jbig2_unlock_fn unlock, void* context1, void* context2,
                                                     void* context3, const classifier_operations* operations);
ZELK_JBIG2_API void zelk_jbig2_reset(zelk_jbig2_enc* encoder);
ZELK_JBIG2_API void zelk_jbig2_enc_destroy(zelk_jbig2_enc* encoder);
ZELK_JBIG2_API void zelk_jbig2_enc_set_compression_mode(zelk_jbig2_enc* encoder, uint8_t mode);
ZELK_JBIG2_API void zelk_jbig2_enc_set_output_mode(zelk_jbig2_enc* encoder, uint8_t mode);
ZELK_JBIG2_API int32_t zelk_jbig2_enc_set_param_quality_factor(zelk_jbig2_enc* encoder, int32_t quality);

ZELK_JBIG2_API int32_t zelk_jbig2_enc_img_compress_bw(zelk_jbig2_enc* encoder, uint32_t height, uint32_t width,
                                                      uint32_t bytes_per_line, uint32_t resolution,
                                                      uint8_t black_is_one, const uint8_t* pixels,
                                                      zelk_jbig2_handle* out_handle, uint32_t* out_size);
ZELK_JBIG2_API int32_t zelk_jbig2_enc_img_compress_bw_to_pdf(zelk_jbig2_enc* encoder, uint32_t height, uint32_t width,
                                                             uint32_t bytes_per_line, uint32_t resolution,
                                                             uint8_t black_is_one, const uint8_t* pixels,
                                                             const char* path);

ZELK_JBIG2_API int32_t zelk_jbig2_append_to_handle(zelk_jbig2_handle* handle, uint32_t* size, const void* bytes,
                                                   uint32_t length, const host_interface* host);

// One 8-byte word the library neither reads nor writes.
ZELK_JBIG2_API extern uint64_t zelk_jbig2_parameters;

#ifdef __cplusplus
}
#endif
