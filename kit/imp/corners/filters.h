// Smoothing before edge detection and adaptive thresholding: a box mean over any window with
// mirrored borders (rounded to the nearest integer, halves up) and a 3×3 mean with a heavier
// centre; and an integer Canny edge detector (Sobel derivatives clamped to signed bytes,
// magnitudes by table, sub-pixel non-maximum suppression, hysteresis with bounded following).
#pragma once

#include "image/image.h"

namespace geometric {

class AverageFiltering {
public:
    static void use_opencv_algorithm(const common::Image& input, common::BasicImage& output, int kx, int ky);
    static void use_summed_area_table(const common::Image& input, common::BasicImage& output, int kx, int ky);
    static void use_native(const common::Image& input, common::BasicImage& output, int kx, int ky);
};

class WeightedFiltering {
public:
    static void perform_filtering_3_by_3(const common::Image& input, common::BasicImage& output, int weight);
    static void perform_filtering_5_by_5(const common::Image& input, common::BasicImage& output, int unused);
};

using canny_allocate = void* (*)(unsigned long);
using canny_release = int (*)(void*);

// The edge map (rows × cols bytes, 255 edge, 0 not) goes to the caller, released with `release`.
int canny(canny_allocate allocate, canny_release release, const unsigned char* pixels, int rows, int cols, int low,
          int high, unsigned char** result, int* candidates);

class CannyEdgeDetector {
public:
    static void perform_edge_detect(int low, int high, const common::Image& input, common::BasicImage& output);
};

} // namespace geometric
