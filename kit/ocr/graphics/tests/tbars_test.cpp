#include "tbars.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int add_bar(TbarList& bars, int start, int end, int low, int high, int table)
{
    const int i = bars.insert(-2);
    bars[i] = tbar{};
    bars[i].start = int16_t(start), bars[i].end = int16_t(end), bars[i].low = int16_t(low), bars[i].high = int16_t(high);
    bars[i].position = int16_t((low + high) / 2);
    bars[i].table = table;
    return i;
}

std::vector<int> order(const TbarList& bars)
{
    std::vector<int> v;
    for (int i = bars.first; i >= 0; i = bars.next(i))
        v.push_back(i);
    return v;
}

int add_box(CBoxList& boxes, int x0, int x1, int y0, int y1, int npix = 0, int nruns = 1)
{
    const int i = boxes.insert(-2);
    boxes[i] = stt_cbox{};
    boxes[i].x0 = int16_t(x0), boxes[i].x1 = int16_t(x1), boxes[i].y0 = int16_t(y0), boxes[i].y1 = int16_t(y1);
    boxes[i].npix = npix, boxes[i].nruns = nruns;
    return i;
}

TEST(Tbars, SortPutsFreeBarsFirstAndTablesTogetherByPosition)
{
    TbarList bars;
    const int a = add_bar(bars, 0, 10, 50, 52, 3);
    const int b = add_bar(bars, 0, 10, 20, 22, -1);
    const int c = add_bar(bars, 0, 10, 10, 12, 3);
    const int d = add_bar(bars, 0, 10, 30, 32, 1);
    const int f = add_bar(bars, 0, 10, 5, 7, -1);
    ASSERT_EQ(vek_gr_tbars_sort(nullptr, bars), 0);
    EXPECT_EQ(order(bars), (std::vector<int>{f, b, d, c, a}));
    EXPECT_EQ(bars.count, 5);
    EXPECT_EQ(bars.prev(a), c);
}

TEST(Tbars, BrokenFreeRulesMergeAndTableRulesDoNot)
{
    stt_segmset set;
    set.resolution = 300; // u(2) = 2
    stt_param param;
    param.settings = &set;
    TbarList bars;
    const int q = add_bar(bars, 0, 100, 10, 12, -1);
    add_bar(bars, 101, 200, 11, 13, -1); // gap 1, positions 11 and 12
    add_bar(bars, 203, 300, 10, 12, -1); // gap 3 from the merged bar: stays
    add_bar(bars, 0, 100, 40, 42, 2);
    add_bar(bars, 101, 200, 40, 42, 2); // a table's rules never merge
    vek_gr_tbars_merge(&param, bars);
    EXPECT_EQ(bars.count, 4);
    EXPECT_EQ(bars[q].start, 0);
    EXPECT_EQ(bars[q].end, 200);
}

TEST(Tbars, BarsFromStraightComponents)
{
    CBoxList comps;
    add_box(comps, 2, 50, 10, 11, 48);  // a straight rule
    add_box(comps, 2, 12, 20, 30, 20);  // a slanted stroke: its extent is far above its thickness
    add_box(comps, 40, 60, 30, 31, 20); // partly outside the along range
    TbarList bars;
    int total = -1;
    ASSERT_EQ(vek_gr_table_rows(nullptr, 5, 4, 0, 200, 0, 400, comps, bars, &total), 0);
    ASSERT_EQ(bars.count, 2);
    EXPECT_EQ(bars[0].start, 8); EXPECT_EQ(bars[0].end, 200);
    EXPECT_EQ(bars[0].low, 40); EXPECT_EQ(bars[0].high, 44); EXPECT_EQ(bars[0].position, 42);
    EXPECT_EQ(bars[0].table, 5); EXPECT_EQ(bars[0].npix, 16 * 48);
    EXPECT_EQ(bars[1].start, 160); EXPECT_EQ(bars[1].end, 200);
    EXPECT_EQ(total, 192 + 40);

    TbarList cols;
    CBoxList v;
    add_box(v, 10, 11, 2, 50, 48);
    ASSERT_EQ(vek_gr_table_cols(nullptr, -1, 4, 0, 400, 0, 400, v, cols, &total), 0);
    ASSERT_EQ(cols.count, 1);
    EXPECT_EQ(cols[0].start, 8); EXPECT_EQ(cols[0].end, 200); EXPECT_EQ(cols[0].low, 40);
}

TEST(Tbars, FilterDropsSmallAndAbsorbsCrossingPieces)
{
    CBoxList comps;
    add_box(comps, 0, 3, 0, 3);                                    // below d = 128 / 4 = 32 both ways
    add_box(comps, 0, 100, 10, 12, 200, 2);                        // a horizontal rule, area 200
    const int vertical = add_box(comps, 50, 52, 0, 90, 180, 90);   // a crossing rule, area 180, thin
    const int apart = add_box(comps, 200, 300, 200, 202, 200, 1);  // touches nothing
    vek_gr_boxes_filter(4, 128, comps);
    EXPECT_EQ(comps.count, 2);
    ASSERT_TRUE(comps.live(vertical));
    const stt_cbox& r = comps[vertical]; // the smaller thin one takes the union
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 100);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.y1, 90);
    EXPECT_EQ(r.npix, 380);
    EXPECT_TRUE(comps.live(apart));
}

TEST(Tbars, InsertedBoxesKeepDecreasingBottoms)
{
    CBoxList dst, src;
    add_box(dst, 0, 1, 0, 50);
    add_box(dst, 0, 1, 0, 30);
    add_box(dst, 0, 1, 0, 10);
    const int s = add_box(src, 5, 6, 0, 30);
    src[s].first_run = 9, src[s].run_total = 4, src[s].kind = BOX_UNDERLINE;
    add_box(src, 7, 8, 0, 60);
    ASSERT_EQ(vek_gr_insert_boxes(nullptr, dst, src), 0);
    std::vector<int> bottoms, xs;
    for (int i = dst.first; i >= 0; i = dst.next(i))
        bottoms.push_back(dst[i].y1), xs.push_back(dst[i].x0);
    EXPECT_EQ(bottoms, (std::vector<int>{60, 50, 30, 30, 10}));
    EXPECT_EQ(xs[3], 5); // after the box of the same bottom already there
    const int k = dst.prev(dst.last);
    EXPECT_EQ(dst[k].first_run, -1); EXPECT_EQ(dst[k].run_total, 0); EXPECT_EQ(dst[k].kind, BOX_UNDERLINE);
}

TEST(Tbars, ClearTableBarsFromRuleImages)
{
    boost::shared_ptr<stt_image> hh, vh;
    stt_image* himage = vek_alloc_image(hh, 32, 64, 8, 75);
    stt_image* vimage = vek_alloc_image(vh, 32, 64, 8, 75);
    std::fill(himage->storage.begin(), himage->storage.end(), 0xFF);
    std::fill(vimage->storage.begin(), vimage->storage.end(), 0xFF);
    BlockList blocks;
    const int t = vek_gr_blocks_new_one(nullptr, blocks, 0, 100, 0, 100);
    blocks[t].flags = BLOCK_TABLE;
    const int member = vek_gr_blocks_new_one(nullptr, blocks, 0, 100, 0, 100);
    blocks[member].flags = BLOCK_TABLE, blocks[member].parent = t;
    TbarList h, v;
    add_bar(h, 0, 40, 8, 12, t);      // mask columns 0..9, rows 2
    add_bar(h, 0, 40, 40, 44, -1);    // free: stays
    add_bar(v, 16, 32, 80, 84, member); // a nested table's bar: stays
    ASSERT_EQ(vek_gr_tables_clear_tbars(nullptr, blocks, himage, vimage, h, v), 0);
    EXPECT_EQ(vek_gr_zone_nb_pixels(himage, 0, 10, 2, 3), 0);
    EXPECT_EQ(vek_gr_zone_nb_pixels(himage, 0, 10, 10, 11), 10);
    EXPECT_EQ(vek_gr_zone_nb_pixels(vimage, 20, 21, 4, 8), 4);
    EXPECT_EQ(vek_gr_zone_nb_pixels(himage, 5, 5, 0, 32), 0);
}

} // namespace
