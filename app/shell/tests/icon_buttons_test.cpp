// The program's icon-only buttons as a screen reader, an automation tool and a hovering user
// meet them: with tooltips on, every button of every main window that shows a picture and no
// text has an accessible name and a tooltip. Hidden buttons count too: a panel shows them later.
#include "core/GlobalVar.h"
#include "core/SettingsLoader.h"
#include "core/WorkingFolders.h"
#include "core/tests/core_test_support.h"
#include "devices/DeviceWindows.h"
#include "platform/ControlNames.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "settings/SettingsWindow.h"
#include "shell/AppWindows.h"
#include "shell/SetOutputWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A first start's settings, which show tooltips.
void firstStartSettings()
{
    generateWorkingPaths();
    setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    getSettingsPlist_ToGlobalVar();
    ASSERT_EQ(GlobalVar::sharedInstance().strSettings_General_ShowTooltip_Current(), "1");
}

// Each icon-only button of the window whose name or tooltip is empty, as "objectName (Class):
// no name, no tooltip".
std::vector<std::string> unnamedIconButtons(QWidget* window)
{
    std::vector<std::string> found;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->icon().isNull() || !b->text().isEmpty())
            continue;
        std::string missing;
        if (b->accessibleName().trimmed().isEmpty())
            missing += " no name";
        if (b->toolTip().trimmed().isEmpty())
            missing += missing.empty() ? " no tooltip" : ", no tooltip";
        if (!missing.empty())
            found.push_back(b->objectName().toStdString() + " (" + b->metaObject()->className() + "):" + missing);
    }
    return found;
}

// Each labelled control whose set accessible name leaves out the label it shows, as "objectName
// (Class): shows ..., named ...". A control with no set name is named after its label by Qt.
std::vector<std::string> labelsNotInNames(QWidget* window)
{
    std::vector<std::string> found;
    QList<QWidget*> all = window->findChildren<QWidget*>();
    all.push_back(window);
    for (QWidget* w : all) {
        QString label = platform::shownLabel(w);
        if (auto* g = qobject_cast<QGroupBox*>(w))
            label = g->title().remove(QLatin1Char('&')).simplified();
        const QString name = w->accessibleName().simplified();
        if (label.isEmpty() || name.isEmpty() || name.contains(label, Qt::CaseInsensitive))
            continue;
        found.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() + "): shows \"" +
                        label.toStdString() + "\", named \"" + name.toStdString() + "\"");
    }
    return found;
}

// The windows and dialogs opened over a mode window, each made as the program makes it.
std::vector<std::pair<std::string, std::function<QWidget*()>>> dialogs()
{
    return {
        {"settings", [] { return new settings::SettingsWindow(settings::SettingsWindow::Window::Visualizer); }},
        {"whiteboard settings", [] { return new settings::SettingsWindow(settings::SettingsWindow::Window::Whiteboard); }},
        {"output folder",
         [] {
             auto* w = new SetOutputWindow;
             w->controller().viewDidLoad(); // as the program opens it: its texts in place
             return w;
         }},
        {"connection chooser", [] { return new devices::SelectConnectionWindow; }},
        {"device finder", [] { return new devices::FindDevicesWindow; }},
    };
}

std::string lines(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& s : items)
        text += "  " + s + "\n";
    return text;
}

} // namespace

// The three mode windows, opened by the switches the program uses.
TEST(IconButtons, TheModeWindowsNameEveryIconOnlyButton)
{
    platform::testApplication();
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    firstStartSettings();
    gv.setStringOfPath_Output(home.documentsDir().string());
    AppWindows windows(SOLVIK_SETTINGS_PLIST);
    std::string shownName;
    QPointer<QWidget> shown;
    windows.onWindowShown = [&](const std::string& name, QWidget* w) {
        shownName = name;
        shown = w;
    };
    const struct {
        const char* segue;
        const char* window;
    } cases[] = {
        {"Main_Segue", "MainViewController"},
        {"VM_To_SM_Segue", "SplitScreenViewController"},
        {"SM_To_WM_Segue", "WhiteBoardViewController"},
    };
    for (const auto& c : cases) {
        windows.performSegue(c.segue);
        ASSERT_TRUE(pumpUntil([&] { return shownName == c.window && shown && shown->isVisible(); })) << c.window;
        int iconButtons = 0;
        for (QAbstractButton* b : shown->findChildren<QAbstractButton*>())
            iconButtons += !b->icon().isNull() && b->text().isEmpty();
        EXPECT_GT(iconButtons, 0) << c.window; // the walk sees the window's buttons
        // The windows give their tooltips once shown, from the event loop.
        pumpUntil([&] { return unnamedIconButtons(shown).empty(); }, 5000);
        const auto unnamed = unnamedIconButtons(shown);
        EXPECT_TRUE(unnamed.empty()) << c.window << ":\n" << lines(unnamed);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
}

// The windows and dialogs opened over a mode window: settings, output folder, cameras.
TEST(IconButtons, TheDialogsNameEveryIconOnlyButton)
{
    platform::testApplication();
    TempHome home;
    firstStartSettings();
    for (const auto& [name, make] : dialogs()) {
        std::unique_ptr<QWidget> window(make());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << name;
        pumpUntil([&] { return unnamedIconButtons(window.get()).empty(); }, 5000);
        const auto unnamed = unnamedIconButtons(window.get());
        EXPECT_TRUE(unnamed.empty()) << name << ":\n" << lines(unnamed);
        window->close();
    }
}

// A user resting the pointer on a grid choice of the Split Screen sees its tooltip, and the
// window's controls stay where they were.
TEST(IconButtons, AHoveredGridChoiceShowsItsTooltip)
{
    platform::testApplication();
    TempHome home;
    firstStartSettings();
    GlobalVar::sharedInstance().setStringOfPath_Output(home.documentsDir().string());
    AppWindows windows(SOLVIK_SETTINGS_PLIST);
    QPointer<QWidget> shown;
    windows.onWindowShown = [&](const std::string&, QWidget* w) { shown = w; };
    windows.performSegue("SM_To_WM_Segue");
    windows.performSegue("WM_To_SM_Segue");
    ASSERT_TRUE(pumpUntil([&] { return shown && shown->objectName() == "SplitScreenViewController"; }));
    shown->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    auto* tool = shown->findChild<QWidget*>("Button_GridLines");
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(widget_checks::userClick(tool));
    auto* choice = shown->findChild<QWidget*>("Button_LBE_GridLines_3x3");
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return choice->isVisible(); }));
    const QPoint before = choice->mapTo(shown, QPoint(0, 0));

    QTest::mouseMove(choice, choice->rect().center());
    QHelpEvent hover(QEvent::ToolTip, choice->rect().center(), choice->mapToGlobal(choice->rect().center()));
    QApplication::sendEvent(choice, &hover);
    ASSERT_TRUE(pumpUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text().toStdString(), "3x3");
    EXPECT_EQ(choice->mapTo(shown, QPoint(0, 0)), before);
    const auto problems = widget_checks::layoutProblems(shown);
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(SCREENSHOT_DIR) + "/split_grid_tooltip.png", "PNG");
    QToolTip::hideText();
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
}

// A speech-control user says what a control shows: every labelled control of every window (the
// three mode windows, the camera menus over them, the settings, output folder and camera dialogs)
// has an accessible name that holds its label, or leaves the name to the label.
TEST(IconButtons, EveryLabelledControlIsNamedWithItsLabel)
{
    platform::testApplication();
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    firstStartSettings();
    gv.setStringOfPath_Output(home.documentsDir().string());
    // Mode windows of an earlier test are gone with their AppWindows: none is closed from here.
    gv.setIsSegueFrom_Startup(false);
    gv.setIsSegueFrom_SetOutput(false);
    gv.setIsSegueFrom_Main(false);
    gv.setIsSegueFrom_SplitScreen(false);
    gv.setIsSegueFrom_WhiteBoard(false);
    std::vector<std::string> found;
    auto check = [&](const std::string& name, QWidget* w) {
        for (const std::string& f : labelsNotInNames(w))
            found.push_back(name + ": " + f);
    };
    {
        AppWindows windows(SOLVIK_SETTINGS_PLIST);
        std::string shownName;
        QPointer<QWidget> shown;
        windows.onWindowShown = [&](const std::string& name, QWidget* w) {
            shownName = name;
            shown = w;
        };
        const struct {
            const char* segue;
            const char* window;
            const char* menuButton; // opens the window's camera menu; none for the Whiteboard
        } modes[] = {
            {"Main_Segue", "MainViewController", "Button_Menu_Visualizer"},
            {"VM_To_SM_Segue", "SplitScreenViewController", "Button_Menu1"},
            {"SM_To_WM_Segue", "WhiteBoardViewController", nullptr},
        };
        for (const auto& m : modes) {
            windows.performSegue(m.segue);
            ASSERT_TRUE(pumpUntil([&] { return shownName == m.window && shown && shown->isVisible(); })) << m.window;
            pumpUntil([] { return false; }, 300); // names and tooltips given from the event loop
            check(m.window, shown);
            if (!m.menuButton)
                continue;
            auto* button = shown->findChild<QWidget*>(m.menuButton);
            ASSERT_TRUE(button) << m.menuButton;
            EXPECT_TRUE(widget_checks::userClick(button)) << m.menuButton;
            if (pumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 3000)) {
                check(std::string(m.window) + " camera menu", QApplication::activePopupWidget());
                QApplication::activePopupWidget()->close();
            } else {
                ADD_FAILURE() << m.menuButton << " opened no menu";
            }
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
    }
    for (const auto& [name, make] : dialogs()) {
        std::unique_ptr<QWidget> window(make());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << name;
        check(name, window.get());
        window->close();
    }
    EXPECT_TRUE(found.empty()) << lines(found);
}
