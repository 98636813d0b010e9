// Reading a grey picture as a camera takes it: where the symbols are (busy regions of the
// picture and the direction their edges face), reading lines sampled from the grey levels at
// any angle, and the crops of a region that the one-bit stages read.
#pragma once

#include "scan.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace qbc {

// An 8-bit picture: 0 black, 255 white. Points outside read as the nearest edge pixel.
struct GreyView {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;

    uint8_t at(int x, int y) const
    {
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        return pixels[size_t(y) * size_t(stride) + size_t(x)];
    }
    // The level at a point, pixel centres at whole coordinates.
    float sample(double x, double y) const
    {
        const double fx = std::floor(x), fy = std::floor(y);
        const int ix = int(fx), iy = int(fy);
        const float ax = float(x - fx), ay = float(y - fy);
        if (ix >= 0 && iy >= 0 && ix + 1 < width && iy + 1 < height) {
            const uint8_t* p = pixels + size_t(iy) * size_t(stride) + size_t(ix);
            const float top = p[0] + ax * float(p[1] - p[0]);
            const float bottom = p[stride] + ax * float(p[stride + 1] - p[stride]);
            return top + ay * (bottom - top);
        }
        const float top = at(ix, iy) + ax * float(at(ix + 1, iy) - at(ix, iy));
        const float bottom = at(ix, iy + 1) + ax * float(at(ix + 1, iy + 1) - at(ix, iy + 1));
        return top + ay * (bottom - top);
    }
};

GreyView grey_view(const dtct_handle* ctx);

// ---- busy regions ----

// A part of the picture dense with edges: the box of its blocks, and the directions its
// edges face (across the bars of a linear symbol), strongest first.
struct GreyRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // pixels, ends exclusive
    int blocks = 0;
    double coherence = 0;             // 0 edges facing every way .. 1 all parallel
    double contrast = 0;              // mean gradient of its blocks
    std::vector<double> directions;   // radians in [0, pi)
};

// The regions of the picture, largest first.
std::vector<GreyRegion> find_grey_regions(const GreyView& grey);

// ---- reading lines ----

// A reading line: from (x0, y0) `length` pixels along the unit direction (dx, dy).
struct GreyLine {
    double x0 = 0, y0 = 0, dx = 1, dy = 0;
    double length = 0;
};

// Working storage of grey_line_bars, kept by the caller from line to line.
struct GreyLineScratch {
    struct Peak {
        int at;      // sample index of the slope's peak
        float slope; // signed: negative light to dark
    };
    std::vector<float> profile, slope, magnitude, smoothed;
    std::vector<Peak> peaks, edges;
    std::vector<size_t> window;
    std::vector<int> columns;
};

// The bars of a line (start and width in 1/16 pixel along the line): dark stretches between
// the falling and rising edges of the grey profile, each edge placed where the profile crosses
// halfway between the levels on either side. `step` is the sampling step in pixels. With
// `smooth` (pixels) the profile is first smoothed along the line by a Gaussian of that
// deviation: a symbol shown on a display has the dark gaps between the display's pixels in
// its light modules, narrower than any element, which would otherwise be read as bars.
void grey_line_bars(const GreyView& grey, const GreyLine& line, double step, std::vector<find_ha_bar>& bars,
                    GreyLineScratch& scratch, double smooth = 0);

// ---- crops ----

// A rectangle of the picture turned so that `angle` (radians) runs along its rows and scaled
// by `scale`: grey levels, and the one-bit page the kit's adaptive binarization makes of them.
struct GreyCrop {
    std::vector<uint8_t> grey;
    std::unique_ptr<uint8_t[]> bits;
    int width = 0, height = 0, bits_stride = 0;
    // crop point (u, v) = centre + (u - width / 2) / scale along the angle + (v - height / 2) / scale across it
    double cx = 0, cy = 0, angle = 0, scale = 1;
    BitView bit_view() const { return {bits.get(), width, height, bits_stride}; }
    GreyView grey_view() const { return {grey.data(), width, height, width}; }
    void to_page(double u, double v, double* x, double* y) const
    {
        const double a = (u - width / 2.0) / scale, b = (v - height / 2.0) / scale;
        *x = cx + a * std::cos(angle) - b * std::sin(angle);
        *y = cy + a * std::sin(angle) + b * std::cos(angle);
    }
};

// How a crop's one-bit page is made: the kit's edge-guided binarization, or local thresholds
// from the levels of small blocks around each pixel (binarize_by_blocks).
enum class CropBits { kit, blocks };

// Cuts, turns and scales a w x h crop (crop pixels) centred on (cx, cy) of the picture, then
// binarizes it; false when the crop is empty or memory is short. Points off the picture take
// the level `light` (a symbol cut out tight keeps a quiet zone), or with -1 the picture's edge.
bool make_grey_crop(const GreyView& grey, double cx, double cy, double angle, double scale, int w, int h,
                    GreyCrop& crop, int light = -1, CropBits how = CropBits::kit);

// A light level of the picture's rectangle: the ninth tenth of its levels.
int light_level(const GreyView& grey, int x0, int y0, int x1, int y1);

// Makes the one-bit page of a context bound to a grey picture, when it has none yet; 0, or
// -3 when memory is short.
int bind_page_bits(dtct_handle* ctx);

// The one-bit page of a grey picture (kit binarization) that was scaled up `scale` times;
// -3 when memory is short.
int binarize_grey(const uint8_t* grey, int width, int height, int line_bytes, std::unique_ptr<uint8_t[]>& bits,
                  int* bits_line_bytes, double scale = 1);

// The one-bit page of grey rows (back to back) by local thresholds: a square block of
// kThresholdBlock pixels holding dark and light in fair shares has the mean of its levels as
// its level; a pixel is dark below the mean level of such blocks within three blocks of its
// own (a window that holds both colours of any symbol whose finder it covers), light where
// there are none. Far cheaper than the edge-guided binarization, for symbols whose modules
// the grey levels decide in the end. Same layout as binarize_grey's.
constexpr int kThresholdBlock = 8;
int binarize_by_blocks(const uint8_t* grey, int width, int height, std::unique_ptr<uint8_t[]>& bits,
                       int* bits_line_bytes);

} // namespace qbc
