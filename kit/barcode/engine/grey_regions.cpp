// Busy regions of a grey picture: the gradient's structure tensor summed over 8 x 8 blocks
// tells where edges are dense (symbols, print) and which way they face; blocks well above the
// picture's own noise are joined into regions.
#include "grey.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qbc {
namespace {

constexpr int kBlock = 8;
// A block is busy when its mean gradient is this many times that of the picture's quiet
// blocks (plain paper: noise, compression, shading), and at least kMinGradient grey levels a
// pixel. The quiet level is a low share of the blocks rather than the median, so that a
// symbol that fills most of the picture does not count as its background.
constexpr double kNoiseFactor = 3.0;
constexpr double kMinGradient = 6.0;
constexpr double kQuietShare = 0.2;
// A picture without quiet blocks (a symbol cut out tight) would have nothing busy: the level a
// block must pass is never above this.
constexpr double kMaxThreshold = 30.0;
constexpr int kMinBlocks = 4;
// A strip picture narrower than this holds no lines enough to read.
constexpr int kMinStripPixels = 3;
constexpr int kStripRatio = 16;
constexpr int kMaxRegions = 48;
constexpr int kDirectionBins = 36;
// A second direction counts when its weight is this share of the first and it lies this far away.
constexpr double kSecondPeakShare = 0.35;
constexpr int kSecondPeakBins = 5;

struct Tensor {
    float xx = 0, yy = 0, xy = 0;
};

// Structure tensor of every block from central differences on every other row (a bar
// crosses many rows; the block's sums lose nothing by it).
constexpr int kRowStep = 2;
std::vector<Tensor> block_tensors(const GreyView& g, int bw, int bh)
{
    std::vector<Tensor> t(size_t(bw) * size_t(bh));
    // Per row: the products of each pixel, then summed by blocks (the first loop vectorizes).
    const size_t w = size_t(g.width);
    std::vector<int32_t> xx(w), yy(w), xy(w);
    std::vector<int32_t> sxx(static_cast<size_t>(bw)), syy(static_cast<size_t>(bw)), sxy(static_cast<size_t>(bw));
    for (int by = 0; by < bh; ++by) {
        std::fill(sxx.begin(), sxx.end(), 0);
        std::fill(syy.begin(), syy.end(), 0);
        std::fill(sxy.begin(), sxy.end(), 0);
        const int ya = std::max(1, by * kBlock), yb = std::min(g.height - 1, (by + 1) * kBlock);
        for (int y = ya; y < yb; y += kRowStep) {
            const uint8_t* up = g.pixels + size_t(y - 1) * size_t(g.stride);
            const uint8_t* row = up + g.stride;
            const uint8_t* down = row + g.stride;
            for (size_t x = 1; x + 1 < w; ++x) {
                const int gx = int(row[x + 1]) - int(row[x - 1]);
                const int gy = int(down[x]) - int(up[x]);
                xx[x] = gx * gx, yy[x] = gy * gy, xy[x] = gx * gy;
            }
            xx[0] = yy[0] = xy[0] = 0;
            xx[w - 1] = yy[w - 1] = xy[w - 1] = 0;
            for (int bx = 0; bx < bw; ++bx) {
                const size_t xa = size_t(bx) * kBlock, xb = std::min(w, xa + kBlock);
                int32_t a = 0, b = 0, c = 0;
                for (size_t x = xa; x < xb; ++x)
                    a += xx[x], b += yy[x], c += xy[x];
                sxx[size_t(bx)] += a, syy[size_t(bx)] += b, sxy[size_t(bx)] += c;
            }
        }
        for (int bx = 0; bx < bw; ++bx) {
            Tensor& b = t[size_t(by) * size_t(bw) + size_t(bx)];
            b.xx = float(sxx[size_t(bx)]), b.yy = float(syy[size_t(bx)]), b.xy = float(sxy[size_t(bx)]);
        }
    }
    return t;
}

// The strongest directions of a weighted histogram over [0, pi), smoothed circularly.
std::vector<double> peak_directions(const std::array<double, kDirectionBins>& h)
{
    std::array<double, kDirectionBins> s{};
    for (int i = 0; i < kDirectionBins; ++i)
        s[size_t(i)] = h[size_t((i + kDirectionBins - 1) % kDirectionBins)] + 2 * h[size_t(i)] +
                       h[size_t((i + 1) % kDirectionBins)];
    const int first = int(std::max_element(s.begin(), s.end()) - s.begin());
    if (s[size_t(first)] <= 0)
        return {};
    // The peak's centre of mass over its three bins, on the circle.
    auto centre = [&](int i) {
        double cx = 0, cy = 0;
        for (int k = -1; k <= 1; ++k) {
            const int j = (i + k + kDirectionBins) % kDirectionBins;
            const double a = 2 * M_PI * (j + 0.5) / kDirectionBins;
            cx += h[size_t(j)] * std::cos(a), cy += h[size_t(j)] * std::sin(a);
        }
        double a = std::atan2(cy, cx) / 2;
        return a < 0 ? a + M_PI : a;
    };
    std::vector<double> out{centre(first)};
    int second = -1;
    for (int i = 0; i < kDirectionBins; ++i) {
        int d = std::abs(i - first);
        d = std::min(d, kDirectionBins - d);
        if (d >= kSecondPeakBins && (second < 0 || s[size_t(i)] > s[size_t(second)]))
            second = i;
    }
    if (second >= 0 && s[size_t(second)] >= kSecondPeakShare * s[size_t(first)])
        out.push_back(centre(second));
    return out;
}

} // namespace

std::vector<GreyRegion> find_grey_regions(const GreyView& g)
{
    std::vector<GreyRegion> regions;
    if (!g.pixels)
        return regions;
    if (g.width < 3 * kBlock || g.height < 3 * kBlock) {
        // A picture too thin for blocks and many times longer than wide is a slice cut along
        // a linear symbol (a scan line): itself the region, its bars across its length. A small
        // picture of anything else is not that long.
        const bool across = g.width >= g.height;
        const int length = std::max(g.width, g.height), width = std::min(g.width, g.height);
        if (length >= kStripRatio * width && width >= kMinStripPixels) {
            GreyRegion r;
            r.x1 = g.width, r.y1 = g.height;
            r.blocks = 1;
            r.coherence = 1;
            r.directions = {across ? 0.0 : M_PI / 2};
            regions.push_back(std::move(r));
        }
        return regions;
    }
    const int bw = (g.width + kBlock - 1) / kBlock, bh = (g.height + kBlock - 1) / kBlock;
    const std::vector<Tensor> t = block_tensors(g, bw, bh);
    const size_t n = t.size();
    std::vector<float> mean(n);
    for (size_t i = 0; i < n; ++i)
        mean[i] = std::sqrt((t[i].xx + t[i].yy) / float(kBlock * kBlock / kRowStep));
    std::vector<float> sorted = mean;
    const size_t quiet = size_t(kQuietShare * double(n));
    std::nth_element(sorted.begin(), sorted.begin() + long(quiet), sorted.end());
    const double threshold = std::max(kMinGradient, std::min(kMaxThreshold, kNoiseFactor * sorted[quiet]));
    std::vector<uint8_t> busy(n);
    for (size_t i = 0; i < n; ++i)
        busy[i] = mean[i] > threshold;
    // Blocks one block apart belong together: the inside of a wide bar has no gradient.
    std::vector<uint8_t> grown(n);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            bool any = false;
            for (int j = std::max(0, by - 1); j <= std::min(bh - 1, by + 1) && !any; ++j)
                for (int i = std::max(0, bx - 1); i <= std::min(bw - 1, bx + 1) && !any; ++i)
                    any = busy[size_t(j) * size_t(bw) + size_t(i)];
            grown[size_t(by) * size_t(bw) + size_t(bx)] = any;
        }
    std::vector<int> label(n, -1), stack;
    for (size_t start = 0; start < n; ++start) {
        if (!grown[start] || label[start] >= 0)
            continue;
        GreyRegion r;
        int bx0 = bw, by0 = bh, bx1 = -1, by1 = -1;
        std::array<double, kDirectionBins> hist{};
        double coherent = 0, energy = 0, gradient = 0;
        stack.assign(1, int(start));
        label[start] = int(regions.size());
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int bx = i % bw, by = i / bw;
            if (busy[size_t(i)]) {
                const Tensor& b = t[size_t(i)];
                const double d = b.xx - b.yy, c = std::sqrt(d * d + 4.0 * b.xy * b.xy);
                double a = 0.5 * std::atan2(2.0 * b.xy, d);
                if (a < 0)
                    a += M_PI;
                hist[size_t(std::min(kDirectionBins - 1, int(a / M_PI * kDirectionBins)))] += c;
                coherent += c, energy += b.xx + b.yy, gradient += mean[size_t(i)];
                ++r.blocks;
                bx0 = std::min(bx0, bx), bx1 = std::max(bx1, bx), by0 = std::min(by0, by), by1 = std::max(by1, by);
            }
            for (int j = std::max(0, by - 1); j <= std::min(bh - 1, by + 1); ++j)
                for (int k = std::max(0, bx - 1); k <= std::min(bw - 1, bx + 1); ++k) {
                    const size_t m = size_t(j) * size_t(bw) + size_t(k);
                    if (grown[m] && label[m] < 0) {
                        label[m] = label[start];
                        stack.push_back(int(m));
                    }
                }
        }
        if (r.blocks < kMinBlocks) {
            regions.push_back(GreyRegion{}); // keeps the labels in step; dropped below
            continue;
        }
        r.x0 = bx0 * kBlock, r.y0 = by0 * kBlock;
        r.x1 = std::min(g.width, (bx1 + 1) * kBlock), r.y1 = std::min(g.height, (by1 + 1) * kBlock);
        r.coherence = energy > 0 ? coherent / energy : 0;
        r.contrast = gradient / r.blocks;
        r.directions = peak_directions(hist);
        regions.push_back(std::move(r));
    }
    regions.erase(std::remove_if(regions.begin(), regions.end(), [](const GreyRegion& r) { return r.blocks == 0; }),
                  regions.end());
    std::stable_sort(regions.begin(), regions.end(),
                     [](const GreyRegion& a, const GreyRegion& b) { return a.blocks > b.blocks; });
    if (regions.size() > size_t(kMaxRegions))
        regions.resize(size_t(kMaxRegions));
    return regions;
}

} // namespace qbc
