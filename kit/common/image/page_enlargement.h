// The picture the engine reads for a page whose letters are small.
//
// Letters a few pixels high (a sheet a 720p or 1080p camera sees whole, a screenshot at its own
// 72 dpi, a page scanned at 150 dpi) lose their shapes to the engine's templates, and below about
// 150 dpi their strokes are grey and narrower than a pixel, so that the engine's binarization
// breaks them apart. Such pages are read enlarged to the engine's working resolution; the finest
// are levelled to their paper first and cut where the grey is clearly darker than the paper, so
// that faint strokes stay whole. The framework's recognition and the command-line reader both
// read pages through this one function, so that both see the same picture.
#ifndef COMMON_IMAGE_PAGE_ENLARGEMENT_H
#define COMMON_IMAGE_PAGE_ENLARGEMENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace common {

struct EnlargedPage {
    std::vector<uint8_t> pixels; // grey rows, `width` bytes each
    int width = 0, height = 0;
    double factor = 1.0; // the enlargement on both axes (the page's pixel times this)
    int dpi = 0;         // the resolution the enlarged picture is read at
    // The letters measure under the faint-stroke limit: the picture was levelled and cut. Such a
    // page is a camera's picture of small soft letters (or a screenshot at its own size), which
    // the engine is told (vek_set_camera_picture).
    bool faint = false;
    int letters = 0; // the resolution the page's letters measure
    // Of a faint page: the enlarged picture levelled to its paper but not cut, `width` bytes a
    // row. The engine finds and cuts its letters on `pixels`; the recurrent re-reading reads
    // the lines' soft strokes from this (its model learnt camera lines in grey).
    std::vector<uint8_t> soft;
};

// Whether a page read enlarged is read as a camera's picture: its letters under the faint-stroke
// limit, or, for a camera's capture (`camera`, which the caller knows), under 200 dpi. Larger
// letters of a photograph (a page a 1080p camera sees from close by) read as well through the
// classic templates as a scan's, and the camera's reading is no better there.
bool read_as_camera_picture(const EnlargedPage& page, bool camera);

// The engine's camera picture setting (vek_set_camera_picture) for a page read enlarged: 0 for a
// page read as a scan, 1 for a camera's picture, 2 for a scan's faint letters read as a
// camera's picture. A scanner prints every copy of a letter alike, so such a page keeps the
// page's shape library; a camera's blur differs from copy to copy.
int camera_picture_setting(const EnlargedPage& page, bool camera);

// `grey`: the page's grey rows, `stride` bytes apart; `letters`: the resolution its letters
// measure (the estimate from the page, else the one it declares). Returns false, leaving `out`
// as it is, when the page reads as it is.
// `interpolated`: how many times the page was enlarged already by interpolation (a photograph's
// small page straightened from the photograph enlarged): its strokes are as faint as its
// letters measure that many times smaller.
bool enlarge_small_letters(const uint8_t* grey, int width, int height, size_t stride, int letters, EnlargedPage& out,
                           int interpolated = 1);

// The brightest grey of the `span` x `span` square around each pixel of the page (from span / 2
// before it to the rest after it, on both axes; only the page's own pixels count), written into
// `out`, `out_stride` bytes a row: the grey dilation the page's paper is found by.
void brightest_within(const uint8_t* grey, int width, int height, size_t stride, int span, uint8_t* out,
                      size_t out_stride);

// A row of grey levelled to its paper's: each pixel min(255, grey * 255 / max(1, paper)).
void level_to_paper(const uint8_t* grey, const uint8_t* paper, uint8_t* out, int n);

// The engine's black and white page (1 = ink, most significant bit first, rows of
// `cut_page_bytes_per_row(width)` bytes) of a cut picture's grey rows (ink is below 128).
int cut_page_bytes_per_row(int width);
std::vector<uint8_t> bits_of_cut_page(const uint8_t* grey, int width, int height);

// A box of the enlarged picture (x0, x1, y0, y1, one past its last pixel) brought back to the
// page's own pixels: grown outward to whole pixels and kept inside the page of `width` x `height`
// (a box reaching the enlarged picture's edge would else end a pixel past the page's, the
// enlarged size being the page's rounded up).
struct PageBox {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
PageBox page_box_of_enlarged(int x0, int x1, int y0, int y1, double factor, int width, int height);

// A photograph whose page straightens to under `kSmallStraightenedSide` pixels on its longer side
// (a sheet a 720p, 1080p or 4K camera sees whole) is straightened from the photograph enlarged this
// many times: a warp at the page's own size blurs its strokes by up to half a pixel.
constexpr int kSmallStraightenedSide = 2000;
constexpr int kSmallPhotoEnlargement = 2;

// The grey photograph `kSmallPhotoEnlargement` times larger on both axes (cubic interpolation),
// `width * kSmallPhotoEnlargement` bytes a row. False, leaving `out` as it is, for an empty or
// malformed picture.
bool enlarge_photo(const uint8_t* grey, int width, int height, size_t stride, std::vector<uint8_t>& out);

// As enlarge_photo, but only the pixels within `box` of the photograph (x0, x1, y0, y1 in its own
// pixels, one past the last) are enlarged, and exactly as enlarge_photo enlarges them: a page's
// straightening reads nothing else. The rest of `out` is white. False, leaving `out` as it is,
// where enlarge_photo is false or the box holds no pixel of the photograph.
bool enlarge_photo_box(const uint8_t* grey, int width, int height, size_t stride, PageBox box,
                       std::vector<uint8_t>& out);

} // namespace common

#endif
