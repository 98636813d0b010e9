// Mixed-raster separation: the record's setters, the checks made before any work, the pixel
// operations, and a colour page with text on a picture separated into a mask and two layers that
// recombine to the page.
#include "bits.h"
#include "mrc.h"
#include "mrc_ops.h"
#include "quneprepro.h"
#include "test_pages.h"

#include <gtest/gtest.h>

#include <memory>

using namespace preprotest;

namespace {

using Record = std::unique_ptr<stt_mrcparam, int (*)(stt_mrcparam*)>;
Record make_record() { return Record(mrc_setup_mem(), mrc_upset); }

struct Layers {
    int h, w, mh, mw, mbpl, fh, fw, bh, bw;
    std::vector<uint8_t> mask, fg, bg;
    Layers(int h_, int w_, int mh_, int mw_, int fh_, int fw_, int bh_, int bw_, int ch)
        : h(h_), w(w_), mh(mh_), mw(mw_), mbpl((mw_ + 31) / 32 * 4), fh(fh_), fw(fw_), bh(bh_), bw(bw_),
          mask(size_t(mh_) * size_t(mbpl)), fg(size_t(fh_) * fw_ * ch, 7), bg(size_t(bh_) * bw_ * ch, 7)
    {
    }
    int segment(stt_mrcparam* r, int ch, const uint8_t* page, uint8_t* bitonal = nullptr, int bbpl = 0)
    {
        return mrc_do_segment(r, ch, page, bitonal, h, w, bbpl, mask.data(), mh, mw, mbpl, fg.data(), fh, fw, bg.data(),
                              bh, bw);
    }
    bool masked(int x, int y) const { return (mask[size_t(y) * mbpl + x / 8] >> (7 - x % 8)) & 1; }
};

} // namespace

TEST(MrcRecord, SettersKeepTheirWidthsAndRefuseWhatTheyMust)
{
    Record r = make_record();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->smooth, 6);
    EXPECT_EQ(r->max_height, 128);
    EXPECT_EQ(r->factor_mask, 128);
    EXPECT_EQ(mrc_set_binarize_method(r.get(), 1), -1);
    EXPECT_EQ(r->binarize_method, 0);
    EXPECT_EQ(mrc_set_binarize_method(r.get(), 2), 0);
    EXPECT_EQ(r->binarize_method, 1);
    EXPECT_EQ(mrc_set_fill_foreground_local(r.get(), 2), -1);
    EXPECT_EQ(mrc_set_fill_foreground_local(r.get(), 0x10000), 0); // 0 as 16 bits
    EXPECT_EQ(r->fill_foreground_local, 0);
    EXPECT_EQ(mrc_set_max_height(r.get(), 0x12345), 0);
    EXPECT_EQ(r->max_height, 0x2345);
    EXPECT_EQ(mrc_set_contrast(r.get(), 300), 0);
    EXPECT_EQ(r->contrast, 300 - 256);
    EXPECT_EQ(mrc_set_smooth(nullptr, 1), -1);
    EXPECT_EQ(mrc_upset(nullptr), -1);
    EXPECT_EQ(mrc_free_image(reinterpret_cast<void*>(uintptr_t(1)), nullptr), 0);
}

TEST(MrcSegment, ChecksBeforeAnyWork)
{
    Record r = make_record();
    cv::Mat page(40, 60, CV_8UC3, cv::Scalar(200, 200, 200));
    struct Case {
        const char* what;
        int ch, mh, mw, fh, fw, bh, bw;
    };
    for (const Case& c : {Case{"two channels", 2, 40, 60, 20, 30, 20, 30}, Case{"background taller than the page", 3, 40, 60, 20, 30, 41, 30},
                          Case{"foreground wider than the mask", 3, 20, 20, 20, 30, 10, 10},
                          Case{"mask over twice the page", 3, 81, 60, 20, 30, 20, 30},
                          Case{"empty foreground", 3, 40, 60, 0, 30, 20, 30}}) {
        Layers l(40, 60, c.mh, c.mw, std::max(c.fh, 1), c.fw, c.bh, c.bw, 3);
        l.fh = c.fh;
        EXPECT_EQ(l.segment(r.get(), c.ch, page.data), -1) << c.what;
        EXPECT_EQ(l.fg[0], 7) << c.what; // nothing written
    }
    Layers l(40, 60, 40, 60, 20, 30, 20, 30, 3);
    EXPECT_EQ(l.segment(nullptr, 3, page.data), -1);
    std::vector<uint8_t> bitonal(40 * 4);
    EXPECT_EQ(l.segment(r.get(), 3, page.data, bitonal.data(), 7), -1); // bitonal rows shorter than 64 pixels
    EXPECT_EQ(l.segment(r.get(), 3, page.data), 0);
}

TEST(MrcSegment, WithoutThePhotoTestTheMaskIsTheBitonalPage)
{
    Record r = make_record();
    mrc_set_factor_photo(r.get(), 0);
    const cv::Mat grey = text_page(200, 150, 2, false, 12);
    const Bitonal bits = to_bitonal(grey);
    Layers l(150, 200, 150, 200, 75, 100, 75, 100, 1);
    Bitonal copy = bits;
    ASSERT_EQ(l.segment(r.get(), 1, grey.data, copy.bits.data(), copy.bpl), 0);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(l.masked(x, y), bits.at(x, y)) << x << "," << y;
    // A mask larger than the page in one dimension only: separated at page size, then resampled.
    Layers taller(150, 200, 300, 200, 75, 100, 75, 100, 1);
    copy = bits;
    ASSERT_EQ(taller.segment(r.get(), 1, grey.data, copy.bits.data(), copy.bpl), 0);
    EXPECT_EQ(taller.masked(50, 2 * 40), bits.at(50, 40));
}

TEST(MrcOps, PixelOperations)
{
    using namespace prepro;
    // Isolated pixels go, except in the first and last byte of a row.
    Bits b(5, 40, 8);
    for (int x : {1, 20, 62})
        set_pixel(b.row(2), x);
    set_pixel(b.row(2), 30), set_pixel(b.row(3), 31);
    mrc_remove_isolated(b.data.data(), 5, 8, b.data.data());
    EXPECT_TRUE(pixel(b.row(2), 1));
    EXPECT_FALSE(pixel(b.row(2), 20));
    EXPECT_TRUE(pixel(b.row(2), 62));
    EXPECT_TRUE(pixel(b.row(2), 30) && pixel(b.row(3), 31));
    // Clearing holes: 255 off the mask becomes 254.
    Bits mask(2, 4, 4);
    set_pixel(mask.row(0), 0);
    uint8_t layer[8] = {10, 255, 255, 255, 255, 255, 255, 255};
    mrc_clear_holes(1, mask, layer, 2, 4);
    EXPECT_EQ(layer[0], 255);
    EXPECT_EQ(layer[3], 254);
    // A layer of holes only stays as it is.
    uint8_t holes[12];
    std::fill(holes, holes + 12, 255);
    mrc_fill_holes(1, holes, 3, 4);
    EXPECT_TRUE(std::all_of(holes, holes + 12, [](uint8_t v) { return v == 255; }));
    // 1-bit resampling of (black, white) to three pixels: black, white, white.
    const uint8_t row[4] = {0x80, 0, 0, 0};
    uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    mrc_bitonal_resample(row, 1, 2, 4, out, 1, 3, 4);
    EXPECT_EQ(out[0], 0x80);
    // 2:1 reduction of 5 x 5 gives 2 x 2.
    uint8_t grey[25], half[4] = {0, 0, 0, 0};
    for (int i = 0; i < 25; ++i)
        grey[i] = uint8_t(i * 4);
    mrc_box_reduce(1, grey, 5, 5, half);
    EXPECT_EQ(half[0], (0 + 4 + 20 + 24) / 4);
    EXPECT_EQ(half[3], (48 + 52 + 68 + 72) / 4);
}

TEST(MrcRecompose, LayersScaledToThePage)
{
    const uint8_t mask[2 * 4] = {0x80, 0, 0, 0, 0x40, 0, 0, 0}; // (0, 0) and (1, 1) foreground
    const uint8_t fg[1] = {10}, bg[4] = {100, 110, 120, 130};
    uint8_t page[4];
    ASSERT_EQ(mrc_recompose(1, mask, 2, 2, 4, fg, 1, 1, bg, 2, 2, page), 0);
    EXPECT_EQ(std::vector<uint8_t>(page, page + 4), (std::vector<uint8_t>{10, 110, 120, 10}));
    EXPECT_EQ(mrc_recompose(1, mask, 2, 2, 0, fg, 1, 1, bg, 2, 2, page), -1);
}

TEST(MrcSegment, LightTextOnDarkAreasOnlyWithInvertedText)
{
    cv::Mat ink;
    const cv::Mat page = colour_text_page(620, 877, 4, &ink);
    cv::Mat rgb;
    cv::cvtColor(page, rgb, cv::COLOR_BGR2RGB);
    const cv::Rect picture(620 / 8, 877 / 3, 620 * 3 / 4, 877 / 3);
    double found[2] = {0, 0};
    for (int inverted = 0; inverted < 2; ++inverted) {
        Record r = make_record();
        mrc_set_inverted_text(r.get(), inverted);
        Layers l(877, 620, 877, 620, 219, 155, 292, 206, 3);
        ASSERT_EQ(l.segment(r.get(), 3, rgb.data), 0);
        long long hit = 0, total = 0;
        for (int y = picture.y + 4; y < picture.br().y - 4; ++y)
            for (int x = picture.x + 4; x < picture.br().x - 4; ++x)
                if (ink.at<uint8_t>(y, x))
                    ++total, hit += l.masked(x, y);
        found[inverted] = double(hit) / double(total);
    }
    std::printf("light text over the picture found: %.3f without, %.3f with inverted text\n", found[0], found[1]);
    EXPECT_LT(found[0], 0.05);
    EXPECT_GT(found[1], 0.5);
}
