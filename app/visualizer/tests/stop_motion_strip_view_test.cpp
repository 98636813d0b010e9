#include "visualizer/StopMotionStripView.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <QApplication>
#include <QMenu>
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
