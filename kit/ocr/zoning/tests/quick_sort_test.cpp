// The kit's quicksort and the reading order it gives. The zone comparison is not a strict weak
// order (three zones can each be read before the next in a circle), so the order depends on the
// sorting procedure; these tables fix ours.
#include "zn_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// ---- Plain values --------------------------------------------------------------------------------------

struct ValueCase {
    std::vector<int> values;
};

class QuickSortValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(QuickSortValues, SortsLikeTheStandardSortUnderAStrictOrder)
{
    std::vector<int> ours = GetParam().values, expected = GetParam().values;
    common::quick_sort(ours.begin(), ours.end(), std::less<int>());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ours, expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, QuickSortValues,
                         ::testing::Values(ValueCase{{}}, ValueCase{{7}}, ValueCase{{2, 1}}, ValueCase{{3, 1, 2}},
                                           ValueCase{{5, 5, 5, 5}}, ValueCase{{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
                                           ValueCase{{4, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5}},
                                           ValueCase{{-3, 100, 0, -3, 7, 7, -100, 42}}));

// Equal keys tagged with letters and compared with "at most": the positions the procedure moves
// them to show the middle pivot, the swap to the end and the forward partition.
struct TaggedCase {
    std::string input;    // pairs key, tag
    std::string expected; // tags in sorted order
};

class QuickSortTagged : public ::testing::TestWithParam<TaggedCase> {};

TEST_P(QuickSortTagged, MovesElementsExactlyAsTheProcedureSays)
{
    struct Item {
        char key, tag;
    };
    std::vector<Item> items;
    const std::string& in = GetParam().input;
    for (size_t i = 0; i + 1 < in.size(); i += 2)
        items.push_back({in[i], in[i + 1]});
    common::quick_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key <= b.key; });
    std::string tags;
    for (const Item& it : items)
        tags += it.tag;
    EXPECT_EQ(tags, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, QuickSortTagged,
                         ::testing::Values(TaggedCase{"1a1b1c", "acb"},      // the pivot b ends last
                                           TaggedCase{"1a1b", "ab"},         // pivot b, a stays before it
                                           TaggedCase{"1a1b1c1d", "adbc"},   // pivot c stays last; then b pivots [a b d]
                                           TaggedCase{"2a1b2c1d", "dbac"})); // pivot c stays last; b pivots [a b d]

// ---- Zones ------------------------------------------------------------------------------------------------

struct Rect {
    int x0, x1, y0, y1;
};

Zone rect_zone(int id, const Rect& r)
{
    const std::vector<Side> sides{{r.y0, r.x0, r.x1, false}, {r.y1, r.x0, r.x1, true}};
    return Zone(id, sides, OrderBox(r.x1, r.y1, r.x0, r.y0), true, false, common::PageOrientation(0),
                OrderBox(1000, 1000, 0, 0));
}

// A straight insertion sort: the order most sorts give such short lists.
void insertion_sort(std::vector<Zone>& zones, const ZoneLowerThan& lower)
{
    for (size_t i = 1; i < zones.size(); ++i)
        for (size_t j = i; j > 0 && lower(zones[j], zones[j - 1]); --j)
            std::swap(zones[j], zones[j - 1]);
}

std::vector<int> ids(const std::vector<Zone>& zones)
{
    std::vector<int> out;
    for (const Zone& z : zones)
        out.push_back(z.id);
    return out;
}

struct ZoneSetCase {
    const char* name;
    std::vector<Rect> zones; // zone i has id i
    bool delimiter;          // a white corridor box
    Rect corridor;
    std::vector<int> ours;      // common::quick_sort
    std::vector<int> insertion; // insertion sort
};

class ReadingOrderOfZoneSets : public ::testing::TestWithParam<ZoneSetCase> {};

TEST_P(ReadingOrderOfZoneSets, OursIsFixedAndDiffersFromAnInsertionSort)
{
    const ZoneSetCase& c = GetParam();
    std::vector<Zone> zones;
    for (size_t i = 0; i < c.zones.size(); ++i)
        zones.push_back(rect_zone(int(i), c.zones[i]));
    std::vector<ZoneVerticalDelimiters> chains;
    if (c.delimiter)
        chains.emplace_back(std::vector<OrderBox>{OrderBox(c.corridor.x1, c.corridor.y1, c.corridor.x0, c.corridor.y0)});
    const ZoneLowerThan lower({}, {}, chains, {});
    std::vector<Zone> quick = zones, straight = zones;
    common::quick_sort(quick.begin(), quick.end(), lower);
    insertion_sort(straight, lower);
    EXPECT_EQ(ids(quick), c.ours);
    EXPECT_EQ(ids(straight), c.insertion);
    EXPECT_NE(c.ours, c.insertion);
}

// In the first set zones 0, 1 and 2 form a circle: 0 before 1 (left of it), 1 before 2 (left of
// it), 2 before 0 (above it, to the right, no corridor between them).
const ZoneSetCase ZONE_SETS[] = {
    {"circle_of_three", {{0, 25, 70, 125}, {70, 75, 40, 85}, {90, 145, 40, 65}, {50, 75, 90, 145}}, false, {}, {1, 2, 0, 3},
     {0, 1, 2, 3}},
    {"staircase", {{90, 135, 30, 55}, {50, 55, 70, 105}, {60, 65, 40, 95}, {50, 65, 20, 25}}, false, {}, {3, 1, 2, 0},
     {3, 0, 1, 2}},
    {"corridor_on_the_left",
     {{80, 105, 10, 15}, {20, 75, 70, 105}, {90, 125, 40, 55}, {80, 85, 40, 75}},
     true,
     {10, 14, 10, 70},
     {0, 3, 2, 1},
     {0, 2, 1, 3}},
    {"corridor_between_columns",
     {{70, 85, 30, 75}, {50, 55, 50, 95}, {40, 45, 90, 135}, {0, 25, 30, 55}},
     true,
     {30, 34, 30, 90},
     {3, 0, 2, 1},
     {3, 1, 0, 2}},
};

INSTANTIATE_TEST_SUITE_P(Tables, ReadingOrderOfZoneSets, ::testing::ValuesIn(ZONE_SETS),
                         [](const ::testing::TestParamInfo<ZoneSetCase>& info) { return std::string(info.param.name); });

// The circle itself: each comparison of the first set, as the table above relies on.
TEST(ZoneComparison, ThreeZonesCanEachComeBeforeTheNext)
{
    const ZoneLowerThan lower({}, {}, {}, {});
    const Zone a = rect_zone(0, {0, 25, 70, 125}), b = rect_zone(1, {70, 75, 40, 85}), c = rect_zone(2, {90, 145, 40, 65});
    EXPECT_TRUE(lower(a, b));
    EXPECT_TRUE(lower(b, c));
    EXPECT_TRUE(lower(c, a));
    EXPECT_FALSE(lower(a, c));
}

} // namespace
