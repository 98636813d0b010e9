// Grey pictures as the engine's page: the kit's edge-guided adaptive binarization makes the
// one-bit page every stage reads (a fixed level blackens shaded or grey paper and loses light
// print), and the grey picture stays bound for the stages that sample grey levels.
#include "grey.h"

#include "binarize.h"

#include <algorithm>
#include <cmath>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qbc {
namespace {

// Edges of at least the OCR engine's default contrast teach the local thresholds. The
// brightness is half the OCR engine's: its dark pass blackens whatever is darker than half the
// page's own range, which on grey paper swallows the light modules between dark ones.
constexpr uint8_t kEdgeContrast = 40;
constexpr uint8_t kDerivedContrast = 32;
constexpr uint8_t kBrightness = 64;
constexpr uint8_t kDerivedBrightness = 48;

} // namespace

int binarize_grey(const uint8_t* grey, int width, int height, int line_bytes, std::unique_ptr<uint8_t[]>& bits,
                  int* bits_line_bytes, double scale)
{
    // The binarization reads rows back to back.
    std::vector<uint8_t> packed;
    const uint8_t* rows = grey;
    if (line_bytes != width) {
        packed.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(y) * size_t(width), grey + size_t(y) * size_t(line_bytes),
                        size_t(width));
        rows = packed.data();
    }
    const int bpl = bi_bytes_per_line(width);
    bits.reset(new uint8_t[size_t(bpl) * size_t(height) + 8]());
    // A picture scaled up spreads each edge over more pixels: its slopes fall in proportion.
    const auto contrast = [&](uint8_t c) { return uint8_t(std::max(1.0, c / std::max(1.0, scale))); };
    CannyParams params(false, contrast(kEdgeContrast), contrast(kDerivedContrast), kBrightness, kDerivedBrightness);
    if (bi_grey_with_canny_one_thread(params, rows, height, width, bits.get(), {}) != 0)
        return kMemoryShort;
    *bits_line_bytes = bpl;
    return 0;
}

} // namespace qbc

using namespace qbc;

namespace qbc {

int bind_page_bits(dtct_handle* ctx)
{
    if (ctx->pixels || !ctx->grey)
        return 0;
    std::unique_ptr<uint8_t[]> bits;
    int bpl = 0;
    const int status = binarize_grey(ctx->grey, ctx->width, ctx->height, ctx->grey_stride, bits, &bpl);
    if (status < 0)
        return status;
    ctx->pixels = bits.release();
    ctx->owns_pixels = 1;
    ctx->line_bytes = int16_t(bpl);
    return 0;
}

} // namespace qbc

// The one-bit page is made when a stage that reads bits over the whole page needs it: the
// grey search binarizes only the parts of the picture where symbols may be.
extern "C" int32_t dtct_set_grey_image(dtct_handle* ctx, const void* grey, int32_t width, int32_t height,
                                       int32_t line_bytes, int32_t resolution)
{
    if (!ctx)
        return 0;
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || line_bytes < width || !grey ||
        resolution <= 0)
        return kRefused;
    const int32_t status = dtct_set_image(ctx, nullptr, 0, 0, 0, resolution);
    if (status != 0)
        return status;
    ctx->width = int16_t(width);
    ctx->height = int16_t(height);
    ctx->grey = static_cast<const uint8_t*>(grey);
    ctx->grey_stride = line_bytes;
    return 0;
}

namespace qbc {

GreyView grey_view(const dtct_handle* ctx)
{
    GreyView g;
    if (!ctx || !ctx->grey)
        return g;
    g.pixels = ctx->grey, g.width = ctx->width, g.height = ctx->height, g.stride = ctx->grey_stride;
    return g;
}

int light_level(const GreyView& grey, int x0, int y0, int x1, int y1)
{
    uint32_t histogram[256] = {};
    uint32_t n = 0;
    for (int y = std::max(0, y0); y < std::min(grey.height, y1); y += 2)
        for (int x = std::max(0, x0); x < std::min(grey.width, x1); x += 2, ++n)
            ++histogram[grey.pixels[size_t(y) * size_t(grey.stride) + size_t(x)]];
    uint32_t seen = 0;
    for (int level = 0; level < 256; ++level)
        if ((seen += histogram[level]) * 10 >= 9 * n)
            return level;
    return 255;
}

bool make_grey_crop(const GreyView& grey, double cx, double cy, double angle, double scale, int w, int h,
                    GreyCrop& crop, int light)
{
    if (w <= 0 || h <= 0 || scale <= 0 || int64_t(w) * h > (int64_t(1) << 26))
        return false;
    crop.width = w, crop.height = h;
    crop.cx = cx, crop.cy = cy, crop.angle = angle, crop.scale = scale;
    crop.grey.resize(size_t(w) * size_t(h));
    const double left = cx - w / 2.0, top = cy - h / 2.0;
    if (angle == 0 && scale == 1 && left == std::floor(left) && top == std::floor(top)) {
        // Whole pixels: rows copied; beyond the picture the light level, or the edge pixels.
        const int xl = int(left);
        // Columns of the crop inside the picture: u0 .. u1 - 1.
        const int u0 = std::clamp(-xl, 0, w), u1 = std::clamp(grey.width - xl, u0, w);
        for (int v = 0; v < h; ++v) {
            const int y = int(top) + v;
            uint8_t* row = crop.grey.data() + size_t(v) * size_t(w);
            const bool off_row = y < 0 || y >= grey.height;
            if (off_row && light >= 0) {
                std::fill(row, row + w, uint8_t(light));
                continue;
            }
            for (int u = 0; u < u0; ++u)
                row[u] = light >= 0 ? uint8_t(light) : grey.at(xl + u, y);
            if (u1 > u0)
                std::copy_n(&grey.pixels[size_t(std::clamp(y, 0, grey.height - 1)) * size_t(grey.stride) + size_t(xl + u0)],
                            u1 - u0, row + u0);
            for (int u = u1; u < w; ++u)
                row[u] = light >= 0 ? uint8_t(light) : grey.at(xl + u, y);
        }
        return binarize_grey(crop.grey.data(), w, h, w, crop.bits, &crop.bits_stride, scale) == 0;
    }
    const double c = std::cos(angle) / scale, s = std::sin(angle) / scale;
    for (int v = 0; v < h; ++v) {
        const double b = v + 0.5 - h / 2.0;
        uint8_t* row = crop.grey.data() + size_t(v) * size_t(w);
        // Fixed point along the row, 16 fraction bits.
        const double a0 = 0.5 - w / 2.0;
        const double x0 = cx + a0 * c - b * s - 0.5, y0 = cy + a0 * s + b * c - 0.5;
        int64_t fx = std::llround(x0 * 65536), fy = std::llround(y0 * 65536);
        const int64_t sx = std::llround(c * 65536), sy = std::llround(s * 65536);
        for (int u = 0; u < w; ++u, fx += sx, fy += sy) {
            const int ix = int(fx >> 16), iy = int(fy >> 16);
            const int ax = int((fx >> 8) & 0xFF), ay = int((fy >> 8) & 0xFF);
            int p00, p01, p10, p11;
            if (light >= 0 && (ix < 0 || iy < 0 || ix >= grey.width || iy >= grey.height)) {
                row[u] = uint8_t(light);
                continue;
            }
            if (ix >= 0 && iy >= 0 && ix + 1 < grey.width && iy + 1 < grey.height) {
                const uint8_t* p = grey.pixels + size_t(iy) * size_t(grey.stride) + size_t(ix);
                p00 = p[0], p01 = p[1], p10 = p[grey.stride], p11 = p[grey.stride + 1];
            } else {
                p00 = grey.at(ix, iy), p01 = grey.at(ix + 1, iy), p10 = grey.at(ix, iy + 1), p11 = grey.at(ix + 1, iy + 1);
            }
            const int top_row = p00 * 256 + ax * (p01 - p00), bottom_row = p10 * 256 + ax * (p11 - p10);
            row[u] = uint8_t((top_row * 256 + ay * (bottom_row - top_row) + 32768) >> 16);
        }
    }
    return binarize_grey(crop.grey.data(), w, h, w, crop.bits, &crop.bits_stride, scale) == 0;
}

} // namespace qbc
