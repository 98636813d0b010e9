// One compress call: the page as one generic region, or classified into a symbol dictionary,
// a text region and a residue region; written as a stand-alone file or as bare segments.
#include "jbig2_parts.h"

#include <cstring>

namespace {

enum : uint32_t {
    SEGMENT_SYMBOL_DICTIONARY = 0,
    SEGMENT_TEXT_REGION = 6,
    SEGMENT_GENERIC_REGION = 38,
    SEGMENT_PAGE_INFORMATION = 48,
    SEGMENT_END_OF_PAGE = 49,
    SEGMENT_END_OF_FILE = 51,
    DIRECTORY_SIZE = 18,
    FILE_HEADER_SIZE = 13,
    PAGE_INFO_SIZE = 19,
    GENERIC_HEADER_SIZE = 26,
    DICTIONARY_HEADER_SIZE = 18,
    TEXT_HEADER_SIZE = 19 + 4,
};

// Grows the output to end + extra bytes and returns the locked bytes, or null (handle then 0).
uint8_t* growAndLock(const host_interface* h, zelk_jbig2_handle* out, uint64_t new_size)
{
    if (new_size > 0xFFFFFFFFu) {
        // Not representable in the 32-bit sizes of the host interface.
        if (*out)
            h->free(h->user, *out);
        *out = 0;
        return nullptr;
    }
    const zelk_jbig2_handle grown =
        *out ? h->realloc(h->user, *out, uint32_t(new_size)) : h->alloc(h->user, uint32_t(new_size));
    *out = grown;
    if (!grown)
        return nullptr;
    return static_cast<uint8_t*>(h->lock(h->user, grown));
}

// Appends one segment: header, data header of header_size bytes written by fill, coded bytes.
template <typename Fill>
int32_t appendSegment(const host_interface* h, zelk_jbig2_handle* out, uint32_t* out_size, jbig2_segment& segment,
                      uint32_t header_size, const arithmetic_encoder* coder, Fill fill)
{
    const uint32_t coded = coder ? arithmetic_encoder_get_encoded_data_size(coder) : 0;
    const uint64_t data = uint64_t(header_size) + coded;
    if (data > 0xFFFFFFFFu)
        return ZELK_JBIG2_NO_MEMORY;
    segment.data_length = uint32_t(data);
    const uint64_t total = jbig2_segment_get_size(&segment) + data;
    uint8_t* base = growAndLock(h, out, uint64_t(*out_size) + total);
    if (!base)
        return ZELK_JBIG2_NO_MEMORY;
    uint8_t* d = base + *out_size;
    d += jbig2_segment_write(d, &segment);
    fill(d);
    d += header_size;
    if (coder)
        arithmetic_encoder_get_encoded_data(coder, d);
    h->unlock(h->user, *out);
    *out_size += uint32_t(total);
    return ZELK_JBIG2_OK;
}

struct CoderGuard {
    arithmetic_encoder* coder;
    ~CoderGuard() { arithmetic_encoder_destroy(coder); }
};

struct ImageGuard {
    const host_interface* host;
    encoder_image* image;
    ~ImageGuard() { encoder_image_destroy(host, image); }
};

struct TableGuard {
    symbol_table* table;
    ~TableGuard() { symbol_table_free(table); }
};

// Coders are large (the template-0 contexts alone are 64 KiB): one per segment, on the heap of
// the host, would cost a call per segment; a local in a helper function keeps the stack bounded.
int32_t encodeGeneric(const host_interface* host, uint32_t height, uint32_t width, uint32_t bytes_per_line,
                      uint32_t resolution, uint8_t black_is_one, const uint8_t* source, int embedded,
                      zelk_jbig2_handle* out_handle, uint32_t* out_size)
{
    encoder_image image{};
    ImageGuard image_guard{host, &image};
    JBIG2_TRY(encoder_image_create(host, &image, height, width, bytes_per_line, resolution, black_is_one, source));
    encoder_image_swap_endian_bytes(&image);

    arithmetic_encoder coder;
    CoderGuard coder_guard{&coder};
    if (int32_t rc = arithmetic_encoder_initialize(&coder, host))
        return rc;
    JBIG2_TRY(arithmetic_encoder_encode_bw_image(&coder, reinterpret_cast<const uint32_t*>(image.pixels), width, height));
    encoder_image_destroy(host, &image);
    JBIG2_TRY(arithmetic_encoder_flush(&coder));

    const uint32_t coded = arithmetic_encoder_get_encoded_data_size(&coder);
    jbig2_segment page, region, end_of_page, end_of_file;
    jbig2_segment_initialize(&page, 0, SEGMENT_PAGE_INFORMATION, 1, PAGE_INFO_SIZE, 0);
    jbig2_segment_initialize(&region, 1, SEGMENT_GENERIC_REGION, 1, 0, 0);
    const uint64_t region_data = uint64_t(GENERIC_HEADER_SIZE) + coded;
    if (region_data > 0xFFFFFFFFu)
        return ZELK_JBIG2_NO_MEMORY;
    region.data_length = uint32_t(region_data);
    jbig2_segment_initialize(&end_of_page, 2, SEGMENT_END_OF_PAGE, 1, 0, 0);
    jbig2_segment_initialize(&end_of_file, 3, SEGMENT_END_OF_FILE, 0, 0, 0);

    uint64_t total = jbig2_segment_get_size(&page) + PAGE_INFO_SIZE + jbig2_segment_get_size(&region) + region_data;
    if (!embedded)
        total += FILE_HEADER_SIZE + jbig2_segment_get_size(&end_of_page) + jbig2_segment_get_size(&end_of_file);
    *out_size = 0;
    uint8_t* d = growAndLock(host, out_handle, total);
    if (!d)
        return ZELK_JBIG2_NO_MEMORY;
    uint8_t* const start = d;
    if (!embedded)
        d += jbig2_file_header_write(d, 1);
    d += jbig2_segment_write(d, &page);
    d += jbig2_file_pageinfo_write(d, width, height, resolution, resolution, 1);
    d += jbig2_segment_write(d, &region);
    d += jbig2_file_generic_region_write(d, width, height, 0);
    arithmetic_encoder_get_encoded_data(&coder, d);
    d += coded;
    if (!embedded) {
        d += jbig2_segment_write(d, &end_of_page);
        d += jbig2_segment_write(d, &end_of_file);
    }
    host->unlock(host->user, *out_handle);
    *out_size = uint32_t(d - start);
    return ZELK_JBIG2_OK;
}

void putLittle32(uint8_t* d, uint32_t v)
{
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
    d[2] = uint8_t(v >> 16);
    d[3] = uint8_t(v >> 24);
}

} // namespace

extern "C" {

int32_t encoder_output_file_header(const host_interface* host, zelk_jbig2_handle* out_handle, uint32_t* out_size)
{
    uint8_t* base = growAndLock(host, out_handle, uint64_t(*out_size) + FILE_HEADER_SIZE);
    if (!base)
        return ZELK_JBIG2_NO_MEMORY;
    jbig2_file_header_write(base + *out_size, 1);
    host->unlock(host->user, *out_handle);
    *out_size += FILE_HEADER_SIZE;
    return ZELK_JBIG2_OK;
}

int32_t encoder_output_symbol_table(const host_interface* host, symbol_table* table, uint32_t* next_number,
                                    uint32_t* dictionary_number, zelk_jbig2_handle* out_handle, uint32_t* out_size)
{
    arithmetic_encoder coder;
    std::memset(&coder, 0, sizeof coder);
    coder.host = *host;
    CoderGuard guard{&coder};
    JBIG2_TRY(encoder_encode_symbols(host, table, &coder));
    jbig2_segment segment;
    jbig2_segment_initialize(&segment, *next_number, SEGMENT_SYMBOL_DICTIONARY, 0, 0, 1);
    const uint32_t count = table->number_of_symbols;
    JBIG2_TRY(appendSegment(host, out_handle, out_size, segment, DICTIONARY_HEADER_SIZE, &coder,
                      [count](uint8_t* d) { jbig2_file_symbol_table_write(d, count); }));
    *dictionary_number = (*next_number)++;
    return ZELK_JBIG2_OK;
}

int32_t encoder_output_page(const host_interface* host, symbol_table* table, uint32_t* next_number,
                            uint32_t dictionary_number, uint32_t width, uint32_t height, uint32_t resolution,
                            zelk_jbig2_handle* out_handle, uint32_t* out_size)
{
    arithmetic_encoder coder;
    std::memset(&coder, 0, sizeof coder);
    coder.host = *host;
    CoderGuard guard{&coder};
    JBIG2_TRY(encoder_encode_components(host, table, &coder));

    jbig2_segment page;
    jbig2_segment_initialize(&page, *next_number, SEGMENT_PAGE_INFORMATION, 1, PAGE_INFO_SIZE, 0);
    JBIG2_TRY(appendSegment(host, out_handle, out_size, page, PAGE_INFO_SIZE, nullptr, [&](uint8_t* d) {
        jbig2_file_pageinfo_write(d, width, height, resolution, resolution, 0);
    }));
    ++*next_number;

    jbig2_segment text;
    jbig2_segment_initialize_ext(&text, *next_number, SEGMENT_TEXT_REGION, 1, 0, 2, &dictionary_number, 1);
    const uint32_t instances = table->number_of_instances;
    JBIG2_TRY(appendSegment(host, out_handle, out_size, text, TEXT_HEADER_SIZE, &coder, [&](uint8_t* d) {
        d += jbig2_file_text_region_write(d, width, height, 0);
        jbig2_file_text_region_syminsts_write(d, instances);
    }));
    ++*next_number;
    return ZELK_JBIG2_OK;
}

int32_t encoder_output_generic_region(const host_interface* host, uint32_t* next_number, encoder_image* image,
                                      zelk_jbig2_handle* out_handle, uint32_t* out_size)
{
    encoder_image_swap_endian_bytes(image);
    arithmetic_encoder coder;
    std::memset(&coder, 0, sizeof coder);
    coder.host = *host;
    CoderGuard guard{&coder};
    JBIG2_TRY(arithmetic_encoder_initialize(&coder, host));
    JBIG2_TRY(arithmetic_encoder_encode_bw_image(&coder, reinterpret_cast<const uint32_t*>(image->pixels), image->width,
                                           image->height));
    JBIG2_TRY(arithmetic_encoder_flush(&coder));
    jbig2_segment segment;
    jbig2_segment_initialize(&segment, *next_number, SEGMENT_GENERIC_REGION, 1, 0, 0);
    const uint32_t w = image->width, h = image->height;
    JBIG2_TRY(appendSegment(host, out_handle, out_size, segment, GENERIC_HEADER_SIZE, &coder,
                      [&](uint8_t* d) { jbig2_file_generic_region_write(d, w, h, 0); }));
    ++*next_number;
    return ZELK_JBIG2_OK;
}

int32_t encoder_output_file_footer(const host_interface* host, uint32_t* next_number, zelk_jbig2_handle* out_handle,
                                   uint32_t* out_size)
{
    jbig2_segment end_of_page, end_of_file;
    jbig2_segment_initialize(&end_of_page, *next_number, SEGMENT_END_OF_PAGE, 1, 0, 0);
    JBIG2_TRY(appendSegment(host, out_handle, out_size, end_of_page, 0, nullptr, [](uint8_t*) {}));
    ++*next_number;
    jbig2_segment_initialize(&end_of_file, *next_number, SEGMENT_END_OF_FILE, 0, 0, 0);
    JBIG2_TRY(appendSegment(host, out_handle, out_size, end_of_file, 0, nullptr, [](uint8_t*) {}));
    ++*next_number;
    return ZELK_JBIG2_OK;
}

int32_t encoder_encode_generic_mode(const host_interface* host, uint32_t height, uint32_t width,
                                    uint32_t bytes_per_line, uint32_t resolution, uint8_t black_is_one,
                                    const uint8_t* source, int embedded, zelk_jbig2_handle* out_handle,
                                    uint32_t* out_size)
{
    return encodeGeneric(host, height, width, bytes_per_line, resolution, black_is_one, source, embedded, out_handle,
                         out_size);
}

int32_t encoder_encode_symbol_mode(const host_interface* host, uint32_t height, uint32_t width,
                                   uint32_t bytes_per_line, uint32_t resolution, uint8_t black_is_one,
                                   const uint8_t* source, int embedded, int32_t quality_factor,
                                   zelk_jbig2_handle* out_handle, uint32_t* out_size,
                                   const classifier_operations* operations)
{
    symbol_table table;
    symbol_table_initialize(&table, host);
    TableGuard table_guard{&table};
    encoder_image residue{};
    ImageGuard residue_guard{host, &residue};

    classifier* record = classifier_init(host, quality_factor, operations);
    if (!record)
        return ZELK_JBIG2_NO_MEMORY;
    const int32_t classified = classifier_process_image(record, &table, &residue, height, width, bytes_per_line,
                                                        resolution, black_is_one, source);
    classifier_destroy(&record);
    JBIG2_TRY(classified);

    *out_size = 0;
    const uint32_t lead = embedded ? DIRECTORY_SIZE : FILE_HEADER_SIZE;
    uint8_t* base = growAndLock(host, out_handle, lead);
    if (!base)
        return ZELK_JBIG2_NO_MEMORY;
    if (embedded)
        std::memset(base, 0, DIRECTORY_SIZE);
    else
        jbig2_file_header_write(base, 1);
    host->unlock(host->user, *out_handle);
    *out_size = lead;

    uint32_t next_number = 0, dictionary_number = 0;
    JBIG2_TRY(encoder_output_symbol_table(host, &table, &next_number, &dictionary_number, out_handle, out_size));
    const uint32_t global_end = *out_size;
    JBIG2_TRY(encoder_output_page(host, &table, &next_number, dictionary_number, width, height, resolution, out_handle,
                            out_size));
    symbol_table_free(&table);
    if (residue.handle) {
        JBIG2_TRY(encoder_output_generic_region(host, &next_number, &residue, out_handle, out_size));
        encoder_image_destroy(host, &residue);
    }
    const uint32_t page_end = *out_size;
    if (!embedded)
        return encoder_output_file_footer(host, &next_number, out_handle, out_size);

    uint8_t* d = static_cast<uint8_t*>(host->lock(host->user, *out_handle));
    d[0] = 'A';
    d[1] = 'B';
    putLittle32(d + 2, DIRECTORY_SIZE);
    putLittle32(d + 6, global_end - DIRECTORY_SIZE);
    putLittle32(d + 10, global_end);
    putLittle32(d + 14, page_end - global_end);
    host->unlock(host->user, *out_handle);
    return ZELK_JBIG2_OK;
}

} // extern "C"
