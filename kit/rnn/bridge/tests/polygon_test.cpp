// Zone polygons against an independent raster of the same regions: a region is the closed set
// its boxes cover; a difference keeps the border it shares with the part taken away (the
// closure of A minus B). The raster works on a grid of half pixels so that closure is a
// 3x3 dilation; a pixel is a point of even coordinates.
#include "image/image.h"
#include "result/polygon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using common::BasicBox;
using common::PolygonFromVekSides;
using common::Side;
using common::ZoneRun;
using common::ZoneRuns;

namespace {

constexpr int kSpan = 48; // pixels 0..kSpan-1 in both directions
constexpr int kFine = 2 * kSpan;

struct Raster {
    std::vector<uint8_t> in = std::vector<uint8_t>(kFine * kFine, 0);
    uint8_t& at(int x, int y) { return in[y * kFine + x]; }
    uint8_t get(int x, int y) const
    {
        return x < 0 || y < 0 || x >= kFine || y >= kFine ? 0 : in[y * kFine + x];
    }
    static Raster box(int l, int t, int r, int b)
    {
        Raster out;
        for (int y = 2 * t; y <= 2 * b; ++y)
            for (int x = 2 * l; x <= 2 * r; ++x)
                out.at(x, y) = 1;
        return out;
    }
    void unite(const Raster& o)
    {
        for (size_t i = 0; i < in.size(); ++i)
            in[i] |= o.in[i];
    }
    void subtract(const Raster& o)
    {
        Raster d;
        for (size_t i = 0; i < in.size(); ++i)
            d.in[i] = in[i] && !o.in[i];
        Raster kept;
        for (int y = 0; y < kFine; ++y)
            for (int x = 0; x < kFine; ++x) {
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = d.get(x + dx, y + dy);
                kept.at(x, y) = in[y * kFine + x] && near;
            }
        *this = kept;
    }
    bool pixel(int x, int y) const { return get(2 * x, 2 * y); }
    int pixels() const
    {
        int n = 0;
        for (int y = 0; y < kSpan; ++y)
            for (int x = 0; x < kSpan; ++x)
                n += pixel(x, y);
        return n;
    }
};

struct Op {
    char kind; // '+' union, '-' difference
    int l, t, r, b;
};

PolygonFromVekSides polygon_box(const Op& o) { return PolygonFromVekSides(BasicBox<double>(o.r, o.b, o.l, o.t)); }

// Applies the operations in both models; checks the area and every painted pixel.
void check_case(const std::vector<Op>& ops, const std::string& label)
{
    PolygonFromVekSides p = polygon_box(ops[0]);
    Raster ref = Raster::box(ops[0].l, ops[0].t, ops[0].r, ops[0].b);
    for (size_t i = 1; i < ops.size(); ++i) {
        PolygonFromVekSides q = polygon_box(ops[i]);
        Raster rq = Raster::box(ops[i].l, ops[i].t, ops[i].r, ops[i].b);
        if (ops[i].kind == '+') {
            p.merge(q);
            ref.unite(rq);
        } else {
            p.remove(q);
            ref.subtract(rq);
        }
    }
    EXPECT_EQ(p.compute_area(), ref.pixels()) << label;
    common::BasicImage image(common::ImageSize{kSpan, kSpan}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < kSpan; ++y)
        for (int x = 0; x < kSpan; ++x)
            image.set_pixel(x, y, 255);
    p.draw_filled_on_image(image, 0);
    int wrong = 0;
    for (int y = 0; y < kSpan; ++y)
        for (int x = 0; x < kSpan; ++x)
            wrong += (image.get_pixel(x, y) == 0) != ref.pixel(x, y);
    EXPECT_EQ(wrong, 0) << label << " pixels painted differently from the region";
}

TEST(ZonePolygon, UnionAndDifferenceMatchTheRaster)
{
    const std::vector<std::pair<const char*, std::vector<Op>>> cases = {
        {"one box", {{'+', 0, 0, 9, 9}}},
        {"overlapping columns", {{'+', 0, 0, 10, 10}, {'+', 5, 0, 20, 10}}},
        {"side by side", {{'+', 0, 0, 9, 10}, {'+', 10, 0, 20, 10}}},
        {"stacked touching", {{'+', 0, 0, 9, 9}, {'+', 0, 10, 9, 19}}},
        {"stacked apart", {{'+', 0, 0, 9, 9}, {'+', 0, 20, 9, 29}}},
        {"cross", {{'+', 10, 0, 14, 30}, {'+', 0, 12, 30, 16}}},
        {"L shape", {{'+', 0, 0, 9, 5}, {'+', 0, 5, 5, 9}}},
        {"staircase", {{'+', 0, 0, 5, 5}, {'+', 3, 3, 9, 9}, {'+', 7, 7, 14, 14}}},
        {"hole", {{'+', 0, 0, 10, 10}, {'-', 3, 3, 5, 5}}},
        {"notch from the right", {{'+', 0, 0, 20, 20}, {'-', 15, 5, 25, 10}}},
        {"top half away", {{'+', 0, 0, 9, 9}, {'-', 0, 0, 9, 4}}},
        {"itself away", {{'+', 0, 0, 9, 9}, {'-', 0, 0, 9, 9}}},
        {"disjoint away", {{'+', 0, 0, 9, 9}, {'-', 20, 20, 30, 30}}},
        {"middle column away", {{'+', 0, 5, 20, 15}, {'-', 8, 0, 12, 20}}},
        {"two holes then patch", {{'+', 0, 0, 30, 30}, {'-', 2, 2, 8, 8}, {'-', 20, 20, 25, 28}, {'+', 1, 1, 9, 9}}},
        {"union of differences", {{'+', 0, 0, 20, 20}, {'-', 5, 5, 15, 15}, {'+', 25, 2, 40, 10}, {'-', 30, 0, 35, 40}}},
    };
    for (const auto& [label, ops] : cases)
        check_case(ops, label);
}

TEST(ZonePolygon, GeneratedCasesMatchTheRaster)
{
    // A fixed linear congruential sequence: the same boxes on every run.
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int c = 0; c < 300; ++c) {
        std::vector<Op> ops;
        const int n = 2 + next(3);
        for (int i = 0; i < n; ++i) {
            const int l = next(36), t = next(36);
            ops.push_back({i == 0 || next(2) ? '+' : '-', l, t, l + 1 + next(10), t + 1 + next(10)});
        }
        std::string label = "case " + std::to_string(c) + ":";
        for (const Op& o : ops)
            label += std::string(" ") + o.kind + std::to_string(o.l) + "," + std::to_string(o.t) + "," +
                     std::to_string(o.r) + "," + std::to_string(o.b);
        check_case(ops, label);
    }
}

TEST(ZonePolygon, BoxAndEmptyPolygon)
{
    PolygonFromVekSides p(BasicBox<double>(9, 9, 0, 0));
    ASSERT_EQ(p.sides().size(), 2u);
    EXPECT_EQ(p.sides()[0].y, 0);
    EXPECT_EQ(p.sides()[0].type, Side::top);
    EXPECT_EQ(p.sides()[1].y, 9);
    EXPECT_EQ(p.sides()[1].type, Side::bottom);
    EXPECT_EQ(p.compute_area(), 100);
    EXPECT_EQ(p.bounding_box(), BasicBox<double>(9, 9, 0, 0));
    EXPECT_EQ(p.name(), "PolygonFromVekSides");

    PolygonFromVekSides cut(BasicBox<double>(9.2, 3, 5.7, 0));
    EXPECT_EQ(cut.sides()[0].x_start, 5);
    EXPECT_EQ(cut.sides()[0].x_end, 9);

    PolygonFromVekSides empty;
    EXPECT_EQ(empty.compute_area(), 0);
    EXPECT_EQ(empty.bounding_box(), BasicBox<double>(0, 0, 0, 0));

    for (const BasicBox<double>& bad : {BasicBox<double>(5, 9, 5, 0), BasicBox<double>(9, 3, 0, 3)}) {
        try {
            PolygonFromVekSides q(bad);
            ADD_FAILURE() << "a flat box was accepted";
        } catch (const common::KitError& e) {
            EXPECT_STREQ(e.what(), "Invalid bounding box in PolygonFromVekSides parameter constructor");
        }
    }
    std::vector<Side> none;
    EXPECT_THROW(PolygonFromVekSides(none, false), common::KitError);
}

TEST(ZonePolygon, MergeRemoveCompareIntersect)
{
    PolygonFromVekSides a(BasicBox<double>(10, 10, 0, 0));
    PolygonFromVekSides same(a);
    const auto before = a.sides();
    a.merge(same);
    EXPECT_EQ(a.sides().size(), before.size());
    EXPECT_EQ(a.compute_area(), 121);

    PolygonFromVekSides joined(BasicBox<double>(10, 10, 0, 0));
    PolygonFromVekSides right(BasicBox<double>(20, 10, 5, 0));
    joined.merge(right);
    ASSERT_EQ(joined.sides().size(), 2u);
    EXPECT_EQ(joined.sides()[0].x_start, 0);
    EXPECT_EQ(joined.sides()[0].x_end, 20);

    PolygonFromVekSides self(a);
    self.remove(a);
    EXPECT_TRUE(self.sides().empty());
    EXPECT_EQ(a.compare(a), 0);

    PolygonFromVekSides far(BasicBox<double>(30, 10, 20, 0)), near(BasicBox<double>(15, 10, 5, 0));
    EXPECT_FALSE(a.intersects(far));
    EXPECT_TRUE(a.intersects(near));

    // The part of each polygon outside the other is painted: red (grey 0) and blue (grey 255).
    common::BasicImage image(common::ImageSize{32, 12}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 32; ++x)
            image.set_pixel(x, y, 128);
    EXPECT_GT(a.compare(near, image), 0);
    EXPECT_EQ(image.get_pixel(1, 5), 0u);
    EXPECT_EQ(image.get_pixel(14, 5), 255u);
    EXPECT_EQ(image.get_pixel(8, 5), 128u);
    EXPECT_EQ(image.get_pixel(25, 5), 128u);
}

TEST(ZonePolygon, OtherPolygonKindsAreRefused)
{
    struct Other : common::Polygon {
        void merge(Polygon&) override {}
        std::shared_ptr<Polygon> merge_copy(Polygon&) override { return nullptr; }
        void remove(Polygon&) override {}
        std::shared_ptr<Polygon> remove_copy(Polygon&) override { return nullptr; }
        double compare(Polygon&, common::BasicImage&) override { return 0; }
        double compare(Polygon&) override { return 0; }
        double compute_area() override { return 0; }
        BasicBox<double> bounding_box() override { return {}; }
        void draw_on_image(common::BasicImage&, common::RGBColors) override {}
        bool intersects(Polygon&) override { return false; }
        std::string name() const override { return "Other"; }
    } other;
    PolygonFromVekSides a(BasicBox<double>(10, 10, 0, 0));
    const auto before = a.sides().size();
    EXPECT_THROW(a.merge(other), common::KitError);
    EXPECT_THROW(a.remove(other), common::KitError);
    EXPECT_THROW(a.compare(other), common::KitError);
    EXPECT_THROW(a.intersects(other), common::KitError);
    EXPECT_EQ(a.sides().size(), before);
}

TEST(ZonePolygon, DeducedTypes)
{
    std::vector<Side> two = {{0, 10, 0, 7}, {0, 10, 5, 7}, {20, 30, 0, 7}, {20, 30, 5, 7}};
    PolygonFromVekSides p(two, true);
    ASSERT_EQ(p.sides().size(), 4u);
    EXPECT_EQ(p.sides()[0].type, Side::top);
    EXPECT_EQ(p.sides()[1].type, Side::top);
    EXPECT_EQ(p.sides()[2].type, Side::bottom);
    EXPECT_EQ(p.sides()[3].type, Side::bottom);

    std::vector<Side> joined = {{0, 10, 0, 0}, {10, 20, 0, 0}, {0, 20, 5, 0}};
    PolygonFromVekSides q(joined, true);
    ASSERT_FALSE(q.sides().empty());
    EXPECT_EQ(q.sides()[0].x_start, 0);
    EXPECT_EQ(q.sides()[0].x_end, 20);
    EXPECT_EQ(q.sides()[0].y, 0);
    EXPECT_EQ(q.sides()[0].type, Side::top);

    // An outline left open: the unpaired column opens nothing.
    std::vector<Side> open = {{0, 10, 0, 0}, {4, 4, 3, 0}, {5, 5, 3, 0}, {7, 7, 3, 0}};
    PolygonFromVekSides r(open, true);
    for (const Side& s : r.sides())
        EXPECT_LE(s.x_start, s.x_end);
}

// Runs whose start equals their end: the sweeps must pass them and finish.
TEST(ZonePolygon, OneColumnRunsFinish)
{
    struct RunCase {
        ZoneRuns a, b;
    };
    const std::vector<RunCase> cases = {
        {{{5, 5}}, {{5, 9}}},       {{{5, 5}}, {{0, 9}}},         {{{5, 5}}, {{20, 30}}},
        {{{0, 9}}, {{5, 5}}},       {{{5, 5}}, {{5, 5}}},         {{{0, 3}, {5, 5}, {7, 9}}, {{5, 5}, {8, 8}}},
        {{{3, 3}, {4, 4}}, {{3, 3}}}, {{{0, 20}}, {{2, 2}, {4, 4}, {6, 6}}},
    };
    for (const RunCase& c : cases) {
        ZoneRuns diff;
        PolygonFromVekSides::subtract_zone_runs(c.a, c.b, diff);
        for (const ZoneRun& r : diff)
            EXPECT_LE(r.start, r.end);
        std::vector<Side> sides;
        PolygonFromVekSides::recompute_sides_from_zone_runs(3, c.a, c.b, sides);
        PolygonFromVekSides::recompute_sides_from_zone_runs(3, c.b, c.a, sides);
    }

    // Polygons of one-column sides and boxes narrower than a column.
    std::vector<Side> line = {{5, 5, 0, Side::top}, {5, 5, 8, Side::bottom}};
    PolygonFromVekSides thin(line, false);
    PolygonFromVekSides sliver(BasicBox<double>(7.9, 9, 7.2, 1));
    PolygonFromVekSides box(BasicBox<double>(10, 10, 0, 0));
    PolygonFromVekSides a(box);
    a.remove(thin);
    a.remove(sliver);
    a.merge(thin);
    PolygonFromVekSides b(thin);
    b.remove(box);
    b.merge(sliver);
    b.remove(sliver);
    EXPECT_GE(a.compute_area(), 0);
    EXPECT_GE(b.compute_area(), 0);
    EXPECT_GE(thin.compare(sliver), 0);
}

TEST(ZonePolygon, DrawingStaysInsideTheImage)
{
    common::BasicImage image(common::ImageSize{8, 6}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            image.set_pixel(x, y, 255);
    PolygonFromVekSides wide(BasicBox<double>(40, 100, 1, 2));
    wide.draw_on_image(image, 0);
    EXPECT_EQ(image.get_pixel(1, 2), 0u); // the top side
    EXPECT_EQ(image.get_pixel(1, 4), 0u); // the left edge
    EXPECT_EQ(image.get_pixel(7, 2), 0u); // and at the last column
    EXPECT_EQ(image.get_pixel(7, 4), 0u); // the right edge on the last column
    EXPECT_EQ(image.get_pixel(3, 4), 255u);
    PolygonFromVekSides huge(BasicBox<double>(2e9, 2e9, -2e9, -2e9));
    huge.draw_filled_on_image(image, 0);
    EXPECT_EQ(image.get_pixel(3, 4), 0u);
}

} // namespace
