// The annotation object record as the windows and the snapshot read it: its kind, its
// selection, the disappearing-ink opacity and step, the text field of a text object, and the
// geometry the object was last mapped under (clip view, displayed picture, rotation,
// presentation) with its points.
#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>

#include "platform/Geometry.h"

#include <cstdint>
#include <vector>

// A point of a pen stroke mapped to an output picture.
struct MyVMPenPos {
    int32_t x = 0;
    int32_t y = 0;
};

class MyVMObj {
public:
    static constexpr int64_t kObjTypeDisappearInk = 12;
    static constexpr int64_t kObjTypeText = 13;

    int64_t nObjType = 0;
    bool isSelected = false;
    float fDisappearInk_AlphaValue = 0;    // current opacity
    float fDisappearInk_AlphaInterval = 0; // opacity lost at each ink tick
    QPointer<QObject> textFieldObj;        // the editable field of a text object

    // Drawing (0..1 components), and the geometry mapped to an output picture (snapshots).
    struct Colour {
        double red = 0, green = 0, blue = 0, alpha = 1;
    } objColor;
    int64_t nObjThickness = 1;
    std::vector<MyVMPenPos> arrayPenObjs;          // the stroke as drawn on screen
    std::vector<MyVMPenPos> arrayPenObjs_PrevDisp; // the same points in the output picture
    platform::CGPoint pt_Apex1_PrevDisp, pt_Apex2_PrevDisp, pt_Apex3_PrevDisp, pt_Apex4_PrevDisp;
    QPainterPath mutablePathRef_Draw; // the path the object was drawn with last
    platform::CGRect rectBoundingBox; // the bounding box of that path (text)
    platform::CGPoint pt_mouseDown;
    bool isDrawBoundingBox = false;
    // The geometry of the last mapping: clip view and displayed picture sizes, rotation index.
    int32_t nWidth_ClipView = 0, nHeight_ClipView = 0;
    int32_t nWidth_PreviewDisp = 0, nHeight_PreviewDisp = 0;
    int64_t nRotateIndex = 0;
    // What the snapshot reads and fits (points, origin bottom left).
    int64_t nPreviewStatus = 1;              // mapped last under 1 one-to-one, 0 fit
    platform::CGRect rect_textFieldObj;      // the text box
    float fFont_PointSize = 0;
    platform::CGPoint pt_Apex1, pt_Apex2, pt_Apex3, pt_Apex4; // corners
    platform::CGPoint pt_Outer1, pt_Outer2, pt_Outer3, pt_Outer4; // handle points
    platform::CGPoint pt_LeftTop;
};
