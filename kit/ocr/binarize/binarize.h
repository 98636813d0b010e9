// Binarization and grey-level processing of the OCR engine: smoothing, colour to grey, global,
// Otsu, edge-guided and Sobel thresholds, grey morphology, resampling, despeckle and rule removal.
//
// Buffers are caller-owned. A grey buffer is rows x cols bytes, 0 ink, 255 paper; a bitmap has
// rows of ((cols + 31) / 32) * 4 bytes, most significant bit first, set bit black. Results are
// 0 (or a count) on success and -1 on failure; a buffer handed back is allocated with
// malloc_with_hook and released by the caller with free_with_hook.
#pragma once

#include <cstdint>
#include <filesystem>

// Reads the page row by row: mode 0 writes the first row, mode 1 the next one. 0 when the row
// was written; any other status is the reader's failure, and nothing is read from the row.
using RowReader = int (*)(void* context, int mode, uint8_t* row);
// 1 drops the black pixel whose three colour bytes (page byte order) are given.
using DropoutTest = int (*)(void* context, uint8_t* colour);
// 1 erases the component of the given bounding height, width and black-pixel count.
using SpeckleTest = int (*)(void* context, int height, int width, int pixels);

// stt_imagec, the engine's colour page held in memory: red, green, blue rows of 3 * width bytes.
#include "vek_run_records.h"

inline int bi_bytes_per_line(int cols) { return ((cols + 31) / 32) * 4; }

// ---- Smoothing filters ---------------------------------------------------------------------
int bi_smooth(int type, const uint8_t* src, int rows, int cols, uint8_t* dst);
// bi_smooth's result written over `grey` itself, with two rows' room: a page need not be held
// twice. 0, or -1 when that room cannot be had.
int bi_smooth_in_place(int type, uint8_t* grey, int rows, int cols);
int bi_smooth_masked(int type, const uint8_t* src, int rows, int cols, uint8_t* dst, const uint8_t* mask);
int bi_selective_smooth(int strength, const uint8_t* src, int rows, int cols, int resolution, uint8_t* dst);
int bi_smooth_dir(int w, const uint8_t* src, int rows, int cols, uint8_t* dst);
int bi_smooth_bilateral(double sigma, const uint8_t* src, int rows, int cols, uint8_t* dst);
int bi_smooth_bilateral2(double sigma, const uint8_t* src, const uint8_t* guide, int rows, int cols, uint8_t* dst);
int bi_deltamax(const uint8_t* grey, int rows, int cols);
int bi_deltamax_return_when_greater_than(const uint8_t* grey, int rows, int cols, int limit);

// ---- Colour to grey --------------------------------------------------------------------------
int vek_bi_color2grey(uint8_t smooth, RowReader reader, void* context, const stt_imagec* image, int type, int width,
                      int resolution, int x0, int x1, int y0, int y1, uint8_t** out, int nb_threads,
                      bool undithering);
int get_line0(RowReader reader, void* context, int type, int x0, int x1, uint8_t* row);
int get_line(RowReader reader, void* context, int type, int x0, int x1, uint8_t* row);
int bi_color2grey_satur(RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1,
                        uint8_t* grey);
void bi_color2grey_and_saturation_fast(const uint8_t* src, int width, int cols, int rows, uint8_t* dst, int x0,
                                       int x1);

// ---- Global and Otsu thresholds --------------------------------------------------------------
// Otsu's level k: the first level whose between-class variance is the largest, classes being
// levels <= k and levels > k (the rule of OpenCV's THRESH_OTSU). `separable` is false for a page
// where no level gives a positive variance (one grey level).
uint8_t bi_otsu_level(const uint32_t histogram[256], bool* separable);
void bi_grey_otsu(const uint8_t* grey, int rows, int cols, uint8_t* threshold);
// Threshold 0 chooses Otsu's level and makes the pixels of the dark class (level <= k) black;
// any other threshold makes the pixels strictly below it black.
void bi_grey_do_global(uint8_t threshold, const uint8_t* grey, int rows, int cols, uint8_t* bitmap);

// ---- Grey morphology (0 ink: dilation takes minima) -----------------------------------------
int copy_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int max_grey(uint8_t* a, int height, int width, const uint8_t* b);
int min_grey(uint8_t* a, int height, int width, const uint8_t* b);
int add_grey(uint8_t* a, int height, int width, const uint8_t* b);
int dilate_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int erode_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int dilate_mean_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int erode_mean_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int dilate_smooth_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int erode_smooth_grey(const uint8_t* src, int height, int width, uint8_t* dst);
int dilate_grey_x(const uint8_t* src, int height, int width, uint8_t* dst);
int erode_grey_x(const uint8_t* src, int height, int width, uint8_t* dst);
int dilate_grey_y(const uint8_t* src, int height, int width, uint8_t* dst);
int erode_grey_y(const uint8_t* src, int height, int width, uint8_t* dst);
int dilate_greys_y(int radius, const uint8_t* src, int height, int width, uint8_t* dst);
int erode_greys_y(int radius, const uint8_t* src, int height, int width, uint8_t* dst);

// ---- Canny edge detector ---------------------------------------------------------------------
struct CannyParams {
    bool fill_mean = false;
    uint8_t internal_gaussian_smoothing = 0;
    uint8_t delta1 = 0;
    uint8_t delta2 = 0;
    uint8_t black1 = 0;
    uint8_t black2 = 0;
    uint8_t normalize_magnitude = 0;

    CannyParams() = default;
    CannyParams(bool fill, uint8_t d1, uint8_t d2, uint8_t b1, uint8_t b2)
        : fill_mean(fill), delta1(d1), delta2(d2), black1(b1), black2(b2)
    {
    }
};

int canny(const uint8_t* grey, int height, int width, CannyParams& params, uint8_t* edges, int* count,
          const std::filesystem::path& debug_folder);
void GaussianBlur_kernel3(const uint8_t* src, int height, int width, uint8_t* dst);
int magnitude_and_non_max(const uint8_t* grey, int height, int width, uint8_t* magnitudes, int candidate_threshold,
                          uint8_t* edges, int* count, double& factor, uint8_t mode,
                          const std::filesystem::path& debug_folder);
void apply_hysteresis(const uint8_t* magnitudes, uint8_t* edges, int height, int width, int low, int high);
void follow_edges(int depth, uint8_t* edge, const uint8_t* magnitude, short low, int width);
int canny_original(const uint8_t* grey, int height, int width, int low, int high, uint8_t** edges, int* count);

// ---- Threshold maps --------------------------------------------------------------------------
void bi_fill_iterate_near_known_thresh_3x3(int passes, uint8_t* map, int width, int height);
void bi_fill_all_unknown_thresh(bool fill_mean, uint8_t* map, int width, int height);
void bi_fill_all_unknown_thresh_mean_5x5(uint8_t* map, int width, int height);
int bi_fill_one_thresh_with_mean_5x5(uint8_t* cell, int stride, int x0, int x1, int y0, int y1);

void bi_eroding_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
void bi_eroding_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
void bi_dilating_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
void bi_dilating_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
void bi_and(uint8_t* a, const uint8_t* b, int rows, int bpl);

void bi_thresh_with_canny(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap, int bpl,
                          uint8_t* map, const std::filesystem::path& debug_folder);
int canny_edge2thresh(const uint8_t* grey, int height, int width, uint8_t* edges_to_thresholds, uint8_t* contrast);
void binarize_with_local_threshold_map(const uint8_t* grey, int height, int width, const uint8_t* thresholds,
                                       uint8_t* bitmap, int bpl);
void bi_scale_thresh_scale_4(const uint8_t* thresholds, const uint8_t* contrast, int height, int width, uint8_t* map,
                             uint8_t* contrast_map);
void bi_scale_thresh(int s, const uint8_t* thresholds, const uint8_t* contrast, int height, int width, uint8_t* map,
                     uint8_t* contrast_map);
void bi_mean_thresh(const uint8_t* src, int rows, int columns, uint8_t* dst);
void bi_thresh_for_picture(uint8_t delta1, const uint8_t* grey, int height, int width, const uint8_t* known,
                           uint8_t* picture, int rows, int columns);
void bi_scale(int s, const uint8_t* grey, int height, int width, uint8_t* out);
void bi_build_mask_from_map(const uint8_t* map, int rows, int columns, uint8_t* bitmap, int bpl);

// ---- Edge-guided binarization ----------------------------------------------------------------
int bi_blackmax(const uint8_t* grey, int height, int width, uint8_t* black1, uint8_t* black2);
// Several threads give exactly the bitmap of one thread: the stages that depend on the whole
// page (hysteresis, map filling) run once, the per-pixel stages are split into row bands.
int bi_grey_with_canny(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                       int nb_threads, const std::filesystem::path& debug_folder);
int bi_grey_with_canny_one_thread(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                                  const std::filesystem::path& debug_folder);
