// Skew correction of grey and colour pages in place by one-dimensional shears with linear
// interpolation: a horizontal and a vertical shear for small skews, horizontal, vertical and
// horizontal again (each by half the angle's tangent) for larger ones. Uncovered pixels take a
// background colour.
#include "prepro.h"
#include "quneprepro.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace prepro {

namespace {

constexpr int kLargestSkew = 96;
constexpr int kTwoShearLimit = 25; // above it, three shears
constexpr int kProgressSteps = 4;
// Interpolation fractions: 256ths of a pixel (32nds for 16-bit pixels of three 5-bit channels).
constexpr int kFraction = 256, kFraction16 = 32;
// For 1- and 3-byte pixels, fractions from 113 to 127 are taken as 112.
constexpr int kFractionGapLow = 113, kFractionGapHigh = 127, kFractionGapTo = 112;

struct Plan {
    bool three = false;
    double k = 0, m = 0;
    int64_t width = 0, height = 0, w1 = 0, h1 = 0, w2 = 0;
};

int64_t growth(int64_t lines, double f) { return std::llabs(int64_t(std::floor((double(lines) - 0.5) * f))); }

Plan plan(int s, int height, int width)
{
    Plan p;
    const double a = std::atan2(double(s), double(kSkewDenominator));
    p.three = std::abs(s) > kTwoShearLimit;
    p.k = p.three ? -std::tan(a / 2) : -std::tan(a);
    p.m = std::sin(a);
    p.width = width, p.height = height;
    p.w1 = width + growth(height, p.k);
    p.h1 = height + growth(p.w1, p.m);
    p.w2 = p.three ? p.w1 + growth(p.h1, p.k) : p.w1;
    return p;
}

bool skew_of(int numerator, int denominator, int* s)
{
    if (denominator <= 0)
        return false;
    const int64_t v = int64_t(numerator) * kSkewDenominator / denominator;
    if (v < -kLargestSkew || v > kLargestSkew)
        return false;
    *s = int(v);
    return true;
}

// One pixel of `bpp` bytes; 16-bit pixels hold three 5-bit channels, high byte first.
struct Pixel {
    std::array<int, 4> c{};
};

Pixel load(const uint8_t* p, int bpp)
{
    Pixel v;
    if (bpp == 2) {
        const int w = (p[0] << 8) | p[1];
        v.c = {(w >> 10) & 31, (w >> 5) & 31, w & 31, 0};
    } else {
        for (int i = 0; i < bpp; ++i)
            v.c[size_t(i)] = p[i];
    }
    return v;
}

void store(uint8_t* p, const Pixel& v, int bpp)
{
    if (bpp == 2) {
        const int w = (v.c[0] << 10) | (v.c[1] << 5) | v.c[2]; // bit 15 clear
        p[0] = uint8_t(w >> 8), p[1] = uint8_t(w);
    } else {
        for (int i = 0; i < bpp; ++i)
            p[i] = uint8_t(v.c[size_t(i)]);
    }
}

// Shears one line of n pixels (line index j of `lines`, factor f) from `in` into `out`, which holds
// n + growth pixels.
// Where line j of `lines` starts once sheared by f, and its interpolation fraction.
struct LinePlace {
    int64_t o;
    int q;
};

LinePlace place(int64_t j, int64_t lines, double f, int bpp)
{
    const double position = (double(j) + 0.5) * f;
    const double floor_position = std::floor(position);
    const int64_t o = int64_t(floor_position) + (f < 0 ? growth(lines, f) : 0);
    const int scale = bpp == 2 ? kFraction16 : kFraction;
    int q = int((position - floor_position) * scale);
    if ((bpp == 1 || bpp == 3) && q >= kFractionGapLow && q <= kFractionGapHigh)
        q = kFractionGapTo;
    // A line that would start before 0 starts at 0, with no half-blended pixel on its left.
    return {std::max<int64_t>(o, 0), q};
}

void shear_line(const uint8_t* in, int64_t n, int64_t j, int64_t lines, double f, int bpp, const uint8_t* background,
                uint8_t* out)
{
    const int64_t g = growth(lines, f), length = n + g;
    const LinePlace at = place(j, lines, f, bpp);
    const int64_t o = at.o;
    const int q = at.q, scale = bpp == 2 ? kFraction16 : kFraction;
    const bool half_edges = bpp != 2;
    const Pixel bg = load(background, bpp);
    auto put = [&](int64_t at, const Pixel& v) {
        if (at >= 0 && at < length)
            store(out + at * bpp, v, bpp);
    };
    auto half = [&](const Pixel& d) {
        Pixel v;
        for (size_t c = 0; c < 4; ++c)
            v.c[c] = (bg.c[c] + d.c[c]) >> 1;
        return v;
    };
    for (int64_t i = 0; i < length; ++i)
        store(out + i * bpp, bg, bpp);
    if (n <= 0)
        return;
    Pixel prev = load(in, bpp);
    if (o >= 1 && half_edges)
        put(o - 1, half(prev));
    put(o, prev);
    for (int64_t i = 1; i < n; ++i) {
        const Pixel d = load(in + i * bpp, bpp);
        Pixel v;
        for (size_t c = 0; c < 4; ++c)
            v.c[c] = d.c[c] - (q * d.c[c]) / scale + (q * prev.c[c]) / scale;
        put(o + i, v);
        prev = d;
    }
    if (half_edges)
        put(o + n, half(prev));
}

// shear_line for pixels of 1, 3 or 4 bytes, a byte at a time (a division by 256 is a shift here).
template <int bpp>
void shear_byte_line(const uint8_t* in, int64_t n, LinePlace at, int64_t length, const uint8_t* bg, uint8_t* out)
{
    for (int64_t t = 0; t < length; ++t)
        std::memcpy(out + t * bpp, bg, size_t(bpp));
    if (n <= 0)
        return;
    const int64_t o = at.o;
    const int q = at.q;
    if (o >= 1)
        for (int c = 0; c < bpp; ++c)
            out[(o - 1) * bpp + c] = uint8_t((bg[c] + in[c]) >> 1);
    uint8_t* dst = out + o * bpp;
    std::memcpy(dst, in, size_t(bpp));
    for (int64_t b = bpp; b < n * bpp; ++b)
        dst[b] = uint8_t(in[b] - ((q * in[b]) >> 8) + ((q * in[b - bpp]) >> 8));
    if (o + n < length)
        for (int c = 0; c < bpp; ++c)
            out[(o + n) * bpp + c] = uint8_t((bg[c] + in[(n - 1) * bpp + c]) >> 1);
}

class Buffer {
public:
    Buffer(uint8_t* pixels, int64_t rows, int64_t cols, int bpp)
        : pixels_(pixels), rows_(rows), stride_(cols * bpp), bpp_(bpp)
    {
    }
    uint8_t* row(int64_t y) const { return pixels_ + y * stride_; }

    // Rows of `width` pixels moved, last row first, from their packed places to the buffer's stride;
    // everything else cleared.
    void relay(int64_t height, int64_t width) const
    {
        const int64_t packed = width * bpp_;
        for (int64_t y = height - 1; y >= 0; --y) {
            std::memmove(row(y), pixels_ + y * packed, size_t(packed));
            std::memset(row(y) + packed, 0, size_t(stride_ - packed));
        }
        for (int64_t y = height; y < rows_; ++y)
            std::memset(row(y), 0, size_t(stride_));
    }

    void shear_rows(int64_t rows, int64_t n, double f, const uint8_t* background) const
    {
        std::vector<uint8_t> line(size_t(n * bpp_));
        const int64_t out = n + growth(rows, f);
        std::vector<uint8_t> sheared(size_t(out * bpp_));
        for (int64_t y = 0; y < rows; ++y) {
            if (!line.empty()) // a page without columns still grows its rows of background
                std::memcpy(line.data(), row(y), line.size());
            const LinePlace at = place(y, rows, f, bpp_);
            switch (bpp_) {
            case 1: shear_byte_line<1>(line.data(), n, at, out, background, sheared.data()); break;
            case 3: shear_byte_line<3>(line.data(), n, at, out, background, sheared.data()); break;
            case 4: shear_byte_line<4>(line.data(), n, at, out, background, sheared.data()); break;
            default: shear_line(line.data(), n, y, rows, f, bpp_, background, sheared.data()); break;
            }
            if (!sheared.empty())
                std::memcpy(row(y), sheared.data(), sheared.size());
        }
    }

    // The vertical shear of byte pixels row by row, from the last output row up: output row r reads
    // only input rows at or above it, so the buffer is rewritten in place.
    template <int bpp_>
    void shear_columns_by_rows(int64_t cols, int64_t n, double f, const uint8_t* bg) const
    {
        const int64_t length = n + growth(cols, f);
        std::vector<LinePlace> places(static_cast<size_t>(cols));
        for (int64_t x = 0; x < cols; ++x)
            places[size_t(x)] = place(x, cols, f, bpp_);
        for (int64_t r = length - 1; r >= 0; --r) {
            uint8_t* out = row(r);
            for (int64_t x = 0; x < cols; ++x) {
                const int64_t i = r - places[size_t(x)].o, at = x * bpp_;
                uint8_t* px = out + at;
                if (i >= 1 && i < n) {
                    const int q = places[size_t(x)].q;
                    const uint8_t *d = row(i) + at, *before = row(i - 1) + at;
                    for (int c = 0; c < bpp_; ++c)
                        px[c] = uint8_t(d[c] - ((q * d[c]) >> 8) + ((q * before[c]) >> 8));
                } else if (i == 0 && n > 0) {
                    if (r != 0)
                        std::memcpy(px, row(0) + at, size_t(bpp_));
                } else if ((i == -1 || i == n) && n > 0) {
                    const uint8_t* d = row(i == -1 ? 0 : n - 1) + at;
                    for (int c = 0; c < bpp_; ++c)
                        px[c] = uint8_t((bg[c] + d[c]) >> 1);
                } else {
                    std::memcpy(px, bg, size_t(bpp_));
                }
            }
        }
    }

    void shear_columns(int64_t cols, int64_t n, double f, const uint8_t* background) const
    {
        switch (bpp_) {
        case 1: return shear_columns_by_rows<1>(cols, n, f, background);
        case 3: return shear_columns_by_rows<3>(cols, n, f, background);
        case 4: return shear_columns_by_rows<4>(cols, n, f, background);
        default: break;
        }
        std::vector<uint8_t> line(size_t(n * bpp_));
        const int64_t out = n + growth(cols, f);
        std::vector<uint8_t> sheared(size_t(out * bpp_));
        for (int64_t x = 0; x < cols; ++x) {
            for (int64_t y = 0; y < n; ++y)
                std::memcpy(line.data() + y * bpp_, row(y) + x * bpp_, size_t(bpp_));
            shear_line(line.data(), n, x, cols, f, bpp_, background, sheared.data());
            for (int64_t y = 0; y < out; ++y)
                std::memcpy(row(y) + x * bpp_, sheared.data() + y * bpp_, size_t(bpp_));
        }
    }

private:
    uint8_t* pixels_;
    int64_t rows_, stride_;
    int bpp_;
};

int correct(int numerator, int denominator, int bpp, uint8_t* buffer, int height, int width, const uint8_t* background,
            int buffer_height, int buffer_width, prepro_progress progress)
{
    if (!buffer || !background || height < 0 || width < 0 || buffer_height < 0 || buffer_width < 0 ||
        !pixels_fit(buffer_height, buffer_width, 4, int64_t(buffer_width) * 4))
        return kRefused;
    if (numerator == 0 && buffer_height == height && buffer_width == width) {
        if (progress)
            progress(0, kProgressSteps), progress(kProgressSteps, kProgressSteps);
        return kDone;
    }
    int s = 0;
    if (!skew_of(numerator, denominator, &s))
        return kRefused;
    const Plan p = plan(s, height, width);
    if (p.h1 > buffer_height || p.w2 > buffer_width || bpp < 1 || bpp > 4)
        return kRefused;
    const Buffer b(buffer, buffer_height, buffer_width, bpp);
    auto report = [&](int step) {
        if (progress)
            progress(step, kProgressSteps);
    };
    report(0);
    b.relay(height, width);
    report(1);
    b.shear_rows(height, width, p.k, background);
    report(2);
    b.shear_columns(p.w1, height, p.m, background);
    report(3);
    if (p.three)
        b.shear_rows(p.h1, p.w1, p.k, background);
    report(4);
    return kDone;
}

} // namespace

} // namespace prepro

using namespace prepro;

QUNE_EXPORT int skrotdim(int numerator, int denominator, int height, int width, int* new_height, int* new_width)
{
    if (!new_height || !new_width)
        return kRefused;
    if (numerator == 0) {
        *new_height = height, *new_width = width;
        return kDone;
    }
    *new_height = 0, *new_width = 0;
    int s = 0;
    if (!skew_of(numerator, denominator, &s) || height < 0 || width < 0 || height > kMaxSide || width > kMaxSide)
        return kRefused;
    const Plan p = plan(s, height, width);
    *new_height = int(p.h1), *new_width = int(p.w2);
    return kDone;
}

QUNE_EXPORT int skrotimg_bg_mem(int numerator, int denominator, int bpp, uint8_t* buffer, int height, int width,
                                const uint8_t* background, int buffer_height, int buffer_width, prepro_progress progress)
{
    return guarded(kRefused, [&] {
        return correct(numerator, denominator, bpp, buffer, height, width, background, buffer_height, buffer_width,
                       progress);
    });
}

QUNE_EXPORT int skrotimg_mem(int numerator, int denominator, int bpp, uint8_t* buffer, int height, int width,
                             int buffer_height, int buffer_width, prepro_progress progress)
{
    static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
    return skrotimg_bg_mem(numerator, denominator, bpp, buffer, height, width, kWhite, buffer_height, buffer_width,
                           progress);
}
