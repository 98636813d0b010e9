// Prototype matching: a prototype laid out with its blank columns, aligned with the word's
// columns by dynamic time warping under a cost bound at five vertical offsets, each alignment
// under the bound a graph node. Also the bit-column shifts, the one-pixel stroke thickening and
// the extraction of a word's columns from a page.
#include "dtw.h"

#include "alloc/alloc_hooks.h"
#include "math/SimdDetect.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned DEAD = 0xFFFFFFFFu;
constexpr int CODE_FRESH = 145;
constexpr int CODE_MATCH_LTR = 0x0841, CODE_MATCH_RTL = 0x0842, CODE_COST_LTR = 0x0843, CODE_COST_RTL = 0x0844,
              CODE_NODE = 0x0845;

// The warping counts bits column after column. Where the processor has the popcnt instruction
// it is built a second time for it: without it every count is a call into the compiler's run
// time.
#if defined(__x86_64__)
const bool kPopcnt = common::DetectSimdRuntime::is_popcnt_available();
#else
constexpr bool kPopcnt = false;
#endif

__attribute__((always_inline)) inline unsigned column_distance(const uint8_t* pink, const uint8_t* ptol, const uint8_t* wink, const uint8_t* wtol,
                                int wpc)
{
    unsigned d = 0;
    for (int k = 0; k < wpc; ++k) {
        uint32_t a, b, c, e;
        std::memcpy(&a, pink + 4 * k, 4);
        std::memcpy(&b, ptol + 4 * k, 4);
        std::memcpy(&c, wink + 4 * k, 4);
        std::memcpy(&e, wtol + 4 * k, 4);
        d += unsigned(__builtin_popcount((a & ~e) | (c & ~b)));
    }
    return d;
}

// The warping of m prototype columns over n word columns, both read in direction `dir` (+1 from
// their first columns, -1 from their last). Nodes go to the graph through `add`.
template <class Add>
__attribute__((always_inline)) inline int warp(int dir, unsigned bound, int band, int wpc, const uint8_t* wink, const uint8_t* wtol, int n,
         const uint8_t* pink, const uint8_t* ptol, int m, unsigned* costbuf, Add add)
{
    if (m <= 0 || (wpc != 1 && wpc != 2))
        return -1;
    if (n <= 0)
        return int(bound);
    const int colbytes = 4 * wpc;
    unsigned* rows[3] = {costbuf, costbuf + (n + 2), costbuf + 2 * (n + 2)};
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    auto at = [&](int i, int j) -> unsigned {
        if (i < 0)
            return DEAD;
        const int r = i % 3;
        return j >= lo[r] && j < hi[r] ? rows[r][j] : DEAD;
    };
    int deadColumns = 0;
    unsigned best = bound;
    for (int i = 0; i < m; ++i) {
        const int r = i % 3;
        const int from = std::max((i + 1) / 2, i - band);
        const int to = std::min({2 * i + 1, i + band, n});
        lo[r] = from;
        hi[r] = std::max(from, to);
        bool live = false;
        const uint8_t* pi = pink + ptrdiff_t(dir) * i * colbytes;
        const uint8_t* ti = ptol + ptrdiff_t(dir) * i * colbytes;
        for (int j = from; j < to; ++j) {
            unsigned prev;
            if (i == 0) {
                prev = j == 0 ? 0 : DEAD;
            } else {
                prev = std::min({at(i - 1, j - 1), at(i - 1, j - 2), at(i - 2, j - 1)});
                if (prev >= bound)
                    prev = DEAD;
            }
            unsigned v = DEAD;
            if (prev != DEAD) {
                const unsigned d = column_distance(pi, ti, wink + ptrdiff_t(dir) * j * colbytes,
                                                   wtol + ptrdiff_t(dir) * j * colbytes, wpc);
                if (prev + d < bound)
                    v = prev + d, live = true;
            }
            rows[r][j] = v;
        }
        if (!live && ++deadColumns >= 2)
            return int(bound);
        if (i == m - 1)
            for (int j = from; j < to; ++j)
                if (rows[r][j] != DEAD) {
                    if (add(j, int(rows[r][j])) != 0)
                        return -2;
                    best = std::min(best, rows[r][j]);
                }
    }
    return int(best);
}

#if defined(__x86_64__)
template <class Add>
__attribute__((target("popcnt"))) int warp_popcnt(int dir, unsigned bound, int band, int wpc, const uint8_t* wink,
                                                  const uint8_t* wtol, int n, const uint8_t* pink, const uint8_t* ptol,
                                                  int m, unsigned* costbuf, Add add)
{
    return warp(dir, bound, band, wpc, wink, wtol, n, pink, ptol, m, costbuf, add);
}
#endif

template <class Add>
int warp_any(int dir, unsigned bound, int band, int wpc, const uint8_t* wink, const uint8_t* wtol, int n,
             const uint8_t* pink, const uint8_t* ptol, int m, unsigned* costbuf, Add add)
{
#if defined(__x86_64__)
    if (kPopcnt)
        return warp_popcnt(dir, bound, band, wpc, wink, wtol, n, pink, ptol, m, costbuf, add);
#endif
    return warp(dir, bound, band, wpc, wink, wtol, n, pink, ptol, m, costbuf, add);
}

void or_column(uint8_t* dst, const uint8_t* src, int colbytes)
{
    for (int b = 0; b < colbytes; ++b)
        dst[b] |= src[b];
}

struct Layout {
    int W = 0, n = 0, endshift = 0;
};

// Buffer A: lead zero columns, the ink, trailing zero columns; buffer B the same with the
// tolerance plane's first and last columns repeated, every column with the underline column.
Layout lay_out(const stt_wproto* protos, int proto, int colbytes, const uint8_t* ulcol, uint8_t* A, uint8_t* B)
{
    int n = 0, advance = 0, lead = 0;
    const uint8_t *ink = nullptr, *tol = nullptr;
    vek_dtw_get_proto(protos, proto, &n, &advance, &lead, &ink, &tol);
    Layout l;
    l.n = n;
    const int L = std::max(lead, 0), R = std::max(advance - lead - n, 0);
    l.W = L + n + R;
    l.endshift = std::min(0, advance - lead - n);
    const size_t cb = size_t(colbytes);
    std::memset(A, 0, size_t(l.W) * cb);
    std::memcpy(A + size_t(L) * cb, ink, size_t(n) * cb);
    for (int c = 0; c < L; ++c)
        std::memcpy(B + size_t(c) * cb, tol, cb);
    std::memcpy(B + size_t(L) * cb, tol, size_t(n) * cb);
    for (int c = 0; c < R; ++c)
        std::memcpy(B + size_t(L + n + c) * cb, tol + size_t(n - 1) * cb, cb);
    for (int c = 0; c < l.W; ++c)
        or_column(B + size_t(c) * cb, ulcol, colbytes);
    return l;
}

// The spans a match knows before its first insertion: none when it is fresh, else unknown.
DtwKnown spans(int* known, int ncols, bool fresh, DtwShadow* shadow)
{
    DtwKnown k;
    if (!known)
        return k;
    k.node = known;
    k.size = ncols + 2;
    k.shadow = shadow;
    std::fill(k.node, k.node + k.size, fresh ? DTW_NODE_NONE : DTW_NODE_UNKNOWN);
    return k;
}

int threshold(int bound, int ncols, int span, int colbytes, int acc, int W)
{
    int t = std::min(ncols * bound / 256, span * bound / 256 + 2 * colbytes) - acc;
    if (t <= 0)
        t = 1;
    return std::max(t, (W * bound + 255) / 256);
}

// The five offsets 0, -1, -2, +1, +2: each later one must beat the best cost so far.
template <class Cost>
int five_offsets(uint8_t* A, uint8_t* B, int W, int colbytes, int t, Cost cost)
{
    void (*const shifts[4])(uint8_t*, int, int) = {vek_dtw_shift_left, vek_dtw_shift_left, vek_dtw_shift_right3,
                                                   vek_dtw_shift_right};
    int r = cost(unsigned(t));
    if (r < 0)
        return -1;
    for (auto shift : shifts) {
        shift(A, W, colbytes);
        shift(B, W, colbytes);
        r = cost(unsigned(r));
        if (r < 0)
            return -1;
    }
    return 0;
}

} // namespace

DtwWork::~DtwWork() { free_with_hook(block); }

bool DtwWork::make(const VekError* error, int colbytes, int n)
{
    const size_t plane = std::max<size_t>(DTW_WPAT_PLANE, size_t(colbytes) * size_t(colbytes) * 32);
    const size_t costs = 3 * (size_t(std::max(n, 0)) + 2) * sizeof(unsigned);
    const size_t nodes = (size_t(std::max(n, 0)) + 2) * sizeof(int);
    block = malloc_with_hook(2 * plane + costs + nodes);
    if (!block) {
        dtw_no_memory(error, CODE_FRESH);
        return false;
    }
    A = static_cast<uint8_t*>(block);
    B = A + plane;
    cost = reinterpret_cast<unsigned*>(B + plane);
    known = reinterpret_cast<int*>(B + plane + costs);
    return true;
}

int vek_dtw_cost_ltr(const VekError* error, int acc, int proto, unsigned bound, int band, int wpc, const uint8_t* wink,
                     const uint8_t* wtol, int n, const uint8_t* pink, const uint8_t* ptol, int m, int endshift,
                     unsigned* costbuf, int* heads, int start, int ncols, stt_lobjects* pool, const DtwKnown* known)
{
    const int r = warp_any(1, bound, band, wpc, wink, wtol, n, pink, ptol, m, costbuf, [&](int j, int D) {
        const int col = j + 1 + endshift;
        if (col <= 0)
            return 0; // a box that ends before it starts spans no column
        if (vek_dtw_add_node(error, col, col, acc, D, proto, heads, start, ncols, DTW_NODE_LIMIT, pool, known) != 0) {
            dtw_fail(error, CODE_NODE);
            return -1;
        }
        return 0;
    });
    if (r == -2)
        return dtw_fail(error, CODE_COST_LTR);
    return r;
}

int vek_dtw_cost_rtl(const VekError* error, int acc, int proto, unsigned bound, int band, int wpc, const uint8_t* wink,
                     const uint8_t* wtol, int n, const uint8_t* pink, const uint8_t* ptol, int m, int endshift,
                     unsigned* costbuf, int* heads, int start, int ncols, stt_lobjects* pool, const DtwKnown* known)
{
    const int r = warp_any(-1, bound, band, wpc, wink, wtol, n, pink, ptol, m, costbuf, [&](int j, int D) {
        const int width = j + 1 + endshift;
        if (width <= 0)
            return 0;
        if (vek_dtw_add_node(error, -width, width, acc, D, proto, heads, start, ncols, DTW_NODE_LIMIT, pool, known) !=
            0) {
            dtw_fail(error, CODE_NODE);
            return -1;
        }
        return 0;
    });
    if (r == -2)
        return dtw_fail(error, CODE_COST_RTL);
    return r;
}

int vek_dtw_match_ltr(const VekError* error, int bound, int, int acc, int ncols, int start, int colbytes,
                      const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, uint8_t* A, uint8_t* B,
                      const stt_wproto* protos, int proto, unsigned* costbuf, int* heads, stt_lobjects* pool,
                      int* known, bool fresh, DtwShadow* shadow)
{
    const Layout l = lay_out(protos, proto, colbytes, ulcol, A, B);
    const int t = threshold(bound, ncols, l.W + start, colbytes, acc, l.W);
    const int band = (l.W + 2) / 3;
    const DtwKnown k = spans(known, ncols, fresh, shadow);
    const int r = five_offsets(A, B, l.W, colbytes, t, [&](unsigned b) {
        return vek_dtw_cost_ltr(error, acc, proto, b, band, colbytes / 4, wink, wtol, ncols - start, A, B, l.W,
                                l.endshift, costbuf, heads, start, ncols, pool, known ? &k : nullptr);
    });
    return r < 0 ? dtw_fail(error, CODE_MATCH_LTR) : 0;
}

int vek_dtw_match_rtl(const VekError* error, int bound, int, int acc, int ncols, int end, int colbytes,
                      const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, uint8_t* A, uint8_t* B,
                      const stt_wproto* protos, int proto, unsigned* costbuf, int* heads, stt_lobjects* pool,
                      int* known, bool fresh, DtwShadow* shadow)
{
    const Layout l = lay_out(protos, proto, colbytes, ulcol, A, B);
    const int t = threshold(bound, ncols, ncols - end + l.W, colbytes, acc, l.W);
    const int band = (l.W + 2) / 3;
    const size_t last = size_t(std::max(l.W - 1, 0)) * size_t(colbytes);
    const DtwKnown k = spans(known, ncols, fresh, shadow);
    const int r = five_offsets(A, B, l.W, colbytes, t, [&](unsigned b) {
        return vek_dtw_cost_rtl(error, acc, proto, b, band, colbytes / 4, wink, wtol, end, A + last, B + last, l.W, 0,
                                costbuf, heads, end, ncols, pool, known ? &k : nullptr);
    });
    return r < 0 ? dtw_fail(error, CODE_MATCH_RTL) : 0;
}

namespace {

void shift_toward_zero(uint8_t* columns, int count, int colbytes, int bits)
{
    for (int c = 0; c < count; ++c) {
        uint8_t* p = columns + size_t(c) * size_t(colbytes);
        for (int b = 0; b < colbytes; ++b)
            p[b] = uint8_t((p[b] << bits) | (b + 1 < colbytes ? p[b + 1] >> (8 - bits) : 0));
    }
}

void shift_away_from_zero(uint8_t* columns, int count, int colbytes, int bits)
{
    for (int c = 0; c < count; ++c) {
        uint8_t* p = columns + size_t(c) * size_t(colbytes);
        for (int b = colbytes - 1; b >= 0; --b)
            p[b] = uint8_t((p[b] >> bits) | (b > 0 ? p[b - 1] << (8 - bits) : 0));
    }
}

} // namespace

void vek_dtw_shift_left(uint8_t* columns, int count, int colbytes)
{
    if (colbytes == 8)
        return vek_dtw_shift_left_bw_8(columns, count, colbytes);
    shift_toward_zero(columns, count, colbytes, 1);
}
void vek_dtw_shift_right(uint8_t* columns, int count, int colbytes)
{
    if (colbytes == 8)
        return vek_dtw_shift_right_bw_8(columns, count, colbytes);
    shift_away_from_zero(columns, count, colbytes, 1);
}
void vek_dtw_shift_right3(uint8_t* columns, int count, int colbytes)
{
    if (colbytes == 8)
        return vek_dtw_shift_right3_bw_8(columns, count, colbytes);
    shift_away_from_zero(columns, count, colbytes, 3);
}
void vek_dtw_shift_left_bw_8(uint8_t* columns, int count, int) { shift_toward_zero(columns, count, 8, 1); }
void vek_dtw_shift_right_bw_8(uint8_t* columns, int count, int) { shift_away_from_zero(columns, count, 8, 1); }
void vek_dtw_shift_right3_bw_8(uint8_t* columns, int count, int) { shift_away_from_zero(columns, count, 8, 3); }

int vek_dtw_stroke_thicker_vert(uint8_t* data, int count, int first, int end, int stride)
{
    for (int k = 0; k < count; ++k) {
        uint8_t* line = data + size_t(k) * size_t(stride);
        auto get = [line](int i) { return (line[i / 8] >> (7 - i % 8)) & 1; };
        auto set = [line](int i) { line[i / 8] |= uint8_t(0x80 >> (i % 8)); };
        if (end - first < 2)
            continue;
        if (get(first) && !get(first + 1))
            set(first + 1);
        for (int i = first; i + 1 < end - 1; ++i)
            if (!get(i) && get(i + 1) && !get(i + 2))
                set(i + 2);
        const int i = std::max(first, end - 2);
        if (i + 1 < end && get(i + 1) && !get(i))
            set(i);
    }
    return 0;
}

void vek_dtw_stroke_thicker_horiz(uint8_t* data, int count, int stride)
{
    if (count < 2)
        return;
    auto line = [&](int k) { return data + size_t(k) * size_t(stride); };
    for (int b = 0; b < stride; ++b)
        line(1)[b] |= line(0)[b];
    for (int k = 2; k < count; ++k)
        for (int b = 0; b < stride; ++b)
            line(k)[b] |= uint8_t(line(k - 1)[b] & ~line(k - 2)[b]);
    for (int b = 0; b < stride; ++b)
        line(count - 2)[b] |= line(count - 1)[b];
}

int vek_dtw_xtract(const VekError* error, int invert, const uint8_t* src, int rows, int stride, int x0, int width,
                   uint8_t** out, int* outstride)
{
    if (stride <= 0 || rows <= 0 || width <= 0 || x0 < 0)
        return -1;
    const int b0 = x0 / 8, b1 = (x0 + width + 7) / 8;
    const int n = b1 - b0;
    if (n <= 0 || b1 > stride)
        return -1;
    const int os = (n + 3) / 4 * 4;
    *outstride = os;
    const size_t size = size_t(rows) * size_t(os);
    auto* dst = static_cast<uint8_t*>(malloc_with_hook(size));
    *out = dst;
    if (!dst)
        return dtw_no_memory(error, CODE_FRESH);
    std::memset(dst, 0, size);
    const int s = 8 * n - width - x0 % 8;
    const int c = x0 % 8;
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = dst + size_t(y) * size_t(os);
        std::memcpy(row, src + size_t(y) * size_t(stride) + size_t(b0), size_t(n));
        if (s > 0)
            row[n - 1] &= uint8_t(0xFF << s);
        if (c > 0)
            for (int b = 0; b < os; ++b)
                row[b] = uint8_t((row[b] << c) | (b + 1 < os ? row[b + 1] >> (8 - c) : 0));
        if (invert) {
            const int bytes = (width + 7) / 8;
            for (int b = 0; b < bytes; ++b)
                row[b] = uint8_t(~row[b]);
            row[bytes - 1] &= uint8_t(0xFF << (8 * bytes - width));
        }
    }
    return 0;
}
