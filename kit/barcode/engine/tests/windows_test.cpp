// Windows of ruled cells: staircases of their sides, corners, and the window report.
#include "qunebarcode.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qbc::WindowSegment;

bool operator==(const WindowSegment& a, const WindowSegment& b)
{
    return a.level == b.level && a.first == b.first && a.last == b.last;
}

TEST(Windows, StaircaseOfASide)
{
    struct Case {
        std::vector<int16_t> profile;
        int d;
        std::vector<WindowSegment> expected;
    };
    const Case cases[] = {
        // the top edge rises by 2: the segment goes on (3 below the first edge)
        {{20, 20, 18}, 1, {{23, 5, 7}}},
        // falls by 1: a new segment 5 below the new edge
        {{20, 21, 21}, 1, {{23, 5, 5}, {26, 6, 7}}},
        // rises by 3: a new segment 3 below the new edge
        {{20, 17}, 1, {{23, 5, 5}, {20, 6, 6}}},
        // a right side: the inside lies toward smaller columns
        {{100, 100, 101}, -1, {{97, 5, 7}}},
        {{100, 99}, -1, {{97, 5, 5}, {94, 6, 6}}},
    };
    for (const Case& c : cases) {
        const auto got = qbc::window_staircase(c.profile, 5, c.d);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.expected[i]) << "segment " << i << ": " << got[i].level << " " << got[i].first
                                                 << "-" << got[i].last;
    }
    EXPECT_TRUE(qbc::window_staircase({}, 0, 1).empty());
    // at most 64 segments
    std::vector<int16_t> zigzag;
    for (int i = 0; i < 200; ++i)
        zigzag.push_back(int16_t(i % 2 ? 30 : 20));
    EXPECT_EQ(qbc::window_staircase(zigzag, 0, 1).size(), 64u);
}

TEST(Windows, CornersCutNeighbouringSides)
{
    // A 100 x 60 cell: top at row 13 over columns 10-110, right at column 107 over rows
    // 10-70, bottom at row 67, left at column 13.
    std::array<std::vector<WindowSegment>, 4> sides = {
        std::vector<WindowSegment>{{13, 10, 110}}, std::vector<WindowSegment>{{107, 10, 70}},
        std::vector<WindowSegment>{{67, 10, 110}}, std::vector<WindowSegment>{{13, 10, 70}}};
    std::array<int, 4> first{}, last{};
    qbc::window_corners(sides, first, last);
    EXPECT_TRUE(sides[0][0] == (WindowSegment{13, 13, 107}));
    EXPECT_TRUE(sides[1][0] == (WindowSegment{107, 13, 67}));
    EXPECT_TRUE(sides[2][0] == (WindowSegment{67, 13, 107}));
    EXPECT_TRUE(sides[3][0] == (WindowSegment{13, 13, 67}));
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(first[size_t(s)], 0);
        EXPECT_EQ(last[size_t(s)], 0);
    }

    // a top side whose first step is a single column: dropped, its start passed on, and the
    // left side's corner takes the next level
    std::array<std::vector<WindowSegment>, 4> steps = {
        std::vector<WindowSegment>{{13, 13, 13}, {16, 14, 107}}, std::vector<WindowSegment>{{107, 16, 67}},
        std::vector<WindowSegment>{{67, 13, 107}}, std::vector<WindowSegment>{{13, 13, 67}}};
    std::array<int, 4> f2 = {0, 0, 0, 0}, l2 = {1, 0, 0, 0};
    qbc::window_drop_points(steps, f2, l2);
    EXPECT_EQ(f2[0], 1);
    EXPECT_EQ(steps[0][1].first, 13);
    EXPECT_EQ(steps[3][0].first, 16);
}

// A white page with black rectangles.
struct Page {
    int w, h, stride;
    std::vector<uint8_t> bits;
    Page(int width, int height) : w(width), h(height), stride((width + 7) / 8), bits(size_t(stride) * size_t(height)) {}
    void fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                bits[size_t(y) * size_t(stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
};

struct Report {
    int index, side, a, b, c;
};
std::vector<Report> g_reports;

int32_t on_window(void*, int32_t index, int32_t side, int32_t a, int32_t b, int32_t c)
{
    g_reports.push_back({index, side, a, b, c});
    return 0;
}

TEST(Windows, ReportOfRuledCells)
{
    // Three cells in a row and two below them; lines 3 pixels thick.
    Page p(360, 320);
    auto hline = [&](int y, int x0, int x1) { p.fill(x0, y, x1, y + 2); };
    auto vline = [&](int x, int y0, int y1) { p.fill(x, y0, x + 2, y1); };
    hline(20, 20, 322), hline(140, 20, 322);
    for (int x : {20, 120, 220, 320})
        vline(x, 20, 142);
    hline(170, 20, 222), hline(290, 20, 222);
    for (int x : {20, 120, 220})
        vline(x, 170, 292);
    dtct_handle* ctx = dtct_initialize();
    ASSERT_EQ(dtct_set_image(ctx, p.bits.data(), p.w, p.h, p.stride, 300), 0);
    dtct_set_option(ctx, 28, 1);
    dtct_set_option(ctx, 8, 1);
    dtct_set_option(ctx, 9, reinterpret_cast<intptr_t>(&on_window));
    const int e = qbc::new_entry(ctx, 64);
    qbc::set_asym_zone(ctx, e, 180, 160, 180, 180, 160, 160);
    g_reports.clear();
    qbc::do_single_zone_processing(ctx, qbc::entry_at(ctx, e));
    dtct_destroy_handle(ctx);
    ASSERT_FALSE(g_reports.empty());
    // count, most in one row, rows: every top-line feature starts the largest cell it closes
    EXPECT_EQ(g_reports[0].index, -1);
    EXPECT_EQ(g_reports[0].a, 5);
    EXPECT_EQ(g_reports[0].b, 3);
    EXPECT_EQ(g_reports[0].c, 2);
    // the first window is the whole first row: its inner outline 3 pixels inside the lines
    std::vector<Report> first;
    for (const Report& r : g_reports)
        if (r.index == 0)
            first.push_back(r);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].side, 1); // top: level row, columns
    EXPECT_EQ(first[0].a, 25);
    EXPECT_EQ(first[0].b, 25);
    EXPECT_EQ(first[0].c, 317);
    EXPECT_EQ(first[1].side, 0); // right: level column, rows
    EXPECT_EQ(first[1].a, 317);
    EXPECT_EQ(first[2].side, 3); // bottom
    EXPECT_EQ(first[2].a, 137);
    EXPECT_EQ(first[3].side, 2); // left
    EXPECT_EQ(first[3].a, 25);
    EXPECT_EQ(first[3].b, 25);
    EXPECT_EQ(first[3].c, 137);
}

} // namespace
