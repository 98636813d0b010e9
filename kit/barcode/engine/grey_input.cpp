// Grey pictures as the engine's page: the kit's edge-guided adaptive binarization makes the
// one-bit page every stage reads (a fixed level blackens shaded or grey paper and loses light
// print), and the grey picture stays bound for the stages that sample grey levels.
#include "grey.h"

#include "binarize.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qbc {
namespace {

// Edges of at least the OCR engine's default contrast teach the local thresholds. The
// brightness is half the OCR engine's: its dark pass blackens whatever is darker than half the
// page's own range, which on grey paper swallows the light modules between dark ones.
constexpr uint8_t kEdgeContrast = 40;
constexpr uint8_t kDerivedContrast = 32;
constexpr uint8_t kBrightness = 64;
constexpr uint8_t kDerivedBrightness = 48;

// A block with less than this between its darkest and lightest level holds no edge.
constexpr int kBlockContrast = 24;
// Blocks each side of a pixel's own whose levels set its threshold.
constexpr int kBlockReach = 3;

// Each byte with its bits in the other order.
constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> r{};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                r[size_t(i)] = uint8_t(r[size_t(i)] | (0x80 >> b));
    return r;
}();

} // namespace

int binarize_by_blocks(const uint8_t* grey, int width, int height, std::unique_ptr<uint8_t[]>& bits,
                       int* bits_line_bytes)
{
    constexpr int B = kThresholdBlock;
    const int bw = (width + B - 1) / B, bh = (height + B - 1) / B;
    const int bpl = (width + 31) / 32 * 4;
    bits.reset(new (std::nothrow) uint8_t[size_t(bpl) * size_t(height) + 8]());
    if (!bits)
        return kMemoryShort;
    // Summed levels and counts of the contrasted blocks, as integral tables over the blocks.
    const size_t iw = size_t(bw) + 1;
    std::vector<uint32_t> sums(iw * size_t(bh + 1)), counts(iw * size_t(bh + 1));
    // Per column, the lowest and highest level of the block row's rows (loops the compiler
    // runs 16 or 32 columns at a time); per block, the sum of its levels.
    const size_t padded = size_t(bw) * B;
    std::vector<uint8_t> column_lo(padded), column_hi(padded), lo(static_cast<size_t>(bw)), hi(static_cast<size_t>(bw));
    std::vector<uint32_t> total(static_cast<size_t>(bw));
    for (int by = 0; by < bh; ++by) {
        const int y0 = by * B, y1 = std::min(height, y0 + B);
        std::fill(column_lo.begin(), column_lo.end(), 255), std::fill(column_hi.begin(), column_hi.end(), 0);
        std::fill(total.begin(), total.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = grey + size_t(y) * size_t(width);
            uint8_t* cl = column_lo.data();
            uint8_t* ch = column_hi.data();
            for (int x = 0; x < width; ++x)
                cl[x] = std::min(cl[x], row[x]), ch[x] = std::max(ch[x], row[x]);
            int bx = 0;
#if defined(__SSE2__)
            for (; B == 8 && (bx + 2) * B <= width; bx += 2) { // two blocks' sums at once
                const __m128i sums16 = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + bx * B)),
                                                    _mm_setzero_si128());
                total[size_t(bx)] += uint32_t(_mm_cvtsi128_si32(sums16));
                total[size_t(bx) + 1] += uint32_t(_mm_extract_epi16(sums16, 4));
            }
#endif
            for (; bx < bw; ++bx) {
                const int x0 = bx * B, x1 = std::min(width, x0 + B);
                uint32_t t = 0;
                for (int x = x0; x < x1; ++x)
                    t += row[x];
                total[size_t(bx)] += t;
            }
        }
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * B, x1 = std::min(width, x0 + B);
            uint8_t l = 255, h = 0;
            for (int x = x0; x < x1; ++x)
                l = std::min(l, column_lo[size_t(x)]), h = std::max(h, column_hi[size_t(x)]);
            lo[size_t(bx)] = l, hi[size_t(bx)] = h;
        }
        uint32_t run_sum = 0, run_count = 0;
        for (int bx = 0; bx < bw; ++bx) {
            const int pixels = (std::min(width, bx * B + B) - bx * B) * (y1 - y0);
            // A block with a speck of ink, or of paper, has its mean by its paper (or ink) level:
            // a level a little further along a shade would cut the paper there. Only blocks
            // with a fair share of both, whose mean lies well between, vote.
            const int range = hi[size_t(bx)] - lo[size_t(bx)];
            const int mean = int((total[size_t(bx)] + uint32_t(pixels / 2)) / uint32_t(pixels));
            if (range >= kBlockContrast && 4 * (mean - lo[size_t(bx)]) >= range && 4 * (hi[size_t(bx)] - mean) >= range)
                run_sum += uint32_t(mean), ++run_count;
            const size_t at = size_t(by + 1) * iw + size_t(bx + 1);
            sums[at] = sums[at - iw] + run_sum, counts[at] = counts[at - iw] + run_count;
        }
    }
    // Each block's threshold: the mean level of the contrasted blocks around it; 0 (all light)
    // where there are none.
    std::vector<uint8_t> level(size_t(bw) * size_t(bh));
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            const int ax = std::max(0, bx - kBlockReach), ay = std::max(0, by - kBlockReach);
            const int cx = std::min(bw, bx + kBlockReach + 1), cy = std::min(bh, by + kBlockReach + 1);
            auto box = [&](const std::vector<uint32_t>& t) {
                return t[size_t(cy) * iw + size_t(cx)] - t[size_t(ay) * iw + size_t(cx)] -
                       t[size_t(cy) * iw + size_t(ax)] + t[size_t(ay) * iw + size_t(ax)];
            };
            const uint32_t n = box(counts);
            level[size_t(by) * size_t(bw) + size_t(bx)] = n ? uint8_t((box(sums) + n / 2) / n) : 0;
        }
    std::vector<uint8_t> threshold(size_t(bw) * B);
    for (int y = 0; y < height; ++y) {
        if (y % B == 0) {
            const uint8_t* l = level.data() + size_t(y / B) * size_t(bw);
            for (int bx = 0; bx < bw; ++bx)
                std::fill_n(threshold.data() + size_t(bx) * B, B, l[bx]);
        }
        const uint8_t* row = grey + size_t(y) * size_t(width);
        uint8_t* out = bits.get() + size_t(y) * size_t(bpl);
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time: light where the level is its threshold's or above; the
        // mask has the first pixel in its low bit, the page in its high one.
        for (; x + 16 <= width; x += 16) {
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold.data() + x));
            const unsigned dark = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(g, t), g))) & 0xFFFF;
            out[x >> 3] = kReversed[dark & 0xFF], out[(x >> 3) + 1] = kReversed[dark >> 8];
        }
#endif
        for (; x + 8 <= width; x += 8) {
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = (byte << 1) | unsigned(row[x + k] < threshold[size_t(x + k)]);
            out[x >> 3] = uint8_t(byte);
        }
        for (; x < width; ++x)
            if (row[x] < threshold[size_t(x)])
                out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    *bits_line_bytes = bpl;
    return 0;
}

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
                    GreyCrop& crop, int light, CropBits how)
{
    const auto binarize = [&] {
        if (how == CropBits::blocks)
            return binarize_by_blocks(crop.grey.data(), w, h, crop.bits, &crop.bits_stride) == 0;
        return binarize_grey(crop.grey.data(), w, h, w, crop.bits, &crop.bits_stride, scale) == 0;
    };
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
        return binarize();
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
    return binarize();
}

} // namespace qbc
