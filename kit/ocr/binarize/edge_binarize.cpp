// The engine's default binarization: thresholds learnt around edges, a floor for the map and a
// dark pass from the page's own histogram.
#include "binarize.h"
#include "canny_internal.h"

#include "parallel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// lo: first level below 255 with pixels; hi: highest level where the pixels at or above it are
// more than a sixteenth of n.
void dark_and_white(const uint64_t h[256], uint64_t n, int& lo, int& hi)
{
    lo = 255;
    for (int k = 0; k < 255; ++k)
        if (h[k]) {
            lo = k;
            break;
        }
    if (lo == 255) {
        hi = 255;
        return;
    }
    hi = lo;
    uint64_t total = 0;
    for (int k = 255; k > lo; --k) {
        total += h[k];
        if (16 * total > n) {
            hi = k;
            break;
        }
    }
}

int binarize_threads(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap, int threads)
{
    const int bpl = bi_bytes_per_line(width);
    std::memset(bitmap, 0, size_t(bpl) * height);
    const int mw = (width + 3) / 4, mh = (height + 3) / 4;
    std::vector<uint8_t> map;
    try {
        map.assign(size_t(mw) * mh, 0);
        binarize::thresh_with_canny_threads(params, grey, height, width, bitmap, bpl, map.data(), threads);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const uint8_t floor = params.black2, dark = params.black1;
    for (auto& v : map)
        v = std::max(v, floor);
    binarize::parallel_ranges(threads, height, [&](int a, int b) {
        for (int y = a; y < b; ++y) {
            const uint8_t* g = grey + size_t(y) * width;
            const uint8_t* m = map.data() + size_t(y / 4) * mw;
            uint8_t* row = bitmap + size_t(y) * bpl;
            for (int x = 0; x < width; ++x)
                if (g[x] < m[x >> 2])
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            if (y == 0 || y == height - 1)
                continue;
            for (int x = 1; x < width - 1; ++x) {
                if (row[x >> 3] & (0x80 >> (x & 7)) || g[x] >= dark)
                    continue;
                int s = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        s += g[size_t(j) * width + x + i];
                if (s < 9 * dark)
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
    });
    return 0;
}

} // namespace

int bi_blackmax(const uint8_t* grey, int height, int width, uint8_t* black1, uint8_t* black2)
{
    uint64_t h[256] = {}, c[256] = {};
    const uint64_t n = uint64_t(std::max(0, height)) * std::max(0, width);
    const int my = height / 12, mx = width / 12;
    for (int y = 0; y < height; ++y) {
        const uint8_t* g = grey + size_t(y) * width;
        const bool margin_row = y < my || y >= height - my;
        for (int x = 0; x < width; ++x) {
            ++h[g[x]];
            if (!margin_row && x >= mx && x < width - mx)
                ++c[g[x]];
        }
    }
    int lo1, hi1, lo2, hi2;
    dark_and_white(h, n, lo1, hi1);
    dark_and_white(c, n, lo2, hi2);
    int mid = (lo2 + hi2 + 1) / 2;
    const int B = *black1, B2 = *black2;
    if (mid > B)
        mid = (lo1 + hi1 + 1) / 2;
    const int Q = B ? B2 * mid / B : 0;
    *black1 = uint8_t(std::min(255, mid * B / 128));
    *black2 = uint8_t(std::min(255, Q * B / 128));
    return 0;
}

int bi_grey_with_canny_one_thread(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                                  const std::filesystem::path&)
{
    return binarize_threads(params, grey, height, width, bitmap, 1);
}

int bi_grey_with_canny(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                       int nb_threads, const std::filesystem::path&)
{
    if (height <= 0 || width <= 0)
        return 0;
    bi_blackmax(grey, height, width, &params.black1, &params.black2);
    return binarize_threads(params, grey, height, width, bitmap, std::max(1, nb_threads));
}
