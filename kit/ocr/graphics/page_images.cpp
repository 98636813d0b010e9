// Copies of page images: exact, turned, deskewed by two shears, and the in-place reskew.
#include "graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

int vek_sg_skew_corr(int skew, int v) { return int(int64_t(skew) * v / 512); }

stt_image* vek_gr_copy(VekError*, const stt_image* src, boost::shared_ptr<stt_image>& out)
{
    if (!src)
        return nullptr;
    boost::shared_ptr<stt_image> r;
    stt_image* o = vek_alloc_image(r, src->height, src->width, src->bytes_per_row, src->resolution);
    if (!o)
        return nullptr;
    std::memcpy(o->data, src->data, size_t(src->height) * src->bytes_per_row);
    out = r;
    return o;
}

namespace {

stt_image* turned(int turn, const stt_image* src, boost::shared_ptr<stt_image>& out)
{
    if (!src || src->bytes_per_row % 4 != 0)
        return nullptr;
    const bool quarter = turn != 2;
    const int rows = quarter ? 32 * ((src->height + 31) / 32) : src->height;
    boost::shared_ptr<stt_image> r;
    stt_image* o = vek_alloc_image(r, rows, src->width, src->bytes_per_row, src->resolution);
    if (!o)
        return nullptr;
    const int size = rows * src->bytes_per_row;
    int bpl = 0;
    const int result = turn == 1   ? rotate_090(src->data, src->width, src->height, src->bytes_per_row, o->data, size, &bpl)
                       : turn == 2 ? rotate_180(src->data, src->width, src->height, src->bytes_per_row, o->data, size, &bpl)
                                   : rotate_270(src->data, src->width, src->height, src->bytes_per_row, o->data, size, &bpl);
    out = r;
    if (result < 0)
        return nullptr;
    o->bytes_per_row = uint16_t(bpl);
    if (quarter) {
        o->height = src->width;
        o->width = src->height;
    }
    return o;
}

inline bool get(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Shifts a row of `bytes` bytes right by k pixels (k >= 0); the first k pixels become white.
void shift_right(uint8_t* row, int bytes, int k)
{
    if (k <= 0)
        return;
    const int whole = k / 8, bits = k % 8;
    if (whole >= bytes) {
        std::memset(row, 0, size_t(bytes));
        return;
    }
    std::memmove(row + whole, row, size_t(bytes - whole));
    std::memset(row, 0, size_t(whole));
    if (bits)
        for (int i = bytes - 1; i >= 0; --i)
            row[i] = uint8_t(row[i] >> bits | (i > 0 ? row[i - 1] << (8 - bits) : 0));
}

void shift_left(uint8_t* row, int bytes, int k)
{
    if (k <= 0)
        return;
    const int whole = k / 8, bits = k % 8;
    if (whole >= bytes) {
        std::memset(row, 0, size_t(bytes));
        return;
    }
    std::memmove(row, row + whole, size_t(bytes - whole));
    std::memset(row + bytes - whole, 0, size_t(whole));
    if (bits)
        for (int i = 0; i < bytes; ++i)
            row[i] = uint8_t(row[i] << bits | (i + 1 < bytes ? row[i + 1] >> (8 - bits) : 0));
}

} // namespace

stt_image* vek_gr_rotate_090(VekError*, const stt_image* src, boost::shared_ptr<stt_image>& out) { return turned(1, src, out); }
stt_image* vek_gr_rotate_180(VekError*, const stt_image* src, boost::shared_ptr<stt_image>& out) { return turned(2, src, out); }
stt_image* vek_gr_rotate_270(VekError*, const stt_image* src, boost::shared_ptr<stt_image>& out) { return turned(3, src, out); }

stt_image* vek_gr_rotate(VekError*, int turn, const stt_image* src, boost::shared_ptr<stt_image>& out)
{
    if (turn < 1 || turn > 3)
        return nullptr;
    return turned(turn, src, out);
}

int vek_gr_deskew(VekError*, int s, const stt_image* src, boost::shared_ptr<stt_image>& out)
{
    if (!src)
        return -1;
    const int h = src->height, b = src->bytes_per_row;
    const int Q = std::abs(vek_sg_skew_corr(s, h - 1));
    const int B = 4 * ((Q + 31) / 32), C = b + B;
    const int D = std::abs(vek_sg_skew_corr(s, 8 * C - 8));
    const int H = h + D + 1, G = C + 4;
    if (8 * G > 65535)
        return -1; // the record's width would wrap
    boost::shared_ptr<stt_image> r;
    stt_image* o = vek_alloc_image(r, H, 8 * G, G, src->resolution);
    if (!o)
        return -1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = o->data + size_t(y) * G;
        std::memcpy(row, src->data + size_t(y) * b, size_t(b));
        shift_right(row, G, (s > 0 ? Q : 0) - vek_sg_skew_corr(s, y));
    }
    // Vertical shear by whole byte columns, from the bottom up so no row is read after it moved.
    for (int k = 0; k < C; ++k) {
        const int N = vek_sg_skew_corr(s, 8 * k) + (s < 1 ? D : 0);
        if (N == 0)
            continue;
        for (int row = H - 1; row >= 0; --row) {
            const int from = row - N;
            o->data[size_t(row) * G + k] = (from >= 0 && from < H) ? o->data[size_t(from) * G + k] : 0;
        }
    }
    out = r;
    return 0;
}

int vek_gr_reskew(int s, stt_image* image)
{
    if (!image || s == 0)
        return 0;
    const int H = image->height, L = image->bytes_per_row;
    uint8_t* data = image->data;
    const int Dp = std::abs(vek_sg_skew_corr(s, 8 * L - 8));
    const int c = s < 0 ? Dp : 0;
    for (int j = 0; j < L; ++j) {
        const int up = c + vek_sg_skew_corr(s, 8 * j);
        const int e = H - up;
        for (int row = 0; row < H; ++row) {
            const int from = row + up;
            data[size_t(row) * L + j] = (row < e && from >= 0 && from < H) ? data[size_t(from) * L + j] : 0;
        }
    }
    const int Hp = std::max(0, H - Dp);
    const int Qp = std::abs(vek_sg_skew_corr(s, Hp - 1));
    const int E = 4 * ((Qp + 31) / 32);
    const int Lp = std::max(0, L - E);
    for (int y = 0; y < Hp; ++y)
        shift_left(data + size_t(y) * L, L, (s > 0 ? Qp : 0) - vek_sg_skew_corr(s, y));
    if (E < L && E > 0)
        for (int y = 0; y < Hp; ++y)
            std::memmove(data + size_t(y) * Lp, data + size_t(y) * L, size_t(Lp));
    image->height = uint16_t(Hp);
    image->width = uint16_t(8 * Lp);
    image->bytes_per_row = uint16_t(Lp);
    return 0;
}
