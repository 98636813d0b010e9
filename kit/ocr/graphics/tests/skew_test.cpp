#include "graphics.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace {

// A 300 dpi text-like page: lines of word blocks with gaps, turned by `degrees` (counter-clockwise
// on screen) about its centre.
cv::Mat text_page(double degrees, unsigned seed, bool columns = false)
{
    cv::Mat page(1400, 1100, CV_8UC1, cv::Scalar(0));
    std::mt19937 rng(seed);
    for (int y = 150; y + 30 < page.rows - 150; y += 42) {
        int x = 120;
        while (x < page.cols - 200) {
            int w = 30 + int(rng() % 140);
            // letters: a solid x-height body with a few ascenders
            cv::rectangle(page, cv::Rect(x, y + 8, w, 22), cv::Scalar(1), cv::FILLED);
            for (int a = x; a < x + w; a += 17 + int(rng() % 20))
                cv::rectangle(page, cv::Rect(a, y, 4, 8), cv::Scalar(1), cv::FILLED);
            x += w + 14 + int(rng() % 10);
        }
    }
    if (columns)
        cv::rotate(page, page, cv::ROTATE_90_CLOCKWISE);
    cv::Mat turned;
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.f, page.rows / 2.f), degrees, 1.0);
    cv::warpAffine(page, turned, m, page.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    return turned;
}

stt_image* to_bitmap(const cv::Mat& m, boost::shared_ptr<stt_image>& out)
{
    const int bpl = ((m.cols + 31) / 32) * 4;
    stt_image* image = vek_alloc_image(out, m.rows, m.cols, bpl, 300);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            if (m.at<uint8_t>(y, x))
                image->data[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
    return image;
}

TEST(Skew, KnownAnglesWithinOneStep)
{
    double worst = 0;
    for (double degrees : {0.0, 0.3, -0.5, 1.0, -1.7, 2.5, -3.2, 4.4, -6.0}) {
        boost::shared_ptr<stt_image> page;
        stt_image* image = to_bitmap(text_page(degrees, unsigned(degrees * 100 + 500)), page);
        int skew = 99, turned = 9;
        ASSERT_EQ(vek_gr_skew(nullptr, image, &skew, &turned), 0);
        const double expected = 512 * std::tan(degrees * M_PI / 180);
        EXPECT_EQ(turned, 0);
        EXPECT_LE(std::abs(skew - expected), 1.0) << degrees << " degrees: " << skew << " for " << expected;
        worst = std::max(worst, std::abs(skew - expected));
    }
    std::printf("skew: worst error %.2f / 512 (%.3f degrees)\n", worst, std::atan(worst / 512) * 180 / M_PI);
}

TEST(Skew, LinesRunningDownThePageAreTurned)
{
    boost::shared_ptr<stt_image> page;
    stt_image* image = to_bitmap(text_page(1.0, 7, true), page);
    int skew = 0, turned = 0;
    ASSERT_EQ(vek_gr_skew(nullptr, image, &skew, &turned), 0);
    EXPECT_EQ(turned, 1);
    EXPECT_LE(std::abs(std::abs(skew) - 512 * std::tan(M_PI / 180)), 1.0) << skew;
}

TEST(Skew, BlankPage)
{
    boost::shared_ptr<stt_image> page;
    stt_image* image = vek_alloc_image(page, 64, 64, 8, 300);
    int skew = 5, turned = 5;
    ASSERT_EQ(vek_gr_skew(nullptr, image, &skew, &turned), 0);
    EXPECT_EQ(skew, 0);
    EXPECT_EQ(turned, 0);
}

} // namespace
