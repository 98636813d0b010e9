// The program's windows on a 1280 x 720 screen, as the shell opens them: each one, frame
// allowance included, lies on the screen, and the controls at its bottom are within reach.
#include "core/GlobalVar.h"
#include "core/WhiteboardRecords.h"
#include "core/tests/core_test_support.h"
#include "platform/WindowFit.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "shell/AppWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr QSize kSmallScreen { 1280, 720 };

QApplication& smallScreenApp()
{
    platform::useOffscreenScreenOfSize(kSmallScreen.width(), kSmallScreen.height());
    return platform::testApplication();
}

std::string text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
        + std::to_string(r.height());
}

} // namespace

TEST(WindowFit, SizeIsKeptWhereItFitsAndShrunkToTheScreenNotBelowTheMinimum)
{
    const QMargins frame { 8, 32, 8, 8 };
    struct Case {
        QSize wanted, minimum;
        QRect available;
        QSize expected;
    };
    const Case cases[] = {
        { { 1024, 768 }, { 960, 680 }, { 0, 0, 1920, 1080 }, { 1024, 768 } }, // a desktop: as wanted
        { { 1024, 768 }, { 960, 680 }, { 0, 0, 1280, 720 }, { 1024, 680 } }, // too tall: as tall as fits
        { { 1280, 800 }, { 900, 600 }, { 0, 0, 1280, 720 }, { 1264, 680 } }, // both ways
        { { 1280, 800 }, { 900, 600 }, { 0, 0, 800, 600 }, { 900, 600 } }, // never below the minimum
        { { 1280, 800 }, { 800, 520 }, { 100, 50, 1280, 720 },
            { 1264, 680 } }, // the free area's size counts, not its place
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::fittedWindowSize(c.wanted, c.minimum, c.available, frame), c.expected)
            << c.wanted.width() << "x" << c.wanted.height() << " on " << text(c.available);
}

TEST(WindowFit, APanelStandsBesideItsWindowRightThenLeftElseOverThePicturesUpperRightCorner)
{
    const QSize panel { 400, 300 };
    constexpr int inset = platform::kPanelInset;
    struct Case {
        const char* what;
        QRect window, available, picture;
        QPoint expected;
    };
    const Case cases[] = {
        { "room on the right", { 100, 50, 1024, 768 }, { 0, 0, 1920, 1080 }, { 224, 140, 640, 600 }, { 1124, 50 } },
        { "room on the left only", { 800, 50, 1024, 768 }, { 0, 0, 1920, 1080 }, { 924, 140, 640, 600 }, { 400, 50 } },
        { "its bottom kept on the screen", { 100, 900, 1024, 768 }, { 0, 0, 1920, 1080 }, { 224, 990, 640, 600 },
            { 1124, 780 } },
        { "below a top panel of the desktop", { 500, -40, 600, 400 }, { 0, 30, 1920, 1050 }, { 520, 50, 560, 300 },
            { 1100, 30 } },
        // No room either side: over the picture, clear of the bars and side panels around it.
        { "a window filling the screen", { 0, 0, 1280, 720 }, { 0, 0, 1280, 720 }, { 124, 88, 896, 560 },
            { 124 + 896 - inset - 400, 88 + inset } },
        { "too little room either side", { 300, 0, 1324, 768 }, { 0, 0, 1920, 1080 }, { 424, 88, 940, 600 },
            { 424 + 940 - inset - 400, 88 + inset } },
        { "a centred window", { 288, 104, 1024, 788 }, { 0, 0, 1600, 1000 }, { 420, 190, 640, 540 },
            { 420 + 640 - inset - 400, 190 + inset } },
        { "a picture narrower than the panel: its left corner", { 0, 0, 1280, 720 }, { 0, 0, 1280, 720 },
            { 124, 88, 300, 560 }, { 124 + inset, 88 + inset } },
        { "a picture reaching off the screen's right", { 200, 0, 1400, 720 }, { 0, 0, 1280, 720 },
            { 324, 88, 1016, 560 }, { 880, 88 + inset } },
        { "a picture low on the screen", { 0, 0, 1280, 720 }, { 0, 0, 1280, 720 }, { 124, 600, 896, 100 },
            { 124 + 896 - inset - 400, 420 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::besideWindow(c.window, panel, c.available, c.picture), c.expected) << c.what;
}

TEST(WindowFit, APanelWithoutRoomBesideItsWindowTakesItsMinimumSize)
{
    const QSize panel { 836, 507 }, minimum { 346, 385 };
    struct Case {
        const char* what;
        QRect window, available;
        QSize expected;
    };
    const Case cases[] = {
        { "room on the right", { 0, 50, 1024, 768 }, { 0, 0, 1920, 1080 }, panel },
        { "room on the left", { 890, 50, 1024, 768 }, { 0, 0, 1920, 1080 }, panel },
        { "just room enough", { 0, 0, 1084, 768 }, { 0, 0, 1920, 1080 }, panel },
        { "a centred window on a small screen", { 127, 0, 1026, 720 }, { 0, 0, 1280, 720 }, minimum },
        { "a window filling the screen", { 0, 0, 1280, 720 }, { 0, 0, 1280, 720 }, minimum },
        { "room for the minimum only", { 600, 0, 1026, 720 }, { 0, 0, 1920, 1080 }, minimum },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sizeBeside(c.window, panel, minimum, c.available), c.expected) << c.what;
    // A panel whose minimum is larger than itself keeps its own size.
    EXPECT_EQ(platform::sizeBeside({ 0, 0, 1280, 720 }, { 300, 200 }, minimum, { 0, 0, 1280, 720 }), QSize(300, 200));
}

TEST(WindowFit, ADialogStandsOffWhatTheUserWorksOn)
{
    const QRect available { 0, 0, 1280, 720 };
    const QSize dialog { 640, 460 };
    struct Case {
        const char* what;
        QRect keep;
        QPoint expected;
    };
    const Case cases[] = {
        { "nothing to keep in sight: it stays centred", {}, { 320, 130 } },
        { "a drawing clear of the centred place", { 20, 20, 200, 100 }, { 320, 130 } },
        { "a drawing in the middle: right of it", { 380, 240, 220, 160 }, { 600, 130 } },
        { "a drawing right of the middle: left of it", { 700, 240, 220, 160 }, { 60, 130 } },
        { "a drawing across the upper half: below it", { 100, 100, 1000, 140 }, { 320, 240 } },
        { "a drawing across the lower half: above it", { 100, 520, 1000, 140 }, { 320, 60 } },
        { "a drawing filling the screen: centred still", { 0, 0, 1280, 720 }, { 320, 130 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::clearOf(QRect({ 320, 130 }, dialog), c.keep, available), c.expected) << c.what;
}

TEST(SmallScreen, EveryModeWindowFitsAndItsBottomControlsAreOnScreen)
{
    smallScreenApp();
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), kSmallScreen);
    TempHome home;
    startWithAnEmptyWhiteboard(home);
    GlobalVar::sharedInstance().setRectWindowPos({}); // the first window of a run
    AppWindows windows(SOLVIK_SETTINGS_PLIST);
    QPointer<QWidget> last;
    windows.onWindowShown = [&](const std::string&, QWidget* w) { last = w; };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::filesystem::create_directories(SCREENSHOT_DIR);

    struct Case {
        const char* segue;
        const char* bottomControl; // the lowest control a user must reach
    };
    const Case cases[] = {
        { "Main_Segue", "Button_Snapshot" },
        { "VM_To_SM_Segue", "Button_Record" },
        { "SM_To_WM_Segue", "Button_Save" },
    };
    for (const auto& c : cases) {
        windows.performSegue(c.segue);
        ASSERT_TRUE(last) << c.segue;
        ASSERT_TRUE(pumpUntil([&] { return last->isVisible(); })) << c.segue;
        QCoreApplication::processEvents();
        const QRect framed = last->geometry().marginsAdded(platform::kWindowFrameAllowance);
        EXPECT_LE(framed.height(), screen.height()) << c.segue << ": the window is " << text(last->geometry());
        EXPECT_LE(framed.width(), screen.width()) << c.segue << ": the window is " << text(last->geometry());
        // The first size where it fits: as wide, as tall as the free area has room for.
        EXPECT_EQ(last->width(), 1024) << c.segue;
        EXPECT_EQ(framed.height(), screen.height()) << c.segue << ": the window is " << text(last->geometry());
        QWidget* control = last->findChild<QWidget*>(c.bottomControl);
        ASSERT_NE(control, nullptr) << c.bottomControl;
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        EXPECT_TRUE(screen.contains(onScreen)) << c.segue << ": " << c.bottomControl << " at " << text(onScreen)
                                               << " is off the " << text(screen) << " screen";
        // Every control of the window, not only the lowest, is there to click, none over another.
        const auto problems = widget_checks::layoutProblems(last);
        EXPECT_TRUE(problems.empty()) << c.segue << ":\n" << widget_checks::describe(problems);
        widget_checks::saveScreenshot(last, std::string(SCREENSHOT_DIR) + "/small-screen-" + c.segue + ".png");
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
}

// On a 1280 x 720 screen the Whiteboard's Save chooser, large enough for whole file columns,
// still stands off a drawing in the middle of the page of a window the window manager centred:
// each point of the stroke is the page's, not the chooser's.
TEST(SmallScreen, TheWhiteboardSaveChooserLeavesTheDrawingInSight)
{
    smallScreenApp();
    TempHome home;
    startWithAnEmptyWhiteboard(home);
    GlobalVar::sharedInstance().setRectWindowPos({});
    AppWindows windows(SOLVIK_SETTINGS_PLIST);
    QPointer<QWidget> board;
    windows.onWindowShown = [&](const std::string&, QWidget* w) { board = w; };
    windows.performSegue("SM_To_WM_Segue");
    ASSERT_TRUE(board);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board));
    board->move((kSmallScreen.width() - board->frameGeometry().width()) / 2, 0);
    ASSERT_TRUE(pumpUntil([&] { return board->frameGeometry().x() > 100; }));
    QWidget* page = board->findChild<QWidget*>("View_PaintPageObjs");
    ASSERT_NE(page, nullptr);

    // A cross over the middle of the page, drawn with the pen the Whiteboard opens with.
    const QPoint middle = page->rect().center();
    std::vector<QPoint> points;
    QWindow* handle = board->windowHandle();
    for (const QPoint& corner : {QPoint(-70, -90), QPoint(70, -90)}) {
        const QPoint from = middle + corner, to = middle - corner;
        QTest::mouseMove(handle, page->mapTo(board, from));
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, page->mapTo(board, from));
        for (int i = 1; i <= 10; ++i) {
            const QPoint at = from + (to - from) * i / 10;
            QTest::mouseMove(handle, page->mapTo(board, at));
            points.push_back(page->mapToGlobal(at));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, page->mapTo(board, to));
        QCoreApplication::processEvents();
    }

    std::vector<std::string> hidden;
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        poll.stop();
        seen = true;
        QCoreApplication::processEvents();
        for (const QPoint& p : points)
            if (QApplication::widgetAt(p) != page)
                hidden.push_back(std::to_string(p.x()) + "," + std::to_string(p.y()));
        widget_checks::saveScreenScreenshot(board, std::string(SCREENSHOT_DIR) + "/small-screen-whiteboard-save.png");
        chooser->reject();
    });
    poll.start();
    QTimer::singleShot(10000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close(); // never a test that waits for ever
    });
    ASSERT_TRUE(widget_checks::userClick(board->findChild<QWidget*>("Button_Save")));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(hidden.empty()) << "the chooser covers the stroke at " << ::testing::PrintToString(hidden);
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
}
