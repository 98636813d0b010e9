#include "reverse_video.h"

#include "fake_components.h"
#include "nontext.h"

#include <gtest/gtest.h>

namespace {

// 300 dpi settings, mask reduction 4, no character-height limit.
struct Settings300 {
    stt_segmset settings{};
    stt_param param{};
    Settings300()
    {
        settings.resolution = 300;
        settings.large_scale = 128;
        param.settings = &settings;
    }
};

int count_kind(const CBoxList& boxes, int kind)
{
    int n = 0;
    for (int k = boxes.first; k >= 0; k = boxes.next(k))
        n += boxes[k].kind == kind;
    return n;
}

// A band 1200 x 90 at (100, 50) with `letters` light letters of w x h pixels, in the colour of
// the zone's text (inverted: page black, band white, letters black).
void draw_band(fake::Page& pg, int letters, int lw, int lh, bool inverted = false)
{
    if (inverted)
        pg.fill(0, pg.im->width, 0, pg.im->height);
    pg.fill(100, 1300, 50, 140, !inverted);
    for (int i = 0; i < letters; ++i)
        pg.fill(200 + 150 * i, 200 + 150 * i + lw, 80, 80 + lh, inverted);
}

struct DetectCase {
    const char* name;
    int letters, lw, lh;
    int kind; // of the band afterwards
};

class ReverseDetect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(ReverseDetect, BandKind)
{
    const DetectCase& c = GetParam();
    fake::Stages stages;
    Settings300 run;
    fake::Page pg(1400, 200);
    draw_band(pg, c.letters, c.lw, c.lh);
    CBoxList boxes;
    ASSERT_EQ(fake::boxes_rect(nullptr, &run.param, 0, 0, pg.im->data, pg.im->bytes_per_row, 0, 1400, 0, 200, boxes,
                               nullptr),
              0);
    ASSERT_EQ(boxes.count, 1);
    const int band = boxes.first;
    ASSERT_EQ(vek_gr_revers_detect(nullptr, &run.param, 0, 0, pg.im, boxes), 0);
    EXPECT_EQ(boxes[band].kind, c.kind);
    if (c.kind == BOX_REVERSE) {
        EXPECT_EQ(boxes.count, 1 + c.letters);
        for (int k = boxes.first; k >= 0; k = boxes.next(k))
            if (k != band) {
                EXPECT_EQ(boxes[k].polarity, 1);
                EXPECT_EQ(boxes[k].npix, c.lw * c.lh);
            }
        for (int k = boxes.first; boxes.next(k) >= 0; k = boxes.next(k))
            EXPECT_GE(boxes[k].y1, boxes[boxes.next(k)].y1);
    } else {
        EXPECT_EQ(boxes.count, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, ReverseDetect,
                         ::testing::Values(DetectCase{"five_letters", 5, 20, 25, BOX_REVERSE},
                                           DetectCase{"three_letters", 3, 20, 25, BOX_IMAGE},
                                           DetectCase{"specks", 5, 2, 3, BOX_IMAGE},
                                           DetectCase{"no_letters", 0, 0, 0, BOX_IMAGE}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ReverseDetect, SolidSquareAndUnevenBandKeepTheirKind)
{
    fake::Stages stages;
    Settings300 run;
    fake::Page pg(1400, 400);
    pg.fill(100, 300, 100, 300); // no band shape
    pg.fill(400, 1000, 50, 140); // a band 90 thick, then 60 thick
    pg.fill(1000, 1300, 80, 140);
    for (int i = 0; i < 5; ++i)
        pg.fill(450 + 150 * i, 470 + 150 * i, 100, 125, false);
    CBoxList boxes;
    ASSERT_EQ(fake::boxes_rect(nullptr, &run.param, 0, 0, pg.im->data, pg.im->bytes_per_row, 0, 1400, 0, 400, boxes,
                               nullptr),
              0);
    ASSERT_EQ(boxes.count, 2);
    ASSERT_EQ(vek_gr_revers_detect(nullptr, &run.param, 0, 0, pg.im, boxes), 0);
    EXPECT_EQ(boxes.count, 2);
    EXPECT_EQ(count_kind(boxes, BOX_TEXT), 2);
}

TEST(ReverseDetect, BandTouchingAnotherBandIsAGraphic)
{
    fake::Stages stages;
    Settings300 run;
    fake::Page pg(1400, 300);
    draw_band(pg, 5, 20, 25);
    pg.fill(100, 1300, 10, 50); // a band just above
    // One box per band, as a box builder with a size limit may leave them.
    CBoxList boxes;
    auto add = [&](int x0, int x1, int y0, int y1, int npix) {
        const int k = boxes.insert(-2);
        boxes[k] = stt_cbox{};
        boxes[k].x0 = int16_t(x0), boxes[k].x1 = int16_t(x1), boxes[k].y0 = int16_t(y0), boxes[k].y1 = int16_t(y1);
        boxes[k].npix = npix;
    };
    add(100, 1300, 50, 140, 1200 * 90 - 2500);
    add(100, 1300, 10, 50, 1200 * 40);
    ASSERT_EQ(vek_gr_revers_detect(nullptr, &run.param, 0, 0, pg.im, boxes), 0);
    EXPECT_EQ(count_kind(boxes, BOX_REVERSE), 0);
    EXPECT_EQ(count_kind(boxes, BOX_IMAGE), 2);
    EXPECT_EQ(boxes.count, 2);
}

TEST(ReverseDetect, InvertedZoneSwapsColours)
{
    fake::Stages stages;
    Settings300 run;
    fake::Page pg(1400, 200);
    draw_band(pg, 5, 20, 25, true);
    CBoxList boxes;
    ASSERT_EQ(fake::boxes_rect(nullptr, &run.param, 1, 1, pg.im->data, pg.im->bytes_per_row, 0, 1400, 0, 200, boxes,
                               nullptr),
              0);
    ASSERT_EQ(boxes.count, 1);
    const int band = boxes.first;
    ASSERT_EQ(vek_gr_revers_detect(nullptr, &run.param, 1, 0, pg.im, boxes), 0);
    EXPECT_EQ(boxes[band].kind, BOX_REVERSE);
    EXPECT_EQ(boxes.count, 6);
    EXPECT_EQ(boxes[boxes.last].polarity, 0);
}

TEST(ReverseDetect, BoxesInsideALetterAreReleased)
{
    fake::Stages stages;
    Settings300 run;
    fake::Page pg(1400, 200);
    draw_band(pg, 5, 20, 25);
    pg.fill(208, 212, 90, 94); // a dot in the first letter
    CBoxList boxes;
    ASSERT_EQ(fake::boxes_rect(nullptr, &run.param, 0, 0, pg.im->data, pg.im->bytes_per_row, 0, 1400, 0, 200, boxes,
                               nullptr),
              0);
    ASSERT_EQ(boxes.count, 2);
    ASSERT_EQ(vek_gr_revers_detect(nullptr, &run.param, 0, 0, pg.im, boxes), 0);
    EXPECT_EQ(boxes.count, 6); // the band and five letters; the dot is gone
    for (int k = boxes.first; k >= 0; k = boxes.next(k))
        EXPECT_NE(boxes[k].npix, 16);
}

TEST(ReverseDetect, MissingComponentStageFails)
{
    VekStages saved = vek_stages();
    vek_stages().vek_zn_boxes_rect = nullptr;
    Settings300 run;
    fake::Page pg(1400, 200);
    draw_band(pg, 5, 20, 25);
    CBoxList boxes;
    const int b = boxes.insert(-1);
    boxes[b] = stt_cbox{};
    boxes[b].x0 = 100, boxes[b].x1 = 1300, boxes[b].y0 = 50, boxes[b].y1 = 140, boxes[b].npix = 1200 * 90 - 2500;
    EXPECT_EQ(vek_gr_revers_detect(nullptr, &run.param, 0, 0, pg.im, boxes), -1);
    vek_stages_install(saved);
}

// The zone's mask: a cell is black when any of its page pixels is.
stt_image* reduce(const fake::Page& pg, boost::shared_ptr<stt_image>& hold)
{
    const int w = (pg.im->width + 3) / 4, h = (pg.im->height + 3) / 4;
    stt_image* m = vek_alloc_image(hold, h, w, 4 * ((w + 31) / 32), 75);
    for (int y = 0; y < pg.im->height; ++y)
        for (int x = 0; x < pg.im->width; ++x)
            if (pg.im->data[size_t(y) * pg.im->bytes_per_row + x / 8] & (0x80 >> (x % 8)))
                m->data[size_t(y / 4) * m->bytes_per_row + x / 32] |= uint8_t(0x80 >> ((x / 4) % 8));
    return m;
}

TEST(ReverseAdd, FindsABandTheBoxesMissedOnce)
{
    fake::Stages stages;
    Settings300 run;
    fake::Page pg(1400, 200);
    draw_band(pg, 5, 20, 25);
    boost::shared_ptr<stt_image> hold;
    stt_image* mask = reduce(pg, hold);
    ASSERT_GT(vek_gr_nb_black(mask->data, mask->height, mask->bytes_per_row), 0);
    CBoxList boxes;
    ASSERT_EQ(vek_gr_revers_add(nullptr, &run.param, 0, 0, pg.im, mask, 0, 1400, 0, 200, boxes), 0);
    EXPECT_EQ(count_kind(boxes, BOX_REVERSE), 1);
    EXPECT_EQ(boxes.count, 6);
    EXPECT_EQ(vek_gr_nb_black(mask->data, mask->height, mask->bytes_per_row), 0); // its region is cleared

    // Run again on the original mask: the band meets the reverse box already there.
    stt_image* again = reduce(pg, hold);
    ASSERT_EQ(vek_gr_revers_add(nullptr, &run.param, 0, 0, pg.im, again, 0, 1400, 0, 200, boxes), 0);
    EXPECT_EQ(count_kind(boxes, BOX_REVERSE), 1);
    EXPECT_EQ(boxes.count, 6);
}

TEST(ReverseBlock, TurnsReverseBoxesIntoBlocks)
{
    Settings300 run;
    CBoxList boxes;
    const int plain = boxes.insert(-2), rv = boxes.insert(-2);
    boxes[plain] = stt_cbox{};
    boxes[plain].x0 = 10, boxes[plain].x1 = 20, boxes[plain].y0 = 150, boxes[plain].y1 = 170;
    boxes[rv] = stt_cbox{};
    boxes[rv].x0 = 101, boxes[rv].x1 = 1299, boxes[rv].y0 = 51, boxes[rv].y1 = 139, boxes[rv].kind = BOX_REVERSE;
    boost::shared_ptr<stt_image> hold;
    stt_image* rules = vek_alloc_image(hold, 50, 350, 44, 75);
    BlockList blocks;
    ASSERT_EQ(vek_gr_revers_block(nullptr, &run.param, boxes, rules, 0, 1290, 0, 200, blocks), 0);
    ASSERT_EQ(blocks.count, 1);
    const stt_block& b = blocks[blocks.first];
    EXPECT_EQ(b.x0, 100);
    EXPECT_EQ(b.x1, 1290); // clipped to the zone
    EXPECT_EQ(b.y0, 48);
    EXPECT_EQ(b.y1, 140);
    EXPECT_EQ(b.flags, BLOCK_REVERSE);
    EXPECT_EQ(b.inverted, 1);
    EXPECT_EQ(b.parent, -1);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.first, plain);
    EXPECT_EQ(vek_gr_nb_black(rules->data, rules->height, rules->bytes_per_row), (325 - 25) * (35 - 12));
}

} // namespace
