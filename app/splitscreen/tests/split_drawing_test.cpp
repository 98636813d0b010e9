// The Split Screen's tool state and drawing without a window: a fake host records what the
// drawing asks of the window and answers with outlet frames of a 1000 x 600 layer of four panes.
#include "splitscreen/SplitDrawing.h"

#include "core/ColorArchive.h"
#include "core/GlobalVar.h"
#include "core/ToolCodes.h"
#include "core/tests/core_test_support.h"
#include "drawing/Gestures.h"
#include "platform/PropertyList.h"
#include "settings/AnswerButtonState.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace splitscreen {
namespace {

using platform::CGPoint;
using platform::CGRect;

constexpr uint64_t kOn = AnswerButtonStateSelected;
constexpr uint64_t kOff = AnswerButtonStateNormal;

GlobalVar& gv() { return GlobalVar::sharedInstance(); }

class FakeHost : public SplitDrawingHost {
public:
    std::map<std::string, uint64_t> states;
    std::set<std::string> shown, disabled;
    std::map<std::string, CGRect> frames;
    int displays = 0;
    bool answer = true;
    std::vector<std::string> asked;
    DrawCursor cursor = DrawCursor::Arrow;
    QImage grid, mask;
    drawing::RGBA swatch;

    uint64_t buttonState(const std::string& o) const override
    {
        auto it = states.find(o);
        return it == states.end() ? kOff : it->second;
    }
    void setButtonState(const std::string& o, uint64_t s) override { states[o] = s; }
    bool isHidden(const std::string& o) const override { return !shown.count(o); }
    void setHidden(const std::string& o, bool h) override { h ? (void)shown.erase(o) : (void)shown.insert(o); }
    void setEnabled(const std::string& o, bool e) override { e ? (void)disabled.erase(o) : (void)disabled.insert(o); }
    CGRect frameOf(const std::string& o) const override
    {
        auto it = frames.find(o);
        return it == frames.end() ? CGRect{} : it->second;
    }
    void setFrame(const std::string& o, const CGRect& f) override { frames[o] = f; }
    void setButtonImages(const std::string&, const std::string&) override {}
    void setCursor(DrawCursor c) override { cursor = c; }
    void setNeedsDisplay() override { ++displays; }
    void showGridLayer(const QImage& l) override { grid = l; }
    void showMaskHighlightLayer(const QImage& l) override { mask = l; }
    void setColourSwatches(const drawing::RGBA& c) override { swatch = c; }
    QObject* createTextField(const CGRect&, const drawing::TextFont&) override { return nullptr; }
    void attachTextField(QObject*) override {}
    void removeTextField(QObject*) override {}
    std::string textFieldString(QObject*) const override { return {}; }
    double textFieldPointSize(QObject*) const override { return 24; }
    drawing::TextFont textFieldFont(QObject*) const override { return {}; }
    void setSelectionFont(QObject*, const drawing::TextFont&) override {}
    void setSelectionAttribute(QObject*, drawing::TextAttribute, bool) override {}
    void setSelectionColour(QObject*, drawing::TextColourRole, const drawing::RGBA&) override {}
    void setTextFieldFrame(QObject*, const CGRect&) override {}
    CGRect sizeTextFieldToFit(QObject*) override { return {}; }
    void setTextFieldBordered(QObject*, bool) override {}
    QObject* focusedTextField() const override { return nullptr; }
    bool ask(const std::string& m, const std::string&, const std::string&, const std::string&) override
    {
        asked.push_back(m);
        return answer;
    }
    void openColorPanel(const drawing::RGBA&, std::function<void(const drawing::RGBA&)>) override {}
    void setColorPanelColour(const drawing::RGBA&) override {}
    void closeColorPanel() override {}
    void openFontPanel(const drawing::TextFont&, drawing::FontPanelCallbacks) override {}
    void closeFontPanel() override {}
    CGPoint paneVisibleOrigin(int) const override { return {}; }
    platform::CGSize panePictureSize(int) const override { return {}; }
    void scrollPane(int, CGPoint) override {}
    void selectPane(int) override {}
};

class SplitDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        resetShellState();
        // A settings document with its colour table, written to the temporary home.
        platform::PValue root = platform::PValue::dict();
        platform::PValue app = platform::PValue::dict();
        app.set("ColorOption", platform::PValue::dict());
        root.set("App", app);
        gv().setPlistSettingsData(root);
        gv().setPlistSettingsPath_SharedPublic((home.publicDir() / "Settings.plist").string());
        std::filesystem::create_directories(home.publicDir());
        gv().setStrApp_ColorOption_isSet("0");
        SplitDrawing::objects()->removeAll();
        SplitDrawing::inkStrokes()->removeAll();
        gv().setFViewWidth(1000);
        gv().setFViewHeight(600);
        gv().setFViewWidth_bak(1000);
        gv().setFViewHeight_bak(600);
        host.frames["ScrollView_LSideFuncBtn"] = {{0, 0}, {60, 600}};
        d.initialize_ViewLSide();
        d.setLayerSize(1000, 600);
        // Four panes of 500 x 300: 1 top left, 2 top right, 3 bottom left, 4 bottom right.
        d.setPaneFrames({CGRect{{0, 300}, {500, 300}}, CGRect{{500, 300}, {500, 300}}, CGRect{{0, 0}, {500, 300}},
                         CGRect{{500, 0}, {500, 300}}},
                        64);
    }
    // A click on a selectable tool button: it toggles, then its action runs.
    void click(const std::string& button, void (SplitDrawing::*action)())
    {
        host.states[button] = host.buttonState(button) == kOn ? kOff : kOn;
        (d.*action)();
    }
    void drag(std::initializer_list<CGPoint> points)
    {
        auto it = points.begin();
        d.mouseDown(*it);
        for (++it; it != points.end(); ++it)
            d.mouseDragged(*it);
        d.mouseUp(*(points.end() - 1));
    }

    TempHome home;
    FakeHost host;
    SplitDrawing d{host};
};

TEST_F(SplitDrawingTest, SetUpGivesDefaultToolsAndStoresRed)
{
    EXPECT_EQ(gv().nSSLBtnSelected_Mask(), 0x11);
    EXPECT_EQ(gv().nSSLBtnSelected_Highlight(), 0x22);
    EXPECT_EQ(gv().nSSLBtnSelected_Shape(), 0x61);
    EXPECT_EQ(gv().nSSLBtnSelected_LineOption(), 6);
    EXPECT_EQ(d.colour(), (drawing::RGBA{1, 0, 0, 1}));
    EXPECT_EQ(gv().strApp_ColorOption_isSet(), "1");
    EXPECT_EQ(unarchiveColorComponents(gv().dataApp_ColorOption_Color()), (drawing::RGBA{1, 0, 0, 1}));
}

TEST_F(SplitDrawingTest, OneDrawingToolAtATimeButGridAndThicknessStay)
{
    gv().setNSSLBtnSelected_GridLines(SSLBtnItem_GridLines_3x3);
    click("Button_GridLines", &SplitDrawing::Button_GridLines_click);
    click("Button_Shape", &SplitDrawing::Button_Shape_click);
    EXPECT_TRUE(gv().isSSLBtnSelected_GridLines()) << "a chosen grid stays beside a drawing tool";
    click("Button_LineOption", &SplitDrawing::Button_LineOption_click);
    EXPECT_TRUE(gv().isSSLBtnSelected_Shape()) << "thickness leaves the shape on";
    click("Button_Pen", &SplitDrawing::Button_Pen_click);
    EXPECT_FALSE(gv().isSSLBtnSelected_Shape());
    EXPECT_FALSE(gv().isSSLBtnSelected_LineOption());
    EXPECT_EQ(host.buttonState("Button_Shape"), kOff);
    EXPECT_TRUE(gv().isSSLBtnSelected_Pen());
    // With the grid item None, any other tool turns the grid button off.
    gv().setNSSLBtnSelected_GridLines(SSLBtnItem_GridLines_None);
    click("Button_Eraser", &SplitDrawing::Button_Eraser_click);
    EXPECT_FALSE(gv().isSSLBtnSelected_GridLines());
    EXPECT_FALSE(gv().isSSLBtnSelected_Pen());
}

TEST_F(SplitDrawingTest, PenChoicesSetTheColourAlphaAndStoreIt)
{
    click("Button_Pen", &SplitDrawing::Button_Pen_click);
    host.states["Button_LBE_Pen_HighlighterPen"] = kOn;
    d.penChoice_click(SSLBtnItem_Pen_HighlighterPen);
    EXPECT_EQ(d.colour().alpha, 0.5);
    EXPECT_EQ(host.swatch.alpha, 0.5);
    EXPECT_EQ(unarchiveColorComponents(gv().dataApp_ColorOption_Color())->alpha, 0.5);
    host.states["Button_LBE_Pen_DisappearInk"] = kOn;
    d.penChoice_click(SSLBtnItem_Pen_DisappearInk);
    EXPECT_EQ(d.colour().alpha, double(0.6f));
    EXPECT_TRUE(host.disabled.count("PopUpButton_LBE_Pen_DisappearInk") == 0);
    // Clicking the chosen item again keeps it chosen.
    host.states["Button_LBE_Pen_DisappearInk"] = kOff;
    d.penChoice_click(SSLBtnItem_Pen_DisappearInk);
    EXPECT_EQ(host.buttonState("Button_LBE_Pen_DisappearInk"), kOn);
    EXPECT_EQ(gv().nSSLBtnSelected_Pen(), SSLBtnItem_Pen_DisappearInk);
}

TEST_F(SplitDrawingTest, ShapeTakesPointsInLayerCoordinatesAndStopsGrowingOutsidePanes)
{
    click("Button_Shape", &SplitDrawing::Button_Shape_click);
    d.mouseDown({620.7, 100.2});
    d.mouseDragged({700, 150});
    d.mouseDragged({1200, 900}); // outside every pane: the shape keeps its last size
    d.mouseUp({1200, 900});
    auto objs = SplitDrawing::objects()->items();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->nObjType, drawing::SquareLine);
    EXPECT_EQ(objs[0]->pt_Apex1, (CGPoint{620, 100}));
    EXPECT_EQ(objs[0]->pt_Apex3, (CGPoint{700, 150}));
    EXPECT_EQ(objs[0]->nWidth_CurrentView, 1000);
    EXPECT_EQ(objs[0]->objColor, (drawing::RGBA{1, 0, 0, 1}));
}

TEST_F(SplitDrawingTest, PenStrokesShorterThanFourPointsAreDropped)
{
    click("Button_Pen", &SplitDrawing::Button_Pen_click);
    drag({{10, 10}, {11, 11}, {12, 12}});
    EXPECT_TRUE(SplitDrawing::objects()->empty());
    drag({{10, 10}, {11, 11}, {12, 12}, {13, 13}});
    EXPECT_EQ(SplitDrawing::objects()->count(), 1u);
}

// Rescaling: each point from the size it was drawn in to the new size, pens truncated.
TEST_F(SplitDrawingTest, ResizeRescalesShapesAndStrokes)
{
    struct Case {
        int32_t w, h;
        CGPoint apex3;
        MySSPenPos pen;
    };
    click("Button_Shape", &SplitDrawing::Button_Shape_click);
    drag({{100, 100}, {300, 200}});
    click("Button_Pen", &SplitDrawing::Button_Pen_click);
    drag({{3, 3}, {30, 30}, {60, 60}, {90, 90}});
    const Case cases[] = {
        {500, 600, {150, 200}, {1, 3}},  {1000, 600, {300, 200}, {2, 3}}, {1000, 300, {300, 100}, {2, 1}},
        {2000, 1200, {600, 400}, {4, 4}}, {1000, 600, {300, 200}, {2, 2}},
    };
    for (const Case& c : cases) {
        d.func_UpdateContent_MySSObjs_withViewWidth(c.w, c.h);
        auto objs = SplitDrawing::objects()->items();
        ASSERT_EQ(objs.size(), 2u);
        EXPECT_EQ(objs[0]->pt_Apex3, c.apex3) << c.w << "x" << c.h;
        EXPECT_EQ(objs[1]->arrayPenObjs[0], c.pen) << c.w << "x" << c.h;
        EXPECT_EQ(objs[0]->nWidth_CurrentView, c.w);
    }
}

TEST_F(SplitDrawingTest, InkFadesOnItsOwnClockAndHoldsWhileDrawing)
{
    click("Button_Pen", &SplitDrawing::Button_Pen_click);
    host.states["Button_LBE_Pen_DisappearInk"] = kOn;
    d.penChoice_click(SSLBtnItem_Pen_DisappearInk);
    d.changedColor({0, 0, 1, 1});
    drag({{10, 10}, {20, 20}, {30, 30}, {40, 40}});
    d.inkDelay_click(3); // "20 Seconds" for the second stroke
    drag({{100, 10}, {120, 20}, {130, 30}, {140, 40}});
    auto ink = SplitDrawing::inkStrokes();
    ASSERT_EQ(ink->count(), 2u);
    EXPECT_FLOAT_EQ(ink->at(0)->fDisappearInk_AlphaInterval, 1.0f / 15);
    // A press of a new stroke holds the fade until its release.
    d.mouseDown({200, 200});
    for (int i = 0; i < 5; ++i)
        d.timer_SSProcessing_DisappearInkDisplay();
    EXPECT_EQ(ink->at(0)->fDisappearInk_AlphaValue, 1.0f);
    d.mouseUp({200, 200}); // a click: no stroke
    int ticks = 0;
    while (ink->count() == 2 && ticks < 200) {
        d.timer_SSProcessing_DisappearInkDisplay();
        ++ticks;
    }
    EXPECT_EQ(ticks, 16) << "1/15 per tick leaves a remainder after 15 ticks";
    while (!ink->empty() && ticks < 200) {
        d.timer_SSProcessing_DisappearInkDisplay();
        ++ticks;
    }
    EXPECT_EQ(ticks, 101);
    EXPECT_FALSE(d.isDisappearInkObjs_UpdateDataDone());
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

TEST_F(SplitDrawingTest, MaskIsACentredSquareThatFollowsTheDragAndStaysInside)
{
    click("Button_Mask", &SplitDrawing::Button_Mask_click);
    ASSERT_TRUE(d.mySSMaskObj());
    EXPECT_EQ(d.mySSMaskObj()->fMH_CX_oc, 500);
    EXPECT_EQ(d.mySSMaskObj()->fMH_CY_oc, 300);
    ASSERT_EQ(host.mask.size(), QSize(1000, 600));
    // The box 350..650 x 150..450 (layer rows from the top), both corners included.
    EXPECT_EQ(alphaAt(host.mask, 350, 150), 255);
    EXPECT_EQ(alphaAt(host.mask, 650, 450), 255);
    EXPECT_EQ(alphaAt(host.mask, 349, 300), 0);
    EXPECT_EQ(alphaAt(host.mask, 651, 300), 0);
    EXPECT_TRUE(host.disabled.count("Button_Pen")) << "the mask excludes every other tool";
    // Grab it and drag it past the right edge: it stops touching the edge.
    d.mouseDown({500, 300});
    d.mouseDragged({990, 300});
    d.mouseUp({990, 300});
    EXPECT_EQ(d.mySSMaskObj()->fMH_CX_oc, 850);
    EXPECT_EQ(alphaAt(host.mask, 999, 300), 255);
    EXPECT_EQ(alphaAt(host.mask, 699, 300), 0);
    // The see-through look.
    host.states["Button_LBE_MaskTransparent"] = kOn;
    d.maskChoice_click(SSLBtnItem_Mask_Transparent);
    EXPECT_EQ(alphaAt(host.mask, 850, 300), 179);
    // Off: a clear layer, the tools back.
    click("Button_Mask", &SplitDrawing::Button_Mask_click);
    EXPECT_EQ(alphaAt(host.mask, 850, 300), 0);
    EXPECT_FALSE(host.disabled.count("Button_Pen"));
}

TEST_F(SplitDrawingTest, MaskKeepsItsRelativePlaceThroughAResizeAndIsCutToFit)
{
    click("Button_Mask", &SplitDrawing::Button_Mask_click);
    d.windowDidEndLiveResize(500, 300);
    EXPECT_EQ(d.mySSMaskObj()->fMH_AL, 75);
    EXPECT_EQ(d.mySSMaskObj()->fMH_CX_oc, 250);
    d.windowDidEndLiveResize(1000, 600);
    // Wider than the layer: cut to half the layer and pushed inside.
    d.mySSMaskObj()->fMH_AL = 500;
    d.mySSMaskObj()->fMH_CX_oc = 500;
    d.setLayerSize(801, 600);
    d.update_SS_Mask_Display();
    EXPECT_EQ(d.mySSMaskObj()->fMH_AL, 400);
    EXPECT_EQ(d.mySSMaskObj()->fMH_CX_oc, 401);
}

TEST_F(SplitDrawingTest, SpotlightDarkensAllButItsCircle)
{
    click("Button_Highlight", &SplitDrawing::Button_Highlight_click);
    ASSERT_EQ(host.mask.size(), QSize(1000, 600));
    EXPECT_EQ(alphaAt(host.mask, 500, 300), 0) << "the circle's centre is clear";
    EXPECT_EQ(alphaAt(host.mask, 500, 300 - 149), 0);
    EXPECT_EQ(alphaAt(host.mask, 10, 10), 179);
    EXPECT_EQ(alphaAt(host.mask, 500 + 140, 300 - 140), 179) << "outside the circle, inside its box";
    d.Button_MH_AdjBlack_click();
    EXPECT_EQ(gv().nSSLBtnSelected_Highlight(), SSLBtnItem_Highlight_Circle_Black);
    EXPECT_EQ(alphaAt(host.mask, 10, 10), 255);
    // Turning the mask on turns the spotlight off.
    host.disabled.clear();
    click("Button_Mask", &SplitDrawing::Button_Mask_click);
    EXPECT_FALSE(gv().isSSLBtnSelected_Highlight());
    EXPECT_EQ(alphaAt(host.mask, 10, 10), 0);
}

TEST_F(SplitDrawingTest, GridLinesOfEachChoice)
{
    d.setLayerSize(1000, 600);
    gv().setNSSLBtnSelected_GridLines(SSLBtnItem_GridLines_3x3);
    click("Button_GridLines", &SplitDrawing::Button_GridLines_click);
    ASSERT_EQ(host.grid.size(), QSize(1000, 600));
    for (int x : {333, 666, 999})
        EXPECT_EQ(host.grid.pixel(x, 10), qRgba(255, 255, 255, 128)) << x;
    EXPECT_EQ(alphaAt(host.grid, 334, 10), 0);
    EXPECT_EQ(alphaAt(host.grid, 10, 200), 128);
    click("Button_GridLines", &SplitDrawing::Button_GridLines_click);
    EXPECT_EQ(alphaAt(host.grid, 333, 10), 0) << "off: clear";
}

TEST_F(SplitDrawingTest, RubberBandSelectsWhatItEnclosesAndMovesStayInside)
{
    click("Button_Shape", &SplitDrawing::Button_Shape_click);
    drag({{100, 100}, {200, 200}});
    drag({{300, 100}, {400, 200}});
    // The views build the boxes when they draw.
    QImage canvas(1000, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    d.paint(painter);
    click("Button_Select", &SplitDrawing::Button_Select_click);
    drag({{50, 50}, {250, 250}});
    auto objs = SplitDrawing::objects()->items();
    EXPECT_TRUE(objs[0]->isObjSelected);
    EXPECT_FALSE(objs[1]->isObjSelected);
    // Hover over the selected body, press and drag: it moves by the pointer's steps.
    d.mouseMoved({150, 150});
    d.mouseDown({150, 150});
    d.mouseDragged({160, 145});
    d.mouseUp({160, 145});
    EXPECT_EQ(objs[0]->pt_Apex1, (CGPoint{110, 95}));
    // A step that would leave the layer is refused whole.
    d.mouseMoved({160, 145});
    d.mouseDown({160, 145});
    d.mouseDragged({160, 40});
    d.mouseUp({160, 40});
    EXPECT_EQ(objs[0]->pt_Apex1, (CGPoint{110, 95}));
    painter.end();
}

TEST_F(SplitDrawingTest, EraserRemovesWhatTheHoverMarked)
{
    click("Button_Shape", &SplitDrawing::Button_Shape_click);
    drag({{100, 100}, {200, 200}});
    QImage canvas(1000, 600, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&canvas);
        d.paint(painter);
    }
    click("Button_Eraser", &SplitDrawing::Button_Eraser_click);
    d.mouseMoved({500, 500});
    d.mouseDown({500, 500});
    EXPECT_EQ(SplitDrawing::objects()->count(), 1u);
    d.mouseMoved({150, 150});
    EXPECT_EQ(host.cursor, DrawCursor::Eraser);
    d.mouseDown({150, 150});
    EXPECT_TRUE(SplitDrawing::objects()->empty());
}

TEST_F(SplitDrawingTest, ClearAllAsksAndCancelKeepsTheDrawing)
{
    click("Button_Shape", &SplitDrawing::Button_Shape_click);
    drag({{100, 100}, {200, 200}});
    host.answer = false;
    d.Button_ClearAll_click();
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0], "Annotation!");
    EXPECT_EQ(SplitDrawing::objects()->count(), 1u);
    EXPECT_FALSE(gv().isSSLBtnSelected_Shape()) << "the tools go off whatever the answer";
    host.answer = true;
    d.Button_ClearAll_click();
    EXPECT_TRUE(SplitDrawing::objects()->empty());
}

TEST_F(SplitDrawingTest, PublishedLayerCarriesTheDrawingWhereItLies)
{
    click("Button_Shape", &SplitDrawing::Button_Shape_click);
    host.states["Button_LBE_Shape_Square"] = kOn;
    d.shapeChoice_click(0x62);
    d.changedColor({0, 0, 1, 1});
    drag({{600, 100}, {700, 200}}); // pane 4, y up
    d.publish();
    const auto layers = d.publishedLayers();
    ASSERT_FALSE(layers.empty());
    const auto& f = *layers[0];
    ASSERT_EQ(f.width(), 1000);
    // Row 600 - 150 from the top: BGRA blue, opaque.
    const uint8_t* px = f.row(450) + 650 * 4;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(f.row(150)[650 * 4 + 3], 0) << "nothing at the mirrored place";
}

} // namespace
} // namespace splitscreen
