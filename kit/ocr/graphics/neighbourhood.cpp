// Fixed neighbourhoods on whole 1-bit bitmaps (every bit of a row is a pixel): 3 x 3, three-pixel
// segments, the 17-row vertical segment, inner edges and isolated-pixel removal.
#include "graphics.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Byte b of a row with its left neighbours (pixel x - 1 in place of x) and right neighbours.
inline uint8_t from_left(const uint8_t* row, int b) { return uint8_t(row[b] >> 1 | (b > 0 ? row[b - 1] << 7 : 0)); }
inline uint8_t from_right(const uint8_t* row, int b, int bpl)
{
    return uint8_t(row[b] << 1 | (b + 1 < bpl ? row[b + 1] >> 7 : 0));
}

// The row's first and last bytes apart, so that the bytes between them, whose neighbours are
// both in the row, go without a test a byte (a page's rows, whole vectors at a time).
template <typename Combine> void horizontal(const uint8_t* src, int rows, int bpl, uint8_t* dst, Combine c)
{
    if (bpl <= 0)
        return;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* r = src + size_t(y) * bpl;
        uint8_t* d = dst + size_t(y) * bpl;
        d[0] = c(r[0], from_left(r, 0), from_right(r, 0, bpl));
        for (int b = 1; b + 1 < bpl; ++b)
            d[b] = c(r[b], uint8_t(r[b] >> 1 | r[b - 1] << 7), uint8_t(r[b] << 1 | r[b + 1] >> 7));
        if (bpl > 1)
            d[bpl - 1] = c(r[bpl - 1], from_left(r, bpl - 1), from_right(r, bpl - 1, bpl));
    }
}

const uint8_t* row_or_null(const uint8_t* src, int rows, int bpl, int y)
{
    return (y < 0 || y >= rows) ? nullptr : src + size_t(y) * bpl;
}

} // namespace

int vek_gr_dilate_x(const uint8_t* src, int rows, int bpl, uint8_t* dst)
{
    horizontal(src, rows, bpl, dst, [](uint8_t s, uint8_t l, uint8_t r) { return uint8_t(s | l | r); });
    return 0;
}

int vek_gr_erode_x(const uint8_t* src, int rows, int bpl, uint8_t* dst)
{
    if (rows == 1) { // a single row erodes to white, as the other erosions do
        std::memset(dst, 0, size_t(std::max(0, bpl)));
        return 0;
    }
    horizontal(src, rows, bpl, dst, [](uint8_t s, uint8_t l, uint8_t r) { return uint8_t(s & l & r); });
    return 0;
}

int vek_gr_dilate_y(const uint8_t* src, int rows, int bpl, uint8_t* dst)
{
    for (int y = 0; y < rows; ++y)
        for (int b = 0; b < bpl; ++b) {
            uint8_t v = src[size_t(y) * bpl + b];
            if (y > 0)
                v |= src[size_t(y - 1) * bpl + b];
            if (y + 1 < rows)
                v |= src[size_t(y + 1) * bpl + b];
            dst[size_t(y) * bpl + b] = v;
        }
    return 0;
}

int vek_gr_erode_y(const uint8_t* src, int rows, int bpl, uint8_t* dst)
{
    for (int y = 0; y < rows; ++y)
        for (int b = 0; b < bpl; ++b)
            dst[size_t(y) * bpl + b] = (y == 0 || y == rows - 1)
                                           ? 0
                                           : uint8_t(src[size_t(y) * bpl + b] & src[size_t(y - 1) * bpl + b] &
                                                     src[size_t(y + 1) * bpl + b]);
    return 0;
}

int vek_gr_dilate(const uint8_t* src, int rows, int bpl, uint8_t* dst)
{
    std::vector<uint8_t> x(size_t(rows) * bpl);
    vek_gr_dilate_x(src, rows, bpl, x.data());
    return vek_gr_dilate_y(x.data(), rows, bpl, dst);
}

int vek_gr_erode(const uint8_t* src, int rows, int bpl, uint8_t* dst)
{
    std::vector<uint8_t> x(size_t(rows) * bpl);
    vek_gr_erode_x(src, rows, bpl, x.data());
    return vek_gr_erode_y(x.data(), rows, bpl, dst);
}

namespace {

// Vertical dilation by 8 rows both ways, on a copy.
void dilate_8(std::vector<uint8_t>& img, int rows, int bpl)
{
    std::vector<uint8_t> next(img.size());
    for (int k : {1, 1, 2, 4}) {
        next = img;
        for (int y = 0; y < rows; ++y) {
            uint8_t* d = next.data() + size_t(y) * bpl;
            for (int dy : {-k, k}) {
                const int from = y + dy;
                if (from < 0 || from >= rows)
                    continue;
                const uint8_t* s = img.data() + size_t(from) * bpl;
                for (int b = 0; b < bpl; ++b)
                    d[b] |= s[b];
            }
        }
        img.swap(next);
    }
}

void invert(std::vector<uint8_t>& img)
{
    for (auto& v : img)
        v = uint8_t(~v);
}

enum class Family { Dilate, Erode, Close, Open, Remove };

int family(Family f, const uint8_t* src, int rows, int bpl, uint8_t* dst)
{
    if (bpl % 4 != 0 || rows <= 0 || bpl <= 0)
        return -1;
    std::vector<uint8_t> t;
    try {
        t.assign(src, src + size_t(rows) * bpl);
        switch (f) {
        case Family::Dilate: dilate_8(t, rows, bpl); break;
        case Family::Erode: invert(t), dilate_8(t, rows, bpl), invert(t); break;
        case Family::Close: dilate_8(t, rows, bpl), invert(t), dilate_8(t, rows, bpl), invert(t); break;
        case Family::Open:
        case Family::Remove: invert(t), dilate_8(t, rows, bpl), invert(t), dilate_8(t, rows, bpl); break;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (f == Family::Remove)
        for (size_t i = 0; i < t.size(); ++i)
            dst[i] = uint8_t(src[i] & ~t[i]);
    else
        std::memcpy(dst, t.data(), t.size());
    return 0;
}

} // namespace

int vek_gr_dilate_8y(VekError*, const uint8_t* s, int rows, int bpl, uint8_t* d) { return family(Family::Dilate, s, rows, bpl, d); }
int vek_gr_erode_8y(VekError*, const uint8_t* s, int rows, int bpl, uint8_t* d) { return family(Family::Erode, s, rows, bpl, d); }
int vek_gr_close_8y(VekError*, const uint8_t* s, int rows, int bpl, uint8_t* d) { return family(Family::Close, s, rows, bpl, d); }
int vek_gr_open_8y(VekError*, const uint8_t* s, int rows, int bpl, uint8_t* d) { return family(Family::Open, s, rows, bpl, d); }
int vek_gr_remove_8y(VekError*, const uint8_t* s, int rows, int bpl, uint8_t* d) { return family(Family::Remove, s, rows, bpl, d); }

int vek_gr_edge(const uint8_t* src, uint8_t* dst, int rows, int bpl)
{
    if (rows <= 0 || bpl <= 0)
        return 0;
    std::memcpy(dst, src, size_t(bpl));
    if (rows == 1)
        return 0;
    for (int y = 1; y < rows - 1 && bpl >= 3; ++y) {
        const uint8_t* r = src + size_t(y) * bpl;
        const uint8_t* a = r - bpl;
        const uint8_t* b = r + bpl;
        for (int k = 1; k < bpl - 1; ++k)
            dst[size_t(y) * bpl + k] = uint8_t(r[k] & ~(from_left(r, k) & from_right(r, k, bpl) & a[k] & b[k]));
    }
    std::memcpy(dst + size_t(rows - 1) * bpl, src + size_t(rows - 1) * bpl, size_t(bpl));
    return 0;
}

int vek_gr_despeckle_8(const uint8_t* src, int rows, int, int bpl, uint8_t* dst)
{
    for (int y = 0; y < rows; ++y) {
        const uint8_t* r = src + size_t(y) * bpl;
        const uint8_t* a = row_or_null(src, rows, bpl, y - 1);
        const uint8_t* b = row_or_null(src, rows, bpl, y + 1);
        for (int k = 0; k < bpl; ++k) {
            uint8_t& d = dst[size_t(y) * bpl + k];
            if (!r[k]) {
                d = 0;
                continue;
            }
            uint8_t n = uint8_t(from_left(r, k) | from_right(r, k, bpl));
            for (const uint8_t* o : {a, b})
                if (o)
                    n |= uint8_t(o[k] | from_left(o, k) | from_right(o, k, bpl));
            d = uint8_t(r[k] & n);
        }
    }
    return 0;
}

int vek_gr_despeckle(const uint8_t* src, int rows, int width, int bpl, uint8_t* dst)
{
    // The byte form gives the pixels of the word form exactly; no reordering of the source needed.
    return vek_gr_despeckle_8(src, rows, width, bpl, dst);
}

int vek_gr_swap_bitmap(uint8_t* bitmap, int rows, int bpl)
{
    if (rows <= 0 || bpl <= 0 || bpl % 4)
        return 0;
    for (size_t i = 0, n = size_t(rows) * bpl; i < n; i += 4) {
        std::swap(bitmap[i], bitmap[i + 3]);
        std::swap(bitmap[i + 1], bitmap[i + 2]);
    }
    return 0;
}
