#include "splitscreen/SplitLayout.h"

#include <algorithm>
#include <cmath>

namespace splitscreen {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

bool isKnownSplitMode(int64_t mode)
{
    return std::find(kSplitModes.begin(), kSplitModes.end(), mode) != kSplitModes.end();
}

int paneCount(int64_t mode)
{
    return isKnownSplitMode(mode) ? int(mode >> 4) : 0;
}

bool paneShown(int pane, int64_t mode)
{
    return pane >= 1 && pane <= paneCount(mode);
}

int64_t nextSplitMode(int64_t mode)
{
    const auto at = std::find(kSplitModes.begin(), kSplitModes.end(), mode);
    if (at == kSplitModes.end() || at + 1 == kSplitModes.end())
        return kSplitModes.front();
    return *(at + 1);
}

PaneFrames paneFrames(int64_t mode, double W, double viewHeight)
{
    const double A = viewHeight - kTopBand;
    const long w = long(std::trunc(W));
    const long a = long(std::trunc(A));
    // Halves give the odd point to the first pane; thirds give the spare points from the left.
    const double left = double(w / 2 + w % 2), right = double(w / 2);
    const double top = double(a / 2 + a % 2), bottom = double(a / 2);
    const long q = w / 3, r = w % 3;
    const double t1 = double(q + (r >= 1)), t2 = double(q + (r >= 2)), t3 = double(q);
    auto rect = [](double x, double y, double width, double height) {
        return std::optional<CGRect>(CGRect{{x, y}, {width, height}});
    };
    PaneFrames f;
    switch (mode) {
    case kSplitTwoSideBySide:
        f = {rect(0, 0, left, A), rect(left, 0, right, A)};
        break;
    case kSplitTwoStacked:
        f = {rect(0, bottom, W, top), rect(0, 0, W, bottom)};
        break;
    case kSplitThreeSideBySide:
        f = {rect(0, 0, t1, A), rect(t1, 0, t2, A), rect(t1 + t2, 0, t3, A)};
        break;
    case kSplitThreeLeftAndStack:
        f = {rect(0, 0, left, double(a)), rect(left, bottom, right, top), rect(left, 0, right, bottom)};
        break;
    case kSplitFourGrid:
        f = {rect(0, bottom, left, top), rect(left, bottom, right, top), rect(0, 0, left, bottom),
             rect(left, 0, right, bottom)};
        break;
    case kSplitFourWideTop:
        f = {rect(0, bottom, double(w), top), rect(0, 0, t1, bottom), rect(t1, 0, t2, bottom),
             rect(t1 + t2, 0, t3, bottom)};
        break;
    default:
        break;
    }
    return f;
}

CGPoint centredOrigin(CGSize pane, CGSize item)
{
    return {(pane.width - item.width) * 0.5, (pane.height - item.height) * 0.5};
}

bool paneAtLeftEdge(int pane, int64_t mode)
{
    switch (mode) {
    case kSplitTwoSideBySide:
    case kSplitThreeSideBySide:
    case kSplitThreeLeftAndStack:
        return pane == 1;
    case kSplitTwoStacked:
    case kSplitFourWideTop:
        return pane == 1 || pane == 2;
    case kSplitFourGrid:
        return pane == 1 || pane == 3;
    default:
        return false;
    }
}

CGPoint composeBaseOffset(int pane, int64_t mode, const std::array<CGSize, kMaxPanes>& f)
{
    auto W = [&](int n) { return f[size_t(n - 1)].width; };
    auto H = [&](int n) { return f[size_t(n - 1)].height; };
    struct Offsets {
        CGPoint p[kMaxPanes];
    };
    Offsets o{};
    switch (mode) {
    case kSplitTwoSideBySide:
        o = {{{0, 0}, {W(1), 0}}};
        break;
    case kSplitTwoStacked:
        o = {{{0, H(2)}, {0, 0}}};
        break;
    case kSplitThreeSideBySide:
        o = {{{0, 0}, {W(1), 0}, {W(1) + W(2), 0}}};
        break;
    case kSplitThreeLeftAndStack:
        o = {{{0, 0}, {W(1), H(3)}, {W(1), 0}}};
        break;
    case kSplitFourGrid:
        o = {{{0, H(3)}, {W(1), H(4)}, {0, 0}, {W(3), 0}}};
        break;
    case kSplitFourWideTop:
        o = {{{0, H(2)}, {0, 0}, {W(2), 0}, {W(2) + W(3), 0}}};
        break;
    default:
        break;
    }
    return (pane >= 1 && pane <= kMaxPanes) ? o.p[pane - 1] : CGPoint{};
}

CGPoint composePlacement(int pane, int64_t mode, const std::array<CGSize, kMaxPanes>& frames, CGSize clip,
                         CGSize visible)
{
    const CGPoint base = composeBaseOffset(pane, mode, frames);
    return {base.x + (clip.width - visible.width) / 2 + kPictureInset,
            base.y + (clip.height - visible.height) / 2 + kPictureInset};
}

PixelRect snapshotPaneRect(int pane, int64_t mode, const std::array<CGSize, kMaxPanes>& f, CGSize clip, int cols,
                           int rows)
{
    auto W = [&](int n) { return f[size_t(n - 1)].width; };
    auto H = [&](int n) { return f[size_t(n - 1)].height; };
    // Frame offsets counted from the canvas's top-left corner.
    CGPoint o[kMaxPanes] = {};
    switch (mode) {
    case kSplitTwoSideBySide:
        o[1] = {W(1), 0};
        break;
    case kSplitTwoStacked:
        o[1] = {0, H(1)};
        break;
    case kSplitThreeSideBySide:
        o[1] = {W(1), 0};
        o[2] = {W(1) + W(2), 0};
        break;
    case kSplitThreeLeftAndStack:
        o[1] = {W(1), 0};
        o[2] = {W(1), H(2)};
        break;
    case kSplitFourGrid:
        o[1] = {W(1), 0};
        o[2] = {0, H(1)};
        o[3] = {W(3), H(2)};
        break;
    case kSplitFourWideTop:
        o[1] = {0, H(1)};
        o[2] = {W(2), H(1)};
        o[3] = {W(2) + W(3), H(1)};
        break;
    default:
        break;
    }
    const CGPoint base = (pane >= 1 && pane <= kMaxPanes) ? o[pane - 1] : CGPoint{};
    const int clipW = int(std::trunc(clip.width)), clipH = int(std::trunc(clip.height));
    const int dx = int(kPictureInset) + (clipW - cols) / 2;
    const int dy = int(kPictureInset) + (clipH - rows) / 2;
    return {int(std::trunc(base.x + dx)), int(std::trunc(base.y + dy)), cols, rows};
}

} // namespace splitscreen
