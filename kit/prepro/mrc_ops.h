// The pixel operations of mixed-raster separation: 1-bit dilation, isolated-pixel removal and
// rule finding; hole clearing and filling in grey or RGB layers (255, or 255 in all three bytes,
// marks a hole); edge filling; three resamplers; [1 2 1] smoothing; a grey row reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VekError;

namespace prepro {

// A 1-bit image owned by the module: rows of `bpl` bytes, 1 set.
struct Bits {
    Bits() = default;
    Bits(int h, int w, int bytes_per_row) : height(h), width(w), bpl(bytes_per_row), data(size_t(h) * size_t(bytes_per_row)) {}
    Bits(Bits&&) = default;
    Bits& operator=(Bits&&) = default;
    Bits copy() const
    {
        Bits b;
        b.height = height, b.width = width, b.bpl = bpl, b.data = data;
        return b;
    }
    uint8_t* row(int y) { return data.data() + size_t(y) * size_t(bpl); }
    const uint8_t* row(int y) const { return data.data() + size_t(y) * size_t(bpl); }
    size_t bytes() const { return data.size(); }
    int height = 0, width = 0, bpl = 0;
    std::vector<uint8_t> data;

    Bits(const Bits&) = delete; // an image is copied only by copy()
    Bits& operator=(const Bits&) = delete;
};

// Byte-wise logic over whole images of the same geometry.
void bits_and(Bits& a, const Bits& b);
void bits_and_not(Bits& a, const Bits& b);
void bits_or(Bits& a, const Bits& b);
void bits_xor(Bits& a, const Bits& b);
// Inverts the pixels of the width; padding stays clear.
void bits_not(Bits& a);

// 3 x 3 dilation over whole rows (padding included); outside the image is white.
void mrc_dilate(const uint8_t* src, int height, int bpl, uint8_t* dst);
// Black pixels without a black 8-neighbour cleared; first and last rows and the first and last
// byte of every row copied; fewer than 3 rows or 3 line bytes: a copy.
void mrc_remove_isolated(const uint8_t* src, int height, int bpl, uint8_t* dst);
// Pixels of horizontal and vertical rules at least `length` long; -1 when a step fails.
int mrc_rules(const VekError* error, int length, const Bits& src, Bits& dst);

// Layer pixels under set mask pixels become holes; 255 elsewhere becomes 254.
void mrc_clear_holes(int channels, const Bits& mask, uint8_t* layer, int lh, int lw);
// Holes take the mean of the non-hole pixels of their 5 x 5 window, forward then backward.
void mrc_fill_holes(int channels, uint8_t* layer, int h, int w);
// Every ring pixel takes the mean of the layer at the source pixels of its 5 x 5 window.
void mrc_edge_fill(int channels, uint8_t* layer, const Bits& source, const Bits& ring);
// Unfilled pixels take the mean of the filled pixels of their 5 x 5 window, forward then backward.
void mrc_propagate(int channels, uint8_t* layer, int h, int w, Bits& filled);

void mrc_bilinear(int channels, const uint8_t* src, int sh, int sw, uint8_t* dst, int dh, int dw);
// (h / 2) x (w / 2) means of 2 x 2 blocks; nothing when h or w is below 2.
void mrc_box_reduce(int channels, const uint8_t* src, int h, int w, uint8_t* dst);
// Bilinear 1-bit resampling of whiteness; ties go to black. The destination is cleared first.
void mrc_bitonal_resample(const uint8_t* src, int sh, int sw, int sbpl, uint8_t* dst, int dh, int dw, int dbpl);
// One pass of the separable [1 2 1] filter through `scratch` (same size).
void mrc_smooth(uint8_t* grey, int h, int w, uint8_t* scratch);

// A layer of the pipeline resampled to (th, tw) from the half size (hh, hw) as the layers are:
// bilinear when the target exceeds a quarter of the working size in either dimension, a 2:1 box
// reduction when it is exactly that quarter, else the reduction followed by bilinear resampling.
void mrc_resample_from_half(int channels, const uint8_t* half, int hh, int hw, int quarter_h, int quarter_w,
                            uint8_t* target, int th, int tw);

// Row reader over a grey image in memory: mode 0 restarts at row 0, mode 1 continues; -1 after the last row.
struct GreyRowReader {
    const uint8_t* grey;
    int rows, row_bytes, next;
};
int mrc_grey_row_reader(void* state, int mode, uint8_t* row);

} // namespace prepro
