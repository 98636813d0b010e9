// The Whiteboard's document: pages held in memory, the objects drawn on them (pen strokes,
// shapes, text boxes and pictures) and the selection records of selected objects. Plain records:
// the Whiteboard's controller and views hold all behaviour. Geometry is in the canvas's points,
// origin at the lower left, y up.
//
// Pages and objects are shared: the page list holds its pages and `currentWBPage` the same
// object; a page holds its objects and `myWBObj` the same object while it is drawn. They are
// used on the main thread only.
#pragma once

#include "drawing/DrawRecord.h"
#include "platform/Geometry.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using MyWBPenPos = drawing::PenPos;

// The Whiteboard's object kinds (their own numbering, not the drawing core's).
enum MyWBObjType : int64_t {
    WBSmoothPen = 0,
    WBHighlighterPen = 1,
    WBDisappearInk = 2,
    // 3 is not assigned.
    WBRectLine = 4,
    WBRect = 5,
    WBRoundLine = 6,
    WBRound = 7,
    WBTriangleLine = 8,
    WBTriangle = 9,
    WBLine = 10,
    WBDottedLine = 11,
    WBSingleArrow = 12,
    WBDoubleArrow = 13,
    WBText = 14,
    WBImage = 15,
    WBNoKind = -1,
};

constexpr bool isWBPen(int64_t t) { return t >= WBSmoothPen && t <= WBDisappearInk; }
constexpr bool isWBShape(int64_t t) { return t >= WBRectLine && t <= WBDoubleArrow; }
constexpr bool isWBFourCorner(int64_t t) { return (t >= WBRectLine && t <= WBRound) || t == WBImage; }
constexpr bool isWBTriangle(int64_t t) { return t == WBTriangleLine || t == WBTriangle; }
constexpr bool isWBTwoPoint(int64_t t) { return t >= WBLine && t <= WBDoubleArrow; }

// The drawing core's kind for a Whiteboard kind; -1 for pictures and unassigned values.
constexpr int64_t drawingKindOf(int64_t wbType)
{
    if (wbType >= WBSmoothPen && wbType <= WBDisappearInk)
        return drawing::SmoothPen + wbType;
    if (isWBShape(wbType))
        return wbType - WBRectLine;
    if (wbType == WBText)
        return drawing::Text;
    return -1;
}

// One drawn object. The drawing core's record carries the colour, thickness, selection flag,
// press points, apexes, outer corners, pen points and the geometry of the last drawing; its
// own kind field is kept in the core's numbering by the renderer, while `nObjType` here holds
// the Whiteboard's kind.
class MyWBObj : public drawing::DrawRecord {
public:
    int64_t nObjType = 0; // a MyWBObjType; hides the core's kind on purpose

    // While the selection is moved: the press point minus each apex (outer corner for text).
    int32_t nOffset_Apex1_x = 0, nOffset_Apex1_y = 0, nOffset_Apex2_x = 0, nOffset_Apex2_y = 0;
    int32_t nOffset_Apex3_x = 0, nOffset_Apex3_y = 0, nOffset_Apex4_x = 0, nOffset_Apex4_y = 0;

    float fDisappearInk_AlphaValue = 0;
    float fDisappearInk_AlphaInterval = 0;

    // Text: the characters, font and colour the field shows (the field is `textFieldObj`).
    QString text;
    // The same characters with their own fonts, colours and attributes (the field's rich text);
    // empty for a field that was never typed into.
    QString richText;
    QFont font;
    drawing::RGBA textColor;

    // Pictures: the view's frame, the file, the picture as imported, its turn and the rotate
    // handle 5 points above the middle of its top edge. `nsImage_Rotated` is what the view shows.
    platform::CGRect rect_imageViewObj;
    std::string stringOfFile;
    QImage nsImage_File;
    QImage nsImage_Rotated;
    double fDegrees = 0;
    platform::CGPoint pt_ApexRotate;

    QPainterPath mutablePathRef_mouseMoveDetect4Eraser;
    bool isDrawBoundingBox_Eraser = false;

    // The record as the drawing core reads it, its kind set to the core's numbering.
    drawing::DrawRecord& coreRecord()
    {
        static_cast<drawing::DrawRecord&>(*this).nObjType = drawingKindOf(nObjType);
        return *this;
    }
};

enum WhiteboardMode : int64_t { WhiteboardPaint = 0, DesktopPaint = 1 };

class MyWBPageObjs {
public:
    bool isSaved = false;
    int64_t nWhiteboardBGColorIndex = 0;
    drawing::RGBA color_WhiteboardBGColor;
    int64_t nWhiteboardMode = WhiteboardPaint;
    double fWhiteboard_W = 0, fWhiteboard_H = 0;
    std::vector<std::shared_ptr<MyWBObj>> arrayWBObjs;
    std::vector<std::shared_ptr<MyWBObj>> arrayDisappearInkObjs;
    QImage nsImage_Thumb;
};

// The selection record of one selected object: its index in the shown page's object list,
// copies of its corners, the handle squares and the hit flags of the last hover.
class MyWBSelectObj {
public:
    int64_t indexOfWBObjs = 0;
    int64_t nObjType = 0;
    platform::CGPoint pt_Outer1, pt_Outer2, pt_Outer3, pt_Outer4;
    platform::CGRect rectObjOuter;
    platform::CGRect rectTextField;
    platform::CGPoint pt_Apex1, pt_Apex2, pt_Apex3, pt_Apex4;
    platform::CGRect rect_Apex1, rect_Apex2, rect_Apex3, rect_Apex4;
    platform::CGPoint pt_ApexRotate;
    platform::CGRect rect_ApexRotate;
    bool isPosIn_Obj = false;
    bool isPosIn_Apex1 = false, isPosIn_Apex2 = false, isPosIn_Apex3 = false, isPosIn_Apex4 = false;
    bool isPosIn_TextField = false;
    bool isPosIn_Rotate = false;
};
