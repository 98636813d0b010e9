#include "test_pages.h"

#include "text_pages.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>
#include <random>

namespace preprotest {

Bitonal::Bitonal(int w, int h, int bytes_per_row)
    : width(w), height(h), bpl(bytes_per_row ? bytes_per_row : (w + 31) / 32 * 4), bits(size_t(h) * size_t(bpl), 0)
{
}

void Bitonal::set(int x, int y, bool black)
{
    uint8_t& b = bits[size_t(y) * bpl + size_t(x / 8)];
    b = black ? uint8_t(b | (0x80 >> (x % 8))) : uint8_t(b & ~(0x80 >> (x % 8)));
}

long long Bitonal::black() const
{
    long long n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            n += at(x, y);
    return n;
}

namespace {

// A photograph-like block: smooth gradients, a few soft discs and grain.
void paint_picture(cv::Mat& page, cv::Rect area, unsigned seed, bool colour)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0, 6);
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const double u = double(x - area.x) / area.width, v = double(y - area.y) / area.height;
            const double base = 90 + 80 * std::sin(3 * u + 2 * v) + 40 * std::cos(5 * v);
            const double g = std::clamp(base + grain(rng), 0.0, 255.0);
            if (colour)
                page.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(g * 0.6 + 60 * v),
                                                     cv::saturate_cast<uchar>(g * 0.9), cv::saturate_cast<uchar>(g + 40 * u));
            else
                page.at<uint8_t>(y, x) = uint8_t(g);
        }
    for (int k = 0; k < 5; ++k) {
        const cv::Point c(area.x + int(rng() % unsigned(area.width)), area.y + int(rng() % unsigned(area.height)));
        const int r = area.width / 8 + int(rng() % unsigned(area.width / 6 + 1));
        if (colour)
            cv::circle(page(area), c - area.tl(), r, cv::Scalar(40 + k * 30, 160 - k * 20, 200 - k * 25), -1, cv::LINE_AA);
        else
            cv::circle(page(area), c - area.tl(), r, cv::Scalar(60 + k * 25), -1, cv::LINE_AA);
    }
}

} // namespace

cv::Mat text_page(int width, int height, unsigned seed, bool picture, double point_size)
{
    const textpages::Page p = textpages::render(width, height, point_size, textpages::Paper::Noisy, seed);
    cv::Mat page(height, width, CV_8UC1);
    std::copy(p.grey.begin(), p.grey.end(), page.data);
    if (picture)
        paint_picture(page, cv::Rect(width / 2, height / 3, width / 2 - 60, height / 4), seed + 1, false);
    return page;
}

cv::Mat colour_text_page(int width, int height, unsigned seed, cv::Mat* ink)
{
    const textpages::Page p = textpages::render(width, height, 12, textpages::Paper::Clean, seed);
    cv::Mat page(height, width, CV_8UC3);
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double n = grain(rng);
            page.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(238 + n), cv::saturate_cast<uchar>(244 + n),
                                                 cv::saturate_cast<uchar>(246 + n));
        }
    const cv::Rect area(width / 8, height / 3, width * 3 / 4, height / 3);
    paint_picture(page, area, seed + 7, true);
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (p.ink[size_t(y) * width + x]) {
                // Text over the picture is light, elsewhere dark.
                const bool over = area.contains({x, y});
                page.at<cv::Vec3b>(y, x) = over ? cv::Vec3b(250, 250, 250) : cv::Vec3b(120, 30, 20);
                mask.at<uint8_t>(y, x) = 255;
            }
    if (ink)
        *ink = mask;
    return page;
}

cv::Mat turned(const cv::Mat& page, double degrees, int interpolation)
{
    const cv::Point2f centre((page.cols - 1) / 2.0f, (page.rows - 1) / 2.0f);
    cv::Mat out;
    cv::warpAffine(page, out, cv::getRotationMatrix2D(centre, degrees, 1.0), page.size(), interpolation,
                   cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return out;
}

Bitonal to_bitonal(const cv::Mat& grey, int threshold)
{
    Bitonal b(grey.cols, grey.rows);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            if (grey.at<uint8_t>(y, x) < threshold)
                b.set(x, y);
    return b;
}

cv::Mat to_grey(const Bitonal& b)
{
    cv::Mat m(b.height, b.width, CV_8UC1);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            m.at<uint8_t>(y, x) = b.at(x, y) ? 0 : 255;
    return m;
}

int skew_of_degrees(double degrees) { return int(std::lround(512 * std::tan(degrees * std::numbers::pi / 180))); }
double degrees_of_skew(double skew) { return std::atan(skew / 512) * 180 / std::numbers::pi; }

} // namespace preprotest
