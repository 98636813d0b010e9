#include "preview/PreviewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace preview;

TEST(PreviewGeometry, ZoomCrop)
{
    struct Case {
        int w, h;
        float zoom;
        RectI crop;
    } cases[] = {
        {1920, 1080, 1.0f, {0, 0, 1920, 1080}},
        {1920, 1080, 2.0f, {960, 540, 1920, 1080}},
        {1920, 1080, 1.5f, {480, 270, 1920, 1080}},
        {1280, 720, 3.0f, {1280, 720, 1280, 720}},
        {101, 51, 1.1f, {5, 2, 101, 51}}, // 10.1 -> 10 -> 5; 5.1 -> 5 -> 2 (truncation, then halving)
        {0, 0, 2.0f, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoomCropRect(c.w, c.h, c.zoom), c.crop) << c.w << "x" << c.h << " zoom " << c.zoom;
}

TEST(PreviewGeometry, RotationMapsCornersIntoThePositiveQuadrant)
{
    // Where the lower-left (0,0) and upper-left (0,H) corners of a W x H picture go (y up).
    struct Case {
        int64_t index;
        SizeI size;
        PointD lowerLeft, upperLeft;
    } cases[] = {
        {0, {1920, 1080}, {0, 0}, {0, 1080}},
        {1, {1080, 1920}, {0, 1920}, {1080, 1920}},   // clockwise: upper left goes to upper right
        {2, {1920, 1080}, {1920, 1080}, {1920, 0}},
        {3, {1080, 1920}, {1080, 0}, {0, 0}},         // anticlockwise: upper left goes to lower left
        {4, {1920, 1080}, {0, 1080}, {0, 0}},         // upside-down mirror
        {5, {1920, 1080}, {1920, 0}, {1920, 1080}},   // left-right mirror
        {9, {1920, 1080}, {0, 0}, {0, 1080}},         // unknown index: none
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rotatedSize(1920, 1080, c.index), c.size) << c.index;
        const Affine m = rotationTransform(1920, 1080, c.index);
        EXPECT_EQ(m.apply({0, 0}), c.lowerLeft) << c.index;
        EXPECT_EQ(m.apply({0, 1080}), c.upperLeft) << c.index;
    }
}

TEST(PreviewGeometry, PipPlacement)
{
    struct Case {
        int mainFormatH, pipW, pipH;
        int mainW, mainH, position;
        SizeI pipSize;
        PointD at;
    } cases[] = {
        {1080, 1280, 720, 1920, 1080, 3, {480, 270}, {1440, 810}},
        {1080, 1280, 720, 1920, 1080, 1, {480, 270}, {0, 0}},
        {1080, 1280, 720, 1920, 1080, 2, {480, 270}, {0, 810}},
        {1080, 1280, 720, 1920, 1080, 4, {480, 270}, {1440, 0}},
        {1080, 1280, 720, 1920, 1080, 7, {480, 270}, {0, 0}},
        {720, 640, 480, 1280, 720, 3, {240, 180}, {1040, 540}},
    };
    for (const auto& c : cases) {
        const float s = pipMergeScale(c.mainFormatH, c.pipW, c.pipH);
        const SizeI size{int(std::lround(c.pipW * s)), int(std::lround(c.pipH * s))};
        EXPECT_EQ(size, c.pipSize);
        EXPECT_EQ(pipMergeOffset(c.mainW, c.mainH, size.width, size.height, c.position), c.at) << c.position;
    }
    EXPECT_EQ(pipMergeScale(1080, 0, 0), 0.f); // an empty PIP frame: no division by zero
}

TEST(PreviewGeometry, PipViewStaysInsideThePreviewArea)
{
    struct Case {
        const char* name;
        RectD frame;
        PointD origin;
    } cases[] = {
        {"inside", {100, 50, 320, 180}, {100, 50}},
        {"left of the area", {-40, 50, 320, 180}, {0, 50}},
        {"below the area", {100, -10, 320, 180}, {100, 0}},
        {"past the right edge", {1100, 50, 320, 180}, {960, 50}},
        {"past the top edge", {100, 600, 320, 180}, {100, 540}},
        {"past both far edges", {1200, 700, 320, 180}, {960, 540}},
        {"flush in the far corner", {960, 540, 320, 180}, {960, 540}},
        {"wider than the area", {10, 10, 1500, 180}, {0, 10}},
    };
    for (const auto& c : cases) {
        const RectD f = pipViewFrame(c.frame, 1280, 720);
        EXPECT_EQ((PointD{f.x, f.y}), c.origin) << c.name;
        EXPECT_EQ(f.width, c.frame.width) << c.name;
        EXPECT_EQ(f.height, c.frame.height) << c.name;
    }
    // The device button: 20 points in from the left edge and down from the top edge.
    EXPECT_EQ(pipDeviceButtonOrigin({960, 540, 320, 180}, 28), (PointD{980, 672}));
}

TEST(PreviewGeometry, FitScaleAndPlacement)
{
    struct Case {
        int64_t status;
        int areaW, areaH, picW, picH;
        float scale;
        RectD rect;
    } cases[] = {
        {0, 1280, 720, 1920, 1080, 1280.f / 1920.f, {0, 0, 1280, 720}},
        {0, 1400, 720, 1920, 1080, 720.f / 1080.f, {60, 0, 1280, 720}},
        {0, 1280, 1000, 1080, 1920, 1000.f / 1920.f, {358.75, 0, 562.5, 1000}},
        {1, 1280, 720, 1920, 1080, 1.f, {0, 0, 1920, 1080}},
        {1, 2000, 1200, 1920, 1080, 1.f, {40, 60, 1920, 1080}},
        {0, 0, 0, 1920, 1080, 1.f, {0, 0, 1920, 1080}}, // area not laid out yet
        {0, 1280, 720, 0, 0, 1.f, {640, 360, 0, 0}},    // empty picture
    };
    for (const auto& c : cases) {
        const float s = windowScale(c.status, c.areaW, c.areaH, c.picW, c.picH);
        EXPECT_FLOAT_EQ(s, c.scale);
        const RectD r = displayPlacement(c.areaW, c.areaH, std::round(c.picW * s * 4) / 4, std::round(c.picH * s * 4) / 4);
        EXPECT_NEAR(r.x, c.rect.x, 0.5);
        EXPECT_NEAR(r.y, c.rect.y, 0.5);
        EXPECT_NEAR(r.width, c.rect.width, 0.5);
        EXPECT_NEAR(r.height, c.rect.height, 0.5);
    }
}

TEST(PreviewGeometry, CentringAndClipView)
{
    EXPECT_EQ(centreScrollPoint(0, 3840, 2160, 1280, 720), (PointD{0, 0}));
    EXPECT_EQ(centreScrollPoint(1, 3840, 2160, 1280, 720), (PointD{1280, 720}));
    EXPECT_EQ(centreScrollPoint(1, 640, 2160, 1280, 720), (PointD{0, 720}));
    EXPECT_EQ(clipViewOrigin(640, 360, 1280, 720), (PointD{320, -180}));
    EXPECT_EQ(clipViewOrigin(1920, 1080, 1280, 720), (PointD{0, 0}));
}

TEST(PreviewGeometry, ZoomSteps)
{
    struct Case {
        float from;
        bool in;
        float to;
    } cases[] = {{2.95f, true, 3.0f}, {3.0f, true, 3.0f}, {1.05f, false, 1.0f}, {1.0f, false, 1.0f}, {1.5f, true, 1.6f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(zoomStep(c.from, c.in), c.to) << c.from;
}

TEST(PreviewGeometry, RingIndexRunsOneToFifteen)
{
    int64_t idx = 0;
    for (int i = 0; i < 15; ++i)
        idx = nextRingIndex(idx);
    EXPECT_EQ(idx, 15);
    EXPECT_EQ(nextRingIndex(idx), 1);
}

TEST(PreviewGeometry, RecordingSizes)
{
    struct Case {
        bool wifi;
        int w, h;
        bool swRotate;
        int64_t rotate;
        std::optional<SizeI> size;
        RecordPixelFormat format = RecordPixelFormat::BGRA;
    } cases[] = {
        {false, 1920, 1080, true, 0, SizeI{1920, 1080}},
        {false, 1920, 1080, true, 1, SizeI{1080, 1920}},
        {false, 1920, 1080, true, 3, SizeI{1080, 1920}},
        {false, 1920, 1080, true, 2, SizeI{1920, 1080}},
        {false, 1920, 1080, true, 5, SizeI{1920, 1080}},
        {false, 1920, 1080, false, 1, SizeI{1920, 1080}},
        {false, 4160, 3120, true, 0, SizeI{4160, 3120}, RecordPixelFormat::RGBA},
        {false, 1280, 960, true, 0, std::nullopt},
        {false, 800, 600, true, 0, SizeI{800, 600}},
        {true, 800, 600, false, 0, std::nullopt},
        {true, 1920, 1440, false, 0, std::nullopt},
        {true, 1920, 1080, false, 3, SizeI{1080, 1920}},
        {true, 4192, 3104, false, 1, SizeI{3104, 4192}},
    };
    for (const auto& c : cases) {
        const auto r = c.wifi ? wifiRecordingSize(c.w, c.h, c.rotate) : usbRecordingSize(c.w, c.h, c.swRotate, c.rotate);
        ASSERT_EQ(r.has_value(), c.size.has_value()) << c.w << "x" << c.h;
        if (r) {
            EXPECT_EQ(r->size, *c.size);
            EXPECT_EQ(r->format, c.format);
        }
    }
}

TEST(PreviewGeometry, DocumentCornerMapping)
{
    const PointD corners[] = {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}};
    const PointD expected[] = {{380, 180}, {380, 540}, {1020, 540}, {1020, 180}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mapNormalisedCorner(corners[i], 1280, 720, 60, 0), expected[i]);

    struct Case {
        PointD from;
        int64_t now;
        float f;
        PointD to;
    } cases[] = {
        {{100, 50}, 0, 0.5f, {70, 35}},
        {{70, 35}, 1, 0.5f, {100, 50}},
        {{70, 35}, 2, 0.5f, {70, 35}},
        {{70, 35}, 1, 0.0f, {70, 35}}, // no Fit scale yet: no division by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertManualCorner(c.from, c.now, c.f, 20, 10), c.to);
}
