// Dither detection: a small closing that adds ink between dots, closed once more and sampled
// into the reduced mask, then cleaned of thin strips.
#include "dither.h"

#include "gr_internal.h"
#include "zones.h"
#include "tables.h"
#include "tbars.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The bytes p[0, n) as one bit string, first pixel in the top bit of word 0, and back: whole
// words read and written big-end first, the last bytes one by one.
inline uint64_t big_endian(uint64_t x)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(x);
#else
    return x;
#endif
}

inline void load_words(const uint8_t* p, int n, uint64_t* w)
{
    int i = 0;
    for (; 8 * i + 8 <= n; ++i) {
        uint64_t x;
        std::memcpy(&x, p + 8 * i, sizeof x);
        w[i] = big_endian(x);
    }
    if (8 * i < n) {
        uint64_t x = 0;
        for (int j = 0; 8 * i + j < n; ++j)
            x |= uint64_t(p[8 * i + j]) << (56 - 8 * j);
        w[i] = x;
    }
}

inline void store_words(const uint64_t* w, int n, uint8_t* p)
{
    int i = 0;
    for (; 8 * i + 8 <= n; ++i) {
        const uint64_t x = big_endian(w[i]);
        std::memcpy(p + 8 * i, &x, sizeof x);
    }
    for (int k = 8 * i; k < n; ++k)
        p[k] = uint8_t(w[i] >> (56 - 8 * (k - 8 * i)));
}

// Closing of the bytes [b0, b1) of a row by L pixels along it, white beyond the segment: each
// white gap of fewer than L pixels between two black ones is filled. Spread right by L - 1 (the
// bits of a word flowing into the next), then shrunk back from the right, over whole 64-bit words
// and the white words past the segment that the spread reaches.
void close_bytes(int L, uint8_t* row, int b0, int b1)
{
    const int n = b1 - b0;
    if (L <= 1 || n <= 0)
        return;
    uint8_t* p = row + b0;
    const int words = (n + 7) / 8, all = words + (L - 1 + 63) / 64;
    constexpr int kStackWords = 72; // rows of 4096 pixels and their margin on the stack
    uint64_t local[kStackWords];
    std::vector<uint64_t> heap;
    uint64_t* d = local;
    if (all > kStackWords) {
        heap.resize(size_t(all));
        d = heap.data();
    }
    load_words(p, n, d);
    std::fill(d + words, d + all, uint64_t(0));
    // By doubling shifts (1, 2, 4 ... up to L - 1 in all), none wider than half a word.
    constexpr int kWidestShift = 32;
    for (int done = 0, step = 1; done < L - 1; done += step, step = std::min(2 * step, kWidestShift)) {
        step = std::min(step, L - 1 - done);
        uint64_t carry = 0;
        for (int i = 0; i < all; ++i) {
            const uint64_t v = d[i];
            d[i] = v | (v >> step) | carry;
            carry = v << (64 - step);
        }
    }
    for (int done = 0, step = 1; done < L - 1; done += step, step = std::min(2 * step, kWidestShift)) {
        step = std::min(step, L - 1 - done);
        // Left to right: the next word is still as the previous shift left it.
        for (int i = 0; i < all; ++i) {
            const uint64_t next = i + 1 < all ? d[i + 1] : 0;
            d[i] &= (d[i] << step) | (next >> (64 - step));
        }
    }
    store_words(d, n, p);
}

int closing_length(int resolution) { return resolution <= 300 ? (3 * resolution + 299) / 300 + 1 : 4; }

// The 32-bit words that hold the byte segment [x0 / 8, ceil(x1 / 8)), cut to the row.
inline void word_range(int wpr, int x0, int x1, int& w0, int& w1)
{
    w0 = std::max(0, x0 / 32), w1 = std::min(wpr, (x1 + 31) / 32);
}

inline uint32_t* ring_row(uint32_t* ring, int rows, int wpr, int r) { return ring + size_t(r % rows) * wpr; }

// The vertical part of one closing step at row r of a ring: every row between r and a row up to L
// below it gets the pixels black in both. Filling in place gives the same as closing the rows as
// they were, since a row filled between two black rows lies on a gap the closing fills anyway.
// The rows are or-ed from the farthest up, each taking r AND (any row below it up to r + L).
void fill_between(int L, uint32_t* ring, int rows, int wpr, int r, int w0, int w1)
{
    const uint32_t* top = ring_row(ring, rows, wpr, r);
    if (L == 4) { // three pairs
        uint32_t* r1 = ring_row(ring, rows, wpr, r + 1);
        uint32_t* r2 = ring_row(ring, rows, wpr, r + 2);
        uint32_t* r3 = ring_row(ring, rows, wpr, r + 3);
        const uint32_t* r4 = ring_row(ring, rows, wpr, r + 4);
        for (int w = w0; w < w1; ++w) {
            const uint32_t t = top[w], below3 = r4[w], below2 = below3 | r3[w], below1 = below2 | r2[w];
            r3[w] |= t & below3;
            r2[w] |= t & below2;
            r1[w] |= t & below1;
        }
        return;
    }
    for (int w = w0; w < w1; ++w) {
        uint32_t below = ring_row(ring, rows, wpr, r + L)[w];
        for (int j = L - 1; j >= 1; --j) {
            uint32_t& v = ring_row(ring, rows, wpr, r + j)[w];
            const uint32_t fill = top[w] & below;
            below |= v;
            v |= fill;
        }
    }
}

// The horizontal closing of the ring's row r, now final.
void close_row(int L, uint32_t* ring, int rows, int wpr, int r, int x0, int x1)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(ring_row(ring, rows, wpr, r));
    if (L == 4)
        vek_gr_closex4(bytes, x0, x1);
    else
        vek_gr_closex(L, bytes, x0, x1);
}

} // namespace

// Step 1: the dot fields of the zone's rows, sampled into the mask. The first ring closes the
// source rows and then holds what the closing added; the second closes those, L rows behind.
int vek_gr_dither_stream(VekError* e, int L, int inverted, const stt_image* page, int x0, int x1, int y0, int H,
                         stt_image* mask)
{
    constexpr int R = 4;
    if (!page || !page->data || !mask || !mask->data || x0 < 0 || x1 > 8 * page->bytes_per_row || y0 < 0
        || y0 + H > page->height || H <= R + L)
        return gr::fail(e, 518);
    // Whole 32-bit words of the page's rows.
    if (page->bytes_per_row % 4 != 0 || reinterpret_cast<uintptr_t>(page->data) % alignof(uint32_t) != 0)
        return gr::fail(e, 518);
    const int wpr = page->bytes_per_row / 4, b0 = std::max(0, x0 / 8), b1 = (x1 + 7) / 8;
    int w0, w1;
    word_range(wpr, x0, x1, w0, w1);
    if (w0 >= w1)
        return 0;
    const int n1 = 2 * L + R, n2 = L + R;
    std::vector<uint32_t> first, second;
    try {
        first.assign(size_t(n1) * wpr, 0), second.assign(size_t(n2) * wpr, 0);
    } catch (const std::bad_alloc&) {
        gr::no_memory(e);
        return gr::fail(e, 518);
    }
    const uint32_t* src = reinterpret_cast<const uint32_t*>(page->data + size_t(y0) * page->bytes_per_row);
    const uint32_t flip = inverted ? ~0u : 0u;
    for (int r = 0; r < L; ++r)
        for (int w = w0; w < w1; ++w)
            ring_row(first.data(), n1, wpr, r)[w] = src[size_t(r) * wpr + w] ^ flip;
    const int last = (H - 4 - 1) / 4 * 4 + 1; // the last sampled row, 4m + 1 <= H - 4
    const int mrow0 = y0 / 4, mbpl = mask->bytes_per_row;
    auto second_step = [&](int q) {
        vek_gr_closey(L, first.data(), n1, second.data(), n2, q, wpr, x0, x1);
        if (q % 4 != 1)
            return;
        const int my = mrow0 + q / 4;
        if (my < 0 || my >= mask->height)
            return;
        const uint8_t* g = reinterpret_cast<const uint8_t*>(ring_row(second.data(), n2, wpr, q));
        uint8_t* mr = mask->data + size_t(my) * mbpl;
        for (int X = 2 * b0; X < 2 * b1 && X < 8 * mbpl; ++X)
            if (gr::pixel(g, 4 * X + 1))
                gr::set_pixel(mr, X);
    };
    const int last_first = std::min(H - 1, last + L);
    for (int r = 0; r <= last_first; ++r) {
        // Past the zone's last row the ring takes white rows, which close nothing.
        vek_gr_closey0(L, r + L < H ? src : nullptr, inverted, first.data(), n1, r, wpr, x0, x1);
        uint32_t* f = ring_row(first.data(), n1, wpr, r);
        for (int w = w0; w < w1; ++w)
            f[w] &= ~(src[size_t(r) * wpr + w] ^ flip);
        if (r == L)
            for (int q = 0; q < L; ++q)
                std::memcpy(ring_row(second.data(), n2, wpr, q) + w0, ring_row(first.data(), n1, wpr, q) + w0,
                            size_t(w1 - w0) * 4);
        if (r >= L && r - L <= last)
            second_step(r - L);
    }
    for (int q = last_first - L + 1; q <= last; ++q)
        second_step(q);
    return 0;
}

void vek_gr_closex(int L, uint8_t* row, int x0, int x1)
{
    if (row && x0 < x1)
        close_bytes(L, row, std::max(0, x0 / 8), (x1 + 7) / 8);
}

void vek_gr_closex4(uint8_t* row, int x0, int x1) { vek_gr_closex(4, row, x0, x1); }

void vek_gr_closey0(int L, const uint32_t* src, int inverted, uint32_t* ring, int ring_rows, int row, int wpr, int x0,
                    int x1)
{
    if (!ring || L < 1 || ring_rows <= L || wpr <= 0 || x0 >= x1)
        return;
    int w0, w1;
    word_range(wpr, x0, x1, w0, w1);
    uint32_t* newest = ring_row(ring, ring_rows, wpr, row + L);
    const uint32_t flip = inverted ? ~0u : 0u;
    for (int w = w0; w < w1; ++w)
        newest[w] = src ? src[size_t(row + L) * wpr + w] ^ flip : 0;
    fill_between(L, ring, ring_rows, wpr, row, w0, w1);
    close_row(L, ring, ring_rows, wpr, row, x0, x1);
}

void vek_gr_closey(int L, const uint32_t* in, int in_rows, uint32_t* out, int out_rows, int row, int wpr, int x0,
                   int x1)
{
    if (!in || !out || L < 1 || in_rows <= L || out_rows <= L || wpr <= 0 || x0 >= x1)
        return;
    int w0, w1;
    word_range(wpr, x0, x1, w0, w1);
    std::memcpy(ring_row(out, out_rows, wpr, row + L) + w0, in + size_t((row + L) % in_rows) * wpr + w0,
                size_t(std::max(0, w1 - w0)) * 4);
    fill_between(L, out, out_rows, wpr, row, w0, w1);
    close_row(L, out, out_rows, wpr, row, x0, x1);
}

int vek_gr_dither_boxes(VekError* e, int R, const uint8_t* mask, int bpl, int x0, int x1, int y0, int y1,
                        CBoxList& out)
{
    CBoxList found;
    if (vek_gr_components(e, nullptr, mask, bpl, x0, x1, y0, y1, found) < 0)
        return -1;
    int guard = found.slots();
    for (int i = found.first; found.live(i) && guard-- > 0; i = found.next(i)) {
        stt_cbox b = found[i];
        b.x0 = int16_t(b.x0 * R), b.x1 = int16_t(b.x1 * R), b.y0 = int16_t(b.y0 * R), b.y1 = int16_t(b.y1 * R);
        b.y1_moved = b.y1;
        const int k = out.insert(-2);
        if (k < 0)
            return gr::no_memory(e, gr::LOC_ELEMENT);
        out[k] = b;
    }
    return 0;
}

int vek_gr_dither(VekError* e, stt_param* param, int inverted, const stt_image* page, const stt_zone* zone,
                  const SideList&, stt_image* mask, CBoxList& boxes)
{
    const int R = vek_gr_reduction(param);
    if (R != 4 && R != 8)
        return -1;
    if (!page || !page->data || !zone || !mask || !mask->data)
        return -1;
    const int zx0 = std::max<int>(0, zone->rect.x0), zx1 = std::min<int>(zone->rect.x1, 8 * page->bytes_per_row);
    const int zy0 = std::max<int>(0, zone->rect.y0), zy1 = std::min<int>(zone->rect.y1, page->height);
    const int H = zy1 - zy0, L = closing_length(page->resolution);
    if (vek_gr_graphics_method(param) == 1 && R + L < H && R == 4 && zx0 < zx1
        && vek_gr_dither_stream(e, L, inverted, page, zx0, zx1, zy0, H, mask) < 0)
        return -1;

    // 2. Clean-up inside the zone: what is wide and tall after a long closing both ways, with its
    // thin strips erased.
    const int rows = mask->height, bpl = mask->bytes_per_row;
    const int mx0 = zone->rect.x0 / R, mx1 = std::min<int>({(zone->rect.x1 + R - 1) / R, 8 * bpl});
    const int my0 = zone->rect.y0 / R, my1 = std::min<int>((zone->rect.y1 + R - 1) / R, rows);
    const int ax0 = std::max(0, mx0), ay0 = std::max(0, my0);
    std::vector<uint8_t> C;
    try {
        C.assign(mask->data, mask->data + size_t(rows) * bpl);
    } catch (const std::bad_alloc&) {
        gr::no_memory(e);
        return gr::fail(e, 519);
    }
    auto step = [&](int (*op)(VekError*, int, uint8_t*, int, int, int, int, int), int n, uint8_t* bits, int loc) {
        if (op(e, n, bits, bpl, ax0, mx1, ay0, my1) < 0) {
            gr::fail(e, loc);
            return false;
        }
        return true;
    };
    const int U = vek_gr_u(param, 128) / R, V = vek_gr_u(param, 2), Z = vek_gr_u(param, 32) / R;
    if (vek_gr_close_both_ways(e, U, 0, mask->data, C.data(), bpl, ax0, mx1, ay0, my1) < 0)
        return gr::fail(e, 519);
    std::memcpy(C.data(), mask->data, size_t(rows) * bpl);
    if (!step(vek_gr_opening_x, V, mask->data, 597) || !step(vek_gr_opening_y, V, C.data(), 598))
        return gr::fail(e, 519);
    vek_gr_or(mask->data, C.data(), rows, bpl);
    {
        CBoxList strips;
        if (vek_gr_dither_boxes(e, R, mask->data, bpl, ax0, mx1, ay0, my1, strips) < 0) {
            gr::fail(e, 520);
            return gr::fail(e, 519);
        }
        int guard = strips.slots();
        for (int i = strips.first; strips.live(i) && guard-- > 0; i = strips.next(i)) {
            const stt_cbox& b = strips[i];
            // Fixed page-pixel limits: a strip is thin whatever the resolution.
            const int w = b.x1 / R - b.x0 / R, h = b.y1 / R - b.y0 / R;
            const bool thin = (w < 2048 / R && h < 64 / R) || (w < 64 / R && h < 2048 / R);
            if (!thin || h <= 0)
                continue;
            for (int y = std::max(0, b.y0 / R); y < std::min(rows, b.y1 / R); ++y)
                gr::fill_span(mask->data + size_t(y) * bpl, std::max(0, b.x0 / R), std::min(8 * bpl, b.x1 / R), false);
        }
    }

    // 3. Final closing and the boxes for zoning.
    if (vek_gr_close_rows_columns(e, Z, Z, mask->data, bpl, ax0, mx1, ay0, my1, 593, 593) < 0)
        return gr::fail(e, 519);
    if (vek_gr_dither_boxes(e, R, mask->data, bpl, ax0, mx1, ay0, my1, boxes) < 0) {
        gr::fail(e, 520);
        return gr::fail(e, 519);
    }
    return 0;
}
