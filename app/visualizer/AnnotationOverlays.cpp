// The mask and spotlight overlays with their adjust controls, the grid lines, and the
// re-mapping of the annotation objects when the preview changes.
#include "visualizer/AnnotationLayer.h"

#include "visualizer/AnnotationShared.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/ToolCodes.h"
#include "drawing/OverlayLayers.h"
#include "settings/AnswerButtonState.h"
#include "visualizer/AnnotationMapping.h"
#include "visualizer/MainViewController.h"

namespace visualizer {

using namespace annotation;

using platform::CGPoint;
using platform::CGRect;

namespace {

constexpr double kAdjustControlSize = 40;

struct Offsets {
    double cancelX, cancelY, scaleX, scaleY, coverX, coverY;
};
// Where the adjust controls stand from the overlay's right edge X and bottom edge B.
constexpr Offsets kRectangleOffsets{5, 0, -40, -45, -85, -45};
constexpr Offsets kCircleOffsets{5, 5, -10, -30, -45, -45};

drawing::LayerRect layerRect(const MyPaintObj& o)
{
    return {o.fMH_minX_cv, o.fMH_minY_cv, o.fMH_maxX_cv, o.fMH_maxY_cv};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Mask and spotlight buttons

void AnnotationLayer::lockPanelFor(bool mask, bool lock)
{
    for (const char* b : {mask ? "Button_Highlight" : "Button_Mask", "Button_GridLines", "Button_Select", "Button_Move",
             "Button_Shape", "Button_Pen", "Button_Eraser", "Button_LineOption"})
        view_.setEnabled(b, !lock);
    view_.setHidden("TextField_ColorOptionL1", lock);
    view_.setHidden("TextField_ColorOptionL2", lock);
    for (const char* b : {"Button_ColorOption", "Button_Text", "Button_ClearAll"})
        view_.setEnabled(b, !lock);
}

void AnnotationLayer::Button_Mask_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Mask") == kOn) {
        switchOn(ToolRow::Mask);
        if (mask_) {
            platformLog("<* Already exist myMaskObj... *>");
        } else {
            platformLog("<* Initialize myMaskObj... *>");
            mask_ = std::make_unique<MyPaintObj>(MyPaintObj::initial(
                g.nLSideSelected_Mask(), c_.nCurrent_ClipViewW_Visualizer, c_.nCurrent_ClipViewH_Visualizer));
        }
        view_.setHidden("View_LSide_MaskExpand", false);
        g.setIsLSideSelected_Mask(true);
        placeExpandView("View_LSide_MaskExpand", "Button_Mask", 0);
        const bool black = g.nLSideSelected_Mask() == LSide_Mask_Black;
        if (black || g.nLSideSelected_Mask() == LSide_Mask_Transparent) {
            view_.setButtonState("Button_LSide_Mask", black ? kOn : kOff);
            view_.setButtonState("Button_LSide_MaskTransparent", black ? kOff : kOn);
            update_MaskDisplay();
        }
        lockPanelFor(true, true);
    } else {
        view_.setHidden("View_LSide_MaskExpand", true);
        g.setIsLSideSelected_Mask(false);
        lockPanelFor(true, false);
        update_MaskDisplay();
    }
}

void AnnotationLayer::Button_Highlight_click()
{
    auto& g = gv();
    if (view_.buttonState("Button_Highlight") == kOn) {
        switchOn(ToolRow::Spotlight);
        if (highlight_) {
            platformLog("<* Already exist myHighlightObj... *>");
        } else {
            platformLog("<* Initialize myHighlightObj... *>");
            highlight_ = std::make_unique<MyPaintObj>(MyPaintObj::initial(
                g.nLSideSelected_Highlight(), c_.nCurrent_ClipViewW_Visualizer, c_.nCurrent_ClipViewH_Visualizer));
        }
        view_.setHidden("View_LSide_HighlightExpand", false);
        g.setIsLSideSelected_Highlight(true);
        placeExpandView("View_LSide_HighlightExpand", "Button_Highlight", 0);
        const int64_t code = g.nLSideSelected_Highlight();
        const bool circle = code == LSide_Highlight_CircleTransparent || code == LSide_Highlight_CircleBlack;
        const bool rect = code == LSide_Highlight_RectTransparent || code == LSide_Highlight_RectBlack;
        if (circle || rect) {
            view_.setButtonState("Button_LSide_HighlightCircle", circle ? kOn : kOff);
            view_.setButtonState("Button_LSide_Highlight", circle ? kOff : kOn);
            update_HighlightDisplay();
        }
        lockPanelFor(false, true);
    } else {
        view_.setHidden("View_LSide_HighlightExpand", true);
        g.setIsLSideSelected_Highlight(false);
        lockPanelFor(false, false);
        update_HighlightDisplay();
    }
}

void AnnotationLayer::maskChoice_click(int64_t code)
{
    const bool black = code == LSide_Mask_Black;
    const char* button = black ? "Button_LSide_Mask" : "Button_LSide_MaskTransparent";
    const char* partner = black ? "Button_LSide_MaskTransparent" : "Button_LSide_Mask";
    if (view_.buttonState(button) != kOn) {
        view_.setButtonState(button, kOn);
        return;
    }
    view_.setButtonState(partner, kOff);
    gv().setNLSideSelected_Mask(black ? LSide_Mask_Black : LSide_Mask_Transparent);
    host_.setButtonImages("Button_Mask", black ? "Mask" : "MaskTransparent");
    view_.setButtonState("Button_Mask", kOff);
    view_.setButtonState("Button_Mask", kOn);
    update_MaskDisplay();
}

void AnnotationLayer::highlightChoice_click(int64_t code)
{
    const bool circle = code == LSide_Highlight_CircleTransparent;
    const char* button = circle ? "Button_LSide_HighlightCircle" : "Button_LSide_Highlight";
    const char* partner = circle ? "Button_LSide_Highlight" : "Button_LSide_HighlightCircle";
    if (view_.buttonState(button) != kOn) {
        view_.setButtonState(button, kOn);
        return;
    }
    view_.setButtonState(partner, kOff);
    gv().setNLSideSelected_Highlight(circle ? LSide_Highlight_CircleTransparent : LSide_Highlight_RectTransparent);
    host_.setButtonImages("Button_Highlight", circle ? "HighlightCircle" : "Highlight");
    view_.setButtonState("Button_Highlight", kOff);
    view_.setButtonState("Button_Highlight", kOn);
    update_HighlightDisplay();
}

// ---------------------------------------------------------------------------------------------
// Adjust controls

// The two cover buttons: the black or the see-through cover for the overlay that is on.
void AnnotationLayer::setCover(bool black)
{
    auto& g = gv();
    if (g.isLSideSelected_Mask()) {
        view_.setHidden("View_LSide_MaskExpand", true);
        view_.setButtonState("Button_LSide_Mask", black ? kOn : kOff);
        view_.setButtonState("Button_LSide_MaskTransparent", black ? kOff : kOn);
        g.setNLSideSelected_Mask(black ? LSide_Mask_Black : LSide_Mask_Transparent);
        host_.setButtonImages("Button_Mask", black ? "Mask" : "MaskTransparent");
        view_.setButtonState("Button_Mask", kOff);
        view_.setButtonState("Button_Mask", kOn);
        update_MaskDisplay();
    } else if (g.isLSideSelected_Highlight()) {
        view_.setHidden("View_LSide_HighlightExpand", true);
        // The shape stays; only the cover changes.
        const int64_t code = g.nLSideSelected_Highlight();
        const int64_t circle = black ? LSide_Highlight_CircleBlack : LSide_Highlight_CircleTransparent;
        const int64_t rect = black ? LSide_Highlight_RectBlack : LSide_Highlight_RectTransparent;
        if (code == LSide_Highlight_CircleBlack || code == LSide_Highlight_CircleTransparent)
            g.setNLSideSelected_Highlight(circle);
        else if (code == LSide_Highlight_RectBlack || code == LSide_Highlight_RectTransparent)
            g.setNLSideSelected_Highlight(rect);
        update_HighlightDisplay();
    }
}

void AnnotationLayer::Button_AdjBlack_Visualizer_click() { setCover(true); }
void AnnotationLayer::Button_AdjTransparent_Visualizer_click() { setCover(false); }

void AnnotationLayer::Button_AdjCancel_Visualizer_click()
{
    auto& g = gv();
    if (g.isLSideSelected_Mask()) {
        view_.setHidden("View_LSide_MaskExpand", true);
        g.setIsLSideSelected_Mask(false);
        view_.setButtonState("Button_Mask", kOff);
        lockPanelFor(true, false);
        update_MaskDisplay();
    } else if (g.isLSideSelected_Highlight()) {
        view_.setHidden("View_LSide_HighlightExpand", true);
        g.setIsLSideSelected_Highlight(false);
        view_.setButtonState("Button_Highlight", kOff);
        lockPanelFor(false, false);
        update_HighlightDisplay();
    }
}

void AnnotationLayer::showAdjustControls(bool shown, bool offerBlack)
{
    view_.setHidden("Button_AdjCancel_Visualizer", !shown);
    view_.setHidden("ImageView_AdjScale_Visualizer", !shown);
    view_.setHidden("Button_AdjBlack_Visualizer", !shown || !offerBlack);
    view_.setHidden("Button_AdjTransparent_Visualizer", !shown || offerBlack);
}

void AnnotationLayer::placeAdjustControls(const MyPaintObj& o, bool circle)
{
    const Offsets& k = circle ? kCircleOffsets : kRectangleOffsets;
    const double X = o.fMH_maxX_cv, B = double(o.nClipViewH) - o.fMH_maxY_cv;
    const CGPoint area = host_.areaOrigin();
    auto place = [&](const char* outlet, double dx, double dy) {
        host_.setFrame(outlet, {{area.x + X + dx, area.y + B + dy}, {kAdjustControlSize, kAdjustControlSize}});
    };
    place("Button_AdjCancel_Visualizer", k.cancelX, k.cancelY);
    place("ImageView_AdjScale_Visualizer", k.scaleX, k.scaleY);
    place("Button_AdjTransparent_Visualizer", k.coverX, k.coverY);
    place("Button_AdjBlack_Visualizer", k.coverX, k.coverY);
}

// ---------------------------------------------------------------------------------------------
// Layers

void AnnotationLayer::updateOverlay(bool mask)
{
    auto& g = gv();
    const int32_t W = c_.nCurrent_ClipViewW_Visualizer, H = c_.nCurrent_ClipViewH_Visualizer;
    const bool on = mask ? g.isLSideSelected_Mask() : g.isLSideSelected_Highlight();
    const int64_t code = mask ? g.nLSideSelected_Mask() : g.nLSideSelected_Highlight();
    MyPaintObj* o = mask ? myMaskObj() : myHighlightObj();
    cv::Mat layer = drawing::clearLayer(W, H);
    if (o) {
        if (o->nClipViewW != W || o->nClipViewH != H) {
            o->nClipViewW = W;
            o->nClipViewH = H;
        }
        // Back inside the clip area; an overlay larger than it keeps its right or top side in.
        o->pushInside(float(W), float(H));
        o->derive(H);
    }
    if (!on || !o) {
        showAdjustControls(false, false);
    } else if (mask) {
        const bool black = code == LSide_Mask_Black;
        if (black || code == LSide_Mask_Transparent) {
            layer = drawing::maskLayer(
                W, H, layerRect(*o), black ? drawing::kCoverAlphaBlack : drawing::kCoverAlphaSeeThrough);
            placeAdjustControls(*o, false);
            showAdjustControls(true, !black);
        }
    } else {
        const bool seeThrough = code == LSide_Highlight_CircleTransparent || code == LSide_Highlight_RectTransparent;
        const bool circle = code == LSide_Highlight_CircleTransparent || code == LSide_Highlight_CircleBlack;
        const bool rect = code == LSide_Highlight_RectTransparent || code == LSide_Highlight_RectBlack;
        const uint8_t alpha = seeThrough ? drawing::kCoverAlphaSeeThrough : drawing::kCoverAlphaBlack;
        if (circle || rect) {
            layer = drawing::spotlightLayer(W, H, layerRect(*o), o->fMH_CX_cv, o->fMH_CY_cv, o->fMH_AL, o->fMH_AS,
                circle ? drawing::Opening::Ellipse : drawing::Opening::Rectangle, alpha);
            placeAdjustControls(*o, circle);
            showAdjustControls(true, seeThrough);
        } else {
            layer = drawing::coverLayer(W, H, alpha);
        }
    }
    host_.showMaskHighlightLayer(drawing::layerImage(layer));
}

void AnnotationLayer::update_MaskDisplay() { updateOverlay(true); }
void AnnotationLayer::update_HighlightDisplay() { updateOverlay(false); }

void AnnotationLayer::update_GridLinesDisplay()
{
    auto& g = gv();
    const int32_t W = c_.nCurrent_ClipViewW_Visualizer, H = c_.nCurrent_ClipViewH_Visualizer;
    const drawing::GridLines grid =
        g.isLSideSelected_GridLines() ? drawing::gridLinesForChoice(g.nLSideSelected_GridLines()) : drawing::GridLines{};
    host_.showGridLayer(drawing::layerImage(drawing::gridLinesLayer(W, H, grid)));
}

// ---------------------------------------------------------------------------------------------
// Re-mapping on a preview change

void AnnotationLayer::func_Update_MyVMObjs_1stRenderPreview()
{
    auto& g = gv();
    const platform::CGSize picture = host_.displayedPictureSize();
    const int32_t W = int32_t(picture.width), H = int32_t(picture.height);
    const int32_t R = int32_t(g.indexOfSelectedRotate_Visualizer());
    const int32_t S = int32_t(g.nPreviewStatus_Visualizer());
    c_.isDisappearInkObjsUpdateDone = false;
    const platform::CGSize size = S == kPreviewFit
        ? platform::CGSize{double(c_.nCurrent_ClipViewW_Visualizer), double(c_.nCurrent_ClipViewH_Visualizer)}
        : picture;
    host_.resizeAnnotationViews(size);
    host_.scrollPreviewTo(host_.visibleDocumentOrigin());
    const auto objs = g.arrayMyVMObjs(), ink = g.arrayMyVMDisappearInkPenObjs();
    // Without a picture there is no size to map to: the objects keep the geometry they have.
    if (W > 0 && H > 0 && ((objs && !objs->empty()) || (ink && !ink->empty()))) {
        func_Update_MyVMObjs_Content(W, H, R, S);
        view_.setNeedsDisplay("View_MyVMPaintObjs");
        view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
    }
    c_.isDisappearInkObjsUpdateDone = true;
}

void AnnotationLayer::func_Update_MyVMObjs_Content(int32_t W, int32_t H, int32_t R, int32_t S)
{
    auto& g = gv();
    const int32_t cw = c_.nCurrent_ClipViewW_Visualizer, ch = c_.nCurrent_ClipViewH_Visualizer;
    for (const auto& list : {g.arrayMyVMObjs(), g.arrayMyVMDisappearInkPenObjs()}) {
        if (!list)
            continue;
        for (const auto& o : list->items()) {
            if (!o)
                continue;
            updateMyVMObj_toRotate0(*o);
            updateMyVMObj_Rotate0toTarget(*o, W, H, R, S, cw, ch);
            if (o->nObjType == drawing::Text && o->textFieldObj) {
                // The field follows its box and size; it is not given the keyboard focus here,
                // which would take typing away from the field being edited on every frame.
                host_.setTextFieldFrame(o->textFieldObj.data(), o->rect_textFieldObj);
                host_.setTextFieldPointSize(o->textFieldObj.data(), o->fFont_PointSize);
                host_.sizeTextFieldToFit(o->textFieldObj.data());
            }
        }
    }
}

} // namespace visualizer
