// Mixed-raster separation: the parameter record and the segmentation pipeline that splits a grey
// or RGB page into a 1-bit text mask, a foreground colour layer and a background layer.
#pragma once

#include "quneprepro.h"

#include <cstdint>
#include <memory>

class VekError;

struct stt_mrcparam {
    std::unique_ptr<VekError> error; // empty from the exports: only the result code tells
    uint8_t inverted_text = 1;
    uint8_t binarize_method = 0;
    uint8_t smooth = 6;
    uint8_t brightness = 0;
    uint8_t contrast = 40;
    uint16_t max_height = 128;
    uint16_t max_thickness = 16;
    uint8_t min_pixels = 4;
    uint8_t min_contrast = 32;
    uint16_t factor_photo = 1000;
    uint16_t factor_foreground = 1000;
    uint16_t factor_background = 1000;
    uint16_t factor_mask = 128;
    uint16_t fill_foreground_local = 1;
    uint16_t foreground_smooth_iterations = 0;
    mrc_mask_callback mask_callback = nullptr;
    void* callback_context = nullptr;

    stt_mrcparam();
    ~stt_mrcparam();
};

namespace prepro {

struct MrcLayers {
    int channels;
    const uint8_t* page;
    uint8_t* page_bitonal; // may be null
    int height, width, bitonal_bpl;
    uint8_t* mask;
    int mask_height, mask_width, mask_bpl;
    uint8_t* foreground;
    int fg_height, fg_width;
    uint8_t* background;
    int bg_height, bg_width;
    int threads;
};

// The checks every segmentation entry makes before any work.
bool mrc_layers_ok(const MrcLayers& l);
// One segmentation run; 0 or -1.
int mrc_segment(const stt_mrcparam& record, const MrcLayers& layers);

} // namespace prepro
