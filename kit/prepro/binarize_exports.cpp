// The binarization record and its operations under the module's names: each export checks the
// zone against the image width it is given, then forwards to the engine's operation of the same
// name. No exception leaves the module.
#include "alloc/alloc_hooks.h"
#include "biparam.h"
#include "prepro.h"

#include <algorithm>
#include <cstring>

using prepro::guarded;
using prepro::kRefused;

namespace {

constexpr int kDefaultResolution = 300;
constexpr int kTypeGrey = 1, kTypeRgb = 3;

bool type_ok(int type) { return type >= kTypeGrey && type <= kTypeRgb; }

} // namespace

QUNE_EXPORT stt_biparam* bi_setup(RowReader reader)
{
    return guarded(static_cast<stt_biparam*>(nullptr), [&] { return vek_bi_setup(reader); });
}

QUNE_EXPORT int bi_upset(stt_biparam* record)
{
    return guarded(kRefused, [&] { return vek_bi_upset(record); });
}

QUNE_EXPORT void bi_set_image_pointer(stt_biparam* record, uint8_t* pixels)
{
    if (record)
        vek_set_image_pointer(record, pixels);
}

#define QUNE_BI_SETTER(name, type)                                                                                     \
    QUNE_EXPORT int bi_set_##name(stt_biparam* p, type v)                                                             \
    {                                                                                                                  \
        return guarded(kRefused, [&] { return vek_bi_set_##name(p, v); });                                            \
    }
QUNE_BI_SETTER(smooth, uint8_t)
QUNE_BI_SETTER(undithering, bool)
QUNE_BI_SETTER(thresh, uint8_t)
QUNE_BI_SETTER(fill_mean, uint8_t)
QUNE_BI_SETTER(satur, uint8_t)
QUNE_BI_SETTER(contrast, uint8_t)
QUNE_BI_SETTER(delta1, uint8_t)
QUNE_BI_SETTER(delta2, uint8_t)
QUNE_BI_SETTER(brightness, uint8_t)
QUNE_BI_SETTER(black1, uint8_t)
QUNE_BI_SETTER(black2, uint8_t)
QUNE_BI_SETTER(sigma, int8_t)
QUNE_BI_SETTER(normalize_magnitude, uint8_t)
QUNE_BI_SETTER(internal_gaussian_smoothing, bool)
#undef QUNE_BI_SETTER

// A count above the module's bound starts that many workers, no more.
QUNE_EXPORT int bi_set_nb_threads(stt_biparam* p, int v)
{
    return guarded(kRefused, [&] { return vek_bi_set_nb_threads(p, std::min(v, prepro::kMaxWorkers)); });
}

QUNE_EXPORT int bi_set_dropout(stt_biparam* p, DropoutTest test, void* context)
{
    return guarded(kRefused, [&] { return vek_bi_set_dropout(p, test, context); });
}

QUNE_EXPORT int bi_set_debug_folder(stt_biparam* p, const char* folder)
{
    return guarded(kRefused, [&] { return folder ? vek_bi_set_debug_folder(p, folder) : kRefused; });
}

#define QUNE_BI_GETTER(name, type)                                                                                     \
    QUNE_EXPORT int bi_get_##name(const stt_biparam* p, type* v)                                                      \
    {                                                                                                                  \
        return v ? vek_bi_get_##name(p, v) : kRefused;                                                                 \
    }
QUNE_BI_GETTER(smooth, uint8_t)
QUNE_BI_GETTER(thresh, uint8_t)
QUNE_BI_GETTER(satur, uint8_t)
QUNE_BI_GETTER(delta1, uint8_t)
QUNE_BI_GETTER(delta2, uint8_t)
QUNE_BI_GETTER(black1, uint8_t)
QUNE_BI_GETTER(black2, uint8_t)
QUNE_BI_GETTER(sigma, int8_t)
#undef QUNE_BI_GETTER

QUNE_EXPORT int bi_gradl_do(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                            uint8_t* bitmap)
{
    if (!common::zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused,
                   [&] { return vek_bi_gradl_do(p, context, type, width, kDefaultResolution, x0, x1, y0, y1, bitmap); });
}

QUNE_EXPORT int bi_gradl_do_debug(stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                                  uint8_t* bitmap, const char* folder)
{
    if (!common::zone_fits(width, x0, x1, y0, y1) || !folder)
        return kRefused;
    return guarded(kRefused, [&] {
        return vek_bi_gradl_do_debug(p, context, type, width, kDefaultResolution, x0, x1, y0, y1, bitmap, folder);
    });
}

QUNE_EXPORT int bi_gradl_do_sobel(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0,
                                  int y1, uint8_t* bitmap)
{
    if (!common::zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused, [&] { return vek_bi_gradl_do_sobel(p, context, type, width, x0, x1, y0, y1, bitmap); });
}

QUNE_EXPORT int bi_gradl_do_with_resolution(const stt_biparam* p, void* context, int type, int height, int width,
                                            int resolution, uint8_t* bitmap)
{
    if (!common::zone_fits(width, 0, width, 0, height))
        return kRefused;
    return guarded(kRefused, [&] {
        return vek_bi_gradl_do_with_resolution(p, context, type, height, width, resolution, bitmap);
    });
}

QUNE_EXPORT int bi_grey_gradl_do(const stt_biparam* p, const uint8_t* grey, int rows, int cols, uint8_t* bitmap)
{
    if (!grey || !common::zone_fits(cols, 0, cols, 0, rows) || !prepro::page_fits(rows, cols, cols))
        return kRefused;
    return guarded(kRefused, [&] { return vek_bi_grey_gradl_do(p, grey, rows, cols, bitmap); });
}

QUNE_EXPORT int bi_thresh_do(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                             uint8_t* bitmap)
{
    if (!common::zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused, [&] { return vek_bi_thresh_do(p, context, type, width, x0, x1, y0, y1, bitmap); });
}

QUNE_EXPORT int bi_gradl(int config, RowReader reader, void* context, int type, int width, int x0, int x1, int y0,
                         int y1, uint8_t* bitmap)
{
    if (!common::zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused, [&] { return vek_bi_gradl(config, reader, context, type, width, x0, x1, y0, y1, bitmap); });
}

QUNE_EXPORT int bi_gradl_dropout(int config, RowReader reader, void* context, DropoutTest test, void* test_context,
                                 int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    if (!common::zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused, [&] {
        return vek_bi_gradl_dropout(config, reader, context, test, test_context, type, width, x0, x1, y0, y1, bitmap);
    });
}

QUNE_EXPORT int bi_thresh(int config, uint8_t thresh, RowReader reader, void* context, int type, int width, int x0,
                          int x1, int y0, int y1, uint8_t* bitmap)
{
    if (!common::zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused,
                   [&] { return vek_bi_thresh(config, thresh, reader, context, type, width, x0, x1, y0, y1, bitmap); });
}

QUNE_EXPORT int bi_thresh_dropout(int config, uint8_t thresh, RowReader reader, void* context, DropoutTest test,
                                  void* test_context, int type, int width, int x0, int x1, int y0, int y1,
                                  uint8_t* bitmap)
{
    if (!common::zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused, [&] {
        return vek_bi_thresh_dropout(config, thresh, reader, context, test, test_context, type, width, x0, x1, y0, y1,
                                     bitmap);
    });
}

// Grey of a zone copied into the caller's buffer: at most the zone's own bytes are copied, so a
// length beyond the zone is refused instead of reading past the module's copy.
QUNE_EXPORT int bi_color2greybuf(int smooth, RowReader reader, void* context, const stt_imagec* image, int type,
                                 int width, int resolution, int x0, int x1, int y0, int y1, uint8_t* destination,
                                 int length, int threads, int undithering)
{
    if (!common::zone_fits(width, x0, x1, y0, y1) || !destination || length < 0
        || int64_t(length) > int64_t(x1 - x0) * (y1 - y0) || threads < 1 || !type_ok(type))
        return kRefused;
    return guarded(kRefused, [&] {
        uint8_t* grey = nullptr;
        const int rc = vek_bi_color2grey(uint8_t(smooth), reader, context, image, type, width, resolution, x0, x1, y0,
                                         y1, &grey, std::min(threads, prepro::kMaxWorkers), undithering != 0);
        if (rc == 0 && grey)
            std::memcpy(destination, grey, size_t(length));
        free_with_hook(grey);
        return rc == 0 ? 0 : kRefused;
    });
}
