#include "core/GlobalVar.h"
#include "core/tests/core_test_support.h"
#include "platform/tests/TestApplication.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/VisualizerOutlets.h"
#include "visualizer/VisualizerWindow.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

QApplication& app() { return platform::testApplication(); }

TEST(VisualizerWindow, EveryOutletIsAWidgetOfItsName)
{
    app();
    TempHome home;
    VisualizerWindow window;
    for (const auto& spec : VisualizerOutlets::specs()) {
        QWidget* w = window.findChild<QWidget*>(spec.name);
        ASSERT_NE(w, nullptr) << spec.name;
        EXPECT_EQ(w, window.outlet(spec.name));
        if (spec.kind == OutletKind::Button) {
            EXPECT_NE(qobject_cast<KlemAnswerButton*>(w), nullptr) << spec.name;
        }
        if (*spec.parent) {
            EXPECT_TRUE(window.outlet(spec.parent)->isAncestorOf(w)) << spec.name;
        }
    }
}

TEST(VisualizerWindow, FramesAreBottomLeftBased)
{
    app();
    TempHome home;
    VisualizerWindow window;
    window.resize(1200, 800);
    QWidget* plate = window.outlet("View_Doc_MultiPageScan");
    plate->setGeometry(100, 700, 200, 40); // Qt: 60 points above the bottom edge
    EXPECT_EQ(window.frame("View_Doc_MultiPageScan"), (platform::CGRect{{100, 60}, {200, 40}}));
    window.setFrameOrigin("View_Doc_MultiPageScan", {30, 10});
    EXPECT_EQ(plate->geometry(), QRect(30, 750, 200, 40));
}

TEST(VisualizerWindow, OpensOnTheLastModeWindowsFrame)
{
    app();
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    gv.setRectWindowPos({});
    {
        VisualizerWindow window;
        EXPECT_EQ(window.size(), QSize(1024, 768));
    }
    gv.setRectWindowPos({{40, 50}, {1300, 900}});
    {
        VisualizerWindow window;
        EXPECT_EQ(window.size(), QSize(1300, 900));
    }
    gv.setRectWindowPos({});
}

TEST(VisualizerWindow, TabReachesTheSelectToolOnlyWhileItIsOn)
{
    app();
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    VisualizerWindow window;
    int tabs = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &window, "event_MyVM_LSideSelect_withKeyboardTab", platform::Delivery::PostingThread,
        [&](const platform::Notification&) { ++tabs; });
    for (bool select : {true, false}) {
        gv.setIsLSideSelected_Select(select);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &tab);
    }
    EXPECT_EQ(tabs, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(&window);
    gv.setIsLSideSelected_Select(false);
}

} // namespace
