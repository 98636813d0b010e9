// The pixel loops under the corner search (the box mean of the adaptive binarization, Otsu's
// threshold and its packed bits, the eight-neighbour dilation) against the straightforward loops
// they replace, byte for byte: on sizes around the byte and vector blocks, windows from one pixel
// to larger than the picture, white, black and random content, by the widest path the processor
// has and by the narrow one.
#include "binarization/binarization.h"
#include "binarization/morphology.h"
#include "binarization/pixel_tools.h"
#include "boundary/blob_boundaries.h"
#include "components/connected_components.h"
#include "corners/filters.h"
#include "geometry/rounding.h"
#include "image/wide_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using common::BasicImage;

BasicImage grey_picture(int w, int h, std::mt19937& rng, int fill)
{
    BasicImage g({w, h}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g.get_nth_line(y)[x] = uint8_t(fill >= 0 ? fill : int(rng() % 256));
    return g;
}

// The box mean as first written: mirrored borders (edge not repeated), one division a pixel.
std::vector<uint8_t> reference_box_mean(const BasicImage& g, int kx, int ky)
{
    const int w = g.width(), h = g.height(), hx = kx / 2, hy = ky / 2;
    auto mirror = [](int i, int n) {
        if (n == 1)
            return 0;
        const int period = 2 * (n - 1);
        i = ((i % period) + period) % period;
        return i < n ? i : period - i;
    };
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    const uint32_t n = uint32_t(kx) * uint32_t(ky);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t s = 0;
            for (int j = 0; j < ky; ++j)
                for (int i = 0; i < kx; ++i)
                    s += g.get_nth_line(mirror(y - hy + j, h))[mirror(x - hx + i, w)];
            out[size_t(y) * size_t(w) + size_t(x)] = uint8_t((n + 2 * s) / (2 * n));
        }
    return out;
}

template <class Check> void on_both_paths(Check check)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "widest path" : "narrow path");
        common::use_wide_paths(wide);
        check();
    }
    common::use_wide_paths(true);
}

TEST(CornerKernels, BoxMeanIsTheDividedSumOfTheMirroredWindow)
{
    struct Case {
        int w, h, kx, ky, fill; // fill -1: random
    };
    const Case cases[] = {
        {1, 1, 1, 1, -1},   {1, 5, 3, 3, -1},    {2, 3, 5, 5, -1},   {7, 5, 2, 4, -1},     {33, 17, 5, 5, -1},
        {33, 17, 7, 7, -1}, {40, 30, 77, 77, -1}, {90, 40, 77, 77, -1}, {90, 40, 77, 77, 255}, {9, 80, 77, 77, 0},
        {64, 9, 6, 3, -1},  {23, 61, 1, 9, -1},
        // Windows past the float division's limit take the integer one.
        {21, 13, 190, 190, -1}, {13, 21, 190, 190, 255},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        const BasicImage g = grey_picture(c.w, c.h, rng, c.fill);
        BasicImage mean;
        geometric::AverageFiltering::use_opencv_algorithm(g, mean, c.kx, c.ky);
        const std::vector<uint8_t> expected = reference_box_mean(g, c.kx, c.ky);
        ASSERT_EQ(mean.width(), c.w);
        ASSERT_EQ(mean.height(), c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(mean.get_nth_line(y)[x], expected[size_t(y) * size_t(c.w) + size_t(x)])
                    << c.w << "x" << c.h << " window " << c.kx << "x" << c.ky << " at " << x << "," << y;
    }
}

TEST(CornerKernels, OtsuBitsAreThePixelsAboveTheThresholdInsideTheFrame)
{
    on_both_paths([] {
        std::mt19937 rng(5);
        for (int w : {1, 2, 3, 8, 9, 15, 16, 17, 31, 32, 33, 34, 63, 64, 65, 100, 131})
            for (int fill : {-1, 0, 255}) {
                const int h = 6;
                const BasicImage g = grey_picture(w, h, rng, fill);
                unsigned char t = 0;
                geometric::OtsuBinarization::obtain_threshold(g, t);
                // The threshold maximises the between-class variance of the histogram.
                BasicImage binary;
                geometric::OtsuBinarization otsu(&g, &binary);
                otsu.despeckle = false;
                otsu.invert_output = false;
                ASSERT_TRUE(otsu.run_binarization());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const bool inside = x > 0 && x < w - 1 && y > 0 && y < h - 1;
                        const bool black = (binary.get_nth_line(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
                        ASSERT_EQ(black, inside && g.get_nth_line(y)[x] > t)
                            << "width " << w << " fill " << fill << " at " << x << "," << y;
                    }
                // Padding bits past the width stay white.
                for (int y = 0; y < h; ++y)
                    for (int x = w; x < binary.byte_width() * 8; ++x)
                        ASSERT_EQ(binary.get_nth_line(y)[x >> 3] & (0x80 >> (x & 7)), 0) << "padding " << x;
            }
    });
}

TEST(CornerKernels, OtsuThresholdSplitsTwoLevelsBetweenThem)
{
    struct Case {
        int dark, light;
    };
    for (const Case c : {Case{10, 200}, Case{0, 255}, Case{100, 101}}) {
        BasicImage g({40, 10}, common::IMAGE_TYPE_GREY, 300, 300);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x)
                g.get_nth_line(y)[x] = uint8_t(x < 15 ? c.dark : c.light);
        unsigned char t = 0;
        geometric::OtsuBinarization::obtain_threshold(g, t);
        EXPECT_GE(t, c.dark) << c.dark << "/" << c.light;
        EXPECT_LT(t, c.light) << c.dark << "/" << c.light;
    }
}

// The dilation as first written: every pixel takes its eight neighbours (not itself) into the
// bits already in the destination.
std::vector<uint8_t> reference_dilation(const std::vector<uint8_t>& src, const std::vector<uint8_t>& dst, int h,
                                        int bw)
{
    auto u8 = [](unsigned v) { return uint8_t(v & 0xFFu); };
    std::vector<uint8_t> out = dst;
    for (int y = 0; y < h; ++y) {
        const uint8_t* c = src.data() + ptrdiff_t(y) * bw;
        const uint8_t* u = y > 0 ? c - bw : nullptr;
        const uint8_t* d = y < h - 1 ? c + bw : nullptr;
        for (int j = 0; j < bw; ++j) {
            const unsigned left = j > 0 ? c[j - 1] : 0, right = j < bw - 1 ? c[j + 1] : 0;
            unsigned n = u8(unsigned(c[j]) << 1) | (unsigned(c[j]) >> 1) | u8(left << 7) | (right >> 7);
            for (const uint8_t* r : {u, d}) {
                if (!r)
                    continue;
                const unsigned rl = j > 0 ? r[j - 1] : 0, rr = j < bw - 1 ? r[j + 1] : 0;
                n |= unsigned(r[j]) | u8(unsigned(r[j]) << 1) | (unsigned(r[j]) >> 1) | u8(rl << 7) | (rr >> 7);
            }
            out[size_t(y) * size_t(bw) + size_t(j)] = uint8_t(out[size_t(y) * size_t(bw) + size_t(j)] | n);
        }
    }
    return out;
}

TEST(CornerKernels, DilationTakesTheEightNeighbours)
{
    std::mt19937 rng(7);
    for (int h : {1, 2, 3, 9})
        for (int bw : {1, 2, 3, 8, 17})
            for (int density : {2, 16, 255}) { // one pixel in density is black (255: nearly none)
                std::vector<uint8_t> src(size_t(h) * size_t(bw)), dst(src.size());
                for (auto& b : src) {
                    unsigned v = 0;
                    for (int k = 0; k < 8; ++k)
                        v = v << 1 | (rng() % unsigned(density) == 0);
                    b = uint8_t(v);
                }
                for (auto& b : dst)
                    b = uint8_t(rng() % 4 == 0 ? rng() : 0);
                const std::vector<uint8_t> expected = reference_dilation(src, dst, h, bw);
                std::vector<uint8_t> out = dst;
                geometric::GeoMorphological::dilate_xy(src.data(), out.data(), h, bw);
                ASSERT_EQ(out, expected) << h << " rows of " << bw << " bytes, density " << density;
            }
}

// Packed 1-bit rows as the morphology reads them (bit order from the image's tables).
struct Bits {
    int w, h, bw;
    std::vector<uint8_t> bytes;
    Bits(int width, int height)
        : w(width)
        , h(height)
        , bw((width + 31) / 32 * 4)
        , bytes(size_t(bw) * height, 0)
    {
    }
    bool at(int x, int y) const
    {
        return bytes[size_t(y) * bw + (x >> 3)] & common::one_at_nth_position_in_byte[x & 7];
    }
    void set(int x, int y) { bytes[size_t(y) * bw + (x >> 3)] |= common::one_at_nth_position_in_byte[x & 7]; }
    Bits transposed() const
    {
        Bits t(h, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y))
                    t.set(y, x);
        return t;
    }
};

// Opening, erosion and dilation along columns are the ones along rows of the transposed picture,
// on a part of the picture (columns and rows inside it) as on the whole.
TEST(Morphology, ColumnRunsMatchRowRunsOfTheTransposedPicture)
{
    using M = geometric::GeoMorphological;
    using Op = void (*)(int, unsigned char*, int, int, int, int, int);
    struct Case {
        const char* name;
        Op along_rows, along_columns;
    } cases[] = {
        { "open", M::open_x, M::open_y },
        { "erode", M::erode_x, M::erode_y },
        { "dilate", M::dilate_x, M::dilate_y },
    };
    std::mt19937 rng(5);
    for (const Case& c : cases)
        for (int density : { 2, 3, 8 })
            for (int length : { 0, 1, 2, 3, 5 })
                for (bool part : { false, true }) {
                    const int w = 29, h = 37;
                    Bits picture(w, h);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            if (rng() % unsigned(density) == 0)
                                picture.set(x, y);
                    // Columns [c0, c1) and rows [r0, r1) of the picture.
                    const int c0 = part ? 3 : 0, c1 = part ? w - 4 : w, r0 = part ? 2 : 0, r1 = part ? h - 5 : h;
                    Bits columns = picture;
                    c.along_columns(length, columns.bytes.data(), columns.bw, c0, c1, r0, r1);
                    Bits rows = picture.transposed();
                    c.along_rows(length, rows.bytes.data(), rows.bw, r0, r1, c0, c1);
                    const Bits expected = rows.transposed();
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(columns.at(x, y), expected.at(x, y))
                                << c.name << " length " << length << " density " << density << (part ? " part" : "")
                                << " at " << x << "," << y;
                }
}

} // namespace

namespace {

// The banded Sauvola decided pixel by pixel from integral tables of the whole picture: bands of
// clipped windows at the top and bottom, bands of half-open windows at the left and right, whole
// windows (with the direct root) in the middle.
std::vector<uint8_t> reference_sauvola(const geometric::SauvolaImpQuick& quick, const std::vector<uint8_t>& grey,
                                       int w, int h, int W, bool wide, float k, int dark, int bright)
{
    const int hw = W / 2, B = wide ? 2 * W : W / 2, stride = (w + 31) / 32 * 4;
    std::vector<uint64_t> sum(size_t(w) * h), square(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint64_t g = grey[size_t(y) * w + x];
            const auto at = [&](const std::vector<uint64_t>& t, int yy, int xx) {
                return yy < 0 || xx < 0 ? uint64_t(0) : t[size_t(yy) * w + xx];
            };
            sum[size_t(y) * w + x] = g + at(sum, y - 1, x) + at(sum, y, x - 1) - at(sum, y - 1, x - 1);
            square[size_t(y) * w + x] = g * g + at(square, y - 1, x) + at(square, y, x - 1) - at(square, y - 1, x - 1);
        }
    const auto box = [&](const std::vector<uint64_t>& t, int r0, int r1, int c0, int c1) {
        const auto at = [&](int yy, int xx) { return yy < 0 || xx < 0 ? uint64_t(0) : t[size_t(yy) * w + xx]; };
        return at(r1, c1) - at(r0, c1) - at(r1, c0) + at(r0, c0);
    };
    std::vector<uint8_t> out(size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r0, r1, c0, c1;
            uint64_t area;
            bool direct = false;
            if (y < B || y > h - B - 2) {
                r0 = std::max(y - hw, 0), r1 = std::min(y + hw, h - 1);
                c0 = std::max(x - hw, 0), c1 = std::min(x + hw, w - 1);
                area = uint64_t(r1 - r0) * uint64_t(c1 - c0);
            } else if (x >= B && x <= w - B - 1 && x - hw + W <= w - 1) {
                r0 = y - hw, r1 = y - hw + W, c0 = x - hw, c1 = x - hw + W;
                area = uint64_t(W) * W;
                direct = true;
            } else if (x < B) {
                r0 = y - hw, r1 = y + hw, c0 = 0, c1 = hw + x;
                area = uint64_t(hw + x) * uint64_t(2 * hw);
            } else {
                r0 = y - hw, r1 = y + hw, c0 = x - 1, c1 = w - 1;
                area = uint64_t(w - x) * uint64_t(2 * hw);
            }
            const int p = grey[size_t(y) * w + x];
            bool black = p < dark;
            if (!black && p <= bright) {
                const float m = float(box(sum, r0, r1, c0, c1)) / float(area);
                const float v = float(box(square, r0, r1, c0, c1)) / float(area) - m * m;
                const float dev = direct ? std::sqrt(std::fabs(v)) : quick.table_deviation(v);
                black = p <= int(m * (dev * (0.0078125f * k) + (1.0f - k)));
            }
            if (black)
                out[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return out;
}

} // namespace

TEST(SauvolaKernels, BandedSauvolaAsThePixelByPixelDecision)
{
    std::mt19937 rng(1228);
    geometric::SauvolaImpQuick quick(nullptr, nullptr);
    for (int round = 0; round < 300; ++round) {
        // Every tenth window is large: the integral rows in 64 bits past 104 pixels, in 32 under it.
        const int W = round % 10 == 9 ? 90 + int(rng() % 40) : 2 + int(rng() % 30);
        const int w = 2 * W + int(rng() % 120), h = 2 * W + int(rng() % 120);
        const bool wide = rng() % 2 == 0 && 8 * W <= std::min(w, h);
        const float k = 0.05f * float(rng() % 12);
        const int dark = int(rng() % 80), bright = 150 + int(rng() % 106);
        // Paper with ink strokes and noise, so that windows hold both and pixels pass both limits.
        std::vector<uint8_t> grey(size_t(w) * h);
        const int paper = 170 + int(rng() % 86), ink = int(rng() % 120);
        for (auto& g : grey)
            g = uint8_t(std::clamp((rng() % 7 == 0 ? ink : paper) + int(rng() % 41) - 20, 0, 255));
        // Every other picture has a page's margins: blank paper over the bands, whose windows
        // (and integral rows) are not needed until the ink.
        if (round % 2 == 1 && bright < 255) {
            const int top = int(rng() % unsigned(h)), left = int(rng() % unsigned(w));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (y < top || x < left || x >= w - left / 2)
                        grey[size_t(y) * w + x] = 255;
        }
        const int stride = (w + 31) / 32 * 4;
        std::vector<uint8_t> out(size_t(stride) * h, 0);
        quick.sauvola(grey.data(), out.data(), w, h, W, wide, k, uint8_t(dark), uint8_t(bright));
        ASSERT_EQ(out, reference_sauvola(quick, grey, w, h, W, wide, k, dark, bright))
            << "round " << round << ": " << w << "x" << h << " window " << W << (wide ? " wide" : "");
    }
}

// The smoothing before the Sauvola cut: each inner pixel the weighted mean of its 3 x 3
// neighbourhood (the rows above already smoothed at the edges, the unsmoothed ones inside),
// divided at every pixel; the edges as the smoothing states them. Weights in and out of the
// quotient table's reach.
TEST(SauvolaKernels, SmoothingAsThePixelByPixelMeans)
{
    std::mt19937 rng(77);
    geometric::SauvolaImpQuick quick(nullptr, nullptr);
    int round = 0;
    for (const int c : {0, 2, 5, 64, 65, 300})
        for (const auto& [w, h] : {std::pair{2, 2}, {3, 7}, {57, 31}, {128, 9}, {200, 40}}) {
            // Noise everywhere, or (every other picture) paper of one grey with specks and
            // strokes of ink at random.
            const bool paper = round++ % 2 == 1;
            std::vector<uint8_t> grey(size_t(w) * h, uint8_t(rng()));
            for (size_t i = 0; i < grey.size(); i += paper ? 1 + rng() % 60 : 1)
                for (size_t k = i, end = std::min(grey.size(), i + (paper ? 1 + rng() % 8 : 1)); k < end; ++k)
                    grey[k] = uint8_t(rng());
            std::vector<uint8_t> expected = grey;
            {
                const std::vector<uint8_t> o = grey;
                uint8_t* r = expected.data();
                const auto at = [&](int x, int y) { return int(o[size_t(y) * w + x]); };
                r[0] = uint8_t((3 * at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 6);
                for (int x = 1; x <= w - 2; ++x)
                    r[x] = uint8_t((at(x - 1, 0) + at(x, 0) + at(x + 1, 0) + at(x - 1, 1) + at(x, 1) + at(x + 1, 1) +
                                    4 * at(x, 0)) / 10);
                r[w - 1] = uint8_t((3 * at(w - 1, 0) + r[w - 2] + at(w - 1, 1) + at(w - 2, 1)) / 6);
                for (int y = 1; y <= h - 2; ++y) {
                    uint8_t* row = r + size_t(y) * w;
                    const uint8_t* up = r + size_t(y - 1) * w;
                    row[0] = uint8_t((5 * at(0, y) + up[0] + up[1] + at(1, y) + at(0, y + 1) + at(1, y + 1)) / 10);
                    for (int x = 1; x <= w - 2; ++x) {
                        int s = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                s += at(x + dx, y + dy);
                        row[x] = uint8_t((s + c * at(x, y)) / (9 + c));
                    }
                    row[w - 1] = uint8_t((5 * at(w - 1, y) + up[w - 1] + up[w - 2] + row[w - 2] + at(w - 1, y + 1) +
                                          at(w - 2, y + 1)) / 10);
                }
            }
            quick.smoothing(grey.data(), w, h, c);
            EXPECT_EQ(grey, expected) << w << " x " << h << " weight " << c << (paper ? " on paper" : "");
        }
}

// The working picture of a large photo: each n x n block's mean, truncated, the columns and rows
// left over at the right and bottom dropped; white, black and random blocks, halved rows as wide as
// a 1080p photo's and around the wide path's 64 columns, on both paths.
TEST(CornerKernels, BlockMeanDownSamplingIsEachBlocksTruncatedMean)
{
    struct Case {
        int w, h, n, fill;
    };
    const Case cases[] = {{8, 6, 2, -1},    {9, 7, 2, -1},    {3840, 6, 3, -1}, {100, 31, 3, 255}, {101, 32, 3, -1},
                          {65, 17, 4, -1},  {64, 19, 5, 0},   {3, 3, 3, -1},    {1080, 5, 2, -1},  {129, 8, 2, -1},
                          {191, 3, 2, 255}, {128, 4, 2, 0}};
    std::mt19937 rng(17);
    on_both_paths([&] {
        for (const Case& c : cases) {
            const BasicImage g = grey_picture(c.w, c.h, rng, c.fill);
            BasicImage reduced;
            geometric::ImageIntegerDownSampling::DownSamplingCombined(g, reduced, c.n);
            ASSERT_EQ(reduced.width(), c.w / c.n);
            ASSERT_EQ(reduced.height(), c.h / c.n);
            for (int y = 0; y < c.h / c.n; ++y)
                for (int x = 0; x < c.w / c.n; ++x) {
                    int sum = 0;
                    for (int j = 0; j < c.n; ++j)
                        for (int i = 0; i < c.n; ++i)
                            sum += g.get_nth_line(y * c.n + j)[x * c.n + i];
                    ASSERT_EQ(reduced.get_nth_line(y)[x], sum / (c.n * c.n))
                        << c.w << "x" << c.h << " by " << c.n << " at " << x << "," << y;
                }
        }
    });
}

// The weighted 3 x 3 mean (the centre weighed w8, its eight neighbours one each) is the window's
// sum over its weight truncated, the border kept: on noise, white and black, widths around the
// sixteen pixels taken at once, the weights the edge detection uses and others, on both paths.
TEST(CornerKernels, WeightedThreeByThreeMeanIsTheTruncatedWindowSum)
{
    std::mt19937 rng(29);
    on_both_paths([&] {
        for (int w : {3, 16, 17, 18, 19, 33, 34, 35, 64, 540})
            for (int w8 : {0, 1, 4, 7, 100, 248})
                for (int fill : {-1, 0, 255}) {
                    const int h = 5;
                    const BasicImage g = grey_picture(w, h, rng, fill);
                    BasicImage out;
                    geometric::WeightedFiltering::perform_filtering_3_by_3(g, out, w8);
                    ASSERT_EQ(out.width(), w);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            int want = g.get_nth_line(y)[x];
                            if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                                int sum = (w8 - 1) * want;
                                for (int dy = -1; dy <= 1; ++dy)
                                    for (int dx = -1; dx <= 1; ++dx)
                                        sum += g.get_nth_line(y + dy)[x + dx];
                                want = sum / (w8 + 8);
                            }
                            ASSERT_EQ(out.get_nth_line(y)[x], want)
                                << w << " wide, weight " << w8 << ", fill " << fill << " at " << x << "," << y;
                        }
                }
    });
}

// Canny's edges, its non-maximum suppression eight pixels at a time or one by one, are the same
// bytes: on noise (every gradient direction and its ties), on soft shapes, at thresholds from
// the faint edge step's lowest to the outline step's, on widths around the blocks.
TEST(CornerKernels, CannyEdgesAreTheSameOnBothPaths)
{
    struct Case {
        int w, h, low, high;
        bool smooth;
    };
    const Case cases[] = {{960, 540, 1, 2, false}, {960, 540, 3, 6, true},  {97, 61, 0, 1, false},
                          {33, 17, 12, 24, true},  {17, 9, 2, 5, false},    {540, 96, 30, 60, true},
                          {8, 8, 1, 3, false},     {200, 150, 255, 300, false}};
    std::mt19937 rng(23);
    for (const Case& c : cases) {
        BasicImage g = grey_picture(c.w, c.h, rng, -1);
        if (c.smooth) {
            BasicImage soft;
            geometric::AverageFiltering::use_opencv_algorithm(g, soft, 5, 5);
            g = std::move(soft);
        }
        std::vector<std::vector<uint8_t>> maps;
        on_both_paths([&] {
            BasicImage edges;
            geometric::CannyEdgeDetector::perform_edge_detect(c.low, c.high, g, edges);
            maps.emplace_back(edges.get_nth_line(0), edges.get_nth_line(0) + size_t(c.w) * size_t(c.h));
        });
        ASSERT_EQ(maps.size(), 2u);
        size_t differ = 0;
        for (size_t i = 0; i < maps[0].size(); ++i)
            differ += maps[0][i] != maps[1][i];
        EXPECT_EQ(differ, 0u) << c.w << "x" << c.h << " thresholds " << c.low << ", " << c.high;
    }
}

// The outline's points within a box, by cells, are those a scan of the whole outline keeps, in the
// outline's order: on a paper's ragged outline and on one crossing itself, for boxes inside it,
// around it, beyond each of its sides, a pixel wide, on its extreme points and on the cells' bounds.
TEST(CornerKernels, OutlinePointsWithinABoxAreThoseOfTheWholeScan)
{
    std::mt19937 rng(11);
    std::vector<geometric_test::IntLineString> outlines(2);
    for (int i = 0; i < 900; ++i) {
        const double t = 2 * M_PI * i / 900;
        outlines[0].push_back({int(300 + 220 * std::cos(t) + int(rng() % 5)), int(200 + 150 * std::sin(t) + int(rng() % 5))});
        outlines[1].push_back({int(rng() % 97) - 40, int(rng() % 61) + 3}); // points anywhere, repeated
    }
    for (const auto& outline : outlines) {
        const geometric_test::OutlinePointGrid grid(outline);
        int x_min = outline[0].x(), x_max = x_min, y_min = outline[0].y(), y_max = y_min;
        for (const auto& p : outline)
            x_min = std::min(x_min, p.x()), x_max = std::max(x_max, p.x()), y_min = std::min(y_min, p.y()),
            y_max = std::max(y_max, p.y());
        std::vector<std::array<int, 4>> boxes = {{x_min, y_min, x_max, y_max},
                                                 {x_min - 50, y_min - 50, x_max + 50, y_max + 50},
                                                 {x_max + 1, y_min, x_max + 30, y_max},
                                                 {x_min - 30, y_min, x_min - 1, y_max},
                                                 {x_min, y_max + 1, x_max, y_max + 9},
                                                 {x_min, y_min - 9, x_max, y_min - 1},
                                                 {x_min, y_min, x_min, y_min},
                                                 {x_min + 16, y_min + 15, x_min + 31, y_min + 32}};
        for (int k = 0; k < 300; ++k) {
            const int x0 = x_min - 20 + int(rng() % uint32_t(x_max - x_min + 40));
            const int y0 = y_min - 20 + int(rng() % uint32_t(y_max - y_min + 40));
            boxes.push_back({x0, y0, x0 + int(rng() % 120), y0 + int(rng() % 120)});
        }
        for (const auto& b : boxes) {
            std::vector<int> want, got;
            for (size_t i = 0; i < outline.size(); ++i)
                if (outline[i].x() >= b[0] && outline[i].x() <= b[2] && outline[i].y() >= b[1] && outline[i].y() <= b[3])
                    want.push_back(int(i));
            grid.points_within(b[0], b[1], b[2], b[3], got);
            EXPECT_EQ(got, want) << b[0] << "," << b[1] << " - " << b[2] << "," << b[3];
        }
    }
    std::vector<int> none{7};
    geometric_test::OutlinePointGrid().points_within(0, 0, 10, 10, none);
    EXPECT_TRUE(none.empty());
}

// The sample positions' rounding is lround's: halves away from zero, the floats just under a half
// (where adding a half and truncating rounds up), negatives, whole numbers at and past 2^23 where
// floats have no fraction, the int range's ends, infinities; and a million random floats.
TEST(CornerKernels, SamplePositionsRoundAsLround)
{
    const float below_half = std::nextafter(0.5f, 0.0f);
    std::vector<float> xs = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, below_half, -below_half,
                             1.0f + below_half, -(1.0f + below_half), std::nextafter(1.5f, 2.0f), 959.5f,
                             1919.49994f, -0.49999997f, 4194303.5f, -4194303.5f, 8388607.5f, -8388607.5f,
                             8388608.0f, -8388608.0f, 8388609.0f, 16777216.0f, 2147483520.0f, -2147483648.0f,
                             1e18f, -1e18f, INFINITY, -INFINITY};
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> near(-3000.0f, 3000.0f);
    for (int i = 0; i < 1000000; ++i)
        xs.push_back(i % 2 ? near(rng) : std::floor(near(rng)) + 0.5f);
    for (float x : xs)
        ASSERT_EQ(geometric::rounded_like_lround(x), std::lround(x)) << x;
}

// The picture's mean grey is its pixels' sum over their number, on sizes around the sixteen bytes
// summed at once, white, black and random.
TEST(CornerKernels, MeanGreyIsTheSumOverTheCount)
{
    std::mt19937 rng(3);
    for (int w : {1, 15, 16, 17, 33, 250})
        for (int fill : {-1, 0, 255}) {
            const BasicImage g = grey_picture(w, 7, rng, fill);
            double sum = 0;
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < w; ++x)
                    sum += g.get_nth_line(y)[x];
            EXPECT_EQ(geometric::ImageOperator::mean(g), float(sum / double(w * 7))) << w << " wide, fill " << fill;
        }
}

// A row's runs, read 64 bits at a time, are its runs of set bits read one by one: on rows of every
// density, runs across the 64-bit pieces, bits set before the first and after the last pixel asked
// for, offsets within and across a byte, widths around the pieces, the row no longer than its bytes;
// on both paths (the runs are counted by the processor's instruction on the wide one).
TEST(CornerKernels, RowRunsAreTheSetBitsReadOneByOne)
{
    std::mt19937 rng(41);
    on_both_paths([&] {
        for (int density : {0, 5, 50, 95, 100, -1})
            for (int offset : {0, 1, 7, 8, 9, 15, 63, 64, 70})
                for (int width : {1, 2, 7, 8, 9, 56, 63, 64, 65, 120, 127, 128, 129, 191, 300, 540}) {
                    std::vector<unsigned char> row(size_t((offset + width + 7) / 8));
                    // density -1: long runs, lengths up to 150 bits
                    bool on = rng() % 2;
                    int left = 1 + int(rng() % 150);
                    for (size_t i = 0; i < row.size() * 8; ++i) {
                        bool bit;
                        if (density < 0) {
                            if (--left == 0)
                                on = !on, left = 1 + int(rng() % 150);
                            bit = on;
                        } else {
                            bit = int(rng() % 100) < density;
                        }
                        if (bit)
                            row[i / 8] |= uint8_t(0x80 >> (i % 8));
                    }
                    std::vector<std::pair<int, int>> want;
                    for (int x = 0; x < width; ++x) {
                        const int b = offset + x;
                        if (!((row[size_t(b / 8)] >> (7 - b % 8)) & 1))
                            continue;
                        if (!want.empty() && want.back().second == x - 1)
                            want.back().second = x;
                        else
                            want.push_back({x, x});
                    }
                    geometric::RunsInLine runs;
                    runs.push_back({-5, -5}); // what a row held before is gone
                    runs.formulate_runs(row.data(), offset, width);
                    std::vector<std::pair<int, int>> got;
                    for (const auto& r : runs)
                        got.push_back({r.start, r.end});
                    ASSERT_EQ(got, want) << "density " << density << ", offset " << offset << ", width " << width;
                }
    });
}
