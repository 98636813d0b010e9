// The formatter's pieces on small hand-made records: the colour table, section detection, the
// hyperlink test.
#include "fo_common.h"
#include "fo_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Samples {
    ZoneList zones;
    SideList sides;
    CellList cells;
    LineList lines;
    WordList words;
    BlobList blobs;
    GShapeList gshapes;
    BarcodeList barcodes;
    VekFormatInput in;
    fo::Page page{nullptr, &in, zones, sides, cells, lines, words, blobs, gshapes, barcodes, {}, {}};
};

TEST(ColourTable, CloseSamplesShareAnEntryByType)
{
    ColorPool table;
    int a = -1, b = -1, c = -1, d = -1, e = -1;
    const int first[3] = {100, 100, 100};
    const int near[3] = {111, 103, 101};  // 121 + 9 + 1 = 131 < 192
    const int far[3] = {100, 100, 114};   // 196 >= 192
    ASSERT_EQ(fo::vek_fo_color_add(nullptr, 0, first, table, &a), 0);
    ASSERT_EQ(fo::vek_fo_color_add(nullptr, 0, near, table, &b), 0);
    ASSERT_EQ(fo::vek_fo_color_add(nullptr, 0, far, table, &c), 0);
    ASSERT_EQ(fo::vek_fo_color_add(nullptr, 1, first, table, &d), 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d); // a background never shares an entry with a foreground
    EXPECT_EQ(table[a].count, 2);
    // Against the entry's current mean (105, 101, 100): 12² + 1 + 0 = 145 < 192.
    const int drifted[3] = {117, 102, 100};
    ASSERT_EQ(fo::vek_fo_color_add(nullptr, 0, drifted, table, &e), 0);
    EXPECT_EQ(e, a);
}

TEST(Sections, ProjectionCutsIntoSectionsAndColumns)
{
    struct Case {
        const char* name;
        std::vector<vek_rect> zones;
        int sections;
        std::vector<int> columnsPerSection;
    };
    const Case cases[] = {
        {"no zones", {}, 1, {0}},
        {"two columns", {{100, 500, 100, 900}, {600, 1000, 100, 900}}, 1, {2}},
        {"touching edges still cut", {{100, 500, 100, 900}, {500, 900, 120, 800}}, 1, {2}},
        {"heading over two columns", {{100, 1000, 50, 90}, {100, 500, 100, 900}, {600, 1000, 100, 900}}, 2, {1, 2}},
        {"two bands of aligned columns merge",
         {{100, 500, 100, 400}, {600, 1000, 100, 400}, {100, 500, 500, 900}, {600, 1000, 500, 900}},
         1,
         {2}},
        {"stacked zones, one column", {{100, 900, 100, 200}, {100, 900, 300, 400}}, 1, {1}},
    };
    for (const Case& c : cases) {
        ZoneList zones;
        for (const vek_rect& r : c.zones) {
            const int z = zones.insert(-2);
            zones[z] = stt_zone{};
            zones[z].rect = r;
        }
        SectionPool sections;
        ColumnPool columns;
        ASSERT_EQ(vek_fo_sections(&zones, &sections, &columns), 0) << c.name;
        EXPECT_EQ(sections.count, c.sections) << c.name;
        int s = sections.first;
        for (int expected : c.columnsPerSection) {
            ASSERT_TRUE(sections.get(s)) << c.name;
            EXPECT_EQ(sections[s].nb_columns, expected) << c.name;
            // Every zone of a column lies in it, top to bottom.
            for (int col = sections[s].first_column; col >= 0; col = columns[col].next_in_section) {
                int previousTop = -1;
                for (int z = columns[col].first_zone; z >= 0; z = zones[z].next_in_column) {
                    EXPECT_GE(zones[z].rect.y0, previousTop) << c.name;
                    EXPECT_GE(zones[z].rect.x0, columns[col].rect.x0) << c.name;
                    EXPECT_LE(zones[z].rect.x1, columns[col].rect.x1) << c.name;
                    previousTop = zones[z].rect.y0;
                }
            }
            s = sections.next(s);
        }
    }
}

TEST(Sections, VerticalTextKeepsEveryZoneInOneSection)
{
    ZoneList zones;
    for (int i = 0; i < 2; ++i) {
        const int z = zones.insert(-2);
        zones[z] = stt_zone{};
        zones[z].rect = {int16_t(100 + 500 * i), int16_t(400 + 500 * i), 100, 900};
        zones[z].text_direction = i == 1 ? 1 : 0;
    }
    SectionPool sections;
    ColumnPool columns;
    ASSERT_EQ(vek_fo_sections(&zones, &sections, &columns), 0);
    ASSERT_EQ(sections.count, 1);
    EXPECT_EQ(sections[sections.first].nb_zones, 2);
    EXPECT_EQ(sections[sections.first].nb_columns, 0);
    EXPECT_FALSE(sections[sections.first].rect.valid());
}

TEST(Hyperlinks, EmailAndUrl)
{
    struct Case {
        const char16_t* text;
        int kind;
    };
    for (Case c : {Case{u"someone@example.org", 1}, Case{u"www.example.org", 2}, Case{u"https://example.org/a", 2},
                   Case{u"example", 0}, Case{u"a@b", 0}, Case{u"", 0}, Case{u"@example.org", 0}}) {
        std::vector<uint16_t> t(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        t.push_back(0);
        EXPECT_EQ(vek_fo_is_email_url(t.data()), c.kind);
    }
}

} // namespace
