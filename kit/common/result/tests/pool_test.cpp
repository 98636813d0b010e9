#include "base/basic_exception.h"
#include "result/basic_ocr_result.h"
#include "result/pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using common::ID;
using common::Pool;
using namespace ocr;

namespace {

struct Rec {
    int value = -7;
};

Pool<Rec> pool_of(int n)
{
    Pool<Rec> p;
    for (int i = 0; i < n; ++i)
        p.add(Rec{i});
    return p;
}

std::vector<int> add_n(Pool<Rec>& p, int n)
{
    std::vector<int> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(p.add(Rec{100 + i}).id);
    return ids;
}

TEST(Pool, FreedSlotsAreReusedMostRecentFirst)
{
    struct Case {
        const char* name;
        int size;
        std::vector<int> removed;
        bool clear;
        int adds;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"remove 3 then 7 of ten", 10, {3, 7}, false, 3, {7, 3, 10}},
        {"clear four slots", 4, {}, true, 5, {3, 2, 1, 0, 4}},
        {"no removal appends", 2, {}, false, 2, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pool<Rec> p = pool_of(c.size);
        for (int id : c.removed)
            p.remove(id);
        if (c.clear)
            p.clear();
        EXPECT_EQ(p.nb_in_use(), static_cast<size_t>(c.size) - (c.clear ? c.size : c.removed.size()));
        EXPECT_EQ(add_n(p, c.adds), c.expected);
        EXPECT_EQ(p[c.expected.front()].value, 100);
    }
}

TEST(Pool, RemovedSlotReadsAsDefaultRecordAndClearKeepsLength)
{
    Pool<Rec> p = pool_of(4);
    p.remove(1);
    EXPECT_EQ(p[1].value, -7);
    EXPECT_FALSE(p.in_use(1));
    EXPECT_EQ(p[2].value, 2);
    p.clear();
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(p.nb_in_use(), 0u);
    EXPECT_EQ(p[3].value, -7);
}

TEST(Pool, IdentifiersOutsideThePoolOrFreedTwiceAreRefused)
{
    Pool<Rec> p = pool_of(3);
    for (int bad : {-1, 3, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(p[bad], common::KitError);
        EXPECT_THROW(p.remove(bad), common::KitError);
    }
    p.remove(2);
    EXPECT_THROW(p.remove(2), common::KitError);
    EXPECT_EQ(p.nb_in_use(), 2u); // the refused calls changed nothing
    EXPECT_EQ(add_n(p, 2), (std::vector<int>{2, 3}));
}

TEST(Pool, GrowingKeepsStoredBlobsWithTheirEngineLists)
{
    Pool<BasicBlob> p;
    BasicBlob first(-1, -1, -1, 0.25, 0.5, 1.5, L"é", Box(4, 3, 2, 1), 12, 90, 7, ENGINE_RNN, true);
    first.engines_with_same_best_solution = {ENGINE_RNN, ENGINE_CLASSIC};
    const ID<BasicBlob> id = p.add(first);
    for (int i = 0; i < 1000; ++i)
        p.add(BasicBlob());
    const BasicBlob& kept = p[id];
    EXPECT_EQ(kept.value, L"é");
    EXPECT_EQ(kept.engines_with_same_best_solution, (std::vector<EngineName>{ENGINE_RNN, ENGINE_CLASSIC}));
    EXPECT_EQ(kept.coordinates, Box(4, 3, 2, 1));
    EXPECT_DOUBLE_EQ(kept.local_proba, 0.25);
    EXPECT_DOUBLE_EQ(kept.global_proba, 0.5);
    EXPECT_TRUE(kept.is_best_candidate_current_engine);
}

TEST(Records, ConstructorsAndDefaultsSetTheDocumentedValues)
{
    const BasicBlob plain(1, 2, 3, 0.1, 0.2, 0.3, L"a", Box(), 11, 95, 40, ENGINE_RNN, true);
    EXPECT_EQ(plain.font_family, kUnknownFontFamily);
    EXPECT_FALSE(plain.bold);
    EXPECT_FALSE(plain.italic);
    EXPECT_EQ(plain.text_direction, kLeftToRight);
    EXPECT_FALSE(plain.is_rotated || plain.is_dropcap || plain.is_side_to_side_half_width);
    EXPECT_EQ(plain.original_blob, ID<BasicBlob>(3));
    EXPECT_DOUBLE_EQ(plain.local_proba, 0.1);
    EXPECT_DOUBLE_EQ(plain.global_proba, 0.2);

    const BasicBlob flagged(-1, -1, -1, 0, 0, 0, L"b", Box(), 10, 100, 1, true, false, true, ENGINE_RNN, false);
    EXPECT_TRUE(flagged.is_side_to_side_half_width);
    EXPECT_FALSE(flagged.is_rotated);
    EXPECT_TRUE(flagged.is_dropcap);
    EXPECT_EQ(flagged.text_direction, kLeftToRight);

    const BasicBlob directed(-1, -1, -1, 0, 0, 0, L"c", Box(), 10, 100, 1, ENGINE_RNN, false, kRightToLeft);
    EXPECT_EQ(directed.text_direction, kRightToLeft);

    const BasicBlob blob;
    EXPECT_EQ(blob.font_size, 110);
    EXPECT_EQ(blob.stretch, 100);
    EXPECT_EQ(blob.engine_that_recognized_blob, ENGINE_UNKNOWN);
    EXPECT_TRUE(blob.next_blob.is_null() && blob.first_alternate.is_null() && blob.original_blob.is_null());

    const BasicCell cell;
    EXPECT_EQ(cell.row_span, 1);
    EXPECT_EQ(cell.col_span, 1);
    const BasicWord word;
    EXPECT_TRUE(word.can_have_following_space);
    const BasicZone zone;
    EXPECT_EQ(zone.text_direction, kLeftToRight);
    EXPECT_EQ(zone.zone_type, OCRResult::ZONE_TEXT);
    EXPECT_EQ(zone.polygonal_boundary, nullptr);
    const BasicRow row(4, 5);
    EXPECT_TRUE(row.first_line.is_null());
    EXPECT_EQ(row.next_row, ID<BasicRow>(4));
}

TEST(Records, ZoneTypeNamesGoBothWays)
{
    EXPECT_EQ(zone_type_values(), (std::vector<int32_t>{0, 1, 2, 3}));
    for (int32_t v : zone_type_values())
        EXPECT_EQ(zone_type_from_name(zone_type_name(v)), v);
    EXPECT_STREQ(zone_type_name(3), "ZONE_BARCODE");
    EXPECT_THROW(zone_type_from_name("ZONE_SOUND"), common::KitError);
    EXPECT_THROW(zone_type_name(4), common::KitError);
}

TEST(Identifiers, EqualityHashAndText)
{
    const ID<ocr::Line> a(5), b(5), c;
    EXPECT_EQ(a, b);
    EXPECT_TRUE(c.is_null());
    EXPECT_TRUE(ID<ocr::Line>(-3).is_null());
    EXPECT_EQ(std::hash<ID<ocr::Line>>()(a), 5u);
    EXPECT_EQ(a.string_representation(), "id = 5");
    EXPECT_EQ(ID<ocr::TextZone>(ID<ocr::Zone>(9)).id, 9);
}

} // namespace
