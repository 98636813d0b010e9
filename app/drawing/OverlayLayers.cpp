#include "drawing/OverlayLayers.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace drawing {

GridLines gridLinesForChoice(int64_t code)
{
    switch (code) {
    case 0x31:
        return {GridLines::Horizontal, 0};
    case 0x32:
        return {GridLines::Vertical, 0};
    case 0x33:
        return {GridLines::Cells, 3};
    case 0x34:
        return {GridLines::Cells, 4};
    case 0x35:
        return {GridLines::Cells, 8};
    case 0x36:
        return {GridLines::Cells, 16};
    case 0x37:
        return {GridLines::Cells, 32};
    default:
        return {};
    }
}

namespace {

constexpr int kLineType = 8; // 8-connected
constexpr int kFilled = -1;

// Layer coordinates are cut toward zero to whole pixels; values past the int range are held at
// its ends so that an overlay far outside the layer simply draws nothing there.
int whole(float v)
{
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(double(v));
    return int(std::clamp(t, double(std::numeric_limits<int>::min() / 2), double(std::numeric_limits<int>::max() / 2)));
}

cv::Mat blankLayer(int W, int H, uint8_t alpha)
{
    if (W <= 0 || H <= 0)
        return {};
    return cv::Mat(H, W, CV_8UC4, cv::Scalar(0, 0, 0, alpha));
}

} // namespace

cv::Mat clearLayer(int W, int H) { return blankLayer(W, H, 0); }
cv::Mat coverLayer(int W, int H, uint8_t alpha) { return blankLayer(W, H, alpha); }

cv::Mat gridLinesLayer(int W, int H, GridLines grid)
{
    cv::Mat layer = clearLayer(W, H);
    if (layer.empty())
        return layer;
    auto line = [&](int x1, int y1, int x2, int y2) {
        cv::line(layer, {x1, y1}, {x2, y2}, kGridLineColour, 1, kLineType, 0);
    };
    switch (grid.kind) {
    case GridLines::Horizontal:
        line(0, H / 2, W, H / 2);
        break;
    case GridLines::Vertical:
        line(W / 2, 0, W / 2, H);
        break;
    case GridLines::Cells: {
        if (grid.cells <= 0)
            break;
        const int sx = W / grid.cells, sy = H / grid.cells;
        for (int i = 1; i <= grid.cells; ++i) {
            line(i * sx, 0, i * sx, H);
            line(0, i * sy, W, i * sy);
        }
        break;
    }
    case GridLines::None:
        break;
    }
    return layer;
}

cv::Mat maskLayer(int W, int H, const LayerRect& r, uint8_t alpha)
{
    cv::Mat layer = clearLayer(W, H);
    if (!layer.empty())
        cv::rectangle(layer, cv::Point(whole(r.minX), whole(r.minY)), cv::Point(whole(r.maxX), whole(r.maxY)),
            cv::Scalar(0, 0, 0, alpha), kFilled, kLineType, 0);
    return layer;
}

cv::Mat spotlightLayer(
    int W, int H, const LayerRect& r, float cx, float cy, float al, float as, Opening opening, uint8_t alpha)
{
    cv::Mat layer = blankLayer(W, H, alpha);
    if (layer.empty())
        return layer;
    const cv::Scalar clear(0, 0, 0, 0);
    if (opening == Opening::Ellipse) {
        const int ax = whole(al), ay = whole(as);
        if (ax >= 0 && ay >= 0)
            cv::ellipse(
                layer, cv::Point(whole(cx), whole(cy)), cv::Size(ax, ay), 0, 0, 360, clear, kFilled, kLineType, 0);
    } else {
        cv::rectangle(layer, cv::Point(whole(r.minX), whole(r.minY)), cv::Point(whole(r.maxX), whole(r.maxY)), clear,
            kFilled, kLineType, 0);
    }
    return layer;
}

QImage layerImage(const cv::Mat& layer)
{
    if (layer.empty() || layer.type() != CV_8UC4)
        return {};
    const QImage view(layer.data, layer.cols, layer.rows, qsizetype(layer.step), QImage::Format_RGBA8888);
    return view.copy();
}

} // namespace drawing
