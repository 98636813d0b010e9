#include "visualizer/PanelSlide.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace visualizer;

TEST(PanelSlide, StepsMoveThePictureOutPastItsEdgeAndClipIt)
{
    const QSize size(200, 100);
    struct Case {
        SlideEdge edge;
        double hidden;
        QPoint offset;
        QRect visible;
    } cases[] = {
        {SlideEdge::Bottom, 0, {0, 0}, {0, 0, 200, 100}},
        {SlideEdge::Bottom, 0.25, {0, 25}, {0, 0, 200, 75}},
        {SlideEdge::Top, 0.25, {0, -25}, {0, 25, 200, 75}},
        {SlideEdge::Left, 0.5, {-100, 0}, {100, 0, 100, 100}},
        {SlideEdge::Right, 0.5, {100, 0}, {0, 0, 100, 100}},
        {SlideEdge::Right, 1, {200, 0}, {0, 0, 0, 100}},
        {SlideEdge::Left, 7, {-200, 0}, {200, 0, 0, 100}}, // held at fully out
    };
    for (const Case& c : cases) {
        const SlideStep s = slideStep(size, c.edge, c.hidden);
        EXPECT_EQ(s.offset, c.offset) << int(c.edge) << " " << c.hidden;
        EXPECT_EQ(s.visible, c.visible) << int(c.edge) << " " << c.hidden;
    }
}

TEST(PanelSlide, StateChangesAtOnceAndThePanelEndsInItsPlace)
{
    int argc = 0;
    QApplication app(argc, nullptr);
    QWidget window;
    window.resize(400, 300);
    auto* panel = new QWidget(&window);
    panel->setGeometry(50, 200, 100, 50);
    panel->hide();
    window.show();

    PanelSlide slide;
    slide.show(panel, SlideEdge::Bottom, 100);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(slide.sliding(panel));
    EXPECT_EQ(panel->pos(), QPoint(50, 250)); // starts below its frame, clipped away
    EXPECT_FALSE(panel->mask().isEmpty());
    slide.finishAll();
    EXPECT_EQ(panel->pos(), QPoint(50, 200));
    EXPECT_TRUE(panel->mask().isEmpty());
    EXPECT_FALSE(slide.sliding(panel));

    // Showing a shown panel does nothing.
    slide.show(panel, SlideEdge::Bottom, 100);
    EXPECT_FALSE(slide.sliding(panel));

    // Hiding: hidden at once, its picture slides out in its place.
    const int labelsBefore = int(window.findChildren<QLabel*>().size());
    slide.hide(panel, SlideEdge::Bottom, 100);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(slide.sliding(panel));
    EXPECT_EQ(int(window.findChildren<QLabel*>().size()), labelsBefore + 1);
    // Shown again half way: the picture goes, the panel comes back from its own place.
    slide.show(panel, SlideEdge::Bottom, 100);
    EXPECT_FALSE(panel->isHidden());
    slide.finishAll();
    EXPECT_EQ(panel->pos(), QPoint(50, 200));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(int(window.findChildren<QLabel*>().size()), labelsBefore);

    // A slide ends through its animation's end.
    slide.hide(panel, SlideEdge::Right, 100);
    EXPECT_NE(window.findChild<QLabel*>(), nullptr);
    slide.finishAll();
    EXPECT_FALSE(slide.sliding(panel));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->pos(), QPoint(50, 200));

    // A window that is not on screen has nothing to watch: no slide.
    window.hide();
    slide.show(panel, SlideEdge::Left, 100);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(slide.sliding(panel));
}
