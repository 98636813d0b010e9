// The window checks on small fixtures: a label laid over a button is caught, by the check and by
// a click where the user clicks; a declared overlay behind the button is not a fault.
#include "platform/WidgetRoles.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct WithApplication {
    WithApplication() { platform::testApplication(); }
};

struct Fixture : WithApplication {
    QWidget window;
    QPushButton* button;
    QLabel* label = nullptr;
    int clicks = 0;
    Fixture()
    {
        window.setObjectName("Window");
        window.resize(300, 200);
        window.setMinimumSize(160, 80);
        button = new QPushButton("Snapshot", &window);
        button->setObjectName("Button_Snapshot");
        button->setGeometry(20, 20, 120, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    // A label made after the button, so it lies on top of it, as a background made too late does.
    void coverButton()
    {
        label = new QLabel(&window);
        label->setObjectName("Label_BG");
        label->setGeometry(0, 0, 300, 120);
        label->show();
    }
};

bool mentions(const std::vector<std::string>& problems, const std::string& a, const std::string& b)
{
    for (const auto& p : problems)
        if (p.find(a) != std::string::npos && p.find(b) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(WidgetChecks, ALabelOverAButtonFailsTheChecksAndTakesTheClick)
{
    Fixture f;
    f.coverButton();
    f.window.show();
    const auto problems = widget_checks::layoutProblems(&f.window);
    EXPECT_TRUE(mentions(problems, "Button_Snapshot is covered by Label_BG", "")) << widget_checks::describe(problems);
    EXPECT_TRUE(mentions(problems, "Button_Snapshot", "overlap")) << widget_checks::describe(problems);
    EXPECT_EQ(widget_checks::widgetUnderCentre(f.button), f.label);
    EXPECT_FALSE(widget_checks::userClick(f.button));
    EXPECT_EQ(f.clicks, 0); // the label took it, as it would take the user's
}

TEST(WidgetChecks, ADeclaredBackgroundBehindTheButtonPasses)
{
    Fixture f;
    f.coverButton();
    f.label->lower();
    f.label->setAttribute(Qt::WA_TransparentForMouseEvents);
    platform::declareOverlay(f.label);
    f.window.show();
    const auto problems = widget_checks::layoutProblemsAtDefaultAndMinimum(&f.window);
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
    EXPECT_TRUE(widget_checks::userClick(f.button));
    EXPECT_EQ(f.clicks, 1);
}

TEST(WidgetChecks, SiblingsPiledInACornerAndAButtonOutsideItsPanelAreFound)
{
    Fixture f;
    auto* panel = new QWidget(&f.window);
    panel->setObjectName("View_Panel");
    panel->setGeometry(150, 20, 140, 100);
    auto* title = new QLabel("Title", panel);
    title->setObjectName("Label_Title");
    auto* text = new QLabel("Text", panel); // never placed: both at the panel's corner
    text->setObjectName("Label_Text");
    auto* lost = new QPushButton("Export", panel);
    lost->setObjectName("Button_Export");
    lost->setGeometry(160, 10, 80, 30); // beyond the panel's right edge
    f.window.show();
    const auto problems = widget_checks::layoutProblems(&f.window);
    EXPECT_TRUE(mentions(problems, "Label_Title", "Label_Text")) << widget_checks::describe(problems);
    EXPECT_TRUE(mentions(problems, "Button_Export lies outside View_Panel", "")) << widget_checks::describe(problems);
    EXPECT_FALSE(mentions(problems, "Button_Snapshot", "")) << widget_checks::describe(problems);
}
