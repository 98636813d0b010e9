#include "drawing/PathBuilder.h"

#include <algorithm>
#include <cmath>

namespace drawing {

using platform::CGPoint;

namespace {

QPointF at(CGPoint p) { return {p.x, p.y}; }

// The two strokes of an arrowhead at `tip`; `sign` 1 points them back along the shaft from the
// line's end, -1 from its start.
void addArrowHead(QPainterPath& path, CGPoint tip, double angle, double length, double sign)
{
    for (double a : {angle + kArrowHeadHalfAngle, angle - kArrowHeadHalfAngle}) {
        path.moveTo(at(tip));
        path.lineTo(tip.x + sign * length * std::cos(a), tip.y + sign * length * std::sin(a));
    }
}

} // namespace

int arrowHeadLength(CGPoint from, CGPoint to)
{
    const double d = std::hypot(to.x - from.x, to.y - from.y);
    if (!std::isfinite(d))
        return 0;
    return std::min(int(std::min(d / kArrowHeadLengthDivisor, double(kArrowHeadMaxLength))), kArrowHeadMaxLength);
}

QPainterPath shapePath(int64_t type, const std::array<CGPoint, 4>& apex)
{
    QPainterPath path;
    const CGPoint a1 = apex[0], a2 = apex[1], a3 = apex[2];
    // A rectangle with its origin at apex 1 and its size reaching apex 3 (negative after a
    // handle passed the opposite corner: the same rectangle).
    const QRectF box(a1.x, a1.y, a3.x - a1.x, a3.y - a1.y);
    switch (type) {
    case SquareLine:
    case Square:
        path.addRect(box);
        break;
    case RoundLine:
    case Round:
        path.addEllipse(box.normalized());
        break;
    case TriangleLine:
    case Triangle:
        path.moveTo(at(a1));
        path.lineTo(at(a2));
        path.lineTo(at(a3));
        path.closeSubpath();
        break;
    case Line:
    case DottedLine:
    case SingleArrow:
    case DoubleArrow: {
        path.moveTo(at(a1));
        path.lineTo(at(a2));
        if (type == SingleArrow || type == DoubleArrow) {
            // The direction from the end back toward the start.
            const double angle = std::atan2(a1.y - a2.y, a1.x - a2.x);
            const double length = arrowHeadLength(a1, a2);
            if (type == DoubleArrow)
                addArrowHead(path, a1, angle, length, -1);
            addArrowHead(path, a2, angle, length, 1);
        }
        break;
    }
    default:
        break;
    }
    return path;
}

QPainterPath penPath(const std::vector<PenPos>& points, size_t count)
{
    QPainterPath path;
    const size_t n = std::min(count, points.size());
    if (n < kLeastPenPoints)
        return path;
    path.moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i + 2 <= n - 1; i += 3)
        path.cubicTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x, points[i + 2].y);
    return path;
}

QPainterPath textFramePath(CGPoint outer1, CGPoint outer3)
{
    QPainterPath path;
    path.addRect(QRectF(outer1.x, outer1.y, outer3.x - outer1.x, outer3.y - outer1.y));
    return path;
}

QPainterPath objectPath(const DrawRecord& o)
{
    if (isShape(o.nObjType))
        return shapePath(o.nObjType, {o.pt_Apex1, o.pt_Apex2, o.pt_Apex3, o.pt_Apex4});
    if (isPen(o.nObjType))
        return penPath(o.arrayPenObjs);
    if (o.nObjType == Text)
        return textFramePath(o.pt_Outer1, o.pt_Outer3);
    return {};
}

platform::CGRect toCGRect(const QRectF& r) { return {{r.x(), r.y()}, {r.width(), r.height()}}; }
QRectF toQRectF(const platform::CGRect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

void setTextCorners(DrawRecord& o, const platform::CGRect& box)
{
    const double x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    const double m = kTextOuterMargin;
    o.pt_Apex1 = {x, y};
    o.pt_Apex2 = {x, y + h};
    o.pt_Apex3 = {x + w, y + h};
    o.pt_Apex4 = {x + w, y};
    o.pt_Outer1 = {x - m, y - m};
    o.pt_Outer2 = {x - m, y + h + m};
    o.pt_Outer3 = {x + w + m, y + h + m};
    o.pt_Outer4 = {x + w + m, y - m};
}

} // namespace drawing
