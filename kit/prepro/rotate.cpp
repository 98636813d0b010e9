// Rotation of 1-bit, grey, colour and four-byte pages by any angle in degrees: quarter and half
// turns are exact copies, other angles resample with bilinear weights in sixteenths of a pixel,
// walking each destination row with two fixed-point accumulators.
//
// A positive angle turns clockwise as seen on screen (rows counted downward): the destination
// pixel at (dx, dy) from the destination centre takes the source pixel at
// (dx cos a + dy sin a, dy cos a - dx sin a) from the source centre.
#include "bits.h"
#include "graphics.h"
#include "prepro.h"
#include "quneprepro.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace prepro {

namespace {

constexpr double kFullTurn = 360;
constexpr int kFixedBits = 14;  // 16384 stands for 1
constexpr int kFractionShift = 10; // sixteenths of a pixel from the accumulators
constexpr int kRounding = 512;  // half a sixteenth
constexpr int kWeightTotal = 256;
constexpr int kBlackAbove = 128; // 1-bit: black when the black neighbours weigh more than this

enum class Turn { None, Clockwise, CounterClockwise, Half, Other };

Turn turn_of(double angle)
{
    if (angle == 0)
        return Turn::None;
    if (angle == 90 || angle == -270)
        return Turn::Clockwise;
    if (angle == -90 || angle == 270)
        return Turn::CounterClockwise;
    if (angle == 180 || angle == -180)
        return Turn::Half;
    return Turn::Other;
}

bool angle_ok(double angle) { return std::isfinite(angle) && angle > -kFullTurn && angle < kFullTurn; }

// The source point of every destination pixel, with its bilinear weights.
class Sampler {
public:
    Sampler(double angle, int64_t src_h, int64_t src_w, int64_t dst_h, int64_t dst_w)
        : src_h_(src_h), src_w_(src_w)
    {
        const double a = angle * std::numbers::pi / 180;
        S_ = int64_t(std::sin(a) * (1 << kFixedBits));
        C_ = int64_t(std::cos(a) * (1 << kFixedBits));
        t0_ = (dst_w / 2) * S_ - (dst_h / 2) * C_ + kRounding;
        u0_ = kRounding - (dst_h / 2) * S_ - (dst_w / 2) * C_;
    }
    struct Point {
        int64_t y, x;
        int fy, fx;
        bool usable;
    };
    Point at(int64_t i, int64_t j) const
    {
        const int64_t t = t0_ + i * C_ - j * S_, u = u0_ + i * S_ + j * C_;
        Point p{src_h_ / 2 + (t >> kFixedBits), src_w_ / 2 + (u >> kFixedBits), int((t >> kFractionShift) & 15),
                int((u >> kFractionShift) & 15), false};
        p.usable = p.y >= 0 && p.y <= src_h_ - 2 && p.x >= 0 && p.x <= src_w_ - 2;
        return p;
    }
    static void weights(const Point& p, int w[4])
    {
        w[0] = (16 - p.fy) * (16 - p.fx), w[1] = (16 - p.fy) * p.fx, w[2] = p.fy * (16 - p.fx), w[3] = p.fy * p.fx;
    }

private:
    int64_t src_h_, src_w_, S_ = 0, C_ = 0, t0_ = 0, u0_ = 0;
};

void resample_bitonal(const uint8_t* src, int64_t sh, int64_t sw, int64_t sbpl, double angle, uint8_t* dst, int64_t dh,
                      int64_t dw, int64_t dbpl)
{
    std::memset(dst, 0, size_t(dh * dbpl));
    const Sampler sampler(angle, sh, sw, dh, dw);
    for (int64_t i = 0; i < dh; ++i)
        for (int64_t j = 0; j < dw; ++j) {
            const Sampler::Point p = sampler.at(i, j);
            if (!p.usable)
                continue;
            int w[4];
            Sampler::weights(p, w);
            const uint8_t* r0 = src + p.y * sbpl;
            const uint8_t* r1 = r0 + sbpl;
            const int sum = (pixel(r0, p.x) ? w[0] : 0) + (pixel(r0, p.x + 1) ? w[1] : 0) + (pixel(r1, p.x) ? w[2] : 0) +
                            (pixel(r1, p.x + 1) ? w[3] : 0);
            if (sum > kBlackAbove)
                set_pixel(dst + i * dbpl, j);
        }
}

void resample_pixels(int bpp, const uint8_t* background, const uint8_t* src, int64_t sh, int64_t sw, int64_t sbpl,
                     double angle, uint8_t* dst, int64_t dh, int64_t dw, int64_t dbpl)
{
    const Sampler sampler(angle, sh, sw, dh, dw);
    for (int64_t i = 0; i < dh; ++i) {
        uint8_t* out = dst + i * dbpl;
        for (int64_t j = 0; j < dw; ++j, out += bpp) {
            const Sampler::Point p = sampler.at(i, j);
            if (!p.usable) {
                std::memcpy(out, background, size_t(bpp));
                continue;
            }
            int w[4];
            Sampler::weights(p, w);
            const uint8_t* a = src + p.y * sbpl + p.x * bpp;
            const uint8_t* c = a + sbpl;
            for (int k = 0; k < bpp; ++k)
                out[k] = uint8_t((a[k] * w[0] + a[k + bpp] * w[1] + c[k] * w[2] + c[k + bpp] * w[3] + kWeightTotal / 2) >>
                                 8);
        }
    }
}

// Exact turns of whole-byte pixels between strided rows.
void turn_pixels(Turn turn, int bpp, const uint8_t* src, int64_t sh, int64_t sw, int64_t sbpl, uint8_t* dst,
                 int64_t dbpl)
{
    for (int64_t y = 0; y < sh; ++y)
        for (int64_t x = 0; x < sw; ++x) {
            int64_t tx = 0, ty = 0;
            switch (turn) {
            case Turn::Clockwise: tx = sh - 1 - y, ty = x; break;
            case Turn::CounterClockwise: tx = y, ty = sw - 1 - x; break;
            default: tx = sw - 1 - x, ty = sh - 1 - y; break;
            }
            std::memcpy(dst + ty * dbpl + tx * bpp, src + y * sbpl + x * bpp, size_t(bpp));
        }
}

void copy_rows(const uint8_t* src, int64_t sbpl, uint8_t* dst, int64_t dbpl, int64_t rows, int64_t bytes)
{
    for (int64_t y = 0; y < rows; ++y)
        std::memcpy(dst + y * dbpl, src + y * sbpl, size_t(bytes));
}

int rotate_bits(const uint8_t* src, int sh, int sw, int sbpl, uint8_t* dst, int dh, double angle, int dw, int dbpl)
{
    if (!src || !dst || !angle_ok(angle) || !padded_bitonal_fits(sh, sw, sbpl) || !padded_bitonal_fits(dh, dw, dbpl))
        return kRefused;
    const Turn turn = turn_of(angle);
    switch (turn) {
    case Turn::None:
        if (dh != sh || dw != sw || dbpl != sbpl)
            return kRefused;
        std::memcpy(dst, src, size_t(sh) * size_t(sbpl));
        return kDone;
    case Turn::Clockwise:
    case Turn::CounterClockwise: {
        if (dh != sw || dw != sh || dbpl != padded_line_bytes(dw) || sbpl % 4 != 0)
            return kRefused;
        if (sh == 0 || sw == 0)
            return kDone;
        // The engine's turn writes a row for every bit of the source line: into scratch, and only
        // the destination's own rows are copied out.
        const int64_t scratch_size = int64_t(sbpl) * 8 * dbpl;
        if (scratch_size > INT32_MAX)
            return kRefused;
        std::vector<uint8_t> scratch(static_cast<size_t>(scratch_size));
        int out_bpl = 0;
        const int rc = turn == Turn::Clockwise
                           ? rotate_090(src, sw, sh, sbpl, scratch.data(), int(scratch.size()), &out_bpl)
                           : rotate_270(src, sw, sh, sbpl, scratch.data(), int(scratch.size()), &out_bpl);
        if (rc != 0 || out_bpl != dbpl)
            return kRefused;
        std::memcpy(dst, scratch.data(), size_t(dh) * size_t(dbpl));
        return kDone;
    }
    case Turn::Half: {
        if (dh != sh || dw != sw || dbpl != sbpl || sbpl % 4 != 0 || int64_t(dh) * dbpl > INT32_MAX)
            return kRefused;
        int out_bpl = 0;
        return rotate_180(src, sw, sh, sbpl, dst, dh * dbpl, &out_bpl) == 0 ? kDone : kRefused;
    }
    case Turn::Other:
        resample_bitonal(src, sh, sw, sbpl, angle, dst, dh, dw, dbpl);
        return kDone;
    }
    return kRefused;
}

int rotate_pixels(int bpp, const uint8_t* background, const uint8_t* src, int sh, int sw, int sbpl, double angle,
                  uint8_t* dst, int dh, int dw, int dbpl)
{
    if (!src || !dst || !angle_ok(angle) || bpp < 1 || bpp > 4 || !pixels_fit(sh, sw, bpp, sbpl) ||
        !pixels_fit(dh, dw, bpp, dbpl))
        return kRefused;
    const Turn turn = turn_of(angle);
    switch (turn) {
    case Turn::None:
        if (dh != sh || dw != sw || dbpl != sbpl)
            return kRefused;
        copy_rows(src, sbpl, dst, dbpl, sh, int64_t(sw) * bpp);
        return kDone;
    case Turn::Clockwise:
    case Turn::CounterClockwise:
        if (dh != sw || dw != sh)
            return kRefused;
        turn_pixels(turn, bpp, src, sh, sw, sbpl, dst, dbpl);
        return kDone;
    case Turn::Half:
        if (dh != sh || dw != sw)
            return kRefused;
        turn_pixels(turn, bpp, src, sh, sw, sbpl, dst, dbpl);
        return kDone;
    case Turn::Other:
        if (bpp == 2 || !background)
            return kRefused;
        resample_pixels(bpp, background, src, sh, sw, sbpl, angle, dst, dh, dw, dbpl);
        return kDone;
    }
    return kRefused;
}

} // namespace

} // namespace prepro

using namespace prepro;

QUNE_EXPORT int rotate_image_dim(int height, int width, int* new_height, int* new_width, double angle)
{
    if (!new_height || !new_width || !angle_ok(angle) || height < 0 || width < 0 || height > kMaxSide ||
        width > kMaxSide)
        return kRefused;
    switch (turn_of(angle)) {
    case Turn::None:
    case Turn::Half: *new_height = height, *new_width = width; return kDone;
    case Turn::Clockwise:
    case Turn::CounterClockwise: *new_height = width, *new_width = height; return kDone;
    case Turn::Other: break;
    }
    const double a = angle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    const double W = width, H = height;
    const double xs[4] = {0, W * c, -H * s, W * c - H * s}, ys[4] = {0, W * s, H * c, W * s + H * c};
    *new_width = int(*std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4));
    *new_height = int(*std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4));
    return kDone;
}

QUNE_EXPORT int rotate_bitonal(const uint8_t* src, int sh, int sw, int sbpl, uint8_t* dst, int dh, double angle, int dw,
                               int dbpl)
{
    return guarded(kRefused, [&] { return rotate_bits(src, sh, sw, sbpl, dst, dh, angle, dw, dbpl); });
}

QUNE_EXPORT int rotate_color(int bpp, const uint8_t* background, const uint8_t* src, int sh, int sw, int sbpl,
                             double angle, uint8_t* dst, int dh, int dw, int dbpl)
{
    return guarded(kRefused, [&] { return rotate_pixels(bpp, background, src, sh, sw, sbpl, angle, dst, dh, dw, dbpl); });
}

// The engine's exact turns of 1-bit pages: kind 1 counter-clockwise, 2 half, 3 clockwise.
QUNE_EXPORT int vek_rotate_bitmap(int kind, const uint8_t* src, int height, int width, int bpl, uint8_t* dst,
                                  int dst_size, int* out_bpl)
{
    if (kind < 1 || kind > 3)
        return kDone;
    if (!src || !dst || !out_bpl || dst_size < 0 || !padded_bitonal_fits(height, width, bpl))
        return kRefused;
    return guarded(kRefused, [&] { return rotate_bitmap(kind, src, height, width, bpl, dst, dst_size, out_bpl); });
}

QUNE_EXPORT int vek_rotate_090(const uint8_t* src, int width, int height, int bpl, uint8_t* dst, int dst_size,
                               int* out_bpl)
{
    return vek_rotate_bitmap(3, src, height, width, bpl, dst, dst_size, out_bpl);
}

QUNE_EXPORT int vek_rotate_270(const uint8_t* src, int width, int height, int bpl, uint8_t* dst, int dst_size,
                               int* out_bpl)
{
    return vek_rotate_bitmap(1, src, height, width, bpl, dst, dst_size, out_bpl);
}

QUNE_EXPORT int vek_rotate_180(const uint8_t* src, int width, int height, int bpl, uint8_t* dst, int dst_size,
                               int* out_bpl)
{
    return vek_rotate_bitmap(2, src, height, width, bpl, dst, dst_size, out_bpl);
}

// Exact turns of pixel images with packed rows; the first out receives the source width, the
// second the source height, whatever the kind.
QUNE_EXPORT int vek_rotate_color(int kind, int bpp, const uint8_t* src, int height, int width, uint8_t* dst, int* first,
                                 int* second)
{
    if (kind < 1 || kind > 3 || !src || !dst || !first || !second || bpp < 1 || bpp > 4 ||
        !pixels_fit(height, width, bpp, int64_t(width) * bpp))
        return kRefused;
    int h = 0, w = 0;
    if (rotate_color_image(kind, bpp, src, height, width, dst, &h, &w) != 0)
        return kRefused;
    *first = width, *second = height;
    return kDone;
}
