// The fixed parts of JBIG2 data (T.88 7.2, 7.4 and D.4): file header, segment headers and the
// data headers of page information, symbol dictionary, text and generic regions. Big-endian.
#include "jbig2_parts.h"

#include <array>
#include <cstring>

namespace {

uint8_t* put32(uint8_t* d, uint32_t v)
{
    d[0] = uint8_t(v >> 24);
    d[1] = uint8_t(v >> 16);
    d[2] = uint8_t(v >> 8);
    d[3] = uint8_t(v);
    return d + 4;
}

uint8_t* put16(uint8_t* d, uint16_t v)
{
    d[0] = uint8_t(v >> 8);
    d[1] = uint8_t(v);
    return d + 2;
}

// Template 0 with its adaptive pixels at the default places (3,-1), (-3,-1), (2,-2), (-2,-2).
constexpr std::array<uint8_t, 8> DEFAULT_AT = {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};

constexpr std::array<uint8_t, 8> FILE_ID = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

uint8_t* regionInfo(uint8_t* d, uint32_t width, uint32_t height)
{
    d = put32(d, width);
    d = put32(d, height);
    d = put32(d, 0);
    d = put32(d, 0);
    *d++ = 0; // external combination operator OR
    return d;
}

uint32_t referredToBytes(uint32_t own_number)
{
    return own_number <= 256 ? 1 : own_number <= 65536 ? 2 : 4;
}

} // namespace

extern "C" {

uint32_t jbig2_file_header_write(uint8_t* destination, uint32_t number_of_pages)
{
    std::memcpy(destination, FILE_ID.data(), FILE_ID.size());
    destination[8] = 0x01; // sequential organisation, number of pages known
    put32(destination + 9, number_of_pages);
    return 13;
}

uint32_t jbig2_file_pageinfo_write(uint8_t* destination, uint32_t width, uint32_t height, uint32_t x_resolution,
                                   uint32_t y_resolution, int lossless)
{
    uint8_t* d = destination;
    d = put32(d, width);
    d = put32(d, height);
    d = put32(d, x_resolution);
    d = put32(d, y_resolution);
    *d++ = lossless ? 0x01 : 0x00;
    put16(d, 0); // not striped
    return 19;
}

uint32_t jbig2_file_generic_region_write(uint8_t* destination, uint32_t width, uint32_t height, int typical_prediction)
{
    uint8_t* d = regionInfo(destination, width, height);
    *d++ = typical_prediction ? 0x08 : 0x00;
    std::memcpy(d, DEFAULT_AT.data(), DEFAULT_AT.size());
    return 26;
}

uint32_t jbig2_file_symbol_table_write(uint8_t* destination, uint32_t number_of_symbols)
{
    uint8_t* d = put16(destination, 0);
    std::memcpy(d, DEFAULT_AT.data(), DEFAULT_AT.size());
    d += DEFAULT_AT.size();
    d = put32(d, number_of_symbols); // exported
    put32(d, number_of_symbols);     // new
    return 18;
}

uint32_t jbig2_file_text_region_write(uint8_t* destination, uint32_t width, uint32_t height, int refinement)
{
    uint8_t* d = regionInfo(destination, width, height);
    put16(d, refinement ? 0x0002 : 0x0000);
    return 19;
}

uint32_t jbig2_file_text_region_syminsts_write(uint8_t* destination, uint32_t number_of_instances)
{
    put32(destination, number_of_instances);
    return 4;
}

uint32_t jbig2_file_text_region_atflags_get_size(void) { return 4; }

uint32_t jbig2_file_text_region_atflags_write(uint8_t* destination)
{
    std::memset(destination, 0xFF, 4);
    return 4;
}

void jbig2_segment_initialize(jbig2_segment* segment, uint32_t number, uint32_t type, uint32_t page_association,
                              uint32_t data_length, uint32_t retention_bits)
{
    jbig2_segment_initialize_ext(segment, number, type, page_association, data_length, retention_bits, nullptr, 0);
}

void jbig2_segment_initialize_ext(jbig2_segment* segment, uint32_t number, uint32_t type, uint32_t page_association,
                                  uint32_t data_length, uint32_t retention_bits, const uint32_t* referred_to,
                                  uint32_t count)
{
    std::memset(segment, 0, sizeof *segment);
    segment->number = number;
    segment->type = type;
    segment->page_association = page_association;
    segment->data_length = data_length;
    segment->retention_bits = retention_bits;
    segment->referred_to_count = count > 2 ? 2 : count;
    for (uint32_t i = 0; i < segment->referred_to_count && referred_to; ++i)
        segment->referred_to[i] = referred_to[i];
}

uint32_t jbig2_segment_get_size(const jbig2_segment* segment)
{
    const uint32_t count = segment->referred_to_count > 2 ? 2 : segment->referred_to_count;
    return 4 + 1 + 1 + count * referredToBytes(segment->number) + (segment->page_association >= 256 ? 4 : 1) + 4;
}

uint32_t jbig2_segment_write(uint8_t* destination, const jbig2_segment* segment)
{
    const uint32_t count = segment->referred_to_count > 2 ? 2 : segment->referred_to_count;
    const bool large_page = segment->page_association >= 256;
    uint8_t* d = destination + jbig2_file_segment_write(destination, segment->number, segment->type,
                                                        int(segment->deferred_non_retain), segment->retention_bits,
                                                        count, large_page);
    const uint32_t width = referredToBytes(segment->number);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t r = segment->referred_to[i];
        if (width == 1)
            *d++ = uint8_t(r);
        else if (width == 2)
            d = put16(d, uint16_t(r));
        else
            d = put32(d, r);
    }
    if (large_page)
        d = put32(d, segment->page_association);
    else
        *d++ = uint8_t(segment->page_association);
    d = put32(d, segment->data_length);
    return uint32_t(d - destination);
}

uint32_t jbig2_file_segment_write(uint8_t* destination, uint32_t number, uint32_t type, int deferred,
                                  uint32_t retention_bits, uint32_t referred_to_count, int large_page)
{
    uint8_t* d = put32(destination, number);
    *d++ = uint8_t((type & 0x3F) | (large_page ? 0x40 : 0) | (deferred ? 0x80 : 0));
    *d++ = uint8_t((retention_bits & 0x1F) | ((referred_to_count & 0x7) << 5));
    return 6;
}

} // extern "C"
