// Patch marks drawn at 300 dots per inch, standing and lying, and a Postnet code drawn by
// hand, through the find-barcodes entry point.
#include "qunebarcode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Page {
    int w, h, stride;
    std::vector<uint8_t> bits;
    Page(int width, int height) : w(width), h(height), stride((width + 7) / 8), bits(size_t(stride) * size_t(height)) {}
    void fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                bits[size_t(y) * size_t(stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
};

struct Result {
    std::string text;
    int slot = -1, count = 0, x0 = 0, y0 = 0;
};

int32_t on_result(void* user, const void* text, int32_t length, int32_t slot, int32_t x0, int32_t y0, int32_t,
                  int32_t, int32_t)
{
    auto* r = static_cast<Result*>(user);
    r->text.assign(static_cast<const char*>(text), size_t(length));
    r->slot = slot, r->x0 = x0, r->y0 = y0;
    r->count++;
    return 0;
}

Result search(Page& page, int type, int form)
{
    Result r;
    dtct_handle* ctx = dtct_initialize();
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(2);
    find_ha_barcode_set_type(h, 0, 16);
    find_ha_barcode_set_type(h, 1, type);
    dtct_set_image(ctx, page.bits.data(), page.w, page.h, page.stride, 300);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_result));
    dtct_set_handle_barcode_callback(ctx, &r);
    dtct_set_option(ctx, 37, 3);
    dtct_set_option(ctx, 40, form);
    EXPECT_EQ(dtct_fbc_img_3(ctx, h, nullptr, nullptr), 0);
    find_ha_barcode_handle_destroy(h);
    dtct_destroy_handle(ctx);
    return r;
}

TEST(PatchMarks, EveryCodeStandingAndLying)
{
    // wide bars (of four) per patch value: 1 bars 0 and 1, 2 bars 0 and 3, 3 bars 0 and 2,
    // 4 bars 1 and 2, 5 bars 1 and 3, 6 bars 2 and 3
    const int wide[6][2] = {{0, 1}, {0, 3}, {0, 2}, {1, 2}, {1, 3}, {2, 3}};
    for (int value = 1; value <= 6; ++value)
        for (int lying = 0; lying < 2; ++lying) {
            Page page(600, 600);
            int at = 100;
            for (int bar = 0; bar < 4; ++bar) {
                const int width = (bar == wide[value - 1][0] || bar == wide[value - 1][1]) ? 60 : 25;
                if (lying)
                    page.fill(150, at, 450, at + width);
                else
                    page.fill(at, 150, at + width, 450);
                at += width + 25;
            }
            const Result r = search(page, 22, 1);
            ASSERT_EQ(r.count, 1) << value << (lying ? " lying" : " standing");
            EXPECT_EQ(r.text, std::string(1, char(value)));
            EXPECT_EQ(r.slot, 1);
        }
}

TEST(PatchMarks, ElementsOutsideTheSizesAreNoMark)
{
    Page page(600, 600);
    int at = 100;
    for (int bar = 0; bar < 4; ++bar) {
        const int width = bar < 2 ? 36 : 25; // 36 pixels is neither narrow nor wide at 300 dpi
        page.fill(at, 150, at + width, 450);
        at += width + 25;
    }
    EXPECT_EQ(search(page, 22, 1).count, 0);
}

TEST(Postnet, DrawnCodeAndCheckDigit)
{
    // 1 2 3 4 5 and check digit 5, two of five bars tall (weights 7 4 2 1 0)
    const char* patterns[] = {"00011", "00101", "00110", "01001", "01010", "01010"};
    Page page(400, 120);
    auto bar = [&](int i, bool tall) { page.fill(20 + 10 * i, tall ? 40 : 62, 24 + 10 * i, 80); };
    int i = 0;
    bar(i++, true);
    for (const char* p : patterns)
        for (int k = 0; k < 5; ++k)
            bar(i++, p[k] == '1');
    bar(i++, true);
    const Result r = search(page, 19, 3);
    EXPECT_EQ(r.text, "12345");
    EXPECT_EQ(r.slot, 1);
    char text[16] = {};
    EXPECT_EQ(find_postnet(nullptr, page.bits.data(), page.w, page.stride, page.h, text), 5);
    EXPECT_STREQ(text, "12345");
}

} // namespace
