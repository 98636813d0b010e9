#include "splitscreen/PaneRender.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace splitscreen {

using preview::Frame;
using preview::FramePtr;

namespace {

cv::Mat wrap(const Frame& f)
{
    return cv::Mat(f.height(), f.width(), CV_8UC4, const_cast<uint8_t*>(f.data()), f.stride());
}

std::shared_ptr<Frame> blank(int width, int height)
{
    return std::make_shared<Frame>(width, height, preview::PixelFormat::BGRA, preview::Uninitialized{});
}

// Opaque black as one BGRA pixel in memory order.
constexpr uint32_t kOpaqueBlack = 0xff000000u;

bool swapsSides(int64_t rotate)
{
    return rotate == kRotate90 || rotate == kRotate270;
}

// The fit scale of a picture of rw x rh in the clip area; each quotient in single precision.
double fitScale(platform::CGSize clip, double rw, double rh)
{
    const float sx = float(clip.width / rw), sy = float(clip.height / rh);
    return double(std::min(sx, sy));
}

int wholePixels(double v)
{
    return std::max(1, int(std::lround(v)));
}

} // namespace

FramePtr renderPaneDisplay(const Frame& frame, const PaneView& view)
{
    if (frame.empty())
        return nullptr;
    const int W = frame.width(), H = frame.height();
    // Zoom then centre cut of the frame's size: the middle W/z x H/z of the frame, scaled up.
    const double z = double(float(std::clamp(view.zoomTenths, kZoomTenthsMin, kZoomTenthsMax)) / 10.0f);
    const int cutW = std::clamp(int(std::lround(W / z)), 1, W), cutH = std::clamp(int(std::lround(H / z)), 1, H);
    const cv::Rect cut((W - cutW) / 2, (H - cutH) / 2, cutW, cutH);
    const bool swap = swapsSides(view.rotate);
    const double rw = swap ? H : W, rh = swap ? W : H;
    const bool fit = view.displayMode == kDisplayFit && view.clip.width > 0 && view.clip.height > 0;
    const double s = fit ? fitScale(view.clip, rw, rh) : 1.0;
    // Scale before turning: the turn then moves the fewest pixels.
    const int outW = wholePixels(rw * s), outH = wholePixels(rh * s);
    const cv::Size scaled = swap ? cv::Size(outH, outW) : cv::Size(outW, outH);
    cv::Mat src = wrap(frame)(cut);
    cv::Mat swapped;
    if (frame.format() == preview::PixelFormat::RGBA) { // every pane picture is BGRA from here on
        cv::cvtColor(src, swapped, cv::COLOR_RGBA2BGRA);
        src = swapped;
    }
    auto out = blank(outW, outH);
    cv::Mat dst = wrap(*out);
    cv::Mat resized;
    if (scaled == src.size())
        resized = src;
    else
        cv::resize(src, resized, scaled, 0, 0, cv::INTER_LINEAR);
    switch (view.rotate) {
    case kRotate90: // a quarter turn clockwise as the user sees it
        cv::rotate(resized, dst, cv::ROTATE_90_CLOCKWISE);
        break;
    case kRotate180:
        cv::rotate(resized, dst, cv::ROTATE_180);
        break;
    case kRotate270:
        cv::rotate(resized, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    case kFlip:
        cv::flip(resized, dst, 0);
        break;
    case kMirror:
        cv::flip(resized, dst, 1);
        break;
    default:
        resized.copyTo(dst);
        break;
    }
    out->timing = frame.timing;
    out->sequence = frame.sequence;
    return out;
}

FramePtr visiblePart(const FramePtr& display, const PaneView& view, platform::CGPoint scroll)
{
    if (!display || view.displayMode == kDisplayFit)
        return display;
    const int D = display->height();
    const int cw = int(std::trunc(view.clip.width)), ch = int(std::trunc(view.clip.height));
    const cv::Rect wanted(int(std::floor(scroll.x)), int(std::floor(D - (scroll.y + ch))), cw, ch);
    const cv::Rect cut = wanted & cv::Rect(0, 0, display->width(), D);
    if (cut.area() <= 0)
        return nullptr;
    if (cut.width == display->width() && cut.height == D)
        return display;
    auto out = blank(cut.width, cut.height);
    wrap(*display)(cut).copyTo(wrap(*out));
    out->timing = display->timing;
    out->sequence = display->sequence;
    return out;
}

platform::CGRect composeBox(int pane, const ComposeGeometry& g)
{
    const platform::CGPoint base = composeBaseOffset(pane, g.mode, g.frames);
    return {{base.x + kPictureInset, base.y + kPictureInset}, g.clips[size_t(pane - 1)]};
}

namespace {

// Source-over of a BGRA layer with straight alpha onto the opaque canvas.
void layOver(cv::Mat& canvas, const Frame& layer)
{
    const int w = std::min(canvas.cols, layer.width()), h = std::min(canvas.rows, layer.height());
    for (int y = 0; y < h; ++y) {
        uint8_t* d = canvas.ptr<uint8_t>(y);
        const uint8_t* s = layer.row(y);
        for (int x = 0; x < w; ++x, d += 4, s += 4) {
            const unsigned a = s[3];
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t((s[c] * a + d[c] * (255 - a) + 127) / 255);
        }
    }
}

// Where a pane's picture lands on the canvas (top-left based) and whether it is scaled there.
struct Target {
    cv::Rect rect;
    bool fitted = false;
};

Target targetOf(const cv::Mat& canvas, const PanePlacement& p)
{
    const Frame& pic = *p.picture;
    double vw = pic.width(), vh = pic.height();
    const bool fitted = vw > p.box.size.width + 0.5 || vh > p.box.size.height + 0.5;
    if (fitted) {
        const double s = fitScale(p.box.size, vw, vh);
        vw = wholePixels(vw * s);
        vh = wholePixels(vh * s);
    }
    const double x = p.box.origin.x + (p.box.size.width - vw) / 2;
    const double y = p.box.origin.y + (p.box.size.height - vh) / 2;
    return {cv::Rect(int(std::lround(x)), int(std::lround(canvas.rows - (y + vh))), int(vw), int(vh)), fitted};
}

// Places one pane's picture centred in its box, fitted when it is larger.
void placePane(cv::Mat& canvas, const PanePlacement& p, const Target& t)
{
    const cv::Rect& target = t.rect;
    const cv::Rect inside = target & cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (inside.area() <= 0)
        return;
    cv::Mat src = wrap(*p.picture);
    if (!t.fitted) {
        const cv::Rect from(inside.x - target.x, inside.y - target.y, inside.width, inside.height);
        src(from).copyTo(canvas(inside));
    } else if (inside == target) {
        cv::resize(src, canvas(inside), inside.size(), 0, 0, cv::INTER_LINEAR); // straight into the canvas
    } else {
        cv::Mat scaled;
        cv::resize(src, scaled, target.size(), 0, 0, cv::INTER_LINEAR);
        scaled(cv::Rect(inside.x - target.x, inside.y - target.y, inside.width, inside.height)).copyTo(canvas(inside));
    }
}

// Paints opaque black where no picture goes: each row's gaps between the pictures' spans.
void fillUncovered(cv::Mat& canvas, const std::vector<cv::Rect>& covered)
{
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < canvas.rows; ++y) {
        spans.clear();
        for (const auto& r : covered)
            if (y >= r.y && y < r.y + r.height)
                spans.emplace_back(r.x, r.x + r.width);
        std::sort(spans.begin(), spans.end());
        auto* row = canvas.ptr<uint32_t>(y);
        int x = 0;
        auto black = [&](int from, int to) { std::fill(row + from, row + to, kOpaqueBlack); };
        for (const auto& [from, to] : spans) {
            if (from > x)
                black(x, from);
            x = std::max(x, to);
        }
        if (x < canvas.cols)
            black(x, canvas.cols);
    }
}

} // namespace

FramePtr composeSplitFrame(const ComposeGeometry& g, const std::array<PanePlacement, kMaxPanes>& panes,
                           const std::vector<FramePtr>& layers)
{
    if (g.canvasWidth <= 0 || g.canvasHeight <= 0)
        return nullptr;
    auto out = blank(g.canvasWidth, g.canvasHeight);
    cv::Mat canvas = wrap(*out);
    const int count = paneCount(g.mode);
    std::array<std::optional<Target>, kMaxPanes> targets;
    std::vector<cv::Rect> covered;
    for (int n = 1; n <= count; ++n)
        if (const auto& p = panes[size_t(n - 1)]; p.picture && !p.picture->empty()) {
            targets[size_t(n - 1)] = targetOf(canvas, p);
            covered.push_back(targets[size_t(n - 1)]->rect & cv::Rect(0, 0, canvas.cols, canvas.rows));
        }
    // The black canvas only where no picture covers it: each pixel is written once.
    fillUncovered(canvas, covered);
    for (int n = 1; n <= count; ++n)
        if (targets[size_t(n - 1)])
            placePane(canvas, panes[size_t(n - 1)], *targets[size_t(n - 1)]);
    for (const auto& layer : layers)
        if (layer)
            layOver(canvas, *layer);
    return out;
}

void cvDrawLine_8Connected(cv::Mat& image, cv::Point from, cv::Point to, const cv::Scalar& colour, int thickness)
{
    cv::line(image, from, to, colour, thickness, cv::LINE_8, 0);
}

void framePane(cv::Mat& image, const cv::Rect& pane, const cv::Scalar& colour)
{
    const int x0 = pane.x, y0 = pane.y, x1 = pane.x + pane.width - 1, y1 = pane.y + pane.height - 1;
    for (int k = 0; k < 2; ++k) {
        cvDrawLine_8Connected(image, {x0 + k, y0 + k}, {x1 - k, y0 + k}, colour, 1);
        cvDrawLine_8Connected(image, {x0 + k, y1 - k}, {x1 - k, y1 - k}, colour, 1);
        cvDrawLine_8Connected(image, {x0 + k, y0 + k}, {x0 + k, y1 - k}, colour, 1);
        cvDrawLine_8Connected(image, {x1 - k, y0 + k}, {x1 - k, y1 - k}, colour, 1);
    }
}

} // namespace splitscreen
