// Symbol dictionary (T.88 6.5) and text region (T.88 6.4) data, arithmetic coded with the
// fixed parameters the segment headers announce: no refinement, one strip, bottom-left corner.
#include "jbig2_parts.h"

namespace {

int32_t codeDictionary(symbol_table* t, arithmetic_encoder* e)
{
    const uint32_t n = t->number_of_symbols;
    int32_t previous_height = 0;
    uint32_t i = 0;
    while (i < n) {
        const int32_t height = t->symbols[i].height;
        JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IADH, height - previous_height));
        int32_t previous_width = 0;
        for (; i < n && t->symbols[i].height == height; ++i) {
            const symbol_entry& s = t->symbols[i];
            JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IADW, s.width - previous_width));
            JBIG2_TRY(arithmetic_encoder_encode_bw_image(e, reinterpret_cast<const uint32_t*>(t->bitmaps + s.bitmap_offset),
                                                   uint32_t(s.width), uint32_t(s.height)));
            previous_width = s.width;
        }
        JBIG2_TRY(arithmetic_encoder_encode_oob(e, JBIG2_IADW));
        previous_height = height;
    }
    // Export flags as run lengths: none skipped, then all exported.
    JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IAEX, 0));
    JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IAEX, int32_t(n)));
    return arithmetic_encoder_flush(e);
}

int32_t codeTextRegion(symbol_table* t, arithmetic_encoder* e)
{
    const uint32_t code_length = encoder_log2up(t->number_of_symbols);
    const uint32_t n = t->number_of_instances;
    JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IADT, 0));
    int32_t previous_t = 0;
    int32_t first_s = 0;
    uint32_t i = 0;
    while (i < n) {
        const int32_t strip_t = t->instances[i].y;
        JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IADT, strip_t - previous_t));
        int32_t current_s = 0;
        for (bool first = true; i < n && t->instances[i].y == strip_t; ++i, first = false) {
            const symbol_instance& p = t->instances[i];
            const symbol_entry* s = symbol_table_symbol_find_symbol_by_id(t, p.class_id);
            if (!s)
                return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
            if (first) {
                JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IAFS, p.x - first_s));
                first_s = p.x;
            } else {
                JBIG2_TRY(arithmetic_encoder_encoder_int(e, JBIG2_IADS, p.x - current_s));
            }
            JBIG2_TRY(arithmetic_encoder_encode_iaid(e, code_length, uint32_t(s->symbol_index)));
            current_s = p.x + s->width - 1;
        }
        JBIG2_TRY(arithmetic_encoder_encode_oob(e, JBIG2_IADS));
        previous_t = strip_t;
    }
    return arithmetic_encoder_flush(e);
}

} // namespace

extern "C" {

uint32_t encoder_log2up(uint32_t n)
{
    uint32_t bits = 0;
    while (bits < 32 && (uint64_t(1) << bits) < n)
        ++bits;
    return bits;
}

int32_t encoder_encode_symbols(const host_interface* host, symbol_table* table, arithmetic_encoder* coder)
{
    symbol_table_normalize(table);
    JBIG2_TRY(arithmetic_encoder_initialize(coder, host));
    return codeDictionary(table, coder);
}

int32_t encoder_encode_components(const host_interface* host, symbol_table* table, arithmetic_encoder* coder)
{
    JBIG2_TRY(arithmetic_encoder_initialize(coder, host));
    return codeTextRegion(table, coder);
}

} // extern "C"
