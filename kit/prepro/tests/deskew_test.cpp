// Skew correction of 1-bit pages (component moves and two-pass shear) and of grey and colour pages
// by shears: the size and line checks, the progress reports, and pages turned by the correction's
// own model (a true rotation for the three-shear correction) coming back to the original within a
// one-pixel band along the ink edges.
#include "quneprepro.h"
#include "test_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace preprotest;

namespace {

std::vector<std::pair<int, int>> g_progress;
int record_progress(int step, int total)
{
    g_progress.push_back({step, total});
    return 0;
}

// Pixels of `original` that differ in `corrected` (shifted by dx, dy) outside a one-pixel band
// along the original's ink edges.
long long outside_edge_band(const cv::Mat& original, const cv::Mat& corrected, int dx, int dy)
{
    // The band: pixels whose 3 x 3 neighbourhood holds both ink and paper.
    cv::Mat ink = original < 128, lo, hi;
    cv::erode(ink, lo, cv::Mat());
    cv::dilate(ink, hi, cv::Mat());
    long long n = 0;
    for (int y = 1; y + 1 < original.rows; ++y) {
        const int cy = y + dy;
        const uint8_t* in = ink.ptr<uint8_t>(y);
        const uint8_t *l = lo.ptr<uint8_t>(y), *h = hi.ptr<uint8_t>(y);
        const uint8_t* row = cy >= 0 && cy < corrected.rows ? corrected.ptr<uint8_t>(cy) : nullptr;
        for (int x = 1; x + 1 < original.cols; ++x) {
            const int cx = x + dx;
            const bool got = row && cx >= 0 && cx < corrected.cols && row[cx] < 128;
            n += got != (in[x] != 0) && l[x] == h[x];
        }
    }
    return n;
}

// The shift that best puts `corrected` onto `original`: from the ink centroids, refined nearby.
std::pair<int, int> alignment(const cv::Mat& original, const cv::Mat& corrected)
{
    auto centroid = [](const cv::Mat& m) {
        const cv::Moments mo = cv::moments(m < 128, true);
        return cv::Point2d(mo.m10 / mo.m00, mo.m01 / mo.m00);
    };
    const cv::Point2d d = centroid(corrected) - centroid(original);
    std::pair<int, int> best{int(std::lround(d.x)), int(std::lround(d.y))};
    long long fewest = -1;
    const auto start = best;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const long long n = outside_edge_band(original, corrected, start.first + i, start.second + j);
            if (fewest < 0 || n < fewest)
                fewest = n, best = {start.first + i, start.second + j};
        }
    return best;
}

// The page as the correction with shears (k, m[, k]) would see it if it had been turned: every
// pixel p of the result shows the original at A (p - c) + c, A the correction's linear map.
cv::Mat turned_by_model(const cv::Mat& page, double k, double m, bool three, int interpolation)
{
    const cv::Matx22d h(1, k, 0, 1), v(1, 0, m, 1);
    const cv::Matx22d a = three ? h * v * h : v * h;
    const cv::Point2d c((page.cols - 1) / 2.0, (page.rows - 1) / 2.0);
    const cv::Point2d t = c - cv::Point2d(a(0, 0) * c.x + a(0, 1) * c.y, a(1, 0) * c.x + a(1, 1) * c.y);
    const cv::Matx23d map(a(0, 0), a(0, 1), t.x, a(1, 0), a(1, 1), t.y);
    cv::Mat out;
    cv::warpAffine(page, out, map, page.size(), interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar::all(255));
    return out;
}

// A small text block in the middle of a white page, so that turning keeps it inside.
cv::Mat centred_text(int width, int height)
{
    cv::Mat page(height, width, CV_8UC1, cv::Scalar(255));
    const cv::Mat text = text_page(width / 2, height / 2, 5, false, 9);
    cv::Mat clean;
    cv::threshold(text, clean, 128, 255, cv::THRESH_BINARY);
    clean.copyTo(page(cv::Rect(width / 4, height / 4, width / 2, height / 2)));
    return page;
}

} // namespace

TEST(BitonalDeskew, ChecksSizesAndLinesBeforeWriting)
{
    Bitonal src(100, 80), dst(120, 100);
    src.set(10, 10);
    std::vector<uint8_t> before = dst.bits;
    struct Case {
        const char* what;
        int numerator, denominator, src_bpl, dst_w, dst_bpl, expected;
    };
    int nh = 0, nw = 0;
    ASSERT_EQ(skrotbmp_dim(10, 0, 80, 100, &nh, &nw), 0);
    for (const Case& c : {Case{"skew 97", 97, 512, src.bpl, 120, dst.bpl, -1},
                          Case{"source line one byte short", 10, 512, src.bpl - 1, 120, dst.bpl, -2},
                          Case{"destination line short", 10, 512, src.bpl, 120, 12, -2},
                          Case{"destination one column narrower than needed", 10, 512, src.bpl, nw - 1, dst.bpl, -2},
                          Case{"zero denominator", 10, 0, src.bpl, 120, dst.bpl, -1}}) {
        EXPECT_EQ(skrotbmp_mem(c.numerator, c.denominator, src.bits.data(), 80, 100, c.src_bpl, dst.bits.data(), 100,
                               c.dst_w, c.dst_bpl, nullptr),
                  c.expected)
            << c.what;
        EXPECT_EQ(dst.bits, before) << c.what;
    }
    EXPECT_EQ(skrotbmp_mem(96, 512, src.bits.data(), 80, 100, src.bpl, dst.bits.data(), 100, 120, dst.bpl, nullptr), -2);
    Bitonal big(200, 140);
    EXPECT_EQ(skrotbmp_mem(96, 512, src.bits.data(), 80, 100, src.bpl, big.bits.data(), 140, 200, big.bpl, nullptr), 0);
}

TEST(BitonalDeskew, ZeroSkewCopiesAndReportsProgress)
{
    Bitonal src(70, 40);
    for (int x = 0; x < 70; x += 3)
        src.set(x, x % 40);
    Bitonal same(70, 40);
    g_progress.clear();
    ASSERT_EQ(skrotbmp_mem(0, 512, src.bits.data(), 40, 70, src.bpl, same.bits.data(), 40, 70, same.bpl, record_progress), 0);
    EXPECT_EQ(same.bits, src.bits);
    EXPECT_EQ(g_progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    Bitonal larger(100, 60);
    std::fill(larger.bits.begin(), larger.bits.end(), 0xFF);
    ASSERT_EQ(skrotbmp_mem(0, 512, src.bits.data(), 40, 70, src.bpl, larger.bits.data(), 60, 100, larger.bpl, nullptr), 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(larger.at(x, y), x < 70 && y < 40 && src.at(x, y)) << x << "," << y;
}

TEST(BitonalDeskew, SmallSkewsMoveComponentsLargeOnesShear)
{
    // The progress total tells the two corrections apart: rows only for component moves, rows and
    // byte columns for the shear.
    Bitonal src(300, 300);
    for (int s : {32, 33, -32, -33}) {
        int nh = 0, nw = 0;
        skrotbmp_dim(s, 0, 300, 300, &nh, &nw);
        Bitonal dst(nw, nh);
        g_progress.clear();
        ASSERT_EQ(skrotbmp_mem(s, 512, src.bits.data(), 300, 300, src.bpl, dst.bits.data(), nh, nw, dst.bpl,
                               record_progress),
                  0);
        ASSERT_FALSE(g_progress.empty());
        EXPECT_EQ(g_progress.back().second, std::abs(s) <= 32 ? 2 : 2 + (dst.bpl + 255) / 256) << s;
    }
    // A dot smaller than 512 / |s| pixels either way keeps its exact shape.
    Bitonal dots(400, 400);
    const int pattern[5][5] = {{0, 1, 1, 1, 0}, {1, 1, 0, 1, 1}, {1, 0, 1, 0, 1}, {1, 1, 0, 1, 1}, {0, 1, 1, 1, 0}};
    for (int oy : {40, 200, 350})
        for (int ox : {30, 190, 370})
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x)
                    if (pattern[y][x])
                        dots.set(ox + x, oy + y);
    for (int s : {20, -20, 32}) {
        int nh = 0, nw = 0;
        skrotbmp_dim(s, 0, 400, 400, &nh, &nw);
        Bitonal dst(nw, nh);
        ASSERT_EQ(skrotbmp_mem(s, 512, dots.bits.data(), 400, 400, dots.bpl, dst.bits.data(), nh, nw, dst.bpl, nullptr), 0);
        EXPECT_EQ(dst.black(), 9 * 17) << s;
        // Every dot is found whole somewhere: its top row starts a copy of the pattern.
        int found = 0;
        for (int y = 0; y + 5 <= nh; ++y)
            for (int x = 0; x + 5 <= nw; ++x) {
                bool same = true;
                for (int j = 0; j < 5 && same; ++j)
                    for (int i = 0; i < 5 && same; ++i)
                        same = dst.at(x + i, y + j) == (pattern[j][i] != 0);
                found += same;
            }
        EXPECT_EQ(found, 9) << s;
    }
}

TEST(BitonalDeskew, InvertedCorrectionLeavesTheSourceAsItWas)
{
    Bitonal src(64, 32);
    src.set(5, 5);
    const std::vector<uint8_t> before = src.bits;
    int nh = 0, nw = 0;
    skrotbmp_dim(40, 0, 32, 64, &nh, &nw);
    Bitonal dst(nw, nh);
    ASSERT_EQ(skrotbmp_b_mem(40, 512, src.bits.data(), 32, 64, src.bpl, dst.bits.data(), nh, nw, dst.bpl, nullptr), 0);
    EXPECT_EQ(src.bits, before);
    EXPECT_GT(dst.black(), 64 * 32 - 10); // the white page turned black, the dot white
    EXPECT_EQ(skrotbmp_b_mem(40, 512, src.bits.data(), 32, 64, src.bpl, dst.bits.data(), nh, nw - 1, dst.bpl, nullptr), -2);
    EXPECT_EQ(src.bits, before);
}

TEST(BitonalDeskew, TurnedPagesComeBackWithinOnePixelOfTheEdges)
{
    const cv::Mat original = centred_text(900, 700);
    std::printf("%6s | %12s %12s\n", "skew", "ink pixels", "off the band");
    for (int s : {-90, -40, -33, -20, -6, 6, 20, 32, 40, 90}) {
        const double t = s / 512.0;
        const Bitonal turned = to_bitonal(turned_by_model(original, -t, t, false, cv::INTER_NEAREST));
        int nh = 0, nw = 0;
        ASSERT_EQ(skrotbmp_dim(s, 0, turned.height, turned.width, &nh, &nw), 0);
        Bitonal out(nw, nh);
        ASSERT_EQ(skrotbmp_mem(s, 512, const_cast<uint8_t*>(turned.bits.data()), turned.height, turned.width,
                               turned.bpl, out.bits.data(), nh, nw, out.bpl, nullptr),
                  0);
        const cv::Mat corrected = to_grey(out);
        const auto [dx, dy] = alignment(original, corrected);
        const long long off = outside_edge_band(original, corrected, dx, dy);
        const long long ink = cv::countNonZero(original < 128);
        std::printf("%6d | %12lld %12lld\n", s, ink, off);
        // The shear moves whole byte columns: within a byte the vertical shift strays by up to
        // |s| * 7 / 512 pixels from the pixel's own, more than a pixel from |s| = 74 on.
        EXPECT_LE(off, std::abs(s) < 74 ? 0 : ink / 5000) << s;
    }
}

TEST(ShearDeskew, SizesAndRefusals)
{
    int nh = -1, nw = -1;
    ASSERT_EQ(skrotdim(0, 512, 100, 200, &nh, &nw), 0);
    EXPECT_EQ(nh, 100);
    EXPECT_EQ(nw, 200);
    EXPECT_EQ(skrotdim(97, 512, 100, 200, &nh, &nw), -1);
    EXPECT_EQ(nh, 0);
    EXPECT_EQ(nw, 0);
    // Up to 25 two shears (the second horizontal one adds no width), from 26 three.
    int h25 = 0, w25 = 0, h26 = 0, w26 = 0;
    ASSERT_EQ(skrotdim(25, 512, 1000, 1000, &h25, &w25), 0);
    ASSERT_EQ(skrotdim(26, 512, 1000, 1000, &h26, &w26), 0);
    auto grow = [](double lines, double f) { return int(std::abs(std::floor((lines - 0.5) * f))); };
    const double a25 = std::atan2(25.0, 512.0), a26 = std::atan2(26.0, 512.0);
    EXPECT_EQ(w25, 1000 + grow(1000, -std::tan(a25)));
    EXPECT_EQ(h25, 1000 + grow(w25, std::sin(a25)));
    const int w1 = 1000 + grow(1000, -std::tan(a26 / 2)), h1 = 1000 + grow(w1, std::sin(a26));
    EXPECT_EQ(h26, h1);
    EXPECT_EQ(w26, w1 + grow(h1, -std::tan(a26 / 2)));
    std::vector<uint8_t> buffer(100 * 100 * 3, 7);
    const uint8_t bg[4] = {255, 255, 255, 255};
    for (int bpp : {0, 5})
        EXPECT_EQ(skrotimg_bg_mem(10, 512, bpp, buffer.data(), 50, 50, bg, 100, 100, nullptr), -1) << bpp;
    EXPECT_EQ(skrotimg_bg_mem(60, 512, 3, buffer.data(), 50, 50, bg, 50, 100, nullptr), -1);
    EXPECT_EQ(skrotimg_bg_mem(97, 512, 3, buffer.data(), 50, 50, bg, 100, 100, nullptr), -1);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 7; }));
}

TEST(ShearDeskew, ZeroSkewKeepsOrRelaysThePage)
{
    std::vector<uint8_t> page(6 * 4);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i + 1);
    const std::vector<uint8_t> before = page;
    const uint8_t bg[1] = {255};
    g_progress.clear();
    ASSERT_EQ(skrotimg_bg_mem(0, 512, 1, page.data(), 4, 6, bg, 4, 6, record_progress), 0);
    EXPECT_EQ(page, before);
    EXPECT_EQ(g_progress, (std::vector<std::pair<int, int>>{{0, 4}, {4, 4}}));
    std::vector<uint8_t> wide(8 * 6, 99);
    std::copy(before.begin(), before.end(), wide.begin());
    ASSERT_EQ(skrotimg_bg_mem(0, 512, 1, wide.data(), 4, 6, bg, 6, 8, nullptr), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(wide[size_t(y) * 8 + x], y < 4 && x < 6 ? before[size_t(y) * 6 + x] : 0) << x << "," << y;
}

TEST(ShearDeskew, BackgroundFillsTheCornersAndHalvesTheBorder)
{
    for (int bpp : {1, 3, 4}) {
        int nh = 0, nw = 0;
        ASSERT_EQ(skrotdim(60, 512, 80, 120, &nh, &nw), 0);
        std::vector<uint8_t> buffer(size_t(nh) * nw * bpp, 0); // a black page
        const uint8_t bg[4] = {255, 255, 255, 255};
        ASSERT_EQ(skrotimg_bg_mem(60, 512, bpp, buffer.data(), 80, 120, bg, nh, nw, nullptr), 0);
        EXPECT_EQ(buffer[0], 255) << bpp;                              // top-left corner uncovered
        EXPECT_EQ(buffer[(size_t(nh) * nw - 1) * bpp], 255) << bpp;    // bottom-right corner
        EXPECT_GT(std::count(buffer.begin(), buffer.end(), 127), 0) << bpp; // half background, half page
    }
}

TEST(ShearDeskew, TurnedPagesComeBackWithinOnePixelOfTheEdges)
{
    const cv::Mat original = centred_text(900, 700);
    std::printf("%6s %6s | %12s\n", "skew", "shears", "off the band");
    for (int s : {-90, -50, -26, -25, -8, 8, 25, 26, 50, 90}) {
        const double a = std::atan2(double(s), 512.0);
        const bool three = std::abs(s) > 25;
        const double k = three ? -std::tan(a / 2) : -std::tan(a), m = std::sin(a);
        // Three shears make an exact rotation: that page is the one OpenCV turns by the angle.
        const cv::Mat turned_page = three ? turned(original, a * 180 / M_PI, cv::INTER_LINEAR)
                                          : turned_by_model(original, k, m, false, cv::INTER_LINEAR);
        int nh = 0, nw = 0;
        ASSERT_EQ(skrotdim(s, 512, original.rows, original.cols, &nh, &nw), 0);
        std::vector<uint8_t> buffer(size_t(nh) * nw, 0);
        for (int y = 0; y < original.rows; ++y)
            std::copy(turned_page.ptr<uint8_t>(y), turned_page.ptr<uint8_t>(y) + original.cols,
                      buffer.begin() + y * original.cols);
        ASSERT_EQ(skrotimg_mem(s, 512, 1, buffer.data(), original.rows, original.cols, nh, nw, nullptr), 0);
        const cv::Mat corrected(nh, nw, CV_8UC1, buffer.data());
        const auto [dx, dy] = alignment(original, corrected);
        const long long off = outside_edge_band(original, corrected, dx, dy);
        std::printf("%6d %6d | %12lld\n", s, three ? 3 : 2, off);
        EXPECT_EQ(off, 0) << s;
    }
}

namespace {

// The shear correction written out plainly, one line at a time through a line buffer, as the
// reference for the module's row-by-row version.
struct ReferenceShear {
    int bpp;
    std::vector<uint8_t> bg;
    std::vector<int> load(const uint8_t* p) const
    {
        if (bpp == 2) {
            const int w = (p[0] << 8) | p[1];
            return {(w >> 10) & 31, (w >> 5) & 31, w & 31};
        }
        return std::vector<int>(p, p + bpp);
    }
    void store(uint8_t* p, const std::vector<int>& v) const
    {
        if (bpp == 2) {
            const int w = (v[0] << 10) | (v[1] << 5) | v[2];
            p[0] = uint8_t(w >> 8), p[1] = uint8_t(w);
        } else {
            for (int c = 0; c < bpp; ++c)
                p[c] = uint8_t(v[size_t(c)]);
        }
    }
    std::vector<std::vector<int>> line(const std::vector<std::vector<int>>& d, long j, long lines, double f) const
    {
        const long n = long(d.size()), g = std::labs(long(std::floor((lines - 0.5) * f)));
        const double pos = (j + 0.5) * f, fl = std::floor(pos);
        long o = long(fl) + (f < 0 ? g : 0);
        const int scale = bpp == 2 ? 32 : 256;
        int q = int((pos - fl) * scale);
        if ((bpp == 1 || bpp == 3) && q >= 113 && q <= 127)
            q = 112;
        const std::vector<int> b = load(bg.data());
        std::vector<std::vector<int>> out(size_t(n + g), b);
        auto half = [&](const std::vector<int>& v) {
            if (bpp == 2)
                return b;
            std::vector<int> h(v.size());
            for (size_t c = 0; c < v.size(); ++c)
                h[c] = (b[c] + v[c]) >> 1;
            return h;
        };
        o = std::max(o, 0L);
        if (n == 0)
            return out;
        if (o >= 1)
            out[size_t(o - 1)] = half(d[0]);
        out[size_t(o)] = d[0];
        for (long i = 1; i < n; ++i) {
            std::vector<int> v(d[size_t(i)].size());
            for (size_t c = 0; c < v.size(); ++c)
                v[c] = d[size_t(i)][c] - q * d[size_t(i)][c] / scale + q * d[size_t(i - 1)][c] / scale;
            out[size_t(o + i)] = v;
        }
        if (o + n < n + g)
            out[size_t(o + n)] = half(d[size_t(n - 1)]);
        return out;
    }
    // The page (rows of w pixels) corrected into a buffer of bh x bw pixels.
    std::vector<uint8_t> correct(const std::vector<uint8_t>& page, int h, int w, int s, int bh, int bw) const
    {
        const double a = std::atan2(double(s), 512.0);
        const bool three = std::abs(s) > 25;
        const double k = three ? -std::tan(a / 2) : -std::tan(a), m = std::sin(a);
        std::vector<std::vector<std::vector<int>>> grid(size_t(bh), std::vector<std::vector<int>>(size_t(bw), std::vector<int>(bpp == 2 ? 3 : size_t(bpp), 0)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                grid[size_t(y)][size_t(x)] = load(page.data() + (size_t(y) * w + x) * bpp);
        auto rows = [&](long count, long n, double f) {
            for (long y = 0; y < count; ++y) {
                const auto out = line({grid[size_t(y)].begin(), grid[size_t(y)].begin() + n}, y, count, f);
                std::copy(out.begin(), out.end(), grid[size_t(y)].begin());
            }
        };
        const long w1 = w + std::labs(long(std::floor((h - 0.5) * k)));
        rows(h, w, k);
        for (long x = 0; x < w1; ++x) {
            std::vector<std::vector<int>> col;
            for (long y = 0; y < h; ++y)
                col.push_back(grid[size_t(y)][size_t(x)]);
            const auto out = line(col, x, w1, m);
            for (size_t y = 0; y < out.size(); ++y)
                grid[y][size_t(x)] = out[y];
        }
        if (three)
            rows(h + std::labs(long(std::floor((w1 - 0.5) * m))), w1, k);
        std::vector<uint8_t> buffer(size_t(bh) * bw * bpp);
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                store(buffer.data() + (size_t(y) * bw + x) * bpp, grid[size_t(y)][size_t(x)]);
        return buffer;
    }
};

} // namespace

TEST(ShearDeskew, EveryPixelSizeAsTheLineByLineShear)
{
    std::mt19937 rng(12);
    for (int bpp : {1, 2, 3, 4})
        for (int s : {-96, -40, -26, -25, -3, 7, 25, 26, 61, 96}) {
            const int h = 23, w = 31;
            std::vector<uint8_t> page(size_t(h) * w * bpp);
            for (uint8_t& v : page)
                v = uint8_t(rng());
            if (bpp == 2)
                for (size_t i = 0; i < page.size(); i += 2)
                    page[i] &= 0x7F;
            int nh = 0, nw = 0;
            ASSERT_EQ(skrotdim(s, 512, h, w, &nh, &nw), 0);
            const int bh = nh + 2, bw = nw + 3;
            const ReferenceShear ref{bpp, {200, 17, 99, 4}};
            std::vector<uint8_t> buffer(size_t(bh) * bw * bpp, 0);
            std::copy(page.begin(), page.end(), buffer.begin());
            ASSERT_EQ(skrotimg_bg_mem(s, 512, bpp, buffer.data(), h, w, ref.bg.data(), bh, bw, nullptr), 0);
            // The reference leaves everything it never writes at 0, like the module's re-laying.
            EXPECT_EQ(buffer, ref.correct(page, h, w, s, bh, bw)) << "bpp " << bpp << " skew " << s;
        }
}
