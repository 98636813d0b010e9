#include "graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

bool get(const std::vector<uint8_t>& b, int bpl, int x, int y) { return b[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }

TEST(Rotation, QuarterAndHalfTurnsMapEveryPixel)
{
    std::mt19937 rng(5);
    for (auto [W, H] : {std::pair{37, 70}, std::pair{64, 32}, std::pair{5, 3}, std::pair{100, 33}}) {
        const int bpl = ((W + 31) / 32) * 4;
        std::vector<uint8_t> src(size_t(bpl) * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (rng() % 3 == 0)
                    src[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
        const int size = bpl * 32 * ((H + 31) / 32);
        std::vector<uint8_t> r270(static_cast<size_t>(size)), r090(static_cast<size_t>(size)), r180(static_cast<size_t>(bpl) * H);
        int b270 = 0, b090 = 0, b180 = 0;
        ASSERT_EQ(rotate_bitmap(1, src.data(), H, W, bpl, r270.data(), size, &b270), 0);
        ASSERT_EQ(rotate_bitmap(3, src.data(), H, W, bpl, r090.data(), size, &b090), 0);
        ASSERT_EQ(rotate_bitmap(2, src.data(), H, W, bpl, r180.data(), int(r180.size()), &b180), 0);
        EXPECT_EQ(b270, 4 * ((H + 31) / 32));
        EXPECT_EQ(b090, b270);
        EXPECT_EQ(b180, bpl);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool v = get(src, bpl, x, y);
                ASSERT_EQ(get(r270, b270, y, W - 1 - x), v);
                ASSERT_EQ(get(r090, b090, H - 1 - y, x), v);
                ASSERT_EQ(get(r180, b180, W - 1 - x, H - 1 - y), v);
            }
        for (int y = 0; y < W; ++y)
            for (int x = H; x < b270 * 8; ++x) {
                ASSERT_FALSE(get(r270, b270, x, y));
                ASSERT_FALSE(get(r090, b090, x, y));
            }
        for (int y = 0; y < H; ++y)
            for (int x = W; x < bpl * 8; ++x)
                ASSERT_FALSE(get(r180, b180, x, y));
    }
}

TEST(Rotation, Refusals)
{
    std::vector<uint8_t> src(6 * 8), dst(6 * 32);
    int out = 0;
    EXPECT_EQ(rotate_270(src.data(), 40, 8, 6, dst.data(), int(dst.size()), &out), -1);
    EXPECT_EQ(rotate_270(src.data(), 40, 8, 8, dst.data(), 8 * 32 - 1, &out), -1);
    EXPECT_EQ(rotate_bitmap(0, src.data(), 8, 40, 8, dst.data(), 0, &out), 0);
    int h = 0, w = 0;
    EXPECT_EQ(rotate_color_image(4, 3, src.data(), 2, 2, dst.data(), &h, &w), -1);
    const uint8_t rgb[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}; // 3 wide, 2 high
    uint8_t turned[18] = {};
    ASSERT_EQ(rotate_color_image(1, 3, rgb, 2, 3, turned, &h, &w), 0);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(turned[0], 3); // source (2, 0) lands on (0, 0)
    EXPECT_EQ(turned[3], 6);
}

} // namespace

namespace {

TEST(PageImages, CopyAndTurnedCopies)
{
    boost::shared_ptr<stt_image> src, out;
    stt_image* s = vek_alloc_image(src, 33, 40, 8, 300);
    s->data[0] = 0x80; // pixel (0, 0)
    stt_image* c = vek_gr_copy(nullptr, s, out);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->data[0], 0x80);
    stt_image* q = vek_gr_rotate_270(nullptr, s, out);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->height, 40);
    EXPECT_EQ(q->width, 33);
    EXPECT_EQ(q->storage.size(), 64u * 8 + 4); // rows rounded up to 32, source bytes per row
    boost::shared_ptr<stt_image> odd, none;
    stt_image* o = vek_alloc_image(odd, 4, 40, 6, 300);
    EXPECT_EQ(vek_gr_rotate_180(nullptr, o, none), nullptr);
    EXPECT_FALSE(none);
    EXPECT_EQ(vek_gr_rotate(nullptr, 4, s, none), nullptr);
}

TEST(PageImages, DeskewGeometry)
{
    boost::shared_ptr<stt_image> src, out;
    stt_image* s = vek_alloc_image(src, 10, 64, 8, 300);
    s->data[3] = 0xFF;
    ASSERT_EQ(vek_gr_deskew(nullptr, 0, s, out), 0);
    EXPECT_EQ(out->height, 11);
    EXPECT_EQ(out->bytes_per_row, 12);
    EXPECT_EQ(out->data[3], 0xFF);
    EXPECT_EQ(vek_gr_nb_black(out->data, out->height, out->bytes_per_row), 8);

    boost::shared_ptr<stt_image> big, deskewed;
    stt_image* p = vek_alloc_image(big, 1000, 800, 100, 300);
    ASSERT_EQ(vek_gr_deskew(nullptr, 64, p, deskewed), 0);
    EXPECT_EQ(deskewed->height, 1116);
    EXPECT_EQ(deskewed->bytes_per_row, 120);
    EXPECT_EQ(deskewed->width, 960);
    stt_image same = *deskewed;
    same.storage.clear();
    EXPECT_EQ(vek_gr_reskew(0, &same), 0);
    EXPECT_EQ(same.height, 1116);
}

TEST(PageImages, DeskewLevelsARisingLineAndReskewPutsItBack)
{
    for (int s : {40, -40}) {
        boost::shared_ptr<stt_image> src, out;
        stt_image* p = vek_alloc_image(src, 200, 512, 64, 300);
        // a line rising to the right by s / 512 row per pixel
        for (int x = 0; x < 512; ++x) {
            const int y = 100 - vek_sg_skew_corr(s, x);
            p->data[size_t(y) * 64 + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        ASSERT_EQ(vek_gr_deskew(nullptr, s, p, out), 0);
        int lo = 1 << 30, hi = -1;
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x)
                if (out->data[size_t(y) * out->bytes_per_row + x / 8] & (0x80 >> (x % 8)))
                    lo = std::min(lo, y), hi = std::max(hi, y);
        EXPECT_LE(hi - lo, 3) << s; // level, up to the steps of the byte-column shear
        EXPECT_EQ(vek_gr_nb_black(out->data, out->height, out->bytes_per_row), 512);
        ASSERT_EQ(vek_gr_reskew(s, out.get()), 0);
        EXPECT_EQ(vek_gr_nb_black(out->data, out->height, out->bytes_per_row), 512);
    }
}

} // namespace
