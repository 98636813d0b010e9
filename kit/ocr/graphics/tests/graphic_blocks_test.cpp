// Solid graphics, the block filter and the recognizer checks on synthetic pages at 300 dpi
// (masks reduced by 4). Zoning's box builder and the recognizers are fakes in the stage table;
// the component seeding is the engine's own.
#include "graphic_blocks.h"

#include "nontext.h"
#include "tbars.h"
#include "vek_env.h"
#include "vek_stage_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int PAGE = 512, BPL = PAGE / 8;

bool get(const stt_image* im, int x, int y)
{
    return im->data[size_t(y) * im->bytes_per_row + x / 8] & (0x80 >> (x % 8));
}
void fill(stt_image* im, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            im->data[size_t(y) * im->bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
}
int black(const stt_image* im, int x0 = 0, int x1 = -1, int y0 = 0, int y1 = -1)
{
    x1 = x1 < 0 ? im->width : x1, y1 = y1 < 0 ? im->height : y1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += get(im, x, y);
    return n;
}

// ---- Fakes of zoning's and segmentation's services ---------------------------------------------

// 8-connected black components inside the rectangle, with their runs.
int fake_boxes_rect(const VekError*, stt_param*, int, int, const uint8_t* bitmap, int bpl, int x0, int x1, int y0,
    int y1, CBoxList& boxes, RunList* runs)
{
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return 0;
    auto on = [&](int x, int y) { return (bitmap[size_t(y) * bpl + x / 8] >> (7 - x % 8)) & 1; };
    std::vector<int> label(size_t(w) * h, -1);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!on(x, y) || label[size_t(y - y0) * w + (x - x0)] >= 0)
                continue;
            std::vector<std::pair<int, int>> stack { { x, y } };
            label[size_t(y - y0) * w + (x - x0)] = n;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1 || !on(nx, ny))
                            continue;
                        int& l = label[size_t(ny - y0) * w + (nx - x0)];
                        if (l < 0)
                            l = n, stack.push_back({ nx, ny });
                    }
            }
            ++n;
        }
    for (int c = 0; c < n; ++c) {
        stt_cbox b;
        b.x0 = b.y0 = INT16_MAX, b.x1 = b.y1 = INT16_MIN;
        int last = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1;) {
                if (label[size_t(y - y0) * w + (x - x0)] != c) {
                    ++x;
                    continue;
                }
                const int s = x;
                while (x < x1 && label[size_t(y - y0) * w + (x - x0)] == c)
                    ++x;
                b.x0 = std::min<int>(b.x0, s), b.x1 = std::max<int>(b.x1, x);
                b.y0 = std::min<int>(b.y0, y), b.y1 = std::max<int>(b.y1, y + 1);
                b.npix += x - s;
                if (runs) {
                    const int r = runs->insert(-2);
                    (*runs)[r] = stt_run { int16_t(y), int16_t(s), int16_t(x), -1 };
                    if (last >= 0)
                        (*runs)[last].next = r;
                    else
                        b.first_run = r;
                    last = r;
                }
            }
        const int i = boxes.insert(-1);
        boxes[i] = b;
    }
    return 0;
}

int fake_box2bmp(int clear, uint8_t* bitmap, int bpl, int first, const RunList& runs)
{
    for (int r = first; runs.live(r); r = runs[r].next)
        for (int x = runs[r].x0; x < runs[r].x1; ++x) {
            uint8_t& byte = bitmap[size_t(runs[r].y) * bpl + x / 8];
            byte = clear ? uint8_t(byte & ~(0x80 >> (x % 8))) : uint8_t(byte | (0x80 >> (x % 8)));
        }
    return 0;
}

int freed = 0;
int fake_free_box(CBoxList& boxes, int i)
{
    ++freed;
    return boxes.remove(i);
}

int block_weight = 0, block_calls = 0, dropcap_weight = 0, dropcap_calls = 0, removed_from_line = 0;
bool recognizer_fails = false;
int fake_block_ocr(
    const VekError*, stt_param*, int flag, int, const uint8_t*, int, int, int, stt_block*, CBoxList&, int* weight)
{
    EXPECT_EQ(flag, 0);
    ++block_calls;
    *weight = block_weight;
    return recognizer_fails ? -1 : 0;
}
int fake_dropcap_ocr(const VekError*, stt_param*, const uint8_t*, int, int, int, int, CBoxList&, stt_score* out)
{
    ++dropcap_calls;
    *out = stt_score {};
    out->weight = dropcap_weight;
    return recognizer_fails ? -1 : 0;
}
int fake_remove_from_line(LineList& lines, CBoxList& boxes, int line, int, int box)
{
    ++removed_from_line;
    lines[line].first_box = boxes[box].next_in_block;
    return 0;
}

class Graphics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        VekStages& st = vek_stages();
        st.vek_zn_boxes_rect = fake_boxes_rect;
        st.vek_zn_box2bmp = fake_box2bmp;
        st.vek_sg_free_box = fake_free_box;
        st.vek_zn_orient_block_ocr = fake_block_ocr;
        st.vek_zn_orient_dropcap_ocr = fake_dropcap_ocr;
        st.vek_zn_remove_box_from_line = fake_remove_from_line;
        freed = block_calls = dropcap_calls = removed_from_line = 0;
        block_weight = dropcap_weight = 0;
        recognizer_fails = false;
        settings.resolution = 300;
        context.text_type = 0;
        param.settings = &settings;
        param.context = &context;
        page = vek_alloc_image(page_holder, PAGE, PAGE, BPL, 300);
        mask = vek_gr_create(nullptr, 4, PAGE, PAGE, BPL, 300, mask_holder);
        hrules = vek_gr_create(nullptr, 4, PAGE, PAGE, BPL, 300, h_holder);
        vrules = vek_gr_create(nullptr, 4, PAGE, PAGE, BPL, 300, v_holder);
        ASSERT_TRUE(page && mask && hrules && vrules);
        ASSERT_EQ(mask->height, 128);
    }
    void TearDown() override { vek_stages_install(saved_); }

    // The zone's boxes as zoning would list them from the page.
    void list_page_boxes()
    {
        boxes.clear();
        fake_boxes_rect(nullptr, &param, 0, 0, page->data, BPL, 0, PAGE, 0, PAGE, boxes, nullptr);
    }
    int find_box(int x0, int y0) const
    {
        for (int i = boxes.first; i >= 0; i = boxes.next(i))
            if (boxes[i].x0 == x0 && boxes[i].y0 == y0)
                return i;
        return -1;
    }
    // A block holding new boxes of the given rectangles (npix given, or the full area).
    int add_block(int16_t flags, std::vector<std::array<int, 5>> members)
    {
        const int b = blocks.insert(-2);
        blocks[b] = stt_block {};
        blocks[b].flags = flags;
        blocks[b].x0 = blocks[b].y0 = INT16_MAX, blocks[b].x1 = blocks[b].y1 = INT16_MIN;
        int prev = -1;
        for (auto [x0, x1, y0, y1, npix] : members) {
            const int i = boxes.insert(-2);
            boxes[i] = stt_cbox {};
            boxes[i].x0 = int16_t(x0), boxes[i].x1 = int16_t(x1), boxes[i].y0 = int16_t(y0), boxes[i].y1 = int16_t(y1);
            boxes[i].npix = npix, boxes[i].block = b;
            (prev < 0 ? blocks[b].first_child : boxes[prev].next_in_block) = i;
            blocks[b].last_child = prev = i;
            ++blocks[b].child_count;
            blocks[b].npix += npix;
            blocks[b].x0 = std::min<int>(blocks[b].x0, x0), blocks[b].x1 = std::max<int>(blocks[b].x1, x1);
            blocks[b].y0 = std::min<int>(blocks[b].y0, y0), blocks[b].y1 = std::max<int>(blocks[b].y1, y1);
        }
        return b;
    }
    int add_empty_block(int16_t flags, int x0, int x1, int y0, int y1, int npix)
    {
        const int b = blocks.insert(-2);
        blocks[b] = stt_block {};
        blocks[b].flags = flags, blocks[b].npix = npix;
        blocks[b].x0 = int16_t(x0), blocks[b].x1 = int16_t(x1), blocks[b].y0 = int16_t(y0), blocks[b].y1 = int16_t(y1);
        return b;
    }
    int filter_with(stt_image* rules)
    {
        return vek_gr_filter(nullptr, &param, mask, rules, vrules, 0, PAGE, 0, PAGE, blocks, boxes, graphics);
    }
    int filter()
    {
        return vek_gr_filter(nullptr, &param, mask, hrules, vrules, 0, PAGE, 0, PAGE, blocks, boxes, graphics);
    }

    VekStages saved_;
    stt_segmset settings;
    stt_segocr context;
    stt_param param;
    boost::shared_ptr<stt_image> page_holder, mask_holder, h_holder, v_holder;
    stt_image *page = nullptr, *mask = nullptr, *hrules = nullptr, *vrules = nullptr;
    CBoxList boxes;
    BlockList blocks, graphics;
};

// A whole-page zone.
struct Zone {
    ZoneList zones;
    SideList sides;
    int z;
    Zone()
    {
        z = zones.insert(-2);
        zones[z] = stt_zone {};
        zones[z].rect = vek_rect { 0, PAGE, 0, PAGE };
        const int a = sides.insert(-2), b = sides.insert(-2);
        sides[a] = stt_side {}, sides[b] = stt_side {};
        sides[a].y = 0, sides[a].x0 = 0, sides[a].x1 = PAGE;
        sides[b].y = PAGE, sides[b].x0 = PAGE, sides[b].x1 = 0;
        sides[a].next_in_zone = b;
        zones[z].first_side = a, zones[z].last_side = b, zones[z].nb_sides = 2;
    }
    const stt_zone* get() const { return zones.get(z); }
};

// ---- Solid graphics ------------------------------------------------------------------------------

class Solid : public Graphics
{
protected:
    // Two seeding squares (30 x 30 cells) 12 cells apart, a small solid square in the gap between
    // them, a small solid square far away, and a hollow letter-like ring.
    void draw()
    {
        fill(page, 40, 160, 40, 160);
        fill(page, 208, 328, 40, 160);
        fill(page, 176, 192, 80, 96);
        fill(page, 400, 440, 400, 440);
        fill(page, 300, 320, 300, 324);
        for (int y = 304; y < 320; ++y)
            for (int x = 304; x < 316; ++x)
                page->data[size_t(y) * BPL + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        list_page_boxes();
        ASSERT_EQ(boxes.count, 5);
    }
    Zone zone;
};

TEST_F(Solid, GrowsOverNearbySolidPartsAndRemovesTheirBoxes)
{
    draw();
    ASSERT_EQ(vek_gr_segment(nullptr, &param, 0, page, mask, zone.get(), zone.sides, boxes), 0);
    // Only whole solid cells reach the mask: the two squares and the one between them.
    EXPECT_EQ(black(mask), 2 * 30 * 30 + 4 * 4);
    EXPECT_TRUE(get(mask, 20, 20));
    EXPECT_TRUE(get(mask, 60, 20));
    EXPECT_TRUE(get(mask, 45, 21));
    EXPECT_FALSE(get(mask, 42, 15)); // the gap the growth bridged
    EXPECT_FALSE(get(mask, 105, 105));
    EXPECT_EQ(find_box(40, 40), -1);
    EXPECT_EQ(find_box(208, 40), -1);
    EXPECT_EQ(find_box(176, 80), -1);
    EXPECT_GE(find_box(400, 400), 0);
    EXPECT_GE(find_box(300, 300), 0);
    EXPECT_EQ(freed, 3);
}

TEST_F(Solid, InvertedZoneAndReverseVideoChangeNothing)
{
    draw();
    ASSERT_EQ(vek_gr_segment(nullptr, &param, 1, page, mask, zone.get(), zone.sides, boxes), 0);
    EXPECT_EQ(black(mask), 0);
    EXPECT_EQ(boxes.count, 5);
    // White text on black bands: the bands give no solid cells, so nothing is grown from them.
    boxes[find_box(40, 40)].kind = BOX_REVERSE;
    boxes[find_box(208, 40)].kind = BOX_REVERSE;
    ASSERT_EQ(vek_gr_segment(nullptr, &param, 0, page, mask, zone.get(), zone.sides, boxes), 0);
    EXPECT_EQ(black(mask), 0);
    EXPECT_EQ(boxes.count, 5);
}

TEST_F(Solid, SeedsNeedThickAreasThinnerWhereDitherIsMarked)
{
    struct Case {
        int cells;
        bool marked, grown;
    } cases[]
        = { { 12, true, false }, { 13, true, true }, { 20, false, false }, { 20, true, true }, { 21, false, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, marked " << c.marked);
        std::fill(page->storage.begin(), page->storage.end(), 0);
        std::fill(mask->storage.begin(), mask->storage.end(), 0);
        fill(page, 40, 40 + 4 * c.cells, 40, 40 + 4 * c.cells);
        if (c.marked)
            fill(mask, 10, 10 + c.cells, 10, 10 + c.cells);
        list_page_boxes();
        ASSERT_EQ(vek_gr_segment(nullptr, &param, 0, page, mask, zone.get(), zone.sides, boxes), 0);
        EXPECT_EQ(boxes.count, c.grown ? 0 : 1);
        EXPECT_EQ(black(mask), c.marked || c.grown ? c.cells * c.cells : 0);
    }
}

TEST_F(Solid, BoxWithoutWholeCellOrWithAnotherOutlineStays)
{
    draw();
    // A box narrower than a cell (both ends rounded down) is never tested.
    const int thin = boxes.insert(-2);
    boxes[thin] = stt_cbox {};
    boxes[thin].x0 = 100, boxes[thin].x1 = 103, boxes[thin].y0 = 100, boxes[thin].y1 = 150;
    // A box that the re-listing does not find with the same rectangle stays.
    boxes[find_box(176, 80)].x1 = 193;
    ASSERT_EQ(vek_gr_segment(nullptr, &param, 0, page, mask, zone.get(), zone.sides, boxes), 0);
    EXPECT_TRUE(boxes.live(thin));
    EXPECT_GE(find_box(176, 80), 0);
    EXPECT_EQ(find_box(40, 40), -1);
}

TEST_F(Solid, MissingBoxBuilderFailsAndLeavesTheMask)
{
    draw();
    // A mask of another layout, or a zone below the page, is refused before anything is read.
    boost::shared_ptr<stt_image> other;
    stt_image* small = vek_gr_create(nullptr, 4, PAGE / 2, PAGE / 2, BPL / 2, 300, other);
    EXPECT_EQ(vek_gr_segment(nullptr, &param, 0, page, small, zone.get(), zone.sides, boxes), -1);
    Zone low;
    low.zones[low.z].rect.y1 = PAGE + 8;
    EXPECT_EQ(vek_gr_segment(nullptr, &param, 0, page, mask, low.get(), low.sides, boxes), -1);
    EXPECT_EQ(filter_with(small), -1);
    EXPECT_EQ(boxes.count, 5);
    vek_stages().vek_zn_boxes_rect = nullptr;
    EXPECT_EQ(vek_gr_segment(nullptr, &param, 0, page, mask, zone.get(), zone.sides, boxes), -1);
    EXPECT_EQ(black(mask), 0);
}

TEST_F(Solid, PageWideSearchAndBarRemoval)
{
    draw();
    const std::vector<uint8_t> before = page->storage;
    EXPECT_EQ(vek_gr_segment3(nullptr, page), 0);
    EXPECT_EQ(page->storage, before);
    // A long thin rule goes, a blob stays.
    std::fill(page->storage.begin(), page->storage.end(), 0);
    fill(page, 20, 480, 300, 303);
    fill(page, 100, 140, 100, 140);
    ASSERT_EQ(vek_gr_segment_remove_bars(nullptr, &param, page), 0);
    EXPECT_EQ(black(page, 0, PAGE, 300, 303), 0);
    EXPECT_EQ(black(page), 40 * 40);
}

// ---- Component seeding ---------------------------------------------------------------------------

TEST(SeedComponents, WritesOnlyTheComponentsHoldingASeed)
{
    boost::shared_ptr<stt_image> ih, sh;
    stt_image* im = vek_alloc_image(ih, 16, 32, 4, 300);
    stt_image* seed = vek_alloc_image(sh, 16, 32, 4, 300);
    fill(im, 1, 5, 1, 5);
    fill(im, 5, 8, 5, 8); // touches the first one diagonally
    fill(im, 20, 25, 2, 9);
    fill(seed, 6, 7, 6, 7);
    ASSERT_TRUE(vek_stages_default().sp_boxes_seed);
    EXPECT_EQ(vek_stages_default().sp_boxes_seed(nullptr, 0, seed->data, im), 1);
    EXPECT_EQ(black(im), 5 * 7);
    std::fill(seed->storage.begin(), seed->storage.end(), 0);
    EXPECT_EQ(vek_stages_default().sp_boxes_seed(nullptr, 0, seed->data, im), 0);
    EXPECT_EQ(black(im), 5 * 7);
}

// ---- Block filter --------------------------------------------------------------------------------

class Filter : public Graphics
{
};

TEST_F(Filter, GraphicRegionBecomesABlockAndStrayMarksLeaveTheMask)
{
    fill(mask, 20, 60, 20, 60);
    fill(mask, 100, 104, 100, 104);
    ASSERT_EQ(filter(), 0);
    ASSERT_EQ(graphics.count, 1);
    const stt_block& g = graphics[graphics.first];
    EXPECT_EQ(g.x0, 80);
    EXPECT_EQ(g.x1, 240);
    EXPECT_EQ(g.y0, 80);
    EXPECT_EQ(g.y1, 240);
    EXPECT_GT(g.npix, 0);
    EXPECT_TRUE(get(mask, 40, 40));
    EXPECT_EQ(black(mask, 60, 128, 0, 128) + black(mask, 0, 60, 60, 128) + black(mask, 0, 20, 0, 60)
            + black(mask, 20, 60, 0, 20),
        0);
}

TEST_F(Filter, SmallRegionGivesNoBlock)
{
    fill(mask, 20, 45, 20, 45); // 100 x 100 page pixels: under 104 both ways
    ASSERT_EQ(filter(), 0);
    EXPECT_EQ(graphics.count, 0);
    EXPECT_EQ(black(mask), 0);
}

TEST_F(Filter, RegionReachesTheEdgeOfTheZone)
{
    fill(mask, 90, 128, 90, 128);
    ASSERT_EQ(
        vek_gr_filter(nullptr, &param, mask, hrules, vrules, 0, PAGE + 3, 0, PAGE + 3, blocks, boxes, graphics), 0);
    ASSERT_EQ(graphics.count, 1);
    EXPECT_EQ(graphics[graphics.first].x1, PAGE - 1);
    EXPECT_EQ(graphics[graphics.first].y1, PAGE - 1);
}

TEST_F(Filter, TextOnAGraphicRegionMovesIntoIt)
{
    fill(mask, 20, 60, 20, 60);
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(mode);
        settings.graphics_filter = int16_t(mode);
        blocks.clear(), boxes.clear(), graphics.clear();
        std::fill(mask->storage.begin(), mask->storage.end(), 0);
        fill(mask, 20, 60, 20, 60);
        const int b = add_block(BLOCK_TEXT, { { 120, 160, 120, 160, 100 } });
        const int far = add_block(BLOCK_TEXT, { { 400, 460, 400, 430, 600 } });
        ASSERT_EQ(filter(), 0);
        EXPECT_EQ(blocks.live(b), mode == 0);
        EXPECT_TRUE(blocks.live(far));
        EXPECT_EQ(boxes.count, mode == 0 ? 2 : 1);
    }
}

TEST_F(Filter, LargeBlockGivesUpOnlyTheBoxesOnTheGraphics)
{
    settings.graphics_filter = 1;
    fill(mask, 20, 60, 20, 60);
    const int b = add_block(BLOCK_TEXT, { { 120, 160, 120, 160, 100 }, { 280, 480, 280, 480, 50 } });
    const int kept = boxes.last;
    ASSERT_EQ(filter(), 0);
    ASSERT_TRUE(blocks.live(b));
    EXPECT_EQ(blocks[b].child_count, 1);
    EXPECT_EQ(blocks[b].first_child, kept);
    EXPECT_EQ(boxes.count, 1);
}

// A stamp laid over a receipt's line: the line's letters run on beside it in their row and keep
// their place in the text, the ones under the stamp too; a piece of the stamp off the row (its
// ring's letter turned, a stroke's end) goes to the graphics. A row of letters wholly on the
// graphics has no print running on beside it, and goes whole.
TEST_F(Filter, RowOfPrintUnderAGraphicKeepsItsLetters)
{
    settings.graphics_filter = 1;
    for (bool runs_on : { true, false }) {
        SCOPED_TRACE(runs_on);
        blocks.clear(), boxes.clear(), graphics.clear();
        std::fill(mask->storage.begin(), mask->storage.end(), 0);
        fill(mask, 20, 60, 20, 60); // page pixels 80..240 both ways
        std::vector<std::array<int, 5>> members;
        for (int x = runs_on ? 40 : 100; x + 20 <= (runs_on ? 480 : 230); x += 30)
            members.push_back({ x, x + 20, 200, 230, 300 });
        members.push_back({ 120, 150, 130, 175, 600 }); // the stamp's piece above the row
        const int b = add_block(BLOCK_TEXT, members);
        const int letters = int(members.size()) - 1;
        ASSERT_EQ(filter(), 0);
        ASSERT_EQ(graphics.count, 1);
        EXPECT_EQ(blocks.live(b), runs_on);
        if (!runs_on)
            continue;
        EXPECT_EQ(blocks[b].child_count, letters);
        int guard = boxes.slots();
        for (int k = blocks[b].first_child; boxes.live(k) && guard-- > 0; k = boxes[k].next_in_block)
            EXPECT_EQ(boxes[k].y0, 200) << "box at " << boxes[k].x0;
    }
}

TEST_F(Filter, SmallTextBlockOnAGraphicBlockIsAbsorbedUnlessABigBlockMeetsIt)
{
    settings.graphics_filter = 1;
    for (bool table : { false, true }) {
        SCOPED_TRACE(table);
        blocks.clear(), boxes.clear(), graphics.clear();
        std::fill(mask->storage.begin(), mask->storage.end(), 0);
        fill(mask, 20, 60, 20, 60);
        // Touches the graphic block, but too few of its pixels lie on the graphics to move.
        const int b = add_block(BLOCK_TEXT, { { 230, 236, 100, 106, 10 }, { 290, 330, 100, 130, 500 } });
        if (table)
            add_empty_block(BLOCK_TABLE, 60, 160, 200, 300, 0);
        ASSERT_EQ(filter(), 0);
        ASSERT_EQ(graphics.count, 1);
        EXPECT_EQ(blocks.live(b), table);
    }
}

TEST_F(Filter, SmallAndSpeckBlocksWithTheLog)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "gr_filter_log";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string();
    settings.segmentation_debug = 1;
    settings.debug_directory = folder.c_str();
    settings.graphics_filter = 1;
    // Specks spread down the block, so the block itself is tall enough.
    auto speck = [](int x, int npix) {
        return std::array<int, 5> { x, x + 6, 2 * (x % 100), 2 * (x % 100) + 6, npix };
    };
    const int narrow = add_empty_block(BLOCK_TEXT, 0, 10, 0, 100, 500);
    const int low = add_empty_block(BLOCK_TEXT, 100, 200, 0, 8, 500);
    const int faint = add_empty_block(BLOCK_TEXT, 300, 400, 0, 50, 20);
    const int text = add_block(BLOCK_TEXT, { { 20, 50, 300, 330, 400 }, speck(60, 30) });
    const int four = add_block(BLOCK_TEXT, { speck(300, 30), speck(310, 30), speck(320, 30), speck(330, 30) });
    const int three = add_block(BLOCK_TEXT, { speck(400, 30), speck(410, 30), speck(420, 30), speck(430, 5) });
    const int table = add_empty_block(BLOCK_TABLE, 0, 5, 400, 405, 0);
    ASSERT_EQ(filter(), 0);
    EXPECT_FALSE(blocks.live(narrow));
    EXPECT_FALSE(blocks.live(low));
    EXPECT_FALSE(blocks.live(faint));
    EXPECT_TRUE(blocks.live(text));
    EXPECT_TRUE(blocks.live(four));
    EXPECT_FALSE(blocks.live(three));
    EXPECT_TRUE(blocks.live(table));
    EXPECT_EQ(boxes.count, 2 + 4);

    std::ifstream in(dir / "vek_gr_filter.log");
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    for (const std::string& want : { std::string("initial number of blocks 7\n"),
             "removing block " + std::to_string(narrow) + " width too small \n",
             "removing block " + std::to_string(low) + " height too small \n",
             "removing block " + std::to_string(faint) + " not enough pixels \n",
             "considering text block " + std::to_string(text) + "\n", std::string(" is text: size large enough\n"),
             std::string(" is graphic: width and height too small\n"),
             std::string("\nRemmoving blocks mixed with graphics (nb blocks = 3)\n") })
        EXPECT_NE(log.find(want), std::string::npos) << want;
}

// The two dots of a colon set wide apart from the words around it ("1947 : la" in a typewriter
// face) make a block of their own, too narrow for text; lying inside the line's block, they join
// it instead of being lost. A lone speck there, and a narrow block outside every other, are still
// removed.
TEST_F(Filter, SmallBlockInsideATextBlockJoinsIt)
{
    settings.graphics_filter = 1;
    const int line = add_block(BLOCK_TEXT, { { 0, 90, 0, 25, 900 }, { 170, 210, 0, 25, 400 } });
    const int colon = add_block(BLOCK_TEXT, { { 130, 135, 8, 13, 23 }, { 130, 135, 20, 25, 23 } });
    const int stray = add_block(BLOCK_TEXT, { { 400, 405, 300, 330, 60 } });
    const int speck = add_block(BLOCK_TEXT, { { 100, 104, 10, 14, 14 } });
    const int pixels = blocks[line].npix + blocks[colon].npix;
    ASSERT_EQ(filter(), 0);
    EXPECT_FALSE(blocks.live(colon));
    EXPECT_FALSE(blocks.live(stray));
    EXPECT_FALSE(blocks.live(speck));
    ASSERT_TRUE(blocks.live(line));
    EXPECT_EQ(blocks[line].child_count, 4);
    EXPECT_EQ(blocks[line].npix, pixels);
    EXPECT_EQ(boxes.count, 4);
    int members = 0, last = -1;
    for (int b = blocks[line].first_child; boxes.live(b) && members < 10; b = boxes[b].next_in_block, ++members) {
        EXPECT_EQ(boxes[b].block, line);
        last = b;
    }
    EXPECT_EQ(members, 4);
    EXPECT_EQ(blocks[line].last_child, last);
}

// A column of colons between labels and their values at a stop ("Waiter   :  ANATOMIES"), each
// colon standing apart from both, outside both blocks' rectangles: it joins the block of the
// nearer letters, the colons kept for the rows' pairing. Stacked grain off the letters' foot, a
// colon taller than the letters, a colon far from both sides or with print on one side only, an
// odd speck among the dots and a lone colon (a tracked headline's spaces are as wide) are still
// removed; colons one over the other in blocks of their own are a column too, four rows apart not. Letters 20 rows tall, rows 40 apart; labels end at column 106, values start at `values`.
TEST_F(Filter, AColumnOfColonsBetweenLabelsAndValuesJoinsTheNearerBlock)
{
    using Piece = std::array<int, 5>; // x0, x1, y0, y1, ink pixels
    enum Joins { REMOVED, LABELS, VALUES };
    struct Case {
        const char* name;
        int x;              // the dots' left column
        int values = 200;   // where the values start
        bool labels = true; // labels on the rows
        int upper = 6, lower = 16, dot = 4; // the dots' tops below the row's top, their height
        bool odd_speck = false;
        Joins joins = REMOVED;
        std::vector<int> rows = { 100, 140 };
        bool own_blocks = false; // each colon a block of its own, as rows a line apart cluster
    };
    const std::vector<Case> cases = {
        { "a colon nearer its value", 170, 200, true, 6, 16, 4, false, VALUES },
        { "a colon nearer its label", 116, 200, true, 6, 16, 4, false, LABELS },
        { "a colon past a short label, at a stop before its value", 200, 230, true, 6, 16, 4, false, VALUES },
        { "no label on its rows", 170, 200, false },
        { "stacked grain above the letters' foot", 170, 200, true, 2, 9 },
        { "a colon taller than the letters", 170, 200, true, 0, 17, 6 },
        { "far from both sides", 190, 290 },
        { "an odd speck among the dots", 170, 200, true, 6, 16, 4, true },
        { "a lone colon between two words", 170, 200, true, 6, 16, 4, false, REMOVED, { 100 } },
        { "colons one over the other, each a block", 170, 200, true, 6, 16, 4, false, VALUES, { 100, 140 }, true },
        { "colons four rows apart, each a block", 170, 200, true, 6, 16, 4, false, REMOVED, { 100, 180 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blocks.clear(), boxes.clear(), graphics.clear();
        settings.graphics_filter = 1;
        std::vector<Piece> labels, values, colons;
        for (int row : c.rows) {
            for (int x = 20; x + 14 <= 106 && c.labels; x += 18)
                labels.push_back({ x, x + 14, row, row + 20, 150 });
            for (int x = c.values; x + 14 <= c.values + 100; x += 18)
                values.push_back({ x, x + 14, row, row + 20, 150 });
            colons.push_back({ c.x, c.x + 4, row + c.upper, row + c.upper + c.dot, 14 });
            colons.push_back({ c.x, c.x + 4, row + c.lower, row + c.lower + c.dot, 14 });
        }
        if (c.odd_speck)
            colons.push_back({ c.x, c.x + 4, 180, 184, 14 });
        const int label_block = c.labels ? add_block(BLOCK_TEXT, labels) : -1;
        const int value_block = add_block(BLOCK_TEXT, values);
        std::vector<int> colon_blocks;
        if (c.own_blocks)
            for (size_t k = 0; k + 1 < colons.size(); k += 2)
                colon_blocks.push_back(add_block(BLOCK_TEXT, { colons[k], colons[k + 1] }));
        else
            colon_blocks.push_back(add_block(BLOCK_TEXT, colons));
        const size_t label_pieces = labels.size(), value_pieces = values.size();
        ASSERT_EQ(filter(), 0);
        for (int k : colon_blocks)
            EXPECT_FALSE(blocks.live(k));
        if (c.labels) {
            ASSERT_TRUE(blocks.live(label_block));
            EXPECT_EQ(blocks[label_block].child_count, int(label_pieces + (c.joins == LABELS ? 4 : 0)));
        }
        ASSERT_TRUE(blocks.live(value_block));
        EXPECT_EQ(blocks[value_block].child_count, int(value_pieces + (c.joins == VALUES ? 4 : 0)));
        EXPECT_EQ(boxes.count, int(label_pieces + value_pieces + (c.joins == REMOVED ? 0 : 4)));
    }
}

// A dash set apart from its words (at a justified line's end, or as a list's mark before them) is
// a one-piece block too flat for text; beside a letter, under the top quarter of its rows, it joins
// the letter's block, whose rectangle grows over it, and so does a list's bullet, a round solid
// disc too small for text. Specks, bars that are not solid, dashes too far away, bars off the
// letters' middle and a dash after a quote mark set low are still removed, and so are rings and
// round specks smaller than a bullet; the letters of the line above, which an em dash's width
// reaches, and a period ending the line of the column before are no quote marks. A dash opening a
// justified line at its column's left edge, where the next line's block begins, reaches its word
// however wide the space; with no line of the column beginning there, within two letters' height,
// it is still removed. The line's block: two words, 0..300 by 0..30 (300 dpi).
TEST_F(Filter, DashOrBulletBesideALinesBlockJoinsIt)
{
    using Piece = std::array<int, 5>; // x0, x1, y0, y1, ink pixels
    struct Case {
        const char* name;
        Piece piece;
        bool joins;
        std::vector<Piece> neighbour = {}; // the pieces of another text block
    };
    const std::vector<Piece> low_quote = { { 310, 315, 24, 34, 40 }, { 318, 323, 24, 34, 40 } }; // („-“)
    // Low and high quote marks around the dash („-“), each half a letter tall.
    const std::vector<Piece> both_quotes
        = { { 310, 315, 20, 36, 40 }, { 317, 322, 20, 36, 40 }, { 348, 353, -4, 12, 40 }, { 355, 360, -4, 12, 40 } };
    const std::vector<Piece> line_above = { { -40, -24, -22, -4, 150 }, { -20, -4, -22, -4, 150 } };
    const std::vector<Piece> column_before = { { -400, -140, 0, 30, 3000 }, { -110, -105, 22, 26, 16 } };
    // The next line of a column whose line above holds few words, set wide apart.
    const std::vector<Piece> next_line = { { -200, -100, 40, 70, 1500 }, { -80, 0, 40, 70, 1500 } };
    const std::vector<Piece> far_line = { { -200, -100, 90, 120, 1500 }, { -80, 0, 90, 120, 1500 } };
    const Case cases[] = {
        { "a dash after a justified line's wide space", { 400, 422, 12, 17, 100 }, true },
        { "a list's dash before the words", { -60, -42, 12, 16, 66 }, true },
        { "a hyphen close to its word", { 305, 315, 14, 17, 28 }, true },
        { "a round speck", { 320, 325, 12, 16, 18 }, false },
        { "a hairline frame, not solid", { 400, 440, 10, 18, 90 }, false },
        { "a dash over eight of its widths away", { 400, 410, 12, 15, 28 }, false },
        { "a dash between lines", { 400, 422, 40, 45, 100 }, false },
        { "grain as flat as a dash, above the letters' middle", { 400, 422, 3, 8, 100 }, false },
        { "a dash after a quote mark set low", { 330, 342, 12, 16, 44 }, false, low_quote },
        { "a dash too short for a letter's", { 400, 405, 14, 16, 10 }, false },
        { "a list's bullet before the words", { -40, -30, 10, 20, 79 }, true },
        { "a ring as large as a bullet", { -40, -30, 10, 20, 40 }, false },
        { "a round speck smaller than a bullet", { -36, -30, 10, 16, 30 }, false },
        { "a bullet above the letters' middle", { -40, -30, -4, 6, 79 }, false },
        { "a dash between tall quote marks", { 330, 342, 12, 16, 44 }, false, both_quotes },
        { "an em dash before the words, under the line above's last letters", { -60, -24, 14, 17, 105 }, true,
            line_above },
        { "an em dash opening a column's line, a period ending the line before", { -75, -55, 14, 17, 60 }, true,
            column_before },
        { "a dash opening a justified line at the column's edge", { -200, -185, 12, 16, 50 }, true, next_line },
        { "a dash at the column's edge, the next line far below", { -200, -185, 12, 16, 50 }, false, far_line },
        { "a dash off the column's edge", { -230, -215, 12, 16, 50 }, false, next_line },
    };
    settings.graphics_filter = 1;
    for (const Case& c : cases) {
        blocks.clear(), boxes.clear(), graphics.clear();
        // Room on the page for a mark and a column before the words and a line above them.
        constexpr int LEFT = 500, TOP = 100;
        const auto placed = [&](Piece p) { return Piece { p[0] + LEFT, p[1] + LEFT, p[2] + TOP, p[3] + TOP, p[4] }; };
        const Piece piece = placed(c.piece);
        const int line = add_block(BLOCK_TEXT, { placed({ 0, 120, 0, 30, 1500 }), placed({ 180, 300, 0, 30, 1500 }) });
        const int dash = add_block(BLOCK_TEXT, {piece});
        if (!c.neighbour.empty()) {
            std::vector<Piece> other;
            for (const Piece& p : c.neighbour)
                other.push_back(placed(p));
            add_block(BLOCK_TEXT, other);
        }
        ASSERT_EQ(filter(), 0) << c.name;
        EXPECT_FALSE(blocks.live(dash)) << c.name;
        ASSERT_TRUE(blocks.live(line)) << c.name;
        EXPECT_EQ(blocks[line].child_count, c.joins ? 3 : 2) << c.name;
        EXPECT_EQ(blocks[line].x0, c.joins ? std::min(LEFT, piece[0]) : LEFT) << c.name;
        EXPECT_EQ(blocks[line].x1, c.joins ? std::max(LEFT + 300, piece[1]) : LEFT + 300) << c.name;
    }
}

// A picture's disc or square whose light ground fell away stands as a text block of one solid
// piece, many times the letters' height: it is dropped, not read as an "O" or a period, and so is
// its outline alone, a hairline ring. A ring of that size with a letter's stroke (a large
// letter's bowl), a solid piece the letters' size, a bar and a disc inside a block of several
// pieces stay. The page's letters: two words of 30-pixel pieces.
TEST_F(Filter, ASolidBlotOfAPictureIsNoText)
{
    using Piece = std::array<int, 5>; // x0, x1, y0, y1, ink pixels
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool stays;
    };
    const Case cases[] = {
        { "a solid disc three letters tall", { { 800, 900, 300, 400, 7850 } }, false },
        { "a solid square", { { 800, 900, 300, 400, 10000 } }, false },
        { "a ring as large", { { 800, 900, 300, 400, 1100 } }, true },
        { "a disc's hairline outline", { { 800, 900, 300, 400, 900 } }, false },
        { "a hairline outline under three letters tall", { { 800, 880, 300, 380, 500 } }, true },
        { "a hairline frame too long for a disc", { { 800, 1000, 300, 400, 1200 } }, true },
        { "a solid disc under three letters tall", { { 800, 880, 300, 380, 5000 } }, true },
        { "a solid bar three letters tall", { { 800, 1000, 300, 400, 20000 } }, true },
        { "a disc with a caption's letters", { { 800, 900, 300, 400, 7850 }, { 910, 930, 370, 400, 300 } }, true },
    };
    settings.graphics_filter = 1;
    for (const Case& c : cases) {
        blocks.clear(), boxes.clear(), graphics.clear();
        std::vector<Piece> words;
        for (int x = 0; x < 600; x += 40)
            words.push_back({ 100 + x, 130 + x, 100, 130, 400 });
        const int text = add_block(BLOCK_TEXT, words);
        const int blot = add_block(BLOCK_TEXT, c.pieces);
        ASSERT_EQ(filter(), 0) << c.name;
        EXPECT_TRUE(blocks.live(text)) << c.name;
        EXPECT_EQ(blocks.live(blot), c.stays) << c.name;
    }
}

TEST_F(Filter, OneBlockIsOnlyConsidered)
{
    settings.graphics_filter = 1;
    const int b = add_block(BLOCK_TEXT, { { 300, 306, 10, 16, 30 } });
    ASSERT_EQ(filter(), 0);
    EXPECT_TRUE(blocks.live(b));
}

TEST_F(Filter, FreeBlockUnlinksFromItsParent)
{
    const int parent = add_empty_block(BLOCK_TEXT, 0, 100, 0, 100, 0);
    const int a = add_block(BLOCK_TEXT, { { 0, 10, 0, 10, 50 } });
    const int b = add_block(BLOCK_TEXT, { { 20, 30, 0, 10, 50 }, { 40, 50, 0, 10, 50 } });
    const int c = add_block(BLOCK_TEXT, { { 60, 70, 0, 10, 50 } });
    blocks[parent].first_child = a, blocks[a].next_member = b, blocks[b].next_member = c;
    blocks[parent].child_count = 3;
    blocks[a].parent = blocks[b].parent = blocks[c].parent = parent;
    EXPECT_EQ(vek_gr_free_block(b, blocks, boxes), 0);
    EXPECT_FALSE(blocks.live(b));
    EXPECT_EQ(blocks[a].next_member, c);
    EXPECT_EQ(blocks[parent].child_count, 2);
    EXPECT_EQ(boxes.count, 2);
    EXPECT_EQ(vek_gr_free_block(a, blocks, boxes), 0);
    EXPECT_EQ(blocks[parent].first_child, c);
    EXPECT_EQ(vek_gr_free_block(a, blocks, boxes), -1);
}

TEST_F(Filter, MissingBoxBuilderFails)
{
    vek_stages().vek_zn_boxes_rect = nullptr;
    EXPECT_EQ(filter(), -1);
}

// ---- Recognizer checks ---------------------------------------------------------------------------

class Checks : public Graphics
{
protected:
    // A doubtful block: one real mark and three specks; a table block at the given gaps.
    int doubtful(int dx, int dy)
    {
        const int b = add_block(BLOCK_TEXT,
            { { 100, 140, 100, 140, 300 }, { 150, 152, 100, 102, 4 }, { 160, 162, 100, 102, 4 },
                { 170, 172, 100, 102, 3 } });
        add_empty_block(BLOCK_TABLE, 172 + dx, 222 + dx, 140 + dy, 190 + dy, 0);
        return b;
    }
    int ocr(int orientation = 0)
    {
        return vek_gr_filter_ocr(nullptr, &param, orientation, 0, mask, page->data, PAGE, PAGE, BPL, blocks, boxes);
    }
};

TEST_F(Checks, IsolatedSingleMarkBlockIsRead)
{
    struct Case {
        int dx, dy;
        bool read;
    } cases[] = { { 95, 95, false }, { 95, -50, false }, { 96, 95, true }, { 95, 96, true }, { 96, -50, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        blocks.clear(), boxes.clear();
        block_calls = 0;
        doubtful(c.dx, c.dy);
        ASSERT_EQ(ocr(), 0);
        EXPECT_EQ(block_calls, c.read ? 1 : 0);
    }
}

TEST_F(Checks, UnreadBlockBecomesGraphics)
{
    for (int weight : { 80, 81 }) {
        SCOPED_TRACE(weight);
        blocks.clear(), boxes.clear();
        std::fill(mask->storage.begin(), mask->storage.end(), 0);
        block_weight = weight;
        const int b = doubtful(200, 200);
        ASSERT_EQ(ocr(), 0);
        EXPECT_EQ(blocks.live(b), weight == 80);
        EXPECT_EQ(boxes.count, weight == 80 ? 4 : 0);
        EXPECT_EQ(get(mask, 30, 30), weight == 81);
    }
}

TEST_F(Checks, BlockOcrIsSkippedOrKeptAsText)
{
    const int b = doubtful(200, 200);
    EXPECT_EQ(ocr(1), 0);
    settings.asian = 1;
    EXPECT_EQ(ocr(), 0);
    settings.asian = 0;
    settings.right_to_left = 1; // Hebrew and Arabic pages are not checked either
    EXPECT_EQ(ocr(), 0);
    settings.right_to_left = 0;
    EXPECT_EQ(block_calls, 0);
    // A second real mark: never read.
    boxes[boxes.last].npix = 5;
    EXPECT_EQ(ocr(), 0);
    EXPECT_EQ(block_calls, 0);
    boxes[boxes.last].npix = 3;
    // A block that cannot be read on trial stays text, for recognition to read or report.
    recognizer_fails = true;
    EXPECT_EQ(ocr(), 0);
    EXPECT_EQ(blocks[b].flags, BLOCK_TEXT);
}

class Dropcap : public Graphics
{
protected:
    // A text block of one line whose first box is a drop-cap candidate of the given size.
    int line_with_capital(int size)
    {
        const int b = add_block(BLOCK_TEXT, { { 40, 40 + size, 40, 40 + size, 2000 }, { 120, 140, 40, 60, 100 } });
        const int l = lines.insert(-2);
        lines[l] = line {};
        lines[l].first_box = blocks[b].first_child;
        boxes[blocks[b].first_child].dropcap = 1;
        blocks[b].first_child = l;
        return b;
    }
    int run()
    {
        return vek_gr_filter_dropcap(
            nullptr, &param, 0, mask, page->data, PAGE, PAGE, BPL, blocks, lines, boxes, graphics);
    }
    LineList lines;
};

TEST_F(Dropcap, UnreadCapitalBecomesAGraphicBlock)
{
    settings.graphics_filter = 2;
    struct Case {
        int size, weight;
        bool read, graphic;
    } cases[] = { { 64, 300, false, false }, { 65, 224, true, false }, { 65, 225, true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " px, weight " << c.weight);
        blocks.clear(), boxes.clear(), lines.clear(), graphics.clear();
        std::fill(mask->storage.begin(), mask->storage.end(), 0);
        dropcap_calls = removed_from_line = 0;
        dropcap_weight = c.weight;
        line_with_capital(c.size);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(dropcap_calls, c.read ? 1 : 0);
        EXPECT_EQ(removed_from_line, c.graphic ? 1 : 0);
        EXPECT_EQ(boxes.count, c.graphic ? 1 : 2);
        ASSERT_EQ(graphics.count, c.graphic ? 1 : 0);
        if (c.graphic) {
            const stt_block& g = graphics[graphics.first];
            EXPECT_EQ(g.x0, 40);
            EXPECT_EQ(g.x1, 40 + c.size);
            EXPECT_TRUE(get(mask, 20, 20));
        }
    }
}

TEST_F(Dropcap, OnlyInModeTwoUprightAndUnreadCandidatesKept)
{
    dropcap_weight = 300;
    line_with_capital(80);
    settings.graphics_filter = 1;
    EXPECT_EQ(run(), 0);
    settings.graphics_filter = 2;
    EXPECT_EQ(
        vek_gr_filter_dropcap(nullptr, &param, 3, mask, page->data, PAGE, PAGE, BPL, blocks, lines, boxes, graphics),
        0);
    EXPECT_EQ(dropcap_calls, 0);
    // A candidate that cannot be read on trial stays in its line: the page is read all the same.
    recognizer_fails = true;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(graphics.count, 0);
    EXPECT_EQ(boxes.count, 2);
}

} // namespace

// The graphics steps read the sizes the engine's settings builder stored for the page's script
// and resolution, not sizes of their own.
TEST(SettingsSizes, ComeFromTheEnginesBuilder)
{
    struct Case {
        int script, resolution, min_shape, text_width, block_pixels, gap;
        bool right_to_left;
    } cases[] = {
        { 0, 300, 128, 12, 32, 4, false }, { 1, 300, 256, 12, 32, 4, false },
        { 2, 300, 128, 12, 32, 4, true }, { 3, 300, 1024, 12, 32, 4, true },
        { 0, 150, 64, 6, 16, 2, false }, { 3, 600, 2048, 24, 64, 8, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "script " << c.script << ", " << c.resolution << " dpi");
        stt_infos env;
        vek_set_defaults(&env);
        env.script = c.script;
        env.resolution = c.resolution;
        stt_segmset set;
        ASSERT_GE(vek_set_param_segmentation(&env, &set), 0);
        stt_param param;
        param.settings = &set;
        EXPECT_EQ(vek_gr_min_shape_size(&param), c.min_shape);
        EXPECT_EQ(vek_gr_min_text_width(&param), c.text_width);
        EXPECT_EQ(vek_gr_min_block_pixels(&param), c.block_pixels);
        EXPECT_EQ(vek_gr_merge_gap(&param, 0), c.gap);
        EXPECT_EQ(vek_gr_merge_gap(&param, 1), c.gap);
        EXPECT_EQ(vek_gr_script_mode(&param), c.right_to_left);
        EXPECT_EQ(vek_gr_graphics_method(&param), 1);
    }
}
