// Clean-up of 1-bit pages (connected-component despeckle, rule-line removal) and the grey
// library's reductions, enlargements and area resampling.
#pragma once

#include "binarize.h"

class VekError;
struct stt_image;

// ---- Component erasure (8-connected black components, or white ones with colour 1) ----------
// Every complete component goes when its pixel count is at most `limit`. The run and component
// tables grow with the page: no page is too busy for them. 0, or negative when memory runs out.
int sp_boxes(VekError* error, int limit, int colour, stt_image* image);
int sp_boxes_cb(VekError* error, SpeckleTest test, void* context, int colour, stt_image* image);
// Writes `value` (0 white, else black) into every black component holding a black pixel of the
// seed bitmap (same geometry as the image): 1 when one was written, 0 when none, -1 without memory.
int sp_boxes_seed(VekError* error, int value, const uint8_t* seed, stt_image* image);

// Lone specks erased: components far smaller than the page's letters (the median height of its
// letter-sized components) with no letter-sized component near them, the grain of a noisy scan in
// the margins and between lines. Dots of i, accents and punctuation stand beside a letter and stay.
// Only a grainy page loses them, one with lone specks for a quarter of its letters or more, unless
// `grain_known` (the page was measured already, on its copy without single pixels, whose grain
// tells better); a page with too few letters to measure is left as it is. The count erased (0 on
// a page that is not grainy), or -1 without memory. With `grey` (the page the image was
// thresholded from, of its size, one byte a pixel), a grainy page also loses the small components
// beside letters that are much fainter than the letters' ink.
int sp_lone_specks(VekError* error, stt_image* image, bool grain_known = false, const uint8_t* grey = nullptr);

int vek_despeckl_mem(uint8_t* bitmap, int height, int width, int bpl, int limit);
int vek_despeckl_cb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context);
int vek_despeckl_c_mem(uint8_t* bitmap, int height, int width, int bpl, int limit, int distance);
int vek_despeckl_ccb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context,
                         int distance);
int vek_despeckl_selective(uint8_t* bitmap, int height, int width, int bpl, int resolution, int limit, int density);

// ---- Rule-line removal ---------------------------------------------------------------------------
struct stt_lrm {
    uint8_t* pixels;
    int height, width, bytes_per_row;
    int zone_x0, zone_x1, zone_y0, zone_y1;
    int horz_min_length, horz_max_thickness, horz_max_gap, horz_dilate, horz_clean_x, horz_clean_y;
    int vert_min_length, vert_max_thickness, vert_max_gap, vert_dilate, vert_clean_x, vert_clean_y;
};
stt_lrm* vek_lrm_init_mem(void* pixels, unsigned height, unsigned width, unsigned bytes_per_row);
int vek_lrm_set_zone(stt_lrm* r, unsigned x0, unsigned x1, unsigned y0, unsigned y1);
int vek_lrm_set_horz_min_length(stt_lrm* r, unsigned v);
int vek_lrm_set_horz_max_thickness(stt_lrm* r, unsigned v);
int vek_lrm_set_horz_max_gap(stt_lrm* r, unsigned v);
int vek_lrm_set_horz_dilate(stt_lrm* r, unsigned v);
int vek_lrm_set_horz_clean_x(stt_lrm* r, unsigned v);
int vek_lrm_set_horz_clean_y(stt_lrm* r, unsigned v);
int vek_lrm_set_vert_min_length(stt_lrm* r, unsigned v);
int vek_lrm_set_vert_max_thickness(stt_lrm* r, unsigned v);
int vek_lrm_set_vert_max_gap(stt_lrm* r, unsigned v);
int vek_lrm_set_vert_dilate(stt_lrm* r, unsigned v);
int vek_lrm_set_vert_clean_x(stt_lrm* r, unsigned v);
int vek_lrm_set_vert_clean_y(stt_lrm* r, unsigned v);
int vek_lrm_do_horz(stt_lrm* r);
int vek_lrm_do_vert(stt_lrm* r);
int vek_lrm_exit(stt_lrm* r);
// A context fit for a removal run (callers write its settings in place, so it is checked before
// each run): pixels whose rows hold the page, the zone inside it, every setting within 16 bits.
bool vek_lrm_context_fits(const stt_lrm* r);

// ---- Grey reduction, enlargement and area resampling -------------------------------------------
int half_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int third_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int quarter_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int double_grey(const uint8_t* src, int height, int width, uint8_t* dst); // src may start dst
int double_grey_x(const uint8_t* src, int height, int width, uint8_t* dst);
int double_grey_y(const uint8_t* src, int height, int width, uint8_t* dst);
int double_grey_ccd_x(const uint8_t* src, int height, int width, uint8_t* dst);
int double_grey_ccd_y(const uint8_t* src, int height, int width, uint8_t* dst);
int grey_3by2_x(const uint8_t* src, int height, int width, uint8_t* dst, int* length);
int grey_3by2_y(const uint8_t* src, int height, int width, uint8_t* dst, int* length);
int grey_scale_y(const uint8_t* src, int height, int width, uint8_t* dst, int new_height);
int grey_scale_x(const uint8_t* src, int height, int width, uint8_t* dst, int new_width);
int grey_zoom_y(const uint8_t* src, int height, int width, uint8_t* dst, int new_height);
int grey_zoom_x(const uint8_t* src, int height, int width, uint8_t* dst, int new_width);
