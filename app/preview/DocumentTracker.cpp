#include "preview/DocumentTracker.h"

#include "quneimp.h"

#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

namespace preview {

namespace {

// Pictures are searched at this longest side at most: the outline of a page needs no more.
constexpr double kOpenCvSearchSide = 640.0;
constexpr double kCornerSearchSide = 1280.0;
// Shorter over longer side of the outline: a till slip up to seven times longer than wide, as the
// corner search takes.
constexpr double kLeastAspect = 1.0 / 7.0;
constexpr double kLeastShortSide = 0.2;   // of the picture's shorter side
constexpr int kCornerSearchMode = 6;      // binary, edge and line steps
constexpr int kCornerSearchFound = 1;

// The picture reduced to at most `side` pixels on its longer side, in grey; `scale` is the factor.
cv::Mat reducedGrey(const Frame& picture, double side, double& scale)
{
    cv::Mat colour(picture.height(), picture.width(), CV_8UC4, const_cast<uint8_t*>(picture.data()), picture.stride());
    scale = std::min(1.0, side / std::max(picture.width(), picture.height()));
    cv::Mat small, grey;
    cv::resize(colour, small, {}, scale, scale, cv::INTER_AREA);
    cv::cvtColor(small, grey, picture.format() == PixelFormat::RGBA ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
    return grey;
}

// The size limits every detector applies to an outline, in the pixels of a W x H picture.
bool acceptableOutline(const std::vector<cv::Point2f>& quad, double W, double H)
{
    const cv::RotatedRect box = cv::minAreaRect(quad);
    const double lo = std::min(box.size.width, box.size.height), hi = std::max(box.size.width, box.size.height);
    return hi > 0 && lo / hi >= kLeastAspect && lo >= kLeastShortSide * std::min(W, H);
}

// Corners by position (top left has the smallest x + y in rows, and so on), normalised with y up.
RectangleObservation observationOf(const std::vector<cv::Point2f>& quad, double W, double H)
{
    auto by = [&](auto key) {
        return *std::min_element(quad.begin(), quad.end(), [&](auto& a, auto& b) { return key(a) < key(b); });
    };
    const cv::Point2f topLeft = by([](const cv::Point2f& q) { return q.x + q.y; });
    const cv::Point2f bottomLeft = by([](const cv::Point2f& q) { return q.x - q.y; });
    const cv::Point2f bottomRight = by([](const cv::Point2f& q) { return -q.x - q.y; });
    const cv::Point2f topRight = by([](const cv::Point2f& q) { return -q.x + q.y; });
    auto norm = [&](cv::Point2f q) { return PointD{q.x / W, 1.0 - q.y / H}; };
    return {norm(topLeft), norm(bottomLeft), norm(bottomRight), norm(topRight), 1.f};
}

} // namespace

std::vector<RectangleObservation> OpenCvRectangleDetector::detect(const Frame& picture, bool multiple)
{
    std::vector<RectangleObservation> found;
    if (picture.empty())
        return found;
    double s = 1.0;
    cv::Mat grey = reducedGrey(picture, kOpenCvSearchSide, s), edges;
    cv::GaussianBlur(grey, grey, {5, 5}, 0);
    cv::Canny(grey, edges, 50, 150);
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const double W = grey.cols, H = grey.rows;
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
        const std::vector<cv::Point2f> corners(quad.begin(), quad.end());
        if (!acceptableOutline(corners, W, H))
            continue;
        candidates.push_back({cv::contourArea(quad), observationOf(corners, W, H)});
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

std::string quneimpModulePath() { return SOLVIK_QUNEIMP_MODULE; }

struct ImpRectangleDetector::Functions {
    decltype(&create_corner_search_enginee) create = nullptr;
    decltype(&perform_corner_searching) search = nullptr;
    decltype(&destroy_corner_search_enginee) destroy = nullptr;
};

ImpRectangleDetector::ImpRectangleDetector(std::shared_ptr<RectangleDetector> fallback, const std::string& modulePath)
    : fallback_(std::move(fallback)), functions_(std::make_unique<Functions>())
{
    // Only an absolute path: a module name would be searched for along the library path.
    if (modulePath.empty() || modulePath.front() != '/')
        return;
    module_ = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_)
        return; // without the module the fallback answers
    functions_->create = reinterpret_cast<decltype(functions_->create)>(dlsym(module_, "create_corner_search_enginee"));
    functions_->search = reinterpret_cast<decltype(functions_->search)>(dlsym(module_, "perform_corner_searching"));
    functions_->destroy = reinterpret_cast<decltype(functions_->destroy)>(dlsym(module_, "destroy_corner_search_enginee"));
    if (functions_->create && functions_->search && functions_->destroy)
        search_ = functions_.get();
}

ImpRectangleDetector::~ImpRectangleDetector()
{
    if (module_)
        dlclose(module_);
}

std::vector<RectangleObservation> ImpRectangleDetector::detect(const Frame& picture, bool multiple)
{
    if (picture.empty())
        return {};
    if (!multiple && search_) {
        double s = 1.0;
        cv::Mat grey = reducedGrey(picture, kCornerSearchSide, s);
        ImageCApi record{grey.cols, grey.rows, 0, 0, 1, 0, grey.data};
        ControlPointCorners corners{};
        void* engine = search_->create(kCornerSearchMode);
        const int code = engine ? search_->search(engine, &record, &corners) : 0;
        search_->destroy(engine);
        if (code == kCornerSearchFound) {
            std::vector<cv::Point2f> quad;
            for (int i = 0; i < 4; ++i)
                quad.emplace_back(float(corners.x[i]), float(corners.y[i]));
            if (acceptableOutline(quad, grey.cols, grey.rows))
                return {observationOf(quad, grey.cols, grey.rows)};
        }
    }
    return fallback_ ? fallback_->detect(picture, multiple) : std::vector<RectangleObservation>{};
}

std::shared_ptr<RectangleDetector> makeDocumentRectangleDetector()
{
    return std::make_shared<ImpRectangleDetector>();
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
