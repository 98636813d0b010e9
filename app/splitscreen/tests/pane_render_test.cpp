// A pane's picture (zoom, turn, fit or one-to-one) and the composition of the panes and the
// overlay layers, read back by pixel.
#include "splitscreen/PaneRender.h"

#include <gtest/gtest.h>

using namespace splitscreen;
using preview::Frame;
using preview::FramePtr;

namespace {

// A frame of four coloured quadrants (BGRA): top-left red, top-right green, bottom-left blue,
// bottom-right white.
FramePtr quadrants(int w, int h)
{
    auto f = std::make_shared<Frame>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->row(y) + 4 * x;
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const uint8_t b = (!right && bottom) || (right && bottom) ? 255 : 0;
            const uint8_t g = (right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t r = (!right && !bottom) || (right && bottom) ? 255 : 0;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return f;
}

uint32_t bgr(const Frame& f, int x, int y)
{
    const uint8_t* p = f.row(y) + 4 * x;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

constexpr uint32_t kRed = 0x0000ff, kGreen = 0x00ff00, kBlue = 0xff0000, kWhite = 0xffffff, kBlack = 0;

FramePtr solid(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
{
    auto f = std::make_shared<Frame>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->row(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = a;
        }
    return f;
}

} // namespace

TEST(PaneRender, TurnsAndFlipsMoveTheQuadrants)
{
    struct Case {
        int64_t rotate;
        int width, height;                     // of the result
        uint32_t topLeft, topRight, bottomLeft; // quadrant colours after the turn
    };
    const std::vector<Case> cases = {
        {kRotateNone, 160, 90, kRed, kGreen, kBlue},
        {kRotate90, 90, 160, kBlue, kRed, kWhite},     // clockwise as the user sees it
        {kRotate180, 160, 90, kWhite, kBlue, kGreen},
        {kRotate270, 90, 160, kGreen, kWhite, kRed},
        {kFlip, 160, 90, kBlue, kWhite, kRed},
        {kMirror, 160, 90, kGreen, kRed, kWhite},
    };
    const FramePtr frame = quadrants(160, 90);
    for (const auto& c : cases) {
        PaneView v;
        v.rotate = c.rotate;
        v.displayMode = kDisplayOneToOne;
        FramePtr out = renderPaneDisplay(*frame, v);
        ASSERT_TRUE(out);
        SCOPED_TRACE("rotate " + std::to_string(c.rotate));
        EXPECT_EQ(out->width(), c.width);
        EXPECT_EQ(out->height(), c.height);
        EXPECT_EQ(bgr(*out, 2, 2), c.topLeft);
        EXPECT_EQ(bgr(*out, out->width() - 3, 2), c.topRight);
        EXPECT_EQ(bgr(*out, 2, out->height() - 3), c.bottomLeft);
    }
}

TEST(PaneRender, FitZoomAndOneToOneCut)
{
    const FramePtr frame = quadrants(1920, 1080);
    PaneView v;
    v.clip = {640, 360};
    FramePtr fit = renderPaneDisplay(*frame, v);
    EXPECT_EQ(fit->width(), 640);
    EXPECT_EQ(fit->height(), 360);
    // Zoom 2x: the centre half of the frame fills the picture; the corners are still the
    // quadrants' colours, at the picture's size.
    v.zoomTenths = 20;
    FramePtr zoomed = renderPaneDisplay(*frame, v);
    EXPECT_EQ(zoomed->width(), 640);
    EXPECT_EQ(bgr(*zoomed, 5, 5), kRed);
    EXPECT_EQ(bgr(*zoomed, 634, 354), kWhite);
    // One-to-one: the clip-sized part at the scroll point, counted from the lower left.
    v.zoomTenths = 10;
    v.displayMode = kDisplayOneToOne;
    FramePtr full = renderPaneDisplay(*frame, v);
    EXPECT_EQ(full->width(), 1920);
    FramePtr part = visiblePart(full, v, {940, 50});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width(), 640);
    EXPECT_EQ(part->height(), 360);
    // Rows 670..1029 from the top, columns 940..1579: left of the middle is blue, right white.
    EXPECT_EQ(bgr(*part, 0, 359), kBlue);
    EXPECT_EQ(bgr(*part, 639, 359), kWhite);
    // A scroll point past the edge is clipped to the picture.
    EXPECT_EQ(visiblePart(full, v, {1600, 0})->width(), 320);
}

TEST(PaneRender, ComposesPanesAtTheirPlacesWithLayersOver)
{
    ComposeGeometry g;
    g.mode = kSplitFourGrid;
    g.canvasWidth = 400;
    g.canvasHeight = 200;
    g.frames.fill({200, 100});
    g.clips.fill({196, 96});
    std::array<PanePlacement, kMaxPanes> panes;
    const std::array<FramePtr, 4> colours = {solid(196, 96, 0, 0, 255), solid(196, 96, 0, 255, 0),
                                             solid(196, 96, 255, 0, 0), solid(1920, 1080, 255, 255, 255)};
    for (int n = 1; n <= 4; ++n)
        panes[size_t(n - 1)] = {colours[size_t(n - 1)], composeBox(n, g)};
    // A half-transparent black layer over the bottom-right quarter of the canvas.
    auto layer = std::make_shared<Frame>(400, 200);
    for (int y = 100; y < 200; ++y)
        for (int x = 300; x < 400; ++x)
            layer->row(y)[4 * x + 3] = 128;
    FramePtr out = composeSplitFrame(g, panes, {layer});
    ASSERT_TRUE(out);
    EXPECT_EQ(bgr(*out, 100, 50), kRed);    // pane 1 top left
    EXPECT_EQ(bgr(*out, 300, 50), kGreen);  // pane 2 top right
    EXPECT_EQ(bgr(*out, 100, 150), kBlue);  // pane 3 bottom left
    EXPECT_EQ(bgr(*out, 250, 150), kWhite); // pane 4, a big frame fitted into its box
    EXPECT_EQ(bgr(*out, 350, 150), 0x7f7f7fu);
    // The 2-point gap at each pane's lower-left is the black canvas.
    EXPECT_EQ(bgr(*out, 0, 99), kBlack);
    EXPECT_EQ(bgr(*out, 1, 199), kBlack);
    // An empty pane leaves the canvas black there.
    panes[1].picture = nullptr;
    out = composeSplitFrame(g, panes);
    EXPECT_EQ(bgr(*out, 300, 50), kBlack);
}

// Pane frames are hard-edged: exactly the pixels of the segment, no blending, clipped.
TEST(PaneBorder, LinesAreEightConnectedWholePixelsAndClipped)
{
    cv::Mat m(20, 30, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    splitscreen::cvDrawLine_8Connected(m, {10, 5}, {20, 5}, cv::Scalar(1, 2, 3, 255), 1);
    int set = 0;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            if (m.at<cv::Vec4b>(y, x)[3]) {
                ++set;
                EXPECT_EQ(y, 5);
                EXPECT_EQ(m.at<cv::Vec4b>(y, x), cv::Vec4b(1, 2, 3, 255));
            }
    EXPECT_EQ(set, 11);
    splitscreen::cvDrawLine_8Connected(m, {25, 10}, {40, 10}, cv::Scalar(9, 9, 9, 255), 1); // partly outside
    EXPECT_EQ(m.at<cv::Vec4b>(10, 29)[0], 9);
    splitscreen::cvDrawLine_8Connected(m, {3, 3}, {3, 3}, cv::Scalar(7, 7, 7, 255), 1);
    EXPECT_EQ(m.at<cv::Vec4b>(3, 3)[0], 7);
    // A frame: two lines deep on each side, the inside untouched.
    cv::Mat f(10, 10, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    splitscreen::framePane(f, cv::Rect(0, 0, 10, 10), cv::Scalar(5, 5, 5, 255));
    EXPECT_EQ(f.at<cv::Vec4b>(1, 5)[0], 5);
    EXPECT_EQ(f.at<cv::Vec4b>(8, 5)[0], 5);
    EXPECT_EQ(f.at<cv::Vec4b>(5, 9)[0], 5);
    EXPECT_EQ(f.at<cv::Vec4b>(2, 5)[0], 0);
    EXPECT_EQ(f.at<cv::Vec4b>(5, 5)[0], 0);
}
