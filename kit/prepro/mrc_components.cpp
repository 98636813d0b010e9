#include "mrc_components.h"

#include "bits.h"
#include "components.h"
#include "prepro.h"

#include <algorithm>
#include <array>

namespace prepro {

namespace {

constexpr int kRing = 2;              // the background ring lies two pixels around a border pixel
constexpr int kWhiteMean = 255, kPaintedWhite = 254;
constexpr double kMaskScale = 1000;
constexpr int kFewInterior = 5;
constexpr double kFewInteriorWeight = 0.5, kNoInteriorWeight = 0.25;

class Analysis {
public:
    Analysis(Bits& image, const AnalysisInput& in) : a_(image), in_(in)
    {
        limit_ = in.size_limit ? in.size_limit : std::max(image.height, image.width);
    }

    void run()
    {
        ComponentTracker tracker;
        tracker.scan(a_.data.data(), a_.bpl, 0, a_.width, 0, a_.height, 0, [&](TrackedComponent& c, bool finished) {
            if (finished && accepted(c))
                accept(c);
            return finished;
        });
    }

private:
    bool covers_seed(const TrackedComponent& c) const
    {
        for (const TrackedRun& r : c.runs)
            if (count_black(in_.seeds->row(r.y), r.x0, r.x1))
                return true;
        return false;
    }

    int grey(int x, int y) const { return in_.grey[size_t(y) * size_t(a_.width) + size_t(x)]; }

    // A pixel with a white 8-neighbour inside the image (outside counts black).
    bool border(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if ((dx || dy) && xx >= 0 && xx < a_.width && yy >= 0 && yy < a_.height && !pixel(a_.row(yy), xx))
                    return true;
            }
        return false;
    }

    // Mean grey of the ring pixels two away from (x, y) that are white in the dilated image.
    bool background_sample(int x, int y, int* sample) const
    {
        const int r0 = std::max(y - kRing, 0), r1 = std::min(y + kRing, a_.height - 1);
        const int c0 = std::max(x - kRing, 0), c1 = std::min(x + kRing, a_.width - 1);
        int64_t sum = 0, n = 0;
        auto take = [&](int xx, int yy) {
            if (!pixel(in_.dilated->row(yy), xx))
                sum += grey(xx, yy), ++n;
        };
        for (int xx = c0; xx <= c1; ++xx) {
            take(xx, r0);
            if (r1 != r0)
                take(xx, r1);
        }
        for (int yy = r0 + 1; yy < r1; ++yy) {
            take(c0, yy);
            if (c1 != c0)
                take(c1, yy);
        }
        if (!n)
            return false;
        *sample = int(sum / n);
        return true;
    }

    // Integer mean of the neighbours (dx, dy) of (x, y) that lie inside the image.
    bool neighbour_mean(int x, int y, const std::array<std::array<int, 2>, 3>& offsets, int* mean) const
    {
        int sum = 0, n = 0;
        for (const auto& o : offsets) {
            const int xx = x + o[0], yy = y + o[1];
            if (xx >= 0 && xx < a_.width && yy >= 0 && yy < a_.height)
                sum += grey(xx, yy), ++n;
        }
        if (!n)
            return false;
        *mean = sum / n;
        return true;
    }

    bool accepted(const TrackedComponent& c) const
    {
        const int w = c.x1 - c.x0, h = c.y1 - c.y0;
        if ((h >= limit_ && w >= limit_) || c.pixels <= in_.min_pixels)
            return false;
        if (in_.seeds && covers_seed(c))
            return false;
        if (in_.min_contrast == 0 || !in_.grey ||
            (in_.factor_background == 0 && in_.factor_foreground == 0 && in_.factor_mask == 0))
            return true;
        return text_test(c);
    }

    bool text_test(const TrackedComponent& c) const
    {
        // First pass: mean grey, interior mean, mean background sample.
        int64_t total = 0, interior_sum = 0, z_sum = 0, k = 0, l = 0;
        for (const TrackedRun& r : c.runs)
            for (int x = r.x0; x < r.x1; ++x) {
                const int v = grey(x, r.y);
                total += v;
                int s = 0;
                if (border(x, r.y)) {
                    if (background_sample(x, r.y, &s))
                        ++k, z_sum += s;
                } else {
                    ++l, interior_sum += v;
                }
            }
        const int64_t n = c.pixels;
        const int64_t m = total / n, mi = l ? interior_sum / l : 0, z = k ? z_sum / k : 0;
        if (z - m < in_.min_contrast)
            return false;
        // Second pass: background spread, interior spread, edge energy.
        static constexpr std::array<std::array<int, 2>, 3> kBefore = {{{-1, 0}, {0, -1}, {-1, -1}}};
        static constexpr std::array<std::array<int, 2>, 3> kAfter = {{{1, 0}, {0, 1}, {1, 1}}};
        double tb = 0, vi = 0, energy = 0, va = 0;
        for (const TrackedRun& r : c.runs)
            for (int x = r.x0; x < r.x1; ++x) {
                const int v = grey(x, r.y);
                int s = 0;
                if (border(x, r.y)) {
                    if (background_sample(x, r.y, &s))
                        tb += double(s - z) * double(s - z);
                } else {
                    vi += double(v - mi) * double(v - mi);
                }
                int u = 0;
                if (neighbour_mean(x, r.y, kBefore, &u))
                    energy += double(u - v) * double(u - v);
                if (neighbour_mean(x, r.y, kAfter, &u))
                    energy += double(u - v) * double(u - v);
                va += double(v - m) * double(v - m);
            }
        const double inner = l == 0 ? va * kNoInteriorWeight
                             : l < kFewInterior ? vi * kFewInteriorWeight
                                                : vi * double(n) / double(l);
        const double background = tb * double(n) / double(k);
        return double(in_.factor_photo) * energy >= kMaskScale * double(in_.factor_mask) * double(k) +
                                                        double(in_.factor_foreground) * inner +
                                                        double(in_.factor_background) * background;
    }

    void accept(const TrackedComponent& c)
    {
        if (in_.paint)
            paint(c);
        for (const TrackedRun& r : c.runs)
            fill_span(a_.row(r.y), r.x0, r.x1, false);
    }

    void paint(const TrackedComponent& c)
    {
        const int ch = in_.channels;
        int64_t sum[3] = {0, 0, 0};
        for (const TrackedRun& r : c.runs)
            for (int x = r.x0; x < r.x1; ++x)
                for (int k = 0; k < ch; ++k)
                    sum[k] += in_.page[(size_t(r.y) * size_t(a_.width) + size_t(x)) * size_t(ch) + size_t(k)];
        uint8_t colour[3];
        bool all_white = true;
        for (int k = 0; k < ch; ++k) {
            colour[k] = uint8_t(sum[k] / c.pixels);
            all_white = all_white && colour[k] == kWhiteMean;
        }
        if (all_white) // never a hole for the later hole filling
            for (int k = 0; k < ch; ++k)
                colour[k] = kPaintedWhite;
        for (const TrackedRun& r : c.runs) {
            const int64_t py = int64_t(r.y) * in_.paint_height / a_.height;
            for (int x = r.x0; x < r.x1; ++x) {
                const int64_t px = int64_t(x) * in_.paint_width / a_.width;
                std::copy(colour, colour + ch, in_.paint + (py * in_.paint_width + px) * ch);
            }
        }
    }

    Bits& a_;
    const AnalysisInput& in_;
    int limit_ = 0;
};

} // namespace

int mrc_analyse(Bits& image, const AnalysisInput& in)
{
    try {
        Analysis(image, in).run();
        return 0;
    } catch (const std::bad_alloc&) {
        no_memory(in.error, kNoMemoryNumber);
        return -1;
    }
}

} // namespace prepro
