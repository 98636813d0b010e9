#include "graphics.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace {

struct Bitmap {
    int rows, bpl;
    std::vector<uint8_t> bytes;
    Bitmap(int r, int b) : rows(r), bpl(b), bytes(size_t(r) * b, 0) {}
    void set(int x, int y) { bytes[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8)); }
    bool get(int x, int y) const { return bytes[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }
    uint8_t* data() { return bytes.data(); }
    std::vector<int> row(int y) const
    {
        std::vector<int> xs;
        for (int x = 0; x < 8 * bpl; ++x)
            if (get(x, y))
                xs.push_back(x);
        return xs;
    }
    std::vector<int> column(int x) const
    {
        std::vector<int> ys;
        for (int y = 0; y < rows; ++y)
            if (get(x, y))
                ys.push_back(y);
        return ys;
    }
};

Bitmap row_of(std::initializer_list<int> xs)
{
    Bitmap b(1, 8);
    for (int x : xs)
        b.set(x, 0);
    return b;
}

Bitmap column_of(int rows, std::initializer_list<int> ys)
{
    Bitmap b(rows, 4);
    for (int y : ys)
        b.set(3, y);
    return b;
}

TEST(BitmapLogic, CombineAndCount)
{
    Bitmap a(3, 5), b(3, 5);
    a.set(1, 0), a.set(9, 2), b.set(9, 2), b.set(30, 1);
    Bitmap c = a;
    vek_gr_and(c.data(), b.data(), 3, 5);
    EXPECT_EQ(vek_gr_nb_black(c.data(), 3, 5), 1);
    c = a;
    vek_gr_or(c.data(), b.data(), 3, 5);
    EXPECT_EQ(vek_gr_nb_black(c.data(), 3, 5), 3);
    vek_gr_xor(c.data(), b.data(), 3, 5);
    Bitmap t = a; // (a | b) ^ b == a & ~b
    vek_gr_and_not(t.data(), b.data(), 3, 5);
    EXPECT_EQ(c.bytes, t.bytes);
    vek_gr_invert(c.data(), 3, 5);
    EXPECT_EQ(vek_gr_nb_black(c.data(), 3, 5), 3 * 40 - 1);
    EXPECT_EQ(vek_gr_nb_black_rect(a.data(), 3, 5, 0, 10, 0, 3), 2);
    EXPECT_EQ(vek_gr_nb_black_rect(a.data(), 3, 5, 0, 41, 0, 3), -1);
    Bitmap d(3, 5);
    EXPECT_EQ(vek_gr_or_rect2(d.data(), a.data(), 3, 5, 2, 10, 0, 3), 0);
    EXPECT_EQ(d.row(2), std::vector<int>{9});
    EXPECT_TRUE(d.row(0).empty());
    EXPECT_EQ(vek_gr_test_color(0, 40, 0, 3, d.data(), 40, 3, 5, 0), 1);
    EXPECT_EQ(vek_gr_test_color(0, 9, 0, 3, d.data(), 40, 3, 5, 0), 0);
    Bitmap full(2, 4);
    vek_gr_invert(full.data(), 2, 4);
    EXPECT_EQ(vek_gr_test_color(3, 29, 0, 2, full.data(), 32, 2, 4, 1), 0);
}

TEST(RunMorphology, RowMembers)
{
    struct Case {
        int (*member)(VekError*, int, uint8_t*, int, int, int, int, int);
        int n, x0, x1;
        std::initializer_list<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {vek_gr_closing_x, 4, 0, 64, {5, 6}, {5, 6}},
        {vek_gr_closing_x, 4, 0, 64, {5, 9}, {5, 6, 7, 8, 9}},
        {vek_gr_closing_x, 3, 0, 64, {5, 9}, {5, 9}},
        {vek_gr_opening_x, 3, 4, 64, {4, 5, 10, 11, 12}, {10, 11, 12}},
        {vek_gr_eroding_x, 2, 0, 64, {1, 2, 3, 4, 10, 11, 12, 13, 14}, {12}},
        {vek_gr_dilating_x, 2, 4, 20, {4, 10}, {4, 5, 6, 8, 9, 10, 11, 12}},
        {vek_gr_dilating1_x, 2, 0, 64, {10, 20, 21}, {8, 9, 10, 11, 12, 20, 21}},
        {vek_gr_removing_x, 2, 0, 64, {1, 2, 10, 11, 12}, {1, 2}},
        {vek_gr_opening_x, 0, 0, 64, {1}, {1}},
    };
    for (const auto& c : cases) {
        Bitmap b = row_of(c.in);
        EXPECT_EQ(c.member(nullptr, c.n, b.data(), b.bpl, c.x0, c.x1, 0, 1), 0);
        EXPECT_EQ(b.row(0), c.out);
    }
    // Whole bytes between partial ends.
    Bitmap wide = row_of({3, 40});
    vek_gr_closing_x(nullptr, 50, wide.data(), wide.bpl, 0, 64, 0, 1);
    EXPECT_EQ(wide.row(0).size(), 38u);
}

TEST(RunMorphology, ColumnMembers)
{
    struct Case {
        int (*member)(VekError*, int, uint8_t*, int, int, int, int, int);
        int n, rows;
        std::initializer_list<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {vek_gr_closing_y, 4, 20, {5, 9}, {5, 6, 7, 8, 9}},
        {vek_gr_closing_y, 4, 20, {2, 3}, {2, 3}}, // the gap above reaches the top
        {vek_gr_closing_y, 9, 8, {0, 5}, {0, 1, 2, 3, 4, 5}},
        {vek_gr_opening_y, 2, 1, {0}, {}},
        {vek_gr_opening_y, 3, 20, {0, 1, 10, 11, 12}, {10, 11, 12}},
        {vek_gr_eroding_y, 2, 20, {1, 2, 3, 4, 10, 11, 12, 13, 14}, {12}},
        {vek_gr_eroding_y, 1, 20, {17, 18, 19}, {18}},
        {vek_gr_dilating_y, 2, 20, {5, 10}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {vek_gr_dilating_y, 3, 20, {0}, {0, 1, 2, 3}},
        {vek_gr_dilating1_y, 2, 20, {10, 19}, {8, 9, 10, 19}}, // a pixel in the last row stays as it is
        {vek_gr_removing_y, 2, 20, {1, 2, 10, 11, 12}, {1, 2}},
    };
    for (const auto& c : cases) {
        Bitmap b = column_of(c.rows, c.in);
        EXPECT_EQ(c.member(nullptr, c.n, b.data(), b.bpl, 0, 32, 0, c.rows), 0);
        EXPECT_EQ(b.column(3), c.out);
    }
}

TEST(RunMorphology, ColumnsEqualRowsOfTheTransposedBitmap)
{
    const int n = 48;
    Bitmap a(n, 8), t(n, 8);
    unsigned s = 99;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            s = s * 1103515245 + 12345;
            if ((s >> 16) % 3 == 0)
                a.set(x, y), t.set(y, x);
        }
    using M = int (*)(VekError*, int, uint8_t*, int, int, int, int, int);
    const std::pair<M, M> pairs[] = {{vek_gr_closing_y, vek_gr_closing_x},
                                     {vek_gr_opening_y, vek_gr_opening_x},
                                     {vek_gr_removing_y, vek_gr_removing_x},
                                     {vek_gr_eroding_y, vek_gr_eroding_x}};
    for (auto [col, row] : pairs) {
        Bitmap ac = a, tc = t;
        col(nullptr, 3, ac.data(), 8, 2, 45, 1, 47);
        row(nullptr, 3, tc.data(), 8, 1, 47, 2, 45);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(ac.get(x, y), tc.get(y, x)) << x << "," << y;
    }
}

TEST(Reduction, RulesAndSizes)
{
    boost::shared_ptr<stt_image> page, out;
    stt_image* p = vek_alloc_image(page, 10, 32, 4, 300);
    ASSERT_TRUE(p);
    EXPECT_EQ(vek_gr_do_scale(nullptr, 3, p, out), nullptr);
    EXPECT_FALSE(out);
    stt_image* r = vek_gr_do_scale(nullptr, 4, p, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->height, 3);
    EXPECT_EQ(r->resolution, 75);

    struct Case {
        uint8_t top;
        uint8_t any, all;
    };
    for (auto c : {Case{0x40, 0x8, 0x0}, Case{0xC0, 0x8, 0x8}, Case{0x60, 0xC, 0x4}}) {
        std::fill(p->storage.begin(), p->storage.end(), 0);
        p->data[0] = c.top;
        boost::shared_ptr<stt_image> any, all;
        EXPECT_EQ(vek_gr_do_scale(nullptr, 2, p, any)->data[0] >> 4, c.any);
        EXPECT_EQ(vek_gr_do_scale2(nullptr, 2, p, all)->data[0] >> 4, c.all);
    }
}

// Target pixel (x, t) of a reduction by f, pixel by pixel: any (or all) of the f x f block of
// source pixels, over the whole stored row, padding included; halving with all black takes the
// joined rows' pixels that are black together with their left neighbour in the same byte.
bool reduced_pixel(const stt_image* s, int f, bool all, int x, int t)
{
    const int b = s->bytes_per_row;
    auto px = [&](int c, int y) { return c >= 0 && c < 8 * b && (s->data[size_t(y) * b + c / 8] >> (7 - c % 8)) & 1; };
    if (t >= s->height / f || f * x >= 8 * b)
        return false;
    if (all && f == 2) {
        auto joined = [&](int c) { return px(c, 2 * t) || px(c, 2 * t + 1); };
        auto with_left = [&](int c) { return c % 8 != 0 && joined(c) && joined(c - 1); };
        return with_left(2 * x) || with_left(2 * x + 1);
    }
    bool any = false, every = true;
    for (int y = f * t; y < f * t + f; ++y)
        for (int c = f * x; c < f * x + f; ++c)
            if (px(c, y))
                any = true;
            else
                every = false;
    return all ? every : any;
}

TEST(Reduction, WordPathsMatchPixelBlocks)
{
    std::mt19937 rng(11);
    for (int b : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 33, 40, 41})
        for (int h : {1, 2, 3, 4, 5, 7, 8, 9, 17})
            for (int density : {2, 30, 95}) {
                boost::shared_ptr<stt_image> page;
                stt_image* p = vek_alloc_image(page, h, 8 * b, b, 300);
                ASSERT_TRUE(p);
                for (int i = 0; i < h * b; ++i) {
                    uint8_t v = 0;
                    for (int k = 0; k < 8; ++k)
                        v = uint8_t(v << 1 | (int(rng() % 100) < density));
                    p->data[i] = v;
                }
                for (int f : {2, 4, 8})
                    for (bool all : {false, true}) {
                        boost::shared_ptr<stt_image> out;
                        stt_image* r = all ? vek_gr_do_scale2(nullptr, f, p, out) : vek_gr_do_scale(nullptr, f, p, out);
                        ASSERT_TRUE(r);
                        for (int t = 0; t < r->height; ++t)
                            for (int x = 0; x < 8 * r->bytes_per_row; ++x)
                                ASSERT_EQ((r->data[size_t(t) * r->bytes_per_row + x / 8] >> (7 - x % 8)) & 1,
                                          int(reduced_pixel(p, f, all, x, t)))
                                    << "bytes " << b << " rows " << h << " density " << density << " by " << f
                                    << (all ? " all" : " any") << " at " << x << ", " << t;
                    }
            }
}

TEST(Reduction, ExpandByEight)
{
    boost::shared_ptr<stt_image> s, l;
    stt_image* small = vek_alloc_image(s, 2, 2, 4, 37);
    stt_image* large = vek_alloc_image(l, 16, 16, 4, 300);
    small->data[0] = 0x40; // pixel (1, 0)
    ASSERT_EQ(vek_gr_do_unscale(8, small, large), 0);
    for (int y = 0; y < 16; ++y)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(large->data[y * 4 + k], (y < 8 && k == 1) ? 0xFF : 0) << y << " " << k;
    boost::shared_ptr<stt_image> tall;
    EXPECT_EQ(vek_gr_do_unscale(8, small, vek_alloc_image(tall, 23, 16, 4, 300)), 0);
    EXPECT_EQ(vek_gr_do_unscale(8, small, vek_alloc_image(tall, 24, 16, 4, 300)), -1);
    EXPECT_EQ(vek_gr_do_unscale(3, small, large), -1);
}

TEST(Skew, EqualScoresKeepTheEarlierCandidate)
{
    std::vector<uint8_t> blank(16 * 8, 0);
    const int slopes[] = {4, 0, -4};
    int best = 99;
    double score = -1;
    ASSERT_EQ(vek_gr_skew0(3, slopes, blank.data(), 16, 8, &best, &score), 0);
    EXPECT_EQ(best, 4);
    EXPECT_EQ(vek_gr_skew0(0, slopes, blank.data(), 16, 8, &best, &score), -1);
}

} // namespace

namespace {

TEST(RunMorphology, DiagonalMembers)
{
    Bitmap a(16, 2);
    a.set(10, 5), a.set(8, 7);
    ASSERT_EQ(vek_gr_closing_xy(nullptr, 3, a.data(), 2, 16, 0, 16, 0, 16), 0);
    EXPECT_TRUE(a.get(9, 6));
    Bitmap b(16, 2);
    b.set(8, 5), b.set(10, 7);
    ASSERT_EQ(vek_gr_closing_yx(nullptr, 3, b.data(), 2, 16, 0, 16, 0, 16), 0);
    EXPECT_TRUE(b.get(9, 6));
    Bitmap c(16, 2), d(16, 2);
    c.set(10, 5), c.set(8, 7);
    d = c;
    vek_gr_closing_xy(nullptr, 3, c.data(), 2, 16, 0, 16, 0, 16);
    vek_gr_closing_xy_s(nullptr, 1, 3, d.data(), 2, 16, 0, 16, 0, 16);
    EXPECT_EQ(c.bytes, d.bytes);
    // A two-pixel diagonal run from the top row survives the opening; the same run in a column does not.
    Bitmap e(16, 2);
    e.set(5, 0), e.set(4, 1);
    vek_gr_opening_xy(nullptr, 3, e.data(), 2, 16, 0, 16, 0, 16);
    EXPECT_TRUE(e.get(5, 0) && e.get(4, 1));
    Bitmap f(16, 2);
    f.set(5, 0), f.set(5, 1);
    vek_gr_opening_y(nullptr, 3, f.data(), 2, 0, 16, 0, 16);
    EXPECT_FALSE(f.get(5, 0) || f.get(5, 1));
    // An inner run shorter than n is cleared.
    Bitmap g(16, 2);
    g.set(9, 4), g.set(8, 5);
    vek_gr_opening_xy(nullptr, 3, g.data(), 2, 16, 0, 16, 0, 16);
    EXPECT_FALSE(g.get(9, 4) || g.get(8, 5));
}

} // namespace
