#include "preview/MyVMObjsOutputView.h"

#include "core/GlobalVar.h"
#include "drawing/PathBuilder.h"
#include "drawing/Renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace preview {

int arrowBarbLength(double x1, double y1, double x2, double y2) { return drawing::arrowHeadLength({x1, y1}, {x2, y2}); }

QPainterPath objectPath(const MyVMObj& o)
{
    // The output list's objects are drawn at their points on the picture (the PrevDisp copies).
    if (drawing::isShape(o.nObjType))
        return drawing::shapePath(o.nObjType, {o.pt_Apex1_PrevDisp, o.pt_Apex2_PrevDisp, o.pt_Apex3_PrevDisp, o.pt_Apex4_PrevDisp});
    if (drawing::isPen(o.nObjType) && !o.arrayPenObjs_PrevDisp.empty())
        return drawing::penPath(o.arrayPenObjs_PrevDisp, o.arrayPenObjs.size());
    return {};
}

void drawObjects(QPainter& painter, int height, const std::vector<std::shared_ptr<MyVMObj>>& objects)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Picture coordinates have y up: one flip for the whole list.
    painter.setTransform(drawing::flipTransform(height), true);
    const size_t count = objects.size();
    for (size_t i = 0; i < count; ++i) {
        MyVMObj* o = objects[i].get();
        if (!o || !(drawing::isShape(o->nObjType) || drawing::isPen(o->nObjType)))
            continue;
        if (drawing::isPen(o->nObjType) && o->arrayPenObjs.size() < drawing::kLeastPenPoints)
            continue; // too short for one curve: not drawn, its path kept
        const double opacity = o->nObjType == drawing::DisappearInk ? std::clamp(double(o->fDisappearInk_AlphaValue), 0.0, 1.0) : -1;
        o->mutablePathRef_Draw = objectPath(*o);
        drawing::paintBody(painter, o->nObjType, o->mutablePathRef_Draw, o->objColor, o->nObjThickness, opacity);
    }
    painter.restore();
}

QImage renderObjects(int width, int height, const std::vector<std::shared_ptr<MyVMObj>>& objects)
{
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    drawObjects(painter, height, objects);
    return image;
}

MyVMObjsOutputView::MyVMObjsOutputView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void MyVMObjsOutputView::paintEvent(QPaintEvent*)
{
    std::vector<std::shared_ptr<MyVMObj>> objects;
    if (auto list = GlobalVar::sharedInstance().arrayMyVMObjsOutput())
        objects = list->items();
    QPainter painter(this);
    drawObjects(painter, height(), objects);
}

} // namespace preview
