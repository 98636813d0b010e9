// The pre-processing module's flat C interface: the binarization record, despeckle, rule-line
// removal and resampling of the OCR engine under their names without the engine prefix. Each
// forwards its arguments unchanged; no exception leaves the module.
#include "biparam.h"
#include "cleanup.h"
#include "resample.h"

#define QUNE_EXPORT extern "C" __attribute__((visibility("default")))

QUNE_EXPORT stt_biparam* bi_setup(RowReader reader)
{
    try {
        return vek_bi_setup(reader);
    } catch (...) {
        return nullptr;
    }
}

QUNE_EXPORT int bi_upset(stt_biparam* record)
{
    try {
        return vek_bi_upset(record);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT void set_image_pointer(stt_biparam* record, uint8_t* pixels)
{
    try {
        vek_set_image_pointer(record, pixels);
    } catch (...) {
        return;
    }
}

QUNE_EXPORT int bi_set_smooth(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_smooth(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_undithering(stt_biparam* p, bool v)
{
    try {
        return vek_bi_set_undithering(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_nb_threads(stt_biparam* p, int v)
{
    try {
        return vek_bi_set_nb_threads(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_thresh(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_thresh(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_fill_mean(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_fill_mean(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_satur(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_satur(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_contrast(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_contrast(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_delta1(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_delta1(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_delta2(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_delta2(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_brightness(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_brightness(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_black1(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_black1(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_black2(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_black2(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_sigma(stt_biparam* p, int8_t v)
{
    try {
        return vek_bi_set_sigma(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_dropout(stt_biparam* p, DropoutTest test, void* context)
{
    try {
        return vek_bi_set_dropout(p, test, context);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_normalize_magnitude(stt_biparam* p, uint8_t v)
{
    try {
        return vek_bi_set_normalize_magnitude(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_internal_gaussian_smoothing(stt_biparam* p, bool v)
{
    try {
        return vek_bi_set_internal_gaussian_smoothing(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_set_debug_folder(stt_biparam* p, const char* folder)
{
    try {
        return vek_bi_set_debug_folder(p, folder);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_smooth(const stt_biparam* p, uint8_t* v)
{
    try {
        return vek_bi_get_smooth(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_thresh(const stt_biparam* p, uint8_t* v)
{
    try {
        return vek_bi_get_thresh(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_satur(const stt_biparam* p, uint8_t* v)
{
    try {
        return vek_bi_get_satur(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_delta1(const stt_biparam* p, uint8_t* v)
{
    try {
        return vek_bi_get_delta1(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_delta2(const stt_biparam* p, uint8_t* v)
{
    try {
        return vek_bi_get_delta2(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_black1(const stt_biparam* p, uint8_t* v)
{
    try {
        return vek_bi_get_black1(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_black2(const stt_biparam* p, uint8_t* v)
{
    try {
        return vek_bi_get_black2(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_get_sigma(const stt_biparam* p, int8_t* v)
{
    try {
        return vek_bi_get_sigma(p, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_gradl_do(const stt_biparam* p, void* context, int type, int width, int resolution, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    try {
        return vek_bi_gradl_do(p, context, type, width, resolution, x0, x1, y0, y1, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_gradl_do_sobel(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    try {
        return vek_bi_gradl_do_sobel(p, context, type, width, x0, x1, y0, y1, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_gradl_do_with_resolution(const stt_biparam* p, void* context, int type, int height, int width, int resolution, uint8_t* bitmap)
{
    try {
        return vek_bi_gradl_do_with_resolution(p, context, type, height, width, resolution, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_grey_gradl_do(const stt_biparam* p, const uint8_t* grey, int rows, int cols, uint8_t* bitmap)
{
    try {
        return vek_bi_grey_gradl_do(p, grey, rows, cols, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_thresh_do(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    try {
        return vek_bi_thresh_do(p, context, type, width, x0, x1, y0, y1, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_gradl(int config, RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    try {
        return vek_bi_gradl(config, reader, context, type, width, x0, x1, y0, y1, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_gradl_dropout(int config, RowReader reader, void* context, DropoutTest test, void* test_context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    try {
        return vek_bi_gradl_dropout(config, reader, context, test, test_context, type, width, x0, x1, y0, y1, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_thresh(int config, uint8_t thresh, RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    try {
        return vek_bi_thresh(config, thresh, reader, context, type, width, x0, x1, y0, y1, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bi_thresh_dropout(int config, uint8_t thresh, RowReader reader, void* context, DropoutTest test, void* test_context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap)
{
    try {
        return vek_bi_thresh_dropout(config, thresh, reader, context, test, test_context, type, width, x0, x1, y0, y1, bitmap);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int despeckl_mem(uint8_t* bitmap, int height, int width, int bpl, int limit)
{
    try {
        return vek_despeckl_mem(bitmap, height, width, bpl, limit);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int despeckl_cb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context)
{
    try {
        return vek_despeckl_cb_mem(bitmap, height, width, bpl, test, context);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int despeckl_c_mem(uint8_t* bitmap, int height, int width, int bpl, int limit, int distance)
{
    try {
        return vek_despeckl_c_mem(bitmap, height, width, bpl, limit, distance);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int despeckl_ccb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context, int distance)
{
    try {
        return vek_despeckl_ccb_mem(bitmap, height, width, bpl, test, context, distance);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int despeckl_selective(uint8_t* bitmap, int height, int width, int bpl, int resolution, int limit, int density)
{
    try {
        return vek_despeckl_selective(bitmap, height, width, bpl, resolution, limit, density);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT stt_lrm* lrm_init_mem(void* pixels, unsigned height, unsigned width, unsigned bytes_per_row)
{
    try {
        return vek_lrm_init_mem(pixels, height, width, bytes_per_row);
    } catch (...) {
        return nullptr;
    }
}

QUNE_EXPORT int lrm_set_zone(stt_lrm* r, unsigned x0, unsigned x1, unsigned y0, unsigned y1)
{
    try {
        return vek_lrm_set_zone(r, x0, x1, y0, y1);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_horz_min_length(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_horz_min_length(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_horz_max_thickness(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_horz_max_thickness(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_horz_max_gap(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_horz_max_gap(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_horz_dilate(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_horz_dilate(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_horz_clean_x(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_horz_clean_x(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_horz_clean_y(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_horz_clean_y(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_vert_min_length(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_vert_min_length(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_vert_max_thickness(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_vert_max_thickness(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_vert_max_gap(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_vert_max_gap(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_vert_dilate(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_vert_dilate(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_vert_clean_x(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_vert_clean_x(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_set_vert_clean_y(stt_lrm* r, unsigned v)
{
    try {
        return vek_lrm_set_vert_clean_y(r, v);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_do_horz(stt_lrm* r)
{
    try {
        return vek_lrm_do_horz(r);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_do_vert(stt_lrm* r)
{
    try {
        return vek_lrm_do_vert(r);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int lrm_exit(stt_lrm* r)
{
    try {
        return vek_lrm_exit(r);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bilinear_grey(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)
{
    try {
        return vek_bilinear_grey(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_grey(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)
{
    try {
        return vek_bicubic_grey(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_grey_with_threads(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl, int threads)
{
    try {
        return vek_bicubic_grey_with_threads(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl, threads);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bilinear_rgb(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)
{
    try {
        return vek_bilinear_rgb(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_rgb(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)
{
    try {
        return vek_bicubic_rgb(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_rgb_with_threads(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl, int threads)
{
    try {
        return vek_bicubic_rgb_with_threads(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl, threads);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_rgb_o(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)
{
    try {
        return vek_bicubic_rgb_o(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_rgb_o_with_threads(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl, int threads)
{
    try {
        return vek_bicubic_rgb_o_with_threads(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl, threads);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bilinear_bitonal(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)
{
    try {
        return vek_bilinear_bitonal(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_bitonal(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)
{
    try {
        return vek_bicubic_bitonal(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl);
    } catch (...) {
        return -1;
    }
}

QUNE_EXPORT int bicubic_bitonal_with_threads(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl, int threads)
{
    try {
        return vek_bicubic_bitonal_with_threads(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl, threads);
    } catch (...) {
        return -1;
    }
}
