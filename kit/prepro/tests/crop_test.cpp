// Border crop, colour statistics and replacement, the text filter and the median of nine.
#include "prepro.h"
#include "quneprepro.h"
#include "test_pages.h"

#include <gtest/gtest.h>

#include <array>

using namespace preprotest;

TEST(CropBitonal, RemovesRegionsTouchingTheBorderOnly)
{
    Bitonal page(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            if (x < 4 || y < 3 || x >= 115 || y >= 86) // a frame touching every edge
                page.set(x, y);
    for (int y = 40; y < 50; ++y)
        for (int x = 50; x < 62; ++x) // a square inside, apart from the frame
            page.set(x, y);
    for (int x = 4; x < 30; ++x) // a bar joined to the frame
        page.set(x, 60);
    Bitonal out(120, 90);
    ASSERT_EQ(cropbmp(0, page.bits.data(), 90, 120, page.bpl, out.bits.data()), 0);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(out.at(x, y), x >= 50 && x < 62 && y >= 40 && y < 50) << x << "," << y;
    Bitonal copy(120, 90);
    ASSERT_EQ(cropbmp(1, page.bits.data(), 90, 120, page.bpl, copy.bits.data()), 0);
    EXPECT_EQ(copy.bits, page.bits);
    EXPECT_EQ(cropbmp(0, page.bits.data(), 90, 120, 14, out.bits.data()), -1);
}

TEST(CropImage, SmallWhiteAndBorderedPages)
{
    int l = -1, r = -1, t = -1, b = -1;
    cv::Mat small(23, 100, CV_8UC1, cv::Scalar(0));
    ASSERT_EQ(cropimg(small.data, 1, 23, 100, 100, 60, 120, 30, &l, &r, &t, &b), 0);
    EXPECT_EQ((std::array<int, 4>({l, r, t, b})), (std::array<int, 4>{0, 100, 0, 23}));
    EXPECT_EQ(cv::countNonZero(small), 0); // nothing painted

    cv::Mat white(80, 120, CV_8UC1, cv::Scalar(255));
    ASSERT_EQ(cropimg(white.data, 1, 80, 120, 120, 60, 120, 30, &l, &r, &t, &b), 0);
    // The frame of 8 pixels (9 on the right and bottom) is all that is cropped.
    EXPECT_EQ((std::array<int, 4>({l, r, t, b})), (std::array<int, 4>{8, 110, 8, 70}));

    // A dark scanner border on the left and at the top of a colour page.
    cv::Mat colour(100, 140, CV_8UC3, cv::Scalar(240, 240, 240));
    colour(cv::Rect(0, 0, 25, 100)).setTo(cv::Scalar(20, 20, 20));
    colour(cv::Rect(0, 0, 140, 15)).setTo(cv::Scalar(25, 25, 25));
    colour(cv::Rect(70, 50, 10, 10)).setTo(cv::Scalar(0, 0, 0)); // ink inside the page stays
    ASSERT_EQ(cropimg(colour.data, 3, 100, 140, int(colour.step), 60, 120, 30, &l, &r, &t, &b), 0);
    EXPECT_EQ(l, 25 + 8);
    EXPECT_EQ(t, 15 + 8);
    EXPECT_EQ(colour.at<cv::Vec3b>(5, 5), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(colour.at<cv::Vec3b>(55, 75), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(cropimg(colour.data, 5, 100, 140, int(colour.step), 60, 120, 30, &l, &r, &t, &b), -1);
    EXPECT_EQ(cropimg(colour.data, 3, 100, 140, 140 * 3 - 1, 60, 120, 30, &l, &r, &t, &b), -1);
}

TEST(CropColours, BorderColoursAndReplacement)
{
    cv::Mat white(30, 40, CV_8UC1, cv::Scalar(255));
    int v = 0;
    ASSERT_EQ(cropgrey_get(&v, white.data, 30, 40, 40), 0);
    EXPECT_EQ(v, 255);
    white.col(39).setTo(100);
    ASSERT_EQ(cropgrey_get(&v, white.data, 30, 40, 40), 0);
    EXPECT_EQ(v, 100);
    ASSERT_EQ(cropgrey_replace(100, 7, white.data, 30, 40, 40), 0);
    EXPECT_EQ(white.at<uint8_t>(3, 39), 7);

    cv::Mat colour(20, 30, CV_8UC3, cv::Scalar(255, 255, 255));
    uint8_t c[3] = {9, 9, 9};
    ASSERT_EQ(cropcolor_get(c, colour.data, 20, 30, 30), 0);
    EXPECT_EQ((std::array<int, 3>({c[0], c[1], c[2]})), (std::array<int, 3>{0, 0, 0}));
    colour.row(0).setTo(cv::Scalar(10, 20, 30));
    ASSERT_EQ(cropcolor_get(c, colour.data, 20, 30, 30), 0);
    EXPECT_EQ((std::array<int, 3>({c[0], c[1], c[2]})), (std::array<int, 3>{10, 20, 30}));
    const uint8_t from[3] = {10, 20, 30}, to[3] = {1, 2, 3};
    ASSERT_EQ(cropcolor_replace(from, to, colour.data, 20, 30, 30), 0);
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 5), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(cropcolor_get(c, colour.data, 20, 30, 29), -1); // fewer pixels a line than the width
}

TEST(TextFilter, KeepsTextLikeComponents)
{
    Bitonal page(200, 120);
    for (int y = 10; y < 110; ++y) // a tall bar
        for (int x = 10; x < 14; ++x)
            page.set(x, y);
    for (int y = 40; y < 52; ++y) // a letter-sized block
        for (int x = 60; x < 68; ++x)
            page.set(x, y);
    ASSERT_EQ(pre_tva(page.bits.data(), 120, 200, page.bpl, 50, 0), 0);
    EXPECT_FALSE(page.at(12, 50));
    EXPECT_TRUE(page.at(62, 45));
    EXPECT_EQ(pre_tva(page.bits.data(), 0, 200, page.bpl, 50, 0), -1);
}

TEST(Median9, MiddleOfNine)
{
    uint8_t v[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(prepro::median9(v), 5);
    uint8_t w[9] = {200, 1, 1, 255, 3, 3, 90, 90, 90};
    EXPECT_EQ(prepro::median9(w), 90);
}
