// Rows of a projective warp: each output pixel of a row is mapped back into the source through
// (x + c dx, y + c dy) / (q + c dq) at column c, and sampled there. Inside the source, away from
// its last two rows and columns, by bilinear interpolation in fixed point (or the nearest pixel);
// on the source's rim the nearest pixel; outside it the filling colour. Eight columns go at once
// where the processor has 256-bit vectors, with the same bytes as the plain path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace geometric {

struct WarpSource {
    const unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    size_t stride = 0;
    int channels = 1; // 1 (grey) or 3 (RGB)
    bool nearest = false;
};

// The source point of a row's first column and its step a column, homogeneous.
struct WarpRow {
    double x = 0, y = 0, q = 1, dx = 0, dy = 0, dq = 0;
};

// Writes `width` pixels of `channels` bytes to `out`; `fill` gives the filling colour's bytes the
// first time a pixel falls outside the source.
void warp_row(const WarpSource& source, const WarpRow& row, int width, unsigned char* out,
              const std::function<const unsigned char*()>& fill);

} // namespace geometric
