// The drawing object record that the three modes share: its kind, colour, thickness and
// selection, the key points of its kind (apexes, a text box's outer points, a pen stroke's
// points), the geometry its last drawing left (path, bounding box and its corners) and, for a
// text object, its text field. The Visualizer's, Split Screen's and Whiteboard's records add
// their own fields to it.
//
// Geometry is in points with the origin at the bottom left (y up); Qt draws it through one flip
// (Renderer.h).
#pragma once

#include "platform/Geometry.h"

#include <QObject>
#include <QPainterPath>
#include <QPointer>

#include <array>
#include <cstdint>
#include <vector>

namespace drawing {

// The object kinds: shapes 0 to 9 in the order of the shape buttons, three pens, text.
enum MyObjType : int64_t {
    SquareLine = 0,
    Square = 1,
    RoundLine = 2,
    Round = 3,
    TriangleLine = 4,
    Triangle = 5,
    Line = 6,
    DottedLine = 7,
    SingleArrow = 8,
    DoubleArrow = 9,
    SmoothPen = 10,
    HighlighterPen = 11,
    DisappearInk = 12,
    Text = 13,
};

constexpr bool isShape(int64_t type) { return type >= SquareLine && type <= DoubleArrow; }
constexpr bool isPen(int64_t type) { return type >= SmoothPen && type <= DisappearInk; }
constexpr bool isFilled(int64_t type) { return type == Square || type == Round || type == Triangle; }
// Defining points of a kind: four corners for rectangles, ellipses and text, three for
// triangles, two ends for lines and arrows, none for pens (their bounding box stands in).
constexpr int apexCount(int64_t type)
{
    if ((type >= SquareLine && type <= Round) || type == Text)
        return 4;
    if (type == TriangleLine || type == Triangle)
        return 3;
    if (type >= Line && type <= DoubleArrow)
        return 2;
    return 0;
}
// Handles shown on a selected object: the shapes' apexes; pens and text have none.
constexpr int handleCount(int64_t type) { return isShape(type) ? apexCount(type) : 0; }

// A text object's frame lies this far outside its text box.
constexpr double kTextOuterMargin = 10;

struct RGBA {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const RGBA&) const = default;
};

// A point of a pen stroke, in whole points.
struct PenPos {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PenPos&) const = default;
};

struct DrawRecord {
    int64_t nObjType = SquareLine; // a MyObjType
    RGBA objColor;
    int64_t nObjThickness = 0; // line width in points
    bool isObjSelected = false;
    // Hover results over a selected object: on its body, on the handle of apex 1 to 4.
    bool isPosIn_Obj = false;
    bool isPosIn_Apex1 = false, isPosIn_Apex2 = false, isPosIn_Apex3 = false, isPosIn_Apex4 = false;
    platform::CGPoint pt_mouseDown; // the press that began the object
    platform::CGPoint pt_mouseUp; // the latest pointer point of the drag that shapes it
    platform::CGPoint pt_Apex1, pt_Apex2, pt_Apex3, pt_Apex4;
    platform::CGPoint pt_Outer1, pt_Outer2, pt_Outer3, pt_Outer4; // text: the frame outside the box
    std::vector<PenPos> arrayPenObjs; // pens: the stroke in drawing order

    // Text objects: the editable field, its frame and its font's point size.
    QPointer<QObject> textFieldObj;
    platform::CGRect rect_textFieldObj;
    double fFont_PointSize = 0;

    // What the last drawing left: the drawn path, the tight box around it (curve control points
    // left out), a rectangle path around that box (the frame and the eraser's hit test) and the
    // box's corners BB1 (x, y), BB2 (x, y + h), BB3 (x + w, y + h), BB4 (x + w, y).
    QPainterPath mutablePathRef_Draw;
    platform::CGRect rectBoundingBox;
    QPainterPath mutablePathRef_BoundingBox;
    bool isDrawBoundingBox = false; // the frame is drawn although the object is not selected
    platform::CGPoint pt_BB1, pt_BB2, pt_BB3, pt_BB4;

    std::array<platform::CGPoint*, 4> apexes() { return {&pt_Apex1, &pt_Apex2, &pt_Apex3, &pt_Apex4}; }
    std::array<const platform::CGPoint*, 4> apexes() const { return {&pt_Apex1, &pt_Apex2, &pt_Apex3, &pt_Apex4}; }
    std::array<bool*, 4> apexHits() { return {&isPosIn_Apex1, &isPosIn_Apex2, &isPosIn_Apex3, &isPosIn_Apex4}; }

    // The renderer's note of the inputs the derived geometry above was built from, so that an
    // unchanged object is not built again (Renderer.h).
    uint64_t geometryStamp = 0;
};

// The annotation record of the Visualizer and the Split Screen: the shared core with the move
// offsets, the disappearing-ink fade, a text object's press point and the eraser's further path.
struct AnnotationRecord : DrawRecord {
    // Offsets from apex N to a press point; kept, never set.
    int32_t nOffset_Apex1_x = 0, nOffset_Apex1_y = 0, nOffset_Apex2_x = 0, nOffset_Apex2_y = 0;
    int32_t nOffset_Apex3_x = 0, nOffset_Apex3_y = 0, nOffset_Apex4_x = 0, nOffset_Apex4_y = 0;

    float fDisappearInk_AlphaValue = 0; // current opacity
    float fDisappearInk_AlphaInterval = 0; // opacity lost at each ink tick

    platform::CGPoint pt_LeftTop; // text: the press that created it
    QPainterPath mutablePathRef_mouseMoveDetect4Eraser; // a further eraser path; left empty
};

// The text geometry rule: apexes at the corners of the box (x, y, w, h) and outer points
// kTextOuterMargin outside them.
void setTextCorners(DrawRecord& o, const platform::CGRect& box);

} // namespace drawing
