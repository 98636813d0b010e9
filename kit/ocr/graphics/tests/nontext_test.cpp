#include "nontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Zone {
    ZoneList zones;
    SideList sides;
    int z;
    Zone(int x0, int x1, int y0, int y1)
    {
        z = zones.insert(-2);
        zones[z] = stt_zone{};
        zones[z].rect = vek_rect{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
        const int a = sides.insert(-2), b = sides.insert(-2);
        sides[a] = stt_side{}, sides[b] = stt_side{};
        sides[a].y = int16_t(y0), sides[a].x0 = int16_t(x0), sides[a].x1 = int16_t(x1);
        sides[b].y = int16_t(y1), sides[b].x0 = int16_t(x1), sides[b].x1 = int16_t(x0);
        sides[a].next_in_zone = b;
        zones[z].first_side = a, zones[z].last_side = b, zones[z].nb_sides = 2;
    }
    const stt_zone* get() const { return zones.get(z); }
};

void rect(stt_image* im, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            im->data[size_t(y) * im->bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
}
bool get(const stt_image* im, int x, int y) { return im->data[size_t(y) * im->bytes_per_row + x / 8] & (0x80 >> (x % 8)); }
int black(const stt_image* im)
{
    int n = 0;
    for (int y = 0; y < im->height; ++y)
        for (int x = 0; x < 8 * im->bytes_per_row; ++x)
            n += get(im, x, y);
    return n;
}

int add_box(CBoxList& boxes, int x0, int x1, int y0, int y1, uint8_t kind)
{
    // Decreasing y1.
    int at = -2;
    for (int i = boxes.first; i >= 0; i = boxes.next(i))
        if (boxes[i].y1 < y1) {
            at = i;
            break;
        }
    const int i = boxes.insert(at);
    boxes[i] = stt_cbox{};
    boxes[i].x0 = int16_t(x0), boxes[i].x1 = int16_t(x1), boxes[i].y0 = int16_t(y0), boxes[i].y1 = int16_t(y1);
    boxes[i].kind = kind;
    boxes[i].npix = (x1 - x0) * (y1 - y0);
    return i;
}

TEST(NonText, CreateGeometry)
{
    boost::shared_ptr<stt_image> out;
    EXPECT_EQ(vek_gr_create(nullptr, 2, 100, 250, 32, 300, out), nullptr);
    stt_image* m = vek_gr_create(nullptr, 4, 100, 250, 32, 300, out);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->height, 25);
    EXPECT_EQ(m->width, 63);
    EXPECT_EQ(m->bytes_per_row, 8);
    EXPECT_EQ(m->resolution, 75);
    EXPECT_GE(m->storage.size(), size_t(32 * 8));
    stt_image* m8 = vek_gr_create(nullptr, 8, 100, 250, 32, 300, out);
    ASSERT_TRUE(m8);
    EXPECT_EQ(m8->bytes_per_row, 4);
}

TEST(NonText, TextGoesPicturesAndUnderlinesStay)
{
    boost::shared_ptr<stt_image> ph, mh;
    stt_image* page = vek_alloc_image(ph, 62, 128, 16, 300); // 62 rows: the last mask row is partial
    stt_segmset set;
    set.resolution = 300;
    set.box_height_limit = 20; // pictures: area over 20 * 20
    stt_param param;
    param.settings = &set;
    CBoxList boxes;
    rect(page, 8, 16, 8, 24), add_box(boxes, 8, 16, 8, 24, BOX_TEXT);
    rect(page, 24, 32, 8, 24), add_box(boxes, 24, 32, 8, 24, BOX_TEXT);
    rect(page, 64, 96, 4, 36), add_box(boxes, 64, 96, 4, 36, BOX_TEXT);  // 32 x 32: a picture
    rect(page, 8, 60, 40, 42), add_box(boxes, 8, 60, 40, 42, BOX_UNDERLINE);
    rect(page, 100, 108, 60, 62); // page pixels of the partial last mask row
    Zone zone(0, 128, 0, 62);
    stt_image* mask = vek_gr_create(nullptr, 4, page->height, page->width, page->bytes_per_row, 300, mh);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->height, 16);
    ASSERT_EQ(vek_gr_nontext(nullptr, &param, 0, page, zone.get(), zone.sides, boxes, mask), 0);
    EXPECT_FALSE(get(mask, 3, 3)); // text erased
    EXPECT_FALSE(get(mask, 7, 3));
    for (int y = 1; y < 9; ++y)
        for (int x = 16; x < 24; ++x)
            EXPECT_TRUE(get(mask, x, y)) << x << "," << y;
    EXPECT_TRUE(get(mask, 5, 10)); // the underline
    EXPECT_EQ(mask->height, 15);  // 62 / 4
    EXPECT_EQ(black(mask), 64 + 13);
    EXPECT_EQ(boxes.count, 3); // the picture left the list
}

TEST(NonText, EdgeBytesAndTheZoneReduction)
{
    boost::shared_ptr<stt_image> ph, mh;
    stt_image* page = vek_alloc_image(ph, 16, 64, 8, 300);
    rect(page, 0, 64, 0, 16);
    Zone zone(12, 20, 0, 16); // pixels 8..11 and 20..23 share the zone's edge bytes
    std::vector<uint8_t> mask(4 * 4, 0);
    ASSERT_EQ(vek_gr_scale0(nullptr, 4, 0, 0, page->data, 8, zone.get(), zone.sides, mask.data()), 0);
    EXPECT_EQ(mask[0], 0x18); // mask bits 3 and 4: page columns 12..19, edge pixels cleared first
    stt_image* m = vek_gr_create(nullptr, 4, 16, 64, 8, 300, mh);
    CBoxList none;
    ASSERT_EQ(vek_gr_nontext(nullptr, nullptr, 0, page, zone.get(), zone.sides, none, m), 0);
    EXPECT_EQ(m->data[0], 0x3C); // whole edge bytes reach the mask: page columns 8..23
}

// One mask row from page bytes as plainly written: byte after byte, half after half for f = 4.
void plain_reduce_row(int f, bool clear, const uint8_t* work, int k0, int k1, uint8_t* mrow, int mask_bits)
{
    for (int k = k0; k < k1; ++k)
        for (int h = 0; h < (f == 8 ? 1 : 2); ++h) {
            const int bit = f == 8 ? k : 2 * k + h;
            if (bit >= mask_bits)
                continue;
            const int group = f == 8 ? work[k] : h == 0 ? work[k] >> 4 : work[k] & 0x0F;
            const int full = f == 8 ? 0xFF : 0x0F;
            const uint8_t b = uint8_t(0x80 >> (bit % 8));
            if (!clear && group)
                mrow[bit / 8] |= b;
            else if (clear && group != full)
                mrow[bit / 8] &= uint8_t(~b);
        }
}

// Rows of blank paper, of ink, and of both in stretches (the bytes passed over eight at a
// time, and those that are not), cut anywhere by the span and by the mask's width: the bits are
// the plain reduction's.
TEST(NonText, ReducedRowsAreThePlainReduction)
{
    std::mt19937 rng(87);
    for (int round = 0; round < 4000; ++round) {
        const int bytes = 1 + int(rng() % 80);
        std::vector<uint8_t> work(static_cast<size_t>(bytes));
        const int kind = int(rng() % 4);
        for (auto& v : work) {
            const unsigned r = rng() % 16;
            v = kind == 0 ? (r == 0 ? uint8_t(rng()) : 0) : kind == 1 ? (r == 0 ? uint8_t(rng()) : 0xFF)
                : kind == 2 ? uint8_t(rng()) : uint8_t(r < 8 ? 0 : r < 15 ? 0xFF : rng());
        }
        const int f = rng() % 2 ? 8 : 4;
        const bool clear = rng() % 2;
        const int k0 = int(rng() % unsigned(bytes)), k1 = k0 + int(rng() % unsigned(bytes - k0 + 1));
        const int mask_bits = int(rng() % unsigned(2 * bytes + 9)) - 4;
        std::vector<uint8_t> start(size_t(bytes) / 4 + 8);
        for (auto& v : start)
            v = uint8_t(rng());
        std::vector<uint8_t> got = start, want = start;
        vek_gr_reduce_row(f, clear, work.data(), k0, k1, got.data(), mask_bits);
        plain_reduce_row(f, clear, work.data(), k0, k1, want.data(), mask_bits);
        ASSERT_EQ(got, want) << "round " << round << " f " << f << " clear " << clear << " bytes " << k0 << ".." << k1
                             << " bits " << mask_bits;
    }
}

TEST(NonText, BandMeasures)
{
    boost::shared_ptr<stt_image> ph;
    stt_image* page = vek_alloc_image(ph, 40, 128, 16, 300);
    rect(page, 0, 100, 10, 13); // a bar 3 rows thick
    int mean = -1, var = -1;
    ASSERT_EQ(vek_gr_framh_hmean(nullptr, 0, page->data, 16, 0, 100, 8, 24, &mean, &var), 0);
    EXPECT_EQ(mean, 2); // 3 * (100 - 1 - 4) / (100 - 4)
    EXPECT_EQ(var, 0);
    ASSERT_EQ(vek_gr_framh_hmean(nullptr, 0, page->data, 16, 0, 4, 0, 40, &mean, &var), 0);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(var, 0);
    rect(page, 110, 113, 20, 36); // a bar 3 columns wide, rows 20..35
    ASSERT_EQ(vek_gr_framv_hmean(nullptr, 0, page->data, 16, 104, 120, 15, 40, &mean, &var), 0);
    EXPECT_EQ(mean, 3);
    EXPECT_EQ(var, 0);
    int wmean = -1, wvar = -1;
    ASSERT_EQ(vek_gr_framh_hmean(nullptr, 1, page->data, 16, 0, 100, 13, 20, &wmean, &wvar), 0);
    EXPECT_EQ(wmean, 99 * 7 / 100); // the white band between, measured with colour 1
}

TEST(NonText, MaskBoxes)
{
    CBoxList boxes;
    add_box(boxes, 2, 5, 1, 3, BOX_TEXT);
    add_box(boxes, 10, 30, 1, 3, BOX_TEXT); // too wide
    std::vector<uint8_t> mask(8 * 4, 0xAA);
    ASSERT_EQ(vek_gr_mask_boxes(8, mask.data(), 8, 32, 4, boxes), 0);
    EXPECT_EQ(mask[4], 0x38);
    EXPECT_EQ(mask[8], 0x38);
    EXPECT_EQ(mask[5], 0);
    EXPECT_EQ(mask[0], 0);
}

} // namespace

// The settings record holds the character-height limit already scaled to the working resolution;
// the neutral record of box searches (32767) must stay unlimited at every resolution.
TEST(NonText, CharacterHeightLimitIsTheStoredOne)
{
    struct Case {
        int resolution, stored, expected;
    } cases[] = {{300, 200, 200}, {150, 100, 100}, {600, 400, 400}, {150, 32767, 32767}, {600, 32767, 32767}, {300, 0, 32767}};
    for (const Case& c : cases) {
        stt_segmset set;
        set.resolution = uint16_t(c.resolution);
        set.box_height_limit = int16_t(c.stored);
        stt_param param;
        param.settings = &set;
        EXPECT_EQ(vek_gr_max_char_height(&param), c.expected) << c.resolution << " dpi, stored " << c.stored;
    }
    EXPECT_EQ(vek_gr_max_char_height(nullptr), 32767);
}

TEST(NonText, CrossingBoxesAsEveryBoxTestedAtEveryRow)
{
    std::mt19937 rng(613);
    for (int round = 0; round < 200; ++round) {
        CBoxList boxes;
        const int count = int(rng() % 40);
        for (int k = 0; k < count; ++k) {
            const int y0 = int(rng() % 120) - 10, h = int(rng() % 30);
            add_box(boxes, 0, 8, y0, y0 + h, BOX_TEXT); // some empty, some above the first row
        }
        std::vector<int> members;
        for (int i = boxes.first; i >= 0; i = boxes.next(i))
            if (rng() % 5 != 0)
                members.push_back(i);
        CrossingBoxes crossing(boxes, members);
        // Rows down the page with steps and jumps, now and then back up.
        for (int y = int(rng() % 20) - 15, n = 0; n < 60 && y < 140; ++n) {
            std::vector<int> want;
            for (int i : members)
                if (boxes[i].y0 <= y && y < boxes[i].y1)
                    want.push_back(i);
            std::vector<int> got = crossing.at(y);
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            ASSERT_EQ(got, want) << "round " << round << " row " << y;
            y += rng() % 8 == 0 ? -int(rng() % 30) : int(rng() % 6);
        }
    }
}
