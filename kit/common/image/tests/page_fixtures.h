// Pages for the tests of page pixels and of the page road: white paper with dark bars where
// lines of letters would be, in grey or as a 1-bit copy.
#pragma once

#include "image/page_pixels.h"

namespace common::test_pages {

// A grey page of white paper with dark bars where lines of letters would be.
inline PagePixels lined_page(int width, int height, int dpi)
{
    PagePixels p;
    p.width = width, p.height = height, p.dpi = dpi;
    p.pixels.assign(size_t(width) * size_t(height), 255);
    for (int y = 0; y < height; ++y)
        for (int x = width / 10; x < width * 9 / 10; ++x)
            if (y % 40 >= 20 && y % 40 < 30 && x % 9 < 6)
                p.pixels[size_t(y) * size_t(width) + size_t(x)] = 20;
    return p;
}

inline PagePixels bilevel_of(const PagePixels& grey)
{
    PagePixels p = grey;
    p.bilevel = true;
    p.bytes_per_row = bilevel_bytes_per_row(p.width);
    p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (grey.pixels[size_t(y) * size_t(p.width) + size_t(x)] < 128)
                set_black(p.pixels, p.bytes_per_row, x, y);
    return p;
}

} // namespace common::test_pages
