#include "visualizer/AnnotationMapping.h"

#include "core/AnnotationRecords.h"
#include "core/StateCodes.h"

#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace visualizer {

namespace {

using platform::CGPoint;

enum class Group { Unknown, Apexes, Pen };

struct Kind {
    Group group = Group::Unknown;
    int apexes = 0;
};

Kind kindOf(int64_t type)
{
    if ((type >= 0 && type <= 3) || type == MyVMObj::kObjTypeText)
        return {Group::Apexes, 4};
    if (type == 4 || type == 5)
        return {Group::Apexes, 3};
    if (type >= 6 && type <= 9)
        return {Group::Apexes, 2};
    if (type >= 10 && type <= 12)
        return {Group::Pen, 0};
    return {};
}

int64_t rotation(int64_t r) { return r >= 0 && r <= 5 ? r : 0; }
bool quarterTurn(int64_t r) { return r == 1 || r == 3; }

std::array<CGPoint*, 4> liveApexes(MyVMObj& o) { return {&o.pt_Apex1, &o.pt_Apex2, &o.pt_Apex3, &o.pt_Apex4}; }
std::array<CGPoint*, 4> copyApexes(MyVMObj& o)
{
    return {&o.pt_Apex1_PrevDisp, &o.pt_Apex2_PrevDisp, &o.pt_Apex3_PrevDisp, &o.pt_Apex4_PrevDisp};
}

// Pen points are 32-bit; results out of that range are held at its ends rather than wrapped.
int32_t clamp32(double v)
{
    if (std::isnan(v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// (x, y) on a p x q picture turned back to rotation 0 from r.
template <class T>
void unturn(T& x, T& y, int64_t r, T p, T q)
{
    const T ox = x, oy = y;
    switch (r) {
    case kRotateCW: x = q - oy; y = ox; break;
    case kRotate180: x = p - ox; y = q - oy; break;
    case kRotateCCW: x = oy; y = p - ox; break;
    case kFlipV: y = q - oy; break;
    case kFlipH: x = p - ox; break;
    default: break;
    }
}

// (x, y) on the p x q rotation-0 picture turned to r; undoes unturn.
template <class T>
void turn(T& x, T& y, int64_t r, T p, T q)
{
    const T ox = x, oy = y;
    switch (r) {
    case kRotateCW: x = oy; y = p - ox; break;
    case kRotate180: x = p - ox; y = q - oy; break;
    case kRotateCCW: x = q - oy; y = ox; break;
    case kFlipV: y = q - oy; break;
    case kFlipH: x = p - ox; break;
    default: break;
    }
}

void turnPen(std::vector<MyVMPenPos>& points, int64_t r, int32_t p, int32_t q, bool back)
{
    for (MyVMPenPos& pt : points) {
        int64_t x = pt.x, y = pt.y;
        if (back)
            unturn<int64_t>(x, y, r, p, q);
        else
            turn<int64_t>(x, y, r, p, q);
        pt = MyVMPenPos{clamp32(double(x)), clamp32(double(y))};
    }
}

// The text box laid out again after its apex 1 moved: pushed back from the lower and left
// edges, and in fit also from the right and upper ones (wrapping or shrinking where it cannot
// fit).
void layoutText(MyVMObj& o, float sx, float sy, double w, double h, float f, int32_t W, int32_t H, int64_t S, Margins m)
{
    const float nw = sx * float(w), nh = sy * float(h);
    const float fNew = float(double(f) * double(std::max(sx, sy)));
    const double ax = o.pt_Apex1.x, ay = o.pt_Apex1.y;
    double x = ax - 10 < m.mx ? double(m.mx) + 12 : ax;
    double y = ay - 10 < m.my ? double(m.my) + 12 : ay;
    double bw = nw, bh = nh;
    if (S == 0) {
        const double right = double(m.mx) + W, top = double(m.my) + H;
        const int64_t n = std::isfinite(nw) ? int64_t(std::clamp(double(nw), -1e15, 1e15)) : 0;
        if (x + bw + 12 > right) {
            if (W <= 24) {
                // No room for the inner edges: the box takes the picture's width.
                x = m.mx;
                bw = std::max(0, W);
            } else if (bw > W - 24) {
                const int64_t lines = n / (W - 24) + (n % (W - 24) > 0 ? 1 : 0);
                bh *= double(lines);
                x = double(m.mx) + 12;
                bw = W - 24;
            } else {
                x = x - (std::trunc(x) + double(n) - right + 22);
            }
        }
        if (y + bh + 12 > top) {
            if (bh > H - 24) {
                y = double(m.my) - 12;
                bh = std::max(0, H - 48);
                bw = std::max(0.0, right - x - 24);
            } else {
                y = y - (std::trunc(y) + std::trunc(bh) - top + 14);
            }
        }
    }
    o.rect_textFieldObj = {{x, y}, {bw, bh}};
    o.fFont_PointSize = fNew;
    o.pt_Apex1 = {x, y};
    o.pt_Apex2 = {x, y + bh};
    o.pt_Apex3 = {x + bw, y + bh};
    o.pt_Apex4 = {x + bw, y};
    o.pt_Outer1 = {x - 10, y - 10};
    o.pt_Outer2 = {x - 10, y + bh + 10};
    o.pt_Outer3 = {x + bw + 10, y + bh + 10};
    o.pt_Outer4 = {x + bw + 10, y - 10};
    QPainterPath path;
    path.addRect(o.pt_Outer1.x, o.pt_Outer1.y, o.pt_Outer3.x - o.pt_Outer1.x, o.pt_Outer3.y - o.pt_Outer1.y);
    o.mutablePathRef_Draw = path;
    const QRectF box = path.boundingRect();
    o.rectBoundingBox = {{box.x(), box.y()}, {box.width(), box.height()}};
}

} // namespace

Margins previewMargins(int32_t cw, int32_t ch, int32_t w, int32_t h, int64_t s)
{
    // 64-bit differences: extreme sizes must not overflow.
    const int64_t dx = int64_t(cw) - w, dy = int64_t(ch) - h;
    if (s == 0)
        return {int32_t(dx / 2), int32_t(dy / 2)};
    return {w < cw ? int32_t(dx / 2) : 0, h < ch ? int32_t(dy / 2) : 0};
}

void updateMyVMObj_toRotate0(MyVMObj& o)
{
    const Kind kind = kindOf(o.nObjType);
    if (kind.group == Group::Unknown)
        return;
    const int32_t p = o.nWidth_PreviewDisp, q = o.nHeight_PreviewDisp;
    const Margins m = previewMargins(o.nWidth_ClipView, o.nHeight_ClipView, p, q, o.nPreviewStatus);
    const int64_t r = rotation(o.nRotateIndex);
    if (kind.group == Group::Apexes) {
        auto live = liveApexes(o);
        auto copy = copyApexes(o);
        for (int i = 0; i < kind.apexes; ++i) {
            CGPoint c{live[size_t(i)]->x - m.mx, live[size_t(i)]->y - m.my};
            unturn<double>(c.x, c.y, r, p, q);
            *copy[size_t(i)] = c;
        }
    } else {
        o.arrayPenObjs_PrevDisp.clear();
        o.arrayPenObjs_PrevDisp.reserve(o.arrayPenObjs.size());
        for (const MyVMPenPos& pt : o.arrayPenObjs)
            o.arrayPenObjs_PrevDisp.push_back({clamp32(double(pt.x) - m.mx), clamp32(double(pt.y) - m.my)});
        turnPen(o.arrayPenObjs_PrevDisp, r, p, q, true);
    }
    if (quarterTurn(r))
        std::swap(o.nWidth_PreviewDisp, o.nHeight_PreviewDisp);
}

void updateMyVMObj_Rotate0toTarget(MyVMObj& o, int32_t W, int32_t H, int64_t R, int32_t S, int32_t cw, int32_t ch)
{
    o.nRotateIndex = R;
    const Kind kind = kindOf(o.nObjType);
    if (kind.group == Group::Unknown)
        return;
    const int64_t r = rotation(R);

    // Turn.
    const int32_t p = o.nWidth_PreviewDisp, q = o.nHeight_PreviewDisp;
    auto copy = copyApexes(o);
    if (kind.group == Group::Apexes) {
        for (int i = 0; i < kind.apexes; ++i)
            turn<double>(copy[size_t(i)]->x, copy[size_t(i)]->y, r, p, q);
    } else {
        turnPen(o.arrayPenObjs_PrevDisp, r, p, q, false);
    }
    if (quarterTurn(r))
        std::swap(o.nWidth_PreviewDisp, o.nHeight_PreviewDisp);

    // Scale. A record without a picture size has nothing to scale from: it keeps its scale.
    const double w = o.rect_textFieldObj.size.width, h = o.rect_textFieldObj.size.height;
    const float f = o.fFont_PointSize;
    const int32_t p2 = o.nWidth_PreviewDisp, q2 = o.nHeight_PreviewDisp;
    const float sx = p2 != 0 ? float(W) / float(p2) : 1.f;
    const float sy = q2 != 0 ? float(H) / float(q2) : 1.f;
    if (kind.group == Group::Apexes) {
        for (int i = 0; i < kind.apexes; ++i)
            *copy[size_t(i)] = {copy[size_t(i)]->x * double(sx), copy[size_t(i)]->y * double(sy)};
    } else {
        for (MyVMPenPos& pt : o.arrayPenObjs_PrevDisp)
            pt = MyVMPenPos{clamp32(double(float(pt.x) * sx)), clamp32(double(float(pt.y) * sy))};
    }
    o.nWidth_PreviewDisp = W;
    o.nHeight_PreviewDisp = H;

    // Live points, with the target's margins.
    const Margins m = previewMargins(cw, ch, W, H, S);
    if (kind.group == Group::Apexes) {
        auto live = liveApexes(o);
        for (int i = 0; i < kind.apexes; ++i)
            *live[size_t(i)] = {copy[size_t(i)]->x + m.mx, copy[size_t(i)]->y + m.my};
        if (o.nObjType == MyVMObj::kObjTypeText)
            layoutText(o, sx, sy, w, h, f, W, H, S, m);
    } else {
        o.arrayPenObjs.resize(o.arrayPenObjs_PrevDisp.size());
        for (size_t i = 0; i < o.arrayPenObjs_PrevDisp.size(); ++i)
            o.arrayPenObjs[i] = MyVMPenPos{clamp32(double(o.arrayPenObjs_PrevDisp[i].x) + m.mx),
                                           clamp32(double(o.arrayPenObjs_PrevDisp[i].y) + m.my)};
    }
    o.nWidth_ClipView = cw;
    o.nHeight_ClipView = ch;
    o.nPreviewStatus = S;
}

} // namespace visualizer
