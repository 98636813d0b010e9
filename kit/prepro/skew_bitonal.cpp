// Skew correction of 1-bit pages into a larger destination. Small skews (|s| <= 32) move every
// connected component that the skew drifts by less than a pixel as one piece, so characters keep
// their exact shapes, and shear the others; larger skews shear the whole page by rows and then by
// byte columns.
//
// A source pixel (x, y) goes to x' = x + b - y s / 512 and y' = y + x' s / 512 + Dy, with b = |s H| / 512
// for s >= 0 (else 0) and Dy = H' - H for s < 0 (else 0).
#include "bits.h"
#include "components.h"
#include "prepro.h"
#include "quneprepro.h"
#include "skew.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace prepro {

namespace {

constexpr int kLargestSkew = 96;
constexpr int kComponentSkew = 32; // up to this the components move whole
constexpr int kProgressRows = 256;

int ceil_div(int64_t a, int64_t b) { return int((a + b - 1) / b); }

struct Geometry {
    int s = 0;
    int64_t height = 0, width = 0, new_height = 0, new_width = 0;
    int64_t b = 0, dy = 0;
    Geometry(int skew, int h, int w) : s(skew), height(h), width(w)
    {
        int nh = 0, nw = 0;
        bitonal_result_size(skew, h, w, &nh, &nw);
        new_height = nh, new_width = nw;
        b = skew >= 0 ? std::abs(int64_t(skew) * h) / kSkewDenominator : 0;
        dy = skew < 0 ? new_height - height : 0;
    }
    int64_t shift_x(int64_t y) const { return b - y * s / kSkewDenominator; }
};

struct Destination {
    uint8_t* bits;
    int64_t height, bpl;
    uint8_t* row(int64_t y) const { return y >= 0 && y < height ? bits + y * bpl : nullptr; }
};

// ORs the source pixels [a, b) of a row, shifted right by `shift`, into `dst` (bounded by `bpl`).
void or_shifted(const uint8_t* src, int64_t a, int64_t b, int64_t shift, uint8_t* dst, int64_t bpl)
{
    const int64_t limit = bpl * 8;
    for (int64_t x = a; x < b;) {
        // Whole source bytes at a time where the run allows.
        const int64_t k = x >> 3, end = std::min<int64_t>(b, 8 * (k + 1));
        uint8_t v = src[k] & uint8_t((0xFF >> (x & 7)) & (0xFF << (8 * (k + 1) - end)));
        const int64_t first = 8 * k + shift; // where bit 7 of this byte lands
        if (v && first + 7 >= 0 && first < limit) {
            const int64_t byte = first >> 3; // floor for negative values too
            const int bit = int(first & 7);
            if (byte >= 0 && byte < bpl)
                dst[byte] |= uint8_t(v >> bit);
            if (bit && byte + 1 >= 0 && byte + 1 < bpl)
                dst[byte + 1] |= uint8_t(v << (8 - bit));
        }
        x = end;
    }
}

// ---- Two-pass shear ------------------------------------------------------------------------------

void shear_page(const Geometry& g, const uint8_t* src, int64_t bpl, const Destination& dst, prepro_progress progress)
{
    const int row_steps = ceil_div(g.height, kProgressRows), total = row_steps + ceil_div(dst.bpl, kProgressRows);
    int64_t done = 0;
    for (int64_t y = g.height - 1; y >= 0; --y, ++done) {
        if (progress && done % kProgressRows == 0)
            progress(int(done / kProgressRows), total);
        or_shifted(src + y * bpl, 0, g.width, g.shift_x(y), dst.row(y), dst.bpl);
    }
    if (progress)
        progress(row_steps, total);
    for (int64_t i = 0; i < dst.bpl; ++i) {
        if (progress && i % kProgressRows == 0)
            progress(row_steps + int(i / kProgressRows), total);
        const int64_t d = g.dy + int64_t(g.s) * i / 64;
        if (d <= 0)
            continue; // a byte column beyond the page's width: nothing to move
        for (int64_t r = dst.height - 1; r >= 0; --r)
            dst.bits[r * dst.bpl + i] = r >= d ? dst.bits[(r - d) * dst.bpl + i] : 0;
    }
    if (progress)
        progress(total, total);
}

// ---- Component correction ---------------------------------------------------------------------------

class ComponentMover {
public:
    ComponentMover(const Geometry& g, const Destination& dst) : g_(g), dst_(dst), drop_(size_t(dst.bpl))
    {
        // The vertical shift of every destination byte, sampled at its fourth pixel.
        for (int64_t k = 0; k < dst.bpl; ++k)
            drop_[size_t(k)] = g.dy + (8 * k + 3) * g.s / kSkewDenominator;
    }

    // A finished component that the skew drifts by less than a pixel either way moves whole; one
    // too tall to wait, or finished and too wide, has the runs gathered so far sheared.
    bool visit(TrackedComponent& c, bool finished) const
    {
        const int64_t s = std::abs(g_.s);
        const bool short_enough = int64_t(c.y1 - c.y0) * s < kSkewDenominator;
        if (short_enough && !finished)
            return false;
        if (short_enough && int64_t(c.x1 - c.x0) * s < kSkewDenominator)
            move_whole(c);
        else
            shear_runs(c);
        c.runs.clear();
        return finished;
    }

private:
    void move_whole(const TrackedComponent& c) const
    {
        const int64_t h = g_.b - (int64_t(c.y0 + c.y1) / 2 * g_.s) / kSkewDenominator;
        const int64_t v = (int64_t(g_.s) * (h + (c.x0 + c.x1) / 2)) / kSkewDenominator;
        for (const TrackedRun& r : c.runs)
            if (uint8_t* row = dst_.row(r.y + v + g_.dy)) {
                const int64_t a = std::clamp<int64_t>(r.x0 + h, 0, dst_.bpl * 8);
                const int64_t b = std::clamp<int64_t>(r.x1 + h, 0, dst_.bpl * 8);
                fill_span(row, a, b);
            }
    }

    // Each run shifted by its row's shift; each destination byte it covers goes down by the shift
    // of the byte's fourth pixel.
    void shear_runs(const TrackedComponent& c) const
    {
        for (const TrackedRun& r : c.runs) {
            const int64_t a = std::max<int64_t>(r.x0 + g_.shift_x(r.y), 0);
            const int64_t b = std::min<int64_t>(r.x1 + g_.shift_x(r.y), dst_.bpl * 8);
            for (int64_t k = a >> 3; 8 * k < b; ++k) {
                const int64_t y = r.y + drop_[size_t(k)];
                if (y < 0 || y >= dst_.height)
                    continue;
                const int64_t lo = std::max(a, 8 * k), hi = std::min(b, 8 * k + 8);
                dst_.bits[y * dst_.bpl + k] |= uint8_t((0xFF >> (lo - 8 * k)) & (0xFF << (8 * k + 8 - hi)));
            }
        }
    }

    const Geometry& g_;
    const Destination& dst_;
    std::vector<int64_t> drop_;
};

void move_components(const Geometry& g, const uint8_t* src, int64_t bpl, const Destination& dst,
                     prepro_progress progress)
{
    const int total = ceil_div(g.height, kProgressRows);
    const ComponentMover mover(g, dst);
    ComponentTracker tracker;
    std::vector<Span> spans;
    auto visit = [&](TrackedComponent& c, bool finished) { return mover.visit(c, finished); };
    for (int64_t y = 0; y < g.height; ++y) {
        if (progress && y % kProgressRows == 0)
            progress(int(y / kProgressRows), total);
        row_runs(src + y * bpl, 0, int(g.width), spans);
        tracker.add_row(int(y), spans);
        tracker.after_row(false, visit);
    }
    tracker.after_row(true, visit);
}

int correct(int numerator, int denominator, uint8_t* src, int height, int width, int bpl, uint8_t* dst, int dh,
            int dw, int dbpl, prepro_progress progress)
{
    if (!src || !dst || denominator <= 0 || height < 0 || width < 0 || dh < 0 || dw < 0 || width > kMaxSide ||
        dw > kMaxSide)
        return kRefused;
    if (bpl < padded_line_bytes(width) || dbpl < padded_line_bytes(dw))
        return kTooSmall;
    if (!padded_bitonal_fits(height, width, bpl) || !padded_bitonal_fits(dh, dw, dbpl))
        return kRefused;
    if (numerator == 0 && dh == height && dw == width && dbpl == bpl) {
        if (progress)
            progress(0, 1);
        std::memcpy(dst, src, size_t(dh) * size_t(dbpl));
        if (progress)
            progress(1, 1);
        return kDone;
    }
    const int64_t s64 = int64_t(numerator) * kSkewDenominator / denominator;
    if (s64 < -kLargestSkew || s64 > kLargestSkew)
        return kRefused;
    const Geometry g(int(s64), height, width);
    if (dw < g.new_width || dh < g.new_height)
        return kTooSmall;
    const Destination out{dst, dh, dbpl};
    if (g.s == 0) {
        if (progress)
            progress(0, 1);
        const size_t bytes = size_t(packed_line_bytes(width));
        for (int64_t y = 0; y < dh; ++y) {
            uint8_t* row = dst + y * dbpl;
            std::memset(row, 0, size_t(dbpl));
            if (y < height)
                std::memcpy(row, src + y * bpl, bytes);
        }
        if (progress)
            progress(1, 1);
        return kDone;
    }
    std::memset(dst, 0, size_t(dh) * size_t(dbpl));
    if (std::abs(g.s) > kComponentSkew)
        shear_page(g, src, bpl, out, progress);
    else
        move_components(g, src, bpl, out, progress);
    return kDone;
}

} // namespace

} // namespace prepro

using namespace prepro;

QUNE_EXPORT int skrotbmp_dim(int skew, int, int height, int width, int* new_height, int* new_width)
{
    if (!new_height || !new_width || skew < -kLargestSkew || skew > kLargestSkew || height < 0 || width < 0 ||
        height > kMaxSide || width > kMaxSide)
        return kRefused;
    bitonal_result_size(skew, height, width, new_height, new_width);
    return kDone;
}

QUNE_EXPORT int skrotbmp_mem(int numerator, int denominator, uint8_t* src, int height, int width, int bpl, uint8_t* dst,
                             int dh, int dw, int dbpl, prepro_progress progress)
{
    return guarded(kRefused,
                   [&] { return correct(numerator, denominator, src, height, width, bpl, dst, dh, dw, dbpl, progress); });
}

// The correction of the inverted page; the source reads as before on return, also on failure.
QUNE_EXPORT int skrotbmp_b_mem(int numerator, int denominator, uint8_t* src, int height, int width, int bpl,
                               uint8_t* dst, int dh, int dw, int dbpl, prepro_progress progress)
{
    if (!src || !bitonal_fits(height, width, bpl))
        return kRefused;
    const size_t bytes = size_t(height) * size_t(bpl);
    auto invert = [&] {
        for (size_t i = 0; i < bytes; ++i)
            src[i] = uint8_t(~src[i]);
    };
    invert();
    const int rc = skrotbmp_mem(numerator, denominator, src, height, width, bpl, dst, dh, dw, dbpl, progress);
    invert();
    return rc;
}
