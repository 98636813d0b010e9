// Geometry of the Split Screen panes: the six arrangements of two to four panes, the order the
// layout button steps through them, where each pane's picture lands in the composed frame and
// in the snapshot. Plain functions of the window size; everything is in points with the origin
// at the bottom left (y up), except the snapshot rectangle, which is counted from the top row
// of the canvas as the picture matrix is.
#pragma once

#include "platform/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>

namespace splitscreen {

// nSplitMode: the high hexadecimal digit is the pane count, the low digit picks the variant.
enum SplitMode : int64_t {
    kSplitTwoSideBySide = 32,
    kSplitTwoStacked = 33,
    kSplitThreeSideBySide = 48,
    kSplitThreeLeftAndStack = 49,
    kSplitFourGrid = 64,
    kSplitFourWideTop = 65,
};
inline constexpr std::array kSplitModes = {kSplitTwoSideBySide, kSplitTwoStacked, kSplitThreeSideBySide,
                                           kSplitThreeLeftAndStack, kSplitFourGrid, kSplitFourWideTop};
inline constexpr int64_t kInitialSplitMode = kSplitTwoSideBySide;
inline constexpr int kMaxPanes = 4;

// The band at the top of the view that panes never cover (the mode bar).
inline constexpr double kTopBand = 36;
// Distance of a pane's menu button from the pane's top-left corner.
inline constexpr double kMenuButtonInset = 20;
// A pane's picture is centred in a clip-sized box this far in from the pane's lower-left corner.
inline constexpr double kPictureInset = 2;

bool isKnownSplitMode(int64_t mode);
// 2, 3 or 4 for the six arrangements, 0 for any other value.
int paneCount(int64_t mode);
// Whether pane n (1..4) is shown by the arrangement (pane n exists from 16 * n on).
bool paneShown(int pane, int64_t mode);
// The layout button's step: 32, 33, 48, 49, 64, 65, then 32 again; unknown values go to 32.
int64_t nextSplitMode(int64_t mode);

using PaneFrames = std::array<std::optional<platform::CGRect>, kMaxPanes>;
// Frames of the shown panes in a view of the given size; unknown arrangements give none.
PaneFrames paneFrames(int64_t mode, double viewWidth, double viewHeight);
// Origin of a spinner centred in a pane (pane coordinates, not rounded).
platform::CGPoint centredOrigin(platform::CGSize pane, platform::CGSize item);
// Whether pane n's left edge is the window's left edge in the arrangement.
bool paneAtLeftEdge(int pane, int64_t mode);

// Where pane n's picture goes in the composed frame: its base offset (lower-left based) from the
// widths and heights of the panes' frames.
platform::CGPoint composeBaseOffset(int pane, int64_t mode, const std::array<platform::CGSize, kMaxPanes>& frames);
// The lower-left corner of a visible part of the given size, centred in the pane's clip box
// 2 points in from the pane's base offset. Double precision, no rounding.
platform::CGPoint composePlacement(int pane, int64_t mode, const std::array<platform::CGSize, kMaxPanes>& frames,
                                   platform::CGSize clip, platform::CGSize visible);

// The snapshot canvas's rectangle of pane n (x, y from the top-left, in whole pixels) for a pane
// picture of cols x rows: centred in the clip box with the odd point to the right and bottom.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};
PixelRect snapshotPaneRect(int pane, int64_t mode, const std::array<platform::CGSize, kMaxPanes>& frames,
                           platform::CGSize clip, int cols, int rows);

} // namespace splitscreen
