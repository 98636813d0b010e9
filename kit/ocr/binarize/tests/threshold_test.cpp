#include "binarize.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

using Grey = std::vector<uint8_t>;

bool black(const std::vector<uint8_t>& bitmap, int bpl, int x, int y)
{
    return bitmap[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8));
}

// A grey page whose histogram is the given one (rows of 64 pixels).
Grey page_of(const std::vector<uint32_t>& h)
{
    Grey g;
    for (int k = 0; k < 256; ++k)
        g.insert(g.end(), h[k], uint8_t(k));
    while (g.size() % 64)
        g.push_back(g.empty() ? 0 : g.back());
    return g;
}

double between_class(const std::vector<uint32_t>& h, int t)
{
    double n = 0, s = 0, w0 = 0, s0 = 0;
    for (int k = 0; k < 256; ++k) {
        n += h[k], s += double(k) * h[k];
        if (k <= t)
            w0 += h[k], s0 += double(k) * h[k];
    }
    double w1 = n - w0, m = s / n, m0 = w0 ? s0 / w0 : 0, m1 = w1 ? (s - s0) / w1 : 0;
    return w0 * (m0 - m) * (m0 - m) + w1 * (m1 - m) * (m1 - m);
}

std::vector<std::vector<uint32_t>> histogram_table()
{
    std::vector<std::vector<uint32_t>> table;
    auto add = [&](std::initializer_list<std::pair<int, uint32_t>> bins) {
        std::vector<uint32_t> h(256, 0);
        for (auto [k, c] : bins)
            h[k] += c;
        table.push_back(h);
    };
    add({{0, 100}, {255, 900}});
    add({{0, 900}, {255, 100}});
    add({{10, 300}, {200, 700}});
    add({{40, 50}, {41, 50}, {180, 400}, {181, 500}});
    add({{0, 1}, {1, 1}, {2, 1}, {250, 1000}});
    add({{100, 500}, {101, 500}});
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        // Two noisy modes, ink and paper, of random means, spreads and proportions.
        std::vector<uint32_t> h(256, 0);
        std::normal_distribution<double> ink(20 + rng() % 90, 3 + rng() % 25), paper(150 + rng() % 100, 3 + rng() % 20);
        int n_ink = 200 + rng() % 3000, n_paper = 2000 + rng() % 20000;
        for (int j = 0; j < n_ink; ++j)
            ++h[std::clamp(int(ink(rng)), 0, 255)];
        for (int j = 0; j < n_paper; ++j)
            ++h[std::clamp(int(paper(rng)), 0, 255)];
        table.push_back(h);
    }
    return table;
}

TEST(Otsu, EqualsOpenCvOnATableOfHistograms)
{
    int equal = 0, ties = 0;
    for (const auto& h : histogram_table()) {
        Grey g = page_of(h);
        uint8_t ours = 0;
        bi_grey_otsu(g.data(), int(g.size() / 64), 64, &ours);
        // page_of pads with copies of the last level; compare on the padded histogram
        std::vector<uint32_t> hp(256, 0);
        for (auto v : g)
            ++hp[v];
        cv::Mat m(int(g.size() / 64), 64, CV_8UC1, g.data()), out;
        const int theirs = int(cv::threshold(m, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
        if (ours == theirs) {
            ++equal;
        } else {
            // Only a tie of the between-class variance may split the two choices.
            EXPECT_NEAR(between_class(hp, ours), between_class(hp, theirs), 1e-9 * between_class(hp, ours))
                << int(ours) << " vs " << theirs;
            ++ties;
        }
        // Both make the same pixels black: OpenCV's dark class is level <= t.
        std::vector<uint8_t> bitmap(size_t(m.rows) * 8);
        bi_grey_do_global(0, g.data(), m.rows, 64, bitmap.data());
        if (ours == theirs) {
            for (int y = 0; y < m.rows; ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(black(bitmap, 8, x, y), out.at<uint8_t>(y, x) == 0) << x << "," << y;
        }
    }
    std::printf("Otsu: %d equal to OpenCV, %d variance ties\n", equal, ties);
    EXPECT_GT(equal, 40);
}

TEST(Otsu, CleanTwoLevelPageKeepsItsBlackPixels)
{
    const int rows = 4, cols = 40, bpl = bi_bytes_per_line(cols);
    for (double ink : {0.05, 0.5, 0.9}) {
        Grey g(rows * cols, 255);
        for (int i = 0; i < int(ink * rows * cols); ++i)
            g[(i * 7) % (rows * cols)] = 0;
        std::vector<uint8_t> bitmap(rows * bpl, 0xff);
        bi_grey_do_global(0, g.data(), rows, cols, bitmap.data());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                ASSERT_EQ(black(bitmap, bpl, x, y), g[y * cols + x] == 0);
        // padding bits stay clear
        EXPECT_EQ(bitmap[bpl - 1] & 0xff, 0);
    }
}

TEST(Otsu, EdgeCases)
{
    Grey g(3 * 10, 10);
    for (int i = 0; i < 20; ++i)
        g[i] = 200;
    uint8_t t = 0;
    bi_grey_otsu(g.data(), 3, 10, &t);
    EXPECT_EQ(t, 10);
    const int bpl = bi_bytes_per_line(10);
    std::vector<uint8_t> bitmap(3 * bpl);
    bi_grey_do_global(0, g.data(), 3, 10, bitmap.data());
    EXPECT_TRUE(black(bitmap, bpl, 0, 2));  // level 10 is the dark class
    EXPECT_FALSE(black(bitmap, bpl, 0, 0)); // level 200 is paper

    Grey one(3 * 10, 77);
    bi_grey_do_global(0, one.data(), 3, 10, bitmap.data());
    EXPECT_EQ(bitmap, std::vector<uint8_t>(3 * bpl, 0)); // one level: all white
    bi_grey_otsu(one.data(), 3, 10, &t);
    EXPECT_EQ(t, 0);
    bi_grey_otsu(one.data(), 0, 10, &t);
    EXPECT_EQ(t, 0);

    bi_grey_do_global(128, g.data(), 3, 10, bitmap.data());
    EXPECT_TRUE(black(bitmap, bpl, 0, 2));
    bi_grey_do_global(10, g.data(), 3, 10, bitmap.data()); // a given threshold: strictly below
    EXPECT_FALSE(black(bitmap, bpl, 0, 2));
}

TEST(ThresholdFill, ShortRangeFillOfOneCell)
{
    Grey m(5 * 5, 0);
    m[2 * 5 + 2] = 100;
    bi_fill_iterate_near_known_thresh_3x3(1, m.data(), 5, 5);
    EXPECT_EQ(m[2 * 5 + 1], 100);
    EXPECT_EQ(m[2 * 5 + 3], 100);
    EXPECT_EQ(m[1 * 5 + 2], 100); // above: the cell is its lower neighbour
    EXPECT_EQ(m[3 * 5 + 2], 0);   // below: the cell above is not a neighbour
    EXPECT_EQ(m[1 * 5 + 1], 100);
    EXPECT_EQ(m[3 * 5 + 3], 100);
    Grey row(5, 0);
    row[2] = 9;
    bi_fill_iterate_near_known_thresh_3x3(3, row.data(), 5, 1);
    EXPECT_EQ(row, (Grey{0, 0, 9, 0, 0}));
}

TEST(ThresholdFill, MinimumPropagationAndMean)
{
    Grey m(4 * 6, 0);
    m.back() = 100;
    bi_fill_all_unknown_thresh(false, m.data(), 6, 4);
    EXPECT_EQ(m, Grey(m.size(), 100));
    Grey w(4 * 6, 0);
    w[7] = 255;
    bi_fill_all_unknown_thresh(false, w.data(), 6, 4);
    EXPECT_EQ(w[0], 0);
    Grey one(9 * 11, 0);
    one[4 * 11 + 5] = 77;
    bi_fill_all_unknown_thresh(true, one.data(), 11, 9);
    EXPECT_EQ(one, Grey(one.size(), 77));
}

TEST(RunMorphology, ErodeAndDilate)
{
    const int bpl = 8;
    auto row_of = [](std::initializer_list<int> xs) {
        std::vector<uint8_t> r(8, 0);
        for (int x : xs)
            r[x / 8] |= uint8_t(0x80 >> (x % 8));
        return r;
    };
    auto r = row_of({1, 4, 5, 10, 11, 12});
    bi_eroding_x(1, r.data(), bpl, 0, 64, 0, 1);
    EXPECT_EQ(r, row_of({11}));
    auto full = row_of({8, 9, 10, 11, 12, 13});
    bi_eroding_x(2, full.data(), bpl, 8, 14, 0, 1);
    EXPECT_EQ(full, row_of({10, 11}));
    auto d = row_of({8});
    bi_dilating_x(3, d.data(), bpl, 8, 20, 0, 1);
    EXPECT_EQ(d, row_of({8, 9, 10, 11}));

    std::vector<uint8_t> sq(40 * 5, 0);
    sq[20 * 5 + 2] |= 0x80 >> 4; // cell (20, 20)
    bi_dilating_x(16, sq.data(), 5, 0, 40, 0, 40);
    bi_dilating_y(16, sq.data(), 5, 0, 40, 0, 40);
    int n = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            n += black(sq, 5, x, y);
    EXPECT_EQ(n, 33 * 33);
    bi_eroding_y(16, sq.data(), 5, 0, 40, 0, 40);
    n = 0;
    for (int y = 0; y < 40; ++y)
        n += black(sq, 5, 20, y);
    EXPECT_EQ(n, 1);
}

} // namespace
