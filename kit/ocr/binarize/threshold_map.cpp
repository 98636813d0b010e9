// Quarter-resolution threshold maps learnt from edges: filling of unknown cells, run morphology of
// cell masks, picture thresholds and the combination of three contrast levels.
#include "binarize.h"
#include "canny_internal.h"

#include "parallel.h"

#include "image/byte_kernels.h"
#include "image/line_morphology.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- Filling ---------------------------------------------------------------------------------

namespace {

// One unknown cell (0) of row c at column x becomes the weighted mean of its known neighbours:
// left, right, upper left, upper right, lower left and lower right once, the cell below twice (the
// cell above is not used); at the first and last column the neighbours that exist, the cell below
// counting twice in the last column only.
inline void fill_cell(const uint8_t* u, const uint8_t* c, const uint8_t* d, int x, int W, uint8_t* out)
{
    int n = 0, s = 0;
    auto add = [&](uint8_t v, int w) {
        if (v)
            n += w, s += w * v;
    };
    if (x == 0) {
        add(c[1], 1), add(u[0], 1), add(u[1], 1), add(d[0], 1), add(d[1], 1);
    } else if (x < W - 1) {
        add(c[x - 1], 1), add(c[x + 1], 1), add(u[x - 1], 1), add(u[x + 1], 1), add(d[x - 1], 1), add(d[x + 1], 1),
            add(d[x], 2);
    } else {
        add(c[x - 1], 1), add(u[x - 1], 1), add(d[x - 1], 1), add(d[x], 2);
    }
    if (n)
        out[x] = uint8_t(s / n);
}

#if defined(__SSE2__)
// Interior columns x .. x + 15 (1 <= x, x + 16 <= W - 1): the same sixteen at a time. Blocks where
// every cell is known, or no neighbour is, are left as they are. The quotients come from single
// precision division, exact here: s <= 2040 and n <= 8, so s / n is either an integer or at
// least 1/8 away from one.
void fill_16(const uint8_t* u, const uint8_t* c, const uint8_t* d, int x, uint8_t* out)
{
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i z = _mm_setzero_si128();
    const __m128i centre = load(c + x);
    const __m128i nb[7] = {load(c + x - 1), load(c + x + 1), load(u + x - 1), load(u + x + 1),
                           load(d + x - 1), load(d + x + 1), load(d + x)};
    __m128i any = z;
    for (const __m128i& v : nb)
        any = _mm_or_si128(any, v);
    const int unknown = _mm_movemask_epi8(_mm_cmpeq_epi8(centre, z));
    const int with_known = ~_mm_movemask_epi8(_mm_cmpeq_epi8(any, z)) & 0xFFFF;
    if ((unknown & with_known) == 0)
        return;
    const __m128i one = _mm_set1_epi8(1);
    // Counts (at most 8) in bytes; sums in two halves of 16-bit lanes.
    __m128i n = z, s_lo = z, s_hi = z;
    for (int k = 0; k < 7; ++k) {
        const int w = k == 6 ? 2 : 1;
        const __m128i known = _mm_andnot_si128(_mm_cmpeq_epi8(nb[k], z), one);
        __m128i lo = _mm_unpacklo_epi8(nb[k], z), hi = _mm_unpackhi_epi8(nb[k], z);
        if (w == 2) {
            lo = _mm_add_epi16(lo, lo), hi = _mm_add_epi16(hi, hi);
            n = _mm_add_epi8(n, _mm_add_epi8(known, known));
        } else {
            n = _mm_add_epi8(n, known);
        }
        s_lo = _mm_add_epi16(s_lo, lo), s_hi = _mm_add_epi16(s_hi, hi);
    }
    auto quotient = [&](__m128i s16, __m128i n16) {
        auto half = [&](__m128i s32, __m128i n32) {
            const __m128 q = _mm_div_ps(_mm_cvtepi32_ps(s32), _mm_cvtepi32_ps(_mm_max_epi16(n32, _mm_set1_epi32(1))));
            return _mm_cvttps_epi32(q);
        };
        return _mm_packs_epi32(half(_mm_unpacklo_epi16(s16, z), _mm_unpacklo_epi16(n16, z)),
                               half(_mm_unpackhi_epi16(s16, z), _mm_unpackhi_epi16(n16, z)));
    };
    const __m128i q = _mm_packus_epi16(quotient(s_lo, _mm_unpacklo_epi8(n, z)), quotient(s_hi, _mm_unpackhi_epi8(n, z)));
    // Written where the cell is unknown and has a known neighbour.
    const __m128i write = _mm_and_si128(_mm_cmpeq_epi8(centre, z), _mm_xor_si128(_mm_cmpeq_epi8(n, z), _mm_set1_epi8(-1)));
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(write, q), _mm_andnot_si128(write, _mm_loadu_si128(o))));
}
#endif

} // namespace

namespace {

// One row of a filling pass: u and c are the row above and the row itself as they were before the
// pass, d the row below (not yet written), out the row itself.
void fill_row(const uint8_t* u, const uint8_t* c, const uint8_t* d, int W, uint8_t* out)
{
    if (!c[0])
        fill_cell(u, c, d, 0, W, out);
    int x = 1;
#if defined(__SSE2__)
    for (; x + 16 <= W - 1; x += 16)
        fill_16(u, c, d, x, out);
#endif
    for (; x < W; ++x)
        if (!c[x])
            fill_cell(u, c, d, x, W, out);
}

// A filling pass streams down the map keeping copies of the two rows it has overwritten or is
// about to overwrite.
class FillPass {
public:
    FillPass(uint8_t* map, int width, int height)
        : map_(map), W_(width), H_(height), above_(static_cast<size_t>(width)), current_(static_cast<size_t>(width))
    {
    }
    bool fills() const { return W_ > 1 && H_ >= 3; }
    // Rows must come in order from 0.
    void row(int y)
    {
        if (!fills())
            return;
        uint8_t* out = map_ + size_t(y) * W_;
        if (y == 0) {
            std::memcpy(above_.data(), out, size_t(W_));
            return;
        }
        if (y >= H_ - 1)
            return;
        std::memcpy(current_.data(), out, size_t(W_));
        fill_row(above_.data(), current_.data(), out + W_, W_, out);
        std::swap(above_, current_);
    }

private:
    uint8_t* map_;
    int W_, H_;
    std::vector<uint8_t> above_, current_;
};

} // namespace

void bi_fill_iterate_near_known_thresh_3x3(int passes, uint8_t* map, int width, int height)
{
    for (int pass = 0; pass < passes; ++pass) {
        FillPass fill(map, width, height);
        if (!fill.fills())
            return;
        for (int y = 0; y < height; ++y)
            fill.row(y);
    }
}

int bi_fill_one_thresh_with_mean_5x5(uint8_t* cell, int stride, int x0, int x1, int y0, int y1)
{
    int n = 0, s = 0;
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
            uint8_t v = cell[std::ptrdiff_t(j) * stride + i];
            if (v)
                ++n, s += v;
        }
    if (n)
        *cell = uint8_t(s / n);
    return n;
}

void bi_fill_all_unknown_thresh_mean_5x5(uint8_t* map, int width, int height)
{
    const int W = width, H = height;
    int last_gap = 0;
    auto fill = [&](int x, int y) {
        uint8_t* cell = map + size_t(y) * W + x;
        if (*cell)
            return true;
        return bi_fill_one_thresh_with_mean_5x5(cell, W, std::max(-2, -x), std::min(3, W - x), std::max(-2, -y),
                                                std::min(3, H - y)) > 0;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!fill(x, y))
                last_gap = y;
    for (int y = last_gap; y >= 0; --y)
        for (int x = W - 1; x >= 0; --x)
            fill(x, y);
}

namespace {

// Along a row, forwards or backwards: an unknown cell becomes the least of itself, pair[x] and the
// cell before it (as just updated; 255 before the first); a known cell keeps its level and passes it
// on. A scan with resets at known cells, done sixteen cells at a time by doubling on the complements
// (the greatest of complements, so that shifting in zeros brings in 255).
void spread_least(uint8_t* v, const uint8_t* unknown, const uint8_t* pair, int W, bool backwards)
{
    uint8_t carry = 255;
    auto one = [&](int x) {
        v[x] = unknown[x] ? std::min(std::min(v[x], pair[x]), carry) : v[x];
        carry = v[x];
    };
#if defined(__SSE2__)
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i ones = _mm_set1_epi8(-1);
    auto block = [&](int x) {
        const __m128i known = _mm_cmpeq_epi8(load(unknown + x), _mm_setzero_si128());
        const __m128i own = load(v + x);
        const __m128i start = _mm_or_si128(_mm_and_si128(known, own), _mm_andnot_si128(known, _mm_min_epu8(own, load(pair + x))));
        __m128i inv = _mm_xor_si128(start, ones), reset = known;
        // Each step takes in the cells k before (lanes k lower forwards, k higher backwards) unless a
        // known cell lies between.
        auto step = [&](__m128i shifted_inv, __m128i shifted_reset) {
            inv = _mm_or_si128(_mm_and_si128(reset, inv), _mm_andnot_si128(reset, _mm_max_epu8(inv, shifted_inv)));
            reset = _mm_or_si128(reset, shifted_reset);
        };
        if (backwards) {
            step(_mm_srli_si128(inv, 1), _mm_srli_si128(reset, 1));
            step(_mm_srli_si128(inv, 2), _mm_srli_si128(reset, 2));
            step(_mm_srli_si128(inv, 4), _mm_srli_si128(reset, 4));
            step(_mm_srli_si128(inv, 8), _mm_srli_si128(reset, 8));
        } else {
            step(_mm_slli_si128(inv, 1), _mm_slli_si128(reset, 1));
            step(_mm_slli_si128(inv, 2), _mm_slli_si128(reset, 2));
            step(_mm_slli_si128(inv, 4), _mm_slli_si128(reset, 4));
            step(_mm_slli_si128(inv, 8), _mm_slli_si128(reset, 8));
        }
        // Lanes with no known cell before them in the block take the carry as well.
        const __m128i carried = _mm_set1_epi8(char(~carry));
        inv = _mm_or_si128(_mm_and_si128(reset, inv), _mm_andnot_si128(reset, _mm_max_epu8(inv, carried)));
        const __m128i out = _mm_xor_si128(inv, ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), out);
        carry = v[backwards ? x : x + 15];
    };
    if (backwards) {
        // The cells after the last whole block, one by one, then whole blocks leftwards.
        const int tail = W % 16;
        for (int x = W - 1; x >= W - tail; --x)
            one(x);
        for (int x = W - tail - 16; x >= 0; x -= 16)
            block(x);
        return;
    }
    int x = 0;
    for (; x + 16 <= W; x += 16)
        block(x);
    for (; x < W; ++x)
        one(x);
#else
    if (backwards)
        for (int x = W - 1; x >= 0; --x)
            one(x);
    else
        for (int x = 0; x < W; ++x)
            one(x);
#endif
}

} // namespace

void bi_fill_all_unknown_thresh(bool fill_mean, uint8_t* map, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    if (fill_mean) {
        bi_fill_iterate_near_known_thresh_3x3(8, map, width, height);
        bi_fill_all_unknown_thresh_mean_5x5(map, width, height);
        return;
    }
    const size_t n = size_t(width) * height;
    // Nothing to spread unless some cell holds a level strictly between 0 and 255.
    bool some_level = false;
    for (size_t i = 0; i < n && !some_level; i += 4096) {
        unsigned any = 0;
        for (size_t j = i; j < std::min(n, i + 4096); ++j)
            any |= uint8_t(map[j] - 1) < 254;
        some_level = any != 0;
    }
    if (!some_level)
        return;
    std::vector<uint8_t> unknown(n);
    uint8_t* __restrict unk = unknown.data();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t u = map[i] == 0;
        unk[i] = u;
        map[i] = uint8_t(map[i] | (0 - u)); // unknown cells start at 255
    }
    // An unknown cell takes the least of itself and its left, upper and upper-left neighbours,
    // then (backwards) of its right, lower and lower-right ones, each pass in memory order. Per row,
    // the least of the two cells of the row before comes first, then the running least along the row.
    const int W = width, H = height;
    std::vector<uint8_t> pair(static_cast<size_t>(W));
    for (int y = 0; y < H; ++y) {
        uint8_t* v = map + size_t(y) * W;
        if (y == 0) {
            std::fill(pair.begin(), pair.end(), uint8_t(255));
        } else {
            const uint8_t* up = v - W;
            pair[0] = up[0];
            for (int x = 1; x < W; ++x)
                pair[size_t(x)] = std::min(up[x], up[x - 1]);
        }
        spread_least(v, unknown.data() + size_t(y) * W, pair.data(), W, false);
    }
    for (int y = H - 1; y >= 0; --y) {
        uint8_t* v = map + size_t(y) * W;
        if (y == H - 1) {
            std::fill(pair.begin(), pair.end(), uint8_t(255));
        } else {
            const uint8_t* down = v + W;
            pair[size_t(W - 1)] = down[W - 1];
            for (int x = 0; x + 1 < W; ++x)
                pair[size_t(x)] = std::min(down[x], down[x + 1]);
        }
        spread_least(v, unknown.data() + size_t(y) * W, pair.data(), W, true);
    }
}

// ---- Run morphology of cell masks -------------------------------------------------------------

namespace {
inline bool bit(const uint8_t* row, int x) { return row[x >> 3] & (0x80 >> (x & 7)); }
inline void set_bit(uint8_t* row, int x) { row[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
} // namespace

// Runs along rows or columns of a rectangle lose (or gain) n cells at both ends, through the image
// library's word-parallel run filters.
void bi_eroding_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    common::filter_rows(common::LineFilter::Erode, n, {bitmap, bpl, x0, x1, y0, y1});
}

void bi_dilating_x(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    common::filter_rows(common::LineFilter::Dilate, n, {bitmap, bpl, x0, x1, y0, y1});
}

void bi_eroding_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    common::filter_columns(common::LineFilter::Erode, n, {bitmap, bpl, x0, x1, y0, y1});
}

void bi_dilating_y(int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    common::filter_columns(common::LineFilter::Dilate, n, {bitmap, bpl, x0, x1, y0, y1});
}

void bi_and(uint8_t* a, const uint8_t* b, int rows, int bpl)
{
    for (size_t i = 0, n = size_t(std::max(0, rows)) * std::max(0, bpl); i < n; ++i)
        a[i] &= b[i];
}

// ---- Threshold map from edges ------------------------------------------------------------------

namespace {

// The edge pixels (255) of row y of t become (min + max) / 2 of their 3 x 3 neighbourhood, the
// others 0; k receives the contrast max - min of the edge pixels, 0 elsewhere.
void edge2thresh_row(const uint8_t* grey, int height, int width, int y, uint8_t* t, uint8_t* k)
{
    std::memset(k, 0, size_t(width));
    if (y == 0 || y == height - 1) {
        std::memset(t, 0, size_t(width));
        return;
    }
    const uint8_t* u = grey + size_t(y - 1) * width;
    const uint8_t* c = u + width;
    const uint8_t* d = c + width;
    auto one = [&](int x) {
        if (t[x] != 255) {
            t[x] = 0;
            return;
        }
        uint8_t lo = 255, hi = 0;
        for (const uint8_t* r : {u, c, d})
            for (int i = -1; i <= 1; ++i)
                lo = std::min(lo, r[x + i]), hi = std::max(hi, r[x + i]);
        t[x] = uint8_t((lo + hi) >> 1);
        k[x] = uint8_t(hi - lo);
    };
    t[0] = t[width - 1] = 0;
    int x = 1;
#if defined(__SSE2__)
    // Sixteen at a time: the extremes of the nine neighbours, kept where the edge map holds 255.
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; x + 16 <= width - 1; x += 16) {
        __m128i lo = load(u + x - 1), hi = lo;
        for (const uint8_t* r : {u, c, d})
            for (int i = -1; i <= 1; ++i) {
                const __m128i v = load(r + x + i);
                lo = _mm_min_epu8(lo, v), hi = _mm_max_epu8(hi, v);
            }
        // (lo + hi) >> 1: the rounded-up average less the carry of an odd sum.
        const __m128i mid = _mm_sub_epi8(_mm_avg_epu8(lo, hi), _mm_and_si128(_mm_xor_si128(lo, hi), _mm_set1_epi8(1)));
        const __m128i edge = _mm_cmpeq_epi8(load(t + x), _mm_set1_epi8(-1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x), _mm_and_si128(edge, mid));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(k + x), _mm_and_si128(edge, _mm_subs_epu8(hi, lo)));
    }
#endif
    for (; x < width - 1; ++x)
        one(x);
}

void edge2thresh_rows(const uint8_t* grey, int height, int width, uint8_t* T, uint8_t* K, int a, int b)
{
    for (int y = a; y < b; ++y)
        edge2thresh_row(grey, height, width, y, T + size_t(y) * width, K + size_t(y) * width);
}

} // namespace

int canny_edge2thresh(const uint8_t* grey, int height, int width, uint8_t* T, uint8_t* K)
{
    edge2thresh_rows(grey, height, width, T, K, 0, height);
    return 0;
}

void binarize_with_local_threshold_map(const uint8_t* grey, int height, int width, const uint8_t* T, uint8_t* bitmap,
                                       int bpl)
{
    for (int y = 0; y < height; ++y)
        common::or_bits_below_each(grey + size_t(y) * width, width, T + size_t(y) * width, bitmap + size_t(y) * bpl);
}

namespace {

// Adds, per column, 1 to n where the contrast k is not 0, the threshold t there to st, and k to sk.
void add_edge_columns(const uint8_t* t, const uint8_t* k, int width, uint32_t* __restrict n, uint32_t* __restrict st,
                      uint32_t* __restrict sk)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    auto add = [&](uint32_t* to, __m128i bytes) { // sixteen bytes widened onto sixteen counters
        const __m128i lo = _mm_unpacklo_epi8(bytes, z), hi = _mm_unpackhi_epi8(bytes, z);
        const __m128i parts[4] = {_mm_unpacklo_epi16(lo, z), _mm_unpackhi_epi16(lo, z), _mm_unpacklo_epi16(hi, z),
                                  _mm_unpackhi_epi16(hi, z)};
        for (int i = 0; i < 4; ++i) {
            __m128i* p = reinterpret_cast<__m128i*>(to + x + 4 * i);
            _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), parts[i]));
        }
    };
    for (; x + 16 <= width; x += 16) {
        const __m128i kv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(kv, z)) == 0xFFFF)
            continue; // no edge pixel
        const __m128i edge = _mm_xor_si128(_mm_cmpeq_epi8(kv, z), _mm_set1_epi8(-1));
        add(n, _mm_and_si128(edge, one));
        add(st, _mm_and_si128(edge, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x))));
        add(sk, kv);
    }
#endif
    for (; x < width; ++x) {
        const uint32_t edge = k[x] != 0;
        n[x] += edge;
        st[x] += edge ? t[x] : 0u;
        sk[x] += k[x];
    }
}

} // namespace

namespace {

// q / n for the sums of a cell, 0 when n is 0: by a multiply and a shift for counts up to 16 and
// sums up to 16 x 255 (with R = ceil(2^20 / n), q R / 2^20 lies within q n / 2^20 < 1/16 of q / n,
// less than the gap of at least 1/n between a quotient that is not whole and the next integer),
// else by division.
inline uint32_t divide(uint32_t q, uint32_t n)
{
    static constexpr std::array<uint32_t, 17> reciprocal = [] {
        std::array<uint32_t, 17> r{};
        for (uint32_t i = 1; i <= 16; ++i)
            r[i] = ((uint32_t(1) << 20) + i - 1) / i;
        return r;
    }();
    if (n == 0)
        return 0;
    if (n <= 16 && q <= 16 * 255)
        return uint32_t((uint64_t(q) * reciprocal[n]) >> 20);
    return q / n;
}

} // namespace

namespace {

// Means of the thresholds and the contrasts of the edge pixels (contrast not 0) of each s x s
// cell, taken row by row: per column of a band of s rows summed down the band, then per cell
// across its s columns when the band is complete.
class CellMeans {
public:
    CellMeans(int s, int width, int height, uint8_t* map, uint8_t* cmap)
        : s_(s), W_(width), H_(height), mw_((width + s - 1) / s), map_(map), cmap_(cmap),
          n_(static_cast<size_t>(width)), st_(n_.size()), sk_(n_.size())
    {
    }
    // Rows must come in order from 0.
    void row(int y, const uint8_t* t, const uint8_t* k)
    {
        add_edge_columns(t, k, W_, n_.data(), st_.data(), sk_.data());
        if ((y + 1) % s_ != 0 && y != H_ - 1)
            return;
        const int Y = y / s_;
        for (int X = 0; X < mw_; ++X) {
            uint32_t cn = 0, ct = 0, ck = 0;
            for (int x = X * s_; x < std::min(W_, X * s_ + s_); ++x)
                cn += n_[size_t(x)], ct += st_[size_t(x)], ck += sk_[size_t(x)];
            map_[size_t(Y) * mw_ + X] = uint8_t(divide(ct, cn));
            cmap_[size_t(Y) * mw_ + X] = uint8_t(divide(ck, cn));
        }
        std::fill(n_.begin(), n_.end(), 0u);
        std::fill(st_.begin(), st_.end(), 0u);
        std::fill(sk_.begin(), sk_.end(), 0u);
    }

private:
    int s_, W_, H_, mw_;
    uint8_t *map_, *cmap_;
    std::vector<uint32_t> n_, st_, sk_;
};

} // namespace

void bi_scale_thresh(int s, const uint8_t* T, const uint8_t* K, int height, int width, uint8_t* map, uint8_t* cmap)
{
    CellMeans means(s, width, height, map, cmap);
    for (int y = 0; y < height; ++y)
        means.row(y, T + size_t(y) * width, K + size_t(y) * width);
}

void bi_scale_thresh_scale_4(const uint8_t* T, const uint8_t* K, int height, int width, uint8_t* map, uint8_t* cmap)
{
    bi_scale_thresh(4, T, K, height, width, map, cmap);
}

namespace {

// Sixteen interior cells x .. x + 15 of a row (1 <= x, x + 16 <= W - 1): a known cell becomes the
// mean of the known cells of its 3 x 3 neighbourhood when there are at least three, else 0. The
// quotients come from single precision division, exact for sums up to 9 x 255 and counts up to 9.
#if defined(__SSE2__)
void mean_16(const uint8_t* u, const uint8_t* c, const uint8_t* d, int x, uint8_t* out)
{
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    const __m128i centre = load(c + x);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(centre, z)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), z);
        return;
    }
    __m128i n = z, s_lo = z, s_hi = z;
    for (const uint8_t* r : {u, c, d})
        for (int i = -1; i <= 1; ++i) {
            const __m128i v = load(r + x + i);
            n = _mm_add_epi8(n, _mm_andnot_si128(_mm_cmpeq_epi8(v, z), one));
            s_lo = _mm_add_epi16(s_lo, _mm_unpacklo_epi8(v, z));
            s_hi = _mm_add_epi16(s_hi, _mm_unpackhi_epi8(v, z));
        }
    auto quotient = [&](__m128i s16, __m128i n16) {
        auto half = [&](__m128i s32, __m128i n32) {
            return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s32), _mm_cvtepi32_ps(_mm_max_epi16(n32, _mm_set1_epi32(1)))));
        };
        return _mm_packs_epi32(half(_mm_unpacklo_epi16(s16, z), _mm_unpacklo_epi16(n16, z)),
                               half(_mm_unpackhi_epi16(s16, z), _mm_unpackhi_epi16(n16, z)));
    };
    const __m128i q = _mm_packus_epi16(quotient(s_lo, _mm_unpacklo_epi8(n, z)), quotient(s_hi, _mm_unpackhi_epi8(n, z)));
    // Kept where the cell is known and at least three cells are (n > 2).
    const __m128i keep = _mm_andnot_si128(_mm_cmpeq_epi8(centre, z), _mm_cmpgt_epi8(n, _mm_set1_epi8(2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(keep, q));
}
#endif

} // namespace

void bi_mean_thresh(const uint8_t* src, int rows, int columns, uint8_t* dst)
{
    const int R = rows, W = columns;
    if (R <= 0 || W <= 0)
        return;
    if (R == 1 || W == 1) {
        std::memcpy(dst, src, size_t(R) * W);
        return;
    }
    std::memset(dst, 0, size_t(R) * W);
    for (int y = 1; y < R - 1; ++y) {
        const uint8_t* c = src + size_t(y) * W;
        const uint8_t *u = c - W, *d = c + W;
        uint8_t* out = dst + size_t(y) * W;
        auto one = [&](int x) {
            if (!c[x])
                return;
            int k = 0, s = 0;
            for (const uint8_t* r : {u, c, d})
                for (int i = -1; i <= 1; ++i)
                    if (const uint8_t v = r[x + i])
                        ++k, s += v;
            out[x] = k >= 3 ? uint8_t(s / k) : 0;
        };
        int x = 1;
#if defined(__SSE2__)
        for (; x + 16 <= W - 1; x += 16)
            mean_16(u, c, d, x, out);
#endif
        for (; x < W - 1; ++x)
            one(x);
    }
}

void bi_scale(int s, const uint8_t* grey, int height, int width, uint8_t* out)
{
    const int mw = (width + s - 1) / s, mh = (height + s - 1) / s;
    // Per band of s rows, the first column of each cell summed down the band, then divided (a
    // shift for whole bands of four).
    std::vector<int> sum(static_cast<size_t>(mw));
    for (int Y = 0; Y < mh; ++Y) {
        const int y0 = Y * s, y1 = std::min(height, y0 + s), n = y1 - y0;
        std::fill(sum.begin(), sum.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = grey + size_t(y) * width;
            for (int X = 0; X < mw; ++X)
                sum[size_t(X)] += row[size_t(X) * s];
        }
        uint8_t* o = out + size_t(Y) * mw;
        if (n == 4)
            for (int X = 0; X < mw; ++X)
                o[X] = uint8_t(sum[size_t(X)] >> 2);
        else
            for (int X = 0; X < mw; ++X)
                o[X] = uint8_t(sum[size_t(X)] / n);
    }
}

void bi_build_mask_from_map(const uint8_t* map, int rows, int columns, uint8_t* bitmap, int bpl)
{
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (map[size_t(y) * columns + x])
                set_bit(bitmap + size_t(y) * bpl, x);
}

void bi_thresh_for_picture(uint8_t delta1, const uint8_t* grey, int height, int width, const uint8_t* known,
                           uint8_t* P, int rows, int columns)
{
    const size_t n = size_t(rows) * columns;
    bi_scale(4, grey, height, width, P);
    std::vector<uint8_t> lo(n), hi(n);
    dilate_grey(P, rows, columns, lo.data());
    erode_grey(P, rows, columns, hi.data());
    for (size_t i = 0; i < n; ++i)
        P[i] = 3 * (hi[i] - lo[i]) > 2 * delta1 ? uint8_t((hi[i] + lo[i]) >> 1) : 0;

    const int bpl = (columns + 7) / 8;
    std::vector<uint8_t> mx(size_t(rows) * bpl), my;
    bi_build_mask_from_map(known, rows, columns, mx.data(), bpl);
    my = mx;
    bi_eroding_x(1, mx.data(), bpl, 0, columns, 0, rows);
    bi_eroding_y(1, my.data(), bpl, 0, columns, 0, rows);
    bi_and(mx.data(), my.data(), rows, bpl);
    bi_dilating_x(16, mx.data(), bpl, 0, columns, 0, rows);
    bi_dilating_y(16, mx.data(), bpl, 0, columns, 0, rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (bit(mx.data() + size_t(y) * bpl, x))
                P[size_t(y) * columns + x] = 0;
}

namespace binarize {

void thresh_with_canny_threads(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                               int bpl, uint8_t* M, int threads, uint8_t* known)
{
    const int mw = (width + 3) / 4, mh = (height + 3) / 4;
    const size_t cells = size_t(std::max(0, mw)) * std::max(0, mh);
    params.delta1 = uint8_t(std::min(255, params.delta1 + 8));
    if (width < 2 || height < 2 || params.delta1 == 255) {
        std::memset(M, 0, cells);
        return;
    }
    const size_t pixels = size_t(width) * height;
    // Page-sized buffers whose every byte is written before it is read: left uninitialised.
    std::unique_ptr<uint8_t[]> T(new uint8_t[pixels]);
    int count = 0;
    if (canny_threads(grey, height, width, params, T.get(), &count, threads) != 0 || count == 0) {
        std::memset(M, 0, cells);
        return;
    }
    // Edge thresholds, one filling pass, the binarization against the filled thresholds and their
    // cell means, row by row while each row is in the cache (the binarization in bands of rows
    // when there are several threads). The contrasts are kept for two rows only.
    std::vector<uint8_t> C(cells, 0);
    {
        std::vector<uint8_t> contrast(size_t(2) * width);
        auto k_row = [&](int y) { return contrast.data() + size_t(y & 1) * width; };
        auto t_row = [&](int y) { return T.get() + size_t(y) * width; };
        FillPass fill(T.get(), width, height);
        CellMeans means(4, width, height, M, C.data());
        edge2thresh_row(grey, height, width, 0, t_row(0), k_row(0));
        for (int y = 0; y < height; ++y) {
            if (y + 1 < height)
                edge2thresh_row(grey, height, width, y + 1, t_row(y + 1), k_row(y + 1));
            fill.row(y);
            if (threads <= 1)
                common::or_bits_below_each(grey + size_t(y) * width, width, t_row(y), bitmap + size_t(y) * bpl);
            means.row(y, t_row(y), k_row(y));
        }
    }
    if (threads > 1)
        parallel_ranges(threads, height, [&](int a, int b) {
            binarize_with_local_threshold_map(grey + size_t(a) * width, b - a, width, T.get() + size_t(a) * width,
                                              bitmap + size_t(a) * bpl, bpl);
        });
    T.reset();

    std::vector<uint8_t> S(M, M + cells);
    bi_mean_thresh(S.data(), mh, mw, M);
    if (known)
        std::memcpy(known, M, cells);
    const int d1 = params.delta1;
    for (size_t j = 0; j < cells; ++j)
        S[j] = 17 * d1 < 12 * C[j] ? M[j] : 0;
    std::vector<uint8_t> P(cells, 0);
    bi_thresh_for_picture(params.delta1, grey, height, width, S.data(), P.data(), mh, mw);
    bi_fill_iterate_near_known_thresh_3x3(1, M, mw, mh);
    bi_fill_iterate_near_known_thresh_3x3(1, S.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        if (M[j])
            P[j] = M[j];
    std::vector<uint8_t> E = S;
    bi_fill_all_unknown_thresh(params.fill_mean, M, mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, S.data(), mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, P.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        M[j] = std::max({M[j], S[j], P[j]});
    P = {};
    S = E;
    for (size_t j = 0; j < cells; ++j)
        if (3 * C[j] <= 5 * d1)
            E[j] = 0;
    bi_fill_iterate_near_known_thresh_3x3(1, E.data(), mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, E.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        M[j] = std::max(M[j], E[j]);
    for (size_t j = 0; j < cells; ++j)
        if (C[j] <= 2 * d1)
            S[j] = 0;
    bi_fill_iterate_near_known_thresh_3x3(1, S.data(), mw, mh);
    bi_fill_all_unknown_thresh(params.fill_mean, S.data(), mw, mh);
    for (size_t j = 0; j < cells; ++j)
        M[j] = std::max(M[j], S[j]);
}

} // namespace binarize

void bi_thresh_with_canny(CannyParams params, const uint8_t* grey, int height, int width, uint8_t* bitmap, int bpl,
                          uint8_t* map, const std::filesystem::path&)
{
    binarize::thresh_with_canny_threads(params, grey, height, width, bitmap, bpl, map, 1);
}
