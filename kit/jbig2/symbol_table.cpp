// Driving the host's classifier and copying what it found into a symbol table in host memory:
// one record per class (with its bitmap in the coder's word layout), one per placement.
#include "jbig2_parts.h"

#include <cstdlib>
#include <cstring>

namespace {

// Coordinates and sizes the text region and dictionary can code: every difference the
// coding procedures form from them stays inside the integer code's range.
constexpr int32_t MAX_COORDINATE = 1000000000;

uint64_t bitmapSize(int32_t height, int32_t width)
{
    return uint64_t(height) * 4 * ((uint64_t(width) + 31) / 32);
}

bool requiredSlotsPresent(const classifier_operations* op)
{
    return op && op->add_symbol_bitmap && op->process_page && op->get_instance_next_in_symbol &&
           op->get_instance_position && op->get_symbol_first && op->get_symbol_next && op->get_symbol_first_instance &&
           op->get_symbol_dim && op->set_max_dim && op->set_min_pixels && op->set_no_singleton && op->destroy &&
           op->setup;
}

bool imageIsBlank(const encoder_image& image)
{
    const size_t n = size_t(image.row_bytes) * image.height;
    for (size_t i = 0; i < n; ++i)
        if (image.pixels[i])
            return false;
    return true;
}

// A class's size as the classifier reports it, checked.
int32_t classDim(const classifier* record, int32_t class_id, int32_t& height, int32_t& width)
{
    height = width = 0;
    record->operations->get_symbol_dim(record->instance, class_id, &height, &width);
    if (height <= 0 || width <= 0 || height > MAX_COORDINATE || width > MAX_COORDINATE)
        return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
    return ZELK_JBIG2_OK;
}

int32_t enumerate(classifier* record, symbol_table* table, encoder_image* image)
{
    const classifier_operations* op = record->operations;
    void* inst = record->instance;

    int32_t nsymbols = 0, ninstances = 0;
    if (op->get_nsymbols)
        op->get_nsymbols(inst, &nsymbols);
    if (op->get_ninstances)
        op->get_ninstances(inst, &ninstances);
    if (nsymbols < 0 || ninstances < 0)
        return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
    if (uint64_t(nsymbols) * sizeof(symbol_entry) + uint64_t(ninstances) * sizeof(symbol_instance) > 0xFFFFFFFFu)
        return ZELK_JBIG2_NO_MEMORY;
    if (int32_t rc = symbol_table_allocate(table, uint32_t(nsymbols), uint32_t(ninstances)))
        return rc;

    // First pass: the bitmap buffer's size. Every enumeration is bounded by the counts the
    // classifier gave, so a classifier that keeps answering cannot hold the encoder.
    uint64_t total = 0;
    uint32_t classes = 0;
    for (int32_t id = op->get_symbol_first(inst); id >= 0; id = op->get_symbol_next(inst, id)) {
        if (classes == uint32_t(nsymbols))
            return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
        ++classes;
        int32_t h, w;
        if (int32_t rc = classDim(record, id, h, w))
            return rc;
        total += bitmapSize(h, w);
        if (total > 0xFFFFFFFFu)
            return ZELK_JBIG2_NO_MEMORY;
    }
    if (int32_t rc = symbol_table_allocate_bitmap_buffer(table, uint32_t(total)))
        return rc;

    // Second pass: class records and bitmaps, in enumeration order.
    uint32_t filled = 0;
    uint64_t offset = 0;
    for (int32_t id = op->get_symbol_first(inst); id >= 0; id = op->get_symbol_next(inst, id)) {
        if (filled == classes)
            return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
        int32_t h, w;
        if (int32_t rc = classDim(record, id, h, w))
            return rc;
        const uint64_t size = bitmapSize(h, w);
        if (offset + size > total)
            return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
        const int32_t stride = int32_t(4 * ((uint64_t(w) + 31) / 32));
        symbol_entry& s = table->symbols[filled++];
        s.class_id = id;
        s.height = h;
        s.width = w;
        s.symbol_index = int32_t(table->number_of_symbols + 1);
        s.bitmap_offset = uint32_t(offset);
        s.bitmap_size = uint32_t(size);
        uint8_t* bitmap = table->bitmaps + offset;
        op->add_symbol_bitmap(inst, id, 0, 0, bitmap, h, w, stride);
        encoder_image_swap_endian_bytes_ext(uint32_t(h), uint32_t(w), uint32_t(stride), bitmap);
        offset += size;
    }
    table->number_of_symbols = filled;

    // Third pass: placements, bottom row as the reference corner.
    uint32_t placed = 0;
    for (uint32_t k = 0; k < filled; ++k) {
        const int32_t id = table->symbols[k].class_id;
        const int32_t h = table->symbols[k].height;
        for (int32_t i = op->get_symbol_first_instance(inst, id); i != -1;
             i = op->get_instance_next_in_symbol(inst, i)) {
            if (placed == uint32_t(ninstances))
                return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
            int32_t x = -1, y = -1;
            op->get_instance_position(inst, i, &x, &y);
            if (x < 0 || y < 0 || x > MAX_COORDINATE || y > MAX_COORDINATE)
                return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
            symbol_instance& p = table->instances[placed++];
            p.instance_id = i;
            p.class_id = id;
            p.x = x;
            p.y = y + h - 1;
        }
    }
    // Records the classifier counted but never reported would be coded as placements of a
    // class that does not exist: only what was enumerated is kept.
    table->number_of_instances = placed;
    (void)image;
    return ZELK_JBIG2_OK;
}

} // namespace

extern "C" {

classifier* classifier_init(const host_interface* host, int32_t quality_factor, const classifier_operations* operations)
{
    if (!requiredSlotsPresent(operations))
        return nullptr;
    void* inst = operations->setup(host->context1, host->context2, host->context3);
    if (!inst)
        return nullptr;
    const zelk_jbig2_handle handle = host->alloc(host->user, sizeof(classifier));
    if (!handle) {
        operations->destroy(inst);
        return nullptr;
    }
    auto* record = static_cast<classifier*>(host->lock(host->user, handle));
    std::memset(record, 0, sizeof *record);
    record->own_handle = handle;
    record->instance = inst;
    record->host = *host;
    record->operations = operations;
    operations->set_no_singleton(inst, 1);
    if (operations->set_instances_removal)
        operations->set_instances_removal(inst, 1);
    if (operations->set_threshold)
        operations->set_threshold(inst, quality_factor);
    return record;
}

void classifier_destroy(classifier** record)
{
    if (!record || !*record)
        return;
    classifier* r = *record;
    r->operations->destroy(r->instance);
    const host_interface host = r->host;
    host.free(host.user, r->own_handle);
    *record = nullptr;
}

int32_t classifier_process_image(classifier* record, symbol_table* table, encoder_image* image, uint32_t height,
                                 uint32_t width, uint32_t bytes_per_line, uint32_t resolution, uint8_t black_is_one,
                                 const uint8_t* source)
{
    const classifier_operations* op = record->operations;
    void* inst = record->instance;
    op->set_max_dim(inst, resolution ? int32_t(resolution / 2) : 150);
    op->set_min_pixels(inst, 5);
    if (int32_t rc = encoder_image_create(&record->host, image, height, width, bytes_per_line, resolution,
                                          black_is_one, source))
        return rc;
    // The classifier takes signed sizes: a page beyond them cannot be handed over.
    if (height > 0x7FFFFFFFu || width > 0x7FFFFFFFu || image->row_bytes > 0x7FFFFFFFu) {
        encoder_image_destroy(&record->host, image);
        return ZELK_JBIG2_NO_MEMORY;
    }
    if (op->process_page(inst, image->pixels, int32_t(height), int32_t(width), int32_t(image->row_bytes)) < 0) {
        encoder_image_destroy(&record->host, image);
        return ZELK_JBIG2_CLASSIFIER_OR_FILE_FAILED;
    }
    if (imageIsBlank(*image))
        encoder_image_destroy(&record->host, image);
    return enumerate(record, table, image);
}

int32_t symbol_table_initialize(symbol_table* table, const host_interface* host)
{
    std::memset(table, 0, sizeof *table);
    table->host = *host;
    return ZELK_JBIG2_OK;
}

void symbol_table_free(symbol_table* table)
{
    const host_interface host = table->host;
    if (table->arrays_handle)
        host.free(host.user, table->arrays_handle);
    if (table->bitmap_handle)
        host.free(host.user, table->bitmap_handle);
    std::memset(table, 0, sizeof *table);
    table->host = host;
}

int32_t symbol_table_allocate(symbol_table* table, uint32_t number_of_symbols, uint32_t number_of_instances)
{
    table->number_of_symbols = number_of_symbols;
    table->number_of_instances = number_of_instances;
    if (number_of_symbols == 0)
        return ZELK_JBIG2_OK;
    const uint64_t size =
        uint64_t(number_of_symbols) * sizeof(symbol_entry) + uint64_t(number_of_instances) * sizeof(symbol_instance);
    if (size > 0xFFFFFFFFu)
        return ZELK_JBIG2_NO_MEMORY;
    const host_interface& h = table->host;
    const zelk_jbig2_handle handle = table->arrays_handle ? h.realloc(h.user, table->arrays_handle, uint32_t(size))
                                                          : h.alloc(h.user, uint32_t(size));
    if (!handle) {
        table->arrays_handle = 0;
        table->symbols = nullptr;
        table->instances = nullptr;
        return ZELK_JBIG2_NO_MEMORY;
    }
    table->arrays_handle = handle;
    auto* p = static_cast<uint8_t*>(h.lock(h.user, handle));
    std::memset(p, 0, size_t(size));
    table->symbols = reinterpret_cast<symbol_entry*>(p);
    table->instances = reinterpret_cast<symbol_instance*>(p + size_t(number_of_symbols) * sizeof(symbol_entry));
    return ZELK_JBIG2_OK;
}

int32_t symbol_table_allocate_bitmap_buffer(symbol_table* table, uint32_t size)
{
    if (size == 0)
        return ZELK_JBIG2_OK;
    const host_interface& h = table->host;
    const zelk_jbig2_handle handle =
        table->bitmap_handle ? h.realloc(h.user, table->bitmap_handle, size) : h.alloc(h.user, size);
    if (!handle) {
        table->bitmap_handle = 0;
        table->bitmaps = nullptr;
        return ZELK_JBIG2_NO_MEMORY;
    }
    table->bitmap_handle = handle;
    table->bitmaps = static_cast<uint8_t*>(h.lock(h.user, handle));
    std::memset(table->bitmaps, 0, size);
    return ZELK_JBIG2_OK;
}

static int compareInt(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

int compare_symbol_table_symbol(const void* a, const void* b)
{
    const auto* x = static_cast<const symbol_entry*>(a);
    const auto* y = static_cast<const symbol_entry*>(b);
    if (int c = compareInt(x->height, y->height))
        return c;
    if (int c = compareInt(x->width, y->width))
        return c;
    return compareInt(x->class_id, y->class_id);
}

int compare_symbol_table_component(const void* a, const void* b)
{
    const auto* x = static_cast<const symbol_instance*>(a);
    const auto* y = static_cast<const symbol_instance*>(b);
    if (int c = compareInt(x->y, y->y))
        return c;
    if (int c = compareInt(x->x, y->x))
        return c;
    return compareInt(x->instance_id, y->instance_id);
}

void symbol_table_normalize(symbol_table* table)
{
    if (table->number_of_symbols && table->symbols) {
        std::qsort(table->symbols, table->number_of_symbols, sizeof(symbol_entry), compare_symbol_table_symbol);
        for (uint32_t i = 0; i < table->number_of_symbols; ++i)
            table->symbols[i].symbol_index = int32_t(i);
    }
    if (table->number_of_instances && table->instances)
        std::qsort(table->instances, table->number_of_instances, sizeof(symbol_instance),
                   compare_symbol_table_component);
}

symbol_entry* symbol_table_symbol_find_symbol_by_id(symbol_table* table, int32_t class_id)
{
    for (uint32_t i = 0; i < table->number_of_symbols; ++i)
        if (table->symbols[i].class_id == class_id)
            return &table->symbols[i];
    return nullptr;
}

symbol_instance* symbol_table_component_find_symbol_by_id(symbol_table* table, int32_t instance_id)
{
    for (uint32_t i = 0; i < table->number_of_instances; ++i)
        if (table->instances[i].instance_id == instance_id)
            return &table->instances[i];
    return nullptr;
}

} // extern "C"
