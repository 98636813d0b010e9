#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <random>

using namespace common;

namespace {

BasicImage random_binary(int h, int w, unsigned seed, int density = 3)
{
    BasicImage image({ w, h }, IMAGE_TYPE_BINARY, 300, 300);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, rng() % density == 0);
    return image;
}

std::string thrown(auto&& f)
{
    try {
        f();
    } catch (const common::KitError& kit_error) {
        const char* t = kit_error.what();
        return t;
    }
    return "";
}

// The byte-wise OR and AND give the pixels of their slow twins, on images and on views with
// indents, at aligned and unaligned offsets, with pixels outside the overlap untouched.
TEST(ImageOps, BytewiseAddAndMaskMatchSlowForms)
{
    const BasicImage page = random_binary(30, 77, 1);
    const BasicImage stamp = random_binary(12, 41, 2, 2);
    struct Case {
        double x, y;
        int view_left; // -1: the page itself
    } cases[] = {{8, 3, -1},  {3, 3, -1},  {-5, -4, -1}, {70, 25, -1}, {2.7, -1.9, -1}, {100, 0, -1},
                 {0, 40, -1}, {8, 2, 5},   {3, 2, 5},    {-2, 0, 13},  {13, 5, 37}};
    for (const auto& c : cases) {
        for (int op = 0; op < 2; ++op) {
            BasicImage fast = page.copy(), slow = page.copy();
            BasicImage big_fast({ 120, 30 }, IMAGE_TYPE_BINARY, 300, 300),
                big_slow({ 120, 30 }, IMAGE_TYPE_BINARY, 300, 300);
            Image* target_fast = &fast;
            Image* target_slow = &slow;
            BoxedImage view_fast, view_slow;
            if (c.view_left >= 0) {
                big_fast = random_binary(30, 120, 9);
                big_slow.copy_from(big_fast);
                view_fast = BoxedImage(big_fast, 70.0 + c.view_left, 30.0, double(c.view_left), 0.0);
                view_slow = BoxedImage(big_slow, 70.0 + c.view_left, 30.0, double(c.view_left), 0.0);
                target_fast = &view_fast;
                target_slow = &view_slow;
            }
            BasicCoordinate<double> offset(c.x, c.y);
            if (op == 0) {
                target_fast->add(stamp, offset);
                target_slow->slow_add(stamp, offset);
            } else {
                target_fast->mask(stamp, offset);
                target_slow->slow_mask(stamp, offset);
            }
            if (c.view_left >= 0) {
                EXPECT_TRUE(big_fast == big_slow) << c.x << "," << c.y << " view " << c.view_left << " op " << op;
            } else {
                EXPECT_TRUE(fast == slow) << c.x << "," << c.y << " op " << op;
            }
        }
    }
}

TEST(ImageOps, OffsetIsTruncatedTowardZero)
{
    BasicImage grey({ 5, 5 }, IMAGE_TYPE_GREY, 300, 300);
    BasicImage stamp({ 3, 3 }, IMAGE_TYPE_GREY, 300, 300);
    stamp.set_pixel(0, 1, 9);
    grey.slow_insert(stamp, {2.7, -1.9});
    EXPECT_EQ(grey.get_pixel(2, 0), 9u);
    BasicImage one({ 1, 4 }, IMAGE_TYPE_GREY, 300, 300);
    one.set_all_pixels_to_white();
    BasicImage target({ 4, 4 }, IMAGE_TYPE_GREY, 300, 300);
    target.insert(one, {2, 0});
    EXPECT_EQ(target.get_pixel(2, 3), 255u);
    EXPECT_EQ(target.get_pixel(1, 3), 0u);
}

TEST(ImageOps, SaturatingArithmetic)
{
    BasicImage rgb({ 3, 1 }, IMAGE_TYPE_RGB, 300, 300), other({ 3, 1 }, IMAGE_TYPE_RGB, 300, 300);
    rgb.set_pixel(0, 0, 200u << 16 | 128u << 8 | 100u);
    other.set_pixel(0, 0, 100u << 16 | 128u << 8 | 50u);
    rgb.slow_add(other, {0, 0});
    EXPECT_EQ(rgb.get_pixel(0, 0), 255u << 16 | 255u << 8 | 150u);
    RGBTriplet t{128, 10, 0};
    EXPECT_EQ((t + t).to_int(), 255u << 16 | 20u << 8);

    BasicImage grey({ 2, 2 }, IMAGE_TYPE_GREY, 300, 300);
    grey.set_pixel(0, 0, 77);
    BasicImage copy = grey.copy();
    grey.slow_xor(copy, {0, 0});
    EXPECT_EQ(grey.get_pixel(0, 0), 255u);
    EXPECT_EQ(grey.get_pixel(1, 1), 255u);
    BasicImage binary = random_binary(5, 9, 3);
    BasicImage same = binary.copy();
    binary.slow_sub(same, {0, 0});
    EXPECT_EQ(binary.nb_black_pixels(), 0);
    BasicImage colour({ 2, 1 }, IMAGE_TYPE_RGB, 300, 300);
    BasicImage marks({ 2, 1 }, IMAGE_TYPE_BINARY, 300, 300);
    marks.set_pixel(1, 0, 1);
    colour.slow_add(marks, {0, 0}, 0x123456);
    EXPECT_EQ(colour.get_pixel(0, 0), 0u);
    EXPECT_EQ(colour.get_pixel(1, 0), 0x123456u);
}

TEST(ImageOps, BoundingBoxesAgreeWithSlowForms)
{
    BasicImage empty({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    BasicBox<double> box(1, 2, 3, 4);
    EXPECT_FALSE(empty.minimal_box_surround_black_pixels(box));
    EXPECT_EQ(box, BasicBox<double>(1, 2, 3, 4));
    BasicImage one({ 20, 20 }, IMAGE_TYPE_BINARY, 300, 300);
    one.set_pixel(5, 7, 1);
    EXPECT_TRUE(one.minimal_box_surround_black_pixels(box));
    EXPECT_EQ(box, BasicBox<double>(6, 8, 5, 7));

    BasicImage page({ 70, 12 }, IMAGE_TYPE_BINARY, 300, 300);
    page.set_pixel(69, 11, 1);
    page.set_pixel(20, 3, 1);
    page.set_pixel(2, 5, 1); // outside the views below
    for (int left : {3, 8, 19}) {
        BoxedImage view(page, 70.0, 12.0, double(left), 0.0);
        BasicBox<double> fast, slow;
        ASSERT_TRUE(view.minimal_box_surround_black_pixels(fast));
        ASSERT_TRUE(view.slow_minimal_box_surround_black_pixels(slow));
        EXPECT_EQ(fast, slow) << left;
        EXPECT_EQ(fast.right(), 70 - left);
        BasicBox<double> fx, sx, fy, sy;
        view.minimal_box_surround_black_pixels_only_x_axis(fx);
        view.slow_minimal_box_surround_black_pixels_only_x_axis(sx);
        view.minimal_box_surround_black_pixels_only_y_axis(fy);
        view.slow_minimal_box_surround_black_pixels_only_y_axis(sy);
        EXPECT_EQ(fx, sx);
        EXPECT_EQ(fy, sy);
    }
    for (unsigned seed = 0; seed < 20; ++seed) {
        BasicImage r = random_binary(9, 50, seed, 200);
        BasicBox<double> a(0, 0, 0, 0), b(0, 0, 0, 0);
        EXPECT_EQ(r.minimal_box_surround_black_pixels(a), r.slow_minimal_box_surround_black_pixels(b));
        EXPECT_EQ(a, b) << seed;
    }
}

TEST(ImageOps, ShiftCompareInvert)
{
    BasicImage row({ 5, 1 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int x : {0, 3, 4})
        row.set_pixel(x, 0, 1);
    row.slow_shift(DIRECTION_LEFT, 2);
    const unsigned expected[] = {0, 1, 1, 0, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(row.get_pixel(x, 0), expected[x]);
    BasicImage before = row.copy();
    row.slow_shift(DIRECTION_NONE, 3);
    EXPECT_TRUE(row == before);
    EXPECT_EQ(thrown([&] { row.slow_shift(Direction(5), 1); }), "direction: wrong parameter.");

    BasicImage a({ 10, 10 }, IMAGE_TYPE_GREY, 100, 100), b({ 10, 10 }, IMAGE_TYPE_GREY, 300, 300);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == BasicImage({ 11, 10 }, IMAGE_TYPE_GREY, 300, 300));
    for (int i = 0; i < 5; ++i)
        b.set_pixel(i, 0, 1);
    EXPECT_TRUE(a.not_more_than_x_percent_of_pixels_different(b, 5));
    EXPECT_FALSE(a.not_more_than_x_percent_of_pixels_different(b, 4.9));
    EXPECT_TRUE(BasicImage().not_more_than_x_percent_of_pixels_different(BasicImage(), 0));
    EXPECT_FALSE(a.almost_equals(b, 0));
    EXPECT_TRUE(a.almost_equals(b, 1));

    for (ImageType t : {IMAGE_TYPE_BINARY, IMAGE_TYPE_GREY, IMAGE_TYPE_RGB}) {
        BasicImage image = random_binary(4, 9, 5);
        BasicImage typed({ 9, 4 }, t, 300, 300);
        typed.slow_insert(image, {0, 0});
        BasicImage copy = typed.copy();
        typed.invert();
        EXPECT_FALSE(typed == copy);
        typed.invert();
        EXPECT_TRUE(typed == copy);
    }
    BasicImage g({ 2, 2 }, IMAGE_TYPE_GREY, 300, 300);
    g.slow_replace_color(0, 9);
    EXPECT_EQ(g.get_pixel(1, 1), 9u);
}

TEST(ImageOps, PartsAndSegmentExtension)
{
    BasicImage image = random_binary(6, 10, 4);
    std::vector<boost::shared_ptr<Image>> parts(5);
    image.create_n_parts_along_x_axis(parts, 3);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->width(), 4);
    EXPECT_EQ(parts[2]->width(), 3);
    EXPECT_EQ(parts[1]->get_pixel(0, 2), image.get_pixel(4, 2));
    image.create_n_parts_along_y_axis(parts, 4);
    EXPECT_EQ(parts[0]->height(), 2);
    EXPECT_EQ(parts[3]->height(), 1);
    EXPECT_EQ(parts[3]->get_pixel(7, 0), image.get_pixel(7, 5));

    struct Case {
        std::vector<int> black;
        bool filled;
    } cases[] = {{{2, 3, 4}, true}, {{7, 8, 9}, false}, {{1, 3}, false}};
    for (const auto& c : cases) {
        BasicImage row({ 10, 1 }, IMAGE_TYPE_BINARY, 300, 300);
        for (int x : c.black)
            row.set_pixel(x, 0, 1);
        row.extend_horizontal_segment_to_border(3);
        EXPECT_EQ(row.nb_black_pixels() == 10, c.filled);
    }
    BasicImage column({ 1, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y : {2, 3, 4})
        column.set_pixel(0, y, 1);
    column.extend_vertical_segment_to_border(3);
    EXPECT_EQ(column.nb_black_pixels(), 10);
}

} // namespace
