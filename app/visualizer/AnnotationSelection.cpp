// Selection by rubber band and Tab, deselection, the eraser marks, and moving and scaling the
// selected objects.
#include "visualizer/AnnotationLayer.h"

#include "drawing/Gestures.h"

#include "visualizer/AnnotationShared.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "drawing/HitTests.h"
#include "platform/StringFormat.h"
#include "visualizer/MainViewController.h"

#include <cmath>

namespace visualizer {

using namespace annotation;

using platform::CGPoint;

namespace {

double whole(double v) { return std::isfinite(v) ? std::trunc(v) : 0; }

// The points a move of the selection tests against the live picture: a kind's apexes, a pen
// stroke's bounding-box corners, a text object's outer points.
std::vector<CGPoint> movedPoints(const MyVMObj& o)
{
    if (drawing::isPen(o.nObjType))
        return {o.pt_BB1, o.pt_BB2, o.pt_BB3, o.pt_BB4};
    if (o.nObjType == drawing::Text)
        return {o.pt_Outer1, o.pt_Outer2, o.pt_Outer3, o.pt_Outer4};
    std::vector<CGPoint> points;
    auto apex = o.apexes();
    for (int i = 0; i < drawing::apexCount(o.nObjType); ++i)
        points.push_back(*apex[size_t(i)]);
    return points;
}

} // namespace

AnnotationLayer::AnnotationLayer(MainViewController& controller, AnnotationHost& host)
    : c_(controller)
    , view_(controller.view())
    , host_(host)
{
}

AnnotationLayer::~AnnotationLayer() = default;

void AnnotationLayer::restoreTextFields()
{
    for (const auto& o : objects()->items())
        if (o && o->nObjType == drawing::Text && o->textFieldObj)
            host_.attachTextField(o->textFieldObj.data());
}

void AnnotationLayer::func_SearchSelectRect_MyVMObjs()
{
    ptr_.isSelectedPaintObj_Visualizer = false;
    auto band = gv().myVMObj_SelectRect();
    const platform::CGRect rect = band ? band->rectBoundingBox : platform::CGRect{};
    auto list = objects();
    ptr_.isSelectedPaintObj_Visualizer = drawing::selectInBand<MyVMObj>(
        list->items(), rect, [](MyVMObj&) { platformLog("< Obj. is selected >"); });
    if (!list->empty())
        view_.setNeedsDisplay("View_MyVMPaintObjs");
    auto ink = inkStrokes();
    if (ink->empty())
        return;
    c_.isDisappearInkObjsUpdateDone = false;
    ptr_.isSelectedPaintObj_Visualizer |= drawing::selectInBand(ink->items(), rect);
    view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
    c_.isDisappearInkObjsUpdateDone = true;
}

void AnnotationLayer::func_SelectNextObj_withKeyboard_Tab()
{
    auto list = objects();
    const auto items = list->items();
    if (items.empty())
        return;
    int64_t highest = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->isObjSelected) {
            items[i]->isObjSelected = false;
            highest = int64_t(i);
        }
    int64_t next = highest + 1;
    if (next >= int64_t(items.size()))
        next = 0;
    platformLog(platform::formatString("< SelectObjIdx %d/%d >", int(next), int(items.size()) - 1));
    if (items[size_t(next)])
        items[size_t(next)]->isObjSelected = true;
    ptr_.isSelectedPaintObj_Visualizer = true;
    view_.setNeedsDisplay("View_MyVMPaintObjs");
}

void AnnotationLayer::deselecting_ShapeObj()
{
    if (!ptr_.isSelectedPaintObj_Visualizer)
        return;
    if (drawing::deselectAll(objects()->items()))
        view_.setNeedsDisplay("View_MyVMPaintObjs");
    auto ink = inkStrokes();
    if (ink->empty())
        return;
    c_.isDisappearInkObjsUpdateDone = false;
    if (drawing::deselectAll(ink->items()))
        view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
    c_.isDisappearInkObjsUpdateDone = true;
}

void AnnotationLayer::func_ClearEraser_MyVMObj_BoundingBox()
{
    for (const auto& list : {objects(), inkStrokes()})
        for (const auto& o : list->items())
            if (o && o->isDrawBoundingBox)
                o->isDrawBoundingBox = false;
}

void AnnotationLayer::func_Draw_SelectedObj_Move(CGPoint point)
{
    c_.isDisappearInkObjsUpdateDone = false;
    std::vector<MyVMObjSelectMove> work;
    const auto items = objects()->items();
    const auto ink = inkStrokes()->items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->isObjSelected)
            work.push_back({int64_t(i), -1, items[i], items[i]});
    for (size_t i = 0; i < ink.size(); ++i)
        if (ink[i] && ink[i]->isObjSelected)
            work.push_back({-1, int64_t(i), ink[i], ink[i]});
    const CGPoint B = ptr_.locationPos_Visualizer_backup;
    const double dx = whole(point.x) - whole(B.x), dy = whole(point.y) - whole(B.y);

    // The whole step is refused when any tested point would leave the live picture.
    const platform::CGRect picture = host_.renderRect();
    for (const auto& w : work) {
        const MyVMObj& o = *w.obj_ori;
        const bool tested = drawing::isShape(o.nObjType) || drawing::isPen(o.nObjType) || o.nObjType == drawing::Text;
        if (!tested)
            continue;
        for (CGPoint q : movedPoints(o))
            if (!drawing::pointInRect({q.x + dx, q.y + dy}, picture)) {
                c_.isDisappearInkObjsUpdateDone = true;
                return;
            }
    }
    bool movedObjects = false, movedInk = false;
    for (const auto& w : work) {
        MyVMObj& o = *w.obj_ori;
        if (drawing::isShape(o.nObjType)) {
            auto apex = o.apexes();
            for (int i = 0; i < drawing::apexCount(o.nObjType); ++i)
                *apex[size_t(i)] = {apex[size_t(i)]->x + dx, apex[size_t(i)]->y + dy};
        } else if (drawing::isPen(o.nObjType)) {
            for (MyVMPenPos& pt : o.arrayPenObjs)
                pt = {int32_t(pt.x + dx), int32_t(pt.y + dy)};
        } else if (o.nObjType == drawing::Text) {
            for (CGPoint* outer : {&o.pt_Outer1, &o.pt_Outer2, &o.pt_Outer3, &o.pt_Outer4})
                *outer = {outer->x + dx, outer->y + dy};
            const double m = drawing::kTextOuterMargin;
            o.pt_Apex1 = {o.pt_Outer1.x + m, o.pt_Outer1.y + m};
            o.pt_Apex2 = {o.pt_Outer2.x + m, o.pt_Outer2.y - m};
            o.pt_Apex3 = {o.pt_Outer3.x - m, o.pt_Outer3.y - m};
            o.pt_Apex4 = {o.pt_Outer4.x - m, o.pt_Outer4.y + m};
            o.rect_textFieldObj = {o.pt_Apex1, {o.pt_Apex3.x - o.pt_Apex1.x, o.pt_Apex3.y - o.pt_Apex1.y}};
            if (o.textFieldObj)
                host_.setTextFieldFrame(o.textFieldObj.data(), o.rect_textFieldObj);
        } else {
            continue;
        }
        (w.indexOfMyVMObjIdx >= 0 ? movedObjects : movedInk) = true;
    }
    if (movedObjects)
        view_.setNeedsDisplay("View_MyVMPaintObjs");
    if (movedInk)
        view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
    c_.isDisappearInkObjsUpdateDone = true;
}

void AnnotationLayer::func_Draw_SelectedObj_Scale(CGPoint p)
{
    std::shared_ptr<MyVMObj> target;
    for (const auto& o : objects()->items()) {
        if (!o || !o->isObjSelected || !(o->isPosIn_Apex1 || o->isPosIn_Apex2 || o->isPosIn_Apex3 || o->isPosIn_Apex4))
            continue;
        if (drawing::isShape(o->nObjType)) {
            target = o;
            break;
        }
    }
    if (target)
        drawing::scaleByHandles(*target, p);
    view_.setNeedsDisplay("View_MyVMPaintObjs");
}

} // namespace visualizer
