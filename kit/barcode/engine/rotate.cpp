// Rotated copies of a page zone and rotation correction.
#include "rotate.h"
#include "fit.h"
#include "runs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qbc {

int walk_offset(Walk walk, int k)
{
    if (k <= 0)
        return 0;
    const int r = k % 4, q = (k / 4) * 2;
    switch (walk) {
    case Walk::pidifo:
    case Walk::mpidifo:
        return k;
    case Walk::pidisi: // moves after steps 1, 2, 5, 6, ...
        return q + (r == 2 ? 1 : r == 3 ? 2 : 0);
    case Walk::mpidisi: // moves after steps 2, 3, 6, 7, ...
        return q + (r == 3 ? 1 : 0);
    }
    return 0;
}

namespace {

bool upward(Walk w)
{
    return w == Walk::pidifo || w == Walk::pidisi;
}

// Number of pixels the walk reads before it leaves the image or reaches `end`; the pixels
// go to `put` as (step, black).
template <class Put>
int walk_pixels(const BitView& page, Walk walk, int start_row, int first, int end, Put put)
{
    if (start_row < 0 || start_row >= page.height || first >= end || first >= page.width || first < 0)
        return 0;
    int k = 0;
    for (int x = first; x < end && x < page.width; ++x, ++k) {
        const int off = walk_offset(walk, k);
        const int y = upward(walk) ? start_row - off : start_row + off;
        if (y < 0 || y >= page.height)
            break;
        put(k, page.black(x, y));
    }
    return k;
}

} // namespace

int rescan(const BitView& page, Walk walk, int start_row, int first, int end, std::vector<uint16_t>& runs)
{
    const int n = std::max(end - first, 0);
    std::vector<uint8_t> row(size_t(n + 7) / 8 + 1, 0);
    walk_pixels(page, walk, start_row, first, end, [&](int k, bool b) {
        if (b)
            row[size_t(k >> 3)] |= uint8_t(0x80 >> (k & 7));
    });
    runs.assign(size_t(n) + 2, 0);
    const int c = arunlen(row.data(), 0, n, runs.data());
    runs.resize(size_t(c));
    return c;
}

bool CopyMap::to_page(int u, int row, int* x, int* y) const
{
    if (row < 0 || row >= int(lines.size()))
        return false;
    const CopyLine& l = lines[size_t(row)];
    const int k = std::max(u - l.shift, 0);
    const int off = walk_offset(walk, k);
    *x = l.x + k;
    *y = upward(walk) ? l.y - off : l.y + off;
    return true;
}

namespace {

// One row of the copy: the page pixel its walk starts from, the page column it ends before, and
// how far along the copy's row it starts.
struct CopyRow {
    int x, y, end, shift;
};

// The rows of the copy of the zone's rectangle [L, R) x [T, B) for the walk, and the copy's width
// and height.
std::vector<CopyRow> copy_rows(Walk walk, int L, int R, int T, int B, int* width, int* height)
{
    const int H = B - T, W = R - L;
    std::vector<CopyRow> lines;
    *width = 0, *height = 0;
    switch (walk) {
    case Walk::pidifo:
        for (int i = 0; i < H; ++i)
            lines.push_back({L, T + i, std::min(L + i, R), (H - 1 - i) / 2});
        for (int k = 0; k <= W - 2; ++k)
            lines.push_back({L + k + 1, B - 1, R, (k + 1) / 2});
        *width = std::max(H, W), *height = H + W - 1;
        break;
    case Walk::mpidifo:
        for (int i = 0; i <= W - 2; ++i)
            lines.push_back({R - 1 - i, T, R, (W - 1 - i) / 2});
        for (int i = 0; i < H; ++i)
            lines.push_back({L, T + i, (H - i) > W ? R : L + (H - i), i / 2});
        *width = std::max(H, W), *height = H + W - 1;
        break;
    case Walk::pidisi:
        for (int i = 0; i < H; ++i) {
            const CopyRow l{L, T + i, 2 * i > W ? R : L + 2 * i, 36 * (H - 1 - i) / 50};
            lines.push_back(l);
            *width = std::max(*width, l.end - L + l.shift);
        }
        for (int k = 1; L + 2 * k < R; ++k)
            lines.push_back({L + 2 * k, B - 1, R, 64 * k / 50});
        *height = H + W / 2 - 1;
        break;
    case Walk::mpidisi: {
        std::vector<int> starts;
        for (int c = L + 2 * ((W - 2) / 2); c >= L; c -= 2)
            starts.push_back(c);
        const int n1 = int(starts.size());
        for (int i = 0; i < n1; ++i)
            lines.push_back({starts[size_t(i)], T, R, 86 * (n1 - 1 - i) / 50});
        for (int i = 0; i < H; ++i) {
            const CopyRow l{L, T + i, 2 * (H - i) > W ? R : L + 2 * (H - i), 13 * i / 50};
            lines.push_back(l);
            *width = std::max(*width, l.end - L + l.shift);
        }
        *height = H + W / 2 - 1;
        break;
    }
    }
    *height = std::min<int>(*height, int(lines.size()));
    return lines;
}

// Copy row l's pixels into `row` of a copy `width` wide, pixel by pixel along the walk, the
// page row followed step by step (`moves`: whether the walk moves a row at each step of k mod 4);
// the walk stops where it leaves the page, and pixels past the copy's width are dropped.
void copy_row_pixels(const BitView& pv, const CopyRow& l, bool up, const int* moves, int width, uint8_t* row)
{
    if (l.y < 0 || l.y >= pv.height || l.x < 0 || l.x >= l.end || l.x >= pv.width)
        return;
    const int n = std::min({l.end, pv.width, l.x + (width - l.shift)}) - l.x;
    if (n <= 0)
        return; // a line shifted past the copy's width has no pixel in it
    const ptrdiff_t row_step = up ? -ptrdiff_t(pv.stride) : ptrdiff_t(pv.stride);
    int y = l.y, u = l.shift;
    const uint8_t* src = pv.pixels + size_t(l.y) * size_t(pv.stride);
    unsigned acc = 0; // the pixels of the copy byte being filled
    for (int k = 0; k < n; ++k, ++u) {
        if (k > 0 && moves[k & 3]) {
            y += up ? -1 : 1;
            if (y < 0 || y >= pv.height)
                break;
            src += row_step;
        }
        const int x = l.x + k;
        acc = (acc << 1) | ((src[x >> 3] >> (7 - (x & 7))) & 1);
        if ((u & 7) == 7) {
            row[size_t(u >> 3)] |= uint8_t(acc);
            acc = 0;
        }
    }
    if (u & 7)
        row[size_t(u >> 3)] |= uint8_t(acc << (8 - (u & 7)));
}

// A handle for the copy's pixels, which it takes over, with the page's options and no log of its
// own; null (the pixels freed) when none can be made.
dtct_handle* handle_of_copy(const dtct_handle* page, uint8_t* pixels, int width, int height, int stride)
{
    dtct_handle* copy = dtct_initialize();
    if (!copy) {
        delete[] pixels;
        return nullptr;
    }
    copy->options = page->options;
    copy->option201 = page->option201;
    copy->options[6] = 0; // a copy writes no log of its own
    copy->diagnostics_folder = page->diagnostics_folder;
    if (dtct_set_image(copy, pixels, width, height, stride, int32_t(page->resolution)) != 0) {
        delete[] pixels;
        dtct_destroy_handle(copy);
        return nullptr;
    }
    copy->owns_pixels = 1;
    copy->options[4] = page->options[4];
    return copy;
}

} // namespace

dtct_handle* rotate_copy(dtct_handle* page, const ZoneEntry* zone, Walk walk, CopyMap* map)
{
    const BitView pv = page_view(page);
    const int T = zone->cy - zone->up, B = zone->cy + zone->down, L = zone->cx - zone->left,
              R = zone->cx + zone->right;
    if (B - T <= 0 || R - L <= 0)
        return nullptr;
    int width = 0, height = 0;
    const std::vector<CopyRow> lines = copy_rows(walk, L, R, T, B, &width, &height);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    const int stride = ((width + 31) / 32) * 4;
    auto* pixels = new (std::nothrow) uint8_t[size_t(stride) * size_t(height)];
    if (!pixels)
        return nullptr;
    std::memset(pixels, 0, size_t(stride) * size_t(height));
    if (map) {
        map->walk = walk;
        map->lines.clear();
    }
    // The rows a walk moves at each step of k mod 4 (the first step never moves).
    int moves[4] = {1, 1, 1, 1};
    if (walk == Walk::pidisi)
        moves[0] = 0, moves[1] = 0, moves[2] = 1, moves[3] = 1;
    else if (walk == Walk::mpidisi)
        moves[0] = 1, moves[1] = 0, moves[2] = 0, moves[3] = 1;
    for (int j = 0; j < height; ++j) {
        const CopyRow& l = lines[size_t(j)];
        if (map)
            map->lines.push_back({l.x, l.y, l.shift});
        copy_row_pixels(pv, l, upward(walk), moves, width, pixels + size_t(j) * size_t(stride));
    }
    return handle_of_copy(page, pixels, width, height, stride);
}

int correct_rotation(dtct_handle* ctx, dtct_handle* out)
{
    const auto& t = ctx->t;
    double angle, deviation;
    if (ctx->transform_mode == 1) {
        angle = std::fabs(std::atan2(t[2], t[0])) + std::fabs(std::atan2(t[1], t[3]));
        deviation = std::max(std::fabs(t[0] - 1), std::fabs(t[3] - 1));
    } else {
        angle = std::fabs(std::atan2(t[1], t[0]));
        deviation = std::fabs(t[0] - 1);
    }
    double e = angle > 0 ? 1 / angle : 1e12;
    if (e < 7)
        return kRunLimit;
    if (ctx->options[24] > 1000 * deviation && deviation > 0)
        e = std::max(std::min(e, 1 / deviation), 7.0);
    if (!out || !out->pixels || !ctx->pixels)
        return 0;
    const int ow = out->width, oh = out->height, obytes = out->line_bytes;
    auto* opix = const_cast<uint8_t*>(out->pixels);
    const int s = e > ow + oh ? 8 * ((ow + oh) / 8) : 8 * int((1.1 + e) / 8);
    if (s <= 0)
        return 0;
    // margins the straightened page cannot cover
    const int band = std::min(int((oh / e + 7.9) / 8), int(obytes));
    const int used = (ow + 7) / 8;
    for (int y = 0; y < oh; ++y) {
        uint8_t* row = opix + size_t(y) * size_t(obytes);
        std::memset(row, 0, size_t(band));
        std::memset(row + std::max(used - band, 0), 0, size_t(std::min(band, used)));
    }
    const int rows = std::min(int(ow / e), int(oh));
    for (int y = 0; y < rows; ++y) {
        std::memset(opix + size_t(y) * size_t(obytes), 0, size_t(obytes));
        std::memset(opix + size_t(oh - 1 - y) * size_t(obytes), 0, size_t(obytes));
    }
    std::vector<uint16_t> runs(size_t(s) + 2);
    for (int ty = 0; ty < oh; ty += s)
        for (int tx = 0; tx < ow; tx += s) {
            const int tw = std::min(s, ow - tx), th = std::min(s, oh - ty);
            int cx = 0, cy = 0;
            xform_to_real(ctx, tx + tw / 2, ty + th / 2, &cx, &cy);
            int sx = cx - tw / 2, sy = cy - th / 2, dx = tx, dy = ty, w = tw, h = th;
            // clip the source to the page
            if (sx < 0)
                dx -= sx, w += sx, sx = 0;
            if (sy < 0)
                dy -= sy, h += sy, sy = 0;
            w = std::min(w, ctx->width - sx);
            h = std::min(h, ctx->height - sy);
            w = std::min(w, ow - dx);
            h = std::min(h, oh - dy);
            for (int r = 0; r < h; ++r) {
                const int n = arunlen(ctx->pixels + size_t(sy + r) * size_t(ctx->line_bytes), sx, w, runs.data());
                arl2bf(opix + size_t(dy + r) * size_t(obytes), dx, runs.data(), n);
            }
        }
    return 0;
}

} // namespace qbc
