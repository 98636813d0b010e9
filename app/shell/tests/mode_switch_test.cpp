// The mode buttons as the user uses them: from the Split Screen to the Whiteboard and back, and
// from the Whiteboard to the Visualizer; each switch leaves the window it came from, and the
// Whiteboard's pages are there again when it comes back.
#include "core/GlobalVar.h"
#include "core/WhiteboardRecords.h"
#include "core/tests/core_test_support.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "shell/AppWindows.h"
#include "splitscreen/SplitScreenWindow.h"
#include "whiteboard/WhiteBoardWindow.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

TEST(ModeSwitch, WhiteboardToAndFromTheOtherModes)
{
    platform::testApplication();
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    gv.arrayWBPageObjs_ensure()->removeAll();
    gv.setIndexOfSelectedWBPage(-1);
    gv.setStringOfPath_Output(home.documentsDir().string());
    AppWindows windows(SOLVIK_SETTINGS_PLIST);
    std::vector<std::string> shown;
    QPointer<QWidget> last;
    windows.onWindowShown = [&](const std::string& name, QWidget* w) {
        shown.push_back(name);
        last = w;
    };
    auto clickIn = [&](const char* button) {
        QWidget* b = last ? last->findChild<QWidget*>(button) : nullptr;
        ASSERT_NE(b, nullptr) << button;
        last->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(last));
        ASSERT_TRUE(widget_checks::userClick(b)) << button;
    };

    windows.performSegue("SM_To_WM_Segue");
    ASSERT_EQ(shown.back(), "WhiteBoardViewController");
    QPointer<QWidget> whiteboard = last;
    EXPECT_EQ(gv.arrayWBPageObjs()->count(), 1u);

    clickIn("Button_SplitScreenMode");
    ASSERT_TRUE(pumpUntil([&] { return shown.back() == "SplitScreenViewController"; }));
    EXPECT_TRUE(pumpUntil([&] { return whiteboard.isNull() || !whiteboard->isVisible(); }));

    clickIn("Button_WhiteboardMode");
    ASSERT_TRUE(pumpUntil([&] { return shown.back() == "WhiteBoardViewController"; }));
    EXPECT_EQ(gv.arrayWBPageObjs()->count(), 1u); // the same page, not a new one

    clickIn("Button_VisualizerMode");
    ASSERT_TRUE(pumpUntil([&] { return shown.back() == "MainViewController"; }));
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
}
