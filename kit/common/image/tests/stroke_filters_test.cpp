#include "image/convolution.h"
#include "image/stroke_filters.h"

#include <gtest/gtest.h>

using namespace common;

namespace {

BasicImage grey_from(const std::vector<std::vector<int>>& rows)
{
    BasicImage image({ int(rows[0].size()), int(rows.size()) }, IMAGE_TYPE_GREY, 300, 300);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[0].size(); ++x)
            image.set_pixel(int(x), int(y), unsigned(rows[y][x]));
    return image;
}

TEST(StrokeFilters, ArticulationTable)
{
    const auto& t = ImageFilterTools::is_local_articulation_point;
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[0b00000011], 0); // up-left and up touch
    EXPECT_EQ(t[0b00100010], 1); // up and down: two groups
    EXPECT_EQ(t[0b00001010], 0); // up and right touch diagonally
    EXPECT_EQ(t[0b00010001], 1); // up-left and down-right
}

TEST(StrokeFilters, Thinning)
{
    BasicImage square({ 7, 7 }, IMAGE_TYPE_BINARY, 200, 200);
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            square.set_pixel(x, y, 1);
    auto thin = skeletonize(square);
    EXPECT_EQ(thin->nb_black_pixels(), 1);
    EXPECT_EQ(thin->get_pixel(3, 3), 1u);
    EXPECT_EQ(thin->x_resolution(), 200);
    BasicImage line({ 12, 5 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int x = 1; x < 11; ++x)
        line.set_pixel(x, 2, 1);
    EXPECT_TRUE(*skeletonize(line) == line);
    BasicImage bar({ 30, 12 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 3; y < 8; ++y)
        for (int x = 2; x < 28; ++x)
            bar.set_pixel(x, y, 1);
    auto bone = skeletonize(bar);
    EXPECT_LT(bone->nb_black_pixels(), 40);
    EXPECT_GT(bone->nb_black_pixels(), 15);
}

TEST(StrokeFilters, ProtrusionsAndNotches)
{
    // White page, a horizontal one-pixel line ending at column 5: its end is whitened.
    std::vector<std::vector<int>> rows(5, std::vector<int>(9, 255));
    for (int x = 0; x <= 5; ++x)
        rows[2][size_t(x)] = 0;
    auto out = add_or_remove_high_frequencies_pixels(grey_from(rows));
    EXPECT_EQ(out->get_pixel(5, 2), 255u);
    std::vector<std::vector<int>> lone(3, std::vector<int>(3, 255));
    lone[1][1] = 0;
    EXPECT_EQ(add_or_remove_high_frequencies_pixels(grey_from(lone))->get_pixel(1, 1), 0u);
    std::vector<std::vector<int>> hole(3, std::vector<int>(3, 0));
    hole[1][1] = 255;
    EXPECT_EQ(add_or_remove_high_frequencies_pixels(grey_from(hole))->get_pixel(1, 1), 0u);
}

TEST(StrokeFilters, GradientsAndDerivatives)
{
    std::vector<std::vector<int>> ramp(3, {0, 50, 100});
    std::vector<std::vector<int>> matrix;
    create_matrix_direction_of_gradient_for_each_pixel(grey_from(ramp), matrix);
    EXPECT_EQ(matrix[1][1], 0);
    EXPECT_EQ(matrix[0][0], -1);
    std::vector<std::vector<int>> falling(3, {100, 50, 0});
    create_matrix_direction_of_gradient_for_each_pixel(grey_from(falling), matrix);
    EXPECT_EQ(matrix[1][1], 0);
    create_matrix_direction_of_gradient_for_each_pixel(grey_from({{0, 0, 0}, {50, 50, 50}, {100, 100, 100}}), matrix);
    EXPECT_EQ(matrix[1][1], 90);

    auto steep = grey_from({{0, 255}, {0, 255}});
    EXPECT_EQ(create_directional_derivative_image(steep, 0)->get_pixel(0, 0), 255u);
    EXPECT_EQ(create_directional_derivative_image(steep, 180)->get_pixel(0, 0), 0u);

    std::vector<boost::shared_ptr<Image>> images(2);
    create_n_directional_derivative_images(grey_from({{0, 50, 100, 150}, {0, 50, 100, 150}, {0, 50, 100, 150}}),
                                           images, 13);
    EXPECT_EQ(images.size(), 13u);
    EXPECT_EQ(images[0]->get_pixel(1, 1), 100u);
    EXPECT_EQ(images[0]->get_pixel(3, 1), 0u); // last column
}

TEST(StrokeFilters, GaborAndPhase)
{
    std::vector<std::vector<double>> real;
    make_gabor_real_part_filter(real, 2.0, 0.25, 0.0, 2.0);
    ASSERT_EQ(real.size(), 9u);
    EXPECT_GT(real[4][4], 0.0);
    std::vector<std::vector<int>> ints;
    make_gabor_real_part_filter(ints, 2.0, 0.25, 0.0, 2.0);
    EXPECT_EQ(ints[4][4], int(fast_exp(0) * 256)); // the fast exponential of 0 is a little below 1
    make_gabor_imaginary_part_filter(ints, 2.0, 0.25, 0.0, 2.0);
    EXPECT_EQ(ints[4][4], 0);

    const int o = 100;
    auto a = grey_from({{o, o + 100, o}}), b = grey_from({{o, o, o + 100}});
    auto [magnitude, phase] = real_imaginary_2_rho_theta(a, b, o);
    EXPECT_EQ(magnitude->get_pixel(0, 0), 0u);
    EXPECT_EQ(phase->get_pixel(0, 0), 0u);
    EXPECT_EQ(magnitude->get_pixel(1, 0), 100u);
    EXPECT_EQ(phase->get_pixel(1, 0), 0u);
    EXPECT_EQ(phase->get_pixel(2, 0), 63u);
    auto [re, im] = rho_theta_2_real_imaginary(*magnitude, *phase, o);
    EXPECT_EQ(re->get_pixel(1, 0), unsigned(o + 100));

    auto diff = subtract_images(grey_from({{10, 200}}), grey_from({{20, 50}}));
    EXPECT_EQ(diff->get_pixel(0, 0), 0u);
    EXPECT_EQ(diff->get_pixel(1, 0), 150u);
}

TEST(StrokeFilters, Darkening)
{
    BasicImage bar({ 20, 20 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x)
            bar.set_pixel(x, y, 1);
    EXPECT_TRUE(*create_image_ntimes_darker(bar, 1.0, 1) == bar);
    EXPECT_GT(create_image_ntimes_darker(bar, 1.5, 1)->nb_black_pixels(), bar.nb_black_pixels());
    EXPECT_LT(create_image_ntimes_darker(bar, 0.5, 1)->nb_black_pixels(), bar.nb_black_pixels());
}

} // namespace
