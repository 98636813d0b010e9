#include "settings/KlemAnswerButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "klem_answer_button_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

class KlemAnswerButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        button = std::make_unique<KlemAnswerButton>("Freeze");
        button->resize(80, 30);
        button->setHasBorder(true);
        spy = std::make_unique<QSignalSpy>(button.get(), &QAbstractButton::clicked);
    }

    void enter()
    {
        QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(button.get(), &e);
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(button.get(), &e);
    }
    void press() { QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(10, 10)); }
    void releaseInside() { QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(10, 10)); }
    void releaseOutside() { QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(200, 10)); }
    int actions()
    {
        QCoreApplication::processEvents(); // the action is queued after the event
        return int(spy->count());
    }

    std::unique_ptr<KlemAnswerButton> button;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(KlemAnswerButtonTest, DefaultLooksPerState)
{
    struct Case {
        uint64_t state;
        double width;
        uint32_t border, title, background;
    };
    const Case cases[] = {
        {1, 1, 0xC4C5CC, 0x616266, 0xF2F3FA},
        {2, 1, 0xC4C5CC, 0x616266, 0xE8E9EB},
        {3, 2, 0x6482FA, 0x5574F2, 0xE0E7FF},
        {0, 1, 0xC4C5CC, 0x616266, 0xF2F3FA},
    };
    for (const auto& c : cases) {
        button->setButtonState(c.state);
        EXPECT_EQ(button->layerBorderWidth(), c.width) << c.state;
        EXPECT_EQ(button->layerBorderColor(), KlemAnswerButton::colorWithRGB(c.border)) << c.state;
        EXPECT_EQ(button->fontColor(), KlemAnswerButton::colorWithRGB(c.title)) << c.state;
        EXPECT_EQ(button->layerBackgroundColor(), KlemAnswerButton::colorWithRGB(c.background)) << c.state;
        EXPECT_EQ(button->layerCornerRadius(), 0);
        EXPECT_EQ(button->selected(), c.state == 3);
    }
}

TEST_F(KlemAnswerButtonTest, NoBorderMeansSquareCornersWhateverTheRadius)
{
    button->setCornerSelectedRadius(8);
    button->setButtonState(3);
    EXPECT_EQ(button->layerCornerRadius(), 8);
    button->setHasBorder(false);
    EXPECT_EQ(button->layerCornerRadius(), 0);
    EXPECT_EQ(button->layerBorderWidth(), 0);
    EXPECT_EQ(button->layerBorderColor().alpha(), 0);
    EXPECT_EQ(button->layerBackgroundColor(), KlemAnswerButton::colorWithRGB(0xE0E7FF));
}

TEST_F(KlemAnswerButtonTest, PointerTransitionsOfAToggle)
{
    enum Event { Enter, Exit, Press, ReleaseIn, ReleaseOut };
    struct Step {
        Event event;
        uint64_t state;
        int actions;
    };
    // A toggle clicked twice with the pointer inside, then pressed and released outside.
    const Step steps[] = {
        {Enter, 1, 0},     {Press, 2, 0}, {ReleaseIn, 3, 1}, {Exit, 3, 1},  {Enter, 3, 1},
        {Press, 3, 1},     {ReleaseIn, 0, 2}, {Press, 2, 2}, {ReleaseOut, 0, 2}, {Exit, 0, 2},
        {Enter, 1, 2},     {Press, 2, 2}, {ReleaseIn, 3, 3}, {Press, 3, 3}, {ReleaseOut, 3, 3},
    };
    int i = 0;
    for (const auto& s : steps) {
        switch (s.event) {
        case Enter: enter(); break;
        case Exit: leave(); break;
        case Press: press(); break;
        case ReleaseIn: releaseInside(); break;
        case ReleaseOut: releaseOutside(); break;
        }
        EXPECT_EQ(button->buttonState(), s.state) << "step " << i;
        EXPECT_EQ(actions(), s.actions) << "step " << i;
        ++i;
    }
}

TEST_F(KlemAnswerButtonTest, NotSelectableReturnsToNormalAndKeepsACallersSelection)
{
    button->setCanSelected(false);
    enter();
    press();
    releaseInside();
    EXPECT_EQ(button->buttonState(), 0u); // normal, not hover, though the pointer is inside
    EXPECT_EQ(actions(), 1);
    button->setButtonState(3);
    press();
    releaseInside();
    EXPECT_EQ(button->buttonState(), 3u);
    EXPECT_TRUE(button->selected());
    EXPECT_EQ(actions(), 2);
}

TEST_F(KlemAnswerButtonTest, ADisabledButtonOnlyTracksThePointer)
{
    button->setEnabled(false);
    enter();
    EXPECT_TRUE(button->hover());
    EXPECT_EQ(button->buttonState(), 0u);
    press();
    EXPECT_EQ(button->buttonState(), 0u);
    EXPECT_FALSE(button->mouseUp());
    releaseInside();
    EXPECT_TRUE(button->mouseUp());
    EXPECT_EQ(actions(), 0);
    button->setButtonState(1);
    leave();
    EXPECT_EQ(button->buttonState(), 0u);
}

TEST_F(KlemAnswerButtonTest, LooksChangeOnlyAtTheNextRestyle)
{
    enter();
    ASSERT_EQ(button->buttonState(), 1u);
    button->setHoverColor(Qt::red);
    button->setButtonState(1); // same state: nothing happens
    EXPECT_EQ(button->fontColor(), KlemAnswerButton::colorWithRGB(0x616266));
    button->setButtonState(0);
    button->setButtonState(1);
    EXPECT_EQ(button->fontColor(), QColor(Qt::red));

    button->setButtonState(3);
    button->setTitle("Unfreeze");
    EXPECT_EQ(button->fontColor(), KlemAnswerButton::colorWithRGB(0x616266));
}

TEST_F(KlemAnswerButtonTest, AStateWithoutImageKeepsTheLastImage)
{
    QPixmap normal(8, 8), selected(8, 8);
    normal.fill(Qt::blue);
    selected.fill(Qt::green);
    button->setNormalImage(normal);
    button->setSelectedImage(selected);
    button->setButtonState(3);
    EXPECT_EQ(button->defaultImage().cacheKey(), selected.cacheKey());
    button->setButtonState(1); // no hover image
    EXPECT_EQ(button->defaultImage().cacheKey(), selected.cacheKey());
    button->setButtonState(0);
    EXPECT_EQ(button->defaultImage().cacheKey(), normal.cacheKey());
}

TEST_F(KlemAnswerButtonTest, AnEmptyTitleIsNeverRecoloured)
{
    KlemAnswerButton empty;
    empty.setFontColor(Qt::red);
    EXPECT_NE(empty.fontColor(), QColor(Qt::red));
}

} // namespace
