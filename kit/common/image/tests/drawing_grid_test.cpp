#include "image/drawing.h"
#include "image/grid_image.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <set>
#include <utility>

using namespace common;

namespace {

std::set<std::pair<int, int>> black_of(const Image& image)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.get_pixel(x, y))
                out.emplace(x, y);
    return out;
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

TEST(Drawing, Outlines)
{
    BasicImage image({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    draw(image, BasicBox<double>(5, 6, 2, 3), 1);
    EXPECT_EQ(image.nb_black_pixels(), 12);
    BasicImage grey({ 10, 10 }, IMAGE_TYPE_GREY, 300, 300);
    draw_and_paint_background(grey, BasicBox<double>(5, 6, 2, 3), 9, 0, 100);
    EXPECT_EQ(grey.get_pixel(3, 4), 100u);
    EXPECT_EQ(grey.get_pixel(2, 3), 9u);
    EXPECT_EQ(grey.get_pixel(5, 6), 0u); // the corner (right, bottom) is never drawn
    BasicImage clipped({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    draw(clipped, BasicBox<double>(20, 4, -3, 2), 1);
    EXPECT_EQ(clipped.get_pixel(0, 2), 1u);
    EXPECT_EQ(clipped.get_pixel(0, 3), 0u); // no left edge
    EXPECT_EQ(clipped.nb_black_pixels(), 20);
}

TEST(Drawing, Segments)
{
    BasicImage image({ 5, 5 }, IMAGE_TYPE_BINARY, 300, 300);
    draw_segment(image, {0, 0}, {3, 1}, 1);
    EXPECT_EQ(black_of(image), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    BasicImage single({ 5, 5 }, IMAGE_TYPE_BINARY, 300, 300);
    draw_segment(single, {0.9, 0.9}, {0.2, 0.1}, 1);
    EXPECT_EQ(black_of(single), (std::set<std::pair<int, int>>{{0, 0}}));

    struct Case {
        int thickness;
        std::set<int> rows;
    } cases[] = {{3, {4, 5, 6}}, {2, {4, 5}}, {1, {5}}};
    for (const auto& c : cases) {
        BasicImage page({ 12, 12 }, IMAGE_TYPE_BINARY, 300, 300);
        draw_segment(page, {0, 5}, {10, 5}, 1, c.thickness);
        std::set<int> rows;
        for (auto [x, y] : black_of(page))
            rows.insert(y);
        EXPECT_EQ(rows, c.rows) << c.thickness;
        EXPECT_EQ(page.nb_black_pixels(), int(11 * c.rows.size()));
    }
    BasicImage none({ 12, 12 }, IMAGE_TYPE_BINARY, 300, 300);
    draw_segment(none, {3, 3}, {3, 3}, 1, 3);
    EXPECT_EQ(none.nb_black_pixels(), 0);
}

TEST(Drawing, QuarterTurnsAndRandomPixels)
{
    BasicImage image({ 3, 2 }, IMAGE_TYPE_GREY, 200, 300);
    image.set_pixel(0, 0, 7);
    auto cw = rotate_clockwise(image);
    EXPECT_EQ(cw->height(), 3);
    EXPECT_EQ(cw->width(), 2);
    EXPECT_EQ(cw->get_pixel(1, 0), 7u);
    EXPECT_EQ(cw->x_resolution(), 200);
    auto ccw = rotate_counter_clockwise(image);
    EXPECT_EQ(ccw->get_pixel(0, 2), 7u);
    auto four = rotate_clockwise(*rotate_clockwise(*rotate_clockwise(*cw)));
    EXPECT_TRUE(*four == image);
    auto half = change_orientation(image, ORIENTATION_HALF);
    EXPECT_EQ(half->get_pixel(2, 1), 7u);
    auto same = change_orientation(image, PageOrientation(7));
    EXPECT_TRUE(*same == image);

    BasicImage a({ 20, 20 }, IMAGE_TYPE_BINARY, 300, 300), b({ 20, 20 }, IMAGE_TYPE_BINARY, 300, 300);
    set_to_black_x_percent_of_pixels(a, 0);
    EXPECT_EQ(a.nb_black_pixels(), 0);
    set_to_black_x_percent_of_pixels(a, 30);
    set_to_black_x_percent_of_pixels(b, 30);
    EXPECT_TRUE(a == b);
    EXPECT_NEAR(a.nb_black_pixels(), 120, 40);
    set_to_black_x_percent_of_pixels(a, 100);
    EXPECT_EQ(a.nb_black_pixels(), 400);
}

TEST(GridImage, WholeImageResampling)
{
    BasicImage one({ 1, 1 }, IMAGE_TYPE_GREY, 300, 300);
    one.set_pixel(0, 0, 77);
    Image32_32 grid(one);
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(grid.image()[i], 77);
    EXPECT_EQ(grid.x_resolution(), 300);
    BasicImage empty({ 5, 0 }, IMAGE_TYPE_GREY, 300, 300);
    Image64_64 white(empty);
    EXPECT_EQ(white.get_pixel(10, 10), 255u);
    BasicImage black({ 7, 13 }, IMAGE_TYPE_BINARY, 300, 300);
    black.set_all_pixels_to_black();
    Image32_32 dark(black);
    EXPECT_EQ(dark.nb_black_pixels(), 32 * 32);
    // 32 x 32 is not an identity: column 31 samples position 30.03.
    BasicImage ramp({ 32, 32 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ramp.set_pixel(x, y, unsigned(x * 8));
    Image32_32 r(ramp);
    EXPECT_EQ(r.get_pixel(31, 0), unsigned((31 * 240 + 1 * 248) / 32));
    BasicImage rgb({ 4, 4 }, IMAGE_TYPE_RGB, 300, 300);
    EXPECT_EQ(thrown([&] { Image32_32 g(rgb); }), "Image format not managed yet in 32 x 32 images");
}

TEST(GridImage, BoxResamplingAndThresholds)
{
    BasicImage page({ 20, 20 }, IMAGE_TYPE_GREY, 300, 300);
    Image32_32 outside(page, 100, 140, 100, 140);
    EXPECT_EQ(outside.get_pixel(5, 5), 255u);
    Image64_64 inside(page, 2, 10, 2, 10);
    EXPECT_EQ(inside.get_pixel(30, 30), 0u);

    Image32_32 grid;
    grid.reset(32, 32, IMAGE_TYPE_GREY);
    EXPECT_EQ(thrown([&] { grid.reset(32, 33, IMAGE_TYPE_GREY); }), "can not resize Image32_32");
    BasicImage plain({ 2, 2 }, IMAGE_TYPE_GREY, 300, 300);
    EXPECT_EQ(thrown([&] { grid.swap(static_cast<Image&>(plain)); }), "can not swap BasicImage and Image32_32");
    std::memset(grid.image(), 127, 1024);
    grid.image()[5] = 128;
    BasicImage bits;
    grid.create_binary_from_current_image(bits, 0);
    EXPECT_EQ(bits.nb_black_pixels(), 0);
    grid.create_binary_from_current_image(bits, 256);
    EXPECT_EQ(bits.nb_black_pixels(), 1024);
    EXPECT_EQ(bits.byte_width(), 4);
    grid.binarize_in_grey_level(128);
    EXPECT_EQ(grid.image()[0], 0);
    EXPECT_EQ(grid.image()[5], 255);

    Image64_64 big;
    std::memset(big.image(), 10, 4096);
    BasicImage target({ 1, 1 }, IMAGE_TYPE_BINARY, 150, 150);
    big.create_binary_from_current_image(target, 128);
    EXPECT_EQ(target.x_resolution(), 150);
    EXPECT_EQ(target.byte_width(), 8);
    const auto file = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("grid-%%%%.tif");
    big.binarize_and_write_to_tiff(file);
    EXPECT_TRUE(boost::filesystem::file_size(file) > 512);
    boost::filesystem::remove(file);
    Image64_64 other;
    std::memset(other.image(), 200, 4096);
    big.swap(other);
    EXPECT_EQ(big.image()[0], 200);
}

} // namespace

#include "base/basic_exception.h"
#include "image/scaling.h"

namespace {

BasicImage letter()
{
    // A filled 8 x 20 bar at columns 10..17, rows 5..24, in a 40 x 40 page.
    BasicImage image({ 40, 40 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 18; ++x)
            image.set_pixel(x, y, 1);
    return image;
}

TEST(Normalization, EmptyImageCropsTheFirstPixel)
{
    BasicImage empty({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    Image32_32 grid;
    auto spreads = ImageNormalization::normalize_bilinear(empty, grid, nullptr);
    EXPECT_EQ(spreads, std::make_pair(0.0, 0.0));
    EXPECT_EQ(grid.get_pixel(7, 7), 255u);
}

TEST(Normalization, WindowsAroundTheCentre)
{
    auto tables = boost::shared_ptr<ImageStatsMappingTables>(new ImageStatsMappingTables());
    BasicImage bar = letter();
    Image64_64 grid;
    auto spreads = ImageNormalization::normalize_bilinear(bar, grid, &tables);
    EXPECT_GT(spreads.second, spreads.first);
    // The bar fills the middle of the window: black centre, white corners.
    EXPECT_EQ(grid.get_pixel(32, 32), 0u);
    EXPECT_EQ(grid.get_pixel(0, 0), 255u);

    Image64_64 precise;
    NormalizationWarnings warnings;
    auto balanced = ImageNormalization::precise_normalize_bilinear(bar, precise, &tables, &warnings);
    EXPECT_NEAR(balanced.first, std::sqrt(spreads.first * spreads.second), 1e-9);
    EXPECT_DOUBLE_EQ(balanced.second, spreads.second);
    EXPECT_EQ(warnings.cut_at_right, 1);
    EXPECT_EQ(warnings.cut_at_bottom, 1);
    EXPECT_EQ(warnings.line_too_narrow, 0);

    BasicImage target;
    ImageNormalization::precise_normalize_bicubic(bar, target, 20, 30, nullptr);
    EXPECT_EQ(target.width(), 20);
    EXPECT_EQ(target.height(), 30);
    EXPECT_EQ(target.type(), IMAGE_TYPE_GREY);
    EXPECT_LT(target.get_pixel(10, 15), 64u);

    BasicImage lanczos;
    ImageNormalization::normalize_proportion_black_pixels_and_resize_lanczos(bar, lanczos, 0.3, 16, 16, nullptr);
    EXPECT_EQ(lanczos.width(), 16);
    EXPECT_LT(lanczos.get_pixel(8, 8), 64u);
    EXPECT_GT(lanczos.get_pixel(0, 0), 192u);
}

} // namespace
