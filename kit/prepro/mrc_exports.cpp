// The mixed-raster interface: the parameter record and its setters, the four segmentation entries
// (into caller buffers or into buffers handed to the caller), their release and the recomposition
// of a page from its three layers.
#include "alloc/alloc_hooks.h"
#include "bits.h"
#include "mrc.h"
#include "prepro.h"

#include <cstring>

using namespace prepro;

QUNE_EXPORT stt_mrcparam* mrc_setup_mem()
{
    return guarded(static_cast<stt_mrcparam*>(nullptr), [] { return new stt_mrcparam(); });
}

QUNE_EXPORT stt_mrcparam* mrc_setup() { return mrc_setup_mem(); }

QUNE_EXPORT int mrc_upset(stt_mrcparam* record)
{
    if (!record)
        return kRefused;
    delete record;
    return kDone;
}

#define QUNE_MRC_SETTER(name, type)                                                                                    \
    QUNE_EXPORT int mrc_set_##name(stt_mrcparam* record, int value)                                                   \
    {                                                                                                                  \
        if (!record)                                                                                                   \
            return kRefused;                                                                                           \
        record->name = type(value);                                                                                    \
        return kDone;                                                                                                  \
    }
QUNE_MRC_SETTER(inverted_text, uint8_t)
QUNE_MRC_SETTER(smooth, uint8_t)
QUNE_MRC_SETTER(brightness, uint8_t)
QUNE_MRC_SETTER(contrast, uint8_t)
QUNE_MRC_SETTER(max_height, uint16_t)
QUNE_MRC_SETTER(max_thickness, uint16_t)
QUNE_MRC_SETTER(min_pixels, uint8_t)
QUNE_MRC_SETTER(min_contrast, uint8_t)
QUNE_MRC_SETTER(factor_photo, uint16_t)
QUNE_MRC_SETTER(factor_foreground, uint16_t)
QUNE_MRC_SETTER(factor_background, uint16_t)
QUNE_MRC_SETTER(factor_mask, uint16_t)
#undef QUNE_MRC_SETTER

namespace {
constexpr int kGradientMethod = 0, kSobelMethod = 1;
}

// 0 keeps the gradient method; 1 is refused; any other value selects the Sobel method.
QUNE_EXPORT int mrc_set_binarize_method(stt_mrcparam* record, int value)
{
    if (!record || value == kSobelMethod)
        return kRefused;
    record->binarize_method = value == kGradientMethod ? kGradientMethod : kSobelMethod;
    return kDone;
}

QUNE_EXPORT int mrc_set_fill_foreground_local(stt_mrcparam* record, int value)
{
    const uint16_t v = uint16_t(value);
    if (!record || v > 1)
        return kRefused;
    record->fill_foreground_local = v;
    return kDone;
}

QUNE_EXPORT int mrc_set_fnct_callback_mask(stt_mrcparam* record, mrc_mask_callback callback, void* context)
{
    if (!record)
        return kRefused;
    record->mask_callback = callback;
    record->callback_context = context;
    return kDone;
}

QUNE_EXPORT int mrc_do_segment_with_threads(stt_mrcparam* record, int channels, const uint8_t* page,
                                            uint8_t* page_bitonal, int height, int width, int bitonal_bpl,
                                            uint8_t* mask, int mask_height, int mask_width, int mask_bpl,
                                            uint8_t* foreground, int fg_height, int fg_width, uint8_t* background,
                                            int bg_height, int bg_width, int threads)
{
    if (!record)
        return kRefused;
    const MrcLayers layers{channels,  page,     page_bitonal, height,     width,    bitonal_bpl, mask,
                           mask_height, mask_width, mask_bpl, foreground, fg_height, fg_width,   background,
                           bg_height, bg_width, threads};
    return guarded(kRefused, [&] { return mrc_segment(*record, layers); });
}

QUNE_EXPORT int mrc_do_segment(stt_mrcparam* record, int channels, const uint8_t* page, uint8_t* page_bitonal,
                               int height, int width, int bitonal_bpl, uint8_t* mask, int mask_height, int mask_width,
                               int mask_bpl, uint8_t* foreground, int fg_height, int fg_width, uint8_t* background,
                               int bg_height, int bg_width)
{
    return mrc_do_segment_with_threads(record, channels, page, page_bitonal, height, width, bitonal_bpl, mask,
                                       mask_height, mask_width, mask_bpl, foreground, fg_height, fg_width, background,
                                       bg_height, bg_width, 1);
}

QUNE_EXPORT int mrc_do_segment_mem_with_threads(stt_mrcparam* record, int channels, const uint8_t* page,
                                                uint8_t* page_bitonal, int height, int width, int bitonal_bpl,
                                                uint8_t** mask, int mask_height, int mask_width, int mask_bpl,
                                                uint8_t** foreground, int fg_height, int fg_width,
                                                uint8_t** background, int bg_height, int bg_width, int threads)
{
    if (!record || !mask || !foreground || !background)
        return kRefused;
    *mask = *foreground = *background = nullptr;
    // The sizes are checked before anything is allocated; a placeholder stands for each output.
    uint8_t placeholder = 0;
    const MrcLayers probe{channels,  page,     page_bitonal, height,       width,     bitonal_bpl, &placeholder,
                          mask_height, mask_width, mask_bpl, &placeholder, fg_height, fg_width,    &placeholder,
                          bg_height, bg_width, threads};
    if (!mrc_layers_ok(probe))
        return kRefused;
    const size_t ch = size_t(channels);
    auto* m = static_cast<uint8_t*>(malloc_with_hook(uint64_t(mask_height) * uint64_t(mask_bpl)));
    auto* f = static_cast<uint8_t*>(malloc_with_hook(uint64_t(fg_height) * uint64_t(fg_width) * ch));
    auto* b = static_cast<uint8_t*>(malloc_with_hook(uint64_t(bg_height) * uint64_t(bg_width) * ch));
    int rc = kRefused;
    if (m && f && b)
        rc = mrc_do_segment_with_threads(record, channels, page, page_bitonal, height, width, bitonal_bpl, m,
                                         mask_height, mask_width, mask_bpl, f, fg_height, fg_width, b, bg_height,
                                         bg_width, threads);
    if (rc != kDone) {
        free_with_hook(m), free_with_hook(f), free_with_hook(b);
        return kRefused;
    }
    *mask = m, *foreground = f, *background = b;
    return kDone;
}

QUNE_EXPORT int mrc_do_segment_mem(stt_mrcparam* record, int channels, const uint8_t* page, uint8_t* page_bitonal,
                                   int height, int width, int bitonal_bpl, uint8_t** mask, int mask_height,
                                   int mask_width, int mask_bpl, uint8_t** foreground, int fg_height, int fg_width,
                                   uint8_t** background, int bg_height, int bg_width)
{
    return mrc_do_segment_mem_with_threads(record, channels, page, page_bitonal, height, width, bitonal_bpl, mask,
                                           mask_height, mask_width, mask_bpl, foreground, fg_height, fg_width,
                                           background, bg_height, bg_width, 1);
}

QUNE_EXPORT int mrc_free_image(void*, void* buffer)
{
    free_with_hook(buffer);
    return kDone;
}

// Mask bit 1 takes the foreground pixel, 0 the background pixel, each layer scaled to the page.
QUNE_EXPORT int mrc_recompose(int channels, const uint8_t* mask, int height, int width, int mask_bpl,
                              const uint8_t* foreground, int fg_height, int fg_width, const uint8_t* background,
                              int bg_height, int bg_width, uint8_t* page)
{
    const int ch = channels == 1 ? 1 : 3;
    if (!mask || !foreground || !background || !page || height <= 0 || width <= 0 || fg_height <= 0 ||
        fg_width <= 0 || bg_height <= 0 || bg_width <= 0 || !bitonal_fits(height, width, mask_bpl) ||
        !pixels_fit(height, width, ch, int64_t(width) * ch) || !pixels_fit(fg_height, fg_width, ch, int64_t(fg_width) * ch) ||
        !pixels_fit(bg_height, bg_width, ch, int64_t(bg_width) * ch))
        return kRefused;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* m = mask + y * mask_bpl;
        const int64_t fy = y * fg_height / height, by = y * bg_height / height;
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* src = pixel(m, x) ? foreground + (fy * fg_width + x * fg_width / width) * ch
                                             : background + (by * bg_width + x * bg_width / width) * ch;
            std::memcpy(page + (y * width + x) * ch, src, size_t(ch));
        }
    }
    return kDone;
}
