// Picture blocks, polygon zones, box closing and zone extraction through callbacks.
#include "quneprepro.h"
#include "test_pages.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

using namespace preprotest;

namespace {

void fill(Bitonal& b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            b.set(x, y);
}

using Mcrop = std::unique_ptr<stt_mcrop, int (*)(stt_mcrop*)>;
using Polyg = std::unique_ptr<stt_polyg, int (*)(stt_polyg*)>;
using Xtr = std::unique_ptr<stt_xtr, int (*)(stt_xtr*)>;

struct Side {
    int y, xs, xe;
    bool operator==(const Side&) const = default;
};

std::vector<Side> sides_of(stt_polyg* p, int zone)
{
    std::vector<Side> out;
    Side s{};
    for (int rc = polyg_get_first(p, zone, &s.y, &s.xs, &s.xe); rc == 0; rc = polyg_get_next(p, zone, &s.y, &s.xs, &s.xe))
        out.push_back(s);
    return out;
}

// The image behind the extraction callbacks: a source of values and a written output.
struct Source {
    int width;
};
int read_value(void* context, uint16_t y, uint16_t x, uint32_t* value)
{
    *value = uint32_t(y) * uint32_t(static_cast<Source*>(context)->width) + x;
    return 0;
}
struct Output {
    std::map<std::pair<int, int>, uint32_t> written;
    std::vector<xtr_point> outline;
};
int write_value(void* out, uint16_t y, uint16_t x, uint32_t value)
{
    static_cast<Output*>(out)->written[{x, y}] = value;
    return 0;
}
int copy_outline(void* out, void*, const xtr_point* v, unsigned n)
{
    static_cast<Output*>(out)->outline.assign(v, v + n);
    return 0;
}

} // namespace

TEST(MultiCrop, BlocksRectanglesAndCopies)
{
    Bitonal white(64, 40);
    Mcrop none(mcrop_set(0, white.bits.data(), 40, 64, white.bpl), mcrop_upset);
    ASSERT_TRUE(none);
    EXPECT_EQ(mcrop_nbr(none.get()), 0);

    Bitonal mask(100, 60);
    fill(mask, 10, 10, 40, 40);
    for (int y = 18; y < 32; ++y) // a hole: the block is a ring
        for (int x = 18; x < 32; ++x)
            mask.set(x, y, false);
    fill(mask, 60, 5, 90, 20);
    Mcrop m(mcrop_set(0, mask.bits.data(), 60, 100, mask.bpl), mcrop_upset);
    ASSERT_EQ(mcrop_nbr(m.get()), 2);
    int x1, x2, y1, y2, pixels;
    std::vector<std::tuple<int, int, int, int, int>> rects;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(mcrop_rect(m.get(), i, &x1, &x2, &y1, &y2, &pixels), 0);
        rects.push_back({x1, x2, y1, y2, pixels});
    }
    std::sort(rects.begin(), rects.end());
    EXPECT_EQ(rects[0], std::make_tuple(10, 40, 10, 40, 30 * 30 - 14 * 14));
    EXPECT_EQ(rects[1], std::make_tuple(60, 90, 5, 20, 30 * 15));
    EXPECT_EQ(mcrop_rect(m.get(), 2, &x1, &x2, &y1, &y2, &pixels), -1);
    const int ring = std::get<0>(rects[0]) == 10 && [&] {
        mcrop_rect(m.get(), 0, &x1, &x2, &y1, &y2, &pixels);
        return x1 == 10;
    }() ? 0 : 1;
    // The ring out of the mask keeps its hole white.
    Bitonal out(30, 30);
    ASSERT_EQ(mcrop_bmp(m.get(), ring, mask.bits.data(), 60, mask.bpl, 100, out.bits.data(), 30, 30, out.bpl), 0);
    EXPECT_TRUE(out.at(0, 0));
    EXPECT_FALSE(out.at(15, 15));
    EXPECT_EQ(out.black(), 30 * 30 - 14 * 14);
    EXPECT_EQ(mcrop_bmp(m.get(), ring, mask.bits.data(), 60, mask.bpl, 100, out.bits.data(), 29, 30, out.bpl), -1);
    // Out of a colour page: the hole keeps what the caller put there.
    cv::Mat page(60, 100, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat cut(30, 30, CV_8UC3, cv::Scalar(9, 9, 9));
    ASSERT_EQ(mcrop_img(m.get(), 3, ring, page.data, 60, 100, int(page.step), cut.data, 30, 30, int(cut.step)), 0);
    EXPECT_EQ(cut.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(cut.at<cv::Vec3b>(15, 15), cv::Vec3b(9, 9, 9));
    EXPECT_EQ(mcrop_img(m.get(), 3, ring, page.data, 60, 100, int(page.step), cut.data, 30, 30, 30 * 3 - 1), -1);
    EXPECT_EQ(mcrop_nbr(nullptr), -1);
    // The handle's own operations: the block's pixel statistics and its removal.
    int count = 0, sum = 0, squares = 0;
    cv::Mat grey(60, 100, CV_8UC1, cv::Scalar(2));
    ASSERT_EQ(prepro::mcrop_sum_img(m.get(), ring, grey.data, 60, 100, 100, &count, &sum, &squares), 0);
    EXPECT_EQ(count, 30 * 30 - 14 * 14);
    EXPECT_EQ(squares, 4 * count);
    ASSERT_EQ(prepro::mcrop_free(m.get(), 0), 0);
    EXPECT_EQ(mcrop_nbr(m.get()), 1);
}

TEST(PolygonZones, OutlinesOfPixelsRingsAndUShapes)
{
    Bitonal dot(20, 20);
    dot.set(7, 5);
    Polyg p(polyg_set(0, dot.bits.data(), 20, 20, dot.bpl), polyg_upset);
    ASSERT_EQ(polyg_nbr(p.get()), 1);
    int x1, x2, y1, y2, n;
    ASSERT_EQ(polyg_zone(p.get(), 0, &x1, &x2, &y1, &y2, &n), 0);
    EXPECT_EQ(std::make_tuple(x1, x2, y1, y2, n), std::make_tuple(7, 8, 5, 6, 2));
    EXPECT_EQ(sides_of(p.get(), 0), (std::vector<Side>{{5, 8, 7}, {6, 7, 8}}));
    int y, xs, xe;
    EXPECT_EQ(polyg_get_next(p.get(), 0, &y, &xs, &xe), -1);
    EXPECT_EQ(polyg_get_next(p.get(), 0, &y, &xs, &xe), -1);
    EXPECT_EQ(polyg_zone(p.get(), 1, &x1, &x2, &y1, &y2, &n), -1);

    Bitonal ring(40, 40);
    fill(ring, 5, 5, 30, 30);
    for (int yy = 10; yy < 25; ++yy)
        for (int xx = 10; xx < 25; ++xx)
            ring.set(xx, yy, false);
    Polyg r(polyg_set(0, ring.bits.data(), 40, 40, ring.bpl), polyg_upset);
    ASSERT_EQ(polyg_nbr(r.get()), 1);
    EXPECT_EQ(sides_of(r.get(), 0), (std::vector<Side>{{5, 30, 5}, {30, 5, 30}})); // the outer square only

    Bitonal u(40, 40);
    fill(u, 5, 5, 10, 30);
    fill(u, 20, 5, 25, 30);
    fill(u, 5, 25, 25, 30);
    Polyg q(polyg_set(0, u.bits.data(), 40, 40, u.bpl), polyg_upset);
    ASSERT_EQ(polyg_nbr(q.get()), 1);
    const std::vector<Side> s = sides_of(q.get(), 0);
    // Left arm's top, the bottom, the right arm's top (marked, but on this outline), the inside.
    EXPECT_EQ(s, (std::vector<Side>{{5, 10, 5}, {30, 5, 25}, {5, 25, 20}, {25, 20, 10}}));
}

TEST(PolygonZones, SelfTouchingOutlinesEnd)
{
    // Squares meeting only at corners: one 8-connected block whose outline touches itself.
    Bitonal b(40, 40);
    fill(b, 5, 5, 10, 10);
    fill(b, 10, 10, 15, 15);
    fill(b, 15, 5, 20, 10);
    fill(b, 5, 15, 10, 20);
    fill(b, 15, 15, 20, 20);
    Polyg p(polyg_set(0, b.bits.data(), 40, 40, b.bpl), polyg_upset);
    ASSERT_TRUE(p);
    ASSERT_GE(polyg_nbr(p.get()), 1);
    int sides = 0;
    for (int z = 0; z < polyg_nbr(p.get()); ++z)
        sides += int(sides_of(p.get(), z).size());
    EXPECT_GT(sides, 0);
    EXPECT_LE(sides, 20); // every edge once at most
}

TEST(BoxClosing, FillsClosedGapsOnly)
{
    Bitonal u(40, 40);
    fill(u, 5, 5, 10, 30);
    fill(u, 20, 5, 25, 30);
    fill(u, 5, 25, 25, 30);
    Bitonal closed = u;
    ASSERT_EQ(mcrop_fill(0, closed.bits.data(), 40, 40, closed.bpl), 0);
    EXPECT_EQ(closed.bits, u.bits); // open at the top: the top-down pass fills nothing
    Bitonal ring(40, 40);
    fill(ring, 5, 5, 30, 30);
    for (int y = 10; y < 25; ++y)
        for (int x = 10; x < 25; ++x)
            ring.set(x, y, false);
    ASSERT_EQ(mcrop_fill(0, ring.bits.data(), 40, 40, ring.bpl), 0);
    EXPECT_TRUE(ring.at(15, 15));
    EXPECT_EQ(ring.black(), 25 * 25);
    EXPECT_EQ(mcrop_fill(0, ring.bits.data(), 0, 40, ring.bpl), -1);
}

TEST(ZoneExtraction, RowsOfAZoneAtTheirPlaces)
{
    Source src{200};
    Xtr x(xtr_init_mem(&src, read_value, write_value, copy_outline, 200, 100), xtr_exit);
    ASSERT_TRUE(x);
    EXPECT_EQ(xtr_init_mem(nullptr, read_value, write_value, copy_outline, 200, 100), nullptr);
    const int z = xtr_add_zone(x.get());
    ASSERT_EQ(xtr_add_side(x.get(), z, 10, 0, 100), 0);
    ASSERT_EQ(xtr_add_side(x.get(), z, 50, 0, 100), 0);
    EXPECT_EQ(xtr_add_side(x.get(), z, 101, 0, 10), -1);  // below the source
    EXPECT_EQ(xtr_add_side(x.get(), z + 1, 5, 0, 10), -1); // no such zone
    Output out;
    EXPECT_EQ(xtr_do_zone(x.get(), z, &out, 99, 40), -1); // one column short
    EXPECT_TRUE(out.written.empty());
    ASSERT_EQ(xtr_do_zone(x.get(), z, &out, 100, 40), 0);
    EXPECT_EQ(out.written.size(), 100u * 40u);
    EXPECT_EQ(out.written[std::make_pair(0, 0)], 10u * 200u);
    EXPECT_EQ(out.written[std::make_pair(99, 39)], 49u * 200u + 99u);
    // Its outline: four vertices, the bottom-right one pulled inside.
    ASSERT_EQ(xtr_copy_zone(x.get(), z, &out), 0);
    ASSERT_EQ(out.outline.size(), 4u);
    EXPECT_EQ(out.outline[1].x, 99);
    EXPECT_EQ(out.outline[1].y, 49);
}

TEST(ZoneExtraction, RectanglesOfAnLShapeAndTwoZonesTogether)
{
    Source src{300};
    Xtr x(xtr_init_mem(&src, read_value, write_value, copy_outline, 300, 300), xtr_exit);
    const int z = xtr_add_zone(x.get());
    // An L: full width 0..60 for rows 0..20, then 0..20 down to row 50; an empty side goes.
    for (auto [y, a, b] : {std::tuple{0, 0, 60}, {20, 20, 60}, {50, 0, 20}, {30, 7, 7}})
        ASSERT_EQ(xtr_add_side(x.get(), z, unsigned(y), unsigned(a), unsigned(b)), 0);
    ASSERT_EQ(xtr_div_rect(x.get()), 0);
    std::vector<std::array<uint16_t, 4>> rects;
    for (int r = xtr_get_rzone_first(x.get()); r >= 0; r = xtr_get_rzone_next(x.get(), r)) {
        std::array<uint16_t, 4> c{};
        ASSERT_EQ(xtr_get_rzone_coord(x.get(), r, &c[0], &c[1], &c[2], &c[3]), 0);
        rects.push_back(c);
    }
    EXPECT_EQ(rects, (std::vector<std::array<uint16_t, 4>>{{0, 60, 0, 20}, {0, 20, 20, 50}}));
    Output out;
    ASSERT_EQ(xtr_copy_rzone(x.get(), xtr_get_rzone_first(x.get()), &out), 0);
    EXPECT_EQ(out.outline[1].x, 60); // rectangles keep x2 and y2
    EXPECT_EQ(out.outline[1].y, 20);

    const int z2 = xtr_add_zone(x.get());
    ASSERT_EQ(xtr_add_side(x.get(), z2, 100, 200, 210), 0);
    ASSERT_EQ(xtr_add_side(x.get(), z2, 110, 200, 210), 0);
    Output both;
    ASSERT_EQ(xtr_do_zones(x.get(), &both, 210, 110), 0);
    EXPECT_EQ(both.written[std::make_pair(200, 100)], 100u * 300u + 200u);
    EXPECT_EQ(both.written[std::make_pair(0, 0)], 0u);
}

TEST(ZoneExtraction, InconsistentSidesEndWithinTheZone)
{
    Source src{100};
    Xtr x(xtr_init_mem(&src, read_value, write_value, copy_outline, 100, 100), xtr_exit);
    const int z = xtr_add_zone(x.get());
    // Sides that close no outline, touching one another at a corner, one reversed.
    for (auto [y, a, b] : {std::tuple{10, 10, 20}, {20, 20, 30}, {20, 10, 20}, {30, 30, 20}, {15, 50, 40}})
        ASSERT_EQ(xtr_add_side(x.get(), z, unsigned(y), unsigned(a), unsigned(b)), 0);
    Output out;
    const int rc = xtr_copy_zone(x.get(), z, &out);
    EXPECT_TRUE(rc == 0 || rc == -1);
    EXPECT_LE(out.outline.size(), 10u);
    uint16_t x1, x2, y1, y2;
    ASSERT_EQ(xtr_get_zone_coord(x.get(), z, &x1, &x2, &y1, &y2), 0);
    ASSERT_EQ(xtr_do_zone(x.get(), z, &out, 100, 100), 0);
    for (const auto& [p, v] : out.written) {
        EXPECT_LT(p.first, x2 - x1);
        EXPECT_LT(p.second, y2 - y1);
    }
    ASSERT_EQ(xtr_div_rect(x.get()), 0);
}
