// The annotation layer's rules without a window: the left panel's layout, the exclusion rule
// between tools, the pen's opacity, the Tab step, the move refused at the picture's edge, the
// handles of a scale, and the rubber band's rule.
#include "core/AnnotationRecords.h"
#include "core/GlobalVar.h"
#include "core/ToolCodes.h"
#include "core/tests/core_test_support.h"
#include "drawing/HitTests.h"
#include "drawing/Renderer.h"
#include "settings/AnswerButtonState.h"
#include "visualizer/AnnotationLayer.h"
#include "visualizer/MainViewController.h"
#include "visualizer/tests/fake_visualizer_view.h"

#include <gtest/gtest.h>

using namespace visualizer;
using platform::CGPoint;
using platform::CGRect;

namespace {

// The window's side without widgets: geometry it is given, and what it was asked.
class FakeHost : public AnnotationHost {
public:
    explicit FakeHost(FakeVisualizerView& view)
        : view_(view)
    {
    }
    CGRect picture{{100, 50}, {800, 600}};
    std::vector<CursorKind> cursors;
    int colourPanelOpens = 0;
    bool answer = true;

    void setCursor(CursorKind c) override { cursors.push_back(c); }
    CGRect renderRect() const override { return picture; }
    platform::CGSize displayedPictureSize() const override { return picture.size; }
    platform::CGSize pipPictureSize() const override { return {}; }
    CGPoint areaOrigin() const override { return {}; }
    CGPoint visibleDocumentOrigin() const override { return {}; }
    void scrollPreviewTo(CGPoint) override { }
    void resizeAnnotationViews(platform::CGSize) override { }
    CGRect frameInContent(const std::string& o) const override { return view_.at(o).frame; }
    void setFrame(const std::string& o, const CGRect& f) override { view_.at(o).frame = f; }
    QObject* createTextField(const CGRect&, const TextFont&, const drawing::RGBA&) override { return nullptr; }
    void attachTextField(QObject*) override { }
    void removeTextField(QObject*) override { }
    void focusTextField(QObject*) override { }
    bool isTextFieldInFocus(QObject*) const override { return false; }
    std::string textFieldString(QObject*) const override { return {}; }
    double textFieldPointSize(QObject*) const override { return 0; }
    TextFont textFieldFont(QObject*) const override { return {}; }
    void setTextFieldFrame(QObject*, const CGRect&) override { }
    CGRect sizeTextFieldToFit(QObject*) override { return {}; }
    void setTextFieldBordered(QObject*, bool) override { }
    void setSelectionFont(QObject*, const TextFont&) override { }
    void setSelectionAttribute(QObject*, TextAttribute, bool) override { }
    void setSelectionColour(QObject*, TextColourRole, const drawing::RGBA&) override { }
    void setTextFieldPointSize(QObject*, double) override { }
    void openColorPanel(const drawing::RGBA&, std::function<void(const drawing::RGBA&)>) override
    {
        ++colourPanelOpens;
    }
    void setColorPanelColour(const drawing::RGBA&) override { }
    void closeColorPanel() override { }
    void openFontPanel(const TextFont&, FontPanelCallbacks) override { }
    void closeFontPanel() override { }
    bool ask(const std::string&, const std::string&, const std::string&, const std::string&) override { return answer; }
    void showGridLayer(const QImage&) override { }
    void showMaskHighlightLayer(const QImage&) override { }
    void slideLeftPanel(bool show) override { view_.at("View_LSide").hidden = !show; }
    void setButtonImages(const std::string&, const std::string&) override { }
    void configureSlider(const std::string&, int, int, int) override { }

private:
    FakeVisualizerView& view_;
};

class AnnotationLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        auto& gv = GlobalVar::sharedInstance();
        gv.arrayMyVMObjs_ensure()->removeAll();
        gv.arrayMyVMDisappearInkPenObjs_ensure()->removeAll();
        gv.setNLSideSelected_GridLines(LSide_GridLines_None);
        gv.setNLSideSelected_Pen(LSide_Pen_SmoothPen);
        for (auto setter : {&GlobalVar::setIsLSideSelected_Mask, &GlobalVar::setIsLSideSelected_Highlight,
                 &GlobalVar::setIsLSideSelected_GridLines, &GlobalVar::setIsLSideSelected_Select,
                 &GlobalVar::setIsLSideSelected_Move, &GlobalVar::setIsLSideSelected_Shape,
                 &GlobalVar::setIsLSideSelected_Pen, &GlobalVar::setIsLSideSelected_Eraser,
                 &GlobalVar::setIsLSideSelected_LineOption, &GlobalVar::setIsLSideSelected_Text})
            (gv.*setter)(false);
        controller = std::make_shared<MainViewController>(view, VisualizerHooks{});
        layer = std::make_unique<AnnotationLayer>(*controller, host);
    }
    void TearDown() override
    {
        layer.reset();
        controller->windowWillClose();
        GlobalVar::sharedInstance().arrayMyVMObjs_ensure()->removeAll();
    }

    // A click on a selectable tool button: it toggles itself, then its action runs.
    void toggle(const char* button, void (AnnotationLayer::*action)())
    {
        auto& state = view.at(button).state;
        state = state == AnswerButtonStateSelected ? AnswerButtonStateNormal : AnswerButtonStateSelected;
        ((*layer).*action)();
    }

    std::shared_ptr<MyVMObj> add(int64_t type, CGPoint a1, CGPoint a3)
    {
        auto o = std::make_shared<MyVMObj>();
        o->nObjType = type;
        o->pt_Apex1 = a1;
        o->pt_Apex2 = {a1.x, a3.y};
        o->pt_Apex3 = a3;
        o->pt_Apex4 = {a3.x, a1.y};
        drawing::refreshGeometry(*o);
        GlobalVar::sharedInstance().arrayMyVMObjs_ensure()->append(o);
        return o;
    }

    TempHome home;
    FakeVisualizerView view;
    FakeHost host{view};
    std::shared_ptr<MainViewController> controller;
    std::unique_ptr<AnnotationLayer> layer;
};

} // namespace

TEST_F(AnnotationLayerTest, LeftPanelLayoutIsCompactBelowThirteenButtonsAndSpreadAboveIt)
{
    // The buttons' height runs from 80 above the panel's arrow to 40 below the indicator.
    struct Case {
        int height;
        double docHeight, pip, clearAll;
    } cases[] = {
        {300, 520, 480, 0}, // compact: the buttons scroll
        {532, 520, 480, 0}, // still compact, no gaps
        {533, 533, 533 + 1 - 41, 533 + 1 - 13 * 41}, // spread with a 1-point gap
        {800, 800, 760, 64}, // the gap is held at 18: pitch 58, top 818
    };
    for (const Case& c : cases) {
        view.at("ScrollView_LSideFuncBtn").frame = {{0, 0}, {110, 100}};
        view.at("Button_LSide_ArrowLeft").frame = {{8, 0}, {30, 28}};
        view.at("ImageView_DeviceConnect").frame = {{8, 80.0 + 40 + c.height}, {94, 16}};
        layer->func_RearrangeLBtnsPos();
        EXPECT_EQ(view.at("ScrollView_LSideFuncBtn").frame.size.height, c.height) << c.height;
        EXPECT_EQ(view.at("ScrollView_LSideFuncBtn").frame.origin.y, 80) << c.height;
        EXPECT_EQ(view.at("View_LSideFuncBtn").frame.size.height, c.docHeight) << c.height;
        EXPECT_EQ(view.at("Button_PIP").frame.origin.y, c.pip) << c.height;
        EXPECT_EQ(view.at("Button_ClearAll").frame.origin.y, c.clearAll) << c.height;
    }
}

TEST_F(AnnotationLayerTest, SwitchingAToolOnReleasesTheOthersItsRowNames)
{
    auto& gv = GlobalVar::sharedInstance();
    // Line option beside the shape tool: both stay, the shape's choices stay open.
    toggle("Button_Shape", &AnnotationLayer::Button_Shape_click);
    toggle("Button_LineOption", &AnnotationLayer::Button_LineOption_click);
    EXPECT_TRUE(gv.isLSideSelected_Shape());
    EXPECT_FALSE(view.at("View_LSide_ShapeExpand").hidden);
    // The shape again (off, then on) closes the thickness.
    toggle("Button_Shape", &AnnotationLayer::Button_Shape_click);
    toggle("Button_Shape", &AnnotationLayer::Button_Shape_click);
    EXPECT_FALSE(gv.isLSideSelected_LineOption());
    EXPECT_EQ(view.at("Button_LineOption").state, uint64_t(AnswerButtonStateNormal));
    EXPECT_TRUE(view.at("View_LSide_LineOptionExpand").hidden);

    // A chosen grid stays through Select; a grid of None goes.
    gv.setNLSideSelected_GridLines(LSide_GridLines_3x3);
    toggle("Button_GridLines", &AnnotationLayer::Button_GridLines_click);
    toggle("Button_Select", &AnnotationLayer::Button_Select_click);
    EXPECT_TRUE(gv.isLSideSelected_GridLines());
    EXPECT_EQ(view.at("Button_GridLines").state, uint64_t(AnswerButtonStateSelected));
    EXPECT_FALSE(gv.isLSideSelected_Shape());
    gv.setNLSideSelected_GridLines(LSide_GridLines_None);
    toggle("Button_Eraser", &AnnotationLayer::Button_Eraser_click);
    EXPECT_FALSE(gv.isLSideSelected_GridLines());
    EXPECT_FALSE(gv.isLSideSelected_Select());

    // The colour option keeps the pen on; the mask locks every other tool.
    toggle("Button_Pen", &AnnotationLayer::Button_Pen_click);
    layer->Button_ColorOption_click();
    EXPECT_TRUE(gv.isLSideSelected_Pen());
    EXPECT_EQ(host.colourPanelOpens, 1);
    toggle("Button_Mask", &AnnotationLayer::Button_Mask_click);
    EXPECT_FALSE(gv.isLSideSelected_Pen());
    for (const char* b : {"Button_Highlight", "Button_Pen", "Button_Select", "Button_ClearAll", "Button_Text"})
        EXPECT_FALSE(view.at(b).enabled) << b;
    EXPECT_TRUE(view.at("TextField_ColorOptionL1").hidden);
    toggle("Button_Mask", &AnnotationLayer::Button_Mask_click);
    EXPECT_TRUE(view.at("Button_Pen").enabled);
}

TEST_F(AnnotationLayerTest, ThePenGivesTheColourItsOpacityAndTheShapeTakesItBack)
{
    auto& gv = GlobalVar::sharedInstance();
    controller->annotationColour = {1, 0, 0, 1};
    struct Case {
        int64_t pen;
        double alpha;
    } cases[] = {{LSide_Pen_HighlighterPen, 0.5}, {LSide_Pen_DisappearInk, double(0.6f)}, {LSide_Pen_SmoothPen, 1.0}};
    for (auto c : cases) {
        gv.setNLSideSelected_Pen(c.pen);
        layer->update_LSidePenButtonState();
        EXPECT_EQ(controller->annotationColour.alpha, c.alpha);
        EXPECT_EQ(controller->annotationColour.red, 1.0);
        EXPECT_EQ(view.at("PopUpButton_LSide_Pen_DisappearInk").enabled, c.pen == LSide_Pen_DisappearInk);
    }
    gv.setNLSideSelected_Pen(LSide_Pen_HighlighterPen);
    layer->update_LSidePenButtonState();
    toggle("Button_Shape", &AnnotationLayer::Button_Shape_click);
    EXPECT_EQ(controller->annotationColour.alpha, 1.0);
}

TEST_F(AnnotationLayerTest, TabSelectsTheObjectAfterTheLastSelectedAndWrapsAround)
{
    std::vector<std::shared_ptr<MyVMObj>> objs;
    for (int i = 0; i < 5; ++i)
        objs.push_back(add(drawing::SquareLine, {200.0 + 10 * i, 200}, {300.0 + 10 * i, 300}));
    struct Case {
        std::vector<int> selected;
        int next;
    } cases[] = {{{}, 0}, {{4}, 0}, {{1, 3}, 4}, {{0}, 1}};
    for (const Case& c : cases) {
        for (auto& o : objs)
            o->isObjSelected = false;
        for (int i : c.selected)
            objs[size_t(i)]->isObjSelected = true;
        layer->func_SelectNextObj_withKeyboard_Tab();
        for (size_t i = 0; i < objs.size(); ++i)
            EXPECT_EQ(objs[i]->isObjSelected, int(i) == c.next) << "case next " << c.next << " object " << i;
    }
}

TEST_F(AnnotationLayerTest, AMoveThatWouldLeaveThePictureIsRefusedWhole)
{
    // The picture runs from x 100 to 900; one object ends 3 points from its right edge.
    auto near = add(drawing::SquareLine, {800, 100}, {897, 200});
    auto other = add(drawing::Round, {300, 300}, {400, 400});
    near->isObjSelected = other->isObjSelected = true;
    layer->pointer().locationPos_Visualizer_backup = {500, 500};
    layer->func_Draw_SelectedObj_Move({505, 500});
    EXPECT_EQ(near->pt_Apex3, (CGPoint{897, 200}));
    EXPECT_EQ(other->pt_Apex1, (CGPoint{300, 300}));
    layer->func_Draw_SelectedObj_Move({502, 500});
    EXPECT_EQ(near->pt_Apex3, (CGPoint{899, 200}));
    EXPECT_EQ(other->pt_Apex1, (CGPoint{302, 300}));
}

TEST_F(AnnotationLayerTest, AScaleMovesTheHeldCornerAndItsNeighboursOfTheFirstHeldShapeOnly)
{
    auto rect = add(drawing::SquareLine, {200, 200}, {300, 300});
    auto tri = add(drawing::Triangle, {400, 200}, {500, 300});
    rect->isObjSelected = tri->isObjSelected = true;
    rect->isPosIn_Apex1 = true;
    tri->isPosIn_Apex2 = true;
    layer->func_Draw_SelectedObj_Scale({350, 350}); // apex 1 past apex 3
    EXPECT_EQ(rect->pt_Apex1, (CGPoint{350, 350}));
    EXPECT_EQ(rect->pt_Apex2.x, 350);
    EXPECT_EQ(rect->pt_Apex4.y, 350);
    EXPECT_EQ(rect->pt_Apex3, (CGPoint{300, 300}));
    EXPECT_EQ(tri->pt_Apex2, (CGPoint{400, 300})); // the later shape is left alone
    // Drawn from the stored points as they are: a rectangle between the two corners.
    drawing::refreshGeometry(*rect);
    EXPECT_EQ(rect->rectBoundingBox, (CGRect{{300, 300}, {50, 50}}));
}

TEST_F(AnnotationLayerTest, TheBandSelectsWhatItEnclosesAndAnUntouchedBandDeselectsAll)
{
    auto inside = add(drawing::SquareLine, {200, 200}, {300, 300});
    auto crossing = add(drawing::SquareLine, {280, 280}, {400, 400});
    auto band = std::make_shared<MyVMObj>();
    // Dragged toward the lower left: a negative size, the same rectangle.
    band->rectBoundingBox = drawing::standardized({{350, 350}, {-200, -200}});
    GlobalVar::sharedInstance().setMyVMObj_SelectRect(band);
    layer->func_SearchSelectRect_MyVMObjs();
    EXPECT_TRUE(inside->isObjSelected);
    EXPECT_FALSE(crossing->isObjSelected);
    EXPECT_TRUE(layer->pointer().isSelectedPaintObj_Visualizer);
    GlobalVar::sharedInstance().setMyVMObj_SelectRect(std::make_shared<MyVMObj>());
    layer->func_SearchSelectRect_MyVMObjs();
    EXPECT_FALSE(inside->isObjSelected);
    EXPECT_FALSE(layer->pointer().isSelectedPaintObj_Visualizer);
    GlobalVar::sharedInstance().setMyVMObj_SelectRect(nullptr);
}

namespace {

PointerPoints at(double x, double y)
{
    PointerPoints p;
    p.view = p.area = p.wholeArea = p.document = p.bounds = {x, y};
    return p;
}

} // namespace

TEST_F(AnnotationLayerTest, ThePictureInPictureWindowMovesAndResizesByItsEdges)
{
    controller->isVisualizerPIP_ON = true;
    controller->nClipViewW_Visualizer_backup = 1000;
    controller->nClipViewH_Visualizer_backup = 700;
    view.at("Button_ChangeDevicePIP").frame = {{0, 0}, {36, 30}};
    struct Case {
        const char* what;
        bool top, left, bottom, right;
        CGPoint to;
        CGRect expected;
    } cases[] = {
        // No picture: the window's own aspect (4:3) stands in for the picture's.
        {"right edge, past the least width", false, false, false, true, {300, 250}, {{200, 200}, {120, 90}}},
        {"right edge", false, false, false, true, {600, 250}, {{200, 200}, {400, 300}}},
        {"top edge up to the area's side", true, false, false, false, {300, 1000}, {{200, 200}, {800, 600}}},
        {"left edge, stopped 120 short", false, true, false, false, {580, 250}, {{400, 200}, {120, 90}}},
        {"bottom-left corner, free", false, true, true, false, {100, 100}, {{100, 100}, {420, 340}}},
        {"move, centred on the pointer", false, false, false, false, {500, 400}, {{340, 280}, {320, 240}}},
        {"move past the left and top", false, false, false, false, {10, 690}, {{0, 460}, {320, 240}}},
        {"three edges: a move", true, true, true, false, {500, 400}, {{340, 280}, {320, 240}}},
    };
    for (const Case& c : cases) {
        view.at("ImageView_VisualizerPIP").frame = {{200, 200}, {320, 240}};
        auto& p = layer->pointer();
        p.isPosIn_RenderStream_VisualizerPIP = true;
        p.isPosOn_PIP_TopEdge = c.top;
        p.isPosOn_PIP_LeftEdge = c.left;
        p.isPosOn_PIP_BottomEdge = c.bottom;
        p.isPosOn_PIP_RightEdge = c.right;
        layer->mouseDown(at(210, 210));
        layer->mouseDragged(at(c.to.x, c.to.y));
        layer->mouseUp(at(c.to.x, c.to.y));
        EXPECT_EQ(view.at("ImageView_VisualizerPIP").frame, c.expected) << c.what;
        // The camera button rides 20 in from the window's left and top sides.
        const CGRect f = view.at("ImageView_VisualizerPIP").frame;
        EXPECT_EQ(view.at("Button_ChangeDevicePIP").frame.origin,
            (CGPoint{f.origin.x + 20, f.origin.y + f.size.height - 20 - 30}))
            << c.what;
        EXPECT_FALSE(p.isMouseDown_Move_VisualizerPIP);
    }
}

TEST_F(AnnotationLayerTest, TheMaskFollowsThePointerAndScalesFromItsCentreNoSmallerThan50)
{
    auto& gv = GlobalVar::sharedInstance();
    controller->nCurrent_ClipViewW_Visualizer = 1000;
    controller->nCurrent_ClipViewH_Visualizer = 600;
    toggle("Button_Mask", &AnnotationLayer::Button_Mask_click);
    MyPaintObj* m = layer->myMaskObj();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fMH_minX_oc, 350);
    EXPECT_EQ(m->fMH_maxY_cv, 450);
    // A press inside, a drag: the centre jumps to the pointer, kept inside the area.
    layer->mouseDown(at(500, 300));
    layer->mouseDragged(at(60, 300));
    layer->mouseUp(at(60, 300));
    EXPECT_EQ(m->fMH_CX_oc, 150); // its left side stopped at 0
    EXPECT_EQ(m->fMH_minX_oc, 0);
    // A press on the scale handle, a drag left and up past the least size: 50 x 50.
    view.at("ImageView_AdjScale_Visualizer").frame = {{260, 100}, {40, 40}};
    layer->mouseDown(at(280, 120));
    EXPECT_EQ(view.at("ImageView_AdjScale_Visualizer").image, "AdjMaskScale_Pressed");
    layer->mouseDragged(at(-200, 500));
    EXPECT_EQ(m->fMH_AL, 25);
    EXPECT_EQ(m->fMH_AS, 25);
    layer->mouseDragged(at(-190, 495)); // right 10, down 5: width +20, height +10
    EXPECT_EQ(m->fMH_AL, 35);
    EXPECT_EQ(m->fMH_AS, 30);
    layer->mouseUp(at(-190, 495));
    EXPECT_EQ(m->nObjType, gv.nLSideSelected_Mask());
    toggle("Button_Mask", &AnnotationLayer::Button_Mask_click);
}

TEST_F(AnnotationLayerTest, TheLeftPanelSlidesAwayAndBackAndTheMenuButtonFollowsOnce)
{
    view.at("View_LSide").frame = {{0, 0}, {110, 800}};
    view.at("Button_Menu_Visualizer").frame = {{125, 700}, {120, 32}};
    layer->Button_LSide_ArrowLeft_click();
    EXPECT_TRUE(view.at("View_LSide").hidden);
    EXPECT_TRUE(view.at("Button_LSide_ArrowLeft").hidden);
    EXPECT_FALSE(view.at("Button_LSide_ArrowRight").hidden);
    EXPECT_EQ(view.at("Button_Menu_Visualizer").frame.origin.x, 15);
    layer->hidden_View_LSide(); // hidden already: nothing moves
    EXPECT_EQ(view.at("Button_Menu_Visualizer").frame.origin.x, 15);
    layer->Button_LSide_ArrowRight_click();
    EXPECT_FALSE(view.at("View_LSide").hidden);
    EXPECT_EQ(view.at("Button_Menu_Visualizer").frame.origin.x, 125);
}

TEST_F(AnnotationLayerTest, ModeButtonsRecordTheModeBeforeTheirSwitch)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setNMainMode(kModeVisualizer);
    gv.setIsChangeMode(false);
    std::vector<std::string> segues;
    layer->performSegue = [&](const std::string& s) {
        EXPECT_TRUE(GlobalVar::sharedInstance().isChangeMode());
        segues.push_back(s);
    };
    layer->Button_VisualizerMode_click();
    EXPECT_TRUE(segues.empty());
    EXPECT_EQ(view.at("Button_VisualizerMode").state, uint64_t(AnswerButtonStateSelected));
    layer->Button_WhiteboardMode_click();
    EXPECT_EQ(gv.nMainMode(), kModeWhiteboard);
    EXPECT_EQ(view.at("Button_WhiteboardMode").state, uint64_t(AnswerButtonStateSelected));
    EXPECT_EQ(view.at("Button_VisualizerMode").state, uint64_t(AnswerButtonStateNormal));
    layer->Button_WhiteboardMode_click(); // a switch under way: no second one
    EXPECT_EQ(segues, std::vector<std::string>{"VM_To_WM_Segue"});
    gv.setNMainMode(kModeVisualizer);
    gv.setIsChangeMode(false);
}

TEST_F(AnnotationLayerTest, TheCursorFollowsTheToolAndThePlace)
{
    auto& gv = GlobalVar::sharedInstance();
    view.at("View_LSide").frame = {{0, 0}, {110, 800}};
    auto box = add(drawing::Square, {200, 200}, {300, 300});
    struct Case {
        void (GlobalVar::*tool)(bool);
        CGPoint where;
        CursorKind cursor;
    } cases[] = {
        {&GlobalVar::setIsLSideSelected_Pen, {400, 400}, CursorKind::Crosshair},
        {&GlobalVar::setIsLSideSelected_Pen, {50, 400}, CursorKind::Arrow}, // over the panel
        {&GlobalVar::setIsLSideSelected_Text, {400, 400}, CursorKind::IBeam},
        {&GlobalVar::setIsLSideSelected_Move, {400, 400}, CursorKind::OpenHand},
        {&GlobalVar::setIsLSideSelected_Select, {400, 400}, CursorKind::Crosshair}, // nothing selected yet
        {&GlobalVar::setIsLSideSelected_Eraser, {250, 250}, CursorKind::Eraser},
        {&GlobalVar::setIsLSideSelected_Eraser, {450, 450}, CursorKind::Arrow},
    };
    for (const Case& c : cases) {
        (gv.*c.tool)(true);
        layer->mouseMoved(at(c.where.x, c.where.y));
        ASSERT_FALSE(host.cursors.empty());
        EXPECT_EQ(int(host.cursors.back()), int(c.cursor)) << c.where.x;
        (gv.*c.tool)(false);
    }
    // Every object under the eraser is marked, and only those.
    gv.setIsLSideSelected_Eraser(true);
    layer->mouseMoved(at(250, 250));
    EXPECT_TRUE(box->isDrawBoundingBox);
    gv.setIsLSideSelected_Eraser(false);
}
