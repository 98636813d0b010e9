#include "preview/MyVMObjsOutputView.h"

#include "core/GlobalVar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace preview {

namespace {

constexpr double kBarbAngle = 0.5235987666666666; // 30 degrees, with pi taken as 3.1415926

QPointF at(const platform::CGPoint& p) { return {p.x, p.y}; }

bool isPen(int64_t type) { return type == 10 || type == 11 || type == 12; }

} // namespace

int arrowBarbLength(double x1, double y1, double x2, double y2)
{
    const double d = std::hypot(x2 - x1, y2 - y1);
    return std::min(int(d / 5), 20);
}

QPainterPath objectPath(const MyVMObj& o)
{
    QPainterPath path;
    const QPointF a1 = at(o.pt_Apex1_PrevDisp), a2 = at(o.pt_Apex2_PrevDisp), a3 = at(o.pt_Apex3_PrevDisp);
    // A rectangle given from either corner: the same shape as with a positive size.
    const QRectF box = QRectF(a1, a3).normalized();
    auto barbs = [&](QPointF tip, double sign) {
        const double L = arrowBarbLength(a1.x(), a1.y(), a2.x(), a2.y());
        const double theta = std::atan2(a1.y() - a2.y(), a1.x() - a2.x());
        for (double angle : {theta + kBarbAngle, theta - kBarbAngle}) {
            path.moveTo(tip);
            path.lineTo(tip + sign * L * QPointF(std::cos(angle), std::sin(angle)));
        }
    };
    switch (o.nObjType) {
    case 0:
    case 1: path.addRect(box); break;
    case 2:
    case 3: path.addEllipse(box); break;
    case 4:
    case 5:
        path.moveTo(a1);
        path.lineTo(a2);
        path.lineTo(a3);
        path.closeSubpath();
        break;
    case 6:
    case 7:
        path.moveTo(a1);
        path.lineTo(a2);
        break;
    case 8:
    case 9:
        path.moveTo(a1);
        path.lineTo(a2);
        if (o.nObjType == 9)
            barbs(a1, -1);
        barbs(a2, 1);
        break;
    case 10:
    case 11:
    case 12: {
        if (o.arrayPenObjs.size() < 4 || o.arrayPenObjs_PrevDisp.empty())
            break;
        const auto& p = o.arrayPenObjs_PrevDisp;
        const size_t n = std::min(o.arrayPenObjs.size(), p.size()) - 1;
        path.moveTo(p[0].x, p[0].y);
        for (size_t i = 1; i + 2 <= n; i += 3)
            path.cubicTo(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
        break;
    }
    default: break;
    }
    return path;
}

void drawObjects(QPainter& painter, int height, const std::vector<std::shared_ptr<MyVMObj>>& objects)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Picture coordinates have y up: one flip for the whole list.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, height), true);
    const size_t count = objects.size();
    for (size_t i = 0; i < count; ++i) {
        MyVMObj* o = objects[i].get();
        if (!o || o->nObjType < 0 || o->nObjType > 12)
            continue;
        if (isPen(o->nObjType) && o->arrayPenObjs.size() < 4)
            continue; // too short for one curve: not drawn, its path kept
        QColor colour = QColor::fromRgbF(o->objColor.red, o->objColor.green, o->objColor.blue, o->objColor.alpha);
        if (o->nObjType == MyVMObj::kObjTypeDisappearInk)
            colour.setAlphaF(std::clamp(o->fDisappearInk_AlphaValue, 0.f, 1.f));
        QPen pen(colour, double(o->nObjThickness), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (o->nObjType == 7) {
            // Dash and gap of 2t each; Qt counts them in line widths.
            pen.setDashPattern({2.0, 2.0});
            pen.setDashOffset(0);
            if (o->nObjThickness <= 0)
                pen.setStyle(Qt::SolidLine);
        }
        o->mutablePathRef_Draw = objectPath(*o);
        const bool fill = o->nObjType == 1 || o->nObjType == 3 || o->nObjType == 5;
        if (fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
        } else {
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(o->mutablePathRef_Draw);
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
