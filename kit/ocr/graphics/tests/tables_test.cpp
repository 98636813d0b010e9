#include "tables.h"

#include "fake_zoning.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fake_zoning::FakeZoning;

// A zone of 1200 x 800 page pixels at 300 dpi and its mask reduced by 4 (300 x 200).
struct Zone {
    stt_segmset settings;
    stt_param param;
    boost::shared_ptr<stt_image> holder;
    stt_image* mask = nullptr;
    CBoxList boxes;
    BlockList blocks;
    TbarList hbars, vbars;
    boost::shared_ptr<stt_image> rules, hrules, vrules;

    Zone()
    {
        settings.resolution = 300;
        settings.large_scale = 128;
        param.settings = &settings;
        mask = vek_alloc_image(holder, 200, 300, 40, 75);
    }
    void set(int x, int y)
    {
        mask->data[size_t(y) * 40 + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    bool at(const stt_image* im, int x, int y) const { return (im->data[size_t(y) * 40 + x / 8] >> (7 - x % 8)) & 1; }
    void fill(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y);
    }
    // Rules of a grid: horizontal ones at the given rows, vertical ones at the given columns.
    void grid(const std::vector<int>& rows, const std::vector<int>& cols)
    {
        for (int y : rows)
            fill(cols.front(), cols.back() + 1, y, y + 1);
        for (int x : cols)
            fill(x, x + 1, rows.front(), rows.back() + 1);
    }
    int black(int x0, int x1, int y0, int y1) const { return vek_gr_nb_black_rect(mask->data, 200, 40, x0, x1, y0, y1); }
    int run(int x0 = 0, int x1 = 1200, int y0 = 0, int y1 = 800)
    {
        return vek_gr_tables(nullptr, &param, mask, x0, x1, y0, y1, boxes, blocks, hbars, vbars, rules, hrules,
                             vrules);
    }
};

int count_table(const TbarList& bars, int table)
{
    int n = 0;
    for (int i = bars.first; i >= 0; i = bars.next(i))
        n += bars[i].table == table;
    return n;
}

const std::vector<int> ROWS{40, 70, 100, 130, 160}, COLS{40, 90, 140, 190, 240};

TEST(Tables, EmptyGridBecomesATableWithItsBarsAndLeavesTheMask)
{
    FakeZoning fake;
    Zone z;
    z.grid(ROWS, COLS);
    ASSERT_EQ(z.run(), 0);
    ASSERT_EQ(z.blocks.count, 1);
    const int t = z.blocks.first;
    const stt_block& b = z.blocks[t];
    EXPECT_EQ(b.flags, BLOCK_TABLE);
    EXPECT_EQ(b.parent, -1);
    EXPECT_EQ(b.child_count, 0);
    EXPECT_GE(b.crossings, 4);
    EXPECT_NEAR(b.x0, 4 * 40, 8);
    EXPECT_NEAR(b.x1, 4 * 241, 8);
    EXPECT_NEAR(b.y0, 4 * 40, 8);
    EXPECT_NEAR(b.y1, 4 * 161, 8);
    EXPECT_EQ(count_table(z.hbars, t), 5);
    EXPECT_EQ(count_table(z.vbars, t), 5);
    EXPECT_EQ(count_table(z.hbars, -1) + count_table(z.vbars, -1), 0);
    EXPECT_GT(b.hlength, 4 * 4 * 180);
    EXPECT_GT(b.vlength, 5 * 4 * 100);
    // Bars lie on the rules they came from.
    std::vector<int> positions;
    for (int i = z.hbars.first; i >= 0; i = z.hbars.next(i))
        positions.push_back(z.hbars[i].position);
    ASSERT_EQ(positions.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(positions[k], 4 * ROWS[k], 4);
    EXPECT_EQ(z.black(0, 300, 0, 200), 0);      // rules and table area gone from the mask
    EXPECT_TRUE(z.at(z.rules.get(), 100, 70)); // the rules image keeps the grid
    EXPECT_TRUE(z.at(z.rules.get(), 140, 120));
    EXPECT_FALSE(z.at(z.hrules.get(), 100, 70)); // table rules leave the free-rule images
}

TEST(Tables, ZoneWithoutRulesKeepsItsMask)
{
    FakeZoning fake;
    Zone z;
    for (int k = 0; k < 10; ++k)
        z.fill(20 + 12 * k, 24 + 12 * k, 50, 54);
    const int before = z.black(0, 300, 0, 200);
    ASSERT_EQ(z.run(), 0);
    EXPECT_EQ(z.blocks.count, 0);
    EXPECT_EQ(z.hbars.count + z.vbars.count, 0);
    EXPECT_EQ(z.black(0, 300, 0, 200), before);
}

TEST(Tables, LoneRuleIsAFreeBar)
{
    FakeZoning fake;
    Zone z;
    z.fill(50, 150, 50, 52);
    ASSERT_EQ(z.run(), 0);
    EXPECT_EQ(z.blocks.count, 0);
    ASSERT_EQ(z.hbars.count, 1);
    EXPECT_EQ(z.vbars.count, 0);
    const tbar& bar = z.hbars[z.hbars.first];
    EXPECT_EQ(bar.table, -1);
    EXPECT_NEAR(bar.start, 200, 4);
    EXPECT_NEAR(bar.end, 600, 4);
    EXPECT_NEAR(bar.position, 202, 4);
    EXPECT_EQ(bar.npix, 16 * 200); // the ink of the rule in the mask as it came
    EXPECT_EQ(z.black(0, 300, 0, 200), 0);
}

TEST(Tables, GridFullOfTextIsNoTable)
{
    FakeZoning fake;
    Zone z;
    z.grid(ROWS, COLS);
    for (size_t i = 0; i + 1 < ROWS.size(); ++i)
        for (size_t j = 0; j + 1 < COLS.size(); ++j)
            for (int y = ROWS[i] + 3; y + 3 <= ROWS[i + 1] - 2; y += 5)
                for (int x = COLS[j] + 3; x + 3 <= COLS[j + 1] - 2; x += 5)
                    z.fill(x, x + 3, y, y + 3);
    ASSERT_EQ(z.run(), 0);
    EXPECT_EQ(z.blocks.count, 0);
    EXPECT_EQ(count_table(z.hbars, -1), 5); // its rules stay free rules
}

// A small grid inside a frame: the frame's crossings less the inner grid's leave it 4, so the
// frame goes and the inner grid is the table; inside a larger grid, the outer one stays.
TEST(Tables, NestedRuleStructuresKeepOneTable)
{
    struct Case {
        std::vector<int> outer_rows, outer_cols;
        int x0, x1; // expected table columns (mask pixels)
    };
    const Case cases[] = {
        {{20, 180}, {20, 280}, 40, 121},
        {{20, 100, 180}, {20, 150, 280}, 20, 281},
    };
    for (const Case& c : cases) {
        FakeZoning fake;
        Zone z;
        z.grid(c.outer_rows, c.outer_cols);
        z.grid({40, 60, 80}, {40, 80, 120});
        ASSERT_EQ(z.run(), 0);
        ASSERT_EQ(z.blocks.count, 1) << c.outer_rows.size();
        const stt_block& b = z.blocks[z.blocks.first];
        EXPECT_NEAR(b.x0, 4 * c.x0, 8);
        EXPECT_NEAR(b.x1, 4 * c.x1, 8);
    }
}

TEST(Tables, ReverseVideoBoxInsideForbidsTheTable)
{
    FakeZoning fake;
    Zone z;
    z.grid(ROWS, COLS);
    const int k = z.boxes.insert(-2);
    z.boxes[k] = stt_cbox{};
    z.boxes[k].x0 = 400, z.boxes[k].x1 = 500, z.boxes[k].y0 = 300, z.boxes[k].y1 = 380;
    z.boxes[k].kind = BOX_REVERSE;
    ASSERT_EQ(z.run(), 0);
    EXPECT_EQ(z.blocks.count, 0);
}

TEST(Tables, TextTouchingARuleBecomesAZoneBox)
{
    FakeZoning fake;
    Zone z;
    z.grid(ROWS, COLS);
    z.fill(60, 66, 71, 75); // a word standing on the second rule's lower side
    ASSERT_EQ(z.run(), 0);
    ASSERT_EQ(z.blocks.count, 1);
    const stt_block& b = z.blocks[z.blocks.first];
    int found = 0;
    for (int i = z.boxes.first; i >= 0; i = z.boxes.next(i)) {
        const stt_cbox& q = z.boxes[i];
        if (q.x0 >= b.x0 && q.x1 <= b.x1 && q.y0 >= b.y0 && q.y1 <= b.y1) {
            ++found;
            EXPECT_NEAR(q.x0, 4 * 59 - 2, 2);
            EXPECT_NEAR(q.x1, 4 * 66 + 2, 2);
            EXPECT_NEAR(q.y1, 4 * 75 + 2, 2);
            EXPECT_EQ(q.y1_moved, q.y1);
        }
    }
    EXPECT_EQ(found, 1);
}

TEST(Tables, InkOutsideTheZoneIsLeftAlone)
{
    FakeZoning fake;
    Zone z;
    z.fill(50, 150, 30, 32);  // a rule in the zone (page rows up to 400)
    z.fill(50, 150, 150, 152); // a rule of the next zone down
    ASSERT_EQ(z.run(0, 1200, 0, 400), 0);
    EXPECT_EQ(z.black(0, 300, 0, 100), 0);
    EXPECT_EQ(z.black(0, 300, 100, 200), 200);
    ASSERT_EQ(z.hbars.count, 1);
    EXPECT_NEAR(z.hbars[z.hbars.first].position, 4 * 30, 6);
}

TEST(Tables, UnusedTablesGiveTheirAreaBack)
{
    FakeZoning fake;
    Zone z;
    z.grid(ROWS, COLS);
    ASSERT_EQ(z.run(), 0);
    ASSERT_EQ(z.blocks.count, 1);
    // A second table that did get a member stays.
    const int kept = z.blocks.insert(-2);
    z.blocks[kept] = stt_block{};
    z.blocks[kept].flags = BLOCK_TABLE;
    z.blocks[kept].x0 = 1000, z.blocks[kept].x1 = 1100, z.blocks[kept].y0 = 700, z.blocks[kept].y1 = 780;
    z.blocks[kept].child_count = 2;
    const stt_block b = z.blocks[z.blocks.first];
    ASSERT_EQ(vek_gr_tables_undo(&z.param, z.blocks, z.mask, z.rules.get()), 0);
    EXPECT_EQ(z.blocks.count, 1);
    EXPECT_EQ(z.blocks.first, kept);
    EXPECT_EQ(z.black(b.x0 / 4, b.x1 / 4, b.y0 / 4, b.y1 / 4), (b.x1 / 4 - b.x0 / 4) * (b.y1 / 4 - b.y0 / 4));
    EXPECT_EQ(vek_gr_nb_black_rect(z.rules->data, 200, 40, b.x0 / 4, b.x1 / 4, b.y0 / 4, b.y1 / 4), 0);
    EXPECT_EQ(z.black(250, 300, 175, 200), 0);
}

TEST(Tables, WithoutABoxBuilderTheStepFails)
{
    FakeZoning none(false);
    Zone z;
    z.grid(ROWS, COLS);
    EXPECT_EQ(z.run(), -1);
    EXPECT_EQ(z.blocks.count, 0);
}

} // namespace
