#include "halftone.h"

#include "vek_stages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int hmean_calls = 0, quit_calls = 0, reads = 0, score_per_read = 10, other_orientations = 1000;

int fake_hmean(const VekError*, stt_param*, CBoxList&, int, int, int, int, int* mean)
{
    ++hmean_calls;
    *mean = 16;
    return 0;
}
int fake_arinit(const VekError*, stt_param*, stt_al** a, stt_al** b, stt_al** c, stt_al** d)
{
    *a = *b = *c = *d = nullptr;
    return 0;
}
void fake_arquit(const VekError*, stt_param*, stt_al*, stt_al*, stt_al*, stt_al*) { ++quit_calls; }
int fake_box_ocr(const VekError*, stt_param*, stt_al*, stt_al*, stt_al*, stt_al*, const uint8_t*, int, int, int, int box,
                 CBoxList& boxes, int* t0, int* t1, int* t2, int* t3)
{
    // The box comes in the bitmap's own coordinates.
    EXPECT_EQ(boxes[box].y0, 0);
    EXPECT_LT(boxes[box].x0, 32);
    ++reads;
    *t0 += score_per_read, *t1 += other_orientations, *t2 += other_orientations, *t3 += other_orientations;
    return 0;
}
// The box's page pixels, column 0 at page column 32 * (x0 / 32).
int fake_bitmap(const VekError*, int, int, const uint8_t* page, int bpl, int x0, int x1, int y0, int y1, int,
                CBoxList&, boost::shared_ptr<stt_image>& out)
{
    const int left = 32 * (x0 / 32), w = x1 - left, obpl = 4 * ((w + 31) / 32);
    stt_image* im = vek_alloc_image(out, y1 - y0, w, obpl, 300);
    if (!im)
        return -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (page[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)))
                im->data[size_t(y - y0) * obpl + (x - left) / 8] |= uint8_t(0x80 >> ((x - left) % 8));
    return 0;
}

class Halftone : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        VekStages& st = vek_stages();
        st.vek_zn_hmean = fake_hmean;
        st.vek_zn_orient_arinit = fake_arinit;
        st.vek_zn_orient_arquit = fake_arquit;
        st.vek_zn_orient_box_ocr = fake_box_ocr;
        st.vek_sg_blobs_bitmap = fake_bitmap;
        hmean_calls = quit_calls = reads = 0;
        score_per_read = 10, other_orientations = 1000;
        page_ = vek_alloc_image(holder_, 64, 256, 32, 300);
    }
    void TearDown() override { vek_stages_install(saved_); }

    // A box of kind `kind` at (x0, y0), 16 x 16, dotted (every other pixel both ways) or solid.
    void box(int x0, int y0, bool dotted, uint8_t kind = BOX_IMAGE)
    {
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x)
                if (!dotted || (x % 2 == 0 && y % 2 == 0))
                    page_->data[size_t(y) * 32 + x / 8] |= uint8_t(0x80 >> (x % 8));
        const int i = boxes_.insert(-2);
        boxes_[i] = stt_cbox{};
        boxes_[i].x0 = int16_t(x0), boxes_[i].x1 = int16_t(x0 + 16), boxes_[i].y0 = int16_t(y0),
        boxes_[i].y1 = int16_t(y0 + 16);
        boxes_[i].kind = kind;
    }
    bool get(int x, int y) const { return page_->data[size_t(y) * 32 + x / 8] & (0x80 >> (x % 8)); }

    VekStages saved_;
    boost::shared_ptr<stt_image> holder_;
    stt_image* page_ = nullptr;
    CBoxList boxes_;
};

TEST_F(Halftone, DottedImageBoxesAreClosedIntoThePage)
{
    box(8, 8, true), box(40, 8, true), box(72, 30, true);
    EXPECT_FALSE(get(9, 9));
    EXPECT_EQ(vek_gr_halftone_boxes(nullptr, nullptr, page_, boxes_), 1);
    EXPECT_TRUE(get(9, 9));
    EXPECT_TRUE(get(73, 31));
    EXPECT_FALSE(get(30, 30)); // outside every box
    EXPECT_EQ(quit_calls, 1);
}

TEST_F(Halftone, PhotographsAndPoorReadingsLeaveThePage)
{
    box(8, 8, false), box(40, 8, false);
    std::vector<uint8_t> before(page_->data, page_->data + 64 * 32);
    EXPECT_EQ(vek_gr_halftone_boxes(nullptr, nullptr, page_, boxes_), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), page_->data));

    CBoxList none;
    EXPECT_EQ(vek_gr_halftone_boxes(nullptr, nullptr, page_, none), 0);

    boxes_.clear();
    std::memset(page_->data, 0, 64 * 32);
    box(8, 8, true);
    score_per_read = 65; // the best orientation still reads badly
    EXPECT_EQ(vek_gr_halftone_boxes(nullptr, nullptr, page_, boxes_), 0);
}

TEST_F(Halftone, TooFewReadBoxes)
{
    box(8, 8, true);
    box(40, 8, false, BOX_TEXT), box(72, 8, false, BOX_TEXT), box(104, 8, false, BOX_TEXT);
    EXPECT_EQ(vek_gr_halftone_boxes(nullptr, nullptr, page_, boxes_), 0); // 1 dotted box of 4
    EXPECT_FALSE(get(9, 9));
    EXPECT_EQ(reads, 0); // the count alone decides: no box is read for nothing
}

// A patterned page gives many dotted boxes that read as nothing in any orientation: reading stops
// once the best orientation's total is past what the decision allows (64 per box).
TEST_F(Halftone, ReadingStopsWhenTheDecisionCannotPass)
{
    struct Case {
        int per_read, other, expect_reads, expect;
    };
    // 12 dotted boxes: the limit is 64 x 12 = 768.
    for (const Case c : {Case{255, 255, 4, 0}, Case{100, 1000, 8, 0}, Case{64, 1000, 12, 1}, Case{0, 0, 12, 1}}) {
        boxes_.clear();
        std::memset(page_->data, 0, 64 * 32);
        reads = 0;
        score_per_read = c.per_read, other_orientations = c.other;
        for (int k = 0; k < 12; ++k)
            box(8 + 20 * (k % 12), k < 6 ? 8 : 40, true);
        EXPECT_EQ(vek_gr_halftone_boxes(nullptr, nullptr, page_, boxes_), c.expect) << c.per_read;
        EXPECT_EQ(reads, c.expect_reads) << c.per_read;
    }
}

TEST_F(Halftone, MissingServicesAreAFailure)
{
    box(8, 8, true);
    vek_stages().vek_zn_orient_box_ocr = nullptr;
    EXPECT_EQ(vek_gr_halftone_boxes(nullptr, nullptr, page_, boxes_), -1);
}

} // namespace
