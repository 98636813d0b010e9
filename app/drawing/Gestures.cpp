#include "drawing/Gestures.h"

#include "drawing/PathBuilder.h"

#include <algorithm>
#include <array>

namespace drawing {

namespace {
constexpr std::array kDelayTicks = {15, 25, 50, 100};
constexpr double kSmoothPenAlpha = 1.0;
constexpr double kHighlighterAlpha = 0.5;
constexpr double kDisappearInkAlpha = double(0.6f);
} // namespace

int64_t objTypeForShapeCode(int64_t code)
{
    return code >= kChoiceShapeFirst && code <= kChoiceShapeLast ? code - kChoiceShapeFirst : SquareLine;
}

int64_t objTypeForPenCode(int64_t code)
{
    switch (code) {
    case kChoiceHighlighterPen:
        return HighlighterPen;
    case kChoiceDisappearInk:
        return DisappearInk;
    default:
        return SmoothPen;
    }
}

int fadeTicksForDelayIndex(int64_t index)
{
    return index >= 0 && size_t(index) < kDelayTicks.size() ? kDelayTicks[size_t(index)] : kDelayTicks[0];
}

double penOpacity(int64_t penCode)
{
    switch (penCode) {
    case kChoiceHighlighterPen:
        return kHighlighterAlpha;
    case kChoiceDisappearInk:
        return kDisappearInkAlpha;
    default:
        return kSmoothPenAlpha;
    }
}

void setShapeApexes(DrawRecord& o)
{
    const platform::CGPoint D = o.pt_mouseDown, U = o.pt_mouseUp;
    const double minX = std::min(D.x, U.x), maxX = std::max(D.x, U.x), minY = std::min(D.y, U.y),
                 maxY = std::max(D.y, U.y);
    if (o.nObjType >= Line) {
        o.pt_Apex1 = D;
        o.pt_Apex2 = U;
    } else if (o.nObjType >= TriangleLine) {
        o.pt_Apex1 = {minX, minY};
        o.pt_Apex2 = {minX + (maxX - minX) * 0.5, maxY};
        o.pt_Apex3 = {maxX, minY};
    } else {
        o.pt_Apex1 = {minX, minY};
        o.pt_Apex2 = {minX, maxY};
        o.pt_Apex3 = {maxX, maxY};
        o.pt_Apex4 = {maxX, minY};
    }
}

void stretchBand(DrawRecord& band, platform::CGPoint up)
{
    band.pt_mouseUp = up;
    band.isDrawBoundingBox = true;
    QPainterPath path;
    path.addRect(QRectF(band.pt_mouseDown.x, band.pt_mouseDown.y, band.pt_mouseUp.x - band.pt_mouseDown.x,
                        band.pt_mouseUp.y - band.pt_mouseDown.y));
    band.mutablePathRef_BoundingBox = path;
    band.rectBoundingBox = toCGRect(path.boundingRect());
}

void scaleByHandles(DrawRecord& o, platform::CGPoint p)
{
    if (o.nObjType <= Round) {
        if (o.isPosIn_Apex1) {
            o.pt_Apex1 = p;
            o.pt_Apex2.x = p.x;
            o.pt_Apex4.y = p.y;
        }
        if (o.isPosIn_Apex2) {
            o.pt_Apex2 = p;
            o.pt_Apex1.x = p.x;
            o.pt_Apex3.y = p.y;
        }
        if (o.isPosIn_Apex3) {
            o.pt_Apex3 = p;
            o.pt_Apex2.y = p.y;
            o.pt_Apex4.x = p.x;
        }
        if (o.isPosIn_Apex4) {
            o.pt_Apex4 = p;
            o.pt_Apex1.y = p.y;
            o.pt_Apex3.x = p.x;
        }
        return;
    }
    auto apex = o.apexes();
    auto held = o.apexHits();
    for (int i = 0; i < apexCount(o.nObjType); ++i)
        if (*held[size_t(i)])
            *apex[size_t(i)] = p;
}

} // namespace drawing
