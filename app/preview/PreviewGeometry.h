// The geometry of the preview: zoom crop, rotation, picture-in-picture placement, window scale
// and placement, recording sizes and document-crop mapping. Every value is in the picture's
// own coordinates (points, origin at the bottom left, y up); conversion to rows happens once,
// where pixels are drawn (PictureRenderer).
#pragma once

#include "core/StateCodes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace preview {

struct SizeI {
    int width = 0;
    int height = 0;
    bool operator==(const SizeI&) const = default;
};

struct RectI {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectI&) const = default;
};

struct PointD {
    double x = 0, y = 0;
    bool operator==(const PointD&) const = default;
};

struct RectD {
    double x = 0, y = 0, width = 0, height = 0;
};

// Rotation index of the preview (core/StateCodes.h).
using ::RotateIndex;
using ::kFlipH;
using ::kFlipV;
using ::kRotate180;
using ::kRotateCCW;
using ::kRotateCW;
using ::kRotateNone;

// Zoom keeps the frame's size and shows its centre enlarged: the crop of the zoomed picture.
RectI zoomCropRect(int frameW, int frameH, float zoom);

// Size after rotation: the quarter turns swap width and height.
SizeI rotatedSize(int w, int h, int64_t rotateIndex);

// The affine map of a rotation index (with the move back into the positive quadrant) from
// the cropped picture (w x h) to the rotated one, y up: x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    PointD apply(PointD p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
};
Affine rotationTransform(int w, int h, int64_t rotateIndex);

// Corner of the merged picture-in-picture (the PIP Merge Position setting); anything else is the
// lower left. Flush in the corner.
enum PipMergePosition : int { kMergeLowerLeft = 1, kMergeUpperLeft = 2, kMergeUpperRight = 3, kMergeLowerRight = 4 };
PointD pipMergeOffset(int mainW, int mainH, int pipW, int pipH, int position);

// Scale of the merged picture-in-picture: about a quarter of the main format's height, with
// the PIP camera's aspect. 0 for an empty PIP frame.
constexpr int kPipMergeHeightDivisor = 4;
float pipMergeScale(int mainFormatHeight, int pipW, int pipH);

// The PIP view over the preview area (points, area origin at its lower left): moved back inside
// the area when it lies partly outside, its size kept. A view larger than the area keeps its
// lower left corner inside.
RectD pipViewFrame(RectD frame, int areaW, int areaH);

// The PIP camera button rides kPipButtonInset points in from the PIP view's left and top edges.
constexpr double kPipButtonInset = 20;
PointD pipDeviceButtonOrigin(RectD pipFrame, double buttonH);

// Window scale. Fit (kPreviewFit) fits the picture into the preview area; any other status is
// one-to-one. An empty picture or a preview area not laid out yet (0) gives one-to-one.
float windowScale(int64_t previewStatus, int areaW, int areaH, int pictureW, int pictureH);

// Where the scaled picture lies in the preview area: centred, never at negative offsets.
RectD displayPlacement(int areaW, int areaH, double dispW, double dispH);

// One-to-one scroll point that opens a picture larger than the area at its centre.
PointD centreScrollPoint(int64_t previewStatus, double imageW, double imageH, int areaW, int areaH);

// Clip-view origin that keeps a document smaller than the clip view in its middle.
PointD clipViewOrigin(double docW, double docH, double clipW, double clipH);

// Zoom buttons: steps of kZoomValueStep kept within kZoomValueMin .. kZoomValueMax (in 32-bit
// floating point).
float zoomStep(float zoom, bool in);

// Ring of recent pictures: indexes run 1 .. kRingSize, then 1 again.
constexpr int64_t kRingSize = 15;
inline int64_t nextRingIndex(int64_t index) { return index + 1 > kRingSize ? 1 : index + 1; }

// Recording sizes. USB: the 18 landscape sizes and their upright twins; Wi-Fi: the same without
// 800 x 600 and 1920 x 1440. The quarter turns swap the format's size (USB only with software
// rotation). nullopt: the frame is not recorded.
enum class RecordPixelFormat { BGRA, RGBA };
struct RecordSize {
    SizeI size;
    RecordPixelFormat format;
};
std::optional<RecordSize> usbRecordingSize(int formatW, int formatH, bool softwareRotation, int64_t rotateIndex);
std::optional<RecordSize> wifiRecordingSize(int formatW, int formatH, int64_t rotateIndex);

// Document rectangle tracking: a corner normalised to 0..1 of the displayed picture placed
// into preview-area coordinates.
PointD mapNormalisedCorner(PointD corner, int dispW, int dispH, int originX, int originY);

// Manual crop corners follow a switch between Fit and one-to-one. A zero Fit scale
// leaves the corners where they are.
PointD convertManualCorner(PointD p, int64_t nowStatus, float fitScale, int diffX, int diffY);

} // namespace preview
