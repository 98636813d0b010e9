// The binarization record, its window operations and the one-shot entries.
#include "biparam.h"

#include "alloc/alloc_hooks.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

stt_biparam* vek_bi_setup(RowReader reader)
{
    auto* p = new (std::nothrow) stt_biparam;
    if (p)
        p->row_reader = reader;
    return p;
}

int vek_bi_upset(stt_biparam* record)
{
    delete record;
    return 0;
}

void vek_set_image_pointer(stt_biparam* record, uint8_t* pixels)
{
    if (record)
        record->imagec.pixels = pixels;
}

#define SETTER(name, type, body)                                                                                \
    int name(stt_biparam* p, type v)                                                                           \
    {                                                                                                          \
        if (!p)                                                                                                \
            return -1;                                                                                         \
        body;                                                                                                  \
        return 0;                                                                                              \
    }

SETTER(vek_bi_set_method, uint8_t, if (v > 1) return -1; p->method = v)
SETTER(vek_bi_set_smooth, uint8_t, p->smooth = v)
SETTER(vek_bi_set_undithering, bool, p->undithering = v)
SETTER(vek_bi_set_nb_threads, int, if (v <= 0) return -1; p->nb_threads = v)
SETTER(vek_bi_set_thresh, uint8_t, p->thresh = v)
SETTER(vek_bi_set_fill_mean, uint8_t, p->fill_mean = v != 0)
SETTER(vek_bi_set_satur, uint8_t, p->satur = v)
SETTER(vek_bi_set_contrast, uint8_t, const int d = v ? v : 1; p->delta1 = uint8_t(d);
       p->delta2 = uint8_t(d <= 15 ? (d + 1) / 2 : d - 8))
SETTER(vek_bi_set_delta1, uint8_t, p->delta1 = v)
SETTER(vek_bi_set_delta2, uint8_t, p->delta2 = v)
SETTER(vek_bi_set_brightness, uint8_t, p->black1 = v; p->black2 = uint8_t((v * 96) >> 7))
SETTER(vek_bi_set_black1, uint8_t, p->black1 = v)
SETTER(vek_bi_set_black2, uint8_t, p->black2 = v)
SETTER(vek_bi_set_sigma, int8_t, p->sigma = v)
SETTER(vek_bi_set_normalize_magnitude, uint8_t, p->normalize_magnitude = v)
SETTER(vek_bi_set_internal_gaussian_smoothing, bool, p->internal_gaussian_smoothing = v)
#undef SETTER

int vek_bi_set_dropout(stt_biparam* p, DropoutTest test, void* context)
{
    if (!p)
        return -1;
    p->dropout = test;
    p->dropout_context = context;
    return 0;
}

int vek_bi_set_debug_folder(stt_biparam* p, const char* folder)
{
    if (!p)
        return -1;
    p->debug_folder = std::filesystem::path(folder ? folder : "");
    return 0;
}

#define GETTER(name, type, field)                                                                               \
    int name(const stt_biparam* p, type* v)                                                                    \
    {                                                                                                          \
        if (!p || !v)                                                                                          \
            return -1;                                                                                         \
        *v = p->field;                                                                                         \
        return 0;                                                                                              \
    }
GETTER(vek_bi_get_method, uint8_t, method)
GETTER(vek_bi_get_smooth, uint8_t, smooth)
GETTER(vek_bi_get_thresh, uint8_t, thresh)
GETTER(vek_bi_get_fill_mean, uint8_t, fill_mean)
GETTER(vek_bi_get_satur, uint8_t, satur)
GETTER(vek_bi_get_delta1, uint8_t, delta1)
GETTER(vek_bi_get_delta2, uint8_t, delta2)
GETTER(vek_bi_get_black1, uint8_t, black1)
GETTER(vek_bi_get_black2, uint8_t, black2)
GETTER(vek_bi_get_sigma, int8_t, sigma)
GETTER(vek_bi_get_undithering, bool, undithering)
GETTER(vek_bi_get_nb_threads, int, nb_threads)
#undef GETTER

namespace {

struct GreyBuffer {
    uint8_t* data = nullptr;
    ~GreyBuffer() { free_with_hook(data); }
};

uint8_t raised(uint8_t smooth) { return smooth ? uint8_t(std::min(255, smooth + 2)) : 0; }

int dropout_step(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                 uint8_t* bitmap)
{
    if ((type == 2 || type == 3) && p->dropout && p->dropout_context)
        return bi_dropout(p->dropout, p->dropout_context, p->row_reader, context, width, x0, x1, y0, y1, bitmap) == 0
                   ? 0
                   : -1;
    return 0;
}

CannyParams canny_params(const stt_biparam* p)
{
    CannyParams c(p->fill_mean, p->delta1, p->delta2, p->black1, p->black2);
    c.internal_gaussian_smoothing = p->internal_gaussian_smoothing;
    c.normalize_magnitude = p->normalize_magnitude;
    return c;
}

} // namespace

int vek_bi_gradl_do(const stt_biparam* p, void* context, int type, int width, int resolution, int x0, int x1, int y0,
                    int y1, uint8_t* bitmap)
{
    if (!p || !bitmap)
        return -1;
    if (p->method == 1)
        return vek_bi_gradl_do_sobel(p, context, type, width, x0, x1, y0, y1, bitmap);
    GreyBuffer grey;
    if (vek_bi_color2grey(raised(p->smooth), p->row_reader, context, &p->imagec, type, width, resolution, x0, x1, y0,
                          y1, &grey.data, p->nb_threads, p->undithering) != 0)
        return -1;
    if (bi_grey_with_canny(canny_params(p), grey.data, y1 - y0, x1 - x0, bitmap, p->nb_threads, p->debug_folder) != 0)
        return -1;
    return dropout_step(p, context, type, width, x0, x1, y0, y1, bitmap);
}

int vek_bi_gradl_do_sobel(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                          uint8_t* bitmap)
{
    if (!p || !bitmap)
        return -1;
    GreyBuffer grey;
    if (vek_bi_color2grey(p->smooth, p->row_reader, context, &p->imagec, type, width, 300, x0, x1, y0, y1, &grey.data,
                          p->nb_threads, p->undithering) != 0)
        return -1;
    if (bi_grey_with_sobel(p->delta1, p->delta2, p->black1, p->black2, p->sigma, grey.data, y1 - y0, x1 - x0, bitmap) !=
        0)
        return -1;
    return dropout_step(p, context, type, width, x0, x1, y0, y1, bitmap);
}

int vek_bi_gradl_do_debug(stt_biparam* p, void* context, int type, int width, int resolution, int x0, int x1, int y0,
                          int y1, uint8_t* bitmap, const char* folder)
{
    if (vek_bi_set_debug_folder(p, folder) != 0)
        return -1;
    return vek_bi_gradl_do(p, context, type, width, resolution, x0, x1, y0, y1, bitmap);
}

int vek_bi_gradl_do_with_resolution(const stt_biparam* p, void* context, int type, int height, int width,
                                    int resolution, uint8_t* bitmap)
{
    return vek_bi_gradl_do(p, context, type, width, resolution, 0, width, 0, height, bitmap);
}

int vek_bi_grey_gradl_do(const stt_biparam* p, const uint8_t* grey, int rows, int cols, uint8_t* bitmap)
{
    if (!p || !grey || !bitmap)
        return -1;
    if (p->method == 1)
        return bi_grey_with_sobel(p->delta1, p->delta2, p->black1, p->black2, p->sigma, grey, rows, cols, bitmap) == 0
                   ? 0
                   : -1;
    return bi_grey_with_canny(canny_params(p), grey, rows, cols, bitmap, p->nb_threads, p->debug_folder) == 0 ? 0 : -1;
}

int vek_bi_thresh_do(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                     uint8_t* bitmap)
{
    if (!p || !bitmap)
        return -1;
    GreyBuffer grey;
    if (vek_bi_color2grey(raised(p->smooth), p->row_reader, context, &p->imagec, type, width, 300, x0, x1, y0, y1,
                          &grey.data, p->nb_threads, p->undithering) != 0)
        return -1;
    bi_grey_do_global(p->thresh, grey.data, y1 - y0, x1 - x0, bitmap);
    return dropout_step(p, context, type, width, x0, x1, y0, y1, bitmap);
}

namespace {

struct Record {
    stt_biparam* p;
    explicit Record(RowReader reader) : p(vek_bi_setup(reader)) {}
    ~Record() { vek_bi_upset(p); }
};

void smoothing_of(stt_biparam* p, int config)
{
    p->smooth = config == 0 ? 0 : 248;
    p->undithering = config != 0 && config != 1;
}

int gradl_record(int config, RowReader reader, void* context, DropoutTest test, void* test_context, int type,
                 int width, int x0, int x1, int y0, int y1, uint8_t* bitmap, bool plain)
{
    Record r(reader);
    if (!r.p)
        return -1;
    smoothing_of(r.p, config);
    r.p->delta1 = 40, r.p->delta2 = 32, r.p->satur = 0;
    if (plain) {
        r.p->black1 = 64, r.p->black2 = 48, r.p->sigma = 0;
    } else {
        r.p->black1 = 128, r.p->black2 = 96, r.p->sigma = config == 0 ? 127 : 0;
        r.p->dropout = test, r.p->dropout_context = test_context;
    }
    return vek_bi_gradl_do(r.p, context, type, width, 300, x0, x1, y0, y1, bitmap) >= 0 ? 0 : -1;
}

int thresh_record(int config, uint8_t thresh, RowReader reader, void* context, DropoutTest test, void* test_context,
                  int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    Record r(reader);
    if (!r.p)
        return -1;
    smoothing_of(r.p, config);
    r.p->thresh = thresh;
    r.p->dropout = test, r.p->dropout_context = test_context;
    return vek_bi_thresh_do(r.p, context, type, width, x0, x1, y0, y1, bitmap) >= 0 ? 0 : -1;
}

} // namespace

int vek_bi_gradl(int config, RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1,
                 uint8_t* bitmap)
{
    return gradl_record(config, reader, context, nullptr, nullptr, type, width, x0, x1, y0, y1, bitmap, false);
}

int vek_bi_gradl_dropout(int config, RowReader reader, void* context, DropoutTest test, void* test_context, int type,
                         int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    return gradl_record(config, reader, context, test, test_context, type, width, x0, x1, y0, y1, bitmap, false);
}

int vek_bi_gradlp(int config, RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1,
                  uint8_t* bitmap)
{
    return gradl_record(config, reader, context, nullptr, nullptr, type, width, x0, x1, y0, y1, bitmap, true);
}

int vek_bi_thresh(int config, uint8_t thresh, RowReader reader, void* context, int type, int width, int x0, int x1,
                  int y0, int y1, uint8_t* bitmap)
{
    return thresh_record(config, thresh, reader, context, nullptr, nullptr, type, width, x0, x1, y0, y1, bitmap);
}

int vek_bi_thresh_dropout(int config, uint8_t thresh, RowReader reader, void* context, DropoutTest test,
                          void* test_context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    return thresh_record(config, thresh, reader, context, test, test_context, type, width, x0, x1, y0, y1, bitmap);
}

int vek_binarize(int method, uint8_t thresh, int config, int enlarge, int plain, RowReader reader, void* context,
                 DropoutTest test, void* test_context, int type, int height, int width, uint8_t** bitmap,
                 uint8_t* factor)
{
    if (!bitmap || !factor || height <= 0 || width <= 0)
        return -1;
    *bitmap = nullptr;
    if (enlarge) {
        auto* b = static_cast<uint8_t*>(malloc_with_hook(uint64_t(4) * height * bi_bytes_per_line(4 * width)));
        if (!b)
            return -1;
        if (binarweb(method == 1, thresh, 2, reader, context, type, width, 0, width, 0, height, b) != 0) {
            free_with_hook(b);
            return -1;
        }
        *factor = 4;
        *bitmap = b;
        return 0;
    }
    if (method != 0 && method != 1)
        return -1;
    auto* b = static_cast<uint8_t*>(malloc_with_hook(uint64_t(height) * bi_bytes_per_line(width)));
    if (!b)
        return -1;
    const int r = method == 1 ? vek_bi_thresh(config, thresh, reader, context, type, width, 0, width, 0, height, b)
                  : plain     ? vek_bi_gradlp(config, reader, context, type, width, 0, width, 0, height, b)
                              : vek_bi_gradl_dropout(config, reader, context, test, test_context, type, width, 0, width,
                                                     0, height, b);
    if (r != 0) {
        free_with_hook(b);
        return -1;
    }
    *factor = 1;
    *bitmap = b;
    return 0;
}

int bi_ppm_out(const char* path, RowReader reader, void* context, int width, int height, int resolution)
{
    if (!path || !reader || width <= 0 || height <= 0)
        return -1;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "wb"), std::fclose);
    if (!f)
        return -1;
    auto* block = static_cast<uint8_t*>(malloc_with_hook(uint64_t(3) * width * height));
    if (!block)
        return -1;
    for (int y = 0; y < height; ++y)
        reader(context, y == 0 ? 0 : 1, block + size_t(3) * width * y);
    const bool ok = std::fprintf(f.get(), "P6\n#resolution=%d \n%d %d\n255\n", resolution, width, height) > 0 &&
                    std::fwrite(block, 1, size_t(3) * width * height, f.get()) == size_t(3) * width * height;
    free_with_hook(block);
    return ok && std::fclose(f.release()) == 0 ? 0 : -1;
}

int bi_pgm_out(const char* path, const uint8_t* grey, int width, int height, int resolution)
{
    if (!path || !grey || width <= 0 || height <= 0)
        return -1;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "wb"), std::fclose);
    if (!f)
        return -1;
    const bool ok = std::fprintf(f.get(), "P5\n#resolution=%d \n%d %d\n255\n", resolution, width, height) > 0 &&
                    std::fwrite(grey, 1, size_t(width) * height, f.get()) == size_t(width) * height;
    return ok && std::fclose(f.release()) == 0 ? 0 : -1;
}
