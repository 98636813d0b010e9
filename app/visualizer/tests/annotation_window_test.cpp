// The annotation layer in the real Visualizer window: tools switched on by clicks on their
// buttons, objects drawn by presses, drags and releases over the live picture, keys of the
// focused window; geometry read back from the objects (document points, y up) and pixels read
// back from the window.
#include "AnnotationWindowFixture.h"

#include "core/ToolCodes.h"
#include "core/WorkingFolders.h"
#include "drawing/PackedColor.h"
#include "platform/WindowFit.h"
#include "platform/tests/RunCommand.h"
#include "platform/tests/WidgetChecks.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/MainViewController.h"
#include "visualizer/VisualizerCapture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>

#include <QColorDialog>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace annotation_test;
using platform::CGPoint;
namespace fs = std::filesystem;

namespace {

void screenshot(QWidget& w, const std::string& name)
{
    fs::create_directories("annotation_screens");
    widget_checks::saveScreenshot(&w, "annotation_screens/" + name + ".png");
}

// The pen's default red, as drawn over the camera's colour bars (away from their red bar).
bool isRed(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

struct Fraction {
    double u, v; // of the displayed picture, from its lower left corner
};

} // namespace

class AnnotationDrawing : public AnnotationWindowTest {
protected:
    QColor pixel(CGPoint document)
    {
        const QImage image = window().grab().toImage();
        return image.pixelColor(windowPoint(document));
    }
    void chooseShape(const char* choice)
    {
        if (GlobalVar::sharedInstance().isLSideSelected_Shape())
            click("Button_Shape"); // off: the next click opens the choices again
        click("Button_Shape");
        ASSERT_FALSE(outlet("View_LSide_ShapeExpand")->isHidden());
        click(choice);
        ASSERT_TRUE(outlet("View_LSide_ShapeExpand")->isHidden());
    }
    Fraction fractionOf(CGPoint p)
    {
        const platform::CGRect r = picture();
        return {(p.x - r.origin.x) / r.size.width, (p.y - r.origin.y) / r.size.height};
    }
    // Waits for the preview to lay the picture out again after a change of its geometry.
    void waitForRelayout()
    {
        auto* preview = visualizerPreview(window().controller(), false);
        window().controller().is1stRenderPreview = true;
        ASSERT_TRUE(pumpFor(10000, [&] { return preview->pipeline().firstRenderPending(); }) ||
            !preview->pipeline().firstRenderPending());
        ASSERT_TRUE(pumpFor(10000, [&] { return !preview->pipeline().firstRenderPending(); }));
        settle();
        settle();
    }
};

TEST_F(AnnotationDrawing, OnePenStrokeIsStoredInDocumentPointsAndDrawnWhereItWasDragged)
{
    open();
    click("Button_Pen");
    ASSERT_TRUE(GlobalVar::sharedInstance().isLSideSelected_Pen());
    const CGPoint a = inPicture(0.10, 0.80), b = inPicture(0.40, 0.20);
    drag(a, b, 12);
    const auto objs = objects();
    ASSERT_EQ(objs.size(), 1u);
    const MyVMObj& stroke = *objs[0];
    EXPECT_EQ(stroke.nObjType, drawing::SmoothPen);
    EXPECT_EQ(stroke.nObjThickness, kDefaultLineThickness);
    EXPECT_EQ(stroke.objColor, (drawing::RGBA{1, 0, 0, 1}));
    // A press and 12 moves: 13 points, from the press to the release, y growing upward.
    ASSERT_EQ(stroke.arrayPenObjs.size(), 13u);
    EXPECT_EQ(stroke.arrayPenObjs.front(), (MyVMPenPos{int32_t(a.x), int32_t(a.y)}));
    EXPECT_EQ(stroke.arrayPenObjs.back(), (MyVMPenPos{int32_t(b.x), int32_t(b.y)}));
    EXPECT_GT(stroke.arrayPenObjs.front().y, stroke.arrayPenObjs.back().y); // dragged downward on screen
    // The geometry it was drawn under.
    EXPECT_EQ(stroke.nWidth_ClipView, window().controller().nCurrent_ClipViewW_Visualizer.load());
    EXPECT_EQ(stroke.nWidth_PreviewDisp, int32_t(host().displayedPictureSize().width));
    EXPECT_EQ(stroke.nPreviewStatus, kPreviewFit);
    // Drawn on the picture where the pointer went (the stroke's curve passes its fourth point).
    const MyVMPenPos p3 = stroke.arrayPenObjs[3];
    EXPECT_TRUE(isRed(pixel({double(p3.x), double(p3.y)})));
    EXPECT_FALSE(isRed(pixel(inPicture(0.40, 0.80))));
    // Released with fewer than four points a stroke is dropped.
    drag(inPicture(0.5, 0.5), inPicture(0.52, 0.5), 2);
    EXPECT_EQ(objects().size(), 1u);
}

TEST_F(AnnotationDrawing, EachShapeKindTakesItsApexesFromThePressAndTheRelease)
{
    open();
    struct Case {
        const char* choice;
        int64_t type;
        Fraction from, to;
    };
    const Case cases[] = {
        {"Button_LSide_Shape_SquareLine", drawing::SquareLine, {0.05, 0.70}, {0.20, 0.90}},
        {"Button_LSide_Shape_Square", drawing::Square, {0.40, 0.90}, {0.25, 0.70}}, // dragged left and down
        {"Button_LSide_Shape_RoundLine", drawing::RoundLine, {0.05, 0.45}, {0.20, 0.65}},
        {"Button_LSide_Shape_Round", drawing::Round, {0.25, 0.45}, {0.40, 0.65}},
        {"Button_LSide_Shape_TriangleLine", drawing::TriangleLine, {0.45, 0.70}, {0.58, 0.90}},
        {"Button_LSide_Shape_Triangle", drawing::Triangle, {0.58, 0.65}, {0.45, 0.45}}, // up-right start
        {"Button_LSide_Shape_Line", drawing::Line, {0.20, 0.15}, {0.05, 0.35}}, // right to left
        {"Button_LSide_Shape_DottedLine", drawing::DottedLine, {0.25, 0.15}, {0.40, 0.35}},
        {"Button_LSide_Shape_SingleArrow", drawing::SingleArrow, {0.45, 0.15}, {0.58, 0.35}},
        {"Button_LSide_Shape_DoubleArrow", drawing::DoubleArrow, {0.45, 0.05}, {0.58, 0.10}},
    };
    for (const Case& c : cases) {
        chooseShape(c.choice);
        const CGPoint D = inPicture(c.from.u, c.from.v), U = inPicture(c.to.u, c.to.v);
        drag(D, U);
        const auto objs = objects();
        ASSERT_FALSE(objs.empty());
        const MyVMObj& o = *objs.back();
        EXPECT_EQ(o.nObjType, c.type) << c.choice;
        EXPECT_EQ(o.pt_mouseDown, D) << c.choice;
        EXPECT_EQ(o.pt_mouseUp, U) << c.choice;
        const double minX = std::min(D.x, U.x), maxX = std::max(D.x, U.x), minY = std::min(D.y, U.y),
                     maxY = std::max(D.y, U.y);
        CGPoint probe; // a point on the drawn shape
        if (c.type <= drawing::Round) {
            EXPECT_EQ(o.pt_Apex1, (CGPoint{minX, minY})) << c.choice;
            EXPECT_EQ(o.pt_Apex2, (CGPoint{minX, maxY})) << c.choice;
            EXPECT_EQ(o.pt_Apex3, (CGPoint{maxX, maxY})) << c.choice;
            EXPECT_EQ(o.pt_Apex4, (CGPoint{maxX, minY})) << c.choice;
            probe = drawing::isFilled(c.type) ? CGPoint{(minX + maxX) / 2, (minY + maxY) / 2}
                                              : CGPoint{minX, std::floor((minY + maxY) / 2)};
        } else if (c.type <= drawing::Triangle) {
            EXPECT_EQ(o.pt_Apex1, (CGPoint{minX, minY})) << c.choice;
            EXPECT_EQ(o.pt_Apex2, (CGPoint{minX + (maxX - minX) * 0.5, maxY})) << c.choice;
            EXPECT_EQ(o.pt_Apex3, (CGPoint{maxX, minY})) << c.choice;
            probe = drawing::isFilled(c.type) ? CGPoint{(minX + maxX) / 2, minY + (maxY - minY) / 4}
                                              : CGPoint{std::floor((minX + maxX) / 2), minY};
        } else {
            EXPECT_EQ(o.pt_Apex1, D) << c.choice; // lines keep their direction
            EXPECT_EQ(o.pt_Apex2, U) << c.choice;
            probe = D;
        }
        EXPECT_TRUE(isRed(pixel(probe))) << c.choice << " not drawn at " << probe.x << "," << probe.y;
    }
    EXPECT_EQ(objects().size(), std::size(cases));
    screenshot(window(), "shapes");
}

TEST_F(AnnotationDrawing, StoredGeometryFollowsARotationAndStaysThroughAZoomChange)
{
    open();
    click("Button_Pen");
    drag(inPicture(0.10, 0.20), inPicture(0.30, 0.60), 9);
    click("Button_Pen");
    chooseShape("Button_LSide_Shape_SquareLine");
    drag(inPicture(0.50, 0.30), inPicture(0.60, 0.50));
    const auto objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    const MyVMObj stroke0 = *objs[0], box0 = *objs[1];
    std::vector<Fraction> strokeAt0, boxAt0;
    for (const auto& p : stroke0.arrayPenObjs)
        strokeAt0.push_back(fractionOf({double(p.x), double(p.y)}));
    for (const CGPoint* p : box0.apexes())
        boxAt0.push_back(fractionOf(*p));

    // A quarter turn clockwise: a point at (u, v) of the picture goes to (v, 1 - u) of the
    // turned picture, which the preview fits again (the objects keep their place on it).
    auto& gv = GlobalVar::sharedInstance();
    gv.setIndexOfSelectedRotate_Visualizer(kRotateCW);
    waitForRelayout();
    const platform::CGRect turned = picture();
    EXPECT_LT(turned.size.width, turned.size.height); // the picture stands upright now
    const double tol = 2.0 / std::min(turned.size.width, turned.size.height) + 1e-3;
    struct Check {
        Fraction before;
        CGPoint now;
    };
    std::vector<Check> checks;
    for (size_t i = 0; i < stroke0.arrayPenObjs.size(); ++i)
        checks.push_back({strokeAt0[i], {double(objs[0]->arrayPenObjs[i].x), double(objs[0]->arrayPenObjs[i].y)}});
    auto apexNow = objs[1]->apexes();
    for (size_t i = 0; i < 4; ++i)
        checks.push_back({boxAt0[i], *apexNow[i]});
    for (const Check& k : checks) {
        const Fraction f = fractionOf(k.now);
        EXPECT_NEAR(f.u, k.before.v, tol);
        EXPECT_NEAR(f.v, 1 - k.before.u, tol);
    }
    EXPECT_EQ(objs[1]->nRotateIndex, kRotateCW);
    screenshot(window(), "rotated");

    // A zoom shows a part of the picture at the same size: the objects stay where they are.
    const MyVMObj strokeTurned = *objs[0];
    gv.setFZoomValue_Visualizer(1.5f);
    waitForRelayout();
    EXPECT_EQ(objs[0]->arrayPenObjs, strokeTurned.arrayPenObjs);

    // Turned back, every point returns to its place within two points: pen points are whole
    // points, cut at each mapping, and a point of the turned picture, fitted smaller, spans more
    // than one point of the upright one.
    constexpr double kRoundTrip = 2;
    gv.setFZoomValue_Visualizer(kZoomValueMin);
    gv.setIndexOfSelectedRotate_Visualizer(kRotateNone);
    waitForRelayout();
    for (size_t i = 0; i < stroke0.arrayPenObjs.size(); ++i) {
        EXPECT_NEAR(objs[0]->arrayPenObjs[i].x, stroke0.arrayPenObjs[i].x, kRoundTrip);
        EXPECT_NEAR(objs[0]->arrayPenObjs[i].y, stroke0.arrayPenObjs[i].y, kRoundTrip);
    }
    EXPECT_NEAR(objs[1]->pt_Apex3.x, box0.pt_Apex3.x, kRoundTrip);
    EXPECT_NEAR(objs[1]->pt_Apex3.y, box0.pt_Apex3.y, kRoundTrip);
}

// The font panel opens with the Text tool beside the window, where the screen has room: the
// user then clicks into the picture to place the text and sees what is typed.
TEST_F(AnnotationDrawing, TheFontPanelOpensBesideTheWindowNotOverThePicture)
{
    auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    open();
    click("Button_Text");
    QWidget* panel = host().fontPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(platform::processEventsUntil([&] { return panel->isVisible(); }, std::chrono::seconds(10)));
    QWidget* picture = window().outlet("ImageView_RenderPreview_Visualizer");
    const QRect pictureOnScreen(picture->mapToGlobal(QPoint(0, 0)), picture->size());
    const QRect covered = panel->frameGeometry().intersected(pictureOnScreen);
    // Where the screen has too little room beside the window even for the panel at its
    // smallest (ctest runs this on 1280 x 720 and 1600 x 1000 screens too), it may lie over the
    // picture's edge, never over its middle.
    constexpr double kMostCovered = 0.25;
    EXPECT_FALSE(covered.contains(pictureOnScreen.center()))
        << "the font panel at " << text(panel->frameGeometry()) << " covers the middle of the picture at "
        << text(pictureOnScreen);
    EXPECT_LT(double(covered.width()) * covered.height(), kMostCovered * pictureOnScreen.width() * pictureOnScreen.height())
        << "the font panel at " << text(panel->frameGeometry()) << " covers the picture at " << text(pictureOnScreen);
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(panel->frameGeometry()));
}

// A maximised window leaves the font panel no room beside it: the panel stands over the picture,
// and the buttons of the bars and the output panel stay where the user's pointer reaches them,
// whether the output panel was open before the font panel or came in after it (ctest runs this
// on 1280 x 720, 1600 x 1000 and 1920 x 1080 screens).
TEST_F(AnnotationDrawing, TheFontPanelOverAMaximisedWindowLeavesItsButtonsWithinReach)
{
    auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    // The panel open, on the screen, over none of these buttons, and a click at each reaches it.
    auto expectWithinReach = [&](const std::vector<const char*>& names) {
        QWidget* panel = host().fontPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(platform::processEventsUntil([&] { return panel->isVisible(); }, std::chrono::seconds(10)));
        settle();
        // With the title bar and borders a window manager draws (the off-screen platform's are thinner).
        const QRect framed = panel->geometry().marginsAdded(platform::kWindowFrameAllowance);
        EXPECT_TRUE(panel->screen()->availableGeometry().contains(framed));
        std::vector<QWidget*> buttons;
        for (const char* name : names) {
            QWidget* button = outlet(name);
            for (QWidget* shown : window().findChildren<QWidget*>(name))
                if (shown->isVisible())
                    button = shown;
            buttons.push_back(button);
        }
        const auto covered = widget_checks::coveredByPanel(framed, buttons, window());
        EXPECT_TRUE(covered.empty()) << widget_checks::describe(covered);
        // Over the picture's corner, not its middle, where the user places the text.
        QWidget* picture = window().outlet("ImageView_RenderPreview_Visualizer");
        const QRect pictureOnScreen(picture->mapToGlobal(QPoint(0, 0)), picture->size());
        EXPECT_FALSE(framed.contains(pictureOnScreen.center()))
            << "the font panel at " << text(framed) << " covers the middle of the picture at " << text(pictureOnScreen);
    };
    auto showOutputFiles = [&] {
        click("Button_RSide_ArrowLeft");
        ASSERT_TRUE(pumpFor(3000, [&] {
            return outlet("View_RSide")->isVisible() && !window().capture().panelSlide().sliding(outlet("View_RSide"));
        }));
        settle();
    };
    // The bars' buttons and the camera menu over the picture; the output panel's in its own view.
    const std::vector<const char*> bars
        = { "Button_Settings", "Button_Snapshot", "Button_Text", "Button_Menu_Visualizer" };
    std::vector<const char*> all = bars;
    all.insert(all.end(), { "OutputPanel_Open", "OutputPanel_Browse" });

    open();
    window().showMaximized();
    ASSERT_TRUE(platform::processEventsUntil(
        [&] { return window().frameGeometry() == window().screen()->availableGeometry(); }, std::chrono::seconds(10)))
        << "the window is " << text(window().frameGeometry());
    ASSERT_FALSE(outlet("View_RSide")->isVisible());
    click("Button_Text");
    {
        SCOPED_TRACE("the output files closed");
        expectWithinReach(bars);
    }
    showOutputFiles();
    {
        SCOPED_TRACE("the output files come in while the font panel is open");
        expectWithinReach(all);
    }
    fs::create_directories("annotation_screens");
    widget_checks::saveScreenScreenshot(&window(), "annotation_screens/font-panel-maximised-window.png");
    click("Button_Text"); // off: the panel closes
    ASSERT_EQ(host().fontPanel(), nullptr);
    click("Button_Text");
    {
        SCOPED_TRACE("the output files open before the font panel");
        expectWithinReach(all);
    }
}

// The font panel at the size it opens with and at its smallest: every control whole (no text
// cut, no box squeezed), nothing piled, and the user's clicks reach its boxes (ctest runs this on
// 1280 x 720 and 1600 x 1000 screens too, where the panel has no room beside the window).
TEST_F(AnnotationDrawing, TheFontPanelKeepsEveryControlWholeOpenAndAtItsSmallest)
{
    open();
    click("Button_Text");
    drawing::FontPanel* panel = host().fontPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpFor(10000, [&] { return panel->isVisible(); }));
    settle();
    drawing::FontChooser* chooser = panel->fontChooser();
    const QRect screen = panel->screen()->geometry();
    const std::string screenName = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    fs::create_directories("annotation_screens");
    struct Case {
        std::string name;
        QSize size;
    };
    const QSize opened = panel->size();
    const Case cases[] = {{"opened", opened}, {"smallest", panel->minimumSize().expandedTo(panel->minimumSizeHint())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->resize(c.size);
        settle();
        ASSERT_EQ(panel->size(), c.size);
        auto problems = widget_checks::layoutProblems(panel);
        const auto squeezed = widget_checks::squeezedControls(panel);
        problems.insert(problems.end(), squeezed.begin(), squeezed.end());
        EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
        widget_checks::saveScreenshot(panel, "annotation_screens/font-panel-" + c.name + "-" + screenName + ".png");
        for (QCheckBox* box : {chooser->underlineBox(), chooser->strikeOutBox(), panel->shadowBox()}) {
            const bool was = box->isChecked();
            EXPECT_TRUE(widget_checks::userClick(box)) << box->text().toStdString();
            settle();
            EXPECT_NE(box->isChecked(), was) << box->text().toStdString();
        }
    }
    EXPECT_FALSE(layer().defaultFont().underline); // clicked on, then off
    EXPECT_FALSE(layer().defaultFont().bold); // the style shown is the text's own, not the first listed
    // A size typed into the size box is the size of the next text.
    ASSERT_TRUE(widget_checks::userClick(chooser->sizeBox()));
    QTest::keyClick(chooser->sizeBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(chooser->sizeBox(), "36");
    settle();
    EXPECT_EQ(layer().defaultFont().pointSize, 36);
    panel->resize(opened);
}

TEST_F(AnnotationDrawing, TextObjectsGrowWithTheirTextAndEmptyOnesGo)
{
    open();
    click("Button_Text");
    ASSERT_NE(host().fontPanel(), nullptr);
    const CGPoint at = inPicture(0.2, 0.5);
    press(at);
    auto objs = objects();
    ASSERT_EQ(objs.size(), 1u);
    auto text = objs[0];
    EXPECT_EQ(text->nObjType, drawing::Text);
    EXPECT_EQ(text->objColor, (drawing::RGBA{0, 0, 0, 1}));
    EXPECT_EQ(text->rect_textFieldObj, (platform::CGRect{{at.x, at.y - 13}, {26, 26}}));
    ASSERT_TRUE(text->textFieldObj);
    for (char ch : std::string("Hello"))
        QTest::keyClick(window().windowHandle(), ch);
    settle();
    const platform::CGRect box = text->rect_textFieldObj;
    EXPECT_GT(box.size.width, 26);
    EXPECT_EQ(box.origin.x, at.x); // the lower left corner stays
    EXPECT_EQ(text->fFont_PointSize, 24); // the default font
    EXPECT_EQ(text->pt_Apex3, (CGPoint{box.origin.x + box.size.width, box.origin.y + box.size.height}));
    EXPECT_EQ(text->pt_Outer1, (CGPoint{box.origin.x - 10, box.origin.y - 10}));
    EXPECT_EQ(text->rectBoundingBox,
        (platform::CGRect{{box.origin.x - 10, box.origin.y - 10}, {box.size.width + 20, box.size.height + 20}}));
    EXPECT_EQ(host().textFieldString(text->textFieldObj.data()), "Hello");
    // Return ends the editing; the text stays.
    QTest::keyClick(window().windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(objects().size(), 1u);

    // A new field, left without a character when the next text begins: it goes.
    press(inPicture(0.5, 0.7));
    ASSERT_EQ(objects().size(), 2u);
    press(inPicture(0.5, 0.3));
    objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0], text);
    // A press inside the first text's field starts nothing new: the field takes the click, and
    // the empty one being edited goes.
    press({at.x + 5, at.y});
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0], text);
    EXPECT_TRUE(host().isTextFieldInFocus(text->textFieldObj.data()));

    // The font panel's size applies to the selected letters and the box follows.
    QTest::keyClick(window().windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QFont bigger = host().fontPanel()->fontChooser()->currentFont();
    bigger.setPointSizeF(48);
    host().fontPanel()->fontChooser()->setCurrentFont(bigger);
    settle();
    EXPECT_EQ(text->fFont_PointSize, 48);
    EXPECT_GT(text->rect_textFieldObj.size.height, box.size.height);
    EXPECT_EQ(layer().defaultFont().pointSize, 48); // and the next texts take it
    screenshot(window(), "text");
}

TEST_F(AnnotationDrawing, TheEraserMarksWhatThePointerIsOverAndAPressRemovesIt)
{
    open();
    chooseShape("Button_LSide_Shape_Square");
    drag(inPicture(0.10, 0.10), inPicture(0.30, 0.40));
    click("Button_Shape");
    click("Button_Pen");
    drag(inPicture(0.40, 0.60), inPicture(0.55, 0.90), 8);
    ASSERT_EQ(objects().size(), 2u);
    click("Button_Eraser");
    ASSERT_FALSE(GlobalVar::sharedInstance().isLSideSelected_Pen());
    hover(inPicture(0.20, 0.25));
    auto objs = objects();
    EXPECT_TRUE(objs[0]->isDrawBoundingBox);
    EXPECT_FALSE(objs[1]->isDrawBoundingBox);
    screenshot(window(), "eraser_marked");
    press(inPicture(0.20, 0.25));
    objs = objects();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->nObjType, drawing::SmoothPen);
    // Switching the eraser off clears its marks.
    hover(inPicture(0.45, 0.70));
    EXPECT_TRUE(objs[0]->isDrawBoundingBox);
    click("Button_Eraser");
    EXPECT_FALSE(objs[0]->isDrawBoundingBox);
}

TEST_F(AnnotationDrawing, RubberBandThenMoveThenScale)
{
    open();
    chooseShape("Button_LSide_Shape_SquareLine");
    const CGPoint A = inPicture(0.20, 0.20), B = inPicture(0.40, 0.50);
    drag(A, B);
    chooseShape("Button_LSide_Shape_Line");
    drag(inPicture(0.60, 0.80), inPicture(0.70, 0.90)); // outside the band
    click("Button_Select");
    // A band around the rectangle only.
    drag({A.x - 20, A.y - 20}, {B.x + 20, B.y + 20});
    auto objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_TRUE(objs[0]->isObjSelected);
    EXPECT_FALSE(objs[1]->isObjSelected);
    screenshot(window(), "selected");

    // Move: a drag on its body carries it by the pointer's steps.
    const CGPoint body{(A.x + B.x) / 2, (A.y + B.y) / 2};
    hover(body);
    EXPECT_TRUE(layer().pointer().isPosIn_SelectedPaintObj);
    drag(body, {body.x + 30, body.y - 20});
    EXPECT_EQ(objs[0]->pt_Apex1, (CGPoint{A.x + 30, A.y - 20}));
    EXPECT_EQ(objs[0]->pt_Apex3, (CGPoint{B.x + 30, B.y - 20}));
    EXPECT_EQ(objs[1]->pt_Apex1, inPicture(0.60, 0.80)); // not selected: not moved

    // Scale: apex 3's handle follows the pointer, and the corners beside it follow along.
    const CGPoint apex3 = objs[0]->pt_Apex3;
    hover(apex3);
    EXPECT_TRUE(layer().pointer().isPosIn_SelectedPaintObj_P3);
    const CGPoint to{apex3.x + 25, apex3.y + 15};
    drag(apex3, to);
    EXPECT_EQ(objs[0]->pt_Apex3, to);
    EXPECT_EQ(objs[0]->pt_Apex2.y, to.y);
    EXPECT_EQ(objs[0]->pt_Apex4.x, to.x);
    EXPECT_EQ(objs[0]->pt_Apex1, (CGPoint{A.x + 30, A.y - 20}));

    // A band over nothing deselects everything.
    drag(inPicture(0.02, 0.02), inPicture(0.05, 0.05));
    EXPECT_FALSE(objs[0]->isObjSelected);
}

TEST_F(AnnotationDrawing, TabStepsTheSelectionThroughTheObjectsInTheirOrder)
{
    open();
    chooseShape("Button_LSide_Shape_Round");
    for (double u : {0.1, 0.3, 0.5})
        drag(inPicture(u, 0.3), inPicture(u + 0.1, 0.5));
    click("Button_Select");
    auto selected = [&] {
        std::vector<int> s;
        const auto objs = objects();
        for (size_t i = 0; i < objs.size(); ++i)
            if (objs[i]->isObjSelected)
                s.push_back(int(i));
        return s;
    };
    const std::vector<std::vector<int>> steps = {{0}, {1}, {2}, {0}};
    for (const auto& expected : steps) {
        QTest::keyClick(window().windowHandle(), Qt::Key_Tab);
        settle();
        EXPECT_EQ(selected(), expected);
    }
    // With another tool on, Tab selects nothing.
    click("Button_Select");
    QTest::keyClick(window().windowHandle(), Qt::Key_Tab);
    settle();
    EXPECT_TRUE(selected().empty());
}

TEST_F(AnnotationDrawing, ForwardDeleteMovesTheSelectedOutputFileToTheTrash)
{
    open();
    const fs::path folder = GlobalVar::sharedInstance().stringOfPath_Output();
    ASSERT_FALSE(folder.empty());
    const fs::path file = folder / "Keep_or_not.jpg";
    writeFile(file, "not really a picture");
    // The trash of this test's own home.
    const fs::path data = folder.parent_path() / "data";
    fs::create_directories(data / "Trash" / "files");
    fs::create_directories(data / "Trash" / "info");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    window().capture().outputPanel().update_TableView_Output();
    window().capture().Button_RSide_ArrowLeft_click();
    ASSERT_TRUE(pumpFor(3000, [&] {
        return outlet("View_RSide")->isVisible() && !window().capture().panelSlide().sliding(outlet("View_RSide"));
    }));
    QListWidget* table = window().capture().outputPanel().table();
    ASSERT_TRUE(pumpFor(3000, [&] { return table->count() == 1; }));
    table->clearSelection();
    clickAt(table->viewport(), table->visualItemRect(table->item(0)).center());
    ASSERT_TRUE(table->item(0)->isSelected());
    // Objects over the picture are no business of the delete keys.
    answerNextQuestion("OK");
    QTest::keyClick(window().windowHandle(), Qt::Key_Delete);
    ASSERT_TRUE(pumpFor(5000, [&] { return !fs::exists(file); }));
    EXPECT_TRUE(pumpFor(3000, [&] { return table->count() == 0; }));
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "Keep_or_not.jpg")); // in the trash, not gone
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(AnnotationDrawing, DisappearingInkFadesAtEachTickAndGoesAfterItsDelay)
{
    open();
    click("Button_Pen");
    click("Button_LSide_Pen_DisappearInk");
    EXPECT_EQ(layer().annotationColour().alpha, double(0.6f)); // the ink's opacity
    click("Button_Pen");
    click("Button_Pen"); // the choices again: the delay pop-up is enabled for the ink
    auto* delay = qobject_cast<QComboBox*>(outlet("PopUpButton_LSide_Pen_DisappearInk"));
    ASSERT_TRUE(delay && delay->isEnabled());
    clickWidget(delay);
    ASSERT_TRUE(pumpFor(3000, [] { return QApplication::activePopupWidget() != nullptr; }));
    pumpFor(QApplication::doubleClickInterval() + 100,
        [] { return false; }); // a second click, not the opening one's release
    auto* list = QApplication::activePopupWidget()->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    clickAt(list->viewport(), list->visualRect(list->model()->index(1, 0)).center());
    settle();
    ASSERT_EQ(GlobalVar::sharedInstance().nLSideSelected_Pen_DisappearInk(), 1); // "5 Seconds": 25 ticks

    // Away from the pen's choices, which stay open over the picture's left side.
    drag(inPicture(0.45, 0.2), inPicture(0.8, 0.8), 10);
    auto strokes = ink();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_TRUE(objects().empty());
    auto stroke = strokes[0];
    EXPECT_FLOAT_EQ(stroke->fDisappearInk_AlphaValue, 0.6f);
    EXPECT_FLOAT_EQ(stroke->fDisappearInk_AlphaInterval, float(double(0.6f) / 25));
    EXPECT_TRUE(window().controller().isDisappearInkObjsUpdateDone);
    MainViewController& c = window().controller();
    float before = stroke->fDisappearInk_AlphaValue;
    int ticks = 0;
    for (; ticks < 24; ++ticks) {
        c.timer_ProcessingDisappearInk();
        ASSERT_EQ(ink().size(), 1u) << "gone after " << ticks + 1 << " ticks";
        EXPECT_NEAR(stroke->fDisappearInk_AlphaValue, before - stroke->fDisappearInk_AlphaInterval, 1e-6);
        before = stroke->fDisappearInk_AlphaValue;
    }
    // The 25th step takes the last of its opacity (floating point may leave a trace for one
    // more tick, 0.2 s).
    for (; ticks < 26 && !ink().empty(); ++ticks)
        c.timer_ProcessingDisappearInk();
    EXPECT_TRUE(ink().empty());
    EXPECT_LE(ticks, 26);
    // With the list empty the clock rests until the next stroke.
    c.timer_ProcessingDisappearInk();
    EXPECT_FALSE(c.isDisappearInkObjsUpdateDone);

    // A stroke being drawn holds the others' fade. A camera frame that lays the annotations out
    // again lets the fade go on (the window's resize and its first frames ask for such frames,
    // on a clock of their own), so nothing runs between the press and the tick: the press and
    // the move go in as the window system hands them over, delivered at once, without the event
    // pump QTest runs after each (which let such a frame in before the check).
    drag(inPicture(0.45, 0.2), inPicture(0.6, 0.4), 6);
    stroke = ink().at(0);
    QWindow* w = window().windowHandle();
    // The pointer comes to the point before the press, as a hand brings it there: a pen starts
    // only where the pointer is known to be over the picture.
    QTest::mouseMove(w, windowPoint(inPicture(0.6, 0.6)));
    const auto deliver = [&](QPoint at, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type) {
        ++QTest::lastMouseTimestamp; // after the last event QTest sent, as it counts
        qt_handleMouseEvent(w, at, w->mapToGlobal(at), held, button, type, Qt::NoModifier, QTest::lastMouseTimestamp);
    };
    QTestPrivate::qtestMouseButtons = Qt::LeftButton; // the release below lifts it
    deliver(windowPoint(inPicture(0.6, 0.6)), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    deliver(windowPoint(inPicture(0.62, 0.6)), Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    ASSERT_FALSE(c.isDisappearInkObjsUpdateDone) << "the new stroke did not start";
    const float held = stroke->fDisappearInk_AlphaValue;
    c.timer_ProcessingDisappearInk();
    EXPECT_EQ(stroke->fDisappearInk_AlphaValue, held);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, windowPoint(inPicture(0.62, 0.6)));
}

TEST_F(AnnotationDrawing, MaskSpotlightAndGridLayersCoverWhatTheirCodesSay)
{
    open();
    auto* label = qobject_cast<QLabel*>(outlet("ImageView_MaskHighlightLayer_Visualizer"));
    auto layerImage = [&](QLabel* l) { return l->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888); };
    const int W = window().controller().nCurrent_ClipViewW_Visualizer,
              H = window().controller().nCurrent_ClipViewH_Visualizer;

    click("Button_Mask");
    QImage m = layerImage(label);
    ASSERT_EQ(m.size(), QSize(W, H));
    EXPECT_EQ(m.pixelColor(W / 2, H / 2), QColor(0, 0, 0, 255)); // covered inside
    EXPECT_EQ(m.pixelColor(W / 2 - 150, H / 2 - 150), QColor(0, 0, 0, 255)); // its corner
    EXPECT_EQ(m.pixelColor(W / 2 - 152, H / 2).alpha(), 0); // see-through outside
    EXPECT_EQ(m.pixelColor(5, 5).alpha(), 0);
    EXPECT_FALSE(outlet("Button_Pen")->isEnabled()); // the mask locks the panel
    EXPECT_TRUE(outlet("Button_AdjCancel_Visualizer")->isVisible());
    screenshot(window(), "mask");
    // The cover toggle gives the see-through black.
    click("Button_AdjTransparent_Visualizer");
    EXPECT_EQ(layerImage(label).pixelColor(W / 2, H / 2), QColor(0, 0, 0, 179));
    // A drag inside moves it: its centre goes to the pointer.
    const platform::CGPoint area = host().areaOrigin();
    const QPoint from(int(area.x) + W / 2, window().height() - int(area.y) - H / 2);
    QWindow* w = window().windowHandle();
    QTest::mouseMove(w, from);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(w, from + QPoint(-20 * i, -10 * i));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, from + QPoint(-100, -50));
    settle();
    m = layerImage(label);
    EXPECT_EQ(m.pixelColor(W / 2 - 100, H / 2 - 50).alpha(), 179);
    EXPECT_EQ(m.pixelColor(W / 2 + 100, H / 2 + 100).alpha(), 0);
    EXPECT_FLOAT_EQ(layer().myMaskObj()->fMH_CX_oc, float(W / 2 - 100));
    click("Button_AdjCancel_Visualizer");
    m = layerImage(label);
    EXPECT_EQ(m.pixelColor(W / 2 - 100, H / 2 - 50).alpha(), 0);
    EXPECT_FALSE(outlet("Button_AdjCancel_Visualizer")->isVisible());
    EXPECT_TRUE(outlet("Button_Pen")->isEnabled());

    // The spotlight: dark all over but a clear circle in the middle.
    click("Button_Highlight");
    m = layerImage(label);
    EXPECT_EQ(m.pixelColor(W / 2, H / 2).alpha(), 0);
    EXPECT_EQ(m.pixelColor(W / 2 + 140, H / 2).alpha(), 0);
    EXPECT_EQ(m.pixelColor(W / 2 + 145, H / 2 + 145), QColor(0, 0, 0, 179)); // the box's corner is outside the circle
    EXPECT_EQ(m.pixelColor(3, 3), QColor(0, 0, 0, 179));
    screenshot(window(), "spotlight");
    click("Button_Highlight");
    EXPECT_EQ(layerImage(label).pixelColor(3, 3).alpha(), 0);

    // Grid lines: 3 x 3 lines at thirds of the area, white at half opacity.
    auto* grid = qobject_cast<QLabel*>(outlet("ImageView_GridLinesLayer_Visualizer"));
    click("Button_GridLines");
    click("Button_LSide_GridLines_3x3");
    QImage g = layerImage(grid);
    ASSERT_EQ(g.size(), QSize(W, H));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(g.pixelColor(i * (W / 3), 7), QColor(255, 255, 255, 128)) << i;
        EXPECT_EQ(g.pixelColor(7, i * (H / 3)), QColor(255, 255, 255, 128)) << i;
        EXPECT_EQ(g.pixelColor(i * (W / 3) + 1, 7).alpha(), 0) << i;
    }
    screenshot(window(), "grid");
    // A chosen grid stays through another tool.
    click("Button_Select");
    EXPECT_EQ(layerImage(grid).pixelColor(W / 3, 7).alpha(), 128);
    EXPECT_EQ(qobject_cast<KlemAnswerButton*>(outlet("Button_GridLines"))->buttonState(), 3u);
}

TEST_F(AnnotationDrawing, ClearAllAsksAndRemovesEveryObject)
{
    open();
    click("Button_Pen");
    drag(inPicture(0.1, 0.2), inPicture(0.3, 0.4), 6);
    click("Button_Text");
    press(inPicture(0.5, 0.5));
    QTest::keyClick(window().windowHandle(), 'x');
    ASSERT_EQ(objects().size(), 2u);
    QPointer<QObject> field = objects()[1]->textFieldObj;
    answerNextQuestion("Cancel");
    click("Button_ClearAll");
    EXPECT_EQ(objects().size(), 2u);
    EXPECT_FALSE(GlobalVar::sharedInstance().isLSideSelected_Text()); // the tools went off all the same
    answerNextQuestion("Clear All");
    click("Button_ClearAll");
    EXPECT_TRUE(objects().empty());
    settle();
    EXPECT_TRUE(!field || !qobject_cast<QWidget*>(field.data())->isVisible());
}

TEST_F(AnnotationDrawing, ASnapshotCarriesTheDrawingAtItsPlaceAfterARotationAndAZoom)
{
    open();
    // The thickest line: the thickness slider to its end.
    click("Button_LineOption");
    auto* slider = qobject_cast<QSlider*>(outlet("Slider_LSide_LineOption"));
    ASSERT_TRUE(slider && slider->isVisible());
    clickWidget(slider);
    QTest::keyClick(window().windowHandle(), Qt::Key_End);
    settle();
    EXPECT_EQ(GlobalVar::sharedInstance().nLSideSelected_LineOption(), 33);
    EXPECT_EQ(qobject_cast<QLabel*>(outlet("TextField_LSide_LineOption"))->text(), "33");
    click("Button_Pen");
    EXPECT_TRUE(outlet("View_LSide_LineOptionExpand")->isHidden()); // the pen closed the thickness
    // A straight stroke along v = 0.35, over the green and magenta bars.
    drag(inPicture(0.35, 0.35), inPicture(0.60, 0.35), 12);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0]->nObjThickness, 33);

    auto& gv = GlobalVar::sharedInstance();
    gv.setIndexOfSelectedRotate_Visualizer(kRotateCW);
    waitForRelayout();
    gv.setFZoomValue_Visualizer(1.5f);
    waitForRelayout();
    screenshot(window(), "before_snapshot");

    std::vector<std::string> told;
    window().capture().tellUser = [&](const std::string& m) { told.push_back(m); };
    gv.setStrSettings_ExportLog_Current("1");
    click("Button_Snapshot");
    const fs::path folder = gv.stringOfPath_Output();
    std::vector<fs::path> files;
    ASSERT_TRUE(pumpFor(30000,
        [&] {
            files.clear();
            std::error_code ec;
            for (auto& e : fs::directory_iterator(folder, ec))
                if (e.path().filename().string().front() != '.') // not a file still being written
                    files.push_back(e.path());
            return files.size() == 1;
        }))
        << "no snapshot in " << folder << ": " << (told.empty() ? std::string() : told[0])
        << readFile(gv.stringOfPath_LogFile());
    ASSERT_TRUE(window().capture().waitForSnapshot(std::chrono::seconds(30)));
    const QImage shot(QString::fromStdString(files[0].string()));
    ASSERT_FALSE(shot.isNull()) << files[0];
    // The picture turned a quarter: 960 x 1280. A point at (u, v) of the picture as drawn is at
    // (v, 1 - u) of the turned one, whose top row is first in the file: column v W, row u H.
    ASSERT_EQ(shot.size(), QSize(kFrameH, kFrameW));
    for (double u : {0.40, 0.47, 0.55}) {
        const QColor c = shot.pixelColor(int(0.35 * shot.width()), int(u * shot.height()));
        EXPECT_TRUE(isRed(c)) << "u " << u << ": " << c.red() << "," << c.green() << "," << c.blue();
    }
    // And not where nothing was drawn.
    EXPECT_FALSE(isRed(shot.pixelColor(int(0.8 * shot.width()), int(0.47 * shot.height()))));
    gv.setIndexOfSelectedRotate_Visualizer(kRotateNone);
    gv.setFZoomValue_Visualizer(kZoomValueMin);
}

namespace {

std::string run(const std::string& command) { return test_tools::runCommand(command); }

// The text of a key's value in plistutil's XML: "<key>name</key>" then the next element's text.
std::string valueAfterKey(const std::string& xml, const std::string& key, size_t from = 0)
{
    const size_t k = xml.find("<key>" + key + "</key>", from);
    if (k == std::string::npos)
        return {};
    const size_t open = xml.find('>', xml.find('<', k + key.size() + 11));
    const size_t close = xml.find('<', open);
    return xml.substr(open + 1, close - open - 1);
}

} // namespace

TEST_F(AnnotationDrawing, TheAnnotationColourSurvivesARestart)
{
    open();
    click("Button_ColorOption");
    ASSERT_NE(host().colorPanel(), nullptr);
    QLineEdit* html = nullptr;
    for (auto* e : host().colorPanel()->findChildren<QLineEdit*>())
        if (e->text().startsWith('#'))
            html = e;
    ASSERT_NE(html, nullptr);
    clickWidget(html);
    QTest::keyClick(html->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    for (char ch : std::string("#2040c0"))
        QTest::keyClick(html->window()->windowHandle(), ch);
    QTest::keyClick(html->window()->windowHandle(), Qt::Key_Return);
    settle();
    const drawing::RGBA chosen{0x20 / 255.0, 0x40 / 255.0, 0xc0 / 255.0, 1.0};
    EXPECT_NEAR(layer().annotationColour().blue, chosen.blue, 1e-3);
    click("Button_Pen");
    drag(inPicture(0.45, 0.2), inPicture(0.7, 0.4), 6);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_NEAR(objects()[0]->objColor.green, chosen.green, 1e-3);

    // The settings file as plistutil reads it.
    const fs::path settings = GlobalVar::sharedInstance().plistSettingsPath_SharedPublic();
    const fs::path out = settings.parent_path() / "settings_as_read.xml";
    run(std::string(PLISTUTIL) + " -i '" + settings.string() + "' -f xml -o '" + out.string() + "'");
    const std::string xml = readFile(out);
    const size_t option = xml.find("<key>ColorOption</key>");
    ASSERT_NE(option, std::string::npos) << xml.substr(0, 200);
    EXPECT_EQ(valueAfterKey(xml, "isSet", option), "1");
    std::string data = valueAfterKey(xml, "Color", option);
    data.erase(std::remove_if(data.begin(), data.end(), [](char ch) { return std::isspace(uint8_t(ch)); }), data.end());
    const QByteArray inner = QByteArray::fromBase64(QByteArray::fromStdString(data));
    const fs::path colourFile = settings.parent_path() / "colour.plist";
    writeFile(colourFile, inner.toStdString());
    const std::string colourXml = run(std::string(PLISTUTIL) + " -i '" + colourFile.string() + "' -f xml -o -");
    EXPECT_NEAR(std::stod(valueAfterKey(colourXml, "Red")), chosen.red, 1e-6) << colourXml;
    EXPECT_NEAR(std::stod(valueAfterKey(colourXml, "Green")), chosen.green, 1e-6);
    EXPECT_NEAR(std::stod(valueAfterKey(colourXml, "Blue")), chosen.blue, 1e-6);
    EXPECT_NEAR(std::stod(valueAfterKey(colourXml, "Alpha")), 1.0, 1e-6);

    // A new start reads the file again and begins with that colour.
    window().close();
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsData(std::nullopt);
    setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    open();
    EXPECT_NEAR(layer().annotationColour().red, chosen.red, 1e-6);
    EXPECT_NEAR(layer().annotationColour().blue, chosen.blue, 1e-6);
    EXPECT_EQ(window().color("TextField_ColorOptionL1"), drawing::packedARGB(chosen));
}

namespace {

// A control a user can read: a title or a picture.
bool showsSomething(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return !b->text().trimmed().isEmpty() || !b->icon().isNull();
    if (auto* l = qobject_cast<QLabel*>(w))
        return !l->text().trimmed().isEmpty() || !l->pixmap().isNull();
    return true;
}

} // namespace

// Every choice in every sub-panel, and every control that follows the mask and the spotlight,
// shows a title or a picture; the ten shape choices show ten different pictures.
TEST_F(AnnotationDrawing, EveryChoiceAndAdjustControlShowsWhatItDoes)
{
    open();
    const std::pair<const char*, const char*> tools[] = {{"Button_Shape", "View_LSide_ShapeExpand"},
        {"Button_Pen", "View_LSide_PenExpand"}, {"Button_GridLines", "View_LSide_GridLinesExpand"},
        {"Button_LineOption", "View_LSide_LineOptionExpand"},
        {"Button_Mask", "View_LSide_MaskExpand"}, {"Button_Highlight", "View_LSide_HighlightExpand"}};
    for (auto [tool, expand] : tools) {
        click(tool);
        QWidget* panel = outlet(expand);
        ASSERT_TRUE(panel->isVisible()) << expand;
        int shown = 0;
        for (auto* b : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (b->isVisible()) {
                ++shown;
                EXPECT_TRUE(showsSomething(b)) << b->objectName().toStdString() << " in " << expand << " is blank";
            }
        EXPECT_GT(shown, 0) << expand;
        const auto problems = widget_checks::layoutProblems(&window());
        EXPECT_TRUE(problems.empty()) << "with " << expand << " open:\n" << widget_checks::describe(problems);
        const bool overlay = std::string(tool) == "Button_Mask" || std::string(tool) == "Button_Highlight";
        if (overlay) {
            for (const char* control : {"Button_AdjCancel_Visualizer", "ImageView_AdjScale_Visualizer",
                     "Button_AdjBlack_Visualizer", "Button_AdjTransparent_Visualizer"}) {
                if (outlet(control)->isVisible()) {
                    EXPECT_TRUE(showsSomething(outlet(control))) << control << " is blank";
                }
            }
        }
        if (overlay || std::string(tool) == "Button_GridLines")
            click(tool); // these stay on until their own button goes off
    }
    std::vector<QImage> shapes;
    for (const char* name : {"Button_LSide_Shape_SquareLine", "Button_LSide_Shape_Square",
             "Button_LSide_Shape_RoundLine", "Button_LSide_Shape_Round", "Button_LSide_Shape_TriangleLine",
             "Button_LSide_Shape_Triangle", "Button_LSide_Shape_Line", "Button_LSide_Shape_DottedLine",
             "Button_LSide_Shape_SingleArrow", "Button_LSide_Shape_DoubleArrow"}) {
        auto* b = qobject_cast<QAbstractButton*>(outlet(name));
        ASSERT_NE(b, nullptr);
        shapes.push_back(b->icon().pixmap(b->iconSize()).toImage());
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j)
            EXPECT_NE(shapes[i], shapes[j]) << "shape choices " << i << " and " << j << " look the same";
}

// Pictures of the window for a person to look at: the left panel with its sub-panels, drawings of
// every kind, a selection, text, and the overlays.
TEST_F(AnnotationDrawing, Screenshots)
{
    open();
    screenshot(window(), "panel_idle");
    click("Button_Shape");
    screenshot(window(), "panel_shapes");
    click("Button_LSide_Shape_RoundLine");
    drag(inPicture(0.05, 0.55), inPicture(0.25, 0.9));
    chooseShape("Button_LSide_Shape_SingleArrow");
    drag(inPicture(0.30, 0.8), inPicture(0.50, 0.6));
    chooseShape("Button_LSide_Shape_Triangle");
    drag(inPicture(0.05, 0.1), inPicture(0.2, 0.4));
    click("Button_Pen");
    screenshot(window(), "panel_pens");
    click("Button_LSide_Pen_HighlighterPen");
    drag(inPicture(0.45, 0.15), inPicture(0.9, 0.45), 20);
    click("Button_Text");
    press(inPicture(0.55, 0.85));
    for (char ch : std::string("Annotation"))
        QTest::keyClick(window().windowHandle(), ch);
    QTest::keyClick(window().windowHandle(), Qt::Key_Return);
    click("Button_Select");
    drag(inPicture(0.02, 0.5), inPicture(0.3, 0.95));
    screenshot(window(), "drawings_selected");
    click("Button_GridLines");
    screenshot(window(), "panel_grid");
    click("Button_LSide_GridLines_4x4");
    click("Button_LineOption");
    screenshot(window(), "panel_thickness_grid");
    click("Button_LineOption");
    click("Button_Highlight");
    screenshot(window(), "spotlight_over_drawings");
    click("Button_Highlight");
    click("Button_Mask");
    screenshot(window(), "panel_mask");
    click("Button_LSide_MaskTransparent");
    screenshot(window(), "mask_see_through");
    click("Button_Mask");
    click("Button_Eraser"); // the eraser has no sub-panel of its own
    hover(inPicture(0.15, 0.25));
    screenshot(window(), "eraser_over_triangle");
    click("Button_Text");
    if (QWidget* font = host().fontPanel())
        screenshot(*font, "font_panel");
}

// The left panel slides away by its arrow and comes back by the arrow that stays, its buttons
// answering again.
TEST_F(AnnotationDrawing, TheLeftPanelSlidesAwayAndBackByItsArrows)
{
    open();
    click("Button_Pen");
    QWidget* panel = outlet("View_LSide");
    const int shownX = panel->x();
    auto& slide = window().capture().panelSlide();
    click("Button_LSide_ArrowLeft");
    ASSERT_TRUE(pumpFor(3000, [&] { return panel->isHidden() && !slide.sliding(panel); }));
    settle();
    screenshot(window(), "panel_hidden");
    // The arrow that brings it back lies inside the window, where nothing covers it.
    QWidget* showArrow = outlet("Button_LSide_ArrowRight");
    ASSERT_TRUE(showArrow->isVisible());
    EXPECT_TRUE(window().rect().contains(showArrow->mapTo(&window(), showArrow->rect().center())));
    click("Button_LSide_ArrowRight");
    ASSERT_TRUE(pumpFor(3000, [&] { return !panel->isHidden() && !slide.sliding(panel) && panel->x() == shownX; }));
    settle();
    screenshot(window(), "panel_back");
    click("Button_Select"); // the panel's buttons answer again
    EXPECT_TRUE(GlobalVar::sharedInstance().isLSideSelected_Select());
}

TEST_F(AnnotationDrawing, TheDocumentCropFrameShowsTheManualCornersAndACornerFollowsADrag)
{
    open();
    click("Button_BSideExpand");
    ASSERT_TRUE(pumpFor(3000, [&] { return outlet("Button_FuncExpand_DocumentCrop")->isVisible(); }));
    ASSERT_TRUE(pumpFor(3000, [&] { return !window().capture().panelSlide().sliding(outlet("View_BSide_Expand")); }));
    click("Button_FuncExpand_DocumentCrop");
    ASSERT_TRUE(pumpFor(3000, [&] { return GlobalVar::sharedInstance().nFuncExpandSelected() == kDocumentCrop; }));
    ASSERT_TRUE(pumpFor(3000, [&] { return outlet("Button_DocumentCrop_ManualCrop")->isVisible(); }));
    click("Button_DocumentCrop_ManualCrop");
    auto& gv = GlobalVar::sharedInstance();
    ASSERT_TRUE(gv.isDocumentCrop_ManualCrop());
    // The function panel slides away over the picture's lower part; a loaded machine takes a while.
    ASSERT_TRUE(pumpFor(10000, [&] { return !window().capture().panelSlide().sliding(outlet("View_BSide_Expand")); }));
    gv.setIsCIPerspectiveCorrection(true); // the picture's rectangle search has reported
    // A quadrilateral of our own, in document points.
    const CGPoint bl = inPicture(0.2, 0.2), br = inPicture(0.8, 0.25), tr = inPicture(0.7, 0.8), tl = inPicture(0.3, 0.75);
    gv.setPt_PerspectiveCorrection_BL(bl);
    gv.setPt_PerspectiveCorrection_BR(br);
    gv.setPt_PerspectiveCorrection_TR(tr);
    gv.setPt_PerspectiveCorrection_TL(tl);
    outlet("View_MyVMDocCrop")->update();
    settle();
    auto green = [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
    // The handle squares, 11 points centred on each corner, green (a loaded machine may paint late).
    // Frames tracked before the manual crop began may still be on their way and report no
    // rectangle; the state is set again until it has held for a while.
    auto since = std::chrono::steady_clock::now();
    pumpFor(10000, [&] {
        if (!gv.isCIPerspectiveCorrection()) {
            gv.setIsCIPerspectiveCorrection(true);
            outlet("View_MyVMDocCrop")->update();
            since = std::chrono::steady_clock::now();
            return false;
        }
        if (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(500))
            return false;
        for (CGPoint c : {bl, br, tr, tl})
            if (!green(pixel({c.x + 4, c.y - 4})))
                return false;
        return true;
    });
    for (CGPoint c : {bl, br, tr, tl})
        EXPECT_TRUE(green(pixel({c.x + 4, c.y - 4}))) << c.x << "," << c.y << " manual " << gv.isDocumentCrop_ManualCrop()
                                                      << " function " << gv.nFuncExpandSelected() << " rectangle "
                                                      << gv.isCIPerspectiveCorrection();
    // Its bounding box is what the hover tests read.
    const platform::CGRect box = gv.rectBoundingBox_DocManualCrop();
    EXPECT_NEAR(box.origin.x, bl.x, 2);
    EXPECT_NEAR(box.origin.y, bl.y, 2);
    EXPECT_NEAR(box.origin.x + box.size.width, br.x, 2);
    EXPECT_NEAR(box.origin.y + box.size.height, tr.y, 2);
    screenshot(window(), "document_crop_manual");
    // The pointer over a corner, then a drag: that corner follows the pointer.
    hover(tr);
    EXPECT_TRUE(gv.isPosIn_pt_PerspectiveCorrection_TR());
    EXPECT_EQ(window().cursor().shape(), Qt::CrossCursor);
    const CGPoint to{tr.x + 40, tr.y - 30};
    drag(tr, to);
    EXPECT_EQ(gv.pt_PerspectiveCorrection_TR(), to);
    EXPECT_EQ(gv.pt_PerspectiveCorrection_BL(), bl);
    gv.setIsCIPerspectiveCorrection(false);
}
