// The encoder's building blocks: MQ coder, working images, symbol table and classifier driver,
// dictionary and text-region coding, segment writers and page layouts. All are exported with
// C linkage so that a host (and the tests) can use them one by one.
#pragma once

#include "jbig2_enc.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// Returns the status of a call that fails (any status but 0) from the calling function.
#define JBIG2_TRY(expr)                                                                                               \
    do {                                                                                                              \
        if (int32_t rc_ = (expr))                                                                                     \
            return rc_;                                                                                               \
    } while (0)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- MQ arithmetic coder ---------------------------------------------------------------

// One probability state: Qe, the next index after an MPS, the next index after an LPS.
// Indices 0..45 are the states of T.88 Table E.1 with MPS 0, 46..91 the same with MPS 1.
typedef struct jbig2_ctbl_entry {
    uint16_t qe;
    uint8_t next_mps;
    uint8_t next_lps;
} jbig2_ctbl_entry;

ZELK_JBIG2_API extern const jbig2_ctbl_entry ctbl[92];

enum {
    JBIG2_IADH = 1,
    JBIG2_IADS = 2,
    JBIG2_IADT = 3,
    JBIG2_IADW = 4,
    JBIG2_IAEX = 5,
    JBIG2_IAFS = 6,
    JBIG2_INT_SLOTS = 13,
    JBIG2_CHUNK_SIZE = 102400,
};

typedef struct arithmetic_encoder {
    host_interface host;
    uint32_t c;
    uint16_t a;
    uint8_t ct;
    uint8_t b;
    int32_t byte_count;
    uint8_t* iaid_contexts;
    zelk_jbig2_handle iaid_handle;
    uint8_t int_contexts[JBIG2_INT_SLOTS][512];
    uint8_t generic_contexts[65536];
    zelk_jbig2_handle collected_handle;
    uint32_t collected_size;
    zelk_jbig2_handle chunk_handle;
    uint8_t* chunk;
    uint32_t chunk_fill;
} arithmetic_encoder;

ZELK_JBIG2_API int32_t arithmetic_encoder_initialize(arithmetic_encoder* coder, const host_interface* host);
ZELK_JBIG2_API void arithmetic_encoder_destroy(arithmetic_encoder* coder);
ZELK_JBIG2_API int32_t encode_bit(arithmetic_encoder* coder, uint8_t* contexts, uint32_t index, int bit);
ZELK_JBIG2_API int32_t byteout(arithmetic_encoder* coder);
ZELK_JBIG2_API int32_t arithmetic_encoder_flush(arithmetic_encoder* coder);
ZELK_JBIG2_API uint32_t arithmetic_encoder_get_encoded_data_size(const arithmetic_encoder* coder);
ZELK_JBIG2_API void arithmetic_encoder_get_encoded_data(const arithmetic_encoder* coder, uint8_t* destination);
ZELK_JBIG2_API int32_t arithmetic_encoder_encoder_int(arithmetic_encoder* coder, int slot, int32_t value);
ZELK_JBIG2_API int32_t arithmetic_encoder_encode_oob(arithmetic_encoder* coder, int slot);
ZELK_JBIG2_API int32_t arithmetic_encoder_encode_iaid(arithmetic_encoder* coder, uint32_t code_length, uint32_t symbol);
ZELK_JBIG2_API int32_t arithmetic_encoder_encode_bw_image(arithmetic_encoder* coder, const uint32_t* rows,
                                                          uint32_t width, uint32_t height);

// ---- working images --------------------------------------------------------------------

typedef struct encoder_image {
    uint32_t height;
    uint32_t width;
    uint32_t row_bytes; // 4 * ceil(width / 32)
    uint32_t resolution;
    uint8_t* pixels;
    zelk_jbig2_handle handle;
} encoder_image;

ZELK_JBIG2_API int32_t encoder_image_create(const host_interface* host, encoder_image* image, uint32_t height,
                                            uint32_t width, uint32_t bytes_per_line, uint32_t resolution,
                                            uint8_t black_is_one, const uint8_t* source);
ZELK_JBIG2_API void encoder_image_destroy(const host_interface* host, encoder_image* image);
ZELK_JBIG2_API void encoder_image_swap_endian_bytes(encoder_image* image);
ZELK_JBIG2_API void encoder_image_swap_endian_bytes_ext(uint32_t height, uint32_t width, uint32_t row_bytes,
                                                        uint8_t* rows);
ZELK_JBIG2_API void encoder_image_do_padding(encoder_image* image);
ZELK_JBIG2_API void encoder_image_do_padding_ext(uint32_t height, uint32_t width, uint32_t row_bytes, uint8_t* rows);

// ---- symbol table and classifier -------------------------------------------------------

typedef struct symbol_entry {
    int32_t class_id;
    int32_t height;
    int32_t width;
    int32_t symbol_index;
    uint32_t bitmap_offset;
    uint32_t bitmap_size;
} symbol_entry;

typedef struct symbol_instance {
    int32_t instance_id;
    int32_t class_id;
    int32_t x;
    int32_t y; // bottom row
} symbol_instance;

typedef struct symbol_table {
    host_interface host;
    uint32_t number_of_symbols;
    uint32_t number_of_instances;
    symbol_entry* symbols;
    symbol_instance* instances;
    zelk_jbig2_handle arrays_handle;
    zelk_jbig2_handle bitmap_handle;
    uint8_t* bitmaps;
} symbol_table;

typedef struct classifier {
    zelk_jbig2_handle own_handle;
    void* instance;
    host_interface host;
    const classifier_operations* operations;
} classifier;

ZELK_JBIG2_API classifier* classifier_init(const host_interface* host, int32_t quality_factor,
                                           const classifier_operations* operations);
ZELK_JBIG2_API void classifier_destroy(classifier** record);
ZELK_JBIG2_API int32_t classifier_process_image(classifier* record, symbol_table* table, encoder_image* image,
                                                uint32_t height, uint32_t width, uint32_t bytes_per_line,
                                                uint32_t resolution, uint8_t black_is_one, const uint8_t* source);

ZELK_JBIG2_API int32_t symbol_table_initialize(symbol_table* table, const host_interface* host);
ZELK_JBIG2_API void symbol_table_free(symbol_table* table);
ZELK_JBIG2_API int32_t symbol_table_allocate(symbol_table* table, uint32_t number_of_symbols,
                                             uint32_t number_of_instances);
ZELK_JBIG2_API int32_t symbol_table_allocate_bitmap_buffer(symbol_table* table, uint32_t size);
ZELK_JBIG2_API void symbol_table_normalize(symbol_table* table);
ZELK_JBIG2_API int compare_symbol_table_symbol(const void* a, const void* b);
ZELK_JBIG2_API int compare_symbol_table_component(const void* a, const void* b);
ZELK_JBIG2_API symbol_entry* symbol_table_symbol_find_symbol_by_id(symbol_table* table, int32_t class_id);
ZELK_JBIG2_API symbol_instance* symbol_table_component_find_symbol_by_id(symbol_table* table, int32_t instance_id);

// ---- dictionary and text region --------------------------------------------------------

ZELK_JBIG2_API int32_t encoder_encode_symbols(const host_interface* host, symbol_table* table,
                                              arithmetic_encoder* coder);
ZELK_JBIG2_API int32_t encoder_encode_components(const host_interface* host, symbol_table* table,
                                                 arithmetic_encoder* coder);
ZELK_JBIG2_API uint32_t encoder_log2up(uint32_t n);

// ---- segment and header writers --------------------------------------------------------

typedef struct jbig2_segment {
    uint32_t number;
    uint32_t type;
    uint32_t deferred_non_retain;
    uint32_t retention_bits;
    uint32_t page_association;
    uint32_t data_length;
    uint32_t referred_to[2];
    uint32_t referred_to_count;
} jbig2_segment;

ZELK_JBIG2_API uint32_t jbig2_file_header_write(uint8_t* destination, uint32_t number_of_pages);
ZELK_JBIG2_API uint32_t jbig2_file_pageinfo_write(uint8_t* destination, uint32_t width, uint32_t height,
                                                  uint32_t x_resolution, uint32_t y_resolution, int lossless);
ZELK_JBIG2_API uint32_t jbig2_file_generic_region_write(uint8_t* destination, uint32_t width, uint32_t height,
                                                        int typical_prediction);
ZELK_JBIG2_API uint32_t jbig2_file_symbol_table_write(uint8_t* destination, uint32_t number_of_symbols);
ZELK_JBIG2_API uint32_t jbig2_file_text_region_write(uint8_t* destination, uint32_t width, uint32_t height,
                                                     int refinement);
ZELK_JBIG2_API uint32_t jbig2_file_text_region_syminsts_write(uint8_t* destination, uint32_t number_of_instances);
ZELK_JBIG2_API uint32_t jbig2_file_text_region_atflags_get_size(void);
ZELK_JBIG2_API uint32_t jbig2_file_text_region_atflags_write(uint8_t* destination);
ZELK_JBIG2_API void jbig2_segment_initialize(jbig2_segment* segment, uint32_t number, uint32_t type,
                                             uint32_t page_association, uint32_t data_length,
                                             uint32_t retention_bits);
ZELK_JBIG2_API void jbig2_segment_initialize_ext(jbig2_segment* segment, uint32_t number, uint32_t type,
                                                 uint32_t page_association, uint32_t data_length,
                                                 uint32_t retention_bits, const uint32_t* referred_to,
                                                 uint32_t count);
ZELK_JBIG2_API uint32_t jbig2_segment_get_size(const jbig2_segment* segment);
ZELK_JBIG2_API uint32_t jbig2_segment_write(uint8_t* destination, const jbig2_segment* segment);
ZELK_JBIG2_API uint32_t jbig2_file_segment_write(uint8_t* destination, uint32_t number, uint32_t type,
                                                 int deferred, uint32_t retention_bits, uint32_t referred_to_count,
                                                 int large_page);

// ---- page encoding ---------------------------------------------------------------------

ZELK_JBIG2_API int32_t encoder_encode_generic_mode(const host_interface* host, uint32_t height, uint32_t width,
                                                   uint32_t bytes_per_line, uint32_t resolution,
                                                   uint8_t black_is_one, const uint8_t* source, int embedded,
                                                   zelk_jbig2_handle* out_handle, uint32_t* out_size);
ZELK_JBIG2_API int32_t encoder_encode_symbol_mode(const host_interface* host, uint32_t height, uint32_t width,
                                                  uint32_t bytes_per_line, uint32_t resolution,
                                                  uint8_t black_is_one, const uint8_t* source, int embedded,
                                                  int32_t quality_factor, zelk_jbig2_handle* out_handle,
                                                  uint32_t* out_size, const classifier_operations* operations);
ZELK_JBIG2_API int32_t encoder_output_file_header(const host_interface* host, zelk_jbig2_handle* out_handle,
                                                  uint32_t* out_size);
ZELK_JBIG2_API int32_t encoder_output_symbol_table(const host_interface* host, symbol_table* table,
                                                   uint32_t* next_number, uint32_t* dictionary_number,
                                                   zelk_jbig2_handle* out_handle, uint32_t* out_size);
ZELK_JBIG2_API int32_t encoder_output_page(const host_interface* host, symbol_table* table, uint32_t* next_number,
                                           uint32_t dictionary_number, uint32_t width, uint32_t height,
                                           uint32_t resolution, zelk_jbig2_handle* out_handle, uint32_t* out_size);
ZELK_JBIG2_API int32_t encoder_output_generic_region(const host_interface* host, uint32_t* next_number,
                                                     encoder_image* image, zelk_jbig2_handle* out_handle,
                                                     uint32_t* out_size);
ZELK_JBIG2_API int32_t encoder_output_file_footer(const host_interface* host, uint32_t* next_number,
                                                  zelk_jbig2_handle* out_handle, uint32_t* out_size);

#ifdef __cplusplus
}
#endif
