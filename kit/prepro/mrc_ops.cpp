#include "mrc_ops.h"

#include "bits.h"
#include "graphics.h"

#include <algorithm>
#include <cstring>

namespace prepro {

namespace {

constexpr int kHole = 255, kNearHole = 254;
constexpr int kFix11 = 2048;          // fixed point of the grey and RGB resamplers and of hole clearing
constexpr int64_t kFix14 = 16384;     // fixed point of the 1-bit resampler
constexpr int64_t kHalf28 = int64_t(1) << 27;
constexpr int kSolidSide = 16;        // rules: areas solid this far each way are not thin strokes
constexpr int kWindow = 2;            // 5 x 5 windows

bool is_hole(const uint8_t* p, int channels)
{
    return channels == 1 ? p[0] == kHole : p[0] == kHole && p[1] == kHole && p[2] == kHole;
}

// Per-channel integer mean over the 5 x 5 window of (x, y) of the pixels `counts(x, y)` selects;
// false when none does.
template <typename Counts>
bool window_mean(int channels, const uint8_t* layer, int h, int w, int x, int y, Counts counts, uint8_t* out)
{
    int64_t sum[3] = {0, 0, 0}, n = 0;
    for (int yy = std::max(0, y - kWindow); yy <= std::min(h - 1, y + kWindow); ++yy)
        for (int xx = std::max(0, x - kWindow); xx <= std::min(w - 1, x + kWindow); ++xx)
            if (counts(xx, yy)) {
                const uint8_t* p = layer + (size_t(yy) * size_t(w) + size_t(xx)) * size_t(channels);
                for (int c = 0; c < channels; ++c)
                    sum[c] += p[c];
                ++n;
            }
    if (!n)
        return false;
    for (int c = 0; c < channels; ++c)
        out[c] = uint8_t(sum[c] / n);
    return true;
}

// Forward then backward filling of the pixels `open(x, y)` says are unfilled; `counts` selects
// the window pixels that feed them; `filled(x, y)` marks a pixel done.
template <typename Open, typename Counts, typename Done>
void two_pass_fill(int channels, uint8_t* layer, int h, int w, Open open, Counts counts, Done filled)
{
    int remembered = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!open(x, y))
                continue;
            uint8_t* p = layer + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
            if (window_mean(channels, layer, h, w, x, y, counts, p))
                filled(x, y);
            else
                remembered = y;
        }
    for (int y = std::max(remembered, 0); y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            if (!open(x, y))
                continue;
            uint8_t* p = layer + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
            if (window_mean(channels, layer, h, w, x, y, counts, p))
                filled(x, y);
        }
}

} // namespace

void bits_and(Bits& a, const Bits& b)
{
    for (size_t i = 0; i < a.data.size(); ++i)
        a.data[i] &= b.data[i];
}
void bits_and_not(Bits& a, const Bits& b)
{
    for (size_t i = 0; i < a.data.size(); ++i)
        a.data[i] &= uint8_t(~b.data[i]);
}
void bits_or(Bits& a, const Bits& b)
{
    for (size_t i = 0; i < a.data.size(); ++i)
        a.data[i] |= b.data[i];
}
void bits_xor(Bits& a, const Bits& b)
{
    for (size_t i = 0; i < a.data.size(); ++i)
        a.data[i] ^= b.data[i];
}
void bits_not(Bits& a)
{
    for (uint8_t& v : a.data)
        v = uint8_t(~v);
    for (int y = 0; y < a.height; ++y)
        clear_padding(a.row(y), a.width, a.bpl);
}

void mrc_dilate(const uint8_t* src, int height, int bpl, uint8_t* dst)
{
    std::vector<uint8_t> rows(size_t(height) * size_t(bpl)); // each row ORed with its left and right shifts
    for (int y = 0; y < height; ++y) {
        const uint8_t* r = src + size_t(y) * bpl;
        uint8_t* o = rows.data() + size_t(y) * bpl;
        for (int k = 0; k < bpl; ++k) {
            uint8_t v = uint8_t(r[k] | (r[k] << 1) | (r[k] >> 1));
            if (k > 0)
                v |= uint8_t(r[k - 1] << 7);
            if (k + 1 < bpl)
                v |= uint8_t(r[k + 1] >> 7);
            o[k] = v;
        }
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* o = dst + size_t(y) * bpl;
        const uint8_t* c = rows.data() + size_t(y) * bpl;
        for (int k = 0; k < bpl; ++k) {
            uint8_t v = c[k];
            if (y > 0)
                v |= c[k - bpl];
            if (y + 1 < height)
                v |= c[k + bpl];
            o[k] = v;
        }
    }
}

void mrc_remove_isolated(const uint8_t* src, int height, int bpl, uint8_t* dst)
{
    if (src != dst)
        std::memmove(dst, src, size_t(height) * size_t(bpl));
    if (height < 3 || bpl < 3)
        return;
    std::vector<uint8_t> in(src, src + size_t(height) * size_t(bpl));
    for (int y = 1; y + 1 < height; ++y) {
        const uint8_t *above = in.data() + size_t(y - 1) * bpl, *row = above + bpl, *below = row + bpl;
        uint8_t* out = dst + size_t(y) * bpl;
        for (int k = 1; k + 1 < bpl; ++k) {
            if (!row[k])
                continue;
            // Neighbours of every bit of byte k, seen through the bytes either side.
            auto spread = [&](const uint8_t* r) {
                return uint8_t(r[k] | (r[k] << 1) | (r[k] >> 1) | (r[k - 1] << 7) | (r[k + 1] >> 7));
            };
            const uint8_t own = uint8_t((row[k] << 1) | (row[k] >> 1) | (row[k - 1] << 7) | (row[k + 1] >> 7));
            const uint8_t neighbours = uint8_t(spread(above) | spread(below) | own);
            out[k] = uint8_t(row[k] & neighbours);
        }
    }
}

int mrc_rules(const VekError* error, int length, const Bits& src, Bits& dst)
{
    auto* e = const_cast<VekError*>(error);
    const int w = src.width, h = src.height, bpl = src.bpl;
    Bits rh = src.copy(), rv = src.copy();
    for (Bits* r : {&rh, &rv}) {
        if (vek_gr_opening_x(e, kSolidSide, r->data.data(), bpl, 0, w, 0, h) ||
            vek_gr_opening_y(e, kSolidSide, r->data.data(), bpl, 0, w, 0, h))
            return -1;
        bits_xor(*r, src);
    }
    if (vek_gr_dilating_y(e, 1, rh.data.data(), bpl, 0, w, 0, h) ||
        vek_gr_opening_x(e, length, rh.data.data(), bpl, 0, w, 0, h) ||
        vek_gr_dilating_x(e, 1, rv.data.data(), bpl, 0, w, 0, h) ||
        vek_gr_opening_y(e, length, rv.data.data(), bpl, 0, w, 0, h))
        return -1;
    bits_or(rh, rv);
    bits_and(rh, src);
    dst = std::move(rh);
    return 0;
}

void mrc_clear_holes(int channels, const Bits& mask, uint8_t* layer, int lh, int lw)
{
    const int64_t sx = int64_t(mask.width) * kFix11 / lw, sy = int64_t(mask.height) * kFix11 / lh;
    for (int y = 0; y < lh; ++y) {
        const uint8_t* m = mask.row(int(sy * y / kFix11));
        for (int x = 0; x < lw; ++x) {
            const int64_t j = sx * x / kFix11;
            const bool under = pixel(m, j) || (j + 1 < mask.width && pixel(m, j + 1));
            uint8_t* p = layer + (size_t(y) * size_t(lw) + size_t(x)) * size_t(channels);
            for (int c = 0; c < channels; ++c)
                p[c] = under ? uint8_t(kHole) : p[c] == kHole ? uint8_t(kNearHole) : p[c];
        }
    }
}

void mrc_fill_holes(int channels, uint8_t* layer, int h, int w)
{
    auto at = [&](int x, int y) { return layer + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels); };
    two_pass_fill(
        channels, layer, h, w, [&](int x, int y) { return is_hole(at(x, y), channels); },
        [&](int x, int y) { return at(x, y)[0] != kHole; }, [](int, int) {});
}

void mrc_edge_fill(int channels, uint8_t* layer, const Bits& source, const Bits& ring)
{
    const int h = ring.height, w = ring.width;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixel(ring.row(y), x))
                window_mean(
                    channels, layer, h, w, x, y, [&](int xx, int yy) { return pixel(source.row(yy), xx); },
                    layer + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels));
}

void mrc_propagate(int channels, uint8_t* layer, int h, int w, Bits& filled)
{
    two_pass_fill(
        channels, layer, h, w, [&](int x, int y) { return !pixel(filled.row(y), x); },
        [&](int x, int y) { return pixel(filled.row(y), x); }, [&](int x, int y) { set_pixel(filled.row(y), x); });
}

void mrc_bilinear(int channels, const uint8_t* src, int sh, int sw, uint8_t* dst, int dh, int dw)
{
    const int64_t sx = int64_t(sw) * kFix11 / dw, sy = int64_t(sh) * kFix11 / dh;
    for (int i = 0; i < dh; ++i) {
        const int64_t r = sy * i / kFix11, fy = sy * i % kFix11, r1 = r + 1 < sh ? r + 1 : r;
        for (int j = 0; j < dw; ++j) {
            const int64_t s = j * sx, c = s / kFix11, fx = s % kFix11, c1 = c + 1 < sw ? c + 1 : c;
            for (int k = 0; k < channels; ++k) {
                auto v = [&](int64_t y, int64_t x) { return int64_t(src[(y * sw + x) * channels + k]); };
                const int64_t a = v(r, c), b = v(r, c1), d = v(r1, c), e = v(r1, c1);
                const int64_t top = kFix11 * a + fx * (b - a), bottom = kFix11 * d + fx * (e - d);
                dst[(size_t(i) * size_t(dw) + size_t(j)) * size_t(channels) + size_t(k)] =
                    uint8_t((kFix11 * top + fy * (bottom - top)) / (int64_t(kFix11) * kFix11));
            }
        }
    }
}

void mrc_box_reduce(int channels, const uint8_t* src, int h, int w, uint8_t* dst)
{
    if (h < 2 || w < 2)
        return;
    const int oh = h / 2, ow = w / 2;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x)
            for (int k = 0; k < channels; ++k) {
                auto v = [&](int yy, int xx) { return int(src[(size_t(yy) * size_t(w) + size_t(xx)) * channels + k]); };
                dst[(size_t(y) * size_t(ow) + size_t(x)) * channels + k] =
                    uint8_t((v(2 * y, 2 * x) + v(2 * y, 2 * x + 1) + v(2 * y + 1, 2 * x) + v(2 * y + 1, 2 * x + 1)) >> 2);
            }
}

void mrc_bitonal_resample(const uint8_t* src, int sh, int sw, int sbpl, uint8_t* dst, int dh, int dw, int dbpl)
{
    std::memset(dst, 0, size_t(dh) * size_t(dbpl));
    const int64_t sx = int64_t(sw) * kFix14 / dw, sy = int64_t(sh) * kFix14 / dh;
    for (int i = 0; i < dh; ++i) {
        const int64_t r = sy * i / kFix14, fy = sy * i % kFix14, r1 = r + 1 < sh ? r + 1 : r;
        const uint8_t *row0 = src + r * sbpl, *row1 = src + r1 * sbpl;
        uint8_t* out = dst + size_t(i) * size_t(dbpl);
        for (int j = 0; j < dw; ++j) {
            const int64_t s = j * sx, c = s / kFix14, fx = s % kFix14, c1 = c + 1 < sw ? c + 1 : c;
            auto white = [](const uint8_t* row, int64_t x) { return int64_t(pixel(row, x) ? 0 : 1); };
            const int64_t a = white(row0, c), b = white(row0, c1), d = white(row1, c), e = white(row1, c1);
            const int64_t top = kFix14 * a + fx * (b - a), bottom = kFix14 * d + fx * (e - d);
            if (kFix14 * top + fy * (bottom - top) <= kHalf28)
                set_pixel(out, j);
        }
    }
}

void mrc_smooth(uint8_t* grey, int h, int w, uint8_t* scratch)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = grey + size_t(y) * w;
        uint8_t* o = scratch + size_t(y) * w;
        if (w < 3) {
            std::memcpy(o, r, size_t(w));
            continue;
        }
        o[0] = r[0], o[w - 1] = r[w - 1];
        for (int x = 1; x + 1 < w; ++x)
            o[x] = uint8_t((r[x - 1] + 2 * r[x] + r[x + 1]) >> 2);
    }
    if (h < 1)
        return;
    std::memcpy(grey, scratch, size_t(w));
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[size_t(y) * w + x] =
                uint8_t((scratch[size_t(y - 1) * w + x] + 2 * scratch[size_t(y) * w + x] + scratch[size_t(y + 1) * w + x]) >> 2);
    if (h > 1)
        std::memcpy(grey + size_t(h - 1) * w, scratch + size_t(h - 1) * w, size_t(w));
}

void mrc_resample_from_half(int channels, const uint8_t* half, int hh, int hw, int quarter_h, int quarter_w,
                            uint8_t* target, int th, int tw)
{
    if (th > quarter_h || tw > quarter_w) {
        mrc_bilinear(channels, half, hh, hw, target, th, tw);
    } else if (th == quarter_h && tw == quarter_w) {
        mrc_box_reduce(channels, half, hh, hw, target);
    } else {
        std::vector<uint8_t> quarter(size_t(hh / 2) * size_t(hw / 2) * size_t(channels));
        mrc_box_reduce(channels, half, hh, hw, quarter.data());
        mrc_bilinear(channels, quarter.data(), hh / 2, hw / 2, target, th, tw);
    }
}

int mrc_grey_row_reader(void* state, int mode, uint8_t* row)
{
    auto* r = static_cast<GreyRowReader*>(state);
    if (mode == 0)
        r->next = 0;
    if (r->next >= r->rows)
        return -1;
    std::memcpy(row, r->grey + size_t(r->next) * r->row_bytes, size_t(r->row_bytes));
    ++r->next;
    return 0;
}

} // namespace prepro
