// The three steps of a page's enlargement that OpenCV takes (cubic resampling, the paper's box
// blur, the cut of the levelled grey), on grey rows of 8 bits a pixel. Most pages are read at
// their own size and never take them, and OpenCV brings in BLAS, LAPACK, OpenBLAS and their
// kin (some 16,000 of a start's 24,000 relocations, 7 ms of every reading), so a program may
// take them from the enlargement module (libqune_enlargement.so), loaded by absolute path the
// first time a page needs it, rather than link OpenCV itself. The framework links them in.
#ifndef COMMON_IMAGE_ENLARGEMENT_STEPS_H
#define COMMON_IMAGE_ENLARGEMENT_STEPS_H

#include <cstddef>
#include <cstdint>

extern "C" {

// `dst` (dw x dh, `dstride` bytes a row) made from `src` (sw x sh) by cubic interpolation: by
// `factor` on both axes when it is above 0 (dw and dh being what that factor makes of the
// source's sizes), else by the sizes' ratio. 1 when made into `dst` itself, else 0.
typedef int (*qune_enlargement_resize_fn)(const uint8_t* src, int sw, int sh, size_t sstride, uint8_t* dst, int dw,
                                          int dh, size_t dstride, double factor);
// The mean of the `span` x `span` square around each pixel, in place (the border reflected).
// 1 when done, else 0.
typedef int (*qune_enlargement_blur_fn)(uint8_t* rows, int width, int height, size_t stride, int span);
// `dst` 255 where `src` is above `level`, else 0 (both `stride` bytes a row). 1 when done.
typedef int (*qune_enlargement_cut_fn)(const uint8_t* src, uint8_t* dst, int width, int height, size_t stride,
                                       double level);

int qune_enlargement_resize(const uint8_t* src, int sw, int sh, size_t sstride, uint8_t* dst, int dw, int dh,
                            size_t dstride, double factor);
int qune_enlargement_blur(uint8_t* rows, int width, int height, size_t stride, int span);
int qune_enlargement_cut(const uint8_t* src, uint8_t* dst, int width, int height, size_t stride, double level);
}

namespace common {

struct EnlargementSteps {
    qune_enlargement_resize_fn resize = nullptr;
    qune_enlargement_blur_fn blur = nullptr;
    qune_enlargement_cut_fn cut = nullptr;
};

// The steps this program takes: those linked in, or those of the enlargement module. Throws
// common::KitError naming the module when it cannot be loaded (a part of the installation
// missing): a page with small letters is never read at its own size unawares.
const EnlargementSteps& enlargement_steps();

} // namespace common

#endif
