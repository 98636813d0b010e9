#include "biparam.h"

#include "alloc/alloc_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

struct Page {
    int type, width, rows;
    std::vector<uint8_t> pixels;
    int next = 0;
    static int read(void* ctx, int mode, uint8_t* row)
    {
        auto* p = static_cast<Page*>(ctx);
        if (mode == 0)
            p->next = 0;
        const int bpp = p->type == 1 ? 1 : 3;
        std::memcpy(row, p->pixels.data() + size_t(p->next) * bpp * p->width, size_t(bpp) * p->width);
        p->next = std::min(p->next + 1, p->rows - 1);
        return 0;
    }
};

using Record = std::unique_ptr<stt_biparam, int (*)(stt_biparam*)>;

TEST(BiParam, SettersAndGetters)
{
    Record r(vek_bi_setup(Page::read), vek_bi_upset);
    struct Case {
        uint8_t contrast, d1, d2;
    };
    for (auto c : {Case{0, 1, 1}, Case{15, 15, 8}, Case{16, 16, 8}, Case{40, 40, 32}, Case{255, 255, 247}}) {
        ASSERT_EQ(vek_bi_set_contrast(r.get(), c.contrast), 0);
        uint8_t d1, d2;
        vek_bi_get_delta1(r.get(), &d1);
        vek_bi_get_delta2(r.get(), &d2);
        EXPECT_EQ(d1, c.d1);
        EXPECT_EQ(d2, c.d2);
    }
    for (auto [b, b2] : {std::pair{128, 96}, std::pair{200, 150}, std::pair{255, 191}}) {
        vek_bi_set_brightness(r.get(), uint8_t(b));
        uint8_t v1, v2;
        vek_bi_get_black1(r.get(), &v1);
        vek_bi_get_black2(r.get(), &v2);
        EXPECT_EQ(v1, b);
        EXPECT_EQ(v2, b2);
    }
    EXPECT_EQ(vek_bi_set_method(r.get(), 2), -1);
    EXPECT_EQ(vek_bi_set_nb_threads(r.get(), 0), -1);
    uint8_t m = 9;
    int t = 9;
    vek_bi_get_method(r.get(), &m);
    vek_bi_get_nb_threads(r.get(), &t);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(vek_bi_set_smooth(nullptr, 3), -1);
    EXPECT_EQ(vek_bi_get_smooth(nullptr, &m), -1);
}

Page stripes(int type, int w, int h)
{
    Page p{type, w, h, std::vector<uint8_t>(size_t(w) * h * (type == 1 ? 1 : 3))};
    const int bpp = type == 1 ? 1 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c) {
                const bool ink = (x / 4) % 3 == 0 && y > 3 && y < h - 4;
                // ink is red on colour pages, so a dropout test can tell it
                p.pixels[(size_t(y) * w + x) * bpp + c] = ink ? (c == 0 && bpp == 3 ? 200 : 20) : 235;
            }
    return p;
}

int drop_red(void*, uint8_t* c) { return c[0] > 150 && c[1] < 60 ? 1 : 0; }
int count_calls(void* ctx, uint8_t*)
{
    ++*static_cast<int*>(ctx);
    return 0;
}

int black_count(const std::vector<uint8_t>& b)
{
    int n = 0;
    for (auto v : b)
        n += __builtin_popcount(v);
    return n;
}

TEST(BiParam, OperationsRepeatAndDropout)
{
    const int w = 60, h = 40, bpl = bi_bytes_per_line(w);
    Page page = stripes(3, w, h);
    Record r(vek_bi_setup(Page::read), vek_bi_upset);
    vek_bi_set_smooth(r.get(), 248);
    vek_bi_set_brightness(r.get(), 128);
    std::vector<uint8_t> a(size_t(h) * bpl), b(a.size());
    ASSERT_EQ(vek_bi_gradl_do(r.get(), &page, 3, w, 300, 0, w, 0, h, a.data()), 0);
    ASSERT_EQ(vek_bi_gradl_do(r.get(), &page, 3, w, 300, 0, w, 0, h, b.data()), 0);
    EXPECT_EQ(a, b);
    EXPECT_GT(black_count(a), 200);
    uint8_t smooth = 0;
    vek_bi_get_smooth(r.get(), &smooth);
    EXPECT_EQ(smooth, 248);

    int dummy = 0;
    vek_bi_set_dropout(r.get(), drop_red, &dummy);
    ASSERT_EQ(vek_bi_gradl_do(r.get(), &page, 3, w, 300, 0, w, 0, h, b.data()), 0);
    EXPECT_EQ(black_count(b), 0);

    // A grey page never reaches the test.
    Page grey = stripes(1, w, h);
    int calls = 0;
    vek_bi_set_dropout(r.get(), count_calls, &calls);
    ASSERT_EQ(vek_bi_thresh_do(r.get(), &grey, 1, w, 0, w, 0, h, a.data()), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_GT(black_count(a), 200);
    vek_bi_set_method(r.get(), 1);
    ASSERT_EQ(vek_bi_gradl_do(r.get(), &grey, 1, w, 150, 0, w, 0, h, a.data()), 0);
    EXPECT_GT(black_count(a), 200);
}

TEST(BiParam, BinarizeEntries)
{
    const int w = 20, h = 10;
    Page page = stripes(1, w, h);
    uint8_t* bitmap = reinterpret_cast<uint8_t*>(1);
    uint8_t factor = 0;
    EXPECT_EQ(vek_binarize(2, 128, 0, 0, 0, Page::read, &page, nullptr, nullptr, 1, h, w, &bitmap, &factor), -1);
    EXPECT_EQ(bitmap, nullptr);
    ASSERT_EQ(vek_binarize(0, 128, 0, 1, 0, Page::read, &page, nullptr, nullptr, 1, h, w, &bitmap, &factor), 0);
    EXPECT_EQ(factor, 4);
    const int bpl = bi_bytes_per_line(4 * w);
    EXPECT_EQ(bpl, 12);
    int n = 0;
    for (int i = 0; i < 4 * h * bpl; ++i)
        n += __builtin_popcount(bitmap[i]);
    EXPECT_GE(n, 16 * 4 * 4 - 40); // 16 ink pixels, each 4 x 4 after enlargement
    free_with_hook(bitmap);
    ASSERT_EQ(vek_binarize(1, 128, 1, 0, 0, Page::read, &page, nullptr, nullptr, 1, h, w, &bitmap, &factor), 0);
    EXPECT_EQ(factor, 1);
    free_with_hook(bitmap);
}

TEST(EnlargingBinarizer, WidensAndKeepsPolarity)
{
    // Mostly dark window: white text on black comes out with the text black.
    Page dark{1, 8, 4, std::vector<uint8_t>(32, 10)};
    dark.pixels[9] = dark.pixels[10] = 240;
    std::vector<uint8_t> b(size_t(16) * bi_bytes_per_line(32));
    ASSERT_EQ(binarweb(0, 0, 2, Page::read, &dark, 1, 8, 0, 8, 0, 4, b.data()), 0);
    const int bpl = bi_bytes_per_line(32);
    EXPECT_TRUE(b[size_t(4 + 1) * bpl + 5 / 8] & (0x80 >> 5)); // inside the light mark
    EXPECT_FALSE(b[size_t(14) * bpl] & 0x80);                  // the dark background
    Page flat{1, 8, 4, std::vector<uint8_t>(32, 90)};
    ASSERT_EQ(binarweb(0, 0, 1, Page::read, &flat, 1, 8, 0, 8, 0, 4, b.data()), 0);
    EXPECT_EQ(black_count(std::vector<uint8_t>(b.begin(), b.begin() + 8 * bi_bytes_per_line(16))), 0);
    // A clean two-level window keeps its black pixels.
    Page two{1, 8, 4, std::vector<uint8_t>(32, 255)};
    two.pixels[3] = 0;
    ASSERT_EQ(binarweb(0, 0, 0, Page::read, &two, 1, 8, 0, 8, 0, 4, b.data()), 0);
    EXPECT_TRUE(b[0] & (0x80 >> 3));
    EXPECT_EQ(binarweb(0, 0, 0, Page::read, &two, 4, 8, 0, 8, 0, 4, b.data()), -1);
}

TEST(Sobel, SmallPagesUseOtsuAndBlankPagesUseTheFloor)
{
    std::vector<uint8_t> g(12 * 40, 255), b(12 * bi_bytes_per_line(40));
    g[5] = 0;
    ASSERT_EQ(bi_grey_with_sobel(40, 32, 128, 96, 0, g.data(), 12, 40, b.data()), 0);
    EXPECT_TRUE(b[0] & (0x80 >> 5));
    std::vector<uint8_t> blank(30 * 30, 100), bb(30 * bi_bytes_per_line(30));
    ASSERT_EQ(bi_grey_with_sobel(40, 32, 0, 101, 0, blank.data(), 30, 30, bb.data()), 0);
    EXPECT_EQ(black_count(bb), 30 * 30); // every pixel (100) is below the floor 101
}

TEST(FillThresh, OneEntrySpreadsEverywhere)
{
    std::vector<uint8_t> grid(6 * 5, 0);
    grid[13] = 70;
    ASSERT_EQ(bi_fill_thresh(grid.data(), 6, 5), 0);
    EXPECT_EQ(grid, std::vector<uint8_t>(30, 70));
}

TEST(DebugPictures, HeadersCarryTheResolution)
{
    const auto path = std::filesystem::temp_directory_path() / ("qune-pgm-" + std::to_string(getpid()) + ".pgm");
    std::vector<uint8_t> g = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(bi_pgm_out(path.c_str(), g.data(), 3, 2, 300), 0);
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all.substr(0, 26), "P5\n#resolution=300 \n3 2\n25");
    EXPECT_EQ(all.size(), 24 + 4 + 6u);
    std::filesystem::remove(path);
    EXPECT_EQ(bi_pgm_out("/nonexistent-dir/x.pgm", g.data(), 3, 2, 300), -1);
}

} // namespace
