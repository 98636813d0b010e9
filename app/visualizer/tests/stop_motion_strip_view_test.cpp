#include "visualizer/StopMotionStripView.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace fs = std::filesystem;
using namespace visualizer;

TEST(StopMotionStripView, SelectionCounterMenuAndDeleteKey)
{
    int argc = 0;
    QApplication app(argc, nullptr);
    capture_test::TempFolder t;
    for (int i = 0; i < 3; ++i)
        cv::imwrite((fs::path(t.path()) / stopMotionFrameName(size_t(i))).string(),
                    cv::Mat(90, 120, CV_8UC3, cv::Scalar(i * 60, 0, 0)));
    StopMotionStrip strip(t.path());
    strip.funcFindFilesIn_SharedPublicStopMotion();
    StopMotionStripView view(strip);
    view.resize(600, 160);
    std::vector<std::string> counter;
    view.onCounting = [&](const std::string& p, size_t n) { counter.push_back(p + " / " + std::to_string(n)); };
    view.reloadData_CollectionView_StopMotionThumbList();
    ASSERT_EQ(view.count(), 3);
    EXPECT_EQ(view.item(2)->text(), "3");
    EXPECT_TRUE(view.item(2)->isSelected());
    EXPECT_EQ(view.item(2)->background().color(), StopMotionStripView::selectedColour());
    EXPECT_EQ(view.item(0)->background().color(), StopMotionStripView::normalColour());

    view.setCurrentItem(view.item(0));
    EXPECT_EQ(counter.back(), "1 / 3");
    EXPECT_EQ(strip.firstSelected(), size_t(0));
    EXPECT_EQ(view.item(0)->background().color(), StopMotionStripView::selectedColour());
    EXPECT_EQ(view.item(2)->background().color(), StopMotionStripView::normalColour());

    // The menu appears only over the selected frame.
    const QPoint overFirst = view.visualItemRect(view.item(0)).center();
    const QPoint overSecond = view.visualItemRect(view.item(1)).center();
    EXPECT_EQ(view.menuAt(overFirst)->actions().size(), 5);
    EXPECT_TRUE(view.menuAt(overSecond)->isEmpty());

    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(strip.count(), 2u);
    EXPECT_EQ(view.count(), 2);
    EXPECT_EQ(counter.back(), "1 / 2");
    EXPECT_TRUE(fs::exists(fs::path(t.path()) / "00000001.jpg"));
    EXPECT_FALSE(fs::exists(fs::path(t.path()) / "00000002.jpg"));
    view.rightClick_StopMotionThumbList_ClearAll();
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(counter.back(), "0 / 0");
}

TEST(StopMotionStripView, TrailingEdgeScrollValues)
{
    struct Case {
        int right, width, max, value;
    } cases[] = {
        {165, 600, 1000, 0},     // already in view at the start
        {1650, 600, 1050, 1050}, // the last frame
        {990, 600, 1050, 390},
        {2000, 600, 1050, 1050}, // held at the end of the range
        {100, 600, 0, 0},        // nothing to scroll
    };
    for (const Case& c : cases)
        EXPECT_EQ(StopMotionStripView::trailingEdgeScroll(c.right, c.width, c.max), c.value) << c.right;
}

TEST(StopMotionStripView, TheSelectedFrameIsScrolledToTheTrailingEdge)
{
    int argc = 0;
    QApplication app(argc, nullptr);
    capture_test::TempFolder t;
    for (int i = 0; i < 12; ++i)
        cv::imwrite((fs::path(t.path()) / stopMotionFrameName(size_t(i))).string(), cv::Mat(18, 24, CV_8UC3, cv::Scalar(0, i * 20, 0)));
    StopMotionStrip strip(t.path());
    strip.funcFindFilesIn_SharedPublicStopMotion(); // the last frame selected
    StopMotionStripView view(strip);
    view.resize(600, 170);
    view.show();
    view.reloadData_CollectionView_StopMotionThumbList();
    QApplication::processEvents(); // the queued scroll after the reload's layout
    QScrollBar* bar = view.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(view.visualItemRect(view.item(11)).right() + 1, view.viewport()->width());

    // With the first frame selected the strip scrolls back to its start.
    strip.select(0);
    view.scrollToItem_CollectionView_StopMotionThumbList();
    EXPECT_EQ(bar->value(), 0);

    // A click scrolls with an animation; it ends with the frame at the trailing edge.
    view.setCurrentItem(view.item(6));
    EXPECT_TRUE(view.scrolling());
    view.finishScrolling(); // (a test's later application object gets no animation ticks)
    EXPECT_FALSE(view.scrolling());
    const QRect sixth = view.visualItemRect(view.item(6));
    EXPECT_EQ(sixth.right() + 1, view.viewport()->width());
}

