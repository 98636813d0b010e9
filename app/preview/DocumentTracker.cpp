#include "preview/DocumentTracker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace preview {

std::vector<RectangleObservation> OpenCvRectangleDetector::detect(const Frame& picture, bool multiple)
{
    std::vector<RectangleObservation> found;
    if (picture.empty())
        return found;
    cv::Mat bgra(picture.height(), picture.width(), CV_8UC4, const_cast<uint8_t*>(picture.data()), picture.stride());
    // Work on a small copy: the outline of a page does not need every pixel.
    const double s = std::min(1.0, 640.0 / std::max(picture.width(), picture.height()));
    cv::Mat small, grey, edges;
    cv::resize(bgra, small, {}, s, s, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
    cv::GaussianBlur(grey, grey, {5, 5}, 0);
    cv::Canny(grey, edges, 50, 150);
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const double W = small.cols, H = small.rows;
    struct Candidate {
        double area;
        RectangleObservation obs;
    };
    std::vector<Candidate> candidates;
    for (const auto& c : contours) {
        std::vector<cv::Point> quad;
        cv::approxPolyDP(c, quad, 0.02 * cv::arcLength(c, true), true);
        if (quad.size() != 4 || !cv::isContourConvex(quad))
            continue;
        const cv::RotatedRect box = cv::minAreaRect(quad);
        const double lo = std::min(box.size.width, box.size.height), hi = std::max(box.size.width, box.size.height);
        if (hi <= 0 || lo / hi < 0.2)
            continue;
        if (lo < 0.2 * std::min(W, H))
            continue; // smaller than 0.2 of the picture
        // Corners by position: top left has the smallest x + y in rows, and so on.
        std::array<cv::Point2d, 4> p;
        auto by = [&](auto key) { return *std::min_element(quad.begin(), quad.end(), [&](auto& a, auto& b) { return key(a) < key(b); }); };
        p[0] = by([](const cv::Point& q) { return q.x + q.y; });   // top left
        p[1] = by([](const cv::Point& q) { return q.x - q.y; });   // bottom left (rows grow down)
        p[2] = by([](const cv::Point& q) { return -q.x - q.y; });  // bottom right
        p[3] = by([](const cv::Point& q) { return -q.x + q.y; });  // top right
        auto norm = [&](cv::Point2d q) { return PointD{q.x / W, 1.0 - q.y / H}; }; // y up
        candidates.push_back({cv::contourArea(quad), {norm(p[0]), norm(p[1]), norm(p[2]), norm(p[3]), 1.f}});
    }
    std::sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.area > b.area; });
    for (const auto& c : candidates) {
        // The outer and inner edge of one page give two contours: keep one of them.
        const bool duplicate = std::any_of(found.begin(), found.end(), [&](const RectangleObservation& o) {
            return std::abs(o.topLeft.x - c.obs.topLeft.x) < 0.05 && std::abs(o.topLeft.y - c.obs.topLeft.y) < 0.05 &&
                   std::abs(o.bottomRight.x - c.obs.bottomRight.x) < 0.05 && std::abs(o.bottomRight.y - c.obs.bottomRight.y) < 0.05;
        });
        if (duplicate)
            continue;
        found.push_back(c.obs);
        if (!multiple)
            break;
    }
    return found;
}

DocumentTracker::DocumentTracker(std::shared_ptr<RectangleDetector> detector) : detector_(std::move(detector)) {}

DocumentTrackingState DocumentTracker::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void DocumentTracker::setManualCrop(bool on, std::array<PointD, 4> corners, int64_t status)
{
    std::lock_guard lock(mutex_);
    state_.manualCrop = on;
    state_.manualCorners = corners;
    state_.cornersPreviewStatus = status;
}

void DocumentTracker::onFrame(const Frame& display, const DocumentFrameInputs& in, const DocumentTrackingActions& act)
{
    DocumentTrackingState st = state();
    if (st.manualCrop) {
        if (st.cornersPreviewStatus != in.previewStatus) {
            for (auto& p : st.manualCorners)
                p = convertManualCorner(p, in.previewStatus, in.fitScale, in.fitDiffX, in.fitDiffY);
            st.cornersPreviewStatus = in.previewStatus;
        }
        if (!in.multiPageSaving && act.enableCapture)
            act.enableCapture();
        st.misses = 0;
    } else {
        const int DW = display.width(), DH = display.height();
        const int ox = int(in.renderRect.x), oy = int(in.renderRect.y);
        const auto results = detector_ ? detector_->detect(display, in.multipleCropping) : std::vector<RectangleObservation>{};
        if (!results.empty()) {
            std::vector<RectangleObservation> placed;
            for (const auto& r : results)
                placed.push_back({mapNormalisedCorner(r.topLeft, DW, DH, ox, oy), mapNormalisedCorner(r.bottomLeft, DW, DH, ox, oy),
                                  mapNormalisedCorner(r.bottomRight, DW, DH, ox, oy), mapNormalisedCorner(r.topRight, DW, DH, ox, oy),
                                  r.confidence});
            st.withPrevOffset = std::move(placed);
            st.perspectiveCorrection = true;
            if (act.redrawOverlay)
                act.redrawOverlay();
            if (in.snapshotFinish && !in.multiPageSaving && act.enableCapture)
                act.enableCapture();
            st.misses = 0;
        } else if (++st.misses > 5) {
            st.withPrevOffset.clear();
            st.perspectiveCorrection = true;
            if (act.redrawOverlay)
                act.redrawOverlay();
            if (act.disableCapture)
                act.disableCapture();
        }
    }
    std::lock_guard lock(mutex_);
    const bool manual = state_.manualCrop; // a switch made meanwhile wins
    state_ = std::move(st);
    state_.manualCrop = manual;
}

} // namespace preview
