// The edge-guided binarization as it was first written, one pixel at a time with page-sized
// intermediate buffers: the reference the tests hold the faster code to, bit for bit.
#pragma once

#include "binarize.h"

#include <cstdint>
#include <filesystem>

namespace reference {

int canny(const uint8_t* grey, int height, int width, CannyParams& params, uint8_t* edges, int* count,
          const std::filesystem::path& debug_folder);
int magnitude_and_non_max(const uint8_t* grey, int height, int width, uint8_t* magnitudes, int candidate_threshold,
                          uint8_t* edges, int* count, double& factor, uint8_t mode,
                          const std::filesystem::path& debug_folder);
void apply_hysteresis(const uint8_t* magnitudes, uint8_t* edges, int height, int width, int low, int high);
int canny_original(const uint8_t* grey, int height, int width, int low, int high, uint8_t** edges, int* count);

void bi_fill_iterate_near_known_thresh_3x3(int passes, uint8_t* map, int width, int height);
void bi_fill_all_unknown_thresh(bool fill_mean, uint8_t* map, int width, int height);
void bi_eroding_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
void bi_eroding_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
void bi_dilating_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
void bi_dilating_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1);
int canny_edge2thresh(const uint8_t* grey, int height, int width, uint8_t* edges_to_thresholds, uint8_t* contrast);
void binarize_with_local_threshold_map(const uint8_t* grey, int height, int width, const uint8_t* thresholds,
                                       uint8_t* bitmap, int bpl);
void bi_scale_thresh(int s, const uint8_t* thresholds, const uint8_t* contrast, int height, int width, uint8_t* map,
                     uint8_t* contrast_map);
void bi_mean_thresh(const uint8_t* src, int rows, int columns, uint8_t* dst);
void bi_scale(int s, const uint8_t* grey, int height, int width, uint8_t* out);
int bi_blackmax(const uint8_t* grey, int height, int width, uint8_t* black1, uint8_t* black2);
int bi_grey_with_canny(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                       int nb_threads, const std::filesystem::path& debug_folder);
void bi_grey_do_global(uint8_t threshold, const uint8_t* grey, int rows, int cols, uint8_t* bitmap);

namespace binarize {
int magnitude_and_non_max_threads(const uint8_t* grey, int height, int width, uint8_t* magnitudes, int threshold,
                                  uint8_t* edges, int* count, double& factor, uint8_t mode, int threads);
int canny_threads(const uint8_t* grey, int height, int width, CannyParams& params, uint8_t* edges, int* count,
                  int threads);
void thresh_with_canny_threads(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                               int bpl, uint8_t* map, int threads, uint8_t* known = nullptr);
} // namespace binarize

} // namespace reference
