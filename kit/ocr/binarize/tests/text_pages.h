// Grey text pages for binarization checks and benchmarks: FreeType text rendered at 300 dpi as a
// clean ink mask, then printed on clean, noisy and unevenly lit grey paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace textpages {

struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;  // 1 where the clean rendering has ink
    std::vector<uint8_t> grey; // 0 black .. 255 white
};

enum class Paper { Clean, Noisy, Uneven };

// Text of `point_size` points at 300 dpi over the whole page; `seed` varies noise and lighting.
Page render(int width, int height, double point_size, Paper paper, unsigned seed);
const char* name(Paper paper);

struct Agreement {
    double pixels = 0;   // share of pixels equal to the clean rendering
    double f_measure = 0; // of the ink pixels
    double precision = 0; // share of the black pixels that are ink
    double recall = 0;    // share of the ink pixels kept black
};
// `black(x, y)` tells whether the binarization made pixel (x, y) black.
template <typename Black> Agreement compare(const Page& page, Black black)
{
    long long same = 0, tp = 0, fp = 0, fn = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const bool ink = page.ink[size_t(y) * page.width + x], b = black(x, y);
            same += ink == b;
            tp += ink && b, fp += !ink && b, fn += ink && !b;
        }
    Agreement a;
    a.pixels = double(same) / (double(page.width) * page.height);
    a.f_measure = tp ? 2.0 * tp / (2.0 * tp + fp + fn) : 0;
    a.precision = tp + fp ? double(tp) / double(tp + fp) : 0;
    a.recall = tp + fn ? double(tp) / double(tp + fn) : 0;
    return a;
}

} // namespace textpages
