#include "drawing/OverlayLayers.h"

#include <gtest/gtest.h>

using namespace drawing;

namespace {

cv::Vec4b px(const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); }

std::vector<int> linesAlong(const cv::Mat& m, bool columns)
{
    std::vector<int> found;
    const int n = columns ? m.cols : m.rows;
    for (int i = 0; i < n; ++i) {
        // A line position is inked all along; sample the middle of the other axis.
        const cv::Vec4b v = columns ? px(m, i, m.rows / 2 + 1) : px(m, m.cols / 2 + 1, i);
        if (v[3] == 128)
            found.push_back(i);
    }
    return found;
}

} // namespace

TEST(OverlayLayers, BlackMaskCoversItsRectangleWithBothEndsIncluded)
{
    const cv::Mat m = maskLayer(1000, 600, {350, 150, 650, 450}, kCoverAlphaBlack);
    ASSERT_EQ(m.cols, 1000);
    ASSERT_EQ(m.rows, 600);
    EXPECT_EQ(px(m, 350, 150), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(px(m, 650, 450), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(px(m, 500, 300), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(px(m, 349, 300), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(px(m, 651, 300), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(px(m, 500, 451), cv::Vec4b(0, 0, 0, 0));
    cv::Mat alpha;
    cv::extractChannel(m, alpha, 3);
    EXPECT_EQ(cv::countNonZero(alpha), 301 * 301);
    const cv::Mat t = maskLayer(1000, 600, {350, 150, 650, 450}, kCoverAlphaSeeThrough);
    EXPECT_EQ(px(t, 500, 300), cv::Vec4b(0, 0, 0, 179));
}

TEST(OverlayLayers, SpotlightCoversAllButItsOpening)
{
    const cv::Mat c =
        spotlightLayer(1000, 600, {350, 150, 650, 450}, 500, 300, 150, 150, Opening::Ellipse, kCoverAlphaSeeThrough);
    EXPECT_EQ(px(c, 500, 300), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(px(c, 500 + 140, 300), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(px(c, 500 + 160, 300), cv::Vec4b(0, 0, 0, 179));
    EXPECT_EQ(px(c, 360, 160), cv::Vec4b(0, 0, 0, 179)); // the box's corner lies outside the circle
    EXPECT_EQ(px(c, 5, 5), cv::Vec4b(0, 0, 0, 179));
    const cv::Mat r =
        spotlightLayer(1000, 600, {350, 150, 650, 450}, 500, 300, 150, 150, Opening::Rectangle, kCoverAlphaBlack);
    EXPECT_EQ(px(r, 360, 160), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(px(r, 349, 160), cv::Vec4b(0, 0, 0, 255));
}

TEST(OverlayLayers, GridLinesLieWhereTheCellCountPutsThem)
{
    struct Case {
        int W, H;
        GridLines grid;
        std::vector<int> columns, rows;
    } cases[] = {
        {1000, 600, {GridLines::Cells, 3}, {333, 666, 999}, {200, 400}},
        {1000, 600, {GridLines::Cells, 4}, {250, 500, 750}, {150, 300, 450}},
        {1000, 601, {GridLines::Horizontal, 0}, {}, {300}},
        {1000, 600, {GridLines::Vertical, 0}, {500}, {}},
        {1000, 600, {GridLines::None, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        const cv::Mat g = gridLinesLayer(c.W, c.H, c.grid);
        EXPECT_EQ(linesAlong(g, true), c.columns) << c.grid.kind << " " << c.grid.cells;
        EXPECT_EQ(linesAlong(g, false), c.rows) << c.grid.kind << " " << c.grid.cells;
    }
    const cv::Mat g = gridLinesLayer(1000, 600, {GridLines::Cells, 3});
    EXPECT_EQ(px(g, 333, 10), cv::Vec4b(255, 255, 255, 128));
    EXPECT_EQ(px(g, 334, 10), cv::Vec4b(0, 0, 0, 0));
    EXPECT_TRUE(gridLinesLayer(0, 600, {GridLines::Cells, 3}).empty());
    EXPECT_TRUE(layerImage(gridLinesLayer(0, 0, {})).isNull());
}

TEST(OverlayLayers, TheLayerPictureKeepsStraightAlpha)
{
    const QImage image = layerImage(maskLayer(40, 30, {0, 0, 9, 9}, kCoverAlphaSeeThrough));
    ASSERT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 0, 179));
    EXPECT_EQ(image.pixelColor(20, 20).alpha(), 0);
}
