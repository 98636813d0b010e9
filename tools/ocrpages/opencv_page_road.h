// The peer of `qune-ocr --find-page`: OpenCV's contour recipe for the paper's corners and
// warpPerspective to the paper's size, shared by the tool's tests and its CER bench.
#pragma once

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace opencv_peer {

using Quad = std::array<cv::Point2f, 4>; // top left, top right, bottom right, bottom left

inline Quad ordered(std::vector<cv::Point2f> p)
{
    std::sort(p.begin(), p.end(), [](const cv::Point2f& a, const cv::Point2f& b) { return a.y < b.y; });
    if (p[0].x > p[1].x)
        std::swap(p[0], p[1]);
    if (p[2].x < p[3].x)
        std::swap(p[2], p[3]);
    return {p[0], p[1], p[2], p[3]};
}

// Edges of the blurred grey picture (BGR, as cv::imread gives it), the largest convex contour
// whose polygon approximation has four corners.
inline bool page_corners(const cv::Mat& photo, Quad& quad)
{
    if (photo.empty())
        return false;
    cv::Mat grey, edges;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, {5, 5}, 0);
    cv::Canny(grey, edges, 50, 150);
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    double best = 0;
    for (const auto& c : contours) {
        std::vector<cv::Point> poly;
        cv::approxPolyDP(c, poly, 0.02 * cv::arcLength(c, true), true);
        const double area = std::fabs(cv::contourArea(poly));
        if (poly.size() == 4 && cv::isContourConvex(poly) && area > best) {
            best = area;
            quad = ordered({poly[0], poly[1], poly[2], poly[3]});
        }
    }
    return best > 0;
}

// The quadrilateral warped to a rectangle of its longer sides.
inline cv::Mat straightened(const cv::Mat& photo, const Quad& q)
{
    const float w = float(std::max(cv::norm(q[1] - q[0]), cv::norm(q[2] - q[3])));
    const float h = float(std::max(cv::norm(q[3] - q[0]), cv::norm(q[2] - q[1])));
    const cv::Point2f dst[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    cv::Mat page;
    cv::warpPerspective(photo, page, cv::getPerspectiveTransform(q.data(), dst), cv::Size(int(w), int(h)));
    return page;
}

} // namespace opencv_peer
