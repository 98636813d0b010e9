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
    startWithAnEmptyWhiteboard(home);
    auto& gv = GlobalVar::sharedInstance();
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

// From the Split Screen back to the Visualizer, the window stays where the user left it: the
// Visualizer's picture area opens where the Split Screen's was, and its title bar, which the
// window manager draws above that area, stays where it was and on the screen.
TEST(ModeSwitch, TheVisualizerOpensWhereTheSplitScreenWas)
{
    platform::testApplication();
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    gv.setStringOfPath_Output(home.documentsDir().string());
    gv.setRectWindowPos({});
    AppWindows windows(SOLVIK_SETTINGS_PLIST);
    QPointer<QWidget> last;
    windows.onWindowShown = [&](const std::string&, QWidget* w) { last = w; };

    windows.performSegue("VM_To_SM_Segue");
    ASSERT_TRUE(last);
    QPointer<QWidget> split = last;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(split));
    split->resize(1100, 760);
    split->move(120, 90); // moved last: the place is kept as well as the size
    ASSERT_TRUE(pumpUntil([&] { return split->pos() == QPoint(120, 90) && split->size() == QSize(1100, 760); }));
    const QRect area = split->geometry();
    const QRect frame = split->frameGeometry();
    ASSERT_NE(area.topLeft(), frame.topLeft()) << "the test needs windows with a frame";

    windows.performSegue("SM_To_VM_Segue");
    ASSERT_TRUE(last && last != split);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(last));
    auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_EQ(text(last->geometry()), text(area));
    EXPECT_EQ(text(last->frameGeometry()), text(frame));
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
    gv.setRectWindowPos({});
}

// Every mode window stores where the user put it and the next one opens there, whichever modes
// the switch goes between.
TEST(ModeSwitch, EachModeOpensWhereTheLastModeWindowWas)
{
    platform::testApplication();
    TempHome home;
    startWithAnEmptyWhiteboard(home);
    auto& gv = GlobalVar::sharedInstance();
    struct Case {
        const char* open;
        const char* then;
        QPoint at;
    };
    const Case cases[] = {
        {"Main_Segue", "VM_To_SM_Segue", {130, 70}},    // the Visualizer, then the Split Screen
        {"VM_To_SM_Segue", "SM_To_WM_Segue", {90, 110}}, // the Split Screen, then the Whiteboard
        {"SM_To_WM_Segue", "WM_To_VM_Segue", {150, 95}}, // the Whiteboard, then the Visualizer
        {"VM_To_WM_Segue", "WM_To_SM_Segue", {70, 120}}, // the Whiteboard, then the Split Screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.open) + " then " + c.then);
        gv.setRectWindowPos({});
        AppWindows windows(SOLVIK_SETTINGS_PLIST);
        QPointer<QWidget> last;
        windows.onWindowShown = [&](const std::string&, QWidget* w) { last = w; };
        windows.performSegue(c.open);
        ASSERT_TRUE(last);
        QPointer<QWidget> first = last;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        first->resize(1120, 780);
        first->move(c.at);
        ASSERT_TRUE(pumpUntil([&] { return first->pos() == c.at && first->size() == QSize(1120, 780); }));
        const QRect area = first->geometry();
        // The stored frame is the one of the last move or finished resize, once the window settles.
        ASSERT_TRUE(pumpUntil([&] {
            const auto r = gv.rectWindowPos();
            return QRect(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)) == area;
        }));
        windows.performSegue(c.then);
        ASSERT_TRUE(last && last != first);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(last));
        auto text = [](const QRect& r) {
            return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };
        EXPECT_EQ(text(last->geometry()), text(area));
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
    }
    gv.setRectWindowPos({});
}

// Until a mode window has stored a frame with both a width and a height, every mode window opens
// at the first size (on a screen with room for it) where the window manager puts it, whichever
// mode comes first.
TEST(ModeSwitch, WithoutAStoredFrameEachModeOpensAtTheFirstSize)
{
    platform::testApplication();
    auto& gv = GlobalVar::sharedInstance();
    struct Case {
        const char* segue;
        platform::CGRect stored;
    };
    const Case cases[] = {
        {"Main_Segue", {}},
        {"VM_To_SM_Segue", {}},
        {"VM_To_WM_Segue", {}},
        {"Main_Segue", {{100, 80}, {1200, 0}}}, // a frame without a height is no frame
        {"VM_To_SM_Segue", {{100, 80}, {0, 700}}},
        {"VM_To_WM_Segue", {{100, 80}, {1200, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.segue) + " with a stored size of " + std::to_string(int(c.stored.size.width))
                     + "x" + std::to_string(int(c.stored.size.height)));
        TempHome home; // a first run: the Visualizer has no frame of an earlier run either
        startWithAnEmptyWhiteboard(home);
        gv.setRectWindowPos(c.stored);
        AppWindows windows(SOLVIK_SETTINGS_PLIST);
        QPointer<QWidget> last;
        windows.onWindowShown = [&](const std::string&, QWidget* w) { last = w; };
        windows.performSegue(c.segue);
        ASSERT_TRUE(last);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(last));
        EXPECT_EQ(last->size(), QSize(1024, 768));
        // Not put at a place of the program's own (the screen's corner, its title bar off the
        // top): the window manager places a first window.
        EXPECT_FALSE(last->testAttribute(Qt::WA_Moved)) << "placed at " << last->x() << "," << last->y();
        // At that size every control is there to click, none over another.
        const auto problems = widget_checks::layoutProblems(last);
        EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
    }
    gv.setRectWindowPos({});
}
