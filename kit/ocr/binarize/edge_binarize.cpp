// The engine's default binarization: thresholds learnt around edges, a floor for the map and a
// dark pass from the page's own histogram.
#include "binarize.h"
#include "canny_internal.h"

#include "parallel.h"

#include "image/byte_kernels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Grey-level counts of the whole page and of its centre, the page without margins of a twelfth of
// its height and of its width.
struct PageHistograms {
    uint64_t all[256] = {};
    uint64_t centre[256] = {};
};

PageHistograms page_histograms(const uint8_t* grey, int height, int width)
{
    PageHistograms h;
    common::ByteCounter all, centre;
    const int my = height / 12, mx = width / 12;
    for (int y = 0; y < height; ++y) {
        const uint8_t* g = grey + size_t(y) * width;
        if (y < my || y >= height - my) {
            all.add(g, size_t(width));
            continue;
        }
        all.add(g, size_t(mx));
        centre.add(g + mx, size_t(width - 2 * mx));
        all.add(g + width - mx, size_t(mx));
    }
    centre.add_to(h.centre);
    all.add_to(h.all);
    for (int v = 0; v < 256; ++v)
        h.all[v] += h.centre[v];
    return h;
}

// The dark level and the floor of the map from the page's histograms and the brightness scales.
void blackmax_from(const PageHistograms& h, uint64_t n, uint8_t* black1, uint8_t* black2)
{
    int lo1, hi1, lo2, hi2;
    dark_and_white(h.all, n, lo1, hi1);
    dark_and_white(h.centre, n, lo2, hi2);
    int mid = (lo2 + hi2 + 1) / 2;
    const int B = *black1, B2 = *black2;
    if (mid > B)
        mid = (lo1 + hi1 + 1) / 2;
    const int Q = B ? B2 * mid / B : 0;
    *black1 = uint8_t(std::min(255, mid * B / 128));
    *black2 = uint8_t(std::min(255, Q * B / 128));
}

// Columns x of a row (multiple of 16, x + 16 <= width) whose grey level is below the dark level of
// their cell but not below the map's threshold: the candidates of the dark pass, bit k for x + k.
inline unsigned dark_candidates_16(const uint8_t* g, const uint8_t* map4, const uint8_t* dark4)
{
#if defined(__SSE2__)
    auto spread = [](const uint8_t* four) { // each of four levels over its four pixels
        uint32_t v;
        std::memcpy(&v, four, sizeof v);
        __m128i l = _mm_cvtsi32_si128(int(v));
        l = _mm_unpacklo_epi8(l, l);
        return _mm_unpacklo_epi16(l, l);
    };
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g)), z = _mm_setzero_si128();
    // v < l exactly when l - v, saturated at 0, is not 0.
    const __m128i not_dark = _mm_cmpeq_epi8(_mm_subs_epu8(spread(dark4), v), z);
    const __m128i not_map = _mm_cmpeq_epi8(_mm_subs_epu8(spread(map4), v), z);
    return unsigned(_mm_movemask_epi8(_mm_andnot_si128(not_dark, not_map)));
#else
    unsigned bits = 0;
    for (int k = 0; k < 16; ++k)
        if (g[k] < dark4[k >> 2] && g[k] >= map4[k >> 2])
            bits |= 1u << k;
    return bits;
#endif
}

// Paper level around each 4 x 4 cell: the grey closing of the quarter-resolution page over
// 9 x 9 cells. It removes the ink of text (anything narrower than 36 pixels) and keeps the
// lighting, the sharp edge of a shadow included.
constexpr int PAPER_RADIUS = 4;

// One running extreme over 2 r + 1 cells along rows or columns, from `src` into `dst`, the window
// cut at the map's edges; `Pick` is std::max or std::min of two bytes.
template <class Pick>
void running_extreme(const uint8_t* src, uint8_t* dst, int mw, int mh, bool along_rows, int y0, int y1, Pick pick)
{
    constexpr int R = PAPER_RADIUS;
    for (int y = y0; y < y1; ++y) {
        uint8_t* out = dst + size_t(y) * mw;
        if (!along_rows) {
            const int j0 = std::max(0, y - R), j1 = std::min(mh - 1, y + R);
            std::memcpy(out, src + size_t(j0) * mw, size_t(mw));
            for (int j = j0 + 1; j <= j1; ++j) {
                const uint8_t* row = src + size_t(j) * mw;
                for (int x = 0; x < mw; ++x)
                    out[x] = pick(out[x], row[x]);
            }
            continue;
        }
        const uint8_t* row = src + size_t(y) * mw;
        auto cut = [&](int x) {
            uint8_t v = row[x];
            for (int i = std::max(0, x - R); i <= std::min(mw - 1, x + R); ++i)
                v = pick(v, row[i]);
            out[x] = v;
        };
        // Columns whose window is whole, as the row against its shifted copies.
        const int first = R, last = mw - 1 - R;
        for (int x = 0; x < std::min(first, mw); ++x)
            cut(x);
        if (first <= last) {
            std::memcpy(out + first, row, size_t(last - first + 1));
            for (int i = 1 - R; i <= R; ++i)
                for (int x = first; x <= last; ++x)
                    out[x] = pick(out[x], row[x + i]);
        }
        for (int x = std::max(first, last + 1); x < mw; ++x)
            cut(x);
    }
}

std::vector<uint8_t> paper_levels(const uint8_t* grey, int height, int width, int threads)
{
    const int mw = (width + 3) / 4, mh = (height + 3) / 4;
    std::vector<uint8_t> a(size_t(mw) * mh), b(a.size());
    bi_scale(4, grey, height, width, a.data());
    auto pass = [&](const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, bool along_rows, bool lightest) {
        binarize::parallel_ranges(threads, mh, [&](int y0, int y1) {
            if (lightest)
                running_extreme(src.data(), dst.data(), mw, mh, along_rows, y0, y1,
                                [](uint8_t p, uint8_t q) { return std::max(p, q); });
            else
                running_extreme(src.data(), dst.data(), mw, mh, along_rows, y0, y1,
                                [](uint8_t p, uint8_t q) { return std::min(p, q); });
        });
    };
    pass(a, b, true, true);
    pass(b, a, false, true);
    pass(a, b, true, false);
    pass(b, a, false, false);
    return a;
}

int binarize_threads(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap, int threads,
                     const uint64_t* histogram)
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
    if (histogram)
        std::copy_n(histogram, 256, hist);
    else
        common::add_byte_histogram(grey, size_t(width) * height, hist);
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
            common::or_bits_below_quads(g, width, m, row);
            if (y == 0 || y == height - 1)
                continue;
            // Dark pixels the map left white become black when their 3 x 3 mean is below the dark
            // level; the candidates are found sixteen at a time.
            auto dark_pixel = [&](int x) {
                const int level = d[x >> 2];
                int s = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        s += g[std::ptrdiff_t(j) * width + x + i];
                if (s < 9 * level)
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            };
            int x = 0;
            for (; x + 16 <= width; x += 16)
                for (unsigned bits = dark_candidates_16(g + x, m + x / 4, d + x / 4); bits; bits &= bits - 1) {
                    const int c = x + __builtin_ctz(bits);
                    if (c >= 1 && c < width - 1)
                        dark_pixel(c);
                }
            for (x = std::max(x, 1); x < width - 1; ++x)
                if (!(row[x >> 3] & (0x80 >> (x & 7))) && g[x] < d[x >> 2])
                    dark_pixel(x);
        }
    });
    return 0;
}

} // namespace

int bi_blackmax(const uint8_t* grey, int height, int width, uint8_t* black1, uint8_t* black2)
{
    const uint64_t n = uint64_t(std::max(0, height)) * std::max(0, width);
    blackmax_from(page_histograms(grey, std::max(0, height), std::max(0, width)), n, black1, black2);
    return 0;
}

int bi_grey_with_canny_one_thread(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                                  const std::filesystem::path&)
{
    return binarize_threads(params, grey, height, width, bitmap, 1, nullptr);
}

int bi_grey_with_canny(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                       int nb_threads, const std::filesystem::path&)
{
    if (height <= 0 || width <= 0)
        return 0;
    const PageHistograms h = page_histograms(grey, height, width);
    blackmax_from(h, uint64_t(height) * width, &params.black1, &params.black2);
    return binarize_threads(params, grey, height, width, bitmap, std::max(1, nb_threads), h.all);
}
