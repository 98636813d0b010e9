// Pane frames of the six arrangements, the layout button's cycle and the placement rules of the
// composed frame and of the snapshot, on the sizes where truncation and odd points matter.
#include "splitscreen/SplitLayout.h"

#include <gtest/gtest.h>

using namespace splitscreen;
using platform::CGRect;
using platform::CGSize;

namespace {

struct FrameCase {
    int64_t mode;
    double width, height;
    std::vector<CGRect> panes; // the shown panes, in order
};

std::string show(const CGRect& r)
{
    return std::string("(")
        .append(std::to_string(r.origin.x))
        .append(", ")
        .append(std::to_string(r.origin.y))
        .append(", ")
        .append(std::to_string(r.size.width))
        .append(", ")
        .append(std::to_string(r.size.height))
        .append(")");
}

} // namespace

TEST(SplitLayout, PaneFramesOfEveryArrangement)
{
    const std::vector<FrameCase> cases = {
        {32, 1001, 737, {{{0, 0}, {501, 701}}, {{501, 0}, {500, 701}}}},
        {32, 1002, 738, {{{0, 0}, {501, 702}}, {{501, 0}, {501, 702}}}},
        {33, 1001, 737, {{{0, 350}, {1001, 351}}, {{0, 0}, {1001, 350}}}},
        {48, 1000, 737, {{{0, 0}, {334, 701}}, {{334, 0}, {333, 701}}, {{667, 0}, {333, 701}}}},
        {48, 1001, 737, {{{0, 0}, {334, 701}}, {{334, 0}, {334, 701}}, {{668, 0}, {333, 701}}}},
        {48, 1002, 737, {{{0, 0}, {334, 701}}, {{334, 0}, {334, 701}}, {{668, 0}, {334, 701}}}},
        {48, 1003, 737, {{{0, 0}, {335, 701}}, {{335, 0}, {334, 701}}, {{669, 0}, {334, 701}}}},
        {49, 1001, 737, {{{0, 0}, {501, 701}}, {{501, 350}, {500, 351}}, {{501, 0}, {500, 350}}}},
        {64, 1001, 737, {{{0, 350}, {501, 351}}, {{501, 350}, {500, 351}}, {{0, 0}, {501, 350}}, {{501, 0}, {500, 350}}}},
        {65, 1001, 737, {{{0, 350}, {1001, 351}}, {{0, 0}, {334, 350}}, {{334, 0}, {334, 350}}, {{668, 0}, {333, 350}}}},
        // Fractions: 32 keeps A, 33 keeps W, 49 and 65 truncate their full-size pane.
        {32, 1001.75, 737.5, {{{0, 0}, {501, 701.5}}, {{501, 0}, {500, 701.5}}}},
        {33, 1001.75, 737.5, {{{0, 350}, {1001.75, 351}}, {{0, 0}, {1001.75, 350}}}},
        {49, 1001.75, 737.5, {{{0, 0}, {501, 701}}, {{501, 350}, {500, 351}}, {{501, 0}, {500, 350}}}},
        {65, 1001.75, 737.5, {{{0, 350}, {1001, 351}}, {{0, 0}, {334, 350}}, {{334, 0}, {334, 350}}, {{668, 0}, {333, 350}}}},
    };
    for (const auto& c : cases) {
        const PaneFrames f = paneFrames(c.mode, c.width, c.height);
        for (int n = 1; n <= kMaxPanes; ++n) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " " + std::to_string(c.width) + " pane " + std::to_string(n));
            if (n <= int(c.panes.size())) {
                ASSERT_TRUE(f[size_t(n - 1)].has_value());
                EXPECT_EQ(*f[size_t(n - 1)], c.panes[size_t(n - 1)]) << show(*f[size_t(n - 1)]);
            } else {
                EXPECT_FALSE(f[size_t(n - 1)].has_value());
            }
        }
    }
    for (int64_t unknown : {0, 16, 50, 66})
        for (const auto& f : paneFrames(unknown, 1001, 737))
            EXPECT_FALSE(f.has_value()) << unknown;
}

TEST(SplitLayout, CountsCycleAndLeftEdges)
{
    EXPECT_EQ(paneCount(32), 2);
    EXPECT_EQ(paneCount(49), 3);
    EXPECT_EQ(paneCount(65), 4);
    EXPECT_EQ(paneCount(16), 0);
    EXPECT_FALSE(paneShown(3, 33));
    EXPECT_TRUE(paneShown(3, 48));
    int64_t m = 32;
    std::vector<int64_t> seen;
    for (int i = 0; i < 6; ++i)
        seen.push_back(m = nextSplitMode(m));
    EXPECT_EQ(seen, (std::vector<int64_t>{33, 48, 49, 64, 65, 32}));
    EXPECT_EQ(nextSplitMode(7), 32);
    EXPECT_TRUE(paneAtLeftEdge(3, 64));
    EXPECT_FALSE(paneAtLeftEdge(2, 64));
    EXPECT_TRUE(paneAtLeftEdge(2, 65));
    const auto spinner = centredOrigin({501, 701}, {32, 32});
    EXPECT_DOUBLE_EQ(spinner.x, 234.5);
    EXPECT_DOUBLE_EQ(spinner.y, 334.5);
}

TEST(SplitLayout, ComposedPlacementIsCentredTwoPointsIn)
{
    // Layout 64, pane 4 with Wf3 = 480, clip 476 x 266 and a visible part of 400 x 225.
    std::array<CGSize, kMaxPanes> frames{CGSize{480, 270}, CGSize{480, 270}, CGSize{480, 270}, CGSize{480, 270}};
    auto p = composePlacement(4, 64, frames, {476, 266}, {400, 225});
    EXPECT_DOUBLE_EQ(p.x, 520);
    EXPECT_DOUBLE_EQ(p.y, 22.5);
    // Layout 32 places without rounding: clip 400.5, visible 301 gives 51.75 in both panes.
    frames[0] = {500, 700};
    EXPECT_DOUBLE_EQ(composePlacement(1, 32, frames, {400.5, 300}, {301, 300}).x, 51.75);
    EXPECT_DOUBLE_EQ(composePlacement(2, 32, frames, {400.5, 300}, {301, 300}).x, 551.75);
    // Layout 65: pane 4 right of panes 2 and 3.
    frames = {CGSize{900, 300}, CGSize{300, 300}, CGSize{310, 300}, CGSize{290, 300}};
    EXPECT_DOUBLE_EQ(composePlacement(4, 65, frames, {286, 296}, {286, 296}).x, 612);
    EXPECT_DOUBLE_EQ(composePlacement(1, 65, frames, {896, 296}, {896, 296}).y, 302);
}

TEST(SplitLayout, SnapshotRectanglesCountFromTheTop)
{
    std::array<CGSize, kMaxPanes> frames{CGSize{500, 350}, CGSize{500, 350}, CGSize{500, 350}, CGSize{500, 350}};
    struct Case {
        int pane;
        int64_t mode;
        CGSize clip;
        int cols, rows;
        PixelRect want;
    };
    const std::vector<Case> cases = {
        {1, 32, {496, 346}, 496, 346, {2, 2, 496, 346}},    // as large as its clip: two points in
        {1, 32, {496, 346}, 401, 300, {49, 25, 401, 300}},  // odd difference: extra point right
        {2, 33, {496, 346}, 496, 346, {2, 352, 496, 346}},  // pane 2 under pane 1
        {3, 49, {496, 346}, 496, 346, {502, 352, 496, 346}}, // lower right
        {4, 64, {496, 346}, 496, 346, {502, 352, 496, 346}},
        {4, 65, {496, 346}, 496, 346, {1002, 352, 496, 346}},
        {2, 16, {496, 346}, 496, 346, {2, 2, 496, 346}},    // unknown arrangement: no offset
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapshotPaneRect(c.pane, c.mode, frames, c.clip, c.cols, c.rows), c.want)
            << "pane " << c.pane << " mode " << c.mode;
}
