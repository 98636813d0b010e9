#include "zone_filter.h"

#include "vek_stages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Z {
    int type, x0, x1, y0, y1;
};

struct Page {
    ZoneList zones;
    SideList sides;
    CellList cells;
    SquareList squares;
    LineList lines;
    BoxList boxes;

    int add(const Z& z)
    {
        const int i = zones.insert(-2);
        zones[i] = stt_zone{};
        zones[i].type = int16_t(z.type);
        zones[i].rect = vek_rect{int16_t(z.x0), int16_t(z.x1), int16_t(z.y0), int16_t(z.y1)};
        const int a = sides.insert(-2), b = sides.insert(-2);
        sides[a] = stt_side{}, sides[b] = stt_side{};
        sides[a].y = int16_t(z.y0), sides[a].x0 = int16_t(z.x0), sides[a].x1 = int16_t(z.x1);
        sides[b].y = int16_t(z.y1), sides[b].x0 = int16_t(z.x1), sides[b].x1 = int16_t(z.x0);
        sides[a].zone = sides[b].zone = i;
        sides[a].next_in_zone = b;
        zones[i].first_side = a, zones[i].last_side = b, zones[i].nb_sides = 2;
        return i;
    }
    std::vector<int> live() const
    {
        std::vector<int> v;
        for (int i = zones.first; i >= 0; i = zones.next(i))
            v.push_back(i);
        return v;
    }
};

int conversions = 0;
int fake_in2ext(const VekError*, ZoneList*, SideList*, CellList*, SquareList*, LineList*, BoxList*, int, int)
{
    ++conversions;
    return 0;
}
int failing_in2ext(const VekError*, ZoneList*, SideList*, CellList*, SquareList*, LineList*, BoxList*, int, int)
{
    return -1;
}

class ZoneFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        vek_stages().vek_zn_zones_in2ext = fake_in2ext;
        set_.resolution = 300, set_.input_resolution = 300;
        param_.settings = &set_;
    }
    void TearDown() override { vek_stages_install(saved_); }
    int run(Page& p, int y0 = 0, int y1 = 2000)
    {
        return vek_gr_filter_zones(nullptr, &param_, 0, 2000, y0, y1, &p.zones, &p.sides, &p.cells, &p.squares,
                                   &p.lines, &p.boxes);
    }

    VekStages saved_;
    stt_segmset set_;
    stt_param param_;
};

TEST_F(ZoneFilter, ConversionComesFirstAndItsFailureStops)
{
    Page p;
    p.add({1, 0, 8, 0, 500});
    conversions = 0;
    EXPECT_EQ(run(p), 0);
    EXPECT_EQ(conversions, 1);
    Page q;
    q.add({1, 0, 8, 0, 500});
    vek_stages().vek_zn_zones_in2ext = failing_in2ext;
    EXPECT_EQ(run(q), -1);
    EXPECT_EQ(q.zones.count, 1);
    vek_stages().vek_zn_zones_in2ext = nullptr;
    EXPECT_EQ(run(q), -1);
}

TEST_F(ZoneFilter, SizesAndEdges)
{
    struct Case {
        Z zone;
        int gr_filter;
        bool stays;
    };
    const Case cases[] = {
        {{1, 0, 8, 100, 600}, 0, false},    // graphic 8 x 500
        {{1, 0, 9, 100, 600}, 0, true},     // 9 x 500
        {{1, 0, 100, 100, 200}, 0, false},  // 100 x 100: neither side reaches 128
        {{0, 0, 10, 500, 600}, 0, true},    // narrow text without the graphics filter
        {{0, 0, 10, 500, 600}, 1, false},   // and with it
        {{0, 0, 400, 1970, 1980}, 0, false}, // flat text 20 pixels above the bottom
        {{0, 0, 400, 10, 20}, 0, false},    // and near the top
        {{0, 0, 400, 900, 910}, 0, true},   // in the middle
    };
    for (const Case& c : cases) {
        Page p;
        p.add(c.zone);
        set_.graphics_filter = int16_t(c.gr_filter);
        ASSERT_EQ(run(p), 0);
        EXPECT_EQ(p.zones.count, c.stays ? 1 : 0) << c.zone.type << " " << c.zone.x1 << "x" << c.zone.y1;
    }
}

TEST_F(ZoneFilter, CrossingOutlineGoesEvenForATable)
{
    Page p;
    const int t = p.add({2, 0, 400, 0, 400});
    // A third side across the middle: the right edge crosses it.
    const int s = p.sides.insert(-2);
    p.sides[s] = stt_side{};
    p.sides[s].y = 200, p.sides[s].x0 = 0, p.sides[s].x1 = 400;
    p.sides[p.zones[t].last_side].next_in_zone = s;
    const int keep = p.add({2, 0, 400, 500, 900});
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(p.live(), std::vector<int>{keep});
}

TEST_F(ZoneFilter, NestedAndFilledGraphics)
{
    {
        Page p;
        const int a = p.add({1, 0, 300, 0, 300});
        p.add({1, 0, 300, 0, 300}); // identical: inside the first
        ASSERT_EQ(run(p), 0);
        EXPECT_EQ(p.live(), std::vector<int>{a});
    }
    {
        Page p;
        p.add({1, 0, 300, 0, 300});
        const int t = p.add({2, 10, 20, 10, 20}); // a tiny table makes the picture go
        ASSERT_EQ(run(p), 0);
        EXPECT_EQ(p.live(), std::vector<int>{t});
    }
    for (int extra : {0, 1}) {
        Page p;
        const int a = p.add({1, 0, 300, 0, 100});          // area 30 000
        const int t1 = p.add({0, 10, 110, 10, 60});        // 5 000
        const int t2 = p.add({0, 150, 250, 20, 70 + extra}); // 5 000 or 5 100
        ASSERT_EQ(run(p), 0);
        if (extra == 0)
            EXPECT_EQ(p.live(), std::vector<int>{a});
        else
            EXPECT_EQ(p.live(), (std::vector<int>{t1, t2}));
    }
}

} // namespace
