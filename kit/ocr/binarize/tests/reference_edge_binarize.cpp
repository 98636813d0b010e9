// The edge-guided binarization driver as first written.
#include "reference_binarize.h"

#include "parallel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace reference {

namespace binarize {
using ::binarize::parallel_ranges;
} // namespace binarize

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

// Paper level around each 4 x 4 cell: the grey closing of the quarter-resolution page over
// 9 x 9 cells. It removes the ink of text (anything narrower than 36 pixels) and keeps the
// lighting, the sharp edge of a shadow included.
constexpr int PAPER_RADIUS = 4;

std::vector<uint8_t> paper_levels(const uint8_t* grey, int height, int width, int threads)
{
    const int mw = (width + 3) / 4, mh = (height + 3) / 4;
    std::vector<uint8_t> a(size_t(mw) * mh), b(a.size());
    bi_scale(4, grey, height, width, a.data());
    // One running extreme along rows or columns, from `src` into `dst`.
    auto pass = [&](const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, bool along_rows, bool lightest) {
        binarize::parallel_ranges(threads, mh, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < mw; ++x) {
                    uint8_t v = lightest ? 0 : 255;
                    if (along_rows) {
                        const uint8_t* row = src.data() + size_t(y) * mw;
                        for (int i = std::max(0, x - PAPER_RADIUS); i <= std::min(mw - 1, x + PAPER_RADIUS); ++i)
                            v = lightest ? std::max(v, row[i]) : std::min(v, row[i]);
                    } else {
                        for (int j = std::max(0, y - PAPER_RADIUS); j <= std::min(mh - 1, y + PAPER_RADIUS); ++j) {
                            const uint8_t u = src[size_t(j) * mw + x];
                            v = lightest ? std::max(v, u) : std::min(v, u);
                        }
                    }
                    dst[size_t(y) * mw + x] = v;
                }
        });
    };
    pass(a, b, true, true);
    pass(b, a, false, true);
    pass(a, b, true, false);
    pass(b, a, false, false);
    return a;
}

int binarize_threads(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap, int threads)
{
    const int bpl = bi_bytes_per_line(width);
    std::memset(bitmap, 0, size_t(bpl) * height);
    const int mw = (width + 3) / 4, mh = (height + 3) / 4;
    const size_t cells = size_t(mw) * mh;
    std::vector<uint8_t> map, known, paper, dark;
    try {
        map.assign(cells, 0);
        known.assign(cells, 0);
        binarize::thresh_with_canny_threads(params, grey, height, width, bitmap, bpl, map.data(), threads,
                                            known.data());
        paper = paper_levels(grey, height, width, threads);
        dark.assign(cells, params.black1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The floor and the dark level come from the page's histogram, and the filled variants of the
    // map carry thresholds far from where they were learnt. Where the light falls off, all three
    // would pass the local paper level and blacken it. Where the paper is darker than the page's
    // own white, the two levels shrink in proportion, and no threshold goes above two thirds of
    // the paper unless the edges there learnt it. Solid dark areas (paper level under half the
    // floor) keep the page's levels and stay black. The dark level follows paper a sixteenth
    // darker than the white already, a light tint behind a sidebar's text: held at the white's
    // level, it blackens the grey rim of the letters on the tint and a period grows into a comma.
    // Paper nearer the white (a copy's slightly grey ground) keeps it.
    uint64_t hist[256] = {};
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
        ++hist[grey[i]];
    int lo, white;
    dark_and_white(hist, uint64_t(width) * height, lo, white);
    const int ref = white * 7 / 8, tint = white * 15 / 16;
    for (size_t j = 0; j < cells; ++j) {
        int floor = params.black2, cap = 255;
        const int p = paper[j];
        if (p < tint && 2 * p >= params.black2)
            dark[j] = uint8_t(params.black1 * p / tint);
        if (p < ref && 2 * p >= params.black2) {
            floor = params.black2 * p / ref;
            cap = std::max(2 * p / 3, int(known[j]));
        }
        map[j] = uint8_t(std::max(std::min(int(map[j]), cap), floor));
    }
    binarize::parallel_ranges(threads, height, [&](int a, int b) {
        for (int y = a; y < b; ++y) {
            const uint8_t* g = grey + size_t(y) * width;
            const uint8_t* m = map.data() + size_t(y / 4) * mw;
            const uint8_t* d = dark.data() + size_t(y / 4) * mw;
            uint8_t* row = bitmap + size_t(y) * bpl;
            for (int x = 0; x < width; ++x)
                if (g[x] < m[x >> 2])
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            if (y == 0 || y == height - 1)
                continue;
            for (int x = 1; x < width - 1; ++x) {
                const int level = d[x >> 2];
                if (row[x >> 3] & (0x80 >> (x & 7)) || g[x] >= level)
                    continue;
                int s = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        s += g[std::ptrdiff_t(j) * width + x + i];
                if (s < 9 * level)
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

} // namespace reference
