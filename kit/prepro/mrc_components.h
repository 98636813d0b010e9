// Component analysis of mixed-raster separation: the 8-connected black components of a 1-bit
// image are labelled row by row and each is decided as soon as it closes. Accepted components are
// erased from the image (and may be painted in their mean colour into a layer); rejected ones stay.
#pragma once

#include "mrc_ops.h"

#include <cstdint>

namespace prepro {

struct AnalysisInput {
    const VekError* error = nullptr;
    int size_limit = 0;     // 0: the larger of the image's height and width
    int min_pixels = 0;     // components with at most this many pixels are rejected
    int min_contrast = 0;   // 0 switches the text test off
    int64_t factor_photo = 0, factor_background = 0, factor_foreground = 0, factor_mask = 0;
    int channels = 1;
    const uint8_t* page = nullptr; // working page, for the paint colour
    const uint8_t* grey = nullptr; // may be null: no text test
    const Bits* dilated = nullptr; // finds background pixels
    const Bits* seeds = nullptr;   // may be null
    uint8_t* paint = nullptr;      // may be null
    int paint_height = 0, paint_width = 0;
};

// Analyses `image` (changed in place); 0, or -1 when memory runs out (reported through the
// error context when there is one).
int mrc_analyse(Bits& image, const AnalysisInput& in);

} // namespace prepro
