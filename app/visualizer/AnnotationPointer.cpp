// The pointer handlers of the annotation layer: press, hover, drag and release, and the state
// they hand each other.
#include "visualizer/AnnotationLayer.h"

#include "visualizer/AnnotationShared.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/StateCodes.h"
#include "core/ToolCodes.h"
#include "drawing/HitTests.h"
#include "drawing/PathBuilder.h"
#include "platform/StringFormat.h"
#include "visualizer/MainViewController.h"

#include <cmath>

namespace visualizer {

using namespace annotation;

using drawing::pointInRect;
using platform::CGPoint;
using platform::CGRect;
using platform::formatString;

namespace {

// Bands just inside the picture-in-picture window that resize it.
constexpr double kPipEdgeBand = 5;
// The picture-in-picture window is never smaller than this; its camera button rides this far
// in from its left and top sides.
constexpr double kPipMinSize = 120;
constexpr double kPipButtonInset = 20;
// The manual crop corners answer within this square around them.
constexpr double kCropCornerSquare = 11;
constexpr double kCropCornerOffset = 5;
// A new text field: 26 by 26 points, its middle at the press.
constexpr double kNewTextFieldSize = 26;
constexpr double kNewTextFieldDrop = 13;

double whole(double v) { return std::isfinite(v) ? std::trunc(v) : 0; }

} // namespace

bool PointerState::inAnyPanel() const
{
    return isPosIn_USide || isPosIn_LSide || isPosIn_LSide_ArrowR || isPosIn_LSide_MaskExpand ||
        isPosIn_LSide_HighlightExpand || isPosIn_LSide_GridLinesExpand || isPosIn_LSide_ShapeExpand ||
        isPosIn_LSide_PenExpand || isPosIn_LSide_EraserExpand || isPosIn_LSide_LineOptionExpand || isPosIn_RSide ||
        isPosIn_RSide_ArrowL || isPosIn_RSide_ArrowR || isPosIn_BSide;
}

PointerPoints AnnotationLayer::pointsFor(CGPoint view) const
{
    PointerPoints p;
    p.view = view;
    const CGPoint origin = host_.areaOrigin();
    p.area = {view.x - origin.x, view.y - origin.y};
    p.wholeArea = {whole(p.area.x), whole(p.area.y)};
    const CGPoint visible = host_.visibleDocumentOrigin();
    p.document = {p.wholeArea.x + whole(visible.x), p.wholeArea.y + whole(visible.y)};
    p.bounds = {p.wholeArea.x + visible.x, p.wholeArea.y + visible.y};
    return p;
}

// ---------------------------------------------------------------------------------------------
// Position flags

namespace {

struct Hits {
    VisualizerView& view;
    AnnotationHost& host;
    CGPoint p;
    bool in(const char* outlet) const { return pointInRect(p, host.frameInContent(outlet)); }
    bool visibleIn(const char* outlet) const { return !view.isHidden(outlet) && in(outlet); }
};

} // namespace

// The sub-panels and the arrow that brings the panel back, tested alike by press and hover.
void AnnotationLayer::writePanelFlags(const PointerPoints& p)
{
    const Hits h{view_, host_, p.view};
    ptr_.isPosIn_LSide_MaskExpand = h.visibleIn("View_LSide_MaskExpand");
    ptr_.isPosIn_LSide_HighlightExpand = h.visibleIn("View_LSide_HighlightExpand");
    ptr_.isPosIn_LSide_GridLinesExpand = h.visibleIn("View_LSide_GridLinesExpand");
    ptr_.isPosIn_LSide_ShapeExpand = h.visibleIn("View_LSide_ShapeExpand");
    ptr_.isPosIn_LSide_PenExpand = h.visibleIn("View_LSide_PenExpand");
    ptr_.isPosIn_LSide_EraserExpand = h.visibleIn("View_LSide_EraserExpand");
    ptr_.isPosIn_LSide_LineOptionExpand = h.visibleIn("View_LSide_LineOptionExpand");
    ptr_.isPosIn_LSide_ArrowR = h.visibleIn("Button_LSide_ArrowRight");
}

void AnnotationLayer::writePressFlags(const PointerPoints& p)
{
    auto& g = gv();
    const Hits h{view_, host_, p.view};
    ptr_.isPosIn_RenderStream_Visualizer = pointInRect(p.bounds, host_.renderRect());
    ptr_.isPosIn_LSide =
        h.visibleIn("View_LSide") || (!view_.isHidden("View_LSide") && h.visibleIn("Button_LSide_ArrowLeft"));
    writePanelFlags(p);
    ptr_.isPosIn_RSide =
        h.visibleIn("View_RSide") || h.visibleIn("Button_RSide_ArrowLeft") || h.visibleIn("Button_RSide_ArrowRight");
    ptr_.isPosIn_RSide_ArrowL = h.visibleIn("Button_RSide_ArrowLeft");
    ptr_.isPosIn_RSide_ArrowR = h.visibleIn("Button_RSide_ArrowRight");
    ptr_.isPosIn_BSide = h.in("View_BSide");
    ptr_.isPosIn_MenuVisualizer = h.in("Button_Menu_Visualizer");
    ptr_.isPosIn_StopMotion_Exit = g.nFuncExpandSelected() == kStopMotion && h.in("Button_StopMotion_Exit");
}

void AnnotationLayer::writeHoverFlags(const PointerPoints& p)
{
    auto& g = gv();
    const Hits h{view_, host_, p.view};
    ptr_.isPosIn_RenderStream_Visualizer = pointInRect(p.bounds, host_.renderRect());
    if (c_.isVisualizerPIP_ON) {
        const CGRect f = host_.frameInContent("ImageView_VisualizerPIP");
        const double x = f.origin.x, y = f.origin.y, w = f.size.width, hh = f.size.height;
        ptr_.isPosIn_RenderStream_VisualizerPIP = pointInRect(p.view, f);
        ptr_.isPosOn_PIP_LeftEdge = pointInRect(p.view, {{x, y}, {kPipEdgeBand, hh}});
        ptr_.isPosOn_PIP_BottomEdge = pointInRect(p.view, {{x, y}, {w, kPipEdgeBand}});
        ptr_.isPosOn_PIP_RightEdge = pointInRect(p.view, {{x + w - kPipEdgeBand, y}, {kPipEdgeBand, hh}});
        ptr_.isPosOn_PIP_TopEdge = pointInRect(p.view, {{x, y + hh - kPipEdgeBand}, {w, kPipEdgeBand}});
        ptr_.isPosOn_PIP_ChangeDeviceBtn = h.in("Button_ChangeDevicePIP");
    } else {
        ptr_.isPosIn_RenderStream_VisualizerPIP = ptr_.isPosOn_PIP_LeftEdge = ptr_.isPosOn_PIP_BottomEdge =
            ptr_.isPosOn_PIP_RightEdge = ptr_.isPosOn_PIP_TopEdge = ptr_.isPosOn_PIP_ChangeDeviceBtn = false;
    }
    ptr_.isPosIn_USide = ptr_.isPosIn_USideIn = ptr_.isPosIn_USideOut = h.in("View_USide");
    ptr_.isPosIn_LSide = h.visibleIn("View_LSide");
    writePanelFlags(p);
    ptr_.isPosIn_RSide = h.visibleIn("View_RSide");
    ptr_.isPosIn_RSide_ArrowL = h.visibleIn("Button_RSide_ArrowLeft");
    ptr_.isPosIn_BSide = h.in("View_BSide");
    ptr_.isPosIn_MenuVisualizer = h.in("Button_Menu_Visualizer");
    ptr_.isPosIn_StopMotion_Exit = g.nFuncExpandSelected() == kStopMotion && h.in("Button_StopMotion_Exit");
}

// ---------------------------------------------------------------------------------------------
// Press

void AnnotationLayer::mouseDown(const PointerPoints& p)
{
    auto& g = gv();
    writePressFlags(p);
    const bool clear = !ptr_.inAnyPanel();
    const bool clearOfMenu = clear && !ptr_.isPosIn_MenuVisualizer;

    if (c_.isVisualizerPIP_ON && ptr_.isPosIn_RenderStream_VisualizerPIP) {
        if (ptr_.isMouseDown_Move_VisualizerPIP)
            return;
        host_.setCursor(pipEdgeCursor(false));
        ptr_.isMouseDown_Move_VisualizerPIP = true;
        ptr_.locationPos_Visualizer_backup = {whole(p.view.x), whole(p.view.y)};
        return;
    }
    if (g.isLSideSelected_Mask() && clear && pressOverlay(p, true))
        return;
    if (g.isLSideSelected_Highlight() && clear && pressOverlay(p, false))
        return;
    if (g.isLSideSelected_Select() && clearOfMenu) {
        pressSelect(p);
        return;
    }
    if (g.isLSideSelected_Move() && clearOfMenu) {
        if (ptr_.isMouseDown_Move_Visualizer)
            return;
        ptr_.isMouseDown_Move_Visualizer = true;
        host_.setCursor(CursorKind::ClosedHand);
        ptr_.locationPos_Visualizer_backup = {whole(p.view.x), whole(p.view.y)};
        return;
    }
    if (g.isLSideSelected_Shape() && clearOfMenu) {
        if (ptr_.isPosIn_RenderStream_Visualizer && !ptr_.isMouseDown_Shape_Visualizer)
            pressNewShape(p);
        return;
    }
    if (g.isLSideSelected_Pen() && clearOfMenu) {
        if (ptr_.isPosIn_RenderStream_Visualizer && !ptr_.isMouseDown_Pen_Visualizer)
            pressNewPen(p);
        return;
    }
    if (g.isLSideSelected_Text() && clearOfMenu) {
        platformLog("<* mouseDown_Text *>");
        if (isMouseLocationInTextObject(p.document))
            return;
        platformLog("<* mouseDown_Text: isPosInText=NO *>");
        pressNewText(p);
        return;
    }
    if (g.isLSideSelected_Eraser() && clearOfMenu)
        pressEraser();
}

bool AnnotationLayer::pressOverlay(const PointerPoints& p, bool mask)
{
    MyPaintObj* o = mask ? myMaskObj() : myHighlightObj();
    const CGPoint a = p.area;
    if (o &&
        pointInRect(a,
            {{o->fMH_minX_oc, o->fMH_minY_oc}, {o->fMH_maxX_oc - o->fMH_minX_oc, o->fMH_maxY_oc - o->fMH_minY_oc}})) {
        host_.setCursor(CursorKind::ClosedHand);
        (mask ? ptr_.isMouseDown_MaskMove_Visualizer : ptr_.isMouseDown_HighlightMove_Visualizer) = true;
        return true;
    }
    const CGPoint origin = host_.areaOrigin();
    CGRect handle = host_.frameInContent("ImageView_AdjScale_Visualizer");
    handle.origin = {handle.origin.x - origin.x, handle.origin.y - origin.y};
    if (pointInRect(a, handle)) {
        view_.setImageNamed("ImageView_AdjScale_Visualizer", "AdjMaskScale_Pressed");
        (mask ? ptr_.isMouseDown_MaskScale_Visualizer : ptr_.isMouseDown_HighlightScale_Visualizer) = true;
        ptr_.locationPos_Visualizer_backup = a;
        return true;
    }
    view_.setImageNamed("ImageView_AdjScale_Visualizer", "AdjMaskScale_Normal");
    return true;
}

void AnnotationLayer::pressSelect(const PointerPoints& p)
{
    if (ptr_.isMouseDown_Select_Visualizer)
        return;
    const bool anyHandle = ptr_.isPosIn_SelectedPaintObj_P1 || ptr_.isPosIn_SelectedPaintObj_P2 ||
        ptr_.isPosIn_SelectedPaintObj_P3 || ptr_.isPosIn_SelectedPaintObj_P4;
    if (ptr_.isPosIn_SelectedPaintObj && !anyHandle) {
        ptr_.isSelectedPaintObj_Move_Visualizer = true;
        host_.setCursor(CursorKind::ClosedHand);
        ptr_.locationPos_Visualizer_backup = p.document;
    } else if (anyHandle) {
        ptr_.isSelectedPaintObj_Scale_Visualizer = true;
        host_.setCursor(CursorKind::Crosshair);
        ptr_.locationPos_Visualizer_backup = p.document;
    } else if (ptr_.isPosIn_RenderStream_Visualizer) {
        ptr_.isMouseDown_Select_Visualizer = true;
        gv().setMyVMObj_SelectRect(nullptr);
        auto band = std::make_shared<MyVMObj>();
        band->pt_mouseDown = p.document;
        band->isDrawBoundingBox = false;
        gv().setMyVMObj_SelectRect(band);
    }
}

std::shared_ptr<MyVMObj> AnnotationLayer::newObject(int64_t type, const PointerPoints& p)
{
    auto& g = gv();
    g.setMyVMObj(nullptr);
    auto o = std::make_shared<MyVMObj>();
    o->nObjType = type;
    o->objColor = type == drawing::Text ? drawing::RGBA{0, 0, 0, 1} : c_.annotationColour;
    o->nObjThickness = g.nLSideSelected_LineOption();
    o->isObjSelected = false;
    o->pt_mouseDown = p.document;
    o->isDrawBoundingBox = false;
    o->nWidth_ClipView = c_.nCurrent_ClipViewW_Visualizer;
    o->nHeight_ClipView = c_.nCurrent_ClipViewH_Visualizer;
    const platform::CGSize picture = host_.displayedPictureSize();
    o->nWidth_PreviewDisp = int32_t(picture.width);
    o->nHeight_PreviewDisp = int32_t(picture.height);
    o->nRotateIndex = int32_t(g.indexOfSelectedRotate_Visualizer());
    o->nPreviewStatus = int32_t(g.nPreviewStatus_Visualizer());
    g.setMyVMObj(o);
    return o;
}

void AnnotationLayer::addFirstPenPoint(MyVMObj& o, const PointerPoints& p)
{
    o.arrayPenObjs.clear();
    o.arrayPenObjs.push_back({int32_t(p.document.x), int32_t(p.document.y)});
    if (o.nObjType != drawing::DisappearInk)
        return;
    c_.isDisappearInkObjsUpdateDone = false;
    o.fDisappearInk_AlphaValue = float(c_.annotationColour.alpha);
    o.fDisappearInk_AlphaInterval =
        float(c_.annotationColour.alpha / double(fadeTicksForDelayIndex(gv().nLSideSelected_Pen_DisappearInk())));
}

void AnnotationLayer::pressNewShape(const PointerPoints& p)
{
    ptr_.isMouseDown_Shape_Visualizer = true;
    platformLog("< mouseDown_NewShape >");
    auto o = newObject(objTypeForShapeCode(gv().nLSideSelected_Shape()), p);
    auto list = objects();
    list->append(o);
    gv().setIndexOfCurrentPaintingObj(list->count() - 1);
    platformLog(formatString("< mouseDown_NewShape object %ld >", long(list->count() - 1)));
}

void AnnotationLayer::pressNewPen(const PointerPoints& p)
{
    ptr_.isMouseDown_Pen_Visualizer = true;
    platformLog("< mouseDown_NewPen >");
    auto o = newObject(objTypeForPenCode(gv().nLSideSelected_Pen()), p);
    addFirstPenPoint(*o, p);
    auto list = o->nObjType == drawing::DisappearInk ? inkStrokes() : objects();
    list->append(o);
    gv().setIndexOfCurrentPaintingObj(list->count() - 1);
    platformLog(formatString("< mouseDown_NewPen obj %ld >", long(list->count() - 1)));
}

void AnnotationLayer::pressNewText(const PointerPoints& p)
{
    auto o = newObject(drawing::Text, p);
    const CGRect frame{{p.document.x, p.document.y - kNewTextFieldDrop}, {kNewTextFieldSize, kNewTextFieldSize}};
    o->textFieldObj = host_.createTextField(frame, defaultFont_, o->objColor);
    o->pt_LeftTop = p.document;
    o->rect_textFieldObj = frame;
    o->fFont_PointSize = defaultFont_.pointSize;
    drawing::setTextCorners(*o, frame);
    objects()->append(o);
    if (o->textFieldObj)
        host_.focusTextField(o->textFieldObj.data());
}

void AnnotationLayer::pressEraser()
{
    auto list = objects();
    bool removed = false;
    list->withLock([&](std::vector<std::shared_ptr<MyVMObj>>& items) {
        removed = drawing::eraseMarked<MyVMObj>(items, [&](MyVMObj& o) {
                      if (o.nObjType == drawing::Text && o.textFieldObj)
                          host_.removeTextField(o.textFieldObj.data());
                  }) > 0;
    });
    if (removed)
        view_.setNeedsDisplay("View_MyVMPaintObjs");
    auto ink = inkStrokes();
    if (ink->empty())
        return;
    c_.isDisappearInkObjsUpdateDone = false;
    bool inkRemoved = false;
    ink->withLock(
        [&](std::vector<std::shared_ptr<MyVMObj>>& items) { inkRemoved = drawing::eraseMarked<MyVMObj>(items) > 0; });
    if (inkRemoved)
        view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
    c_.isDisappearInkObjsUpdateDone = true;
}

bool AnnotationLayer::isMouseLocationInTextObject(CGPoint documentPoint) const
{
    auto list = gv().arrayMyVMObjs();
    if (!list)
        return false;
    for (const auto& o : list->items())
        if (o && o->nObjType == drawing::Text)
            return drawing::pathContains(o->mutablePathRef_BoundingBox, documentPoint);
    return false;
}

CursorKind AnnotationLayer::pipEdgeCursor(bool release) const
{
    const bool t = ptr_.isPosOn_PIP_TopEdge, l = ptr_.isPosOn_PIP_LeftEdge, b = ptr_.isPosOn_PIP_BottomEdge,
               r = ptr_.isPosOn_PIP_RightEdge;
    const int n = t + l + b + r;
    if (n == 1)
        return (t || b) ? CursorKind::ResizeUpDown : CursorKind::ResizeLeftRight;
    if (n == 2 && ((t && l) || (b && r)))
        return CursorKind::DiagonalUpLeft;
    if (n == 2 && ((t && r) || (b && l)))
        return CursorKind::DiagonalDownLeft;
    if (release && n == 0)
        return CursorKind::OpenHand;
    return CursorKind::ClosedHand;
}

// ---------------------------------------------------------------------------------------------
// Hover

void AnnotationLayer::mouseExited() { host_.setCursor(CursorKind::Arrow); }

void AnnotationLayer::mouseMoved(const PointerPoints& p)
{
    ptr_.pt_mouseMove_StopMotionCollectionView = p.view;
    writeHoverFlags(p);
    hoverSelectedObjects(p.document);
    hoverDocCropCorners(p.document);
    hoverCursor(p);
}

void AnnotationLayer::hoverSelectedObjects(CGPoint q)
{
    ptr_.isPosIn_SelectedPaintObj = ptr_.isPosIn_SelectedPaintObj_P1 = ptr_.isPosIn_SelectedPaintObj_P2 =
        ptr_.isPosIn_SelectedPaintObj_P3 = ptr_.isPosIn_SelectedPaintObj_P4 = false;
    if (!ptr_.isSelectedPaintObj_Visualizer)
        return;
    for (const auto& o : objects()->items()) {
        if (!o || !o->isObjSelected)
            continue;
        ptr_.isPosIn_SelectedPaintObj |= drawing::hoverSelected(*o, q);
        ptr_.isPosIn_SelectedPaintObj_P1 |= o->isPosIn_Apex1;
        ptr_.isPosIn_SelectedPaintObj_P2 |= o->isPosIn_Apex2;
        ptr_.isPosIn_SelectedPaintObj_P3 |= o->isPosIn_Apex3;
        ptr_.isPosIn_SelectedPaintObj_P4 |= o->isPosIn_Apex4;
    }
    for (const auto& o : inkStrokes()->items())
        if (o && o->isObjSelected && o->nObjType == drawing::DisappearInk)
            ptr_.isPosIn_SelectedPaintObj |= drawing::hoverSelected(*o, q);
}

void AnnotationLayer::hoverDocCropCorners(CGPoint q)
{
    auto& g = gv();
    if (g.nFuncExpandSelected() != kDocumentCrop || !g.isDocumentCrop_ManualCrop())
        return;
    auto near = [&](CGPoint corner) {
        return pointInRect(
            q, {{corner.x - kCropCornerOffset, corner.y - kCropCornerOffset}, {kCropCornerSquare, kCropCornerSquare}});
    };
    g.setIsPosIn_pt_PerspectiveCorrection_BL(near(g.pt_PerspectiveCorrection_BL()));
    g.setIsPosIn_pt_PerspectiveCorrection_BR(near(g.pt_PerspectiveCorrection_BR()));
    g.setIsPosIn_pt_PerspectiveCorrection_TR(near(g.pt_PerspectiveCorrection_TR()));
    g.setIsPosIn_pt_PerspectiveCorrection_TL(near(g.pt_PerspectiveCorrection_TL()));
    g.setIsPosIn_BoundingBox_DocManualCrop(pointInRect(q, g.rectBoundingBox_DocManualCrop()));
}

void AnnotationLayer::hoverCursor(const PointerPoints& p)
{
    auto& g = gv();
    if ((ptr_.isPosIn_USideIn && !ptr_.isPosIn_MenuVisualizer) ||
        (ptr_.isPosIn_USideIn && !ptr_.isPosIn_StopMotion_Exit))
        return;
    if ((ptr_.inAnyPanel() && !ptr_.isPosIn_USide) || ptr_.isPosIn_MenuVisualizer) {
        host_.setCursor(CursorKind::Arrow);
        return;
    }
    if (c_.isVisualizerPIP_ON && ptr_.isPosIn_RenderStream_VisualizerPIP) {
        CursorKind k = pipEdgeCursor(false);
        if (k == CursorKind::ClosedHand)
            k = ptr_.isPosOn_PIP_ChangeDeviceBtn ? CursorKind::Arrow : CursorKind::OpenHand;
        host_.setCursor(k);
        return;
    }
    if (g.isLSideSelected_Mask() || g.isLSideSelected_Highlight()) {
        const MyPaintObj* o = g.isLSideSelected_Mask() ? myMaskObj() : myHighlightObj();
        const CGRect r = o ? CGRect{{o->fMH_minX_oc, o->fMH_minY_oc},
                                 {o->fMH_maxX_oc - o->fMH_minX_oc, o->fMH_maxY_oc - o->fMH_minY_oc}}
                           : CGRect{};
        if (pointInRect(p.area, r)) {
            host_.setCursor(CursorKind::OpenHand);
        } else {
            const bool onHandle = pointInRect(p.view, host_.frameInContent("ImageView_AdjScale_Visualizer"));
            view_.setImageNamed(
                "ImageView_AdjScale_Visualizer", onHandle ? "AdjMaskScale_Hover" : "AdjMaskScale_Normal");
            host_.setCursor(CursorKind::Arrow);
        }
    } else if (g.isLSideSelected_Select() && ptr_.isPosIn_RenderStream_Visualizer) {
        const bool anyHandle = ptr_.isPosIn_SelectedPaintObj_P1 || ptr_.isPosIn_SelectedPaintObj_P2 ||
            ptr_.isPosIn_SelectedPaintObj_P3 || ptr_.isPosIn_SelectedPaintObj_P4;
        if (!ptr_.isSelectedPaintObj_Visualizer || anyHandle)
            host_.setCursor(CursorKind::Crosshair);
        else
            host_.setCursor(ptr_.isPosIn_SelectedPaintObj ? CursorKind::OpenHand : CursorKind::Arrow);
    } else if (g.isLSideSelected_Move()) {
        host_.setCursor(CursorKind::OpenHand);
    } else if ((g.isLSideSelected_Shape() || g.isLSideSelected_Pen()) && ptr_.isPosIn_RenderStream_Visualizer) {
        host_.setCursor(CursorKind::Crosshair);
    } else if (g.isLSideSelected_Text() && ptr_.isPosIn_RenderStream_Visualizer) {
        host_.setCursor(CursorKind::IBeam);
    } else if (g.isLSideSelected_Eraser() && ptr_.isPosIn_RenderStream_Visualizer) {
        eraserHover(p.document);
    } else {
        host_.setCursor(CursorKind::Arrow);
    }
    if (g.nFuncExpandSelected() == kDocumentCrop && g.isDocumentCrop_ManualCrop() &&
        (g.isPosIn_pt_PerspectiveCorrection_BL() || g.isPosIn_pt_PerspectiveCorrection_BR() ||
            g.isPosIn_pt_PerspectiveCorrection_TR() || g.isPosIn_pt_PerspectiveCorrection_TL()))
        host_.setCursor(CursorKind::Crosshair);
}

void AnnotationLayer::eraserHover(CGPoint q)
{
    bool any = false;
    auto mark = [&](const std::shared_ptr<SharedArray<std::shared_ptr<MyVMObj>>>& list, const char* view) {
        const auto items = list->items();
        any |= drawing::markUnderEraser(items, q);
        if (!items.empty())
            view_.setNeedsDisplay(view);
    };
    mark(objects(), "View_MyVMPaintObjs");
    mark(inkStrokes(), "View_MyVMDisappearInkObjs");
    host_.setCursor(any ? CursorKind::Eraser : CursorKind::Arrow);
}

// ---------------------------------------------------------------------------------------------
// Drag

void AnnotationLayer::mouseDragged(const PointerPoints& p)
{
    auto& g = gv();
    const Hits h{view_, host_, p.view};
    ptr_.isPosIn_RenderStream_Visualizer = pointInRect(p.bounds, host_.renderRect());
    ptr_.isPosIn_LSide = !view_.isHidden("View_LSide") && (h.in("View_LSide") || h.visibleIn("Button_LSide_ArrowLeft"));
    ptr_.isPosIn_RSide =
        h.visibleIn("View_RSide") || h.visibleIn("Button_RSide_ArrowLeft") || h.visibleIn("Button_RSide_ArrowRight");
    ptr_.isPosIn_BSide = h.in("View_BSide");
    ptr_.isPosIn_MenuVisualizer = h.in("Button_Menu_Visualizer");
    const bool offPanels =
        !ptr_.isPosIn_LSide && !ptr_.isPosIn_RSide && !ptr_.isPosIn_BSide && !ptr_.isPosIn_MenuVisualizer;

    if (c_.isVisualizerPIP_ON && ptr_.isMouseDown_Move_VisualizerPIP)
        dragPIP(p);
    else if (g.isLSideSelected_Mask())
        dragOverlay(p, true);
    else if (g.isLSideSelected_Highlight())
        dragOverlay(p, false);
    else if (g.isLSideSelected_Select())
        dragSelect(p);
    else if (g.isLSideSelected_Move())
        dragPan(p);
    else if (g.isLSideSelected_Shape() && offPanels)
        dragShape(p);
    else if (g.isLSideSelected_Pen() && offPanels)
        dragPen(p);
    dragCropCorner(p);
}

void AnnotationLayer::dragPIP(const PointerPoints& p)
{
    const CGPoint origin = host_.areaOrigin();
    const CGRect inContent = host_.frameInContent("ImageView_VisualizerPIP");
    // The window is moved in the preview area's coordinates, within the area last rendered.
    const double x = inContent.origin.x - origin.x, y = inContent.origin.y - origin.y;
    const double w = inContent.size.width, h = inContent.size.height;
    const double px = p.area.x, py = p.area.y;
    const CGPoint B = ptr_.locationPos_Visualizer_backup; // whole view point of the last event
    const double bx = B.x - origin.x, by = B.y - origin.y;
    const double W = c_.nClipViewW_Visualizer_backup, H = c_.nClipViewH_Visualizer_backup;
    const platform::CGSize pic = host_.pipPictureSize();
    // Without a picture there is no aspect to keep: the window's own stands in.
    const double ew = pic.width > 0 && pic.height > 0 ? pic.width : w,
                 eh = pic.width > 0 && pic.height > 0 ? pic.height : h;
    const double right = x + w, top = y + h;
    double nx = x, ny = y, nw = w, nh = h;
    const bool t = ptr_.isPosOn_PIP_TopEdge, l = ptr_.isPosOn_PIP_LeftEdge, b = ptr_.isPosOn_PIP_BottomEdge,
               r = ptr_.isPosOn_PIP_RightEdge;
    const int edges = t + l + b + r;
    if (edges == 1 && t) {
        nh = std::max(kPipMinSize, py - y);
        nw = nh * ew / eh;
        if (x + nw > W) {
            nw = W - x;
            nh = nw * eh / ew;
        }
    } else if (edges == 1 && r) {
        nw = std::max(kPipMinSize, px - x);
        nh = nw * eh / ew;
        if (y + nh > H) {
            nh = H - y;
            nw = nh * ew / eh;
        }
    } else if (edges == 1 && l) {
        nx = std::min(px, right - kPipMinSize);
        nw = right - nx;
        nh = nw * eh / ew;
        if (y + nh > H) {
            nh = H - y;
            nw = nh * ew / eh;
            nx = right - nw;
        }
    } else if (edges == 1 && b) {
        ny = std::min(py, top - kPipMinSize);
        nh = top - ny;
        nw = nh * ew / eh;
        if (x + nw > W) {
            nw = W - x;
            nh = nw * eh / ew;
            ny = top - nh;
        }
    } else if (edges == 2 && t && r) {
        nw = std::max(kPipMinSize, w + px - bx);
        nh = std::max(kPipMinSize, h + py - by);
    } else if (edges == 2 && b && r) {
        nw = std::max(px, x + kPipMinSize) - x;
        ny = std::min(py, top - kPipMinSize);
        nh = top - ny;
    } else if (edges == 2 && b && l) {
        nx = std::min(px, right - kPipMinSize);
        ny = std::min(py, top - kPipMinSize);
        nw = right - nx;
        nh = top - ny;
    } else if (edges == 2 && t && l) {
        nx = std::min(px, right - kPipMinSize);
        nw = right - nx;
        nh = std::max(py, y + kPipMinSize) - y;
    } else {
        host_.setCursor(CursorKind::ClosedHand);
        nx = p.wholeArea.x - w / 2;
        ny = p.wholeArea.y - h / 2;
        if (nx < 0)
            nx = 0;
        if (ny < 0)
            ny = 0;
        if (nx + w > W)
            nx = W - w;
        if (ny + h > H)
            ny = H - h;
    }
    host_.setFrame("ImageView_VisualizerPIP", {{nx + origin.x, ny + origin.y}, {nw, nh}});
    const CGRect button = view_.frame("Button_ChangeDevicePIP");
    host_.setFrame("Button_ChangeDevicePIP",
        {{nx + origin.x + kPipButtonInset, ny + origin.y + nh - kPipButtonInset - button.size.height}, button.size});
    ptr_.locationPos_Visualizer_backup = {whole(p.view.x), whole(p.view.y)};
}

void AnnotationLayer::dragOverlay(const PointerPoints& p, bool mask)
{
    auto& g = gv();
    MyPaintObj* o = mask ? myMaskObj() : myHighlightObj();
    const bool moving = mask ? ptr_.isMouseDown_MaskMove_Visualizer : ptr_.isMouseDown_HighlightMove_Visualizer;
    const bool scaling = mask ? ptr_.isMouseDown_MaskScale_Visualizer : ptr_.isMouseDown_HighlightScale_Visualizer;
    if (!o || (!moving && !scaling))
        return;
    const int32_t W = c_.nCurrent_ClipViewW_Visualizer, H = c_.nCurrent_ClipViewH_Visualizer;
    auto common = [&] {
        o->nObjType = mask ? g.nLSideSelected_Mask() : g.nLSideSelected_Highlight();
        o->nClipViewW = W;
        o->nClipViewH = H;
    };
    if (moving) {
        host_.setCursor(CursorKind::ClosedHand);
        common();
        o->fMH_CX_oc = float(p.area.x);
        o->fMH_CY_oc = float(p.area.y);
        o->fMH_minX_oc = o->fMH_CX_oc - o->fMH_AL;
        o->fMH_minY_oc = o->fMH_CY_oc - o->fMH_AS;
        o->fMH_maxX_oc = o->fMH_CX_oc + o->fMH_AL;
        o->fMH_maxY_oc = o->fMH_CY_oc + o->fMH_AS;
        o->pushInside(float(o->nClipViewW), float(o->nClipViewH));
        o->deriveLayer(H);
        mask ? update_MaskDisplay() : update_HighlightDisplay();
    }
    if (scaling) {
        const CGPoint B = ptr_.locationPos_Visualizer_backup;
        common();
        const float dx = float(p.wholeArea.x - whole(B.x)), dy = float(p.wholeArea.y - whole(B.y));
        o->growBy(dx, dy);
        o->derive(H);
        mask ? update_MaskDisplay() : update_HighlightDisplay();
        ptr_.locationPos_Visualizer_backup = p.area;
    }
}

void AnnotationLayer::dragSelect(const PointerPoints& p)
{
    auto& g = gv();
    if (!ptr_.isPosIn_RenderStream_Visualizer)
        return;
    if (ptr_.isSelectedPaintObj_Move_Visualizer) {
        func_Draw_SelectedObj_Move(p.document);
        ptr_.locationPos_Visualizer_backup = p.document;
    } else if (ptr_.isSelectedPaintObj_Scale_Visualizer) {
        func_Draw_SelectedObj_Scale(p.document);
        ptr_.locationPos_Visualizer_backup = p.document;
    } else if (ptr_.isMouseDown_Select_Visualizer) {
        auto band = g.myVMObj_SelectRect();
        if (!band)
            return;
        drawing::stretchBand(*band, p.document);
        view_.setNeedsDisplay("View_MyVMSharedView");
    } else {
        ptr_.isMouseDown_Select_Visualizer = true;
        g.setMyVMObj_SelectRect(nullptr);
        auto band = std::make_shared<MyVMObj>();
        band->pt_mouseDown = p.document;
        band->isDrawBoundingBox = false;
        g.setMyVMObj_SelectRect(band);
    }
}

void AnnotationLayer::dragPan(const PointerPoints& p)
{
    const CGPoint wholeView{whole(p.view.x), whole(p.view.y)};
    if (ptr_.isMouseDown_Move_Visualizer && !(wholeView == ptr_.locationPos_Visualizer_backup) &&
        pointInRect(wholeView, host_.frameInContent("ClipView_RenderPreview_Visualizer"))) {
        const CGPoint v = host_.visibleDocumentOrigin();
        const platform::CGSize pic = host_.displayedPictureSize();
        const CGPoint B = ptr_.locationPos_Visualizer_backup;
        const double nx = std::clamp(v.x - whole(wholeView.x - B.x), 0.0, std::max(0.0, pic.width));
        const double ny = std::clamp(v.y - whole(wholeView.y - B.y), 0.0, std::max(0.0, pic.height));
        host_.scrollPreviewTo({nx, ny});
        ptr_.locationPos_Visualizer_backup = p.view;
    }
    host_.setCursor(CursorKind::ClosedHand);
}

void AnnotationLayer::dragShape(const PointerPoints& p)
{
    auto& g = gv();
    if (ptr_.isMouseDown_Shape_Visualizer && ptr_.isPosIn_RenderStream_Visualizer) {
        auto o = g.myVMObj();
        if (!o)
            return;
        o->nObjType = objTypeForShapeCode(g.nLSideSelected_Shape());
        o->pt_mouseUp = p.document;
        drawing::setShapeApexes(*o);
        // The object is already in its list; a list changed meanwhile leaves it where it is.
        objects()->replace(size_t(g.indexOfCurrentPaintingObj()), o);
        view_.setNeedsDisplay("View_MyVMPaintObjs");
        host_.setCursor(CursorKind::Crosshair);
    } else if (ptr_.isMouseDown_Shape_Visualizer) {
        host_.setCursor(CursorKind::Arrow);
    } else if (ptr_.isPosIn_RenderStream_Visualizer) {
        ptr_.isMouseDown_Shape_Visualizer = true;
        auto o = newObject(objTypeForShapeCode(g.nLSideSelected_Shape()), p);
        auto list = objects();
        list->append(o);
        g.setIndexOfCurrentPaintingObj(list->count() - 1);
    }
}

void AnnotationLayer::dragPen(const PointerPoints& p)
{
    auto& g = gv();
    if (!ptr_.isPosIn_RenderStream_Visualizer) {
        host_.setCursor(CursorKind::Arrow);
        return;
    }
    if (ptr_.isMouseDown_Pen_Visualizer) {
        auto o = g.myVMObj();
        if (!o)
            return;
        o->nObjType = objTypeForPenCode(g.nLSideSelected_Pen());
        o->arrayPenObjs.push_back({int32_t(p.document.x), int32_t(p.document.y)});
        const bool ink = o->nObjType == drawing::DisappearInk;
        (ink ? inkStrokes() : objects())->replace(size_t(g.indexOfCurrentPaintingObj()), o);
        if (o->arrayPenObjs.size() >= drawing::kLeastPenPoints)
            view_.setNeedsDisplay(ink ? "View_MyVMDisappearInkObjs" : "View_MyVMPaintObjs");
        return;
    }
    ptr_.isMouseDown_Pen_Visualizer = true;
    platformLog("< mouseDragged_NewPen >");
    auto o = newObject(objTypeForPenCode(g.nLSideSelected_Pen()), p);
    addFirstPenPoint(*o, p);
    auto list = o->nObjType == drawing::DisappearInk ? inkStrokes() : objects();
    list->append(o);
    g.setIndexOfCurrentPaintingObj(list->count() - 1);
    platformLog(formatString("< mouseDragged_NewPen obj %ld >", long(list->count() - 1)));
}

void AnnotationLayer::dragCropCorner(const PointerPoints& p)
{
    auto& g = gv();
    if (g.nFuncExpandSelected() != kDocumentCrop || !g.isDocumentCrop_ManualCrop() ||
        !ptr_.isPosIn_RenderStream_Visualizer)
        return;
    if (g.isPosIn_pt_PerspectiveCorrection_BL())
        g.setPt_PerspectiveCorrection_BL(p.bounds);
    else if (g.isPosIn_pt_PerspectiveCorrection_BR())
        g.setPt_PerspectiveCorrection_BR(p.bounds);
    else if (g.isPosIn_pt_PerspectiveCorrection_TR())
        g.setPt_PerspectiveCorrection_TR(p.bounds);
    else if (g.isPosIn_pt_PerspectiveCorrection_TL())
        g.setPt_PerspectiveCorrection_TL(p.bounds);
    view_.setNeedsDisplay("View_MyVMDocCrop");
}

// ---------------------------------------------------------------------------------------------
// Release

void AnnotationLayer::mouseUp(const PointerPoints& p)
{
    auto& g = gv();
    ptr_.isPosIn_RenderStream_Visualizer = pointInRect(p.bounds, host_.renderRect());
    if (c_.isVisualizerPIP_ON && ptr_.isMouseDown_Move_VisualizerPIP) {
        releasePIP();
        return;
    }
    auto releaseOverlay = [&](bool& move, bool& scale) {
        if (move)
            host_.setCursor(CursorKind::OpenHand);
        if (scale) {
            const bool onHandle = pointInRect(p.view, host_.frameInContent("ImageView_AdjScale_Visualizer"));
            view_.setImageNamed(
                "ImageView_AdjScale_Visualizer", onHandle ? "AdjMaskScale_Hover" : "AdjMaskScale_Normal");
        }
        move = scale = false;
        ptr_.locationPos_Visualizer_backup = {};
    };
    if (g.isLSideSelected_Mask()) {
        releaseOverlay(ptr_.isMouseDown_MaskMove_Visualizer, ptr_.isMouseDown_MaskScale_Visualizer);
    } else if (g.isLSideSelected_Highlight()) {
        releaseOverlay(ptr_.isMouseDown_HighlightMove_Visualizer, ptr_.isMouseDown_HighlightScale_Visualizer);
    } else if (g.isLSideSelected_Select()) {
        if (ptr_.isSelectedPaintObj_Move_Visualizer) {
            ptr_.isSelectedPaintObj_Move_Visualizer = false;
            host_.setCursor(CursorKind::OpenHand);
        } else if (ptr_.isSelectedPaintObj_Scale_Visualizer) {
            ptr_.isSelectedPaintObj_Scale_Visualizer = false;
            host_.setCursor(CursorKind::Crosshair);
        } else {
            if (ptr_.isMouseDown_Select_Visualizer) {
                ptr_.isMouseDown_Select_Visualizer = false;
                func_SearchSelectRect_MyVMObjs();
                if (auto band = g.myVMObj_SelectRect())
                    band->isDrawBoundingBox = false;
                view_.setNeedsDisplay("View_MyVMSharedView");
            }
            g.setMyVMObj_SelectRect(nullptr);
        }
    } else if (g.isLSideSelected_Move()) {
        host_.setCursor(CursorKind::OpenHand);
        ptr_.isMouseDown_Move_Visualizer = false;
        ptr_.locationPos_Visualizer_backup = {};
    } else if (g.isLSideSelected_Shape()) {
        if (ptr_.isMouseDown_Shape_Visualizer) {
            ptr_.isMouseDown_Shape_Visualizer = false;
            view_.setNeedsDisplay("View_MyVMPaintObjs");
        }
        g.setMyVMObj(nullptr);
    } else if (g.isLSideSelected_Pen()) {
        releasePen(p);
    }
}

void AnnotationLayer::releasePIP()
{
    if (ptr_.isPosIn_RenderStream_VisualizerPIP) {
        const bool t = ptr_.isPosOn_PIP_TopEdge, l = ptr_.isPosOn_PIP_LeftEdge, b = ptr_.isPosOn_PIP_BottomEdge,
                   r = ptr_.isPosOn_PIP_RightEdge;
        const int n = t + l + b + r;
        const bool adjacent = n == 2 && !(t && b) && !(l && r);
        if (n <= 1 || adjacent)
            host_.setCursor(pipEdgeCursor(true));
    } else {
        host_.setCursor(CursorKind::Arrow);
    }
    ptr_.isMouseDown_Move_VisualizerPIP = false;
}

void AnnotationLayer::releasePen(const PointerPoints&)
{
    auto& g = gv();
    if (ptr_.isMouseDown_Pen_Visualizer) {
        auto o = g.myVMObj();
        const size_t index = size_t(g.indexOfCurrentPaintingObj());
        const bool tooShort = o && o->arrayPenObjs.size() < drawing::kLeastPenPoints;
        auto dropIfSame = [&](const std::shared_ptr<SharedArray<std::shared_ptr<MyVMObj>>>& list) {
            // The index names the stroke unless the list changed meanwhile: only that stroke goes.
            if (tooShort && list->at(int64_t(index)) == o)
                list->removeAt(index);
        };
        if (g.nLSideSelected_Pen() == LSide_Pen_DisappearInk || (o && o->nObjType == drawing::DisappearInk)) {
            dropIfSame(inkStrokes());
            c_.isDisappearInkObjsUpdateDone = true;
        } else {
            dropIfSame(objects());
        }
    }
    host_.setCursor(ptr_.isPosIn_RenderStream_Visualizer ? CursorKind::Crosshair : CursorKind::Arrow);
    ptr_.isMouseDown_Pen_Visualizer = false;
    g.setMyVMObj(nullptr);
}

} // namespace visualizer
