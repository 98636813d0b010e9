#include "binarize.h"

#include "alloc/alloc_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace {

using Grey = std::vector<uint8_t>;

TEST(Smooth, FlatBufferIsUnchangedByEverySmoothing)
{
    Grey src(7 * 9, 140), dst(src.size());
    for (int type : {1, 2, 4, 6, 8, 248, 256}) {
        ASSERT_EQ(bi_smooth(type, src.data(), 7, 9, dst.data()), 0);
        EXPECT_EQ(dst, src) << "type " << type;
    }
    bi_smooth_dir(4, src.data(), 7, 9, dst.data());
    EXPECT_EQ(dst, src);
    bi_smooth_bilateral(20, src.data(), 7, 9, dst.data());
    EXPECT_EQ(dst, src);
    bi_smooth_bilateral2(20, src.data(), src.data(), 7, 9, dst.data());
    EXPECT_EQ(dst, src);
}

// The guided filter written out pixel by pixel: the eight neighbours' mean in src, each weighted
// by 32768 exp(-d^2 / sigma^2) (at least 1) of its grey difference d to the pixel in the guide.
Grey reference_bilateral2(double sigma, const Grey& src, const Grey& guide, int rows, int cols)
{
    Grey out = src;
    for (int y = 1; y < rows - 1; ++y)
        for (int x = 1; x < cols - 1; ++x) {
            long long sw = 0, s = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny)
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (ny == y && nx == x)
                        continue;
                    const int d = guide[size_t(y * cols + x)] - guide[size_t(ny * cols + nx)];
                    const int w = std::max(1, int(32768.0 * std::exp(-double(d) * d / (sigma * sigma))));
                    sw += w;
                    s += 1LL * w * src[size_t(ny * cols + nx)];
                }
            out[size_t(y * cols + x)] = uint8_t(s / sw);
        }
    return out;
}

// The guided filter against the reference, and the plain one halfway between each pixel and the
// filter guided by the picture itself, on random pictures.
TEST(Smooth, BilateralFiltersMatchTheirReference)
{
    std::mt19937 random(7);
    for (const auto& [rows, cols, sigma] : { std::tuple { 7, 9, 20.0 }, { 12, 5, 3.5 }, { 3, 3, 60.0 } }) {
        Grey src(size_t(rows * cols)), guide(src.size()), plain(src.size()), guided(src.size()), self(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(random()), guide[i] = uint8_t(random());
        bi_smooth_bilateral2(sigma, src.data(), guide.data(), rows, cols, guided.data());
        EXPECT_EQ(guided, reference_bilateral2(sigma, src, guide, rows, cols)) << rows << "x" << cols;
        bi_smooth_bilateral(sigma, src.data(), rows, cols, plain.data());
        Grey halfway = reference_bilateral2(sigma, src, src, rows, cols);
        for (size_t i = 0; i < src.size(); ++i)
            halfway[i] = uint8_t((halfway[i] + src[i]) / 2);
        EXPECT_EQ(plain, halfway) << rows << "x" << cols;
    }
}

TEST(Smooth, SingleBlackPixelUnderTypeEight)
{
    Grey src(5 * 5, 255), dst(src.size());
    src[2 * 5 + 2] = 0;
    bi_smooth(8, src.data(), 5, 5, dst.data());
    EXPECT_EQ(dst[2 * 5 + 2], 127);
    EXPECT_EQ(dst[1 * 5 + 1], 239);
    EXPECT_EQ(dst[3 * 5 + 2], 239);
    EXPECT_EQ(dst[0], 255);
}

// The rolling sums of type 6 against the general weights: pages narrower and wider than a
// vector of pixels, any grey, the darkest and brightest.
TEST(Smooth, TypeSixRouteEqualsGeneralFormula)
{
    std::mt19937 random(3);
    for (const auto& [rows, cols] : {std::pair{6, 11}, {3, 10}, {5, 17}, {9, 40}, {4, 1000}}) {
        Grey src(size_t(rows) * cols), dst(src.size()), mask(src.size(), 0), ref(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = i % 7 == 0 ? uint8_t(255 * (i % 2)) : uint8_t(random() % 256);
        bi_smooth(6, src.data(), rows, cols, dst.data());
        bi_smooth_masked(6, src.data(), rows, cols, ref.data(), mask.data()); // general route, nothing masked
        EXPECT_EQ(dst, ref) << rows << " x " << cols;
    }
}

// Smoothed over itself, a page comes out as smoothed into another buffer: every route (eight, six
// and the general weights), pages of one inner row or column and larger, any grey.
TEST(Smooth, InPlaceEqualsIntoAnotherBuffer)
{
    std::mt19937 random(17);
    for (const int type : {1, 6, 8, 100, 248, 255})
        for (const auto& [rows, cols] : {std::pair{1, 1}, {2, 5}, {3, 3}, {3, 40}, {40, 3}, {17, 33}, {64, 5}}) {
            Grey src(size_t(rows) * cols);
            for (uint8_t& v : src)
                v = uint8_t(random() % 256);
            Grey dst(src.size(), 7);
            ASSERT_EQ(bi_smooth(type, src.data(), rows, cols, dst.data()), 0);
            Grey in_place = src;
            ASSERT_EQ(bi_smooth_in_place(type, in_place.data(), rows, cols), 0);
            EXPECT_EQ(in_place, dst) << "type " << type << ", " << rows << " x " << cols;
        }
}

TEST(Smooth, TwoRowsOrColumnsAreCopied)
{
    Grey src = {10, 200, 30, 40, 250, 60}, dst(6);
    bi_smooth(8, src.data(), 2, 3, dst.data());
    EXPECT_EQ(dst, src);
    bi_smooth(8, src.data(), 3, 2, dst.data());
    EXPECT_EQ(dst, src);
}

TEST(Smooth, DeltaMax)
{
    Grey flat(4 * 6, 90);
    EXPECT_EQ(bi_deltamax(flat.data(), 4, 6), 64);
    EXPECT_EQ(bi_deltamax(flat.data(), 0, 6), 64);
    Grey s200(4 * 6, 10);
    s200[1 * 6 + 4] = 210;
    EXPECT_EQ(bi_deltamax(s200.data(), 4, 6), 200);
    EXPECT_EQ(bi_deltamax_return_when_greater_than(s200.data(), 4, 6, 112), 200);
}

// The steps' scan pixel by pixel, as the contrast probe is defined: the largest step along the
// rows, then down the columns, given back once a row takes it over the limit.
int deltamax_pixel_by_pixel(const uint8_t* grey, int rows, int cols, int limit)
{
    int best = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x + 1 < cols; ++x)
            best = std::max(best, std::abs(grey[y * cols + x + 1] - grey[y * cols + x]));
        if (best > limit)
            return best;
    }
    for (int y = 1; y < rows; ++y) {
        for (int x = 0; x < cols; ++x)
            best = std::max(best, std::abs(grey[y * cols + x] - grey[(y - 1) * cols + x]));
        if (best > limit)
            return best;
    }
    return std::max(best, 64);
}

TEST(Smooth, DeltaMaxAsThePixelByPixelScan)
{
    // Smooth pages (steps up to `spread`) with one sharp step placed along a row, down a column
    // or nowhere, at the page's edges among others: the probe stops at the row that passes the
    // limit, or scans both ways to the end.
    struct Case {
        int rows, cols, spread, limit;
        int stepRow, stepCol; // a step of 255 - 0 at this pixel, -1: none
        bool down;            // the step down the column instead of along the row
    };
    const Case cases[] = {
        {1, 1, 0, 112, -1, -1, false},   {1, 2, 40, 112, -1, -1, false},  {2, 1, 40, 112, -1, -1, false},
        {5, 33, 90, 112, -1, -1, false}, {9, 64, 120, 112, -1, -1, false}, {17, 95, 30, 112, 11, 40, false},
        {17, 95, 30, 112, 11, 40, true}, {40, 257, 100, 112, 0, 0, false}, {40, 257, 100, 112, 39, 256, true},
        {23, 130, 255, 1 << 30, -1, -1, false}, {31, 77, 20, 10, -1, -1, false}, {12, 48, 50, 112, 6, 47, false},
        {17, 95, 30, 112, 8, 94, true},  {17, 96, 30, 112, 8, 0, true},   {20, 1, 30, 112, 8, 0, true},
    };
    std::mt19937 random(17);
    for (const Case& c : cases) {
        // Grey about 128 within half the spread: no two neighbours further apart than the spread.
        Grey page(size_t(c.rows) * size_t(c.cols));
        for (uint8_t& v : page)
            v = uint8_t(std::clamp(128 + int(random() % (c.spread + 1)) - c.spread / 2, 0, 255));
        if (c.stepRow >= 0) {
            uint8_t& at = page[size_t(c.stepRow) * size_t(c.cols) + size_t(c.stepCol)];
            const bool next = c.down ? c.stepRow + 1 < c.rows : c.stepCol + 1 < c.cols;
            at = 255;
            if (next)
                page[size_t(c.stepRow) * size_t(c.cols) + size_t(c.stepCol) + (c.down ? size_t(c.cols) : 1)] = 0;
        }
        EXPECT_EQ(bi_deltamax_return_when_greater_than(page.data(), c.rows, c.cols, c.limit),
                  deltamax_pixel_by_pixel(page.data(), c.rows, c.cols, c.limit))
            << c.rows << " x " << c.cols << " spread " << c.spread << " limit " << c.limit;
    }
}

TEST(GreyMorphology, Table)
{
    // 3 x 3: only the centre changes.
    Grey a = {9, 8, 7, 6, 50, 4, 3, 2, 1}, d(9);
    dilate_grey(a.data(), 3, 3, d.data());
    EXPECT_EQ(d, (Grey{9, 8, 7, 6, 1, 4, 3, 2, 1}));
    erode_grey(a.data(), 3, 3, d.data());
    EXPECT_EQ(d[4], 50);

    Grey row = {200, 10}, out(2);
    dilate_grey_x(row.data(), 1, 2, out.data());
    EXPECT_EQ(out, (Grey{10, 10}));
    erode_grey_x(row.data(), 1, 2, out.data());
    EXPECT_EQ(out, (Grey{255, 255}));
    dilate_grey_y(row.data(), 2, 1, out.data());
    EXPECT_EQ(out, (Grey{10, 10}));
    erode_grey_y(row.data(), 2, 1, out.data());
    EXPECT_EQ(out, (Grey{255, 255}));

    Grey tall(40 * 3), t2(tall.size());
    for (size_t i = 0; i < tall.size(); ++i)
        tall[i] = uint8_t(255 - i);
    erode_greys_y(23, tall.data(), 40, 3, t2.data());
    EXPECT_EQ(t2, Grey(tall.size(), 255));
    dilate_greys_y(23, tall.data(), 40, 3, t2.data());
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(t2[y * 3], tall[std::min(39, y + 23) * 3]);
    dilate_greys_y(0, tall.data(), 40, 3, t2.data());
    EXPECT_EQ(t2, tall);

    struct Case {
        uint8_t a, b, sum;
    };
    for (auto c : {Case{100, 30, 255}, Case{100, 255, 100}, Case{100, 200, 155}}) {
        uint8_t x = c.a;
        add_grey(&x, 1, 1, &c.b);
        EXPECT_EQ(x, c.sum);
    }

    Grey n = {50, 61, 100, 200, 100, 200, 200, 200, 200};
    dilate_smooth_grey(n.data(), 3, 3, d.data());
    EXPECT_EQ(d[4], 55);
    erode_smooth_grey(n.data(), 3, 3, d.data());
    EXPECT_EQ(d[4], 200);
    Grey m = {7, 7, 7, 7, 200, 7, 7, 7, 14};
    dilate_mean_grey(m.data(), 3, 3, d.data());
    EXPECT_EQ(d[4], 7);
}

// A page held in memory and served row by row.
struct Page {
    int type, width, rows;
    std::vector<uint8_t> pixels;
    int next = 0;
    static int read(void* ctx, int mode, uint8_t* row)
    {
        auto* p = static_cast<Page*>(ctx);
        if (mode == 0)
            p->next = 0;
        const int bpp = p->type == 1 ? 1 : 3;
        std::memcpy(row, p->pixels.data() + size_t(p->next) * bpp * p->width, size_t(bpp) * p->width);
        p->next = std::min(p->next + 1, p->rows - 1);
        return 0;
    }
};

uint8_t grey_of(std::array<uint8_t, 3> rgb)
{
    Page page{3, 1, 1, {rgb[0], rgb[1], rgb[2]}};
    uint8_t* out = nullptr;
    EXPECT_EQ(vek_bi_color2grey(0, Page::read, &page, nullptr, 3, 1, 300, 0, 1, 0, 1, &out, 1, false), 0);
    uint8_t g = out[0];
    free_with_hook(out);
    return g;
}

TEST(ColorToGrey, LumaAndSaturationClamp)
{
    EXPECT_EQ(grey_of({255, 255, 0}), 200);
    EXPECT_EQ(grey_of({255, 255, 255}), 255);
    EXPECT_EQ(grey_of({220, 220, 220}), 220);
    EXPECT_EQ(grey_of({255, 0, 0}), 76);
}

TEST(ColorToGrey, RefusesBadArguments)
{
    Page page{3, 4, 4, std::vector<uint8_t>(48, 128)};
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(vek_bi_color2grey(0, Page::read, &page, nullptr, 0, 4, 300, 0, 4, 0, 4, &out, 1, false), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(vek_bi_color2grey(0, Page::read, &page, nullptr, 4, 4, 300, 0, 4, 0, 4, &out, 1, false), -1);
    EXPECT_EQ(vek_bi_color2grey(0, Page::read, &page, nullptr, 3, 4, 300, 2, 2, 0, 4, &out, 1, false), -1);
    EXPECT_EQ(vek_bi_color2grey(0, Page::read, &page, nullptr, 3, 4, 300, 0, 4, 3, 3, &out, 1, false), -1);
    EXPECT_EQ(vek_bi_color2grey(0, Page::read, &page, nullptr, 3, 4, 300, 0, 5, 0, 4, &out, 1, false), -1);
    // Threads on a type-3 page need the page in memory: no fallback to the reader.
    EXPECT_EQ(vek_bi_color2grey(0, Page::read, &page, nullptr, 3, 4, 300, 0, 4, 0, 4, &out, 2, false), -1);
    EXPECT_EQ(out, nullptr);
}

// A reader that gives the page's rows until its `fails_at`-th call (from 0), which it refuses.
struct FailingPage {
    Page page;
    int fails_at, calls = 0;
    static int read(void* ctx, int mode, uint8_t* row)
    {
        auto* p = static_cast<FailingPage*>(ctx);
        if (p->calls++ == p->fails_at)
            return -1;
        return Page::read(&p->page, mode, row);
    }
};

TEST(ColorToGrey, ARowTheReaderRefusesEndsTheConversion)
{
    // A grey page is read once; a colour page once for its grey, once more for its saturated
    // colours. A refusal anywhere, above the window too, is the conversion's failure.
    const int w = 6, h = 5, y0 = 2, y1 = 5;
    struct Case {
        int type, fails_at;
    };
    for (const Case c : {Case{1, 0}, Case{1, 1}, Case{1, 4}, Case{3, 0}, Case{3, 3}, Case{3, 4}, Case{3, 5},
                         Case{3, 9}, Case{2, 7}}) {
        const int bpp = c.type == 1 ? 1 : 3;
        FailingPage failing{Page{c.type, w, h, std::vector<uint8_t>(size_t(bpp) * w * h, 90)}, c.fails_at};
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(vek_bi_color2grey(0, FailingPage::read, &failing, nullptr, c.type, w, 300, 1, 5, y0, y1, &out, 1,
                                    false),
                  -1)
            << "type " << c.type << " refused at call " << c.fails_at;
        EXPECT_EQ(out, nullptr);
        // The same reader refusing no row gives the page.
        FailingPage whole{Page{c.type, w, h, std::vector<uint8_t>(size_t(bpp) * w * h, 90)}, -1};
        ASSERT_EQ(vek_bi_color2grey(0, FailingPage::read, &whole, nullptr, c.type, w, 300, 1, 5, y0, y1, &out, 1,
                                    false),
                  0);
        EXPECT_EQ(out[0], 90);
        free_with_hook(out);
    }
}

TEST(ColorToGrey, ThreadsAndReaderGiveTheSameGreyForEveryWindow)
{
    const int w = 37, h = 23;
    Page page{3, w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] = uint8_t((i * 131 + (i / 7) * 17) % 256);
    stt_imagec mem;
    mem.pixels = page.pixels.data();
    for (int smooth : {0, 248}) {
        for (int threads : {2, 3, 8, 40}) {
            uint8_t *a = nullptr, *b = nullptr;
            ASSERT_EQ(vek_bi_color2grey(smooth, Page::read, &page, nullptr, 3, w, 300, 3, 30, 2, 21, &a, 1, false), 0);
            ASSERT_EQ(vek_bi_color2grey(smooth, Page::read, &page, &mem, 3, w, 300, 3, 30, 2, 21, &b, threads, false),
                      0);
            EXPECT_EQ(std::memcmp(a, b, 27 * 19), 0) << smooth << " " << threads;
            free_with_hook(a);
            free_with_hook(b);
        }
    }
}

TEST(Canny, VerticalStepGivesOneThinLine)
{
    const int h = 12, w = 16;
    Grey g(h * w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[y * w + x] = x < 8 ? 0 : 255;
    Grey edges(g.size());
    CannyParams p(false, 48, 32, 128, 96);
    int count = 0;
    ASSERT_EQ(canny(g.data(), h, w, p, edges.data(), &count, {}), 0);
    EXPECT_GT(count, 0);
    for (int y = 2; y < h - 3; ++y) {
        int on = 0;
        for (int x = 0; x < w; ++x)
            on += edges[y * w + x] == 255;
        EXPECT_EQ(on, 1) << "row " << y;
        EXPECT_TRUE(edges[y * w + 7] == 255 || edges[y * w + 8] == 255);
    }
    for (int x = 0; x < w; ++x)
        EXPECT_EQ(edges[(h - 2) * w + x], 0);
}

TEST(Canny, FlatPictureHasNoCandidateAndFactorFour)
{
    Grey g(10 * 10, 77), edges(g.size()), mag(g.size());
    int count = 5;
    CannyParams p(false, 48, 0, 128, 96);
    ASSERT_EQ(canny(g.data(), 10, 10, p, edges.data(), &count, {}), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(edges, Grey(g.size(), 0));
    double factor = 1;
    count = 0;
    std::fill(edges.begin(), edges.end(), 255);
    magnitude_and_non_max(g.data(), 10, 10, mag.data(), 0, edges.data(), &count, factor, 2, {});
    EXPECT_EQ(factor, 4.0);
}

TEST(Canny, GaussianKernelKeepsFlatInterior)
{
    Grey g(5 * 5, 200), d(g.size());
    GaussianBlur_kernel3(g.data(), 5, 5, d.data());
    EXPECT_EQ(d[2 * 5 + 2], 200);
    EXPECT_EQ(d[0], uint8_t(200 * 0.444 + 200 * 0.222 * 2 + 200 * 0.111)); // corner weights sum to 0.999
}

} // namespace
