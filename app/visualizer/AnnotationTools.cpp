// The left panel's tool buttons and their choices, the exclusion rule between tools, the
// annotation colour, the panel's layout and slide, and the upper panel's mode buttons.
#include "visualizer/AnnotationLayer.h"

#include "visualizer/AnnotationShared.h"

#include "core/ColorArchive.h"
#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/StateCodes.h"
#include "core/ToolCodes.h"
#include "drawing/PackedColor.h"
#include "platform/LocalizedStrings.h"
#include "platform/StringFormat.h"
#include "settings/AnswerButtonState.h"
#include "visualizer/MainViewController.h"

#include <array>
#include <cmath>

namespace visualizer {

using namespace annotation;

using platform::CGPoint;
using platform::CGRect;
using platform::tr;

namespace {

// Sliders of the eraser size and the line thickness.
constexpr int kSizeSliderMin = 6;
constexpr int kSizeSliderMax = 33;

// Expand views open beside their button, this far below it, and this much lower per tool.
constexpr double kExpandGap = 2;
constexpr double kExpandDrop = 5;
constexpr double kGridLinesDrop = 157;
constexpr double kPenDrop = 107;
constexpr double kLineOptionDrop = 35;
constexpr double kExpandCornerRadius = 10;

// The left panel's buttons, top to bottom, laid out at a pitch of 40 points and at most
// kMaxButtonGap apart.
constexpr std::array kPanelButtons = {"Button_PIP", "Button_Mask", "Button_Highlight", "Button_GridLines",
    "Button_Select", "Button_Move", "Button_Shape", "Button_Pen", "Button_Eraser", "Button_LineOption",
    "Button_ColorOption", "Button_Text", "Button_ClearAll"};
constexpr int kButtonPitch = 40;
constexpr int kMaxButtonGap = 18;
constexpr double kToolsAboveArrow = 80;
constexpr double kToolsBelowIndicator = 40;
// The colour swatches on the colour button: two bars of this size, this far from its right end.
constexpr double kSwatchWidth = 14, kSwatchHeight = 7, kSwatchInset = 22;
// The menu button sits this far right of the shown left panel.
constexpr double kMenuButtonGap = 15;

struct Choice {
    const char* button;
    int64_t code;
};
constexpr std::array kShapeChoices = {
    Choice{"Button_LSide_Shape_SquareLine", LSide_Shape_SquareLine},
    Choice{"Button_LSide_Shape_Square", LSide_Shape_Square},
    Choice{"Button_LSide_Shape_RoundLine", LSide_Shape_RoundLine},
    Choice{"Button_LSide_Shape_Round", LSide_Shape_Round},
    Choice{"Button_LSide_Shape_TriangleLine", LSide_Shape_TriangleLine},
    Choice{"Button_LSide_Shape_Triangle", LSide_Shape_Triangle},
    Choice{"Button_LSide_Shape_Line", LSide_Shape_Line},
    Choice{"Button_LSide_Shape_DottedLine", LSide_Shape_DottedLine},
    Choice{"Button_LSide_Shape_SingleArrow", LSide_Shape_SingleArrow},
    Choice{"Button_LSide_Shape_DoubleArrow", LSide_Shape_DoubleArrow},
};
constexpr std::array kGridChoices = {
    Choice{"Button_LSide_GridLines_None", LSide_GridLines_None},
    Choice{"Button_LSide_GridLines_Horizontal", LSide_GridLines_Horizontal},
    Choice{"Button_LSide_GridLines_Vertical", LSide_GridLines_Vertical},
    Choice{"Button_LSide_GridLines_3x3", LSide_GridLines_3x3},
    Choice{"Button_LSide_GridLines_4x4", LSide_GridLines_4x4},
    Choice{"Button_LSide_GridLines_8x8", LSide_GridLines_8x8},
    Choice{"Button_LSide_GridLines_16x16", LSide_GridLines_16x16},
    Choice{"Button_LSide_GridLines_32x32", LSide_GridLines_32x32},
};
constexpr std::array kGridTitles = {"None", "Horizontal", "Vertical", "3x3", "4x4", "8x8", "16x16", "32x32"};
static_assert(kGridTitles.size() == kGridChoices.size());
constexpr std::array kPenChoices = {
    Choice{"Button_LSide_Pen_SmoothPen", LSide_Pen_SmoothPen},
    Choice{"Button_LSide_Pen_HighlighterPen", LSide_Pen_HighlighterPen},
    Choice{"Button_LSide_Pen_DisappearInk", LSide_Pen_DisappearInk},
};
constexpr std::array kPenTitles = {"Smooth Pen", "Highlighter Pen", "Disappearing Ink"};
static_assert(kPenTitles.size() == kPenChoices.size());
constexpr auto& kDelayTitles = drawing::kInkDelayTitles;

constexpr std::array kExpandViews = {"View_LSide_MaskExpand", "View_LSide_HighlightExpand",
    "View_LSide_GridLinesExpand", "View_LSide_ShapeExpand", "View_LSide_PenExpand", "View_LSide_EraserExpand",
    "View_LSide_LineOptionExpand"};

enum class Step { Release, Hide, Keep, Self };
constexpr Step R = Step::Release, H = Step::Hide, K = Step::Keep, S = Step::Self;
// Rows: the tool switched on; columns: the release steps Mask .. Text.
constexpr int kReleaseSteps = 10;
constexpr std::array<std::array<Step, kReleaseSteps>, size_t(ToolRow::ClearAll) + 1> kExclusion = {{
    {S, R, R, R, R, R, R, R, R, R}, // Mask
    {R, S, R, R, R, R, R, R, R, R}, // Spotlight
    {H, H, S, R, R, R, R, R, R, R}, // Grid lines
    {R, R, R, S, R, R, R, R, R, R}, // Select
    {R, R, R, R, S, R, R, R, R, R}, // Move
    {R, R, R, R, R, S, R, R, R, R}, // Shape
    {H, H, R, R, R, R, S, R, R, R}, // Pen
    {R, R, R, R, R, R, R, S, R, R}, // Eraser
    {R, R, R, R, R, K, K, R, S, R}, // Line option
    {R, R, R, R, R, K, K, R, R, R}, // Colour option
    {R, R, R, R, R, R, R, R, R, S}, // Text
    {R, R, R, R, R, R, R, R, R, R}, // Clear All
}};

const char* expandOf(ToolRow step)
{
    switch (step) {
    case ToolRow::Mask:
        return "View_LSide_MaskExpand";
    case ToolRow::Spotlight:
        return "View_LSide_HighlightExpand";
    case ToolRow::GridLines:
        return "View_LSide_GridLinesExpand";
    case ToolRow::Shape:
        return "View_LSide_ShapeExpand";
    case ToolRow::Pen:
        return "View_LSide_PenExpand";
    case ToolRow::LineOption:
        return "View_LSide_LineOptionExpand";
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

void AnnotationLayer::initializeUI_View_USide()
{
    for (auto [button, title] : {std::pair{"Button_VisualizerMode", "Visualizer"},
             std::pair{"Button_SplitScreenMode", "Split Screen"}, std::pair{"Button_WhiteboardMode", "Whiteboard"}}) {
        view_.setButtonFlags(button, true, false);
        view_.setText(button, tr(title));
    }
    view_.setButtonFlags("Button_Settings", false, false);
    const int32_t mode = gv().nMainMode();
    view_.setButtonState("Button_VisualizerMode", mode == kModeVisualizer ? kOn : kOff);
    view_.setButtonState("Button_SplitScreenMode", mode == kModeSplitScreen ? kOn : kOff);
    view_.setButtonState("Button_WhiteboardMode", mode == kModeWhiteboard ? kOn : kOff);
}

void AnnotationLayer::initializeUI_View_LSide()
{
    auto& g = gv();
    for (const char* b : {"Button_DeviceDisconnect", "Button_DeviceConnect"})
        view_.setButtonFlags(b, false, false);
    view_.setHidden("Button_DeviceDisconnect", false);
    view_.setHidden("Button_DeviceConnect", true);
    view_.setImageNamed("ImageView_DeviceConnect", "");

    for (const char* b : kPanelButtons)
        view_.setButtonFlags(b, true, false);
    for (const char* b : {"Button_ColorOption", "Button_ClearAll", "Button_LSide_ArrowLeft", "Button_LSide_ArrowRight"})
        view_.setButtonFlags(b, false, false);
    for (const char* b :
        {"Button_LSide_Mask", "Button_LSide_MaskTransparent", "Button_LSide_HighlightCircle", "Button_LSide_Highlight"})
        view_.setButtonFlags(b, true, false);
    for (const auto& group : {std::vector<Choice>(kShapeChoices.begin(), kShapeChoices.end()),
             std::vector<Choice>(kGridChoices.begin(), kGridChoices.end()),
             std::vector<Choice>(kPenChoices.begin(), kPenChoices.end())})
        for (const Choice& c : group)
            view_.setButtonFlags(c.button, true, false);
    for (const char* expand : kExpandViews) {
        view_.setCornerRadius(expand, kExpandCornerRadius);
        view_.setHidden(expand, true);
    }

    for (size_t i = 0; i < kGridChoices.size(); ++i)
        view_.setText(kGridChoices[i].button, tr(kGridTitles[i]));
    for (size_t i = 0; i < kPenChoices.size(); ++i)
        view_.setText(kPenChoices[i].button, platform::formatString(" %s", tr(kPenTitles[i]).c_str()));
    std::vector<std::string> delays;
    for (const char* d : kDelayTitles)
        delays.push_back(tr(d));
    view_.setPopUpItems("PopUpButton_LSide_Pen_DisappearInk", delays);
    view_.selectPopUpItem("PopUpButton_LSide_Pen_DisappearInk", g.nLSideSelected_Pen_DisappearInk());

    view_.setText("Label_LSide_Eraser", tr("Eraser Size"));
    view_.setText("TextField_LSide_Eraser", platform::formatString("%d", int(g.nLSideSelected_Eraser())));
    host_.configureSlider("Slider_LSide_Eraser", kSizeSliderMin, kSizeSliderMax, int(g.nLSideSelected_Eraser()));
    view_.setText("Label_LSide_LineOption", tr("Thickness"));
    view_.setText("TextField_LSide_LineOption", platform::formatString("%d", int(g.nLSideSelected_LineOption())));
    host_.configureSlider(
        "Slider_LSide_LineOption", kSizeSliderMin, kSizeSliderMax, int(g.nLSideSelected_LineOption()));

    view_.setHidden("View_LSide", false);
    view_.setHidden("Button_LSide_ArrowLeft", false);
    view_.setHidden("Button_LSide_ArrowRight", true);
}

void AnnotationLayer::initializeUI_Visualizer()
{
    view_.setButtonFlags("Button_Menu_Visualizer", true, false);
    for (const char* b :
        {"Button_AdjBlack_Visualizer", "Button_AdjTransparent_Visualizer", "Button_AdjCancel_Visualizer"})
        view_.setButtonFlags(b, false, false);
    view_.setImageNamed("ImageView_AdjScale_Visualizer", "AdjMaskScale_Normal");
    for (const char* c : {"Button_AdjBlack_Visualizer", "Button_AdjTransparent_Visualizer",
             "ImageView_AdjScale_Visualizer", "Button_AdjCancel_Visualizer"})
        view_.setHidden(c, true);
}

// ---------------------------------------------------------------------------------------------
// The exclusion rule

void AnnotationLayer::release(ToolRow step, ToolRow by)
{
    auto& g = gv();
    // The columns are the ten tools with a release step (the colour option has none).
    const size_t column = step == ToolRow::Text ? kReleaseSteps - 1 : size_t(step);
    if (column >= kReleaseSteps)
        return;
    const Step how = kExclusion[size_t(by)][column];
    if (how == Step::Keep || how == Step::Self)
        return;
    if (const char* expand = expandOf(step); expand && !view_.isHidden(expand))
        view_.setHidden(expand, true);
    if (how == Step::Hide)
        return;
    auto off = [&](bool on, auto setter, const char* button) {
        if (!on)
            return false;
        (g.*setter)(false);
        view_.setButtonState(button, kOff);
        return true;
    };
    switch (step) {
    case ToolRow::Mask:
        off(g.isLSideSelected_Mask(), &GlobalVar::setIsLSideSelected_Mask, "Button_Mask");
        break;
    case ToolRow::Spotlight:
        off(g.isLSideSelected_Highlight(), &GlobalVar::setIsLSideSelected_Highlight, "Button_Highlight");
        break;
    case ToolRow::GridLines:
        // A chosen grid stays on screen and its button selected while other tools are used.
        if (g.nLSideSelected_GridLines() == LSide_GridLines_None) {
            view_.setButtonState("Button_GridLines", kOff);
            g.setIsLSideSelected_GridLines(false);
        }
        break;
    case ToolRow::Select:
        if (off(g.isLSideSelected_Select(), &GlobalVar::setIsLSideSelected_Select, "Button_Select"))
            deselecting_ShapeObj();
        break;
    case ToolRow::Move:
        off(g.isLSideSelected_Move(), &GlobalVar::setIsLSideSelected_Move, "Button_Move");
        break;
    case ToolRow::Shape:
        off(g.isLSideSelected_Shape(), &GlobalVar::setIsLSideSelected_Shape, "Button_Shape");
        break;
    case ToolRow::Pen:
        off(g.isLSideSelected_Pen(), &GlobalVar::setIsLSideSelected_Pen, "Button_Pen");
        break;
    case ToolRow::Eraser:
        if (off(g.isLSideSelected_Eraser(), &GlobalVar::setIsLSideSelected_Eraser, "Button_Eraser"))
            func_ClearEraser_MyVMObj_BoundingBox();
        break;
    case ToolRow::LineOption:
        off(g.isLSideSelected_LineOption(), &GlobalVar::setIsLSideSelected_LineOption, "Button_LineOption");
        break;
    case ToolRow::Text:
        if (g.isLSideSelected_Text()) {
            closeTextPanels();
            g.setIsLSideSelected_Text(false);
            view_.setButtonState("Button_Text", kOff);
        }
        break;
    default:
        break;
    }
}

void AnnotationLayer::switchOn(ToolRow row)
{
    for (ToolRow step : {ToolRow::Mask, ToolRow::Spotlight, ToolRow::GridLines, ToolRow::Select, ToolRow::Move,
             ToolRow::Shape, ToolRow::Pen, ToolRow::Eraser, ToolRow::LineOption, ToolRow::Text})
        release(step, row);
}

void AnnotationLayer::closeTextPanels()
{
    host_.closeColorPanel();
    colorPanelOpen_ = false;
    if (fontPanelOpen_) {
        host_.closeFontPanel();
        fontPanelOpen_ = false;
    }
}

void AnnotationLayer::restore_LSideBtn_Status()
{
    auto& g = gv();
    for (const char* expand : kExpandViews)
        view_.setHidden(expand, true);
    if (g.isLSideSelected_Mask()) {
        g.setIsLSideSelected_Mask(false);
        view_.setButtonState("Button_Mask", kOff);
        lockPanelFor(true, false);
        update_MaskDisplay();
    }
    if (g.isLSideSelected_Highlight()) {
        g.setIsLSideSelected_Highlight(false);
        view_.setButtonState("Button_Highlight", kOff);
        lockPanelFor(false, false);
        update_HighlightDisplay();
    }
    if (g.isLSideSelected_GridLines()) {
        g.setIsLSideSelected_GridLines(false);
        view_.setButtonState("Button_GridLines", kOff);
        update_GridLinesDisplay();
    }
    release(ToolRow::Select, ToolRow::ClearAll);
    if (g.isLSideSelected_Move()) {
        g.setIsLSideSelected_Move(false);
        view_.setButtonState("Button_Move", kOff);
        host_.setCursor(CursorKind::Arrow);
    }
    for (ToolRow step : {ToolRow::Shape, ToolRow::Pen, ToolRow::Eraser, ToolRow::LineOption, ToolRow::Text})
        release(step, ToolRow::ClearAll);
    ptr_.isMouseDown_Shape_Visualizer = false;
    ptr_.isMouseDown_Pen_Visualizer = false;
}

void AnnotationLayer::placeExpandView(const char* expand, const char* button, double drop)
{
    const CGRect side = view_.frame("View_LSide");
    const CGRect scroll = view_.frame("ScrollView_LSideFuncBtn");
    const CGRect doc = view_.frame("View_LSideFuncBtn");
    const CGRect b = view_.frame(button);
    // The visible part of the buttons' view, measured from its bottom.
    const double scrolledFromTop = view_.scrollOrigin("ScrollView_LSideFuncBtn").y;
    const double boundsY = std::max(0.0, doc.size.height - scroll.size.height - scrolledFromTop);
    const double x = side.origin.x + scroll.size.width + kExpandGap;
    double y = side.origin.y + scroll.origin.y + b.origin.y - boundsY - kExpandDrop - drop;
    // Kept on the window, so that no choice lies out of reach.
    const CGRect e = view_.frame(expand);
    const double top = view_.viewSize().height;
    y = std::clamp(y, 0.0, std::max(0.0, top - e.size.height));
    view_.setFrameOrigin(expand, {x, y});
}

// ---------------------------------------------------------------------------------------------
// Choices inside a sub-panel: a radio group

// The button of a code in its group; null for a code the group does not have.
template <size_t N> const char* buttonOf(const std::array<Choice, N>& group, int64_t code)
{
    for (const Choice& c : group)
        if (c.code == code)
            return c.button;
    return nullptr;
}

void AnnotationLayer::choose(const char* button, const std::function<void()>& chosenAnew)
{
    if (!button)
        return;
    // The button toggled itself before its action: a choice clicked while chosen is off now,
    // and only goes back on.
    if (view_.buttonState(button) == kOn)
        chosenAnew();
    else
        view_.setButtonState(button, kOn);
}

void AnnotationLayer::closeChoices(const char* expand, bool& pressFlag)
{
    view_.setHidden(expand, true);
    pressFlag = false;
    gv().setMyVMObj(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Select, move and shape

void AnnotationLayer::Button_Select_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Select") == kOn) {
        switchOn(ToolRow::Select);
        g.setIsLSideSelected_Select(true);
    } else {
        g.setIsLSideSelected_Select(false);
        deselecting_ShapeObj();
    }
    ptr_.isMouseDown_Select_Visualizer = false;
    g.setMyVMObj_SelectRect(nullptr);
    view_.setNeedsDisplay("View_MyVMSharedView");
}

void AnnotationLayer::Button_Move_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Move") == kOn) {
        switchOn(ToolRow::Move);
        host_.setCursor(CursorKind::OpenHand);
        g.setIsLSideSelected_Move(true);
    } else {
        host_.setCursor(CursorKind::Arrow);
        g.setIsLSideSelected_Move(false);
    }
}

void AnnotationLayer::Button_Shape_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Shape") == kOn) {
        switchOn(ToolRow::Shape);
        view_.setHidden("View_LSide_ShapeExpand", false);
        g.setIsLSideSelected_Shape(true);
        placeExpandView("View_LSide_ShapeExpand", "Button_Shape", 0);
        update_LSideShapeButtonState();
        // A translucent colour left by a pen never reaches a shape.
        if (c_.annotationColour.alpha != 1.0) {
            drawing::RGBA opaque = c_.annotationColour;
            opaque.alpha = 1.0;
            setColour(opaque, true);
        }
    } else {
        view_.setHidden("View_LSide_ShapeExpand", true);
        g.setIsLSideSelected_Shape(false);
    }
    ptr_.isMouseDown_Shape_Visualizer = false;
    g.setMyVMObj(nullptr);
}

void AnnotationLayer::update_LSideShapeButtonState()
{
    const int64_t code = gv().nLSideSelected_Shape();
    for (const Choice& c : kShapeChoices)
        view_.setButtonState(c.button, c.code == code ? kOn : kOff);
}

void AnnotationLayer::shapeChoice_click(int64_t code)
{
    choose(buttonOf(kShapeChoices, code), [&] {
        gv().setNLSideSelected_Shape(code);
        update_LSideShapeButtonState();
    });
    closeChoices("View_LSide_ShapeExpand", ptr_.isMouseDown_Shape_Visualizer);
}

// ---------------------------------------------------------------------------------------------
// Grid lines

void AnnotationLayer::Button_GridLines_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_GridLines") != kOn) {
        view_.setHidden("View_LSide_GridLinesExpand", true);
        g.setIsLSideSelected_GridLines(false);
        update_GridLinesDisplay();
        return;
    }
    switchOn(ToolRow::GridLines);
    view_.setHidden("View_LSide_GridLinesExpand", false);
    g.setIsLSideSelected_GridLines(true);
    placeExpandView("View_LSide_GridLinesExpand", "Button_GridLines", kGridLinesDrop);
    for (const Choice& c : kGridChoices)
        view_.setButtonState(c.button, c.code == g.nLSideSelected_GridLines() ? kOn : kOff);
    update_GridLinesDisplay();
}

void AnnotationLayer::gridLinesChoice_click(int64_t code)
{
    // The grid's choices stay open.
    choose(buttonOf(kGridChoices, code), [&] {
        for (const Choice& c : kGridChoices)
            if (c.code != code)
                view_.setButtonState(c.button, kOff);
        gv().setNLSideSelected_GridLines(code);
        update_GridLinesDisplay();
    });
}

// ---------------------------------------------------------------------------------------------
// Pens

void AnnotationLayer::Button_Pen_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Pen") == kOn) {
        switchOn(ToolRow::Pen);
        view_.setHidden("View_LSide_PenExpand", false);
        g.setIsLSideSelected_Pen(true);
        placeExpandView("View_LSide_PenExpand", "Button_Pen", kPenDrop);
        update_LSidePenButtonState();
    } else {
        view_.setHidden("View_LSide_PenExpand", true);
        g.setIsLSideSelected_Pen(false);
    }
    ptr_.isMouseDown_Pen_Visualizer = false;
    g.setMyVMObj(nullptr);
}

void AnnotationLayer::penChoice_click(int64_t code)
{
    choose(buttonOf(kPenChoices, code), [&] {
        gv().setNLSideSelected_Pen(code);
        update_LSidePenButtonState();
    });
    closeChoices("View_LSide_PenExpand", ptr_.isMouseDown_Pen_Visualizer);
}

void AnnotationLayer::PopUpButton_LSide_Pen_DisappearInk_click()
{
    auto& g = gv();
    const int64_t index = view_.selectedPopUpItem("PopUpButton_LSide_Pen_DisappearInk");
    if (index != g.nLSideSelected_Pen_DisappearInk())
        g.setNLSideSelected_Pen_DisappearInk(index);
    ptr_.isMouseDown_Pen_Visualizer = false;
    g.setMyVMObj(nullptr);
}

void AnnotationLayer::update_LSidePenButtonState()
{
    const int64_t chosen = gv().nLSideSelected_Pen();
    for (const Choice& c : kPenChoices) {
        const bool ink = c.code == LSide_Pen_DisappearInk;
        if (c.code == chosen) {
            view_.setButtonState(c.button, kOn);
            if (ink)
                view_.setEnabled("PopUpButton_LSide_Pen_DisappearInk", true);
            applyPenOpacity(penOpacity(c.code));
        } else {
            view_.setButtonState(c.button, kOff);
            if (ink)
                view_.setEnabled("PopUpButton_LSide_Pen_DisappearInk", false);
        }
    }
}

void AnnotationLayer::applyPenOpacity(double alpha)
{
    if (c_.annotationColour.alpha == alpha) // an unordered comparison counts as different
        return;
    drawing::RGBA c = c_.annotationColour;
    c.alpha = alpha;
    setColour(c, true);
}

// ---------------------------------------------------------------------------------------------
// Eraser and line thickness

void AnnotationLayer::Button_Eraser_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Eraser") == kOn) {
        switchOn(ToolRow::Eraser);
        g.setIsLSideSelected_Eraser(true);
    } else {
        g.setIsLSideSelected_Eraser(false);
        func_ClearEraser_MyVMObj_BoundingBox();
    }
}

void AnnotationLayer::Button_LineOption_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_LineOption") == kOn) {
        switchOn(ToolRow::LineOption);
        view_.setHidden("View_LSide_LineOptionExpand", false);
        g.setIsLSideSelected_LineOption(true);
        placeExpandView("View_LSide_LineOptionExpand", "Button_LineOption", kLineOptionDrop);
    } else {
        view_.setHidden("View_LSide_LineOptionExpand", true);
        g.setIsLSideSelected_LineOption(false);
    }
}

void AnnotationLayer::valueChanged_LSide_Eraser(int value)
{
    view_.setText("TextField_LSide_Eraser", platform::formatString("%d", value));
    gv().setNLSideSelected_Eraser(value);
}

void AnnotationLayer::valueChanged_LSide_LineOption(int value)
{
    view_.setText("TextField_LSide_LineOption", platform::formatString("%d", value));
    gv().setNLSideSelected_LineOption(value);
}

// ---------------------------------------------------------------------------------------------
// Colour

const drawing::RGBA& AnnotationLayer::annotationColour() const { return c_.annotationColour; }

void AnnotationLayer::setColour(const drawing::RGBA& colour, bool save)
{
    c_.annotationColour = colour;
    const uint32_t argb = drawing::packedARGB(colour);
    view_.setColor("ColorWell_ColorOption", argb);
    host_.setColorPanelColour(colour);
    view_.setColor("TextField_ColorOptionL1", argb);
    view_.setColor("TextField_ColorOptionL2", argb);
    if (save)
        updatePlist_AppColorOption();
}

void AnnotationLayer::Button_ColorOption_click()
{
    switchOn(ToolRow::ColourOption);
    colorPanelOpen_ = true;
    host_.openColorPanel(c_.annotationColour, [this](const drawing::RGBA& c) { changedColor(c); });
    updatePlist_AppColorOption();
}

void AnnotationLayer::changedColor(const drawing::RGBA& colour)
{
    c_.annotationColour = colour;
    const uint32_t argb = drawing::packedARGB(colour);
    view_.setColor("ColorWell_ColorOption", argb);
    view_.setColor("TextField_ColorOptionL1", argb);
    view_.setColor("TextField_ColorOptionL2", argb);
    updatePlist_AppColorOption();
}

void AnnotationLayer::updatePlist_AppColorOption()
{
    // A failed write keeps the colour in memory and the old file on disk, as the Part says;
    // the log tells of it.
    if (!saveAnnotationColour(gv(), c_.annotationColour))
        WriteLogFile("< The annotation colour could not be saved. >\n");
}

// ---------------------------------------------------------------------------------------------
// Text tool, Clear All

void AnnotationLayer::Button_Text_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Text") == kOn) {
        switchOn(ToolRow::Text);
        fontManagerTargeted_ = true;
        fontPanelOpen_ = true;
        AnnotationHost::FontPanelCallbacks callbacks;
        callbacks.changeFont = [this](const TextFont& f) { changeFont(f); };
        callbacks.changeAttribute = [this](TextAttribute a, bool on) { changeAttribute(a, on); };
        callbacks.setColour = [this](TextColourRole r, const drawing::RGBA& c) { setColorForAttribute(r, c); };
        host_.openFontPanel(defaultFont_, std::move(callbacks));
        g.setIsLSideSelected_Text(true);
    } else {
        closeTextPanels();
        g.setIsLSideSelected_Text(false);
    }
}

void AnnotationLayer::Button_ClearAll_click()
{
    auto& g = gv();
    switchOn(ToolRow::ClearAll);
    if (!host_.ask(tr("Annotation!"), tr("Do you really want to clear all of your annotations?"), tr("Clear All"),
            tr("Cancel")))
        return;
    if (auto objs = g.arrayMyVMObjs()) {
        for (const auto& o : objs->items())
            if (o && o->nObjType == drawing::Text && o->textFieldObj)
                host_.removeTextField(o->textFieldObj.data());
        if (!objs->empty()) {
            objs->removeAll();
            view_.setNeedsDisplay("View_MyVMPaintObjs");
        }
    }
    if (auto ink = g.arrayMyVMDisappearInkPenObjs(); ink && !ink->empty()) {
        ink->removeAll();
        view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
    }
}

// ---------------------------------------------------------------------------------------------
// Left panel: layout, slide, arrows

void AnnotationLayer::func_RearrangeLBtnsPos()
{
    const int count = int(kPanelButtons.size());
    const int minH = count * kButtonPitch;
    const CGRect scroll = view_.frame("ScrollView_LSideFuncBtn");
    if (int(scroll.size.height) < 1) {
        view_.setHidden("ScrollView_LSideFuncBtn", true);
        return;
    }
    view_.setHidden("ScrollView_LSideFuncBtn", false);
    // Above the panel's own arrow (which stands where the shown panel's bottom is), up to the
    // connection indicator: the height the buttons have.
    const double scrollY = view_.frame("Button_LSide_ArrowLeft").origin.y + kToolsAboveArrow;
    const int H = int(view_.frame("ImageView_DeviceConnect").origin.y - kToolsBelowIndicator - scrollY);
    if (H < 1) {
        view_.setHidden("ScrollView_LSideFuncBtn", true);
        return;
    }
    const CGRect doc = view_.frame("View_LSideFuncBtn");
    int docH = minH, top = minH, pitch = kButtonPitch;
    if (H >= minH + count) {
        // Spread: at most kMaxButtonGap apart; what the cap leaves stays at the bottom.
        const int gap = std::min(kMaxButtonGap, (H - minH) / (count - 1));
        docH = H;
        pitch = kButtonPitch + gap;
        top = H + gap;
    }
    host_.setFrame("ScrollView_LSideFuncBtn", {{scroll.origin.x, scrollY}, {scroll.size.width, double(H)}});
    host_.setFrame("View_LSideFuncBtn", {doc.origin, {doc.size.width, double(docH)}});
    for (int k = 1; k <= count; ++k) {
        const char* b = kPanelButtons[size_t(k - 1)];
        view_.setHidden(b, false);
        view_.setFrameOrigin(b, {view_.frame(b).origin.x, double(top - k * pitch)});
        if (std::string(b) == "Button_ColorOption") {
            const CGRect colour = view_.frame(b);
            const double mid = colour.origin.y + colour.size.height / 2;
            view_.setHidden("ColorWell_ColorOption", true);
            view_.setFrameOrigin("ColorWell_ColorOption", {view_.frame("ColorWell_ColorOption").origin.x, mid});
            // The two swatches stack above the middle of the button, at its right end.
            const double x = colour.origin.x + colour.size.width - kSwatchInset;
            host_.setFrame("TextField_ColorOptionL1", {{x, mid + kSwatchHeight}, {kSwatchWidth, kSwatchHeight}});
            host_.setFrame("TextField_ColorOptionL2", {{x, mid}, {kSwatchWidth, kSwatchHeight}});
            const bool enabled = view_.isEnabled(b);
            view_.setHidden("TextField_ColorOptionL1", !enabled);
            view_.setHidden("TextField_ColorOptionL2", !enabled);
        }
    }
}

void AnnotationLayer::display_View_LSide()
{
    if (!view_.isHidden("View_LSide"))
        return;
    host_.slideLeftPanel(true);
    const CGRect side = view_.frame("View_LSide");
    const CGRect menu = view_.frame("Button_Menu_Visualizer");
    view_.setFrameOrigin("Button_Menu_Visualizer", {side.origin.x + side.size.width + kMenuButtonGap, menu.origin.y});
}

void AnnotationLayer::hidden_View_LSide()
{
    if (view_.isHidden("View_LSide"))
        return;
    host_.slideLeftPanel(false);
    const CGRect side = view_.frame("View_LSide");
    const CGRect menu = view_.frame("Button_Menu_Visualizer");
    view_.setFrameOrigin("Button_Menu_Visualizer", {menu.origin.x - side.size.width, menu.origin.y});
}

void AnnotationLayer::Button_LSide_ArrowLeft_click()
{
    hidden_View_LSide();
    view_.setHidden("Button_LSide_ArrowLeft", true);
    view_.setHidden("Button_LSide_ArrowRight", false);
}

void AnnotationLayer::Button_LSide_ArrowRight_click()
{
    display_View_LSide();
    view_.setHidden("Button_LSide_ArrowLeft", false);
    view_.setHidden("Button_LSide_ArrowRight", true);
}

// ---------------------------------------------------------------------------------------------
// Upper panel: mode buttons

namespace {
void setModeButtons(VisualizerView& v, int32_t mode)
{
    v.setButtonState("Button_VisualizerMode", mode == kModeVisualizer ? kOn : kOff);
    v.setButtonState("Button_SplitScreenMode", mode == kModeSplitScreen ? kOn : kOff);
    v.setButtonState("Button_WhiteboardMode", mode == kModeWhiteboard ? kOn : kOff);
}
} // namespace

void AnnotationLayer::Button_VisualizerMode_click()
{
    if (gv().nMainMode() != kModeVisualizer)
        gv().setNMainMode(kModeVisualizer);
    setModeButtons(view_, kModeVisualizer);
}

void AnnotationLayer::Button_SplitScreenMode_click()
{
    auto& g = gv();
    if (g.nMainMode() == kModeSplitScreen) {
        setModeButtons(view_, kModeSplitScreen);
        return;
    }
    g.setIsChangeMode(true);
    g.setNMainMode(kModeSplitScreen);
    setModeButtons(view_, kModeSplitScreen);
    if (performSegue)
        performSegue("VM_To_SM_Segue");
}

void AnnotationLayer::Button_WhiteboardMode_click()
{
    auto& g = gv();
    if (g.nMainMode() == kModeWhiteboard) {
        setModeButtons(view_, kModeWhiteboard);
        return;
    }
    g.setIsChangeMode(true);
    g.setNMainMode(kModeWhiteboard);
    setModeButtons(view_, kModeWhiteboard);
    if (performSegue)
        performSegue("VM_To_WM_Segue");
}

} // namespace visualizer
