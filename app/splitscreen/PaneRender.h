// A pane's picture as the pane shows it, and the composition of all panes into one frame.
// Frames are BGRA, top row first; the pane geometry comes in points (origin bottom left) and is
// turned into pixel rows here only, where the pixels are written.
#pragma once

#include <opencv2/core.hpp>

#include "preview/Frame.h"
#include "splitscreen/SplitLayout.h"

#include <array>
#include <vector>

namespace splitscreen {

// RotateIndex of a pane (nSSRotate1..4).
enum RotateIndex : int64_t { kRotateNone = 0, kRotate90 = 1, kRotate180 = 2, kRotate270 = 3, kFlip = 4, kMirror = 5 };
// Display mode of a pane (nPreviewStatus1..4).
enum DisplayMode : int64_t { kDisplayFit = 0, kDisplayOneToOne = 1 };
// Software zoom in tenths (lSSZoom1..4): 10 is 1x, 30 is 3x.
inline constexpr int64_t kZoomTenthsMin = 10, kZoomTenthsMax = 30;

struct PaneView {
    int64_t zoomTenths = kZoomTenthsMin;
    int64_t rotate = kRotateNone;
    int64_t displayMode = kDisplayFit;
    platform::CGSize clip; // the pane's visible area
};

// The pane's display picture: zoom (centre cut of the frame's own size), rotation or flip, then
// fit into the clip area or one-to-one. Null for an empty frame.
preview::FramePtr renderPaneDisplay(const preview::Frame& frame, const PaneView& view);
// The part of a display picture the pane shows: all of it when fitted; in one-to-one view the
// clip-sized rectangle at the scroll position (lower-left based), clipped to the picture.
preview::FramePtr visiblePart(const preview::FramePtr& display, const PaneView& view, platform::CGPoint scroll);

// One pane's contribution to the composed frame: the visible part and the clip-sized box (lower-
// left corner and size, in canvas points) it is centred in.
struct PanePlacement {
    preview::FramePtr picture;
    platform::CGRect box;
};
// The geometry of a composition: the canvas (the panes' area) and each shown pane's frame size
// and clip size.
struct ComposeGeometry {
    int64_t mode = kInitialSplitMode;
    int canvasWidth = 0, canvasHeight = 0;
    std::array<platform::CGSize, kMaxPanes> frames{};
    std::array<platform::CGSize, kMaxPanes> clips{};
};
// The clip box of pane n in the composition (its lower-left corner 2 points inside the pane).
platform::CGRect composeBox(int pane, const ComposeGeometry& g);

// Lays the panes on a black canvas and the overlay layers (BGRA with straight alpha, laid at the
// canvas origin) over them. A picture of the box's size is centred in it as it is; a picture of
// another size (a pane not yet re-rendered after a resize) is fitted into the box in the same
// pass. Parts outside the canvas are cut off.
preview::FramePtr composeSplitFrame(const ComposeGeometry& g, const std::array<PanePlacement, kMaxPanes>& panes,
                                    const std::vector<preview::FramePtr>& layers = {});

// One hard-edged line of a pane's frame: 8-connected, no anti-aliasing, whole pixels, both ends
// drawn; OpenCV clips it to the picture.
void cvDrawLine_8Connected(cv::Mat& image, cv::Point from, cv::Point to, const cv::Scalar& colour, int thickness);
// Frames a pane's rectangle (top-left pixels) with two adjacent 1-pixel lines on each side.
void framePane(cv::Mat& image, const cv::Rect& pane, const cv::Scalar& colour);

} // namespace splitscreen
