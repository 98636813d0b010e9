#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/color.h"

#include <gtest/gtest.h>

#include <vector>

using namespace common;

namespace {

TEST(BoxedImage, GeometryAndPixelsMapToUnderlying)
{
    BasicImage grey({ 20, 20 }, IMAGE_TYPE_GREY, 300, 300);
    grey.set_pixel(2, 1, 77);
    BoxedImage view(grey, 10.0, 5.0, 2.0, 1.0);
    EXPECT_EQ(view.width(), 8);
    EXPECT_EQ(view.height(), 4);
    EXPECT_EQ(view.get_pixel(0, 0), 77u);
    view.set_pixel(1, 1, 5);
    EXPECT_EQ(grey.get_pixel(3, 2), 5u);
    view.force_resolution_in_range(400, 600);
    EXPECT_EQ(grey.x_resolution(), 400);
}

TEST(BoxedImage, BinaryIndentsAddUpInNestedViews)
{
    BasicImage page({ 200, 4 }, IMAGE_TYPE_BINARY, 300, 300);
    page.set_pixel(35, 0, 1);
    page.set_pixel(65, 1, 1);
    BoxedImage view(page, 100.0, 4.0, 35.0, 0.0);
    EXPECT_EQ(view.get_indent(), 3);
    EXPECT_EQ(view.get_nth_line(0), page.get_nth_line(0) + 4);
    EXPECT_EQ(view.get_pixel(0, 0), 1u);
    BoxedImage nested(view, 60.0, 4.0, 30.0, 0.0);
    EXPECT_EQ(nested.get_indent(), 33);
    EXPECT_EQ(nested.get_pixel(0, 1), 1u);

    // A copy of a view that does not start on a byte holds exactly the view's pixels.
    BasicImage copy(nested);
    EXPECT_EQ(copy.width(), 30);
    EXPECT_EQ(copy.get_pixel(0, 1), 1u);
    EXPECT_EQ(copy.nb_black_pixels(), nested.nb_black_pixels());
    EXPECT_EQ(nested.nb_black_pixels(), nested.slow_nb_black_pixels());
}

TEST(BoxedImage, ACopyOfABinaryViewTakesOnlyItsOwnBytes)
{
    // A caller's page with rows of exactly its width's bytes (40 pixels, 5 bytes): a view starting
    // on a word reads its rows' words past the page's last byte unless the copy keeps to its bytes.
    std::vector<unsigned char> bits(5 * 3, 0);
    bits[4] = 0x80;               // pixel 32 of row 0: the view's first pixel
    bits[5 * 2 + 4] = 0x01;       // pixel 39 of the last row: the view's last pixel
    BasicImage page(bits.data(), { 40, 3 }, 5, IMAGE_TYPE_BINARY, 300, 300);
    BoxedImage view(page, 40.0, 3.0, 32.0, 0.0);
    ASSERT_EQ(view.get_indent(), 0);
    for (int how = 0; how < 2; ++how) {
        BasicImage copy;
        if (how == 0)
            copy = BasicImage(static_cast<const Image&>(view));
        else
            copy.reset(view);
        ASSERT_EQ(copy.width(), 8);
        EXPECT_EQ(copy.get_pixel(0, 0), 1u);
        EXPECT_EQ(copy.get_pixel(7, 2), 1u);
        EXPECT_EQ(copy.nb_black_pixels(), 2);
        // The word's bytes past the view's pixels are paper, not what lay beside them in memory.
        for (int y = 0; y < 3; ++y)
            for (int b = 1; b < copy.byte_width(); ++b)
                EXPECT_EQ(copy.get_nth_line(y)[b], 0) << "how " << how << " row " << y << " byte " << b;
    }

    // A view of a wider page: the bytes beyond it in its word stay out of the copy.
    BasicImage wide({ 64, 2 }, IMAGE_TYPE_BINARY, 300, 300);
    wide.set_pixel(2, 0, 1);
    wide.set_pixel(20, 0, 1);
    BasicImage narrow(static_cast<const Image&>(BoxedImage(wide, 8.0, 2.0, 0.0, 0.0)));
    EXPECT_EQ(narrow.nb_black_pixels(), 1);
    EXPECT_EQ(narrow.get_nth_line(0)[2], 0);
}

TEST(BoxedImage, BlackCountOfViewCountsOnlyItsBits)
{
    BasicImage page({ 32, 3 }, IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_black();
    BoxedImage view(page, 9.0, 3.0, 3.0, 0.0);
    EXPECT_EQ(view.nb_black_pixels(), 3 * 6);

    BasicImage grey({ 30, 3 }, IMAGE_TYPE_GREY, 300, 300);
    grey.set_all_pixels_to_white();
    grey.set_pixel(12, 1, 0);
    grey.set_pixel(25, 1, 0);
    BoxedImage gview(grey, 20.0, 3.0, 10.0, 0.0);
    EXPECT_EQ(gview.nb_black_pixels(), 1);
    BasicImage reset;
    reset.reset(gview);
    EXPECT_EQ(reset.byte_width(), 10);
    EXPECT_EQ(reset.get_pixel(2, 1), 0u);
    EXPECT_EQ(reset.nb_black_pixels(), 1);
}

TEST(BoxedImage, ClippingToUnderlyingImage)
{
    BasicImage image({ 100, 40 }, IMAGE_TYPE_GREY, 300, 300);
    struct Case {
        BasicBox<double> in, out;
        bool changed;
    } cases[] = {{{120, 50, -5, 10}, {100, 40, 0, 10}, true},
                 {{100, 40, 0, 10}, {100, 40, 0, 10}, false},
                 {{-3, 20, -10, 0}, {0, 20, 0, 0}, true}};
    for (const auto& c : cases) {
        BoxedImage view(image, c.in);
        EXPECT_EQ(view.fit_box_in_original_image(), c.changed);
        EXPECT_EQ(view.box(), c.out);
    }
    std::string text;
    BoxedImage view(image, 1.0, 1.0, 0.0, 0.0);
    try {
        view.swap(image);
    } catch (const common::KitError& kit_error) {
        const char* t = kit_error.what();
        text = t;
    }
    EXPECT_EQ(text, "Function Swap can not works on image of type different from BasicImage.");
}

TEST(GreyLevelImage, CopiesOfEachType)
{
    BasicImage binary({ 10, 2 }, IMAGE_TYPE_BINARY, 200, 150);
    binary.set_pixel(4, 1, 1);
    GreyLevelImage grey(binary);
    EXPECT_EQ(grey.type(), IMAGE_TYPE_GREY);
    EXPECT_EQ(grey.get_pixel(4, 1), 0u);
    EXPECT_EQ(grey.get_pixel(5, 1), 255u);
    EXPECT_EQ(grey.x_resolution(), 200);
    EXPECT_EQ(grey.y_resolution(), 150);
    BasicImage four({ 2, 2 }, IMAGE_TYPE_FOUR, 300, 300);
    four.set_all_pixels_to_black();
    GreyLevelImage zero(four);
    EXPECT_EQ(zero.nb_black_pixels(), 4);
}

struct FakePrepro {
    int (*bi_color2greybuf)(int, int (*)(void*, int, unsigned char*), void*, void*, int, int, int, int, int, int,
                            int, unsigned char*, int, int, bool);
};

int fake_convert(int, int (*line)(void*, int, unsigned char*), void* context, void*, int, int width, int, int, int,
                 int, int rows, unsigned char* out, int, int, bool)
{
    std::vector<unsigned char> row(size_t(width) * 3);
    for (int y = 0; y < rows; ++y) {
        line(context, y, row.data());
        for (int x = 0; x < width; ++x)
            out[y * width + x] = row[3 * x + 1]; // green channel
    }
    return 0;
}

TEST(GreyLevelImage, PreproRouteReadsRowsInOrder)
{
    BasicImage rgb({ 2, 3 }, IMAGE_TYPE_RGB, 300, 300);
    for (int y = 0; y < 3; ++y)
        rgb.set_pixel(1, y, unsigned(y * 10) << 8);
    GreyLevelImage grey(rgb, FakePrepro{fake_convert}, 0, false);
    EXPECT_EQ(grey.get_pixel(1, 0), 0u);
    EXPECT_EQ(grey.get_pixel(1, 2), 20u);

    // A view of a wider page hands the module its own rows' bytes, not the page's stride from
    // its left edge (which would spill out of the module's row of three bytes a pixel).
    BasicImage page({ 9, 3 }, IMAGE_TYPE_RGB, 300, 300);
    for (int y = 0; y < 3; ++y)
        page.set_pixel(5, y, unsigned(y * 10 + 1) << 8);
    BoxedImage view(page, 7.0, 3.0, 4.0, 0.0);
    GreyLevelImage part(view, FakePrepro{fake_convert}, 0, false);
    ASSERT_EQ(part.width(), 3);
    EXPECT_EQ(part.get_pixel(1, 0), 1u);
    EXPECT_EQ(part.get_pixel(1, 2), 21u);
    EXPECT_EQ(part.get_pixel(0, 1), 0u);
}

TEST(Color, ConversionsAndSequence)
{
    struct Case {
        ColorRGB rgb;
        ColorHSV hsv;
    } cases[] = {{{255, 0, 0}, {0, 255, 255}}, {{0, 255, 0}, {85, 255, 255}}, {{0, 0, 255}, {171, 255, 255}}};
    for (const auto& c : cases)
        EXPECT_EQ(to_HSV(c.rgb), c.hsv);
    EXPECT_EQ(to_HSV(ColorRGB(255, 0, 128)).hue, 235);
    EXPECT_EQ(to_RGB(ColorHSV(0, 0, 77)), ColorRGB(77, 77, 77));

    int seed = 0;
    EXPECT_EQ(ColorHSV::choose_color_randomly(seed), ColorHSV(158, 128, 243));
    EXPECT_EQ(seed, 1582);
    EXPECT_EQ(ColorHSV::choose_color_randomly(seed).hue, 60);
    EXPECT_EQ(seed, 604);
    int seed2 = 0;
    EXPECT_EQ(ColorRGB::choose_color_randomly(seed2), to_RGB(ColorHSV(158, 128, 243)));

    EXPECT_EQ(ColorRGB(0, 100, 255).lighter(), ColorRGB(131, 25, 1));
    EXPECT_EQ(ColorRGB(255, 101, 0).darker(), ColorRGB(127, 50, 0));
    EXPECT_EQ(ColorRGB(0x123456u).to_int(), 0x123456u);
}

} // namespace
