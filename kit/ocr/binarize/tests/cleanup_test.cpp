#include "cleanup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Grey = std::vector<uint8_t>;

struct Bits {
    int h, w, bpl;
    std::vector<uint8_t> b;
    Bits(int height, int width) : h(height), w(width), bpl(((width + 31) / 32) * 4), b(size_t(height) * bpl, 0) {}
    void set(int x, int y) { b[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8)); }
    bool get(int x, int y) const { return b[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }
    void rect(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y);
    }
    int count() const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += get(x, y);
        return n;
    }
};

TEST(Despeckle, SizeLimit)
{
    Bits p(20, 40);
    p.set(3, 3);                // one pixel
    p.set(10, 5), p.set(11, 6); // two pixels touching at a corner: one component
    p.rect(20, 23, 10, 13);     // nine pixels
    Bits q = p;
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 0), 0);
    EXPECT_EQ(q.b, p.b);
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 1), 0);
    EXPECT_FALSE(q.get(3, 3));
    EXPECT_TRUE(q.get(10, 5) && q.get(11, 6));
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 9), 0);
    EXPECT_EQ(q.count(), 0);
    Bits empty(0, 8);
    EXPECT_EQ(vek_despeckl_mem(empty.b.data(), 0, 8, 4, 5), 0);
}

TEST(Despeckle, ComponentsOfAnyShapeAreJoined)
{
    // A "U" whose arms meet only at the bottom, and a spiral of one-pixel steps: each is one component.
    Bits p(30, 40);
    p.rect(2, 4, 2, 20), p.rect(10, 12, 2, 20), p.rect(2, 12, 20, 22);
    for (int i = 0; i < 8; ++i)
        p.set(20 + i, 2 + i);
    Bits q = p;
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 7), 0);
    EXPECT_EQ(q.count(), p.count() - 0); // the diagonal has 8 pixels, the U many more: both stay
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 8), 0);
    EXPECT_EQ(q.count(), p.count() - 8);
}

TEST(Despeckle, BusyPageDoesNotOverflowTheTables)
{
    // A checkerboard of isolated pixels: hundreds of thousands of runs and components.
    Bits p(700, 700);
    for (int y = 0; y < p.h; y += 2)
        for (int x = 0; x < p.w; x += 2)
            p.set(x, y);
    ASSERT_EQ(vek_despeckl_mem(p.b.data(), p.h, p.w, p.bpl, 1), 0);
    EXPECT_EQ(p.count(), 0);
}

int reject_all(void*, int, int, int) { return 1; }
int keep_all(void*, int, int, int) { return 2; }

TEST(Despeckle, TestsAndProximity)
{
    Bits p(30, 64);
    p.rect(10, 60, 10, 11); // a 50-pixel stroke
    p.set(30, 12);          // a dot one white row below it
    p.set(30, 20);          // a dot nine rows below
    Bits q = p;
    ASSERT_EQ(vek_despeckl_c_mem(q.b.data(), q.h, q.w, q.bpl, 2, 3), 0);
    EXPECT_TRUE(q.get(30, 12));
    EXPECT_FALSE(q.get(30, 20));
    EXPECT_EQ(q.count(), 51);
    Bits r = p, s = p;
    vek_despeckl_c_mem(r.b.data(), r.h, r.w, r.bpl, 2, 0);
    vek_despeckl_mem(s.b.data(), s.h, s.w, s.bpl, 2);
    EXPECT_EQ(r.b, s.b);
    Bits t = p;
    vek_despeckl_cb_mem(t.b.data(), t.h, t.w, t.bpl, keep_all, nullptr);
    EXPECT_EQ(t.b, p.b);
    vek_despeckl_cb_mem(t.b.data(), t.h, t.w, t.bpl, reject_all, nullptr);
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(vek_despeckl_mem(p.b.data(), 70000, 8, 4, 1), -1); // beyond the page record's 16 bits
}

TEST(LineRemoval, RulesGoStrokesStay)
{
    Bits p(60, 300);
    p.rect(20, 220, 30, 33);  // a 200-pixel rule, 3 thick
    p.rect(20, 120, 50, 53);  // a 100-pixel line: stays
    p.rect(100, 101, 15, 45); // a 30-pixel stroke crossing the rule
    Bits before = p;
    stt_lrm* r = vek_lrm_init_mem(p.b.data(), p.h, p.w, p.bpl);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(vek_lrm_do_horz(r), 0);
    EXPECT_FALSE(p.get(50, 31));
    EXPECT_TRUE(p.get(50, 51));
    for (int y = 15; y < 45; ++y)
        EXPECT_TRUE(p.get(100, y)) << y;
    EXPECT_EQ(vek_lrm_set_zone(r, 0, 300, 0, 60), 0);
    EXPECT_EQ(vek_lrm_set_zone(r, 0, 301, 0, 60), -1);
    EXPECT_EQ(vek_lrm_set_zone(r, 5, 5, 0, 60), -1);
    EXPECT_EQ(vek_lrm_set_horz_min_length(r, 65536), 0);
    EXPECT_EQ(r->horz_min_length, 0);
    EXPECT_EQ(vek_lrm_exit(r), 0);
    EXPECT_EQ(vek_lrm_exit(nullptr), -1);
    EXPECT_EQ(vek_lrm_init_mem(p.b.data(), 1, 9, 1), nullptr);

    // Vertical removal of the stroke turned into a rule.
    Bits v(300, 40);
    v.rect(10, 13, 20, 220);
    stt_lrm* rv = vek_lrm_init_mem(v.b.data(), v.h, v.w, v.bpl);
    ASSERT_EQ(vek_lrm_do_vert(rv), 0);
    EXPECT_EQ(v.count(), 0);
    vek_lrm_exit(rv);
}

TEST(GreyScaling, Reductions)
{
    Grey out(4);
    Grey a = {1, 2, 3, 4};
    half_grey(a.data(), 2, 2, out.data());
    EXPECT_EQ(out[0], 2);
    Grey b = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    half_grey(b.data(), 3, 3, out.data());
    EXPECT_EQ(out, (Grey{30, (30 + 60) >> 1, (70 + 80) >> 1, 90}));
    Grey c = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    third_grey(c.data(), 3, 4, out.data());
    EXPECT_EQ(out[0], (1 + 2 + 3 + 5 + 6 + 7 + 9 + 10 + 11) / 9);
    EXPECT_EQ(out[1], (4 + 8 + 12) / 3);
    Grey q(24, 0);
    for (int y = 0; y < 4; ++y)
        q[y * 6 + 4] = uint8_t(y < 3 ? 1 : 0), q[y * 6 + 5] = uint8_t(y == 0 ? 2 : 1);
    quarter_grey(q.data(), 4, 6, out.data());
    EXPECT_EQ(out[1], 0);
}

TEST(GreyScaling, Enlargements)
{
    Grey a = {10, 20}, out(16);
    double_grey(a.data(), 1, 2, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 8), (Grey{10, 10, 15, 20, 10, 10, 15, 20}));
    Grey in_place(8, 0);
    in_place[0] = 10, in_place[1] = 20;
    double_grey(in_place.data(), 1, 2, in_place.data());
    EXPECT_EQ(in_place, (Grey{10, 10, 15, 20, 10, 10, 15, 20}));
    double_grey_x(a.data(), 1, 2, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 4), (Grey{10, 15, 20, 20}));
    double_grey_y(a.data(), 2, 1, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 4), (Grey{10, 15, 20, 20}));
    Grey r1 = {0, 0, 255};
    double_grey_ccd_x(r1.data(), 1, 3, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 6), (Grey{0, 0, 0, 0, 55, 199}));
    Grey r2 = {255, 0, 0};
    double_grey_ccd_x(r2.data(), 1, 3, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 6), (Grey{255, 255, 199, 55, 0, 0}));
    int L = 0;
    Grey f = {0, 40, 80, 120};
    grey_3by2_x(f.data(), 1, 4, out.data(), &L);
    EXPECT_EQ(L, 5);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 5), (Grey{0, 30, 50, 80, 120}));
    Grey g = {0, 40, 80, 120, 160};
    grey_3by2_x(g.data(), 1, 5, out.data(), &L);
    EXPECT_EQ(L, 7);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 7), (Grey{0, 30, 50, 80, 110, 130, 160}));
}

TEST(GreyScaling, AreaResampling)
{
    Grey out(8, 0xEE);
    Grey a = {0, 100, 200, 40};
    grey_scale_y(a.data(), 4, 1, out.data(), 2);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 2), (Grey{50, 120}));
    Grey b = {200, 100};
    grey_scale_y(b.data(), 2, 1, out.data(), 1);
    EXPECT_EQ(out[0], 150);
    Grey ten(10, 255);
    grey_scale_y(ten.data(), 10, 1, out.data(), 3);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 3), (Grey{253, 253, 253}));
    Grey z = {0, 100};
    std::fill(out.begin(), out.end(), 0xEE);
    grey_scale_y(z.data(), 2, 1, out.data(), 4);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 5), (Grey{0, 0, 100, 100, 0xEE}));
    grey_scale_y(z.data(), 2, 1, out.data(), 3);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 3), (Grey{0, 49, 100}));
    Grey w = {255, 255};
    grey_scale_y(w.data(), 2, 1, out.data(), 7);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 7), (Grey{255, 255, 255, 254, 254, 254, 254}));
    grey_scale_x(w.data(), 1, 1, out.data(), 3);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 3), (Grey{255, 255, 255}));
}

} // namespace
