// Erosion, dilation and closing of a binary image along one direction only, working on the
// black runs and white gaps of rows, columns and diagonals. Images change in place.
#pragma once

#include "image/image.h"

namespace common {

void erode_n_pixels_hor(BasicImage& image, int n);
void erode_n_pixels_vert(BasicImage& image, int n);
void dilate_n_pixels_hor(BasicImage& image, int n);
void dilate_n_pixels_vert(BasicImage& image, int n);
void close_n_pixels_hor(BasicImage& image, int n);
void close_n_pixels_vert(BasicImage& image, int n);
void close_n_pixels_diag_xy(BasicImage& image, int n);
void close_n_pixels_diag_yx(BasicImage& image, int n);

} // namespace common
