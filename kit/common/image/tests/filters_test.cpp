#include "image/convolution.h"

#include <gtest/gtest.h>

#include <random>

#include <cmath>

using namespace common;

namespace {

BasicImage uniform(int h, int w, unsigned v)
{
    BasicImage image({ w, h }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, v);
    return image;
}

TEST(Convolution, FastExponential)
{
    EXPECT_EQ(fast_exp(-101), 0.0);
    for (double t : {-5.0, -1.0, 0.0, 0.5})
        EXPECT_NEAR(fast_exp(t), std::exp(t), 0.06 * std::exp(t)) << t;
}

TEST(Convolution, GaussianBlurOfWhitePages)
{
    struct Case {
        double size;
        unsigned value;
    } cases[] = {{0.95, 254}, {1, 247}, {2, 249}};
    for (const auto& c : cases) {
        auto blurred = blur(uniform(12, 14, 255), c.size);
        EXPECT_EQ(blurred->width(), 14);
        EXPECT_EQ(blurred->get_pixel(6, 6), c.value) << c.size;
    }
    Matrix column, row;
    make_2_pass_gaussian_blur_convolution_matrices(column, row, 0.95);
    EXPECT_EQ(column.size(), 3u);
    EXPECT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].size(), 3u);
    BasicImage binary({ 5, 5 }, IMAGE_TYPE_BINARY, 200, 300);
    binary.set_pixel(2, 2, 1);
    auto grey = blur(binary, 0.95);
    EXPECT_EQ(grey->type(), IMAGE_TYPE_GREY);
    EXPECT_EQ(grey->x_resolution(), 200);
    EXPECT_LT(grey->get_pixel(2, 2), 128u);
    EXPECT_GT(grey->get_pixel(0, 0), 200u);
    // A larger spread reaches past the white margin into zeros: darker borders.
    auto wide = blur(uniform(30, 30, 255), 6, 6, 3);
    EXPECT_LT(wide->get_pixel(0, 0), wide->get_pixel(15, 15));
}

TEST(Convolution, ImageEngineTruncatesPerKernelRow)
{
    BasicImage src = uniform(8, 8, 254), dst({ 8, 8 }, IMAGE_TYPE_GREY, 300, 300);
    Matrix quarter(4, std::vector<double>{0.25});
    apply_convolution(src, dst, quarter, 255);
    EXPECT_EQ(dst.get_pixel(4, 4), 251u);
    Matrix zeros(3, std::vector<double>(3, 0.0));
    apply_convolution(src, dst, zeros, 255);
    EXPECT_EQ(dst.get_pixel(4, 4), 255u);
    apply_convolution(src, dst, zeros, 0);
    EXPECT_EQ(dst.get_pixel(4, 4), 0u);
    EXPECT_EQ(apply_convolution(src, BasicCoordinate<double>(3, 3), Matrix{}), 255.0);
    EXPECT_EQ(apply_convolution(src, BasicCoordinate<double>(3, 3), std::vector<std::vector<int>>{{1}}), 254);
}

TEST(Convolution, MatrixEngineIsATrueConvolution)
{
    Matrix in = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    Matrix kernel = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Matrix out;
    apply_convolution_2D(out, in, kernel);
    // The impulse response is the kernel itself, not its mirror.
    EXPECT_EQ(out, kernel);
    Matrix column = {{1}, {2}, {3}};
    Matrix out2;
    apply_convolution_2D(out2, in, column);
    EXPECT_EQ(out2, (Matrix{{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}));
}

TEST(Convolution, BoxBlurSmoothingAndReverse)
{
    auto white = blur_uniform(uniform(6, 6, 0), 0.4, 2);
    EXPECT_EQ(white->get_pixel(3, 3), 255u);
    auto box = blur_uniform(uniform(9, 9, 100), 1, 1);
    EXPECT_NEAR(int(box->get_pixel(4, 4)), 100, 2);

    BasicImage row = uniform(1, 5, 7);
    EXPECT_TRUE(*fast_smooth_image(row) == row);
    BasicImage small = uniform(3, 3, 14);
    small.set_pixel(1, 1, 0);
    auto smoothed = fast_smooth_image(small);
    EXPECT_EQ(smoothed->get_pixel(1, 1), (8u * 14) / 14);
    EXPECT_EQ(smoothed->get_pixel(0, 0), 14u);

    BasicImage observed = uniform(4, 4, 90), estimate({ 2, 2 }, IMAGE_TYPE_GREY, 300, 300);
    EXPECT_EQ(apply_reverse_convolution(observed, estimate, Matrix{{1}}, 0.5, 0, 255), 0.0);
    EXPECT_TRUE(estimate == observed);
    BasicImage own = uniform(4, 4, 30);
    EXPECT_EQ(apply_reverse_convolution(observed, own, Matrix{{1}}, 0.5, 0, 255), 0.0);
    EXPECT_EQ(own.get_pixel(0, 0), 30u);
    // With an identity kernel each pass moves the estimate halfway to the observation.
    EXPECT_EQ(apply_reverse_convolution(observed, own, Matrix{{1}}, 0.5, 1, 255), 16 * 60.0);
    EXPECT_EQ(own.get_pixel(0, 0), 60u);
}

// The 3x3 smoothing against the weighted sum divided pixel by pixel, on random bytes and on the
// extremes (every sum up to 14 * 255 reached), widths around the eight-pixel steps.
TEST(Convolution, FastSmoothingSameBytesAsThePlainDivision)
{
    std::mt19937 gen(5);
    for (const int width : { 1, 2, 3, 4, 9, 10, 11, 17, 64, 301 })
        for (const int height : { 1, 3, 5 })
            for (const int kind : { 0, 1, 2 }) {
                BasicImage image({ width, height }, IMAGE_TYPE_GREY, 300, 300);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        image.set_pixel(x, y,
                            kind == 0       ? unsigned(gen() % 256)
                                : kind == 1 ? 255u
                                            : (gen() % 2) * 255u);
                const auto got = fast_smooth_image(image);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        unsigned want = image.get_pixel(x, y);
                        if (x > 0 && y > 0 && x + 1 < width && y + 1 < height) {
                            unsigned sum = 5 * image.get_pixel(x, y);
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx)
                                    sum += image.get_pixel(x + dx, y + dy);
                            want = sum / 14;
                        }
                        ASSERT_EQ(got->get_pixel(x, y), want) << width << "x" << height << " at " << x << "," << y;
                    }
            }
}

TEST(Convolution, SelectiveSmoothingOnlyAboveFivePercent)
{
    BasicImage page({ 10, 10 }, IMAGE_TYPE_GREY, 300, 300);
    for (int x = 0; x < 10; ++x)
        page.set_pixel(x, 5, 255);
    for (int share : {5, 6}) {
        auto image = boost::shared_ptr<BasicImage>(new BasicImage(page.copy()));
        BasicImage mask({ 10, 10 }, IMAGE_TYPE_GREY, 300, 300);
        mask.set_all_pixels_to_white();
        for (int k = 0; k < share; ++k)
            mask.set_pixel(k, 4 + k % 3, 0); // grey mask: 0 takes the smoothed value
        BasicImage binary_mask = mask.copy();
        binary_mask.from_grey_to_binary(0);
        SelectiveSmoothing smoothing;
        auto& pair = smoothing.get_or_create_blur_matrices(1.5);
        EXPECT_EQ(&pair, &smoothing.get_or_create_blur_matrices(1.5));
        (void)binary_mask;
        smoothing.apply_selective_smoothing(image, mask, 1.5, true);
        EXPECT_EQ(*image == page, share == 5) << share;
    }
}

} // namespace
