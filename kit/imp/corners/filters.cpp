#include "corners/filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace geometric {

namespace {

constexpr int kWorkResolution = 300;

// The extended copy: hx mirrored columns and hy mirrored rows on each side (edge not repeated).
std::vector<unsigned char> extended_copy(const unsigned char* p, int w, int h, int hx, int hy, int& ew, int& eh)
{
    ew = w + 2 * hx;
    eh = h + 2 * hy;
    std::vector<unsigned char> e(size_t(ew) * size_t(eh));
    auto mirror = [](int i, int n) {
        if (n == 1)
            return 0;
        const int period = 2 * (n - 1);
        i = ((i % period) + period) % period;
        return i < n ? i : period - i;
    };
    // The mirrored columns are the same on every row.
    std::vector<int> left(static_cast<size_t>(hx)), right(static_cast<size_t>(hx));
    for (int k = 0; k < hx; ++k) {
        left[size_t(k)] = mirror(k + 1, w);
        right[size_t(k)] = mirror(w - 2 - k, w);
    }
    for (int y = 0; y < eh; ++y) {
        const unsigned char* src = p + ptrdiff_t(mirror(y - hy, h)) * w;
        unsigned char* dst = &e[size_t(y) * size_t(ew)];
        std::memcpy(dst + hx, src, size_t(w));
        for (int k = 0; k < hx; ++k) {
            dst[hx - 1 - k] = src[left[size_t(k)]];
            dst[hx + w + k] = src[right[size_t(k)]];
        }
    }
    return e;
}

// The rounded mean floor((n + 2 s) / (2 n)) of a window sum s <= 255 n. Below kFloatWindow the
// numerator and the divisor are exact in a float and the quotient lies below 256, where the float
// division (correctly rounded) cannot round a quotient just under an integer up to it: the
// distance is at least 1 / (2 n), more than half a float step at 256 (2^-17). Larger windows
// divide integers.
constexpr uint32_t kFloatWindow = 32768;

// out[c] = v[0] + ... + v[c], modulo 2^32 (differences of these, the window sums, are exact).
// Four at a time: each group's own prefix by two shifted additions, plus the last sum before it.
void prefix_sums(const uint32_t* v, int n, uint32_t* out)
{
    int c = 0;
    uint32_t running = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    for (; c + 4 <= n; c += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + c));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), x);
        carry = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    }
    running = uint32_t(_mm_cvtsi128_si32(carry));
#endif
    for (; c < n; ++c) {
        running += v[c];
        out[c] = running;
    }
}

// Running column sums over ky rows; each row's window sums from the prefix sums of the columns.
void box_core(const unsigned char* e, int ew, unsigned char* out, int ow, int oh, int kx, int ky)
{
    const uint32_t n = uint32_t(kx) * uint32_t(ky);
    std::vector<uint32_t> columns(size_t(ew), 0), prefix(size_t(ew) + 1, 0);
    for (int r = 0; r < ky; ++r) {
        const unsigned char* row = e + ptrdiff_t(r) * ew;
        for (int c = 0; c < ew; ++c)
            columns[size_t(c)] += row[c];
    }
    const float divisor = float(2 * n);
    for (int y = 0; y < oh; ++y) {
        if (y > 0) {
            const unsigned char* enter = e + ptrdiff_t(y + ky - 1) * ew;
            const unsigned char* leave = e + ptrdiff_t(y - 1) * ew;
            for (int c = 0; c < ew; ++c)
                columns[size_t(c)] += uint32_t(enter[c]) - uint32_t(leave[c]);
        }
        prefix_sums(columns.data(), ew, prefix.data() + 1);
        const uint32_t* lo = prefix.data();
        const uint32_t* hi = prefix.data() + kx;
        unsigned char* o = out + ptrdiff_t(y) * ow;
        if (n < kFloatWindow) {
            for (int x = 0; x < ow; ++x)
                o[x] = uint8_t(int(float(int32_t(n + 2 * (hi[x] - lo[x]))) / divisor));
        } else {
            for (int x = 0; x < ow; ++x)
                o[x] = uint8_t((uint64_t(n) + 2 * uint64_t(hi[x] - lo[x])) / (2 * uint64_t(n)));
        }
    }
}

} // namespace

void AverageFiltering::use_opencv_algorithm(const common::Image& input, common::BasicImage& output, int kx, int ky)
{
    const int w = input.width(), h = input.height();
    const unsigned char* p = input.get_nth_line(0);
    kx = std::max(1, kx);
    ky = std::max(1, ky);
    common::BasicImage out({w, h}, common::IMAGE_TYPE_GREY, kWorkResolution, kWorkResolution);
    if (w > 0 && h > 0) {
        int ew, eh;
        const std::vector<unsigned char> e = extended_copy(p, w, h, kx / 2, ky / 2, ew, eh);
        // An even window reaches one pixel further to the low side: the extension is one short
        // at the high side, which the core never reads.
        box_core(e.data(), ew, out.image(), w, h, kx, ky);
    }
    output = std::move(out);
}

void AverageFiltering::use_summed_area_table(const common::Image& input, common::BasicImage& output, int kx, int ky)
{
    use_opencv_algorithm(input, output, kx, ky);
}

void AverageFiltering::use_native(const common::Image& input, common::BasicImage& output, int kx, int ky)
{
    use_opencv_algorithm(input, output, kx, ky);
}

void WeightedFiltering::perform_filtering_3_by_3(const common::Image& input, common::BasicImage& output, int w8)
{
    const int w = input.width(), h = input.height();
    common::BasicImage out({w, h}, common::IMAGE_TYPE_GREY, kWorkResolution, kWorkResolution);
    const unsigned char* p = input.get_nth_line(0);
    if (w > 0 && h > 0)
        std::memcpy(out.image(), p, size_t(w) * size_t(h));
    if (w >= 3 && h >= 3)
        for (int y = 1; y < h - 1; ++y) {
            const unsigned char* a = p + ptrdiff_t(y - 1) * w;
            const unsigned char* c = a + w;
            const unsigned char* b = c + w;
            unsigned char* o = out.get_nth_line(y);
            for (int x = 1; x < w - 1; ++x) {
                const int s = a[x - 1] + a[x] + a[x + 1] + c[x - 1] + c[x + 1] + b[x - 1] + b[x] + b[x + 1];
                o[x] = uint8_t((s + w8 * c[x]) / (w8 + 8));
            }
        }
    output = std::move(out);
}

void WeightedFiltering::perform_filtering_5_by_5(const common::Image&, common::BasicImage&, int) {}

// ---- Canny ---------------------------------------------------------------------------------

namespace {

constexpr int kFollowDepth = 64;
constexpr unsigned char kCandidate = 128, kEdge = 255;
constexpr int kBlock = 16; // bytes tested at once

// Whether any of the kBlock bytes from `p` is at least `least` (1..255).
inline bool any_at_least(const unsigned char* p, int least)
{
    if (least > 255)
        return false;
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i t = _mm_set1_epi8(static_cast<char>(least));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t), v)) != 0;
#else
    for (int k = 0; k < kBlock; ++k)
        if (p[k] >= least)
            return true;
    return false;
#endif
}

// Whether any of the kBlock bytes from `p` is `value`.
inline bool any_equal(const unsigned char* p, unsigned char value)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)))) != 0;
#else
    return std::memchr(p, value, kBlock) != nullptr;
#endif
}

const unsigned char* magnitude_table()
{
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> t(32768);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = uint8_t(int(std::sqrt(double(i)) + 0.5));
        return t;
    }();
    return table.data();
}

// Halved (quartered) toward zero and clamped to -127..127; clamping first gives the same values
// and lets the loops run without branches.
inline int clamp2(int v) { return std::clamp(v, -255, 255) / 2; }
inline int clamp4(int v) { return std::clamp(v, -511, 511) / 4; }

// Derivatives of one border pixel (a corner, the top or bottom row, the left or right column).
void border_derivatives(const unsigned char* p, int rows, int cols, int r, int c, int& dx, int& dy)
{
    auto P = [&](int y, int x) -> int { return p[ptrdiff_t(y) * cols + x]; };
    auto sobel_row = [&](int y, int x) { return P(y, x - 1) + 2 * P(y, x) + P(y, x + 1); };
    auto sobel_col = [&](int y, int x) { return P(y - 1, x) + 2 * P(y, x) + P(y + 1, x); };
    const bool top = r == 0, bottom = r == rows - 1, left = c == 0, right = c == cols - 1;
    if ((top || bottom) && (left || right)) {
        const int a = top ? 0 : rows - 2, b = a + 1, c0 = left ? 0 : cols - 2, c1 = c0 + 1;
        dx = clamp2((P(a, c1) - P(a, c0)) + (P(b, c1) - P(b, c0)));
        dy = clamp2((P(b, c0) - P(a, c0)) + (P(b, c1) - P(a, c1)));
    } else if (top || bottom) {
        const int a = top ? 0 : rows - 2, b = a + 1;
        dx = clamp2((P(a, c + 1) - P(a, c - 1)) + (P(b, c + 1) - P(b, c - 1)));
        dy = clamp4(sobel_row(b, c) - sobel_row(a, c));
    } else {
        const int a = left ? 0 : cols - 2, b = a + 1;
        dy = clamp2((P(r + 1, a) - P(r - 1, a)) + (P(r + 1, b) - P(r - 1, b)));
        dx = clamp4(sobel_col(r, b) - sobel_col(r, a));
    }
}

// Sobel sums divided by four and clamped; the picture has at least two rows and two columns.
void derivatives(const unsigned char* p, int rows, int cols, std::vector<signed char>& gx,
                 std::vector<signed char>& gy)
{
    auto store = [&](int r, int c, int dx, int dy) {
        gx[size_t(r) * size_t(cols) + size_t(c)] = static_cast<signed char>(dx);
        gy[size_t(r) * size_t(cols) + size_t(c)] = static_cast<signed char>(dy);
    };
    for (int r = 0; r < rows; ++r) {
        if (r == 0 || r == rows - 1) {
            for (int c = 0; c < cols; ++c) {
                int dx, dy;
                border_derivatives(p, rows, cols, r, c, dx, dy);
                store(r, c, dx, dy);
            }
            continue;
        }
        for (int c : {0, cols - 1}) {
            int dx, dy;
            border_derivatives(p, rows, cols, r, c, dx, dy);
            store(r, c, dx, dy);
        }
        // The rows do not overlap; saying so lets the loop be vectorized.
        const unsigned char* __restrict a = p + ptrdiff_t(r - 1) * cols;
        const unsigned char* __restrict m = a + cols;
        const unsigned char* __restrict b = m + cols;
        signed char* __restrict ox = gx.data() + size_t(r) * size_t(cols);
        signed char* __restrict oy = gy.data() + size_t(r) * size_t(cols);
        for (int c = 1; c < cols - 1; ++c) {
            const int dx = (a[c + 1] + 2 * m[c + 1] + b[c + 1]) - (a[c - 1] + 2 * m[c - 1] + b[c - 1]);
            const int dy = (b[c - 1] + 2 * b[c] + b[c + 1]) - (a[c - 1] + 2 * a[c] + a[c + 1]);
            ox[c] = static_cast<signed char>(clamp4(dx));
            oy[c] = static_cast<signed char>(clamp4(dy));
        }
    }
}

int suppress(const unsigned char* mag, const std::vector<signed char>& gxs, const std::vector<signed char>& gys,
             int rows, int cols, int low, unsigned char* map)
{
    int count = 0;
    // Pixels weaker than this are no edge; most of a photo is, and is passed a block at a time.
    const int least = std::max(low, 1);
    for (int r = 1; r <= rows - 3; ++r)
        for (int c = 1; c <= cols - 3; ++c) {
            const ptrdiff_t i = ptrdiff_t(r) * cols + c;
            if (c + kBlock <= cols - 2 && !any_at_least(mag + i, least)) {
                std::memset(map + i, 0, kBlock);
                c += kBlock - 1;
                continue;
            }
            const int m = mag[i];
            if (m < least) {
                map[i] = 0;
                continue;
            }
            const int gx = gxs[size_t(i)], gy = gys[size_t(i)];
            const int xp = -((gx * 65536) / m), yp = (gy * 65536) / m;
            const int N = mag[i - cols], S = mag[i + cols], W = mag[i - 1], E = mag[i + 1];
            const int NW = mag[i - cols - 1], NE = mag[i - cols + 1], SW = mag[i + cols - 1], SE = mag[i + cols + 1];
            int t1, t2;
            if (gx >= 0 && gy >= 0) {
                if (gx >= gy) {
                    t1 = (m - W) * xp + (NW - W) * yp;
                    t2 = (m - E) * xp + (SE - E) * yp;
                } else {
                    t1 = (N - NW) * xp + (N - m) * yp;
                    t2 = (S - SE) * xp + (S - m) * yp;
                }
            } else if (gx >= 0) {
                if (gx >= -gy) {
                    t1 = (m - W) * xp + (W - SW) * yp;
                    t2 = (m - E) * xp + (E - NE) * yp;
                } else {
                    t1 = (S - SW) * xp + (m - S) * yp;
                    t2 = (N - NE) * xp + (m - N) * yp;
                }
            } else if (gy >= 0) {
                if (-gx >= gy) {
                    t1 = (E - m) * xp + (NE - E) * yp;
                    t2 = (W - m) * xp + (SW - W) * yp;
                } else {
                    t1 = (NE - N) * xp + (N - m) * yp;
                    t2 = (SW - S) * xp + (S - m) * yp;
                }
            } else {
                if (-gx > -gy) {
                    t1 = (E - m) * xp + (E - SE) * yp;
                    t2 = (W - m) * xp + (W - NW) * yp;
                } else {
                    t1 = (SE - S) * xp + (m - S) * yp;
                    t2 = (NW - N) * xp + (m - N) * yp;
                }
            }
            if (t1 <= 0 && t2 < 0) {
                map[i] = kCandidate;
                ++count;
            } else {
                map[i] = 0;
            }
        }
    return count;
}

void follow_edges(int depth, unsigned char* map, const unsigned char* mag, int low, int cols)
{
    if (depth > kFollowDepth)
        return;
    const ptrdiff_t offsets[8] = {-1, -cols - 1, -cols, -cols + 1, 1, cols + 1, cols, cols - 1};
    for (ptrdiff_t o : offsets)
        if (map[o] == kCandidate && mag[o] > low) {
            map[o] = kEdge;
            follow_edges(depth + 1, map + o, mag + o, low, cols);
        }
}

void hysteresis(const unsigned char* mag, unsigned char* map, int rows, int cols, int low, int high)
{
    const size_t n = size_t(rows) * size_t(cols);
    for (size_t i = 0; i < n; ++i)
        map[i] = map[i] == kCandidate ? kCandidate : 0;
    for (int r = 0; r < rows; ++r) {
        map[ptrdiff_t(r) * cols] = 0;
        map[ptrdiff_t(r) * cols + cols - 1] = 0;
    }
    std::memset(map, 0, size_t(cols));
    std::memset(map + ptrdiff_t(rows - 1) * cols, 0, size_t(cols));
    // Following an edge only turns candidates into edges, so a block found without candidates
    // stays without them.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const ptrdiff_t i = ptrdiff_t(r) * cols + c;
            if (c + kBlock <= cols && !any_equal(map + i, kCandidate)) {
                c += kBlock - 1;
                continue;
            }
            if (map[i] == kCandidate && mag[i] >= high) {
                map[i] = kEdge;
                follow_edges(0, map + i, mag + i, low, cols);
            }
        }
    for (size_t i = 0; i < n; ++i)
        map[i] = map[i] < kEdge ? 0 : map[i];
}

} // namespace

int canny(canny_allocate allocate, canny_release release, const unsigned char* pixels, int rows, int cols, int low,
          int high, unsigned char** result, int* candidates)
{
    const size_t n = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    auto* map = static_cast<unsigned char*>(allocate((unsigned long)std::max<size_t>(n, 1)));
    if (!map)
        return -1;
    std::memset(map, kEdge, n);
    int count = 0;
    if (rows >= 4 && cols >= 4) {
        try {
            std::vector<signed char> gx(n), gy(n);
            std::vector<unsigned char> mag(n);
            derivatives(pixels, rows, cols, gx, gy);
            const unsigned char* table = magnitude_table();
            for (size_t i = 0; i < n; ++i)
                mag[i] = table[int(gx[i]) * gx[i] + int(gy[i]) * gy[i]];
            count = suppress(mag.data(), gx, gy, rows, cols, low, map);
            hysteresis(mag.data(), map, rows, cols, low, high);
        } catch (...) {
            release(map);
            return -1;
        }
    } else {
        std::memset(map, 0, n);
    }
    *result = map;
    if (candidates)
        *candidates = count;
    return 0;
}

void CannyEdgeDetector::perform_edge_detect(int low, int high, const common::Image& input, common::BasicImage& output)
{
    const int rows = input.height(), cols = input.width();
    unsigned char* map = nullptr;
    auto allocate = [](unsigned long size) -> void* { return std::malloc(size); };
    auto release = [](void* p) -> int {
        std::free(p);
        return 0;
    };
    common::BasicImage out({cols, rows}, common::IMAGE_TYPE_GREY, output.x_resolution(), output.y_resolution());
    if (canny(allocate, release, input.get_nth_line(0), rows, cols, low, high, &map, nullptr) == 0) {
        if (rows > 0 && cols > 0)
            std::memcpy(out.image(), map, size_t(rows) * size_t(cols));
        std::free(map);
    }
    output = std::move(out);
}

} // namespace geometric
