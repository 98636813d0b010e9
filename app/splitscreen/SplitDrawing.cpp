#include "splitscreen/SplitDrawing.h"

#include "core/ColorArchive.h"
#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/ToolCodes.h"
#include "drawing/Gestures.h"
#include "drawing/HitTests.h"
#include "drawing/OverlayLayers.h"
#include "drawing/PackedColor.h"
#include "drawing/PathBuilder.h"
#include "drawing/Renderer.h"
#include "platform/StringFormat.h"
#include "settings/AnswerButtonState.h"

#include <QFont>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace splitscreen {

using platform::CGPoint;
using platform::CGRect;

namespace {

GlobalVar& gv() { return GlobalVar::sharedInstance(); }

constexpr uint64_t kOn = AnswerButtonStateSelected;
constexpr uint64_t kOff = AnswerButtonStateNormal;

constexpr double kAdjustSize = 40;
// A new text field: 26 by 26 points, its middle at the press.
constexpr double kNewTextFieldSize = 26;
constexpr double kNewTextFieldDrop = 13;
// Strokes shorter than this are dropped at the release.
constexpr size_t kLeastStrokePoints = drawing::kLeastPenPoints;
// Pane areas lie 2 points inside the pane frames.
constexpr double kPaneInset = 2;

double whole(double v) { return std::isfinite(v) ? std::trunc(v) : 0; }
CGPoint wholePoint(CGPoint p) { return {whole(p.x), whole(p.y)}; }

struct ToolKey {
    const char* key;
    const char* button;
    const char* bar; // null: no bar of its own
};
constexpr ToolKey kTools[] = {
    {"mask", "Button_Mask", "View_LBtnExpand_Mask"},
    {"spot", "Button_Highlight", "View_LBtnExpand_Highlight"},
    {"grid", "Button_GridLines", "View_LBtnExpand_GridLines"},
    {"select", "Button_Select", nullptr},
    {"move", "Button_Move", nullptr},
    {"shape", "Button_Shape", "View_LBtnExpand_Shape"},
    {"pen", "Button_Pen", "View_LBtnExpand_Pen"},
    {"eraser", "Button_Eraser", nullptr},
    {"thick", "Button_LineOption", "View_LBtnExpand_LineOption"},
    {"text", "Button_Text", nullptr},
};

const ToolKey& tool(const std::string& key)
{
    for (const auto& t : kTools)
        if (key == t.key)
            return t;
    return kTools[0];
}

// The panels a drag or hover counts as "over a panel", with their outlets.
constexpr const char* kPanels[] = {"ViewLSide",
                                   "Button_LSide_ArrowRight",
                                   "View_LBtnExpand_Mask",
                                   "View_LBtnExpand_Highlight",
                                   "View_LBtnExpand_GridLines",
                                   "View_LBtnExpand_Shape",
                                   "View_LBtnExpand_Pen",
                                   "View_LBtnExpand_Eraser",
                                   "View_LBtnExpand_LineOption",
                                   "ViewRSide",
                                   "ViewBSide",
                                   "Button_Menu1",
                                   "Button_Menu2",
                                   "Button_Menu3",
                                   "Button_Menu4",
                                   "Button_Cancel1",
                                   "Button_Cancel2",
                                   "Button_Cancel3",
                                   "Button_Cancel4"};

// A first mask or spotlight: 300 by 300 points at the middle of the view (whole points).
std::unique_ptr<MySSPaintObj> newOverlayRecord(int64_t code)
{
    auto& g = gv();
    auto o = std::make_unique<MySSPaintObj>();
    o->nObjType = code;
    o->fMH_CX_oc = float(int64_t(g.fViewWidth()) / 2);
    o->fMH_CY_oc = float(int64_t(g.fViewHeight()) / 2);
    o->fMH_AL = o->fMH_AS = drawing::OverlayRecord::kInitialHalfSize;
    o->derive(float(g.fViewHeight()));
    return o;
}

drawing::LayerRect layerRect(const MySSPaintObj& o)
{
    return {o.fMH_minX_cv, o.fMH_minY_cv, o.fMH_maxX_cv, o.fMH_maxY_cv};
}

preview::FramePtr frameOf(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32); // BGRA in memory, straight alpha
    auto f = std::make_shared<preview::Frame>(straight.width(), straight.height());
    for (int y = 0; y < straight.height(); ++y)
        std::copy_n(straight.constScanLine(y), size_t(straight.width()) * 4, f->row(y));
    return f;
}


} // namespace

const std::vector<ToolItem> kGridItems = {
    {"Button_LBE_GridLines_None", "Grid_None", 0x30, "None"},
    {"Button_LBE_GridLines_Horizontal", "Grid_Horizontal", 0x31, "Horizontal"},
    {"Button_LBE_GridLines_Vertical", "Grid_Vertical", 0x32, "Vertical"},
    {"Button_LBE_GridLines_3x3", "Grid_3x3", 0x33, "3x3"},
    {"Button_LBE_GridLines_4x4", "Grid_4x4", 0x34, "4x4"},
    {"Button_LBE_GridLines_8x8", "Grid_8x8", 0x35, "8x8"},
    {"Button_LBE_GridLines_16x16", "Grid_16x16", 0x36, "16x16"},
    {"Button_LBE_GridLines_32x32", "Grid_32x32", 0x37, "32x32"},
};
const std::vector<ToolItem> kShapeItems = {
    {"Button_LBE_Shape_SquareLine", "Shape_SquareLine", 0x61, ""},
    {"Button_LBE_Shape_Square", "Shape_Square", 0x62, ""},
    {"Button_LBE_Shape_RoundLine", "Shape_RoundLine", 0x63, ""},
    {"Button_LBE_Shape_Round", "Shape_Round", 0x64, ""},
    {"Button_LBE_Shape_TriangleLine", "Shape_TriangleLine", 0x65, ""},
    {"Button_LBE_Shape_Triangle", "Shape_Triangle", 0x66, ""},
    {"Button_LBE_Shape_Line", "Shape_Line", 0x67, ""},
    {"Button_LBE_Shape_DottedLine", "Shape_DottedLine", 0x68, ""},
    {"Button_LBE_Shape_SingleArrow", "Shape_SingleArrow", 0x69, ""},
    {"Button_LBE_Shape_DoubleArrow", "Shape_DoubleArrow", 0x6A, ""},
};
const std::vector<ToolItem> kPenItems = {
    {"Button_LBE_Pen_SmoothPen", "Pen_Smooth", SSLBtnItem_Pen_SmoothPen, "Smooth Pen"},
    {"Button_LBE_Pen_HighlighterPen", "Pen_Highlighter", SSLBtnItem_Pen_HighlighterPen, "Highlighter Pen"},
    {"Button_LBE_Pen_DisappearInk", "Pen_DisappearInk", SSLBtnItem_Pen_DisappearInk, "Disappearing Ink"},
};

SplitDrawing::ObjectList SplitDrawing::objects() { return gv().arrayMySSObjs_ensure(); }
SplitDrawing::ObjectList SplitDrawing::inkStrokes() { return gv().arrayMySSDisappearInkPenObjs_ensure(); }

SplitDrawing::SplitDrawing(SplitDrawingHost& host) : host_(host) {}

// ---------------------------------------------------------------------------------------------
// Set-up and geometry

void SplitDrawing::initialize_ViewLSide()
{
    auto& g = gv();
    g.setIsSSLBtnSelected_Mask(false);
    g.setNSSLBtnSelected_Mask(SSLBtnItem_Mask_Black);
    g.setIsSSLBtnSelected_Highlight(false);
    g.setNSSLBtnSelected_Highlight(SSLBtnItem_Highlight_Circle_Transparent);
    g.setIsSSLBtnSelected_GridLines(false);
    g.setNSSLBtnSelected_GridLines(SSLBtnItem_GridLines_None);
    g.setIsSSLBtnSelected_Select(false);
    g.setIsSSLBtnSelected_Move(false);
    g.setIsSSLBtnSelected_Shape(false);
    g.setNSSLBtnSelected_Shape(SSLBtnItem_Shape_SquareLine);
    g.setIsSSLBtnSelected_Pen(false);
    g.setNSSLBtnSelected_Pen(SSLBtnItem_Pen_SmoothPen);
    g.setNSSLBtnSelected_Pen_DisappearInk(kDefaultDisappearInkDelayIndex);
    g.setIsSSLBtnSelected_Eraser(false);
    nSSLBtnSelected_Eraser_ = kDefaultEraserSize;
    g.setIsSSLBtnSelected_LineOption(false);
    g.setNSSLBtnSelected_LineOption(kDefaultLineThickness);
    g.setIsSSLBtnSelected_Text(false);
    defaultFont_ = drawing::TextFont{};
    mask_.reset();
    highlight_.reset();
    setIsDisappearInkObjs_UpdateDataDone(false);
    // The drawing colour: the stored one, else red; stored again at once.
    setColour(startAnnotationColour(g));
    storeColour();
}

void SplitDrawing::setLayerSize(int32_t W, int32_t H)
{
    W_ = W;
    H_ = H;
}

void SplitDrawing::setPaneFrames(const std::array<CGRect, 4>& frames, int64_t mode)
{
    paneFrames_ = frames;
    mode_ = mode;
}

void SplitDrawing::windowDidEndLiveResize(int32_t W, int32_t H)
{
    auto& g = gv();
    if (g.fViewWidth_bak() <= 0 || g.fViewHeight_bak() <= 0 || (W_ == 0 && H_ == 0)) {
        g.setFViewWidth_bak(W);
        g.setFViewHeight_bak(H);
    }
    g.setFViewWidth(W);
    g.setFViewHeight(H);
    setLayerSize(W, H);
    if (g.isSSLBtnSelected_GridLines())
        update_SS_GridLines_Display();
    if (g.isSSLBtnSelected_Mask())
        update_SS_Mask_Display();
    if (g.isSSLBtnSelected_Highlight())
        update_SS_Highlight_Display();
    func_UpdateContent_MySSObjs_withViewWidth(W, H);
    if (!objects()->empty() || !inkStrokes()->empty())
        host_.setNeedsDisplay();
    // Only now the new size becomes the old one: the mask's rescale above reads both.
    g.setFViewWidth_bak(g.fViewWidth());
    g.setFViewHeight_bak(g.fViewHeight());
    publish();
}

void SplitDrawing::restoreTextFields()
{
    for (const auto& o : objects()->items())
        if (o && o->nObjType == drawing::Text && o->textFieldObj)
            host_.attachTextField(o->textFieldObj.data());
}

// ---------------------------------------------------------------------------------------------
// Tool panel

void SplitDrawing::closeBar(const char* bar)
{
    if (bar && !host_.isHidden(bar))
        host_.setHidden(bar, true);
}

void SplitDrawing::turnOff(const char* key)
{
    auto& g = gv();
    const std::string k = key;
    const ToolKey& t = tool(k);
    auto off = [&](bool on, void (GlobalVar::*set)(bool)) {
        if (!on)
            return false;
        (g.*set)(false);
        host_.setButtonState(t.button, kOff);
        return true;
    };
    if (k == "mask")
        off(g.isSSLBtnSelected_Mask(), &GlobalVar::setIsSSLBtnSelected_Mask);
    else if (k == "spot")
        off(g.isSSLBtnSelected_Highlight(), &GlobalVar::setIsSSLBtnSelected_Highlight);
    else if (k == "grid") {
        // A chosen grid stays shown beside the other tools; only "None" goes off.
        if (g.nSSLBtnSelected_GridLines() == SSLBtnItem_GridLines_None)
            off(g.isSSLBtnSelected_GridLines(), &GlobalVar::setIsSSLBtnSelected_GridLines);
    } else if (k == "select") {
        if (off(g.isSSLBtnSelected_Select(), &GlobalVar::setIsSSLBtnSelected_Select))
            deselecting_ShapeObj();
    } else if (k == "move")
        off(g.isSSLBtnSelected_Move(), &GlobalVar::setIsSSLBtnSelected_Move);
    else if (k == "shape")
        off(g.isSSLBtnSelected_Shape(), &GlobalVar::setIsSSLBtnSelected_Shape);
    else if (k == "pen")
        off(g.isSSLBtnSelected_Pen(), &GlobalVar::setIsSSLBtnSelected_Pen);
    else if (k == "eraser")
        off(g.isSSLBtnSelected_Eraser(), &GlobalVar::setIsSSLBtnSelected_Eraser);
    else if (k == "thick")
        off(g.isSSLBtnSelected_LineOption(), &GlobalVar::setIsSSLBtnSelected_LineOption);
    else if (k == "text" && g.isSSLBtnSelected_Text()) {
        host_.closeColorPanel();
        host_.closeFontPanel();
        off(true, &GlobalVar::setIsSSLBtnSelected_Text);
    }
}

// The exclusion rule: the bars each row closes and the tools it turns off, in panel order.
void SplitDrawing::exclude(Row row)
{
    using L = std::vector<const char*>;
    L bars, offs;
    switch (row) {
    case Row::Select:
    case Row::Move:
    case Row::Eraser:
    case Row::Text:
    case Row::ClearAll:
        bars = {"mask", "spot", "grid", "shape", "pen", "thick"};
        break;
    case Row::Shape:
        bars = {"mask", "spot", "grid", "pen", "thick"};
        break;
    case Row::Pen:
        bars = {"mask", "spot", "grid", "shape", "thick"};
        break;
    case Row::LineOption:
        bars = {"mask", "spot", "grid"};
        break;
    case Row::Colour:
        bars = {"mask", "spot", "grid", "thick"};
        break;
    case Row::Mask:
        bars = {"spot", "grid", "shape", "pen", "thick"};
        break;
    case Row::Spotlight:
        bars = {"mask", "grid", "shape", "pen", "thick"};
        break;
    case Row::Grid:
        bars = {"mask", "spot", "shape", "pen", "thick"};
        break;
    }
    switch (row) {
    case Row::Select:
        offs = {"mask", "spot", "grid", "move", "shape", "pen", "eraser", "thick", "text"};
        break;
    case Row::Move:
        offs = {"mask", "spot", "grid", "select", "shape", "pen", "eraser", "thick", "text"};
        break;
    case Row::Shape:
        offs = {"mask", "spot", "grid", "select", "move", "pen", "eraser", "thick", "text"};
        break;
    case Row::Pen:
        offs = {"mask", "spot", "grid", "select", "move", "shape", "eraser", "thick", "text"};
        break;
    case Row::Eraser:
        offs = {"mask", "spot", "grid", "select", "move", "shape", "pen", "thick", "text"};
        break;
    case Row::LineOption:
        offs = {"mask", "spot", "grid", "select", "move", "eraser", "text"};
        break;
    case Row::Colour:
        offs = {"mask", "spot", "grid", "select", "move", "eraser", "thick", "text"};
        break;
    case Row::Text:
        offs = {"mask", "spot", "grid", "select", "move", "shape", "pen", "eraser", "thick"};
        break;
    case Row::ClearAll:
        offs = {"mask", "spot", "grid", "select", "move", "shape", "pen", "eraser", "thick", "text"};
        break;
    case Row::Mask:
        offs = {"spot", "grid", "select", "move", "shape", "pen", "eraser", "thick", "text"};
        break;
    case Row::Spotlight:
        offs = {"mask", "grid", "select", "move", "shape", "pen", "eraser", "thick", "text"};
        break;
    case Row::Grid:
        offs = {"mask", "spot", "select", "move", "shape", "pen", "eraser", "thick", "text"};
        break;
    }
    for (const char* b : bars)
        closeBar(tool(b).bar);
    for (const char* t : offs)
        turnOff(t);
}

// An option bar beside the column: 2 points right of it, its bottom 5 points below the tool
// button's bottom and moved by d.
void SplitDrawing::placeBar(const char* bar, const char* button, double d)
{
    const CGRect panel = host_.frameOf("ScrollView_LSideFuncBtn");
    const CGRect b = host_.frameOf(button);
    const CGRect now = host_.frameOf(bar);
    const double y = std::max(0.0, b.origin.y - 5 + d);
    host_.setFrame(bar, {{panel.origin.x + panel.size.width + 2, y}, now.size});
}

void SplitDrawing::lockPanel(bool forMask, bool lock)
{
    for (const char* b : {forMask ? "Button_Highlight" : "Button_Mask", "Button_GridLines", "Button_Select",
                          "Button_Move", "Button_Shape", "Button_Pen", "Button_Eraser", "Button_LineOption"})
        host_.setEnabled(b, !lock);
    host_.setHidden("TextField_ColorOption1", lock);
    host_.setHidden("TextField_ColorOption2", lock);
    for (const char* b : {"Button_ColorOption", "Button_Text", "Button_ClearAll"})
        host_.setEnabled(b, !lock);
}

void SplitDrawing::Button_Mask_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_Mask") == kOn) {
        exclude(Row::Mask);
        if (mask_) {
            platformLog("< Already exist mySSMaskObj... >");
        } else {
            platformLog("< Initialize mySSMaskObj... >");
            mask_ = newOverlayRecord(g.nSSLBtnSelected_Mask());
        }
        host_.setHidden("View_LBtnExpand_Mask", false);
        g.setIsSSLBtnSelected_Mask(true);
        placeBar("View_LBtnExpand_Mask", "Button_Mask", 0);
        const int64_t code = g.nSSLBtnSelected_Mask();
        if (code == SSLBtnItem_Mask_Black || code == SSLBtnItem_Mask_Transparent) {
            host_.setButtonState("Button_LBE_Mask", code == SSLBtnItem_Mask_Black ? kOn : kOff);
            host_.setButtonState("Button_LBE_MaskTransparent", code == SSLBtnItem_Mask_Black ? kOff : kOn);
            update_SS_Mask_Display();
        }
        lockPanel(true, true);
    } else {
        host_.setHidden("View_LBtnExpand_Mask", true);
        g.setIsSSLBtnSelected_Mask(false);
        lockPanel(true, false);
        update_SS_Mask_Display();
    }
}

void SplitDrawing::Button_Highlight_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_Highlight") == kOn) {
        exclude(Row::Spotlight);
        if (!highlight_) {
            highlight_ = newOverlayRecord(g.nSSLBtnSelected_Highlight());
        }
        host_.setHidden("View_LBtnExpand_Highlight", false);
        g.setIsSSLBtnSelected_Highlight(true);
        placeBar("View_LBtnExpand_Highlight", "Button_Highlight", 0);
        const int64_t code = g.nSSLBtnSelected_Highlight();
        const bool circle = code == SSLBtnItem_Highlight_Circle_Black || code == SSLBtnItem_Highlight_Circle_Transparent;
        const bool rect = code == SSLBtnItem_Highlight_Rect_Black || code == SSLBtnItem_Highlight_Rect_Transparent;
        if (circle || rect) {
            host_.setButtonState("Button_LBE_Highlight_Circle", circle ? kOn : kOff);
            host_.setButtonState("Button_LBE_Highlight_Rect", circle ? kOff : kOn);
            update_SS_Highlight_Display();
        }
        lockPanel(false, true);
    } else {
        host_.setHidden("View_LBtnExpand_Highlight", true);
        g.setIsSSLBtnSelected_Highlight(false);
        lockPanel(false, false);
        update_SS_Highlight_Display();
    }
}

void SplitDrawing::maskChoice_click(int64_t code)
{
    const bool black = code == SSLBtnItem_Mask_Black;
    const char* button = black ? "Button_LBE_Mask" : "Button_LBE_MaskTransparent";
    const char* partner = black ? "Button_LBE_MaskTransparent" : "Button_LBE_Mask";
    if (host_.buttonState(button) != kOn) {
        host_.setButtonState(button, kOn); // the chosen look stays chosen
        return;
    }
    host_.setButtonState(partner, kOff);
    gv().setNSSLBtnSelected_Mask(black ? SSLBtnItem_Mask_Black : SSLBtnItem_Mask_Transparent);
    host_.setButtonImages("Button_Mask", black ? "Mask" : "MaskTransparent");
    host_.setButtonState("Button_Mask", kOff);
    host_.setButtonState("Button_Mask", kOn);
    update_SS_Mask_Display();
}

void SplitDrawing::highlightChoice_click(int64_t code)
{
    const bool circle = code == SSLBtnItem_Highlight_Circle_Transparent;
    const char* button = circle ? "Button_LBE_Highlight_Circle" : "Button_LBE_Highlight_Rect";
    const char* partner = circle ? "Button_LBE_Highlight_Rect" : "Button_LBE_Highlight_Circle";
    if (host_.buttonState(button) != kOn) {
        host_.setButtonState(button, kOn);
        return;
    }
    host_.setButtonState(partner, kOff);
    gv().setNSSLBtnSelected_Highlight(circle ? SSLBtnItem_Highlight_Circle_Transparent
                                             : SSLBtnItem_Highlight_Rect_Transparent);
    host_.setButtonImages("Button_Highlight", circle ? "HighlightCircle" : "Highlight");
    host_.setButtonState("Button_Highlight", kOff);
    host_.setButtonState("Button_Highlight", kOn);
    update_SS_Highlight_Display();
}

// The adjust controls' look switches: the mask's look, or the spotlight's darkness with its
// shape kept.
void SplitDrawing::setCover(bool black)
{
    auto& g = gv();
    if (g.isSSLBtnSelected_Mask()) {
        host_.setHidden("View_LBtnExpand_Mask", true);
        host_.setButtonState("Button_LBE_Mask", black ? kOn : kOff);
        host_.setButtonState("Button_LBE_MaskTransparent", black ? kOff : kOn);
        g.setNSSLBtnSelected_Mask(black ? SSLBtnItem_Mask_Black : SSLBtnItem_Mask_Transparent);
        host_.setButtonImages("Button_Mask", black ? "Mask" : "MaskTransparent");
        host_.setButtonState("Button_Mask", kOff);
        host_.setButtonState("Button_Mask", kOn);
        update_SS_Mask_Display();
    } else if (g.isSSLBtnSelected_Highlight()) {
        host_.setHidden("View_LBtnExpand_Highlight", true);
        const int64_t code = g.nSSLBtnSelected_Highlight();
        if (code == SSLBtnItem_Highlight_Circle_Black || code == SSLBtnItem_Highlight_Circle_Transparent)
            g.setNSSLBtnSelected_Highlight(black ? SSLBtnItem_Highlight_Circle_Black
                                                 : SSLBtnItem_Highlight_Circle_Transparent);
        else if (code == SSLBtnItem_Highlight_Rect_Black || code == SSLBtnItem_Highlight_Rect_Transparent)
            g.setNSSLBtnSelected_Highlight(black ? SSLBtnItem_Highlight_Rect_Black : SSLBtnItem_Highlight_Rect_Transparent);
        update_SS_Highlight_Display();
    }
}

void SplitDrawing::Button_MH_AdjBlack_click() { setCover(true); }
void SplitDrawing::Button_MH_AdjTransparent_click() { setCover(false); }

void SplitDrawing::Button_MH_AdjCancel_click()
{
    auto& g = gv();
    if (g.isSSLBtnSelected_Mask()) {
        host_.setHidden("View_LBtnExpand_Mask", true);
        g.setIsSSLBtnSelected_Mask(false);
        host_.setButtonState("Button_Mask", kOff);
        lockPanel(true, false);
        update_SS_Mask_Display();
    } else if (g.isSSLBtnSelected_Highlight()) {
        host_.setHidden("View_LBtnExpand_Highlight", true);
        g.setIsSSLBtnSelected_Highlight(false);
        host_.setButtonState("Button_Highlight", kOff);
        lockPanel(false, false);
        update_SS_Highlight_Display();
    }
}

void SplitDrawing::Button_GridLines_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_GridLines") == kOn) {
        exclude(Row::Grid);
        host_.setHidden("View_LBtnExpand_GridLines", false);
        g.setIsSSLBtnSelected_GridLines(true);
        placeBar("View_LBtnExpand_GridLines", "Button_GridLines", -157);
        for (const auto& item : kGridItems)
            host_.setButtonState(item.button, item.code == g.nSSLBtnSelected_GridLines() ? kOn : kOff);
    } else {
        host_.setHidden("View_LBtnExpand_GridLines", true);
        g.setIsSSLBtnSelected_GridLines(false);
    }
    update_SS_GridLines_Display();
}

void SplitDrawing::gridChoice_click(int64_t code)
{
    const char* button = nullptr;
    for (const auto& item : kGridItems)
        if (item.code == code)
            button = item.button;
    if (!button)
        return;
    if (host_.buttonState(button) != kOn) {
        host_.setButtonState(button, kOn); // an item is not turned off by clicking it
        return;
    }
    for (const auto& item : kGridItems)
        if (item.code != code)
            host_.setButtonState(item.button, kOff);
    gv().setNSSLBtnSelected_GridLines(code);
    update_SS_GridLines_Display();
}

void SplitDrawing::Button_Select_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_Select") == kOn) {
        exclude(Row::Select);
        g.setIsSSLBtnSelected_Select(true);
    } else {
        g.setIsSSLBtnSelected_Select(false);
        deselecting_ShapeObj();
    }
    ptr_.isMouseDown_Select = false;
    g.setMySSObj_SelectRect(nullptr);
    host_.setNeedsDisplay();
}

void SplitDrawing::Button_Move_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_Move") == kOn) {
        exclude(Row::Move);
        g.setIsSSLBtnSelected_Move(true);
        host_.setCursor(DrawCursor::OpenHand);
    } else {
        g.setIsSSLBtnSelected_Move(false);
        host_.setCursor(DrawCursor::Arrow);
    }
}

void SplitDrawing::Button_Shape_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_Shape") == kOn) {
        exclude(Row::Shape);
        host_.setHidden("View_LBtnExpand_Shape", false);
        g.setIsSSLBtnSelected_Shape(true);
        placeBar("View_LBtnExpand_Shape", "Button_Shape", 0);
        updateShapeItems();
        applyAlphaRule(1.0);
    } else {
        host_.setHidden("View_LBtnExpand_Shape", true);
        g.setIsSSLBtnSelected_Shape(false);
    }
    ptr_.isMouseDown_Shape = false;
    g.setMySSObj(nullptr);
}

// An item of the shape or pen bar: a new one is chosen; the chosen one clicked again stays
// chosen. Either way the bar closes and an object being drawn is abandoned.
void SplitDrawing::chooseItem(bool shape, int64_t code)
{
    const char* button = nullptr;
    for (const auto& item : shape ? kShapeItems : kPenItems)
        if (item.code == code)
            button = item.button;
    if (!button)
        return;
    if (host_.buttonState(button) == kOn) {
        if (shape) {
            gv().setNSSLBtnSelected_Shape(code);
            updateShapeItems();
        } else {
            gv().setNSSLBtnSelected_Pen(code);
            updatePenItems();
        }
    } else {
        host_.setButtonState(button, kOn);
    }
    host_.setHidden(shape ? "View_LBtnExpand_Shape" : "View_LBtnExpand_Pen", true);
    (shape ? ptr_.isMouseDown_Shape : ptr_.isMouseDown_Pen) = false;
    gv().setMySSObj(nullptr);
}

void SplitDrawing::shapeChoice_click(int64_t code) { chooseItem(true, code); }
void SplitDrawing::penChoice_click(int64_t code) { chooseItem(false, code); }

void SplitDrawing::updateShapeItems()
{
    for (const auto& item : kShapeItems)
        host_.setButtonState(item.button, item.code == gv().nSSLBtnSelected_Shape() ? kOn : kOff);
}

void SplitDrawing::Button_Pen_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_Pen") == kOn) {
        exclude(Row::Pen);
        host_.setHidden("View_LBtnExpand_Pen", false);
        g.setIsSSLBtnSelected_Pen(true);
        placeBar("View_LBtnExpand_Pen", "Button_Pen", -107);
        updatePenItems();
    } else {
        host_.setHidden("View_LBtnExpand_Pen", true);
        g.setIsSSLBtnSelected_Pen(false);
    }
    ptr_.isMouseDown_Pen = false;
    g.setMySSObj(nullptr);
}

void SplitDrawing::updatePenItems()
{
    const int64_t pen = gv().nSSLBtnSelected_Pen();
    for (const auto& item : kPenItems) {
        const bool chosen = item.code == pen;
        host_.setButtonState(item.button, chosen ? kOn : kOff);
        if (chosen)
            applyAlphaRule(drawing::penOpacity(pen));
    }
    host_.setEnabled("PopUpButton_LBE_Pen_DisappearInk", pen == SSLBtnItem_Pen_DisappearInk);
}

void SplitDrawing::inkDelay_click(int index)
{
    if (index != gv().nSSLBtnSelected_Pen_DisappearInk())
        gv().setNSSLBtnSelected_Pen_DisappearInk(index);
    ptr_.isMouseDown_Pen = false;
    gv().setMySSObj(nullptr);
}

void SplitDrawing::Button_Eraser_click()
{
    if (host_.buttonState("Button_Eraser") == kOn) {
        exclude(Row::Eraser);
        gv().setIsSSLBtnSelected_Eraser(true);
    } else {
        gv().setIsSSLBtnSelected_Eraser(false);
    }
}

void SplitDrawing::Button_LineOption_click()
{
    if (host_.buttonState("Button_LineOption") != kOn) {
        host_.setHidden("View_LBtnExpand_LineOption", true);
        gv().setIsSSLBtnSelected_LineOption(false);
        return;
    }
    exclude(Row::LineOption);
    host_.setHidden("View_LBtnExpand_LineOption", false);
    gv().setIsSSLBtnSelected_LineOption(true);
    placeBar("View_LBtnExpand_LineOption", "Button_LineOption", -35);
}

void SplitDrawing::valueChanged_LBE_LineOption(int value) { gv().setNSSLBtnSelected_LineOption(value); }
void SplitDrawing::valueChanged_LBE_Eraser(int value) { nSSLBtnSelected_Eraser_ = value; }

// ---------------------------------------------------------------------------------------------
// Colour and text

void SplitDrawing::setColour(const drawing::RGBA& colour)
{
    colour_ = colour;
    host_.setColourSwatches(colour_);
}

void SplitDrawing::storeColour()
{
    if (!saveAnnotationColour(gv(), colour_))
        platformLog("< the drawing colour could not be stored >");
}

void SplitDrawing::applyAlphaRule(double alpha)
{
    if (colour_.alpha == alpha)
        return;
    setColour({colour_.red, colour_.green, colour_.blue, alpha});
    if (colorPanelOpen_)
        host_.setColorPanelColour(colour_);
    storeColour();
}

void SplitDrawing::Button_ColorOption_click()
{
    exclude(Row::Colour);
    colorPanelOpen_ = true;
    host_.openColorPanel(colour_, [this](const drawing::RGBA& c) { changedColor(c); });
    storeColour();
}

void SplitDrawing::changedColor(const drawing::RGBA& colour)
{
    setColour(colour);
    storeColour();
}

void SplitDrawing::Button_Text_click()
{
    auto& g = gv();
    if (host_.buttonState("Button_Text") == kOn) {
        exclude(Row::Text);
        fontPanelOpen_ = true;
        drawing::FontPanelCallbacks callbacks;
        callbacks.changeFont = [this](const drawing::TextFont& f) { changeFont(f); };
        callbacks.changeAttribute = [this](drawing::TextAttribute a, bool on) { changeAttribute(a, on); };
        callbacks.setColour = [this](drawing::TextColourRole r, const drawing::RGBA& c) { setColorForAttribute(r, c); };
        host_.openFontPanel(defaultFont_, std::move(callbacks));
        g.setIsSSLBtnSelected_Text(true);
    } else {
        host_.closeColorPanel();
        host_.closeFontPanel();
        fontPanelOpen_ = false;
        g.setIsSSLBtnSelected_Text(false);
    }
}

// A font chosen in the font panel: the selected characters of the text object being edited take
// it, the field fits its text again, and new text objects take it.
void SplitDrawing::changeFont(const drawing::TextFont& font)
{
    QObject* field = host_.focusedTextField();
    if (field) {
        const int oldSize = int(host_.textFieldPointSize(field));
        host_.setSelectionFont(field, font);
        for (const auto& o : objects()->items())
            if (o && o->textFieldObj.data() == field) {
                refreshTextGeometry(*o);
                break;
            }
        platformLog(platform::formatString("old font %d, new font %d", oldSize, int(font.pointSize)));
    }
    defaultFont_ = font;
}

void SplitDrawing::changeAttribute(drawing::TextAttribute attribute, bool on)
{
    if (QObject* field = host_.focusedTextField())
        host_.setSelectionAttribute(field, attribute, on);
    platformLog(platform::formatString("< Add, Underline %d, Strikethrough %d, Shadow %d >",
                                       int(on && attribute == drawing::TextAttribute::Underline),
                                       int(on && attribute == drawing::TextAttribute::Strikethrough),
                                       int(on && attribute == drawing::TextAttribute::Shadow)));
}

void SplitDrawing::setColorForAttribute(drawing::TextColourRole role, const drawing::RGBA& colour)
{
    platformLog("<setColor: forAttribute:>");
    if (QObject* field = host_.focusedTextField())
        host_.setSelectionColour(field, role, colour);
    platformLog("</setColor: forAttribute:>");
}

void SplitDrawing::refreshTextGeometry(MySSObj& o)
{
    QObject* field = o.textFieldObj.data();
    if (!field)
        return;
    o.fFont_PointSize = host_.textFieldPointSize(field);
    const CGRect frame = host_.sizeTextFieldToFit(field);
    o.rect_textFieldObj = frame;
    drawing::setTextCorners(o, frame);
    o.mutablePathRef_Draw = drawing::textFramePath(o.pt_Outer1, o.pt_Outer3);
    o.rectBoundingBox = drawing::toCGRect(o.mutablePathRef_Draw.boundingRect());
}

void SplitDrawing::controlTextDidChange(QObject* field)
{
    platformLog("<* controlTextDidChange *>");
    for (const auto& o : objects()->items())
        if (o && o->textFieldObj.data() == field) {
            platformLog("< String:" + host_.textFieldString(field) + " >");
            refreshTextGeometry(*o);
            host_.setNeedsDisplay();
            return;
        }
}

void SplitDrawing::controlTextDidEndEditing(QObject* field)
{
    platformLog("<* controlTextDidEndEditing *>");
    auto list = objects();
    const auto items = list->items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->textFieldObj.data() == field) {
            platformLog("< String:" + host_.textFieldString(field) + " >");
            host_.setTextFieldBordered(field, false);
            if (host_.textFieldString(field).empty()) {
                host_.removeTextField(field);
                list->removeAt(i);
                host_.setNeedsDisplay();
            }
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Clear all

void SplitDrawing::Button_ClearAll_click()
{
    exclude(Row::ClearAll);
    if (!host_.ask("Annotation!", "Do you really want to clear all of your annotations?", "Clear All", "Cancel"))
        return;
    auto list = objects();
    for (const auto& o : list->items())
        if (o && o->nObjType == drawing::Text && o->textFieldObj)
            host_.removeTextField(o->textFieldObj.data());
    bool changed = false;
    if (!list->empty()) {
        list->removeAll();
        changed = true;
    }
    auto ink = inkStrokes();
    if (!ink->empty()) {
        std::lock_guard lock(inkMutex_);
        ink->removeAll();
        changed = true;
    }
    if (changed)
        host_.setNeedsDisplay();
}

// ---------------------------------------------------------------------------------------------
// Overlays

void SplitDrawing::update_SS_GridLines_Display()
{
    auto& g = gv();
    const drawing::GridLines grid =
        g.isSSLBtnSelected_GridLines() ? drawing::gridLinesForChoice(g.nSSLBtnSelected_GridLines()) : drawing::GridLines{};
    gridImage_ = drawing::layerImage(drawing::gridLinesLayer(W_, H_, grid));
    host_.showGridLayer(gridImage_);
    publish();
}

void SplitDrawing::update_SS_Mask_Display() { updateOverlay(true); }
void SplitDrawing::update_SS_Highlight_Display() { updateOverlay(false); }

void SplitDrawing::placeAdjustControls(const MySSPaintObj& o)
{
    const float X = o.fMH_maxX_oc, B = o.fMH_minY_oc;
    host_.setFrame("Button_MH_AdjCancel", {{double(X), double(B)}, {kAdjustSize, kAdjustSize}});
    host_.setFrame("ImageView_MH_AdjScale", {{double(X), double(B - 40.0f)}, {kAdjustSize, kAdjustSize}});
    host_.setFrame("Button_MH_AdjTransparent", {{double(X - 40.0f), double(B - 40.0f)}, {kAdjustSize, kAdjustSize}});
    host_.setFrame("Button_MH_AdjBlack", {{double(X - 40.0f), double(B - 40.0f)}, {kAdjustSize, kAdjustSize}});
}

void SplitDrawing::updateOverlay(bool mask)
{
    auto& g = gv();
    const int32_t W = W_, H = H_;
    const bool maskOn = g.isSSLBtnSelected_Mask(), spotOn = g.isSSLBtnSelected_Highlight();
    cv::Mat layer;
    MySSPaintObj* o = mask ? mask_.get() : highlight_.get();
    if (mask) {
        layer = drawing::clearLayer(W, H);
        if (o) {
            // The mask keeps its place and size relative to the view through a resize.
            float rx = 1, ry = 1;
            if (g.fViewWidth() != g.fViewWidth_bak() || g.fViewHeight() != g.fViewHeight_bak()) {
                rx = float(g.fViewWidth()) / float(g.fViewWidth_bak());
                ry = float(g.fViewHeight()) / float(g.fViewHeight_bak());
            }
            if (std::isfinite(rx) && std::isfinite(ry) && rx > 0 && ry > 0) {
                o->fMH_CX_oc *= rx;
                o->fMH_AL *= rx;
                o->fMH_CY_oc *= ry;
                o->fMH_AS *= ry;
            }
            o->fitInside(W, H);
            o->derive(float(H));
        }
        const int64_t code = g.nSSLBtnSelected_Mask();
        if (maskOn && o && (code == SSLBtnItem_Mask_Black || code == SSLBtnItem_Mask_Transparent)) {
            const bool black = code == SSLBtnItem_Mask_Black;
            layer = drawing::maskLayer(W, H, layerRect(*o),
                                       black ? drawing::kCoverAlphaBlack : drawing::kCoverAlphaSeeThrough);
            placeAdjustControls(*o);
            host_.setHidden("Button_MH_AdjCancel", false);
            host_.setHidden("ImageView_MH_AdjScale", false);
            host_.setHidden("Button_MH_AdjTransparent", !black);
            host_.setHidden("Button_MH_AdjBlack", black);
        } else if (!maskOn) {
            for (const char* c : {"Button_MH_AdjCancel", "ImageView_MH_AdjScale", "Button_MH_AdjTransparent",
                                  "Button_MH_AdjBlack"})
                host_.setHidden(c, true);
        }
    } else {
        const int64_t code = g.nSSLBtnSelected_Highlight();
        const bool seeThrough =
            code == SSLBtnItem_Highlight_Circle_Transparent || code == SSLBtnItem_Highlight_Rect_Transparent;
        const bool circle = code == SSLBtnItem_Highlight_Circle_Black || code == SSLBtnItem_Highlight_Circle_Transparent;
        const bool rect = code == SSLBtnItem_Highlight_Rect_Black || code == SSLBtnItem_Highlight_Rect_Transparent;
        const uint8_t alpha = seeThrough ? drawing::kCoverAlphaSeeThrough : drawing::kCoverAlphaBlack;
        layer = spotOn ? drawing::coverLayer(W, H, alpha) : drawing::clearLayer(W, H);
        if (o) {
            // The spotlight keeps its size in points; only the limits pull it in.
            o->fitInside(W, H);
            o->derive(float(H));
        }
        if (spotOn && o && (circle || rect)) {
            layer = drawing::spotlightLayer(W, H, layerRect(*o), o->fMH_CX_cv, o->fMH_CY_cv, o->fMH_AL, o->fMH_AS,
                                            circle ? drawing::Opening::Ellipse : drawing::Opening::Rectangle, alpha);
            placeAdjustControls(*o);
            host_.setHidden("Button_MH_AdjCancel", false);
            host_.setHidden("ImageView_MH_AdjScale", false);
            host_.setHidden("Button_MH_AdjTransparent", seeThrough);
            host_.setHidden("Button_MH_AdjBlack", !seeThrough);
            // Clear discs under the controls so that they stay visible on the dark cover.
            for (const char* c : {"Button_MH_AdjCancel", "ImageView_MH_AdjScale",
                                  seeThrough ? "Button_MH_AdjBlack" : "Button_MH_AdjTransparent"}) {
                const CGRect f = host_.frameOf(c);
                if (f.size.width <= 0)
                    continue;
                const int cx = int(f.origin.x + f.size.width / 2), cy = int(H - (f.origin.y + f.size.height / 2));
                cv::ellipse(layer, cv::Point(cx, cy), cv::Size(int(f.size.width / 2), int(f.size.height / 2)), 0, 0,
                            360, cv::Scalar(0, 0, 0, 0), cv::FILLED, cv::LINE_8, 0);
            }
        } else if (!maskOn) {
            for (const char* c : {"Button_MH_AdjCancel", "ImageView_MH_AdjScale", "Button_MH_AdjTransparent",
                                  "Button_MH_AdjBlack"})
                host_.setHidden(c, true);
        }
    }
    maskImage_ = drawing::layerImage(layer);
    host_.showMaskHighlightLayer(maskImage_);
    publish();
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool SplitDrawing::wantsPointer() const
{
    auto& g = gv();
    return g.isSSLBtnSelected_Mask() || g.isSSLBtnSelected_Highlight() || g.isSSLBtnSelected_Select() ||
           g.isSSLBtnSelected_Move() || g.isSSLBtnSelected_Shape() || g.isSSLBtnSelected_Pen() ||
           g.isSSLBtnSelected_Text() || g.isSSLBtnSelected_Eraser();
}

void SplitDrawing::hoverPanels(CGPoint p)
{
    ptr_.overPanel = false;
    for (const char* panel : kPanels)
        if (!host_.isHidden(panel) && drawing::pointInRect(p, host_.frameOf(panel)))
            ptr_.overPanel = true;
}

bool SplitDrawing::inPane(CGPoint p) const
{
    const int count = (mode_ == 32 || mode_ == 33) ? 2 : (mode_ == 48 || mode_ == 49) ? 3 : (mode_ == 64 || mode_ == 65) ? 4 : 0;
    for (int n = 0; n < count; ++n)
        if (drawing::pointInRect(p, paneFrames_[size_t(n)]))
            return true;
    return false;
}

std::shared_ptr<MySSObj> SplitDrawing::newObject(int64_t type, CGPoint q, bool ink)
{
    auto& g = gv();
    auto o = std::make_shared<MySSObj>();
    o->nObjType = type;
    o->objColor = type == drawing::Text ? drawing::RGBA{0, 0, 0, 1} : colour_;
    o->nObjThickness = int32_t(g.nSSLBtnSelected_LineOption());
    o->isObjSelected = false;
    o->pt_mouseDown = q;
    o->isDrawBoundingBox = false;
    (void)ink; // both drawing views are the one layer here
    o->nWidth_CurrentView = W_;
    o->nHeight_CurrentView = H_;
    g.setMySSObj(o);
    return o;
}

void SplitDrawing::startPen(CGPoint q)
{
    auto& g = gv();
    ptr_.isMouseDown_Pen = true;
    const int64_t type = drawing::objTypeForPenCode(g.nSSLBtnSelected_Pen());
    const bool ink = type == drawing::DisappearInk;
    auto o = newObject(type, q, ink);
    o->arrayPenObjs.assign(1, MySSPenPos{int32_t(q.x), int32_t(q.y)});
    auto list = ink ? inkStrokes() : objects();
    if (ink) {
        setIsDisappearInkObjs_UpdateDataDone(false); // no fading while a stroke is drawn
        o->fDisappearInk_AlphaValue = float(colour_.alpha);
        o->fDisappearInk_AlphaInterval = float(double(o->fDisappearInk_AlphaValue) /
                                               double(drawing::fadeTicksForDelayIndex(g.nSSLBtnSelected_Pen_DisappearInk())));
    }
    list->append(o);
    g.setIndexOfCurrentSSPaintingObj(list->count() - 1);
}

void SplitDrawing::pressOverlay(CGPoint p, CGPoint q, bool mask)
{
    MySSPaintObj* o = mask ? mask_.get() : highlight_.get();
    const CGRect grab = o ? CGRect{{o->fMH_minX_oc, o->fMH_minY_oc},
                                   {double(o->fMH_maxX_oc - o->fMH_minX_oc), double(o->fMH_maxY_oc - o->fMH_minY_oc)}}
                          : CGRect{};
    if (o && drawing::pointInRect(p, grab)) {
        host_.setCursor(DrawCursor::ClosedHand);
        (mask ? ptr_.isMouseDown_MaskMove : ptr_.isMouseDown_HighlightMove) = true;
    } else if (!host_.isHidden("ImageView_MH_AdjScale") &&
               drawing::pointInRect(p, host_.frameOf("ImageView_MH_AdjScale"))) {
        (mask ? ptr_.isMouseDown_MaskScale : ptr_.isMouseDown_HighlightScale) = true;
        ptr_.location_backup = q;
    }
}

void SplitDrawing::mouseDown(CGPoint p)
{
    auto& g = gv();
    const CGPoint q = wholePoint(p);
    ptr_.pointMouseDown = q;
    ptr_.isMouseDown = true;
    hoverPanels(p);
    if (ptr_.overPanel)
        return; // the panels are not the drawing area
    if (g.isSSLBtnSelected_Mask()) {
        pressOverlay(p, q, true);
    } else if (g.isSSLBtnSelected_Highlight()) {
        pressOverlay(p, q, false);
    } else if (g.isSSLBtnSelected_Select()) {
        if (ptr_.isMouseDown_Select)
            return;
        const bool handle = std::any_of(ptr_.isPosIn_SelectObj_A.begin(), ptr_.isPosIn_SelectObj_A.end(),
                                        [](bool b) { return b; });
        if (ptr_.isPosIn_SelectObj && !handle) {
            ptr_.isSelectedPaintObj_Move = true;
            host_.setCursor(DrawCursor::ClosedHand);
            ptr_.location_backup = q;
        } else if (handle) {
            ptr_.isSelectedPaintObj_Scale = true;
            host_.setCursor(DrawCursor::Crosshair);
            ptr_.location_backup = q;
        } else {
            ptr_.isMouseDown_Select = true;
            auto band = std::make_shared<MySSObj>();
            band->pt_mouseDown = q;
            g.setMySSObj_SelectRect(band);
        }
    } else if (g.isSSLBtnSelected_Move()) {
        if (ptr_.isMouseDown_Move)
            return;
        ptr_.isMouseDown_Move = true;
        host_.setCursor(DrawCursor::ClosedHand);
        ptr_.location_backup = q;
    } else if (g.isSSLBtnSelected_Shape()) {
        if (ptr_.isMouseDown_Shape)
            return;
        ptr_.isMouseDown_Shape = true;
        platformLog("< mouseDown_NewShape >");
        auto o = newObject(drawing::objTypeForShapeCode(g.nSSLBtnSelected_Shape()), q, false);
        auto list = objects();
        list->append(o);
        g.setIndexOfCurrentSSPaintingObj(list->count() - 1);
        platformLog(platform::formatString("< mouseDown_NewShape object %ld >", long(list->count() - 1)));
    } else if (g.isSSLBtnSelected_Pen()) {
        if (!ptr_.isMouseDown_Pen)
            startPen(q);
    } else if (g.isSSLBtnSelected_Text()) {
        if (isMouseLocationInTextObject(p))
            return;
        platformLog("<* mouseDown_Text: isPosInText=NO *>");
        auto o = newObject(drawing::Text, p, false);
        const CGRect frame{{p.x, p.y - kNewTextFieldDrop}, {kNewTextFieldSize, kNewTextFieldSize}};
        o->textFieldObj = host_.createTextField(frame, defaultFont_);
        o->pt_LeftTop = p;
        o->rect_textFieldObj = frame;
        o->fFont_PointSize = defaultFont_.pointSize;
        drawing::setTextCorners(*o, frame);
        o->mutablePathRef_Draw = drawing::textFramePath(o->pt_Outer1, o->pt_Outer3);
        o->rectBoundingBox = drawing::toCGRect(o->mutablePathRef_Draw.boundingRect());
        o->mutablePathRef_BoundingBox = o->mutablePathRef_Draw;
        objects()->append(o);
    } else if (g.isSSLBtnSelected_Eraser()) {
        pressEraser();
    }
}

void SplitDrawing::pressEraser()
{
    bool removed = false;
    objects()->withLock([&](std::vector<std::shared_ptr<MySSObj>>& items) {
        removed = drawing::eraseMarked<MySSObj>(items, [&](MySSObj& o) {
                      if (o.nObjType == drawing::Text && o.textFieldObj)
                          host_.removeTextField(o.textFieldObj.data());
                  }) > 0;
    });
    auto ink = inkStrokes();
    if (!ink->empty()) {
        std::lock_guard lock(inkMutex_);
        ink->withLock([&](std::vector<std::shared_ptr<MySSObj>>& items) {
            removed |= drawing::eraseMarked<MySSObj>(items) > 0;
        });
    }
    if (removed)
        host_.setNeedsDisplay();
}

bool SplitDrawing::isMouseLocationInTextObject(CGPoint p) const
{
    for (const auto& o : objects()->items())
        if (o && o->nObjType == drawing::Text)
            return drawing::pathContains(o->mutablePathRef_BoundingBox, p);
    return false;
}

void SplitDrawing::dragOverlay(CGPoint p, CGPoint q, bool mask)
{
    MySSPaintObj* o = mask ? mask_.get() : highlight_.get();
    if (!o)
        return;
    if (mask ? ptr_.isMouseDown_MaskMove : ptr_.isMouseDown_HighlightMove) {
        o->fMH_CX_oc = float(p.x);
        o->fMH_CY_oc = float(p.y);
        updateOverlay(mask);
        host_.setCursor(DrawCursor::ClosedHand);
    }
    if (mask ? ptr_.isMouseDown_MaskScale : ptr_.isMouseDown_HighlightScale) {
        const CGPoint b = ptr_.location_backup;
        o->growBy(float(q.x - whole(b.x)), float(q.y - whole(b.y)));
        updateOverlay(mask);
        ptr_.location_backup = q;
    }
}

void SplitDrawing::mouseDragged(CGPoint p)
{
    auto& g = gv();
    const CGPoint q = wholePoint(p);
    const bool paneHere = inPane(p);
    hoverPanels(p);
    if (g.isSSLBtnSelected_Mask()) {
        dragOverlay(p, q, true);
    } else if (g.isSSLBtnSelected_Highlight()) {
        dragOverlay(p, q, false);
    } else if (g.isSSLBtnSelected_Select()) {
        if (ptr_.isSelectedPaintObj_Move) {
            func_Draw_SelectedObj_Move(p);
            ptr_.location_backup = q;
        } else if (ptr_.isSelectedPaintObj_Scale) {
            if (paneHere) {
                func_Draw_SelectedObj_Scale(p);
                ptr_.location_backup = q;
            }
        } else if (ptr_.isMouseDown_Select) {
            if (auto band = g.mySSObj_SelectRect()) {
                drawing::stretchBand(*band, q);
                host_.setNeedsDisplay();
            }
        } else {
            ptr_.isMouseDown_Select = true;
            auto band = std::make_shared<MySSObj>();
            band->pt_mouseDown = q;
            g.setMySSObj_SelectRect(band);
        }
    } else if (g.isSSLBtnSelected_Move()) {
        if (!ptr_.isMouseDown_Move)
            return;
        const CGPoint b = ptr_.location_backup;
        const double dx = q.x - whole(b.x), dy = q.y - whole(b.y);
        const int count = (mode_ == 32 || mode_ == 33) ? 2 : (mode_ == 48 || mode_ == 49) ? 3 : (mode_ == 64 || mode_ == 65) ? 4 : 0;
        for (int n = 1; n <= count; ++n) {
            if (!ptr_.isPosIn_Preview[size_t(n - 1)])
                continue;
            const CGPoint v = host_.paneVisibleOrigin(n);
            const platform::CGSize pic = host_.panePictureSize(n);
            double nx = std::max(0.0, v.x - dx), ny = std::max(0.0, v.y - dy);
            nx = std::min(nx, std::max(0.0, pic.width));
            ny = std::min(ny, std::max(0.0, pic.height));
            host_.scrollPane(n, {nx, ny});
        }
        ptr_.location_backup = q;
        host_.setCursor(DrawCursor::ClosedHand);
    } else if (g.isSSLBtnSelected_Shape() && !ptr_.overPanel) {
        if (!ptr_.isMouseDown_Shape) {
            ptr_.isMouseDown_Shape = true;
            auto o = newObject(drawing::objTypeForShapeCode(g.nSSLBtnSelected_Shape()), q, false);
            auto list = objects();
            list->append(o);
            g.setIndexOfCurrentSSPaintingObj(list->count() - 1);
        } else if (paneHere) {
            auto o = g.mySSObj();
            if (!o)
                return;
            o->nObjType = drawing::objTypeForShapeCode(g.nSSLBtnSelected_Shape());
            o->pt_mouseUp = q;
            drawing::setShapeApexes(*o);
            host_.setNeedsDisplay();
            host_.setCursor(DrawCursor::Crosshair);
        }
    } else if (g.isSSLBtnSelected_Pen() && !ptr_.overPanel) {
        if (!ptr_.isMouseDown_Pen) {
            platformLog("< mouseDragged_NewPen >");
            startPen(q);
            return;
        }
        auto o = g.mySSObj();
        if (!o)
            return;
        o->arrayPenObjs.push_back({int32_t(q.x), int32_t(q.y)});
        if (o->arrayPenObjs.size() >= kLeastStrokePoints)
            host_.setNeedsDisplay();
    }
}

void SplitDrawing::mouseUp(CGPoint p)
{
    auto& g = gv();
    const CGPoint q = wholePoint(p);
    if (g.isSSLBtnSelected_Mask() || g.isSSLBtnSelected_Highlight()) {
        if (ptr_.isMouseDown_MaskMove || ptr_.isMouseDown_HighlightMove)
            host_.setCursor(DrawCursor::OpenHand);
        ptr_.isMouseDown_MaskMove = ptr_.isMouseDown_MaskScale = false;
        ptr_.isMouseDown_HighlightMove = ptr_.isMouseDown_HighlightScale = false;
        ptr_.location_backup = {};
    } else if (g.isSSLBtnSelected_Select()) {
        if (ptr_.isSelectedPaintObj_Move) {
            ptr_.isSelectedPaintObj_Move = false;
            host_.setCursor(DrawCursor::OpenHand);
        } else if (ptr_.isSelectedPaintObj_Scale) {
            ptr_.isSelectedPaintObj_Scale = false;
            host_.setCursor(DrawCursor::Crosshair);
        } else {
            if (ptr_.isMouseDown_Select) {
                ptr_.isMouseDown_Select = false;
                func_SearchSelectRect_MySSObjs();
                if (auto band = g.mySSObj_SelectRect())
                    band->isDrawBoundingBox = false;
                host_.setNeedsDisplay();
            }
            g.setMySSObj_SelectRect(nullptr);
        }
    } else if (g.isSSLBtnSelected_Move()) {
        host_.setCursor(DrawCursor::OpenHand);
        ptr_.isMouseDown_Move = false;
        ptr_.location_backup = {};
    } else if (g.isSSLBtnSelected_Shape()) {
        if (ptr_.isMouseDown_Shape) {
            ptr_.isMouseDown_Shape = false;
            host_.setNeedsDisplay();
        }
        g.setMySSObj(nullptr);
    } else if (g.isSSLBtnSelected_Pen()) {
        if (ptr_.isMouseDown_Pen) {
            auto o = g.mySSObj();
            const bool ink = o && o->nObjType == drawing::DisappearInk;
            auto list = ink ? inkStrokes() : objects();
            if (o && o->arrayPenObjs.size() < kLeastStrokePoints) {
                // A click or a stroke too short to draw leaves nothing; the object is found by
                // identity, so a list changed meanwhile loses nothing else.
                list->withLock([&](std::vector<std::shared_ptr<MySSObj>>& items) {
                    items.erase(std::remove(items.begin(), items.end(), o), items.end());
                });
            }
            if (ink)
                setIsDisappearInkObjs_UpdateDataDone(true);
            ptr_.isMouseDown_Pen = false;
        }
        g.setMySSObj(nullptr);
    } else if (!g.isSSLBtnSelected_Eraser()) {
        // No drawing tool (or the text tool): a click selects the pane under it.
        if (ptr_.isMouseDown && q == ptr_.pointMouseDown) {
            ptr_.isMouseDown = false;
            for (int n = 1; n <= 4; ++n)
                if (drawing::pointInRect(ptr_.pointMouseDown, paneFrames_[size_t(n - 1)])) {
                    host_.selectPane(n);
                    break;
                }
        }
    }
    ptr_.isMouseDown = false;
    publish();
}

void SplitDrawing::hoverSelection(CGPoint p)
{
    ptr_.isPosIn_SelectObj = false;
    ptr_.isPosIn_SelectObj_A = {};
    if (!ptr_.isSelectedPaintObj)
        return;
    for (const auto& o : objects()->items()) {
        if (!o || !o->isObjSelected || o->nObjType == drawing::DisappearInk || o->nObjType > drawing::Text)
            continue;
        ptr_.isPosIn_SelectObj |= drawing::hoverSelected(*o, p);
        const auto hits = o->apexHits();
        for (size_t i = 0; i < 4; ++i)
            ptr_.isPosIn_SelectObj_A[i] |= *hits[i] && i < size_t(drawing::handleCount(o->nObjType));
    }
    for (const auto& o : inkStrokes()->items())
        if (o && o->isObjSelected && o->nObjType == drawing::DisappearInk)
            ptr_.isPosIn_SelectObj |= drawing::hoverSelected(*o, p);
}

void SplitDrawing::hoverCursor(CGPoint p)
{
    auto& g = gv();
    if (g.isSSLBtnSelected_Mask() || g.isSSLBtnSelected_Highlight()) {
        const MySSPaintObj* o = g.isSSLBtnSelected_Mask() ? mask_.get() : highlight_.get();
        const CGRect grab = o ? CGRect{{o->fMH_minX_oc, o->fMH_minY_oc},
                                       {double(o->fMH_maxX_oc - o->fMH_minX_oc), double(o->fMH_maxY_oc - o->fMH_minY_oc)}}
                              : CGRect{};
        host_.setCursor(o && drawing::pointInRect(p, grab) ? DrawCursor::OpenHand : DrawCursor::Arrow);
    } else if (g.isSSLBtnSelected_Select() && !ptr_.overPanel) {
        const bool handle = std::any_of(ptr_.isPosIn_SelectObj_A.begin(), ptr_.isPosIn_SelectObj_A.end(),
                                        [](bool b) { return b; });
        if (!ptr_.isSelectedPaintObj || handle)
            host_.setCursor(DrawCursor::Crosshair);
        else
            host_.setCursor(ptr_.isPosIn_SelectObj ? DrawCursor::OpenHand : DrawCursor::Arrow);
    } else if (g.isSSLBtnSelected_Move()) {
        host_.setCursor(ptr_.overPanel ? DrawCursor::Arrow : DrawCursor::OpenHand);
    } else if (g.isSSLBtnSelected_Shape() || g.isSSLBtnSelected_Pen()) {
        host_.setCursor(ptr_.overPanel ? DrawCursor::Arrow : DrawCursor::Crosshair);
    } else if (g.isSSLBtnSelected_Text()) {
        host_.setCursor(ptr_.overPanel ? DrawCursor::Arrow : DrawCursor::IBeam);
    } else if (g.isSSLBtnSelected_Eraser()) {
        const CGPoint q = wholePoint(p);
        const auto items = objects()->items();
        const auto ink = inkStrokes()->items();
        const bool any = drawing::markUnderEraser(items, q) | drawing::markUnderEraser(ink, q);
        if (!items.empty() || !ink.empty())
            host_.setNeedsDisplay();
        host_.setCursor(any ? DrawCursor::Eraser : DrawCursor::Arrow);
    } else {
        host_.setCursor(DrawCursor::Arrow);
    }
}

void SplitDrawing::mouseMoved(CGPoint p)
{
    hoverPanels(p);
    const int count = (mode_ == 32 || mode_ == 33) ? 2 : (mode_ == 48 || mode_ == 49) ? 3 : (mode_ == 64 || mode_ == 65) ? 4 : 0;
    if (count > 0)
        for (int n = 0; n < 4; ++n) {
            const CGRect f = paneFrames_[size_t(n)];
            const CGRect area{{f.origin.x + kPaneInset, f.origin.y + kPaneInset},
                              {std::max(0.0, f.size.width - 2 * kPaneInset), std::max(0.0, f.size.height - 2 * kPaneInset)}};
            ptr_.isPosIn_Preview[size_t(n)] = n < count && drawing::pointInRect(p, area);
        }
    hoverSelection(p);
    hoverCursor(p);
}

// ---------------------------------------------------------------------------------------------
// Selection, moving, scaling

void SplitDrawing::func_SearchSelectRect_MySSObjs()
{
    auto band = gv().mySSObj_SelectRect();
    const CGRect r = band ? band->rectBoundingBox : CGRect{};
    ptr_.isSelectedPaintObj = drawing::selectInBand(objects()->items(), r);
    std::lock_guard lock(inkMutex_);
    ptr_.isSelectedPaintObj |= drawing::selectInBand(inkStrokes()->items(), r);
    host_.setNeedsDisplay();
}

void SplitDrawing::deselecting_ShapeObj()
{
    if (!ptr_.isSelectedPaintObj)
        return;
    bool changed = drawing::deselectAll(objects()->items());
    std::lock_guard lock(inkMutex_);
    changed |= drawing::deselectAll(inkStrokes()->items());
    if (changed)
        host_.setNeedsDisplay();
}

void SplitDrawing::func_Draw_SelectedObj_Move(CGPoint p)
{
    std::lock_guard lock(inkMutex_);
    std::vector<MySSObjSelectMove> moves;
    const auto items = objects()->items();
    const auto ink = inkStrokes()->items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->isObjSelected)
            moves.push_back({int64_t(i), -1, items[i], items[i]});
    for (size_t i = 0; i < ink.size(); ++i)
        if (ink[i] && ink[i]->isObjSelected)
            moves.push_back({-1, int64_t(i), ink[i], ink[i]});
    if (moves.empty())
        return;
    const CGPoint b = ptr_.location_backup;
    const double dx = whole(p.x) - whole(b.x), dy = whole(p.y) - whole(b.y);
    const CGRect view{{0, 0}, {double(W_), double(H_)}};
    auto tested = [](const MySSObj& o) {
        std::vector<CGPoint> pts;
        const int64_t t = o.nObjType;
        if (drawing::isShape(t)) {
            const auto a = o.apexes();
            for (int i = 0; i < drawing::apexCount(t); ++i)
                pts.push_back(*a[size_t(i)]);
        } else if (drawing::isPen(t)) {
            pts = {o.pt_BB1, o.pt_BB2, o.pt_BB3, o.pt_BB4};
        } else if (t == drawing::Text) {
            pts = {o.pt_Outer1, o.pt_Outer2, o.pt_Outer3, o.pt_Outer4};
        }
        return pts;
    };
    // All or nothing: a step that would take any point out of the layer moves nothing.
    for (const auto& m : moves)
        for (const CGPoint& pt : tested(*m.obj_ori))
            if (!drawing::pointInRect({pt.x + dx, pt.y + dy}, view))
                return;
    for (const auto& m : moves) {
        MySSObj& o = *m.obj_new;
        const int64_t t = o.nObjType;
        if (drawing::isShape(t)) {
            auto a = o.apexes();
            for (int i = 0; i < drawing::apexCount(t); ++i) {
                a[size_t(i)]->x += dx;
                a[size_t(i)]->y += dy;
            }
        } else if (drawing::isPen(t)) {
            for (auto& pt : o.arrayPenObjs) {
                pt.x += int32_t(dx);
                pt.y += int32_t(dy);
            }
        } else if (t == drawing::Text) {
            for (CGPoint* pt : {&o.pt_Outer1, &o.pt_Outer2, &o.pt_Outer3, &o.pt_Outer4}) {
                pt->x += dx;
                pt->y += dy;
            }
            o.pt_Apex1 = {o.pt_Outer1.x + 10, o.pt_Outer1.y + 10};
            o.pt_Apex2 = {o.pt_Outer2.x + 10, o.pt_Outer2.y - 10};
            o.pt_Apex3 = {o.pt_Outer3.x - 10, o.pt_Outer3.y - 10};
            o.pt_Apex4 = {o.pt_Outer4.x - 10, o.pt_Outer4.y + 10};
            o.rect_textFieldObj = {o.pt_Apex1, {o.pt_Apex3.x - o.pt_Apex1.x, o.pt_Apex3.y - o.pt_Apex1.y}};
            if (o.textFieldObj)
                host_.setTextFieldFrame(o.textFieldObj.data(), o.rect_textFieldObj);
            o.mutablePathRef_Draw = drawing::textFramePath(o.pt_Outer1, o.pt_Outer3);
            o.rectBoundingBox = drawing::toCGRect(o.mutablePathRef_Draw.boundingRect());
            o.mutablePathRef_BoundingBox = o.mutablePathRef_Draw;
        }
    }
    host_.setNeedsDisplay();
}

void SplitDrawing::func_Draw_SelectedObj_Scale(CGPoint p)
{
    const auto items = objects()->items();
    if (items.empty())
        return;
    for (const auto& o : items)
        if (o && o->isObjSelected && drawing::isShape(o->nObjType) &&
            (o->isPosIn_Apex1 || o->isPosIn_Apex2 || o->isPosIn_Apex3 || o->isPosIn_Apex4)) {
            drawing::scaleByHandles(*o, p);
            break;
        }
    host_.setNeedsDisplay();
}

// ---------------------------------------------------------------------------------------------
// Disappearing ink

bool SplitDrawing::isDisappearInkObjs_UpdateDataDone() const
{
    std::lock_guard lock(inkMutex_);
    return inkUpdateDone_;
}

void SplitDrawing::setIsDisappearInkObjs_UpdateDataDone(bool done)
{
    std::lock_guard lock(inkMutex_);
    inkUpdateDone_ = done;
}

void SplitDrawing::timer_SSProcessing_DisappearInkDisplay()
{
    std::lock_guard lock(inkMutex_);
    if (!inkUpdateDone_)
        return;
    auto ink = inkStrokes();
    if (!ink->empty()) {
        ink->withLock([](std::vector<std::shared_ptr<MySSObj>>& strokes) { drawing::fadeInkStrokes(strokes); });
        host_.setNeedsDisplay();
    }
    if (ink->empty()) {
        host_.setNeedsDisplay();
        inkUpdateDone_ = false; // nothing left to fade until a new stroke
    }
}

// ---------------------------------------------------------------------------------------------
// Resize

void SplitDrawing::func_UpdateContent_MySSObjs_withViewWidth(int32_t W, int32_t H)
{
    auto scale = [W, H](MySSObj& o, bool pens) {
        // An object without its size (never set) takes the new one without moving.
        if (o.nWidth_CurrentView > 0 && o.nHeight_CurrentView > 0) {
            const float sx = float(W) / float(o.nWidth_CurrentView), sy = float(H) / float(o.nHeight_CurrentView);
            if (drawing::isShape(o.nObjType)) {
                auto a = o.apexes();
                for (int i = 0; i < drawing::apexCount(o.nObjType); ++i)
                    *a[size_t(i)] = {a[size_t(i)]->x * double(sx), a[size_t(i)]->y * double(sy)};
            } else if (pens) {
                for (auto& pt : o.arrayPenObjs)
                    pt = {int32_t(float(pt.x) * sx), int32_t(float(pt.y) * sy)};
            }
        }
        o.nWidth_CurrentView = W;
        o.nHeight_CurrentView = H;
    };
    for (const auto& o : objects()->items())
        if (o)
            scale(*o, o->nObjType == drawing::SmoothPen || o->nObjType == drawing::HighlighterPen);
    auto ink = inkStrokes();
    if (ink->empty())
        return;
    std::lock_guard lock(inkMutex_);
    for (const auto& o : ink->items())
        if (o)
            scale(*o, o->nObjType == drawing::DisappearInk);
}

// ---------------------------------------------------------------------------------------------
// Pictures

void SplitDrawing::paint(QPainter& painter)
{
    std::vector<drawing::DrawItem> items;
    const auto objs = objects()->items();
    for (const auto& o : objs)
        if (o && o->nObjType != drawing::DisappearInk)
            items.push_back({o.get(), -1});
    std::lock_guard lock(inkMutex_);
    const auto ink = inkStrokes()->items();
    for (const auto& o : ink)
        if (o && o->nObjType == drawing::DisappearInk)
            items.push_back({o.get(), double(o->fDisappearInk_AlphaValue)});
    painter.save();
    painter.setTransform(drawing::flipTransform(H_), true);
    drawing::drawItems(painter, items);
    if (auto band = gv().mySSObj_SelectRect(); band && band->isDrawBoundingBox)
        drawing::strokeFrame(painter, band->mutablePathRef_BoundingBox);
    painter.restore();
}

QImage SplitDrawing::renderOutput() const
{
    if (W_ <= 0 || H_ <= 0)
        return {};
    QImage image(W_, H_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(drawing::flipTransform(H_));
    // Copies without the frames and handles: the output shows the drawing alone.
    auto bare = [](const MySSObj& o) {
        auto c = std::make_shared<MySSObj>(o);
        c->isObjSelected = false;
        c->isDrawBoundingBox = false;
        return c;
    };
    std::vector<std::shared_ptr<MySSObj>> keep;
    std::vector<drawing::DrawItem> items;
    std::vector<std::shared_ptr<MySSObj>> texts;
    for (const auto& o : objects()->items()) {
        if (!o)
            continue;
        if (o->nObjType == drawing::Text) {
            texts.push_back(o);
            continue;
        }
        keep.push_back(bare(*o));
        items.push_back({keep.back().get(), -1});
    }
    {
        std::lock_guard lock(inkMutex_);
        for (const auto& o : inkStrokes()->items())
            if (o && o->nObjType == drawing::DisappearInk) {
                keep.push_back(bare(*o));
                items.push_back({keep.back().get(), double(o->fDisappearInk_AlphaValue)});
            }
    }
    drawing::drawItems(painter, items);
    painter.resetTransform();
    for (const auto& t : texts) {
        if (!t->textFieldObj)
            continue;
        const std::string text = host_.textFieldString(t->textFieldObj.data());
        const drawing::TextFont f = host_.textFieldFont(t->textFieldObj.data());
        const CGRect r = t->rect_textFieldObj;
        painter.setFont(drawing::qtFont(f));
        painter.setPen(drawing::toQColor(t->objColor));
        painter.drawText(QRectF(r.origin.x, H_ - (r.origin.y + r.size.height), r.size.width, r.size.height),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
    }
    painter.end();
    return image;
}

void SplitDrawing::publish()
{
    std::vector<preview::FramePtr> layers;
    if (auto f = frameOf(renderOutput()))
        layers.push_back(f);
    auto& g = gv();
    if (g.isSSLBtnSelected_GridLines())
        if (auto f = frameOf(gridImage_))
            layers.push_back(f);
    if (g.isSSLBtnSelected_Mask() || g.isSSLBtnSelected_Highlight())
        if (auto f = frameOf(maskImage_))
            layers.push_back(f);
    std::lock_guard lock(publishedMutex_);
    published_ = std::move(layers);
}

std::vector<preview::FramePtr> SplitDrawing::publishedLayers() const
{
    std::lock_guard lock(publishedMutex_);
    return published_;
}

} // namespace splitscreen
