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

inline uint32_t load(const uint8_t* p, int n)
{
    uint32_t x = 0;
    for (int i = 0; i < 4; ++i)
        x = (x << 8) | (i < n ? p[i] : 0u);
    return x;
}

// Spread right by L - 1, then shrink back, with 32 white pixels to the right of the window so
// that a gap at its right end is filled like any other.
inline uint32_t close_word(uint32_t w, int L)
{
    uint64_t x = uint64_t(w) << 32;
    for (int i = 1; i < L; ++i)
        x |= x >> 1;
    for (int i = 1; i < L; ++i)
        x &= x << 1;
    return uint32_t(x >> 32);
}

// Closing of the bytes [b0, b1) of a row: windows of four bytes at every second byte writing back
// their first three, and the last three or four bytes as one window padded with white.
void close_bytes(int L, uint8_t* row, int b0, int b1)
{
    const int n = b1 - b0;
    if (L <= 1 || n <= 0)
        return;
    uint8_t* p = row + b0;
    int f = 0;
    if (n >= 5) {
        f = (n - 3) % 2 == 0 ? n - 3 : n - 4;
        for (int k = 0; k < f; k += 2) {
            const uint32_t x = close_word(load(p + k, 4), L);
            p[k] = uint8_t(x >> 24), p[k + 1] = uint8_t(x >> 16), p[k + 2] = uint8_t(x >> 8);
        }
    }
    const int m = n - f;
    const uint32_t x = close_word(load(p + f, m), L);
    for (int i = 0; i < m; ++i)
        p[f + i] = uint8_t(x >> (24 - 8 * i));
}

// The vertical closing V_L of row r of X (rows 0 .. H - 1, `get` gives a row's segment): black
// where X is, or where two rows a < r < b with b - a <= L are both black.
template <class Get>
void vclose(int L, int H, int r, int n, Get get, uint8_t* out)
{
    std::memcpy(out, get(r), size_t(n));
    for (int a = std::max(0, r - L + 1); a < r; ++a) {
        const uint8_t* A = get(a);
        for (int b = r + 1; b <= std::min(H - 1, a + L); ++b) {
            const uint8_t* B = get(b);
            for (int i = 0; i < n; ++i)
                out[i] |= uint8_t(A[i] & B[i]);
        }
    }
}

int closing_length(int resolution) { return resolution <= 300 ? (3 * resolution + 299) / 300 + 1 : 4; }

// Step 1: the dot fields of the zone's rows, sampled into the mask.
int stream(VekError* e, int R, int L, int inverted, const stt_image* page, int x0, int x1, int y0, int H,
           stt_image* mask)
{
    const int b0 = std::max(0, x0 / 8), b1 = std::min<int>(page->bytes_per_row, (x1 + 7) / 8);
    const int n = b1 - b0;
    if (n <= 0)
        return 0;
    // Rings: source rows, filled rows and second-closing rows, each kept as long as a later row
    // needs them.
    const int ns = 2 * L + R, nf = 2 * L + R;
    std::vector<uint8_t> S, F, G;
    try {
        S.resize(size_t(ns) * n), F.resize(size_t(nf) * n), G.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        gr::no_memory(e);
        return gr::fail(e, 518);
    }
    auto srow = [&](int r) { return S.data() + size_t(r % ns) * n; };
    auto frow = [&](int r) { return F.data() + size_t(r % nf) * n; };
    int loaded = -1; // last source row in the ring
    auto load_to = [&](int r) {
        for (; loaded < std::min(r, H - 1);) {
            ++loaded;
            uint8_t* d = srow(loaded);
            std::memcpy(d, page->data + size_t(y0 + loaded) * page->bytes_per_row + b0, size_t(n));
            if (inverted)
                for (int i = 0; i < n; ++i)
                    d[i] = uint8_t(~d[i]);
        }
    };
    int filled = -1; // last row of F made
    auto fill_to = [&](int r) {
        for (; filled < std::min(r, H - 1);) {
            const int q = ++filled;
            load_to(q + L);
            uint8_t* d = frow(q);
            vclose(L, H, q, n, srow, d);
            close_bytes(L, d, 0, n);
            const uint8_t* s = srow(q);
            for (int i = 0; i < n; ++i)
                d[i] = uint8_t(d[i] & ~s[i]);
        }
    };
    const int mrow0 = y0 / 4, mbpl = mask->bytes_per_row;
    for (int m = 0; 4 * m + 1 <= H - 4; ++m) {
        const int r = 4 * m + 1;
        fill_to(r + L);
        vclose(L, H, r, n, frow, G.data());
        close_bytes(L, G.data(), 0, n);
        const int my = mrow0 + m;
        if (my < 0 || my >= mask->height)
            continue;
        uint8_t* mr = mask->data + size_t(my) * mbpl;
        for (int X = 2 * b0; X < 2 * b1 && X < 8 * mbpl; ++X)
            if (gr::pixel(G.data(), 4 * X + 1 - 8 * b0))
                gr::set_pixel(mr, X);
    }
    return 0;
}

} // namespace

void vek_gr_closex(int L, uint8_t* row, int x0, int x1)
{
    if (row && x0 < x1)
        close_bytes(L, row, std::max(0, x0 / 8), (x1 + 7) / 8);
}

void vek_gr_closex4(uint8_t* row, int x0, int x1) { vek_gr_closex(4, row, x0, x1); }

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
    if (vek_gr_graphics_method(param) == 1 && R + L < H && R == 4 && zx0 < zx1 && stream(e, R, L, inverted, page, zx0, zx1, zy0, H, mask) < 0)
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
    if (!step(vek_gr_closing_x, U, mask->data, 593) || !step(vek_gr_closing_y, U, C.data(), 594))
        return gr::fail(e, 519);
    vek_gr_and(mask->data, C.data(), rows, bpl);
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
    if (!step(vek_gr_closing_x, Z, mask->data, 593) || !step(vek_gr_closing_y, Z, mask->data, 593))
        return gr::fail(e, 519);
    if (vek_gr_dither_boxes(e, R, mask->data, bpl, ax0, mx1, ay0, my1, boxes) < 0) {
        gr::fail(e, 520);
        return gr::fail(e, 519);
    }
    return 0;
}
