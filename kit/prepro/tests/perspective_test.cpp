// Straightening of a colour page from four corners: corner order, proposed size, the identity and
// affine cases, and a general quadrilateral against OpenCV's warpPerspective.
#include "quneprepro.h"
#include "test_pages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>

using namespace preprotest;

TEST(Perspective, CornersInOrderAndSize)
{
    int x[4] = {0, 10, 0, 10}, y[4] = {0, 10, 10, 0};
    ASSERT_EQ(check_points_order(&x[0], &y[0], &x[1], &y[1], &x[2], &y[2], &x[3], &y[3]), 0);
    EXPECT_EQ((std::array<int, 8>({x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]})),
              (std::array<int, 8>{0, 0, 10, 0, 10, 10, 0, 10}));
    int h = 0, w = 0;
    ASSERT_EQ(give_appropriate_height_and_width(0, 0, 300, 0, 300, 400, 0, 400, &h, &w), 0);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(w, 300);
}

TEST(Perspective, WholeImageComesBackUpToTheColourRoundTrip)
{
    cv::Mat rgb(60, 80, CV_8UC3);
    cv::randu(rgb, 0, 256);
    cv::GaussianBlur(rgb, rgb, cv::Size(5, 5), 2);
    const cv::Mat original = rgb.clone();
    cv::Mat out(60, 80, CV_8UC3);
    ASSERT_EQ(perspective_transformation_color(rgb.data, out.data, 80, 60, 80, 60, 0, 0, 79, 0, 79, 59, 0, 59), 0);
    // The source is left as Y, Cr, Cb.
    EXPECT_NE(cv::norm(rgb, original, cv::NORM_INF), 0);
    // A rectangle over the page samples it at (j * 79 / 80, i * 59 / 60): within a pixel.
    cv::Mat diff;
    cv::absdiff(out, original, diff);
    EXPECT_LT(cv::mean(diff)[0], 6.0);
}

TEST(Perspective, QuadrilateralAgainstWarpPerspective)
{
    const cv::Mat grey = text_page(400, 300, 3, true, 14);
    cv::Mat rgb;
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    struct Case {
        const char* what;
        std::array<cv::Point, 4> corners;
    };
    for (const Case& c : {Case{"trapezium", {{{40, 30}, {370, 50}, {350, 280}, {20, 260}}}},
                          Case{"parallelogram", {{{30, 20}, {330, 40}, {360, 270}, {60, 250}}}}}) {
        const int dw = 320, dh = 240;
        cv::Mat src = rgb.clone(), ours(dh, dw, CV_8UC3);
        const auto& p = c.corners;
        ASSERT_EQ(perspective_transformation_color(src.data, ours.data, 400, 300, dw, dh, p[0].x, p[0].y, p[1].x, p[1].y,
                                                   p[2].x, p[2].y, p[3].x, p[3].y),
                  0)
            << c.what;
        const cv::Point2f from[4] = {{0, 0}, {float(dw), 0}, {float(dw), float(dh)}, {0, float(dh)}};
        const cv::Point2f to[4] = {p[0], p[1], p[2], p[3]};
        cv::Mat theirs;
        cv::warpPerspective(rgb, theirs, cv::getPerspectiveTransform(from, to), cv::Size(dw, dh),
                            cv::INTER_CUBIC | cv::WARP_INVERSE_MAP);
        cv::Mat diff;
        cv::absdiff(ours(cv::Rect(2, 2, dw - 4, dh - 4)), theirs(cv::Rect(2, 2, dw - 4, dh - 4)), diff);
        EXPECT_LT(cv::mean(diff)[0], 4.0) << c.what;
    }
}

TEST(Perspective, CornersOutsideThePageAreRefused)
{
    cv::Mat rgb(50, 50, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat before = rgb.clone();
    cv::Mat out(20, 20, CV_8UC3);
    EXPECT_EQ(perspective_transformation_color(rgb.data, out.data, 50, 50, 20, 20, 0, 0, 60, 0, 49, 49, 0, 49), -1);
    EXPECT_EQ(perspective_transformation_color(rgb.data, out.data, 50, 50, 20, 20, 0, 0, 10, 10, 20, 20, 30, 30), -1);
    EXPECT_EQ(perspective_transformation_color(rgb.data, out.data, 50, 50, 0, 20, 0, 0, 49, 0, 49, 49, 0, 49), -1);
    EXPECT_EQ(cv::norm(rgb, before, cv::NORM_INF), 0);
}

TEST(Perspective, FarCornersAreOrderedAndMeasuredWithoutOverflow)
{
    int x[4] = {INT32_MAX, -5, INT32_MIN, 7}, y[4] = {-5, INT32_MAX, 0, INT32_MIN};
    ASSERT_EQ(check_points_order(&x[0], &y[0], &x[1], &y[1], &x[2], &y[2], &x[3], &y[3]), 0);
    EXPECT_EQ(x[0], INT32_MIN); // the leftmost corner first
    int h = 0, w = 0;
    ASSERT_EQ(give_appropriate_height_and_width(INT32_MIN, 0, INT32_MAX, 0, INT32_MAX, 10, INT32_MIN, 10, &h, &w), 0);
    EXPECT_EQ(w, INT32_MAX);
    EXPECT_EQ(h, 10);
}
