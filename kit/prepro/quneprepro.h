/* quneprepro: the pre-processing module's flat C interface over caller-owned page buffers.

   1-bit rows: bit 7 of a row's first byte is its leftmost pixel, 1 black. Grey: one byte a pixel,
   0 black. Colour: three (or four) bytes a pixel. Rows start every `bpl` (line bytes) bytes.
   Results: 0 done, -1 refused (an argument out of range, a buffer too small for the sizes given,
   an allocation failure), -2 the 1-bit skew correction's sizes too small; functions returning a
   handle return null on failure. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUNEPREPRO_API __attribute__((visibility("default")))

/* Rows of a page read one by one: mode 0 delivers the first row, mode 1 the next one. */
typedef int (*prepro_row_reader)(void* context, int mode, uint8_t* row);
/* Progress of the skew corrections: (step, total); the answer is not read. */
typedef int (*prepro_progress)(int step, int total);

/* ---- Frame ---------------------------------------------------------------------------------- */
QUNEPREPRO_API const char* prepro_get_version_number(void);
QUNEPREPRO_API const char* prepro_get_branch_name(void);
QUNEPREPRO_API const char* prepro_get_sha(void);

/* ---- Binarization ------------------------------------------------------------------------------- */
typedef struct stt_biparam stt_biparam;
typedef struct stt_imagec stt_imagec;
typedef int (*prepro_dropout)(void* context, uint8_t* colour);
QUNEPREPRO_API stt_biparam* bi_setup(prepro_row_reader reader);
QUNEPREPRO_API int bi_upset(stt_biparam* record);
QUNEPREPRO_API void bi_set_image_pointer(stt_biparam* record, uint8_t* pixels);
QUNEPREPRO_API int bi_set_smooth(stt_biparam* record, uint8_t value);
QUNEPREPRO_API int bi_set_thresh(stt_biparam* record, uint8_t value);
QUNEPREPRO_API int bi_set_contrast(stt_biparam* record, uint8_t value);
QUNEPREPRO_API int bi_set_brightness(stt_biparam* record, uint8_t value);
QUNEPREPRO_API int bi_set_nb_threads(stt_biparam* record, int value);
QUNEPREPRO_API int bi_set_dropout(stt_biparam* record, prepro_dropout test, void* context);
QUNEPREPRO_API int bi_get_smooth(const stt_biparam* record, uint8_t* value);
QUNEPREPRO_API int bi_get_delta1(const stt_biparam* record, uint8_t* value);
QUNEPREPRO_API int bi_get_delta2(const stt_biparam* record, uint8_t* value);
QUNEPREPRO_API int bi_gradl_do(const stt_biparam* record, void* context, int type, int width, int left, int right,
                               int top, int bottom, uint8_t* output);
QUNEPREPRO_API int bi_gradl_do_sobel(const stt_biparam* record, void* context, int type, int width, int left,
                                     int right, int top, int bottom, uint8_t* output);
QUNEPREPRO_API int bi_gradl_do_with_resolution(const stt_biparam* record, void* context, int type, int height,
                                               int width, int resolution, uint8_t* output);
QUNEPREPRO_API int bi_grey_gradl_do(const stt_biparam* record, const uint8_t* grey, int height, int width,
                                    uint8_t* output);
QUNEPREPRO_API int bi_thresh_do(const stt_biparam* record, void* context, int type, int width, int left, int right,
                                int top, int bottom, uint8_t* output);
QUNEPREPRO_API int bi_gradl(int mode, prepro_row_reader reader, void* context, int type, int width, int left,
                            int right, int top, int bottom, uint8_t* output);
QUNEPREPRO_API int bi_thresh(int mode, uint8_t threshold, prepro_row_reader reader, void* context, int type,
                             int width, int left, int right, int top, int bottom, uint8_t* output);
QUNEPREPRO_API int bi_color2greybuf(int smooth, prepro_row_reader reader, void* context, const stt_imagec* image,
                                    int type, int width, int resolution, int left, int right, int top, int bottom,
                                    uint8_t* destination, int length, int threads, int undithering);

/* ---- Despeckle, line removal, scaling -------------------------------------------------------- */
typedef int (*prepro_speckle_test)(void* context, int height, int width, int pixels);
typedef struct stt_lrm stt_lrm;
QUNEPREPRO_API int despeckl_mem(uint8_t* bits, int height, int width, int bpl, int size);
QUNEPREPRO_API int despeckl_c_mem(uint8_t* bits, int height, int width, int bpl, int size, int distance);
QUNEPREPRO_API int despeckl_cb_mem(uint8_t* bits, int height, int width, int bpl, prepro_speckle_test test,
                                   void* context);
QUNEPREPRO_API int despeckl_ccb_mem(uint8_t* bits, int height, int width, int bpl, prepro_speckle_test test,
                                    void* context, int distance);
QUNEPREPRO_API int despeckl_selective(uint8_t* bits, int height, int width, int bpl, int resolution, int size,
                                      int density);
QUNEPREPRO_API stt_lrm* lrm_init_mem(void* pixels, unsigned height, unsigned width, unsigned bpl);
QUNEPREPRO_API int lrm_set_zone(stt_lrm* context, unsigned x0, unsigned x1, unsigned y0, unsigned y1);
QUNEPREPRO_API int lrm_set_horz_min_length(stt_lrm* context, unsigned value);
QUNEPREPRO_API int lrm_set_vert_min_length(stt_lrm* context, unsigned value);
QUNEPREPRO_API int lrm_do_horz(stt_lrm* context);
QUNEPREPRO_API int lrm_do_vert(stt_lrm* context);
QUNEPREPRO_API int lrm_exit(stt_lrm* context);
#define QUNEPREPRO_SCALING(name)                                                                                       \
    QUNEPREPRO_API int name(const uint8_t* src, int src_height, int src_width, int src_bpl, uint8_t* dst,            \
                            int dst_height, int dst_width, int dst_bpl)
#define QUNEPREPRO_SCALING_THREADS(name)                                                                               \
    QUNEPREPRO_API int name(const uint8_t* src, int src_height, int src_width, int src_bpl, uint8_t* dst,            \
                            int dst_height, int dst_width, int dst_bpl, int threads)
QUNEPREPRO_SCALING(bilinear_grey);
QUNEPREPRO_SCALING(bicubic_grey);
QUNEPREPRO_SCALING_THREADS(bicubic_grey_with_threads);
QUNEPREPRO_SCALING(bilinear_rgb);
QUNEPREPRO_SCALING(bicubic_rgb);
QUNEPREPRO_SCALING_THREADS(bicubic_rgb_with_threads);
QUNEPREPRO_SCALING(bicubic_rgb_o);
QUNEPREPRO_SCALING_THREADS(bicubic_rgb_o_with_threads);
QUNEPREPRO_SCALING(bilinear_bitonal);
QUNEPREPRO_SCALING(bicubic_bitonal);
QUNEPREPRO_SCALING_THREADS(bicubic_bitonal_with_threads);
#undef QUNEPREPRO_SCALING
#undef QUNEPREPRO_SCALING_THREADS

/* ---- Skew measurement and correction --------------------------------------------------------- */
QUNEPREPRO_API int skbitmap_mem(const uint8_t* bits, int height, int width, int bpl, int* skew, int* denominator,
                                int* new_height, int* new_width);
QUNEPREPRO_API int sk_color_mem(prepro_row_reader reader, void* context, int type, int height, int width, int* skew,
                                int* denominator);
QUNEPREPRO_API int skrotbmp_dim(int skew, int unused, int height, int width, int* new_height, int* new_width);
QUNEPREPRO_API int skrotbmp_mem(int numerator, int denominator, uint8_t* source, int height, int width, int bpl,
                                uint8_t* destination, int dst_height, int dst_width, int dst_bpl,
                                prepro_progress progress);
QUNEPREPRO_API int skrotbmp_b_mem(int numerator, int denominator, uint8_t* source, int height, int width, int bpl,
                                  uint8_t* destination, int dst_height, int dst_width, int dst_bpl,
                                  prepro_progress progress);
QUNEPREPRO_API int skrotdim(int numerator, int denominator, int height, int width, int* new_height, int* new_width);
QUNEPREPRO_API int skrotimg_bg_mem(int numerator, int denominator, int bytes_per_pixel, uint8_t* buffer, int height,
                                   int width, const uint8_t* background, int buffer_height, int buffer_width,
                                   prepro_progress progress);
QUNEPREPRO_API int skrotimg_mem(int numerator, int denominator, int bytes_per_pixel, uint8_t* buffer, int height,
                                int width, int buffer_height, int buffer_width, prepro_progress progress);

/* ---- Rotation ------------------------------------------------------------------------------------ */
QUNEPREPRO_API int rotate_image_dim(int height, int width, int* new_height, int* new_width, double angle);
QUNEPREPRO_API int rotate_bitonal(const uint8_t* source, int src_height, int src_width, int src_bpl,
                                  uint8_t* destination, int dst_height, double angle, int dst_width, int dst_bpl);
QUNEPREPRO_API int rotate_color(int bytes_per_pixel, const uint8_t* background, const uint8_t* source,
                                int src_height, int src_width, int src_bpl, double angle, uint8_t* destination,
                                int dst_height, int dst_width, int dst_bpl);
QUNEPREPRO_API int vek_rotate_bitmap(int kind, const uint8_t* source, int height, int width, int bpl,
                                     uint8_t* destination, int dst_size, int* dst_bpl);
QUNEPREPRO_API int vek_rotate_090(const uint8_t* source, int width, int height, int bpl, uint8_t* destination,
                                  int dst_size, int* dst_bpl);
QUNEPREPRO_API int vek_rotate_270(const uint8_t* source, int width, int height, int bpl, uint8_t* destination,
                                  int dst_size, int* dst_bpl);
QUNEPREPRO_API int vek_rotate_180(const uint8_t* source, int width, int height, int bpl, uint8_t* destination,
                                  int dst_size, int* dst_bpl);
QUNEPREPRO_API int vek_rotate_color(int kind, int bytes_per_pixel, const uint8_t* source, int height, int width,
                                    uint8_t* destination, int* first, int* second);

/* ---- Border crop, colour statistics, text filter --------------------------------------------- */
QUNEPREPRO_API int cropbmp(int colour, const uint8_t* source, int height, int width, int bpl, uint8_t* destination);
QUNEPREPRO_API int cropimg(uint8_t* pixels, int type, int height, int width, int bpl, int dark_limit,
                           int border_limit, int step_limit, int* left, int* right, int* top, int* bottom);
QUNEPREPRO_API int cropgrey_get(int* value, const uint8_t* pixels, int height, int width, int bpl);
QUNEPREPRO_API int cropgrey_replace(int old_value, int new_value, uint8_t* pixels, int height, int width, int bpl);
QUNEPREPRO_API int cropcolor_get(uint8_t* colour, const uint8_t* pixels, int height, int width, int pixels_per_line);
QUNEPREPRO_API int cropcolor_replace(const uint8_t* old_colour, const uint8_t* new_colour, uint8_t* pixels,
                                     int height, int width, int pixels_per_line);
QUNEPREPRO_API int pre_tva(uint8_t* page, int height, int width, int bpl, int largest_height, int density);

/* ---- Rule lines ----------------------------------------------------------------------------------- */
QUNEPREPRO_API int linerm_h(uint8_t* page, int height, int width, int bpl, int thickness, int length, int gap,
                            int clean_x, int clean_y, int dilate);
QUNEPREPRO_API int linerm_v(uint8_t* page, int height, int width, int bpl, int thickness, int length, int gap,
                            int clean_x, int clean_y, int dilate);
QUNEPREPRO_API int extract_underline(int resolution, int direction, int decision, int opening, int thickness,
                                     int dilation, const uint8_t* source, uint8_t* destination, int height, int bpl,
                                     int search0, int search1);

/* ---- Perspective ---------------------------------------------------------------------------------- */
QUNEPREPRO_API int check_points_order(int* x0, int* y0, int* x1, int* y1, int* x2, int* y2, int* x3, int* y3);
QUNEPREPRO_API int give_appropriate_height_and_width(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3,
                                                     int* height, int* width);
QUNEPREPRO_API int perspective_transformation_color(uint8_t* source, uint8_t* destination, int src_width,
                                                    int src_height, int dst_width, int dst_height, int x0, int y0,
                                                    int x1, int y1, int x2, int y2, int x3, int y3);

/* ---- Mixed-raster separation ------------------------------------------------------------------- */
typedef struct stt_mrcparam stt_mrcparam;
typedef int (*mrc_mask_callback)(void* context, uint8_t* mask, int height, int width, int bpl);
QUNEPREPRO_API stt_mrcparam* mrc_setup_mem(void);
QUNEPREPRO_API stt_mrcparam* mrc_setup(void);
QUNEPREPRO_API int mrc_upset(stt_mrcparam* record);
QUNEPREPRO_API int mrc_set_inverted_text(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_binarize_method(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_smooth(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_brightness(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_contrast(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_max_height(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_max_thickness(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_min_pixels(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_min_contrast(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_factor_photo(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_factor_foreground(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_factor_background(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_factor_mask(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_fill_foreground_local(stt_mrcparam* record, int value);
QUNEPREPRO_API int mrc_set_fnct_callback_mask(stt_mrcparam* record, mrc_mask_callback callback, void* context);
QUNEPREPRO_API int mrc_do_segment_with_threads(stt_mrcparam* record, int channels, const uint8_t* page,
                                               uint8_t* page_bitonal, int height, int width, int bitonal_bpl,
                                               uint8_t* mask, int mask_height, int mask_width, int mask_bpl,
                                               uint8_t* foreground, int fg_height, int fg_width, uint8_t* background,
                                               int bg_height, int bg_width, int threads);
QUNEPREPRO_API int mrc_do_segment(stt_mrcparam* record, int channels, const uint8_t* page, uint8_t* page_bitonal,
                                  int height, int width, int bitonal_bpl, uint8_t* mask, int mask_height,
                                  int mask_width, int mask_bpl, uint8_t* foreground, int fg_height, int fg_width,
                                  uint8_t* background, int bg_height, int bg_width);
QUNEPREPRO_API int mrc_do_segment_mem_with_threads(stt_mrcparam* record, int channels, const uint8_t* page,
                                                   uint8_t* page_bitonal, int height, int width, int bitonal_bpl,
                                                   uint8_t** mask, int mask_height, int mask_width, int mask_bpl,
                                                   uint8_t** foreground, int fg_height, int fg_width,
                                                   uint8_t** background, int bg_height, int bg_width, int threads);
QUNEPREPRO_API int mrc_do_segment_mem(stt_mrcparam* record, int channels, const uint8_t* page, uint8_t* page_bitonal,
                                      int height, int width, int bitonal_bpl, uint8_t** mask, int mask_height,
                                      int mask_width, int mask_bpl, uint8_t** foreground, int fg_height,
                                      int fg_width, uint8_t** background, int bg_height, int bg_width);
QUNEPREPRO_API int mrc_free_image(void* unused, void* buffer);
QUNEPREPRO_API int mrc_recompose(int channels, const uint8_t* mask, int height, int width, int mask_bpl,
                                 const uint8_t* foreground, int fg_height, int fg_width, const uint8_t* background,
                                 int bg_height, int bg_width, uint8_t* page);

/* ---- Bitonal pattern matching ---------------------------------------------------------------- */
typedef struct stt_patm stt_patm;
QUNEPREPRO_API stt_patm* patm_init(uint8_t* page, int height, int width, int bpl);
QUNEPREPRO_API int patm_set_pattern(stt_patm* context, const uint8_t* pattern, int height, int width, int bpl);
QUNEPREPRO_API int patm_set_zone(stt_patm* context, int left, int right, int top, int bottom);
QUNEPREPRO_API int patm_set_kerning(stt_patm* context, int value);
QUNEPREPRO_API int patm_set_forward_thin(stt_patm* context, int value);
QUNEPREPRO_API int patm_set_forward_dilate(stt_patm* context, int value);
QUNEPREPRO_API int patm_set_backward_dilate(stt_patm* context, int value);
QUNEPREPRO_API int patm_set_backward_thin(stt_patm* context, int value);
QUNEPREPRO_API int patm_set_forward_match(stt_patm* context, int percent);
QUNEPREPRO_API int patm_set_backward_match(stt_patm* context, int percent);
QUNEPREPRO_API int patm_set_tile(stt_patm* context, int rows, int columns);
QUNEPREPRO_API int patm_set_max(stt_patm* context, int count);
QUNEPREPRO_API int patm_do(stt_patm* context);
QUNEPREPRO_API int patm_get_nb_match(stt_patm* context, uint16_t* count);
QUNEPREPRO_API int patm_get_match(stt_patm* context, int index, uint16_t* left, uint16_t* right, uint16_t* top,
                                  uint16_t* bottom);
QUNEPREPRO_API int patm_get_weight(stt_patm* context, int* first, int* second, int* third);
QUNEPREPRO_API int patm_exit(stt_patm* context);

/* ---- Symbol matching and enhancement --------------------------------------------------------- */
typedef struct stt_tm stt_tm;
QUNEPREPRO_API stt_tm* tm_setup_mem(void);
QUNEPREPRO_API stt_tm* tm_setup(void);
QUNEPREPRO_API int tm_upset(stt_tm* context);
QUNEPREPRO_API int tm_set_threshold(stt_tm* context, int value);
QUNEPREPRO_API int tm_set_min_pixels(stt_tm* context, int value);
QUNEPREPRO_API int tm_set_max_dim(stt_tm* context, int value);
QUNEPREPRO_API int tm_set_no_singleton(stt_tm* context, int value);
QUNEPREPRO_API int tm_set_instances_removal(stt_tm* context, int value);
QUNEPREPRO_API int tm_do(stt_tm* context, uint8_t* page, int height, int width, int bpl);
QUNEPREPRO_API int tm_get_nsymbols(stt_tm* context, int* count);
QUNEPREPRO_API int tm_get_ninstances(stt_tm* context, int* count);
QUNEPREPRO_API int tm_get_symbol_first(stt_tm* context);
QUNEPREPRO_API int tm_get_symbol_next(stt_tm* context, int symbol);
QUNEPREPRO_API int tm_get_symbol_dim(stt_tm* context, int symbol, int* height, int* width);
QUNEPREPRO_API int tm_get_symbol_first_instance(stt_tm* context, int symbol);
QUNEPREPRO_API int tm_get_instance_next_in_symbol(stt_tm* context, int instance);
QUNEPREPRO_API int tm_get_instance_position(stt_tm* context, int instance, int* x, int* y);
QUNEPREPRO_API int tm_add_symbol_bitmap(stt_tm* context, int symbol, int x, int y, uint8_t* page, int height,
                                        int width, int bpl);
QUNEPREPRO_API int ienhance(uint8_t* page, int height, int width, int bpl);

/* ---- Multi-crop, polygon zones, box closing --------------------------------------------------- */
typedef struct stt_mcrop stt_mcrop;
QUNEPREPRO_API stt_mcrop* mcrop_set(int mode, const uint8_t* mask, int height, int width, int bpl);
QUNEPREPRO_API int mcrop_nbr(stt_mcrop* handle);
QUNEPREPRO_API int mcrop_rect(stt_mcrop* handle, int block, int* x1, int* x2, int* y1, int* y2, int* pixels);
QUNEPREPRO_API int mcrop_bmp(stt_mcrop* handle, int block, const uint8_t* mask, int height, int bpl, int width,
                             uint8_t* output, int out_height, int out_width, int out_bpl);
QUNEPREPRO_API int mcrop_img(stt_mcrop* handle, int bytes_per_pixel, int block, const uint8_t* page, int height,
                             int width, int bpl, uint8_t* output, int out_height, int out_width, int out_bpl);
QUNEPREPRO_API int mcrop_upset(stt_mcrop* handle);
QUNEPREPRO_API int mcrop_fill(int mode, uint8_t* image, int height, int width, int bpl);

typedef struct stt_polyg stt_polyg;
QUNEPREPRO_API stt_polyg* polyg_set(int mode, const uint8_t* mask, int height, int width, int bpl);
QUNEPREPRO_API int polyg_nbr(stt_polyg* handle);
QUNEPREPRO_API int polyg_zone(stt_polyg* handle, int zone, int* x1, int* x2, int* y1, int* y2, int* sides);
QUNEPREPRO_API int polyg_get_first(stt_polyg* handle, int zone, int* y, int* x_start, int* x_end);
QUNEPREPRO_API int polyg_get_next(stt_polyg* handle, int zone, int* y, int* x_start, int* x_end);
QUNEPREPRO_API int polyg_upset(stt_polyg* handle);

/* ---- Zone extraction through callbacks -------------------------------------------------------- */
typedef struct stt_xtr stt_xtr;
typedef struct xtr_point {
    int64_t x, y;
} xtr_point;
typedef int (*xtr_reader)(void* context, uint16_t y, uint16_t x, uint32_t* value);
typedef int (*xtr_writer)(void* output, uint16_t y, uint16_t x, uint32_t value);
typedef int (*xtr_copier)(void* output, void* context, const xtr_point* vertices, unsigned count);
QUNEPREPRO_API stt_xtr* xtr_init_mem(void* context, xtr_reader reader, xtr_writer writer, xtr_copier copier,
                                     int width, int height);
QUNEPREPRO_API stt_xtr* xtr_init(void* context, xtr_reader reader, xtr_writer writer, xtr_copier copier, int width,
                                 int height);
QUNEPREPRO_API int xtr_add_zone(stt_xtr* x);
QUNEPREPRO_API int xtr_add_side(stt_xtr* x, int zone, unsigned y, unsigned x_first, unsigned x_second);
QUNEPREPRO_API int xtr_get_zones_coord(stt_xtr* x, uint16_t* x1, uint16_t* x2, uint16_t* y1, uint16_t* y2);
QUNEPREPRO_API int xtr_get_zone_coord(stt_xtr* x, int zone, uint16_t* x1, uint16_t* x2, uint16_t* y1, uint16_t* y2);
QUNEPREPRO_API int xtr_do_zones(stt_xtr* x, void* output, unsigned out_width, unsigned out_height);
QUNEPREPRO_API int xtr_do_zone(stt_xtr* x, int zone, void* output, unsigned out_width, unsigned out_height);
QUNEPREPRO_API int xtr_copy_zone(stt_xtr* x, int zone, void* output);
QUNEPREPRO_API int xtr_div_rect(stt_xtr* x);
QUNEPREPRO_API int xtr_get_rzone_first(stt_xtr* x);
QUNEPREPRO_API int xtr_get_rzone_next(stt_xtr* x, int rectangle);
QUNEPREPRO_API int xtr_get_rzone_coord(stt_xtr* x, int rectangle, uint16_t* x1, uint16_t* x2, uint16_t* y1,
                                       uint16_t* y2);
QUNEPREPRO_API int xtr_do_rzone(stt_xtr* x, int rectangle, void* output, unsigned out_width, unsigned out_height);
QUNEPREPRO_API int xtr_copy_rzone(stt_xtr* x, int rectangle, void* output);
QUNEPREPRO_API int xtr_exit(stt_xtr* x);

#ifdef __cplusplus
}
#endif
