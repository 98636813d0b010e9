// YUV conversion and bilinear / bicubic resampling of grey, colour and 1-bit images, with exact
// integer shortcuts for the enlargements by 2, 3/2 and 4/3. Every function takes (source, source
// height, width, bytes per row, destination, height, width, bytes per row[, threads]) and returns
// 0, or -1 when a bytes-per-row check fails or a buffer cannot be obtained.
#pragma once

#include <cstdint>

int rgb2yuv(uint8_t* picture, int rows, int cols, int bytes_per_row);
int yuv2rgb(uint8_t* picture, int rows, int cols, int bytes_per_row);
int rgb2yuv_s(const uint8_t* picture, uint8_t* luma, uint8_t* cr, uint8_t* cb, int rows, int cols, int bytes_per_row);
int yuv2rgb_s(const uint8_t* luma, const uint8_t* cr, const uint8_t* cb, uint8_t* picture, int rows, int cols,
              int bytes_per_row);

#define QUNE_RESAMPLE_ARGS                                                                                     \
    const uint8_t *src, int src_h, int src_w, int src_bpl, uint8_t *dst, int dst_h, int dst_w, int dst_bpl
int vek_bilinear_grey(QUNE_RESAMPLE_ARGS);
int vek_bicubic_grey(QUNE_RESAMPLE_ARGS);
int vek_bicubic_grey_with_threads(QUNE_RESAMPLE_ARGS, int threads);
int vek_bilinear_rgb(QUNE_RESAMPLE_ARGS);
int vek_bicubic_rgb(QUNE_RESAMPLE_ARGS);
int vek_bicubic_rgb_with_threads(QUNE_RESAMPLE_ARGS, int threads);
int vek_bicubic_rgb_o(QUNE_RESAMPLE_ARGS);
int vek_bicubic_rgb_o_with_threads(QUNE_RESAMPLE_ARGS, int threads);
int vek_bilinear_bitonal(QUNE_RESAMPLE_ARGS);
int vek_bicubic_bitonal(QUNE_RESAMPLE_ARGS);
int vek_bicubic_bitonal_with_threads(QUNE_RESAMPLE_ARGS, int threads);
#undef QUNE_RESAMPLE_ARGS
