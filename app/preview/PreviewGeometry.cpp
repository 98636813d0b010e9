#include "preview/PreviewGeometry.h"

#include <algorithm>
#include <cmath>

namespace preview {

RectI zoomCropRect(int frameW, int frameH, float zoom)
{
    const float zw = float(frameW) * zoom;
    const float zh = float(frameH) * zoom;
    // Truncate first, then halve with integer division (towards zero).
    const int x = int(zw - float(frameW)) / 2;
    const int y = int(zh - float(frameH)) / 2;
    return {x, y, frameW, frameH};
}

SizeI rotatedSize(int w, int h, int64_t rotateIndex)
{
    if (rotateIndex == kRotateCW || rotateIndex == kRotateCCW)
        return {h, w};
    return {w, h};
}

Affine rotationTransform(int w, int h, int64_t rotateIndex)
{
    const double W = w, H = h;
    switch (rotateIndex) {
    case kRotateCW: // rotation by 3pi/2, moved by (0, W)
        return {0, 1, 0, -1, 0, W};
    case kRotate180: // rotation by pi, moved by (W, H)
        return {-1, 0, W, 0, -1, H};
    case kRotateCCW: // rotation by pi/2, moved by (H, 0)
        return {0, -1, H, 1, 0, 0};
    case kFlipV: // scale (1, -1), moved by (0, H)
        return {1, 0, 0, 0, -1, H};
    case kFlipH: // scale (-1, 1), moved by (W, 0)
        return {-1, 0, W, 0, 1, 0};
    default:
        return {};
    }
}

PointD pipMergeOffset(int mainW, int mainH, int pipW, int pipH, int position)
{
    switch (position) {
    case kMergeUpperLeft:
        return {0, double(mainH - pipH)};
    case kMergeUpperRight:
        return {double(mainW - pipW), double(mainH - pipH)};
    case kMergeLowerRight:
        return {double(mainW - pipW), 0};
    default: // kMergeLowerLeft

        return {0, 0};
    }
}

float pipMergeScale(int mainFormatHeight, int pipW, int pipH)
{
    if (pipW <= 0 || pipH <= 0)
        return 0.f;
    const int t = mainFormatHeight / kPipMergeHeightDivisor;
    const int u = int(int64_t(t) * pipW / pipH);
    return std::min(float(u) / float(pipW), float(t) / float(pipH));
}

float windowScale(int64_t previewStatus, int areaW, int areaH, int pictureW, int pictureH)
{
    if (previewStatus != kPreviewFit)
        return 1.f;
    if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0)
        return 1.f; // nothing to fit, or no area yet: show the picture as it is
    return std::min(float(areaW) / float(pictureW), float(areaH) / float(pictureH));
}

RectD displayPlacement(int areaW, int areaH, double dispW, double dispH)
{
    const float dx = areaW >= dispW ? float(areaW - dispW) * 0.5f : 0.f;
    const float dy = areaH >= dispH ? float(areaH - dispH) * 0.5f : 0.f;
    return {dx, dy, dispW, dispH};
}

RectD pipViewFrame(RectD f, int areaW, int areaH)
{
    if (f.x < 0)
        f.x = 0;
    if (f.y < 0)
        f.y = 0;
    if (f.x + f.width > areaW)
        f.x = areaW - f.width;
    if (f.y + f.height > areaH)
        f.y = areaH - f.height;
    // An area smaller than the view: the view's corner stays in the area rather than above it.
    if (f.x < 0)
        f.x = 0;
    if (f.y < 0)
        f.y = 0;
    return f;
}

PointD pipDeviceButtonOrigin(RectD pipFrame, double buttonH)
{
    return {pipFrame.x + kPipButtonInset, pipFrame.y + pipFrame.height - kPipButtonInset - buttonH};
}

PointD centreScrollPoint(int64_t previewStatus, double imageW, double imageH, int areaW, int areaH)
{
    if (previewStatus == kPreviewFit)
        return {0, 0};
    return {imageW >= areaW ? (imageW - areaW) * 0.5 : 0.0, imageH >= areaH ? (imageH - areaH) * 0.5 : 0.0};
}

PointD clipViewOrigin(double docW, double docH, double clipW, double clipH)
{
    return {docW < clipW ? (clipW - docW) * 0.5 : 0.0, docH < clipH ? (docH - clipH) * 0.5 : 0.0};
}

float zoomStep(float zoom, bool in)
{
    float z = in ? zoom + kZoomValueStep : zoom - kZoomValueStep;
    if (z > kZoomValueMax)
        z = kZoomValueMax;
    if (z < kZoomValueMin)
        z = kZoomValueMin;
    return z;
}

namespace {

struct Landscape {
    int w, h;
    bool wifi;
};
// The 4160 x 3120 buffers are RGBA, all others BGRA.
constexpr std::array kRecordingSizes = {
    Landscape{640, 360, true},    Landscape{640, 480, true},    Landscape{800, 600, false},
    Landscape{960, 540, true},    Landscape{1024, 768, true},   Landscape{1280, 720, true},
    Landscape{1600, 1200, true},  Landscape{1920, 1080, true},  Landscape{1920, 1440, false},
    Landscape{2048, 1536, true},  Landscape{2560, 1440, true},  Landscape{2560, 1944, true},
    Landscape{2592, 1944, true},  Landscape{3264, 2448, true},  Landscape{3840, 2160, true},
    Landscape{3840, 2880, true},  Landscape{4160, 3120, true},  Landscape{4192, 3104, true},
};
static_assert(kRecordingSizes.size() == 18);

std::optional<RecordSize> lookup(int w, int h, bool wifi)
{
    for (const auto& s : kRecordingSizes) {
        if (wifi && !s.wifi)
            continue;
        const bool landscape = s.w == w && s.h == h;
        const bool upright = s.h == w && s.w == h;
        if (landscape || upright) {
            const auto fmt = s.w == 4160 ? RecordPixelFormat::RGBA : RecordPixelFormat::BGRA;
            return RecordSize{{w, h}, fmt};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<RecordSize> usbRecordingSize(int formatW, int formatH, bool softwareRotation, int64_t rotateIndex)
{
    const bool swap = softwareRotation && (rotateIndex == kRotateCW || rotateIndex == kRotateCCW);
    return swap ? lookup(formatH, formatW, false) : lookup(formatW, formatH, false);
}

std::optional<RecordSize> wifiRecordingSize(int formatW, int formatH, int64_t rotateIndex)
{
    const bool swap = rotateIndex == kRotateCW || rotateIndex == kRotateCCW;
    return swap ? lookup(formatH, formatW, true) : lookup(formatW, formatH, true);
}

PointD mapNormalisedCorner(PointD corner, int dispW, int dispH, int originX, int originY)
{
    return {corner.x * dispW + originX, corner.y * dispH + originY};
}

PointD convertManualCorner(PointD p, int64_t nowStatus, float fitScale, int diffX, int diffY)
{
    const double f = fitScale;
    if (nowStatus == kPreviewFit)
        return {p.x * f + diffX, p.y * f + diffY};
    if (nowStatus == kPreviewOneToOne && f != 0.0)
        return {(p.x - diffX) / f, (p.y - diffY) / f};
    return p;
}

} // namespace preview
