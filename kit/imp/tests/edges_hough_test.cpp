// Canny edge maps against OpenCV's Canny with the same thresholds, and Hough accumulator peaks of
// known lines.
#include "photographed_pages.h"
#include "corners/filters.h"
#include "corners/hough.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

namespace {

common::BasicImage grey_image(const cv::Mat& grey)
{
    common::BasicImage image;
    image.reset({grey.cols, grey.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < grey.rows; ++y)
        std::copy(grey.ptr<uchar>(y), grey.ptr<uchar>(y) + grey.cols, image.image() + size_t(y) * size_t(grey.cols));
    return image;
}

cv::Mat our_edges(const cv::Mat& grey, int low, int high)
{
    const common::BasicImage input = grey_image(grey);
    common::BasicImage output;
    geometric::CannyEdgeDetector::perform_edge_detect(low, high, input, output);
    cv::Mat edges(grey.rows, grey.cols, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            edges.at<uchar>(y, x) = output.image()[size_t(y) * size_t(grey.cols) + size_t(x)] ? 255 : 0;
    return edges;
}

// Share of the edge pixels of `a` that have an edge pixel of `b` within one pixel.
double within_one_pixel(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat near;
    cv::dilate(b, near, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    const int total = cv::countNonZero(a);
    return total ? double(cv::countNonZero(a & near)) / total : 1.0;
}

struct EdgeCase {
    const char* name;
    cv::Mat grey;
    int low, high;
};

std::vector<EdgeCase> edge_cases()
{
    std::vector<EdgeCase> cases;
    for (uint32_t seed : {1u, 2u, 3u}) {
        imp_test::PageOptions options;
        options.width = 640;
        options.height = 360;
        cv::Mat grey;
        cv::cvtColor(imp_test::make_photographed_page(seed, options).rgb, grey, cv::COLOR_RGB2GRAY);
        cases.push_back({"photographed page", grey, 10, 20});
        cases.push_back({"photographed page, high thresholds", grey, 25, 60});
    }
    cv::Mat text = imp_test::render_text_page(500, 700, 21);
    cv::GaussianBlur(text, text, cv::Size(0, 0), 1.2);
    text = text * 0.6 + 60;
    cases.push_back({"blurred text page", text, 8, 16});
    return cases;
}

// The detector measures the Sobel sums divided by four, so OpenCV's thresholds are four times
// larger for the same edges; both use the Euclidean gradient norm.
TEST(CannyEdges, AgreeWithOpenCvWithinOnePixel)
{
    for (const EdgeCase& c : edge_cases()) {
        const cv::Mat ours = our_edges(c.grey, c.low, c.high);
        cv::Mat theirs;
        cv::Canny(c.grey, theirs, 4.0 * c.low, 4.0 * c.high, 3, true);
        // Neither marks the outermost pixels the same way; compare inside them.
        const cv::Rect inner(2, 2, c.grey.cols - 4, c.grey.rows - 4);
        const double precision = within_one_pixel(ours(inner), theirs(inner));
        const double recall = within_one_pixel(theirs(inner), ours(inner));
        std::printf("%-36s low %2d high %2d  edge pixels %6d (opencv %6d)  ours near opencv %.3f  opencv near ours %.3f\n",
                    c.name, c.low, c.high, cv::countNonZero(ours), cv::countNonZero(theirs), precision, recall);
        EXPECT_GE(precision, 0.95) << c.name;
        EXPECT_GE(recall, 0.95) << c.name;
    }
}

TEST(CannyEdges, FlatAndTinyPicturesHaveNoEdges)
{
    EXPECT_EQ(cv::countNonZero(our_edges(cv::Mat(40, 30, CV_8UC1, cv::Scalar(77)), 1, 2)), 0);
    EXPECT_EQ(cv::countNonZero(our_edges(cv::Mat(3, 3, CV_8UC1, cv::Scalar(0)), 1, 2)), 0);
}

struct KnownLine {
    double theta_degrees, rho; // x cos(theta) + y sin(theta) = rho about the picture centre
};

// Pixels of a line across a picture, rasterised.
void line_points(const KnownLine& line, int w, int h, std::vector<int>& xs, std::vector<int>& ys)
{
    const double t = line.theta_degrees * CV_PI / 180.0, c = std::cos(t), s = std::sin(t);
    const cv::Point2d centre(w * 0.5, h * 0.5), foot = centre + cv::Point2d(c, s) * line.rho, along(-s, c);
    cv::Mat mask(h, w, CV_8UC1, cv::Scalar(0));
    cv::line(mask, foot - along * 2.0 * (w + h), foot + along * 2.0 * (w + h), cv::Scalar(255), 1, cv::LINE_8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask.at<uchar>(y, x)) {
                xs.push_back(x);
                ys.push_back(y);
            }
}

bool peak_matches(const geometric::HoughTransform& hough, int distance, int angle, const KnownLine& line)
{
    for (int flip = 0; flip < 2; ++flip) {
        // (rho, theta) and (-rho, theta - 180) are the same line.
        const double theta = flip ? line.theta_degrees - 180.0 : line.theta_degrees, rho = flip ? -line.rho : line.rho;
        const int expected_distance = int(rho + hough.half_diagonal + 0.5);
        if (std::fabs(angle - theta) <= 1.0 && std::abs(distance - expected_distance) <= 1)
            return true;
    }
    return false;
}

TEST(HoughTransform, PeaksOfKnownLinesLieWithinOneBin)
{
    const int w = 400, h = 300;
    const std::vector<KnownLine> lines = {{0, 50}, {17, -80}, {45, 0}, {90, 120}, {91.5, -40}, {133, 60}, {178.6, 10}};
    // One line at a time: the highest peak is that line.
    for (const KnownLine& line : lines) {
        geometric::HoughTransform hough(w, h);
        std::vector<int> xs, ys;
        line_points(line, w, h, xs, ys);
        std::vector<uint32_t> accumulator;
        hough.set_up_accumulator_map(accumulator, xs, ys);
        int distance = 0, angle = 0;
        uint32_t count = 0;
        hough.peak(accumulator, distance, angle, count);
        EXPECT_TRUE(peak_matches(hough, distance, angle, line))
            << "theta " << line.theta_degrees << " rho " << line.rho << ": peak at distance " << distance
            << ", angle " << angle;
    }
    // All lines at once: the peaks, strongest first, each cleared after it is taken.
    geometric::HoughTransform hough(w, h);
    std::vector<int> xs, ys;
    for (const KnownLine& line : {lines[0], lines[2], lines[3], lines[5]})
        line_points(line, w, h, xs, ys);
    std::vector<uint32_t> accumulator;
    hough.set_up_accumulator_map(accumulator, xs, ys);
    std::vector<bool> matched(lines.size(), false);
    for (int k = 0; k < 4; ++k) {
        int distance = 0, angle = 0;
        uint32_t count = 0;
        hough.peak(accumulator, distance, angle, count);
        bool any = false;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!matched[i] && peak_matches(hough, distance, angle, lines[i]))
                matched[i] = any = true;
        EXPECT_TRUE(any) << "peak " << k << " at distance " << distance << ", angle " << angle;
        for (int d = std::max(0, distance - 4); d <= std::min(hough.distance_count - 1, distance + 4); ++d)
            for (int a = angle - 4; a <= angle + 4; ++a)
                accumulator[size_t(d) * size_t(hough.angle_count) + size_t((a + hough.angle_count) % hough.angle_count)] = 0;
    }
}

} // namespace
