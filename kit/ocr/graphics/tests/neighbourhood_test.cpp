#include "graphics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct B {
    int rows, bpl;
    std::vector<uint8_t> b;
    B(int r, int bp) : rows(r), bpl(bp), b(size_t(r) * bp, 0) {}
    void set(int x, int y) { b[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8)); }
    bool get(int x, int y) const { return b[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }
    int count() const { return vek_gr_nb_black(b.data(), rows, bpl); }
    uint8_t* data() { return b.data(); }
};

using Op = int (*)(const uint8_t*, int, int, uint8_t*);

TEST(Neighbourhood, SinglePixel)
{
    B p(40, 4);
    p.set(13, 20);
    struct Case {
        Op op;
        int count;
    };
    for (auto c : {Case{vek_gr_dilate, 9}, Case{vek_gr_dilate_x, 3}, Case{vek_gr_dilate_y, 3}, Case{vek_gr_erode, 0}}) {
        B out(40, 4);
        c.op(p.data(), 40, 4, out.data());
        EXPECT_EQ(out.count(), c.count);
    }
    B out(40, 4);
    ASSERT_EQ(vek_gr_dilate_8y(nullptr, p.data(), 40, 4, out.data()), 0);
    EXPECT_EQ(out.count(), 17);
    vek_gr_despeckle(p.data(), 40, 32, 4, out.data());
    EXPECT_EQ(out.count(), 0);
    EXPECT_EQ(vek_gr_open_8y(nullptr, p.data(), 40, 6, out.data()), -1);
}

// The three-pixel segments along the rows, by their definition a pixel at a time (paper past the
// row's ends): on random bitmaps of one to many bytes a row, every bit as the pixel's.
TEST(Neighbourhood, RowSegmentsAsThePixelByPixelOnes)
{
    uint32_t seed = 5;
    for (const int bpl : {1, 2, 3, 17, 64, 129})
        for (const int rows : {1, 2, 7}) {
            B p(rows, bpl);
            for (uint8_t& v : p.b) {
                seed = seed * 1103515245u + 12345u;
                v = uint8_t(seed >> 23) & uint8_t(seed >> 13);
            }
            for (const bool dilate : {true, false}) {
                B got(rows, bpl), want(rows, bpl);
                (dilate ? vek_gr_dilate_x : vek_gr_erode_x)(p.data(), rows, bpl, got.data());
                const int w = 8 * bpl;
                for (int y = 0; y < rows && (dilate || rows > 1); ++y)
                    for (int x = 0; x < w; ++x) {
                        const bool l = x > 0 && p.get(x - 1, y), m = p.get(x, y), r = x + 1 < w && p.get(x + 1, y);
                        if (dilate ? l || m || r : l && m && r)
                            want.set(x, y);
                    }
                EXPECT_EQ(got.b, want.b) << (dilate ? "dilated " : "eroded ") << rows << " x " << bpl;
            }
        }
}

TEST(Neighbourhood, NeighboursAcrossABytesBoundary)
{
    B p(3, 4);
    p.set(7, 1), p.set(8, 1);
    B out(3, 4);
    vek_gr_despeckle(p.data(), 3, 32, 4, out.data());
    EXPECT_EQ(out.b, p.b);
    vek_gr_dilate_x(p.data(), 3, 4, out.data());
    EXPECT_EQ(out.count(), 4);
}

TEST(Neighbourhood, SeventeenRowFamily)
{
    auto bar = [](int top, int height) {
        B p(60, 4);
        for (int y = top; y < top + height; ++y)
            p.set(10, y);
        return p;
    };
    B out(60, 4);
    B b16 = bar(20, 16), b17 = bar(20, 17), b9 = bar(0, 9);
    vek_gr_open_8y(nullptr, b16.data(), 60, 4, out.data());
    EXPECT_EQ(out.count(), 0);
    vek_gr_remove_8y(nullptr, b16.data(), 60, 4, out.data());
    EXPECT_EQ(out.b, b16.b);
    vek_gr_open_8y(nullptr, b17.data(), 60, 4, out.data());
    EXPECT_EQ(out.b, b17.b);
    vek_gr_remove_8y(nullptr, b17.data(), 60, 4, out.data());
    EXPECT_EQ(out.count(), 0);
    vek_gr_open_8y(nullptr, b9.data(), 60, 4, out.data());
    EXPECT_EQ(out.b, b9.b);
    B dot(60, 4);
    dot.set(5, 3);
    vek_gr_close_8y(nullptr, dot.data(), 60, 4, out.data());
    for (int y = 0; y <= 3; ++y)
        EXPECT_TRUE(out.get(5, y));
    for (int gap : {16, 17}) {
        B lines(60, 4);
        for (int x = 0; x < 32; ++x)
            lines.set(x, 20), lines.set(x, 21 + gap);
        vek_gr_close_8y(nullptr, lines.data(), 60, 4, out.data());
        EXPECT_EQ(out.get(4, 28), gap == 16) << gap;
    }
}

TEST(Neighbourhood, AllBlackAndSingleRow)
{
    B all(5, 4);
    std::fill(all.b.begin(), all.b.end(), 0xFF);
    B out(5, 4);
    vek_gr_erode(all.data(), 5, 4, out.data());
    EXPECT_EQ(out.count(), 3 * 30);
    vek_gr_edge(all.data(), out.data(), 5, 4);
    EXPECT_EQ(out.b[0], 0xFF);
    EXPECT_EQ(out.b[2 * 4 + 1], 0);
    B row(1, 4), o1(1, 4);
    std::fill(row.b.begin(), row.b.end(), 0xFF);
    for (Op op : {vek_gr_erode, vek_gr_erode_x, vek_gr_erode_y}) {
        op(row.data(), 1, 4, o1.data());
        EXPECT_EQ(o1.count(), 0);
    }
}

} // namespace
