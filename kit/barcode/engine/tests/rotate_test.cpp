// Slanted walks, rotated copies and rotation correction.
#include "fit.h"
#include "qunebarcode.h"
#include "rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Page {
    int w, h, stride;
    std::vector<uint8_t> bits;
    Page(int width, int height) : w(width), h(height), stride((width + 7) / 8), bits(size_t(stride) * size_t(height)) {}
    void set(int x, int y) { bits[size_t(y * stride + (x >> 3))] |= uint8_t(0x80 >> (x & 7)); }
    qbc::BitView view() const { return {bits.data(), w, h, stride}; }
};

TEST(Walks, RowsReadAndWhiteOutside)
{
    // the pidisi walk from row 10 over 8 columns reads rows 10, 10, 9, 8, 8, 8, 7, 6
    const int rows[8] = {10, 10, 9, 8, 8, 8, 7, 6};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(10 - qbc::walk_offset(qbc::Walk::pidisi, k), rows[k]) << k;
    // mpidisi moves after steps 2, 3, 6, 7
    const int down[9] = {0, 0, 0, 1, 2, 2, 2, 3, 4};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(qbc::walk_offset(qbc::Walk::mpidisi, k), down[k]) << k;
    Page p(32, 32);
    for (int k = 0; k < 8; ++k)
        p.set(4 + k, rows[k]); // exactly the pixels of that walk
    std::vector<uint16_t> runs;
    ASSERT_EQ(qbc::rescan(p.view(), qbc::Walk::pidisi, 10, 4, 16, runs), 3);
    EXPECT_EQ(runs, (std::vector<uint16_t>{0, 8, 4}));
    ASSERT_EQ(qbc::rescan(p.view(), qbc::Walk::pidifo, -1, 4, 16, runs), 1); // start row above the image
    EXPECT_EQ(runs[0], 12);
    // an upward walk leaving the image: the rest is white
    ASSERT_EQ(qbc::rescan(p.view(), qbc::Walk::pidifo, 2, 0, 10, runs), 1);
    EXPECT_EQ(runs[0], 10);
}

TEST(RotatedCopies, SizesAndTheWayBack)
{
    Page p(40, 30);
    for (int i = 0; i < 20; ++i)
        p.set(5 + i, 25 - i); // a 45 degree line going up to the right
    dtct_handle* ctx = dtct_initialize();
    ASSERT_EQ(dtct_set_image(ctx, p.bits.data(), p.w, p.h, p.stride, 300), 0);
    dtct_set_option(ctx, 2, 33);
    qbc::ZoneEntry zone;
    zone.cx = 2, zone.cy = 1, zone.left = 2, zone.right = 2, zone.up = 1, zone.down = 2; // 4 x 3
    qbc::CopyMap map;
    dtct_handle* small = qbc::rotate_copy(ctx, &zone, qbc::Walk::pidifo, &map);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 4);
    EXPECT_EQ(small->height, 6);
    EXPECT_EQ(dtct_get_option(small, 2), 33); // the page's options
    EXPECT_EQ(map.lines[0].shift, 1);
    dtct_destroy_handle(small);

    qbc::ZoneEntry whole;
    whole.cx = 20, whole.cy = 15, whole.left = 20, whole.right = 20, whole.up = 15, whole.down = 15;
    dtct_handle* copy = qbc::rotate_copy(ctx, &whole, qbc::Walk::pidifo, &map);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->height, 30 + 40 - 1);
    // the slanted line lies along one row of the copy; every black pixel maps back onto it
    int black = 0;
    for (int y = 0; y < copy->height; ++y)
        for (int x = 0; x < copy->width; ++x)
            if ((copy->pixels[size_t(y) * size_t(copy->line_bytes) + size_t(x >> 3)] >> (7 - (x & 7))) & 1) {
                ++black;
                int px = 0, py = 0;
                ASSERT_TRUE(map.to_page(x, y, &px, &py));
                EXPECT_EQ(px + py, 30) << x << "," << y;
            }
    EXPECT_EQ(black, 20);
    dtct_destroy_handle(copy);
    dtct_destroy_handle(ctx);
}

TEST(RotatedCopies, EveryWalkedPixelIsThePagePixel)
{
    // An all-black page shows which copy pixels a walk reaches: one unbroken run per row from
    // its shift on. On a random page each of those pixels is the page pixel it maps back to,
    // and every other copy pixel is white.
    const int w = 53, h = 37;
    Page black(w, h), noise(w, h);
    std::fill(black.bits.begin(), black.bits.end(), uint8_t(0xFF));
    uint32_t seed = 7;
    for (auto& b : noise.bits)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    for (Page* p : {&black, &noise})
        for (int y = 0; y < h; ++y)
            p->bits[size_t(y * p->stride + p->stride - 1)] &= uint8_t(0xFF << (8 - (w & 7)));
    qbc::ZoneEntry zone; // columns 3 to 50, rows 2 to 34
    zone.cx = 27, zone.cy = 18, zone.left = 24, zone.right = 23, zone.up = 16, zone.down = 16;
    for (qbc::Walk walk : {qbc::Walk::pidifo, qbc::Walk::pidisi, qbc::Walk::mpidifo, qbc::Walk::mpidisi}) {
        dtct_handle* ctx[2];
        dtct_handle* copy[2];
        qbc::CopyMap map[2];
        const Page* pages[2] = {&black, &noise};
        for (int i = 0; i < 2; ++i) {
            ctx[i] = dtct_initialize();
            ASSERT_EQ(dtct_set_image(ctx[i], pages[i]->bits.data(), w, h, pages[i]->stride, 300), 0);
            copy[i] = qbc::rotate_copy(ctx[i], &zone, walk, &map[i]);
            ASSERT_NE(copy[i], nullptr);
        }
        auto px = [](const dtct_handle* c, int x, int y) {
            return (c->pixels[size_t(y) * size_t(c->line_bytes) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
        };
        int walked = 0;
        for (int y = 0; y < copy[0]->height; ++y) {
            const int shift = map[0].lines[size_t(y)].shift;
            bool ended = false;
            for (int x = 0; x < copy[0]->width; ++x) {
                const bool in = px(copy[0], x, y);
                if (x < shift || ended) {
                    EXPECT_FALSE(in) << int(walk) << " " << x << "," << y;
                } else if (!in) {
                    ended = true;
                }
                if (!in) {
                    EXPECT_EQ(px(copy[1], x, y), 0) << int(walk) << " " << x << "," << y;
                    continue;
                }
                ++walked;
                int pxp = 0, pyp = 0;
                ASSERT_TRUE(map[1].to_page(x, y, &pxp, &pyp));
                EXPECT_EQ(px(copy[1], x, y), noise.view().black(pxp, pyp) ? 1 : 0) << int(walk) << " " << x << "," << y;
            }
        }
        EXPECT_GT(walked, 48 * 33 / 2) << int(walk);
        for (int i = 0; i < 2; ++i) {
            dtct_destroy_handle(copy[i]);
            dtct_destroy_handle(ctx[i]);
        }
    }
}

TEST(RotationCorrection, RefusesSteepAndMovesTiles)
{
    Page p(64, 64), out(64, 64);
    for (int x = 10; x < 50; ++x)
        p.set(x, 30);
    dtct_handle* ctx = dtct_initialize();
    dtct_handle* octx = dtct_initialize();
    dtct_set_image(ctx, p.bits.data(), p.w, p.h, p.stride, 300);
    dtct_set_image(octx, out.bits.data(), out.w, out.h, out.stride, 300);
    dtct_set_option(ctx, 12, 0);
    ctx->t[0] = 1, ctx->t[1] = 0.2;
    EXPECT_EQ(qbc::correct_rotation(ctx, octx), -5);
    for (uint8_t b : out.bits)
        ASSERT_EQ(b, 0); // the output is untouched
    // a pure shift by (0, 2): the line reaches row 28 of the output
    ctx->t[0] = 1, ctx->t[1] = 0, ctx->t[2] = 1, ctx->t[3] = 0, ctx->t[4] = 0, ctx->t[5] = 2;
    EXPECT_EQ(qbc::correct_rotation(ctx, octx), 0);
    int on_row = 0;
    for (int x = 0; x < 64; ++x)
        on_row += (out.bits[size_t(28 * out.stride + (x >> 3))] >> (7 - (x & 7))) & 1;
    EXPECT_EQ(on_row, 40);
    dtct_destroy_handle(ctx);
    dtct_destroy_handle(octx);
}

} // namespace
