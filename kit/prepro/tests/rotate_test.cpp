// Rotation: exact quarter and half turns of 1-bit and pixel pages, and any angle against OpenCV's
// warpAffine.
#include "quneprepro.h"
#include "test_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace preprotest;

namespace {

Bitonal random_bits(int w, int h, unsigned seed)
{
    Bitonal b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rng() % 3 == 0)
                b.set(x, y);
    return b;
}

} // namespace

TEST(Rotate, TurnedSizes)
{
    int h = 0, w = 0;
    ASSERT_EQ(rotate_image_dim(100, 200, &h, &w, 90), 0);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(w, 100);
    ASSERT_EQ(rotate_image_dim(100, 200, &h, &w, -180), 0);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(w, 200);
    ASSERT_EQ(rotate_image_dim(100, 200, &h, &w, 45), 0);
    EXPECT_EQ(h, 212);
    EXPECT_EQ(w, 212);
    EXPECT_EQ(rotate_image_dim(100, 200, &h, &w, 360), -1);
    EXPECT_EQ(rotate_image_dim(100, 200, &h, &w, NAN), -1);
}

TEST(Rotate, BitonalRightAnglesAreExact)
{
    const Bitonal src = random_bits(45, 70, 3);
    struct Case {
        double angle;
        bool quarter;
        int (*map_x)(int x, int y, int w, int h); // destination column of source pixel (x, y)
        int (*map_y)(int x, int y, int w, int h);
    };
    const Case cases[] = {
        {90, true, [](int, int y, int, int h) { return h - 1 - y; }, [](int x, int, int, int) { return x; }},
        {-270, true, [](int, int y, int, int h) { return h - 1 - y; }, [](int x, int, int, int) { return x; }},
        {-90, true, [](int, int y, int, int) { return y; }, [](int x, int, int w, int) { return w - 1 - x; }},
        {270, true, [](int, int y, int, int) { return y; }, [](int x, int, int w, int) { return w - 1 - x; }},
        {180, false, [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int h) { return h - 1 - y; }},
        {-180, false, [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int h) { return h - 1 - y; }},
        {0, false, [](int x, int, int, int) { return x; }, [](int, int y, int, int) { return y; }},
    };
    for (const Case& c : cases) {
        Bitonal dst = c.quarter ? Bitonal(src.height, src.width) : Bitonal(src.width, src.height);
        ASSERT_EQ(rotate_bitonal(src.bits.data(), src.height, src.width, src.bpl, dst.bits.data(), dst.height, c.angle,
                                 dst.width, dst.bpl),
                  0)
            << c.angle;
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x)
                ASSERT_EQ(dst.at(c.map_x(x, y, src.width, src.height), c.map_y(x, y, src.width, src.height)), src.at(x, y))
                    << c.angle << " at " << x << "," << y;
        EXPECT_EQ(dst.black(), src.black()) << c.angle; // nothing in the padding either
    }
}

TEST(Rotate, BitonalRefusals)
{
    const Bitonal src = random_bits(40, 30, 4);
    Bitonal dst(30, 40);
    const std::vector<uint8_t> before = dst.bits;
    EXPECT_EQ(rotate_bitonal(src.bits.data(), 30, 40, src.bpl, dst.bits.data(), 40, 360, 30, dst.bpl), -1);
    EXPECT_EQ(rotate_bitonal(src.bits.data(), 30, 40, src.bpl, dst.bits.data(), 40, -360, 30, dst.bpl), -1);
    EXPECT_EQ(rotate_bitonal(src.bits.data(), 30, 40, src.bpl - 1, dst.bits.data(), 40, 45, 30, dst.bpl), -1);
    // A quarter turn needs the destination's line bytes exactly padded to its width.
    Bitonal wide(30, 40, 8);
    EXPECT_EQ(rotate_bitonal(src.bits.data(), 30, 40, src.bpl, wide.bits.data(), 40, 90, 30, 8), -1);
    EXPECT_EQ(rotate_bitonal(src.bits.data(), 30, 40, src.bpl, dst.bits.data(), 41, 90, 30, dst.bpl), -1);
    EXPECT_EQ(dst.bits, before);
    Bitonal any(50, 50);
    EXPECT_EQ(rotate_bitonal(src.bits.data(), 30, 40, src.bpl, any.bits.data(), 50, 359.9, 50, any.bpl), 0);
    // The engine's turns: any other kind does nothing.
    int out_bpl = -5;
    EXPECT_EQ(vek_rotate_bitmap(4, src.bits.data(), 30, 40, src.bpl, dst.bits.data(), int(dst.bits.size()), &out_bpl), 0);
    EXPECT_EQ(out_bpl, -5);
    EXPECT_EQ(vek_rotate_090(src.bits.data(), 40, 30, src.bpl, dst.bits.data(), 10, &out_bpl), -1);
}

TEST(Rotate, PixelRightAnglesAreExact)
{
    for (int bpp : {1, 2, 3, 4}) {
        const int w = 13, h = 7;
        std::vector<uint8_t> src(size_t(w) * h * bpp);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 7 + 1);
        for (double angle : {90.0, -90.0, 180.0}) {
            const bool quarter = angle != 180.0;
            const int dw = quarter ? h : w, dh = quarter ? w : h;
            std::vector<uint8_t> dst(size_t(dw) * dh * bpp, 0);
            ASSERT_EQ(rotate_color(bpp, nullptr, src.data(), h, w, w * bpp, angle, dst.data(), dh, dw, dw * bpp), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int tx = angle == 90 ? h - 1 - y : angle == -90 ? y : w - 1 - x;
                    const int ty = angle == 90 ? x : angle == -90 ? w - 1 - x : h - 1 - y;
                    for (int k = 0; k < bpp; ++k)
                        ASSERT_EQ(dst[(size_t(ty) * dw + tx) * bpp + k], src[(size_t(y) * w + x) * bpp + k]);
                }
        }
        int first = 0, second = 0;
        std::vector<uint8_t> turned(src.size());
        ASSERT_EQ(vek_rotate_color(2, bpp, src.data(), h, w, turned.data(), &first, &second), 0);
        EXPECT_EQ(first, w);
        EXPECT_EQ(second, h);
    }
    std::vector<uint8_t> px(20 * 20 * 2), out(px.size());
    const uint8_t bg[2] = {0, 0};
    EXPECT_EQ(rotate_color(2, bg, px.data(), 20, 20, 40, 30, out.data(), 20, 20, 40), -1);
}

TEST(Rotate, BackgroundFillsWhatTheSourceDoesNotCover)
{
    cv::Mat src(60, 80, CV_8UC3, cv::Scalar(10, 200, 30));
    int h = 0, w = 0;
    ASSERT_EQ(rotate_image_dim(60, 80, &h, &w, 30), 0);
    cv::Mat dst(h, w, CV_8UC3, cv::Scalar(1, 2, 3));
    const uint8_t bg[3] = {0, 0, 255};
    ASSERT_EQ(rotate_color(3, bg, src.data, 60, 80, int(src.step), 30, dst.data, h, w, int(dst.step)), 0);
    for (cv::Point p : {cv::Point(0, 0), cv::Point(w - 1, 0), cv::Point(0, h - 1), cv::Point(w - 1, h - 1)})
        EXPECT_EQ(dst.at<cv::Vec3b>(p), cv::Vec3b(0, 0, 255)) << p;
    EXPECT_EQ(dst.at<cv::Vec3b>(h / 2, w / 2), cv::Vec3b(10, 200, 30));
}

TEST(Rotate, AnyAngleAgainstWarpAffine)
{
    const cv::Mat page = text_page(600, 500, 9, true, 11);
    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    colour.forEach<cv::Vec3b>([](cv::Vec3b& p, const int* pos) { p[0] = uint8_t((p[0] + pos[1]) & 0xFF); });
    std::printf("%8s | %10s %10s\n", "angle", "mean diff", "pixels");
    for (double angle : {-170.0, -45.0, -12.5, -1.0, 0.5, 7.0, 33.0, 60.0, 135.0, 300.0}) {
        int h = 0, w = 0;
        ASSERT_EQ(rotate_image_dim(colour.rows, colour.cols, &h, &w, angle), 0);
        cv::Mat ours(h, w, CV_8UC3);
        const uint8_t bg[3] = {255, 255, 255};
        ASSERT_EQ(rotate_color(3, bg, colour.data, colour.rows, colour.cols, int(colour.step), angle, ours.data, h, w,
                               int(ours.step)),
                  0);
        // The same mapping for OpenCV: destination centre onto source centre, clockwise by the angle.
        cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(colour.cols / 2), float(colour.rows / 2)), -angle, 1.0);
        m.at<double>(0, 2) += w / 2 - colour.cols / 2;
        m.at<double>(1, 2) += h / 2 - colour.rows / 2;
        cv::Mat theirs;
        cv::warpAffine(colour, theirs, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
        // Compare where both come from the page's inside: away from its edges.
        cv::Mat inside(colour.size(), CV_8UC1, cv::Scalar(0));
        inside(cv::Rect(3, 3, colour.cols - 6, colour.rows - 6)).setTo(255);
        cv::Mat inside_turned;
        cv::warpAffine(inside, inside_turned, m, cv::Size(w, h), cv::INTER_NEAREST);
        cv::Mat diff;
        cv::absdiff(ours, theirs, diff);
        const double mean = cv::mean(diff, inside_turned)[0];
        std::printf("%8.1f | %10.3f %10d\n", angle, mean, cv::countNonZero(inside_turned));
        EXPECT_LT(mean, 2.0) << angle;
    }
}
