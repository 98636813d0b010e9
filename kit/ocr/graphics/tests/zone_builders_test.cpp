#include "zone_builders.h"

#include "fake_zoning.h"
#include "zn_records.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using fake_zoning::FakeZoning;

vek_rect rect(int x0, int x1, int y0, int y1) { return vek_rect{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)}; }

struct Bitmap {
    boost::shared_ptr<stt_image> holder;
    stt_image* im;
    Bitmap(int h, int w, int res) : im(vek_alloc_image(holder, h, w, 4 * ((w + 31) / 32), res)) {}
    void fill(int x0, int x1, int y0, int y1, int step = 1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; x += step)
                im->data[size_t(y) * im->bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    void clear(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                im->data[size_t(y) * im->bytes_per_row + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    }
};

struct Page {
    stt_segmset settings;
    stt_param param;
    Bitmap page{800, 1200, 300};
    Bitmap reduced{200, 300, 75};
    BlockList blocks;
    ZoneList zones;
    SideList sides;
    Page()
    {
        settings.resolution = 300;
        settings.large_scale = 128;
        param.settings = &settings;
    }
    int block(int flags, int children, vek_rect r)
    {
        const int b = blocks.insert(-2);
        blocks[b] = stt_block{};
        blocks[b].flags = int16_t(flags);
        blocks[b].child_count = children;
        blocks[b].x0 = r.x0, blocks[b].x1 = r.x1, blocks[b].y0 = r.y0, blocks[b].y1 = r.y1;
        return b;
    }
    std::vector<int> zones_made(int source) const
    {
        std::vector<int> v;
        for (int z = zones.first; z >= 0; z = zones.next(z))
            if (zones[z].source == source)
                v.push_back(z);
        return v;
    }
};

void expect_rect(const stt_zone& z, vek_rect r)
{
    EXPECT_EQ(z.rect.x0, r.x0);
    EXPECT_EQ(z.rect.x1, r.x1);
    EXPECT_EQ(z.rect.y0, r.y0);
    EXPECT_EQ(z.rect.y1, r.y1);
}

TEST(TableZones, OwnZoneBlocksWithMembersBecomeZonesTracedOnTheReducedPage)
{
    struct Case {
        int flags, children, inverted;
        bool ink;
        int zones, type, zone_inverted;
    };
    const Case cases[] = {
        {7, 3, 0, true, 1, ZONE_TABLE, 0}, // a table
        {7, 3, 1, true, 1, ZONE_TABLE, 1}, // a table on a dark zone keeps the zone's polarity
        {5, 2, 0, true, 1, ZONE_TEXT, 1},  // reverse video: light text on a light zone's dark band
        {5, 2, 1, true, 1, ZONE_TEXT, 0},
        {7, 0, 0, true, 0, 0, 0},  // no member: a shape, not this builder's
        {1, 4, 0, true, 0, 0, 0},  // a text block stays in its zone
        {7, 3, 0, false, 0, 0, 0}, // nothing to trace: the zone goes again
    };
    for (const Case& c : cases) {
        Page p;
        if (c.ink) {
            p.reduced.fill(50, 150, 40, 41); // a frame
            p.reduced.fill(50, 150, 99, 100);
            p.reduced.fill(50, 51, 40, 100);
            p.reduced.fill(149, 150, 40, 100);
        }
        const int b = p.block(c.flags, c.children, rect(200, 600, 160, 400));
        p.blocks[b].attr = 9;
        p.blocks[b].first_square = 4;
        ASSERT_EQ(vek_gr_tables_sides(nullptr, &p.param, c.inverted, 2, p.reduced.im, p.blocks, p.zones, p.sides,
                                      nullptr, nullptr, nullptr, nullptr),
                  0);
        ASSERT_EQ(p.zones.count, c.zones) << c.flags;
        if (!c.zones)
            continue;
        const stt_zone& z = p.zones[p.zones.first];
        EXPECT_EQ(z.type, c.type);
        EXPECT_EQ(z.inverted, c.zone_inverted);
        EXPECT_EQ(z.source, ZONE_BY_TABLES);
        EXPECT_EQ(z.orientation, 2);
        EXPECT_EQ(z.attr, 9);
        EXPECT_EQ(z.first_square, 4);
        EXPECT_EQ(z.nb_sides, 2); // a rectangle
        expect_rect(z, rect(200, 600, 160, 400));
    }
}

TEST(TableZones, OnlyTheFirstRegionInTheRectangleGivesTheOutline)
{
    Page p;
    p.reduced.fill(60, 100, 60, 70);  // upper region
    p.reduced.fill(110, 140, 80, 95); // lower region
    p.block(7, 1, rect(200, 600, 160, 400));
    ASSERT_EQ(vek_gr_tables_sides(nullptr, &p.param, 0, 0, p.reduced.im, p.blocks, p.zones, p.sides, nullptr, nullptr,
                                  nullptr, nullptr),
              0);
    ASSERT_EQ(p.zones.count, 1);
    expect_rect(p.zones[p.zones.first], rect(240, 400, 240, 280));
}

TEST(TableZones, ZonesGrowOverTheirCells)
{
    Page p;
    p.reduced.fill(50, 150, 40, 100);
    CellList cells;
    const int a = cells.insert(-2), c = cells.insert(-2);
    cells[a] = cell{}, cells[c] = cell{};
    cells[a].rect = rect(190, 300, 170, 300);
    cells[c].rect = rect(300, 610, 150, 300);
    cells[a].right_in_zone = c;
    const int b = p.block(7, 2, rect(200, 600, 160, 400));
    p.blocks[b].first_child = a;
    ASSERT_EQ(vek_gr_tables_sides(nullptr, &p.param, 0, 0, p.reduced.im, p.blocks, p.zones, p.sides, &cells, nullptr,
                                  nullptr, nullptr),
              0);
    ASSERT_EQ(p.zones.count, 1);
    expect_rect(p.zones[p.zones.first], rect(190, 610, 150, 400));
}

struct GraphicPage : Page {
    ZoneList work_zones;
    SideList work_sides;
    int work = -1;
    GraphicPage()
    {
        work = work_zones.insert(-2);
        work_zones[work] = stt_zone{};
        work_zones[work].rect = rect(0, 1200, 0, 800);
        for (auto [y, a, b] : {std::tuple{0, 0, 1200}, std::tuple{800, 1200, 0}}) {
            const int s = work_sides.insert(-2);
            work_sides[s] = stt_side{};
            work_sides[s].y = int16_t(y), work_sides[s].x0 = int16_t(a), work_sides[s].x1 = int16_t(b);
            work_sides[s].zone = work;
            if (work_zones[work].first_side < 0)
                work_zones[work].first_side = s;
            else
                work_sides[work_zones[work].first_side].next_in_zone = s;
            work_zones[work].last_side = s;
        }
        work_zones[work].nb_sides = 2;
        block(1, 1, rect(0, 10, 0, 10));
    }
    int run(int inverted = 0, int orientation = 0)
    {
        return vek_gr_graphic_sides(nullptr, &param, inverted, orientation, reduced.im, blocks, &work_zones[work],
                                    work_sides, zones, sides);
    }
};

TEST(GraphicZones, SolidRegionOfTheMaskBecomesAGraphicZone)
{
    FakeZoning fake;
    GraphicPage p;
    p.reduced.fill(100, 180, 50, 120);
    ASSERT_EQ(p.run(0, 3), 0);
    const auto made = p.zones_made(ZONE_BY_GRAPHICS);
    ASSERT_EQ(made.size(), 1u);
    const stt_zone& z = p.zones[made[0]];
    EXPECT_EQ(z.type, ZONE_GRAPHIC);
    EXPECT_EQ(z.orientation, 3);
    EXPECT_EQ(z.nb_sides, 2);
    expect_rect(z, rect(400, 720, 200, 480));
}

// A text zone inside a picture leaves a hole in the picture's region.
int text_zone(Page& p, vek_rect r)
{
    const int t = p.zones.insert(-2);
    p.zones[t] = stt_zone{};
    p.zones[t].rect = r;
    vek_zn_sides_add_one(&p.zones, &p.sides, t, r.y0, r.x0, r.x1);
    vek_zn_sides_add_one(&p.zones, &p.sides, t, r.y1, r.x1, r.x0);
    return t;
}

TEST(GraphicZones, LargeHoleIsCutOpenAndSmallHoleFilled)
{
    FakeZoning fake;
    {
        GraphicPage p;
        p.reduced.fill(100, 200, 50, 150);
        text_zone(p, rect(480, 720, 280, 520));
        ASSERT_EQ(p.run(), 0);
        const auto made = p.zones_made(ZONE_BY_GRAPHICS);
        ASSERT_EQ(made.size(), 2u);
        expect_rect(p.zones[made[0]], rect(400, 800, 200, 280)); // the part above the hole's first row
        expect_rect(p.zones[made[1]], rect(400, 800, 284, 600)); // the rest, wrapping the hole
    }
    {
        GraphicPage p;
        p.reduced.fill(100, 200, 50, 150);
        text_zone(p, rect(560, 600, 360, 400));
        ASSERT_EQ(p.run(), 0);
        const auto made = p.zones_made(ZONE_BY_GRAPHICS);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(p.zones[made[0]].nb_sides, 2);
        expect_rect(p.zones[made[0]], rect(400, 800, 200, 600));
    }
}

TEST(GraphicZones, RegionsCoveredByOtherZonesOrOutsideTheWorkingZoneAreNoGraphics)
{
    FakeZoning fake;
    GraphicPage p;
    p.reduced.fill(100, 180, 50, 120);
    text_zone(p, rect(380, 740, 180, 500)); // a text zone already covers the region
    ASSERT_EQ(p.run(), 0);
    EXPECT_TRUE(p.zones_made(ZONE_BY_GRAPHICS).empty());
    EXPECT_EQ(p.zones.count, 1);
}

TEST(GraphicZones, EveryGraphicZoneTakesThisCallsPolarityAndNoBlocksMeansNothing)
{
    FakeZoning fake;
    GraphicPage p;
    p.reduced.fill(100, 180, 50, 120);
    ASSERT_EQ(p.run(0, 0), 0);
    ASSERT_EQ(p.run(1, 1), 0); // a second pass, as on a dark zone: the dark ground joins the graphics
    for (int z = p.zones.first; z >= 0; z = p.zones.next(z)) {
        EXPECT_EQ(p.zones[z].inverted, 1);
        EXPECT_EQ(p.zones[z].orientation, 1);
    }
    GraphicPage empty;
    empty.blocks.clear();
    empty.reduced.fill(100, 180, 50, 120);
    ASSERT_EQ(empty.run(), 0);
    EXPECT_EQ(empty.zones.count, 0);
}

TEST(GraphicZones, WithoutABoxBuilderTheStepFails)
{
    FakeZoning none(false);
    GraphicPage p;
    p.reduced.fill(100, 180, 50, 120);
    EXPECT_EQ(p.run(), -1);
}

struct ShapePage : Page {
    int add(vek_rect r, std::initializer_list<vek_point> corners)
    {
        const int b = block(BLOCK_OWN_ZONE, 0, r);
        int i = 0;
        for (const vek_point& c : corners)
            blocks[b].corners[i++] = c;
        reduced.fill(r.x0 / 4, (r.x1 + 3) / 4, r.y0 / 4, (r.y1 + 3) / 4);
        return b;
    }
    int run(int inverted = 0)
    {
        return vek_gr_gshapes_sides(nullptr, &param, inverted, 0, 0, page.im, reduced.im, blocks, zones, sides);
    }
};

TEST(ShapeZones, RulesBecomeShapesOnlyWhenInkedAlongTheirLength)
{
    struct Case {
        vek_rect r;
        int step; // ink every step-th column (rows for vertical rules)
        int expect_type;
    };
    const Case cases[] = {
        {rect(100, 700, 400, 404), 1, ZONE_HSHAPE},
        {rect(100, 700, 400, 404), 10, -1},  // dotted: under four fifths of its width
        {rect(100, 104, 100, 700), 1, ZONE_VSHAPE},
        {rect(100, 104, 100, 700), 6, ZONE_VSHAPE}, // a vertical rule needs only a fifth of its height
        {rect(100, 104, 100, 700), 24, -1},
        {rect(100, 300, 100, 300), 1, ZONE_VSHAPE}, // as tall as wide
        {rect(100, 200, 100, 104), 1, -1},          // shorter than the shortest shape
    };
    for (const Case& c : cases) {
        ShapePage p;
        const bool vertical = c.r.y1 - c.r.y0 > c.r.x1 - c.r.x0;
        p.add(c.r, {{c.r.x0, c.r.y0}, {c.r.x1, c.r.y0}, {c.r.x0, c.r.y1}, {c.r.x1, c.r.y1}});
        if (vertical)
            for (int y = c.r.y0; y < c.r.y1; y += c.step)
                p.page.fill(c.r.x0, c.r.x1, y, y + 1);
        else
            p.page.fill(c.r.x0, c.r.x1, c.r.y0, c.r.y1, c.step);
        ASSERT_EQ(p.run(), 0);
        const auto made = p.zones_made(ZONE_BY_SHAPES);
        if (c.expect_type < 0) {
            EXPECT_TRUE(made.empty()) << c.r.x1 << " " << c.step;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << c.r.x1 << " " << c.step;
        EXPECT_EQ(p.zones[made[0]].type, c.expect_type);
        expect_rect(p.zones[made[0]], c.r);
    }
}

TEST(ShapeZones, SkewedRuleSlidesItsCornersIntoItsRectangle)
{
    ShapePage p;
    const vek_rect r = rect(100, 700, 400, 420);
    p.add(r, {{40, 400}, {700, 411}, {40, 408}, {700, 419}});
    p.page.fill(100, 700, 400, 420);
    ASSERT_EQ(p.run(), 0);
    const auto made = p.zones_made(ZONE_BY_SHAPES);
    ASSERT_EQ(made.size(), 1u);
    const stt_zone& z = p.zones[made[0]];
    EXPECT_EQ(z.corners[0].x, 100);
    EXPECT_EQ(z.corners[0].y, 401); // 400 + 60 * 11 / 660
    EXPECT_EQ(z.corners[2].x, 100);
    EXPECT_EQ(z.corners[2].y, 409);
    EXPECT_EQ(z.corners[1].x, 700);
    EXPECT_EQ(z.corners[3].y, 419);
}

// Zoning makes rule blocks of free rules and reverse-video blocks with their rectangle alone; such
// a block's shape is its rectangle, and the page goes on (it failed the page before).
TEST(ShapeZones, BlocksWithoutCornersTakeTheirRectangle)
{
    const vek_rect cases[] = {rect(100, 700, 400, 412), rect(100, 104, 100, 700)};
    for (const vek_rect& r : cases) {
        ShapePage p;
        p.add(r, {});
        p.page.fill(r.x0, r.x1, r.y0, r.y1);
        ASSERT_EQ(p.run(), 0) << r.x1;
        const auto made = p.zones_made(ZONE_BY_SHAPES);
        ASSERT_EQ(made.size(), 1u) << r.x1;
        const stt_zone& z = p.zones[made[0]];
        expect_rect(z, r);
        EXPECT_EQ(z.corners[0].x, r.x0);
        EXPECT_EQ(z.corners[0].y, r.y0);
        EXPECT_EQ(z.corners[1].x, r.x1);
        EXPECT_EQ(z.corners[1].y, r.y0);
        EXPECT_EQ(z.corners[2].x, r.x0);
        EXPECT_EQ(z.corners[2].y, r.y1);
        EXPECT_EQ(z.corners[3].x, r.x1);
        EXPECT_EQ(z.corners[3].y, r.y1);
    }
}

TEST(ShapeZones, CornersOutOfOrderFail)
{
    ShapePage p;
    const vek_rect r = rect(100, 700, 400, 420);
    p.add(r, {{700, 400}, {100, 400}, {100, 420}, {700, 420}});
    p.page.fill(100, 700, 400, 420);
    EXPECT_EQ(p.run(), -1);
}

} // namespace
