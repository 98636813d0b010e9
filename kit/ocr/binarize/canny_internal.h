// The edge detector with its per-row stages split over threads; the result does not depend on
// the thread count.
#pragma once

#include "binarize.h"

namespace binarize {

int magnitude_and_non_max_threads(const uint8_t* grey, int height, int width, uint8_t* magnitudes, int threshold,
                                  uint8_t* edges, int* count, double& factor, uint8_t mode, int threads);
int canny_threads(const uint8_t* grey, int height, int width, CannyParams& params, uint8_t* edges, int* count,
                  int threads);
// The threshold map of one page or band, the edge-threshold pass included. `known`, when given,
// receives the map of thresholds learnt from the edges themselves (smoothed, nothing filled in,
// 0 where unknown).
void thresh_with_canny_threads(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                               int bpl, uint8_t* map, int threads, uint8_t* known = nullptr);

} // namespace binarize
