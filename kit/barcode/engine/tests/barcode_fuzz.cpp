// Random pages and option sets through the whole search: the first bytes choose the page
// size, the symbologies and the slot settings, the rest are the page's pixels, read once as
// a one-bit page and once as a grey picture.
#include "qunebarcode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef QBC_FUZZ_READINGS
// The fuzz corpus readings test keeps what the searches deliver.
void fuzz_reading(const void* text, int32_t length, int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t orientation);
#endif

namespace {

int32_t ignore(void*, const void* text, int32_t length, int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               int32_t orientation)
{
#ifdef QBC_FUZZ_READINGS
    fuzz_reading(text, length, slot, x0, y0, x1, y1, orientation);
#else
    (void)text, (void)length, (void)slot, (void)x0, (void)y0, (void)x1, (void)y1, (void)orientation;
#endif
    return 0;
}

int32_t stop_sometimes(void* user, int32_t)
{
    return (*static_cast<int*>(user))-- == 0 ? -2 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    const int width = 8 + data[0] % 250;
    const int height = 8 + data[1] % 250;
    const uint32_t kinds = uint32_t(data[2]) | uint32_t(data[3]) << 8;
    const int orientation = data[4] & 15;
    const int flags = data[5];
    const int form = 1 + data[6] % 4;
    const int stop_first = data[7] % 8;
    int stop_after = stop_first;
    const int depth = data[8];
    data += 12;
    size -= 12;
    const int stride = (width + 7) / 8 + (flags & 1);
    std::vector<uint8_t> page(size_t(stride) * size_t(height), 0);
    // the page repeats the input so that small inputs still make patterns everywhere
    for (size_t i = 0; i < page.size() && size; ++i)
        page[i] = data[i % size];

    static constexpr int kTypes[] = {1, 2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 22, 23, 28};
    std::vector<int> types;
    for (size_t k = 0; k < std::size(kTypes); ++k)
        if (kinds & (1u << (k % 16)) || (k >= 16 && (kinds & 0x8000)))
            types.push_back(kTypes[k]);
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(int(types.size()));
    for (size_t s = 0; s < types.size(); ++s) {
        find_ha_barcode_set_type(h, int(s), types[s]);
        find_ha_barcode_set_orientation(h, int(s), orientation);
        find_ha_barcode_set_partial(h, int(s), (flags >> 1) & 1);
        find_ha_barcode_set_relaxed_structural_checks(h, int(s), (flags >> 2) & 1);
        find_ha_barcode_set_checksum(h, int(s), (flags >> 3) & 1, (flags >> 4) & 1);
        find_ha_barcode_set_lengths(h, int(s), (flags >> 5) & 3, 0);
    }
    find_ha_barcode_set_work_depth(h, depth);
    find_ha_barcode_set_global(h, flags & 0x80);
    dtct_handle* ctx = dtct_initialize();
    dtct_set_image(ctx, page.data(), width, height, stride, 100 + depth * 4);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(ignore));
    dtct_set_option(ctx, 37, 3);
    dtct_set_option(ctx, 40, form);
    dtct_set_option(ctx, 29, (flags & 0x40) ? 20 : 0);
    dtct_fbc_img_3(ctx, h, stop_sometimes, &stop_after);
    dtct_destroy_handle(ctx);

    // The same bytes as a grey picture.
    std::vector<uint8_t> grey(size_t(width + (flags & 1)) * size_t(height), 0);
    for (size_t i = 0; i < grey.size() && size; ++i)
        grey[i] = data[i % size];
    ctx = dtct_initialize();
    dtct_set_grey_image(ctx, grey.data(), width, height, width + (flags & 1), 100 + depth * 4);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(ignore));
    dtct_set_option(ctx, 37, 3);
    dtct_set_option(ctx, 40, form);
    stop_after = stop_first;
    dtct_fbc_img_3(ctx, h, stop_sometimes, &stop_after);
    dtct_destroy_handle(ctx);

    // The zone finders on the same page through their own descriptors.
    find_ha_idescr* d = find_ha_idescr_new(page.data(), width, stride, height, 300);
    std::vector<uint32_t> text(4096);
    int32_t o = 0;
    find_ha_barcode_set_option(h, 1, (flags & 0x20) ? 2 : 1);
    const int reading_code = size ? int8_t(data[0]) % 40 : 0; // a header alone has no pixel bytes
    find_ha_oriented_barcode(h, d, text.data(), int32_t(text.size()), reading_code);
    find_ha_oriented_pdf417(h, d, text.data(), int32_t(text.size()), flags & 1, &o);
    find_ha_oriented_postnet(h, d, text.data(), int32_t(text.size()), flags & 1, &o);
    char postnet[16];
    find_oriented_postnet(nullptr, page.data(), width, stride, height, postnet, flags & 1);
    find_ha_idescr_destroy(d);
    find_ha_barcode_handle_destroy(h);
    return 0;
}
