#include "drawing/HitTests.h"

namespace drawing {

using platform::CGPoint;
using platform::CGRect;

CGRect handleRect(CGPoint apex)
{
    return {{apex.x - kHandleOffset, apex.y - kHandleOffset}, {kHandleSize, kHandleSize}};
}

CGRect standardized(const CGRect& r)
{
    CGRect s = r;
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

bool pointInRect(CGPoint p, const CGRect& r)
{
    const CGRect s = standardized(r);
    return p.x >= s.origin.x && p.x < s.origin.x + s.size.width && p.y >= s.origin.y &&
        p.y < s.origin.y + s.size.height;
}

bool rectContainsRect(const CGRect& outer, const CGRect& inner)
{
    const CGRect o = standardized(outer), i = standardized(inner);
    if (!(i.size.width > 0) || !(i.size.height > 0))
        return false;
    return i.origin.x >= o.origin.x && i.origin.y >= o.origin.y &&
        i.origin.x + i.size.width <= o.origin.x + o.size.width &&
        i.origin.y + i.size.height <= o.origin.y + o.size.height;
}

bool pathContains(const QPainterPath& path, CGPoint p)
{
    if (path.isEmpty())
        return false;
    QPainterPath winding = path;
    winding.setFillRule(Qt::WindingFill);
    return winding.contains(QPointF(p.x, p.y));
}

bool hoverSelected(DrawRecord& o, CGPoint p)
{
    o.isPosIn_Obj = pointInRect(p, o.rectBoundingBox);
    const int handles = handleCount(o.nObjType);
    auto apex = o.apexes();
    auto hit = o.apexHits();
    for (int i = 0; i < 4; ++i)
        *hit[size_t(i)] = i < handles && pointInRect(p, handleRect(*apex[size_t(i)]));
    return o.isPosIn_Obj;
}

} // namespace drawing
