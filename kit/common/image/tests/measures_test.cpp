#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <random>

using namespace common;

namespace {

BasicImage dot(int h, int w, int x, int y)
{
    BasicImage image({ w, h }, IMAGE_TYPE_BINARY, 300, 300);
    image.set_pixel(x, y, 1);
    return image;
}

BasicImage random_binary(int h, int w, unsigned seed)
{
    BasicImage image({ w, h }, IMAGE_TYPE_BINARY, 300, 300);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, rng() % 3 == 0);
    return image;
}

TEST(OnePixelMorphology, DilateAndErode)
{
    BasicImage d = dot(9, 9, 4, 4);
    d.dilate_in_place();
    EXPECT_EQ(d.nb_black_pixels(), 9);
    BasicImage edge = dot(5, 9, 0, 2);
    edge.dilate_in_place();
    EXPECT_EQ(edge.nb_black_pixels(), 6);
    // A black padding bit does not spread into the last column.
    BasicImage padded({ 31, 3 }, IMAGE_TYPE_BINARY, 300, 300);
    padded.get_nth_line(1)[3] |= 0x01; // column 31: padding
    padded.dilate_in_place();
    EXPECT_EQ(padded.get_pixel(30, 1), 0u);

    BasicImage one({ 1, 1 }, IMAGE_TYPE_BINARY, 300, 300);
    one.set_pixel(0, 0, 1);
    one.dilate();
    EXPECT_EQ(one.width(), 3);
    EXPECT_EQ(one.nb_black_pixels(), 9);
    BasicImage grow({ 5, 4 }, IMAGE_TYPE_BINARY, 300, 300);
    grow.dilate();
    EXPECT_EQ(grow.height(), 6);
    EXPECT_EQ(grow.width(), 7);

    for (auto [size, left] : {std::pair{3, 1}, std::pair{5, 9}}) {
        BasicImage square({ 12, 12 }, IMAGE_TYPE_BINARY, 300, 300);
        for (int y = 2; y < 2 + size; ++y)
            for (int x = 2; x < 2 + size; ++x)
                square.set_pixel(x, y, 1);
        square.erode();
        EXPECT_EQ(square.nb_black_pixels(), left);
    }
    BasicImage full({ 32, 6 }, IMAGE_TYPE_BINARY, 300, 300);
    full.set_all_pixels_to_black();
    full.erode();
    EXPECT_EQ(full.nb_black_pixels(), 4 * 30);
    // Every pixel tests all eight neighbours, in a row's first byte too.
    BasicImage corner({ 12, 6 }, IMAGE_TYPE_BINARY, 300, 300);
    corner.set_all_pixels_to_black();
    corner.set_pixel(0, 0, 0);
    corner.set_pixel(8, 4, 0);
    corner.erode();
    EXPECT_EQ(corner.get_pixel(1, 1), 0u);
    EXPECT_EQ(corner.get_pixel(9, 5 - 1), 0u);
    EXPECT_EQ(corner.get_pixel(2, 2), 1u);
}

TEST(OnePixelMorphology, ProportionNormalization)
{
    BasicImage white({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    EXPECT_FALSE(white.normalize_image_with_given_proportion_of_black_pixels(0.3, 0.01, 1));
    BasicImage half({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            half.set_pixel(x, y, 1);
    BasicImage copy = half.copy();
    EXPECT_TRUE(half.normalize_image_with_given_proportion_of_black_pixels(0.5, 0.01, 1));
    EXPECT_TRUE(half == copy);
    // Bring a thick bar toward a lower share: erosions, then the blur for the last step.
    BasicImage bar({ 40, 40 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 5; y < 35; ++y)
        for (int x = 5; x < 35; ++x)
            bar.set_pixel(x, y, 1);
    EXPECT_TRUE(bar.normalize_image_with_given_proportion_of_black_pixels(0.2, 0.02, 1));
    EXPECT_NEAR(bar.nb_black_pixels() / 1600.0, 0.2, 0.05);
    EXPECT_EQ(bar.type(), IMAGE_TYPE_BINARY);

    BasicImage grey({ 4, 4 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            grey.set_pixel(x, y, 100);
    EXPECT_EQ(grey.find_best_threshold_to_reach_given_proportion_of_black_pixel(0, 0.5), 127);
}

TEST(Measures, CountsAgreeWithSlowForm)
{
    for (int w : {8, 31, 32, 33}) {
        BasicImage a = random_binary(7, w, unsigned(w)), b = random_binary(7, w, unsigned(w + 1));
        EXPECT_EQ(a.nb_black_pixels_no_match(a), 0);
        EXPECT_EQ(a.nb_black_pixels_no_match(BasicImage({ w, 7 }, IMAGE_TYPE_BINARY, 300, 300)), a.nb_black_pixels());
        EXPECT_EQ(a.nb_black_pixels_no_match(b), a.nb_black_pixels_no_match_slow(b)) << w;
        int different = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < w; ++x)
                different += a.get_pixel(x, y) != b.get_pixel(x, y);
        EXPECT_EQ(a.get_nb_pixels_different(b), different);
    }
}

TEST(Measures, Distances)
{
    BasicImage a = dot(9, 12, 4, 4), b = dot(9, 12, 6, 4), c = dot(9, 12, 5, 4);
    EXPECT_EQ(a.hausdorff_distance(a, 5), 0);
    EXPECT_EQ(a.hausdorff_distance(b, 5), 2);
    EXPECT_EQ(a.hausdorff_distance(b, 1), 1);
    EXPECT_FALSE(a.hausdorff_distance_lower_or_equals_to(b, 1));
    EXPECT_TRUE(a.hausdorff_distance_lower_or_equals_to(b, 2));
    EXPECT_EQ(a.fast_distance_based_on_hausdorff(a, nullptr, nullptr), 0);
    EXPECT_EQ(a.fast_distance_based_on_hausdorff(c, nullptr, nullptr), 0);
    EXPECT_EQ(a.fast_distance_based_on_hausdorff(b, nullptr, nullptr), 2);
    EXPECT_EQ(a.hausdorff_distance_with_modified_image_to_dilate(b, a, b, 5), 2);

    BasicImage far = dot(5, 5, 3, 1);
    EXPECT_EQ(far.find_smallest_distance_to_black_pixel(0, 0, 10), 3);
    EXPECT_EQ(far.find_smallest_distance_to_black_pixel(0, 0, 2), 2);
    BasicImage lone = dot(30, 30, 15, 15), empty({ 30, 30 }, IMAGE_TYPE_BINARY, 300, 300);
    EXPECT_DOUBLE_EQ(lone.precise_distance_with_coefs(empty), 100.0);

    BasicImage out({ 12, 9 }, IMAGE_TYPE_BINARY, 300, 300);
    out.set_all_pixels_to_black();
    out.find_additional_black_pixels(a, b);
    EXPECT_EQ(out.nb_black_pixels(), 1);
    EXPECT_EQ(out.get_pixel(4, 4), 1u);

    std::vector<std::vector<int>> labels(3, std::vector<int>(3, 0));
    EXPECT_FALSE(current_pixel_has_at_least_one_intern_pixel_in_neighborhood(labels, 1, 1));
    labels[2][0] = 2;
    EXPECT_TRUE(current_pixel_has_at_least_one_intern_pixel_in_neighborhood(labels, 1, 1));
}

TEST(Measures, HoughAndProjectionsOfViews)
{
    BasicImage image = dot(40, 30, 15, 20);
    std::vector<int> acc;
    int angles = 0, distances = 0;
    image.fill_accumulator_hough_transform(acc, angles, distances);
    EXPECT_EQ(angles, 360);
    EXPECT_EQ(distances, 50);
    int total = 0;
    for (int k = 0; k < 360; ++k) {
        total += acc[size_t(k) * 50 + 25];
    }
    EXPECT_EQ(total, 360);

    BoxedImage view(image, 10.0, 10.0, 0.0, 0.0);
    std::vector<int> counts;
    std::string text;
    try {
        view.horizontal_projection(counts);
    } catch (const common::KitError& kit_error) {
        const char* t = kit_error.what();
        text = t;
    }
    EXPECT_EQ(text, "Function horizontal_and_vertical_projection does not work for now on image of type different "
                    "from BasicImage.");
}

TEST(Measures, SegmentImages)
{
    EXPECT_EQ(segment_levels(5, 5), std::vector<uint8_t>{0});
    EXPECT_EQ(segment_levels(10, 11), (std::vector<uint8_t>{127, 0}));
    EXPECT_EQ(segment_levels(10, 13), (std::vector<uint8_t>{191, 127, 63, 0}));

    struct Case {
        int length;
        unsigned level;
    } cases[] = {{30, 0}, {15, 115}};
    for (const auto& c : cases) {
        BasicImage image({ 40, 5 }, IMAGE_TYPE_BINARY, 300, 300);
        for (int x = 2; x < 2 + c.length; ++x)
            image.set_pixel(x, 2, 1);
        BasicImage result;
        image.create_image_only_horizontal_segment(result, 10, 20);
        EXPECT_EQ(result.get_pixel(5, 2), c.level) << c.length;
        EXPECT_EQ(result.get_pixel(5, 1), 255u);
    }
    BasicImage stroke({ 5, 30 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 2; y < 28; ++y)
        stroke.set_pixel(2, y, 1);
    BasicImage horizontal, vertical;
    stroke.create_image_only_horizontal_segment(horizontal, 10, 20);
    stroke.create_image_only_vertical_segment(vertical, 10, 20);
    EXPECT_EQ(horizontal.nb_black_pixels(), 0);
    EXPECT_EQ(vertical.get_pixel(2, 10), 0u);
}

TEST(Measures, FastStatsMatchSlowStats)
{
    auto tables = boost::shared_ptr<ImageStatsMappingTables>(new ImageStatsMappingTables());
    struct Case {
        BasicImage image;
    };
    std::vector<BasicImage> images;
    images.push_back(dot(10, 10, 3, 7));
    images.push_back(BasicImage({ 5, 5 }, IMAGE_TYPE_BINARY, 300, 300));
    BasicImage wide({ 1000, 4 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int x = 992; x < 1000; ++x)
        wide.set_pixel(x, x % 4, 1);
    images.push_back(wide.copy());
    images.push_back(random_binary(23, 77, 3));
    for (const auto& image : images) {
        double a[4], b[4];
        image.fast_image_stats(a[0], a[1], a[2], a[3], &tables);
        image.slow_image_stats(b[0], b[1], b[2], b[3]);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(a[k], b[k], 1e-9);
        image.fast_image_stats(a[0], a[1], a[2], a[3], nullptr);
        EXPECT_NEAR(a[0], b[0], 1e-9);
    }
    // A view with an indent reads its own columns.
    BasicImage page = dot(6, 64, 40, 3);
    BoxedImage view(page, 60.0, 6.0, 35.0, 0.0);
    double mx, my, dx, dy;
    view.fast_image_stats(mx, my, dx, dy, &tables);
    EXPECT_DOUBLE_EQ(mx, 5);
    EXPECT_DOUBLE_EQ(my, 3);

    BasicImage grey({ 2, 1 }, IMAGE_TYPE_GREY, 300, 300);
    grey.set_pixel(0, 0, 255);
    grey.set_pixel(1, 0, 1);
    grey *= 0.5;
    EXPECT_EQ(grey.get_pixel(0, 0), 127u);
    EXPECT_EQ(grey.get_pixel(1, 0), 0u);
}

} // namespace
