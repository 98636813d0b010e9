#include "image/directional_morphology.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

using namespace common;

namespace {

BasicImage random_binary(int h, int w, unsigned seed)
{
    BasicImage image({ w, h }, IMAGE_TYPE_BINARY, 300, 300);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, rng() % 3 != 0);
    return image;
}

cv::Mat to_mat(const BasicImage& image)
{
    cv::Mat m(image.height(), image.width(), CV_8U);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            m.at<uint8_t>(y, x) = image.get_pixel(x, y) ? 255 : 0;
    return m;
}

// Erosion and dilation by n along one axis are OpenCV's with a line of 2n + 1 pixels, the
// outside of the image taken as white.
TEST(DirectionalMorphology, ErodeAndDilateMatchOpenCVLines)
{
    for (int n : {1, 2, 5})
        for (bool vertical : {false, true})
            for (bool erode : {true, false}) {
                BasicImage image = random_binary(45, 77, unsigned(n * 10 + vertical * 2 + erode));
                cv::Mat expected;
                const cv::Mat kernel = cv::getStructuringElement(
                    cv::MORPH_RECT, vertical ? cv::Size(1, 2 * n + 1) : cv::Size(2 * n + 1, 1));
                if (erode)
                    cv::erode(to_mat(image), expected, kernel, {-1, -1}, 1, cv::BORDER_CONSTANT, 0);
                else
                    cv::dilate(to_mat(image), expected, kernel, {-1, -1}, 1, cv::BORDER_CONSTANT, 0);
                if (erode)
                    (vertical ? erode_n_pixels_vert : erode_n_pixels_hor)(image, n);
                else
                    (vertical ? dilate_n_pixels_vert : dilate_n_pixels_hor)(image, n);
                EXPECT_EQ(cv::countNonZero(to_mat(image) != expected), 0)
                    << "n " << n << (vertical ? " vertical" : " horizontal") << (erode ? " erode" : " dilate");
            }
}

TEST(DirectionalMorphology, RunEnds)
{
    struct Case {
        int first, last, n;
        bool erode;
        int from, to; // black afterwards; from > to for none
    } cases[] = {{3, 10, 2, true, 5, 8},  {3, 6, 2, true, 1, 0}, {3, 7, 2, true, 5, 5},
                 {1, 1, 3, false, 0, 4},  {8, 8, 3, false, 5, 9}};
    for (const auto& c : cases) {
        BasicImage r({ c.erode ? 12 : 10, 1 }, IMAGE_TYPE_BINARY, 300, 300);
        for (int x = c.first; x <= c.last; ++x)
            r.set_pixel(x, 0, 1);
        (c.erode ? erode_n_pixels_hor : dilate_n_pixels_hor)(r, c.n);
        for (int x = 0; x < r.width(); ++x)
            EXPECT_EQ(r.get_pixel(x, 0), unsigned(x >= c.from && x <= c.to)) << c.first << "-" << c.last << " x " << x;
    }
    BasicImage column({ 1, 8 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < 8; ++y)
        column.set_pixel(0, y, 1);
    erode_n_pixels_vert(column, 1);
    EXPECT_EQ(column.nb_black_pixels(), 6);
    EXPECT_EQ(column.get_pixel(0, 0), 0u);
    EXPECT_EQ(column.get_pixel(0, 7), 0u);

    struct Dot {
        int row, from, to;
    } dots[] = {{5, 3, 7}, {9, 7, 9}, {0, 0, 2}};
    for (const auto& d : dots) {
        BasicImage c({ 3, 10 }, IMAGE_TYPE_BINARY, 300, 300);
        c.set_pixel(1, d.row, 1);
        dilate_n_pixels_vert(c, 2);
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(c.get_pixel(1, y), unsigned(y >= d.from && y <= d.to)) << d.row << " y " << y;
    }
}

TEST(DirectionalMorphology, Closing)
{
    struct Case {
        std::vector<int> black;
        bool joined;
    } cases[] = {{{2, 5}, true}, {{2, 6}, false}, {{2, 4}, true}};
    for (const auto& c : cases) {
        BasicImage row({ 12, 1 }, IMAGE_TYPE_BINARY, 300, 300), col({ 1, 12 }, IMAGE_TYPE_BINARY, 300, 300);
        for (int p : c.black) {
            row.set_pixel(p, 0, 1);
            col.set_pixel(0, p, 1);
        }
        close_n_pixels_hor(row, 3);
        close_n_pixels_vert(col, 3);
        const int joined = c.black[1] - c.black[0] + 1;
        EXPECT_EQ(row.nb_black_pixels(), c.joined ? joined : 2);
        EXPECT_EQ(col.nb_black_pixels(), c.joined ? joined : 2);
        EXPECT_EQ(row.get_pixel(0, 0), 0u); // nothing reaches the border
    }
    BasicImage xy({ 8, 6 }, IMAGE_TYPE_BINARY, 300, 300), yx({ 8, 6 }, IMAGE_TYPE_BINARY, 300, 300);
    xy.set_pixel(5, 1, 1);
    xy.set_pixel(3, 3, 1);
    yx.set_pixel(1, 1, 1);
    yx.set_pixel(3, 3, 1);
    BasicImage xy_other = xy.copy(), yx_other = yx.copy();
    close_n_pixels_diag_xy(xy, 2);
    close_n_pixels_diag_yx(yx, 2);
    EXPECT_EQ(xy.get_pixel(4, 2), 1u);
    EXPECT_EQ(yx.get_pixel(2, 2), 1u);
    close_n_pixels_diag_yx(xy_other, 2);
    close_n_pixels_diag_xy(yx_other, 2);
    EXPECT_EQ(xy_other.nb_black_pixels(), 2);
    EXPECT_EQ(yx_other.nb_black_pixels(), 2);

    BasicImage image = random_binary(20, 30, 9);
    const BasicImage before = image.copy();
    for (auto f : {erode_n_pixels_hor, erode_n_pixels_vert, dilate_n_pixels_hor, dilate_n_pixels_vert,
                   close_n_pixels_hor, close_n_pixels_vert, close_n_pixels_diag_xy, close_n_pixels_diag_yx}) {
        f(image, 0);
        f(image, -2);
    }
    EXPECT_TRUE(image == before);
}

} // namespace
