// The reading order of zone sets on drawn pages: white corridors beside the zones, columns read
// top to bottom before the next, headings across columns first, right-to-left pages, zones inside
// others.
#include "zn_order.h"
#include "zn_records.h"
#include "zn_zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Rect {
    int x0, x1, y0, y1;
};

struct Bitmap {
    int width, height, bpl;
    std::vector<uint8_t> bits;
    Bitmap(int w, int h) : width(w), height(h), bpl((w + 31) / 32 * 4), bits(size_t(bpl) * h, 0) {}
    void set(int x, int y) { bits[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8)); }
    // Text-like ink: rows of marks 6 pixels high every 10 rows, broken every 8 columns.
    void text(const Rect& r)
    {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                if ((y - r.y0) % 10 < 6 && (x - r.x0) % 8 < 6)
                    set(x, y);
    }
    void column(int x, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            set(x, y);
    }
};

Zone rect_zone(int id, const Rect& r, int page_w, int page_h)
{
    const std::vector<Side> sides{{r.y0, r.x0, r.x1, false}, {r.y1, r.x0, r.x1, true}};
    return Zone(id, sides, OrderBox(r.x1, r.y1, r.x0, r.y0), true, false, common::PageOrientation(0),
                OrderBox(page_w, page_h, 0, 0));
}

TEST(Delimiters, AWhiteCorridorEndsAtTheFirstDarkColumn)
{
    constexpr int K = 99;
    Bitmap page(300, 200);
    page.text({20, K + 1, 40, 120});
    page.column(K + 21, 0, 200);
    ZoneOrdering o(page.bits.data(), page.height, page.width, page.bpl, 300, 0,
                   {rect_zone(0, {20, K, 40, 120}, page.width, page.height)}, {}, {});
    ASSERT_EQ(o.vertical_delimiters.size(), 1u);
    const auto& boxes = o.vertical_delimiters[0].boxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].left(), K + 1);
    EXPECT_EQ(boxes[0].right(), K + 21);
    EXPECT_EQ(boxes[0].top(), 40);
    EXPECT_EQ(boxes[0].bottom(), 120);
}

TEST(Delimiters, ACorridorThatReachesThePageEdgeIsDropped)
{
    Bitmap page(300, 200);
    page.text({20, 100, 40, 120});
    ZoneOrdering o(page.bits.data(), page.height, page.width, page.bpl, 300, 0,
                   {rect_zone(0, {20, 99, 40, 120}, page.width, page.height)}, {}, {});
    EXPECT_TRUE(o.vertical_delimiters.empty());
}

// ---- Pages ----------------------------------------------------------------------------------------------------

struct OrderCase {
    const char* name;
    int width, height;
    std::vector<Rect> zones;      // in list order
    std::vector<int> reading;     // the list positions in reading order
    bool right_to_left = false;
    int skew = 0;                 // of every zone's lines, rows per 512 columns
};

class PageOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PageOrder, ZonesAreNumberedInReadingOrder)
{
    const OrderCase& c = GetParam();
    Bitmap page(c.width, c.height);
    ZoneList zones;
    SideList sides;
    GShapeList shapes;
    std::vector<int> index;
    for (const Rect& r : c.zones) {
        page.text(r);
        int z = -1;
        ASSERT_EQ(vek_zn_zone_add(nullptr, &zones, ZONE_TEXT, zones.count, &z), 0);
        zn_zone_add_one_side(zones[z], sides, r.y0, r.x0, r.x1);
        zn_zone_add_one_side(zones[z], sides, r.y1, r.x1, r.x0);
        zn_zone_sort_sides(zones[z], sides);
        zones[z].skew = int16_t(c.skew);
        zones[z].nb_lines = int16_t(std::max(1, (r.y1 - r.y0 + 4) / 10)); // a row of ink every 10 rows
        index.push_back(z);
    }
    ASSERT_EQ(vek_zn_order_zones(zones, sides, shapes, page.bits.data(), page.height, page.width, page.bpl, 300,
                                 c.right_to_left, 0, 0),
              0);
    std::vector<int> got(c.zones.size());
    for (size_t k = 0; k < c.zones.size(); ++k) {
        const int order = zones[index[k]].order;
        ASSERT_GE(order, 0);
        ASSERT_LT(order, int(got.size()));
        got[size_t(order)] = int(k);
    }
    EXPECT_EQ(got, c.reading);
}

const OrderCase PAGES[] = {
    {"heading_over_two_columns", 400, 400, {{200, 380, 60, 380}, {20, 180, 60, 380}, {20, 380, 10, 40}}, {2, 1, 0}},
    {"two_sections",
     400,
     600,
     {{20, 180, 360, 560}, {200, 380, 360, 560}, {20, 380, 310, 340}, {200, 380, 60, 280}, {20, 180, 60, 280},
      {20, 380, 10, 40}},
     {5, 4, 3, 2, 0, 1}},
    {"three_columns", 500, 400, {{340, 480, 20, 380}, {180, 320, 20, 380}, {20, 160, 20, 380}}, {2, 1, 0}},
    {"right_to_left_columns", 400, 400, {{20, 180, 60, 380}, {200, 380, 60, 380}, {20, 380, 10, 40}}, {2, 1, 0}, true},
    {"short_right_column_beside_a_long_left_one",
     400,
     500,
     {{200, 380, 20, 200}, {20, 180, 20, 480}, {200, 380, 240, 480}},
     {1, 0, 2}},
    // A running head of a page turned 2.8 degrees: its page number right stands 15 rows above its
    // title left; straight, a number over a title's row is read first.
    {"running_head_of_a_skewed_page", 400, 300, {{340, 370, 27, 35}, {20, 100, 42, 50}, {20, 380, 70, 280}},
     {1, 0, 2}, false, 25},
    {"number_over_a_title_of_a_straight_page", 400, 300, {{340, 370, 27, 35}, {20, 100, 42, 50}, {20, 380, 70, 280}},
     {0, 1, 2}},
    {"number_over_a_title_skewed_the_other_way", 400, 300,
     {{340, 370, 27, 35}, {20, 100, 42, 50}, {20, 380, 70, 280}}, {0, 1, 2}, false, -25},
};

INSTANTIATE_TEST_SUITE_P(Tables, PageOrder, ::testing::ValuesIn(PAGES),
                         [](const ::testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

} // namespace

namespace {

FrameImage frame_of(const Bitmap& page, int orientation = 0)
{
    return FrameImage{page.bits.data(), page.width, page.height, page.bpl, common::PageOrientation(orientation)};
}

OrderBox box(int x0, int x1, int y0, int y1) { return OrderBox(x1, y1, x0, y0); }

} // namespace

// Rules that continue each other through white pixels become one: the union along the scan axis,
// the overlap across it; the probe runs down (right) from the tail's centre line, and a black
// pixel on its way ends it.
TEST(ShapeJoining, RulesContinuingThroughWhitePixelsJoin)
{
    struct Case {
        const char* why;
        bool vertical;
        std::vector<OrderBox> rules;
        std::vector<std::pair<int, int>> black;
        std::vector<OrderBox> want;
    };
    const std::vector<Case> cases = {
        {"one below the other, white between", true, {box(10, 20, 5, 30), box(14, 30, 60, 90)}, {},
         {box(14, 20, 5, 90)}},
        {"a black pixel on the probe column between", true, {box(10, 20, 5, 30), box(14, 30, 60, 90)}, {{15, 45}},
         {box(10, 20, 5, 30), box(14, 30, 60, 90)}},
        {"black at the lower rule's first row in the probe column", true, {box(10, 20, 5, 30), box(14, 30, 60, 90)},
         {{15, 60}}, {box(10, 20, 5, 30), box(14, 30, 60, 90)}},
        {"the probe column misses the lower rule", true, {box(10, 20, 5, 30), box(16, 30, 60, 90)}, {},
         {box(10, 20, 5, 30), box(16, 30, 60, 90)}},
        {"side by side", false, {box(5, 30, 10, 20), box(60, 90, 14, 30)}, {}, {box(5, 90, 14, 20)}},
        {"three in a row join twice", false, {box(5, 30, 10, 20), box(60, 90, 12, 22), box(120, 150, 8, 18)}, {},
         {box(5, 150, 12, 18)}},
        {"no rules", true, {}, {}, {}},
        {"one rule", false, {box(5, 30, 10, 20)}, {}, {box(5, 30, 10, 20)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bitmap page(200, 120);
        for (auto [x, y] : c.black)
            page.set(x, y);
        std::vector<OrderBox> rules = c.rules;
        if (c.vertical)
            merge_vertical_shapes_in_image(rules, frame_of(page));
        else
            merge_horizontal_shapes_in_image(rules, frame_of(page));
        auto sorted = [](std::vector<OrderBox> v) {
            std::sort(v.begin(), v.end(), [](const OrderBox& a, const OrderBox& b) { return a.top() < b.top() || (a.top() == b.top() && a.left() < b.left()); });
            return v;
        };
        EXPECT_EQ(sorted(rules), sorted(c.want));
    }
}

// A rule whose path meets black is done for the call: it is never extended again, though another
// rule can still be joined onto it as the lower piece.
TEST(ShapeJoining, ARuleStoppedByBlackCanStillBeJoinedOnto)
{
    Bitmap page(200, 200);
    page.set(15, 120); // below the middle rule
    std::vector<OrderBox> rules = {box(10, 20, 5, 30), box(10, 20, 60, 90), box(10, 20, 150, 180)};
    merge_vertical_shapes_in_image(rules, frame_of(page));
    ASSERT_EQ(rules.size(), 2u);
    std::sort(rules.begin(), rules.end(), [](const OrderBox& a, const OrderBox& b) { return a.top() < b.top(); });
    EXPECT_EQ(rules[0], box(10, 20, 5, 90));
    EXPECT_EQ(rules[1], box(10, 20, 150, 180));
}

// Delimiter chains join through the tail of one and the head of the next; the joined chain keeps
// both chains' zones.
TEST(ShapeJoining, DelimiterChainsJoinTailToHead)
{
    Bitmap page(200, 200);
    std::vector<ZoneVerticalDelimiters> chains = {ZoneVerticalDelimiters({box(40, 50, 10, 40), box(42, 52, 45, 70)}),
                                                  ZoneVerticalDelimiters({box(44, 60, 100, 130)})};
    chains[0].zone_ids = {1};
    chains[1].zone_ids = {2, 3};
    merge_vertical_zones_delimiter(chains, frame_of(page));
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].zone_ids, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(chains[0].boxes.size(), 2u);
    EXPECT_EQ(chains[0].boxes.back(), box(44, 52, 45, 130));
    // A black pixel in the tail's column between them keeps them apart.
    Bitmap inked(200, 200);
    inked.set(47, 85);
    std::vector<ZoneVerticalDelimiters> apart = {ZoneVerticalDelimiters({box(40, 50, 10, 40), box(42, 52, 45, 70)}),
                                                 ZoneVerticalDelimiters({box(44, 60, 100, 130)})};
    merge_vertical_zones_delimiter(apart, frame_of(inked));
    EXPECT_EQ(apart.size(), 2u);
}
