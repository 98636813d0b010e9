// The Visualizer's annotation records: an object over the live picture (a shape, a pen stroke
// or a text box) with the drawing core's fields, its disappearing-ink fade, and the preview
// geometry under which its points were taken (clip view, displayed picture, rotation,
// presentation) with their copies on the unrotated picture; and the work list of a move of the
// selection.
#pragma once

#include "drawing/DrawRecord.h"
#include "platform/Geometry.h"

#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <vector>

using MyVMPenPos = drawing::PenPos;
using drawing::MyObjType;

class MyVMObj : public drawing::AnnotationRecord {
public:
    static constexpr int64_t kObjTypeDisappearInk = drawing::DisappearInk;
    static constexpr int64_t kObjTypeText = drawing::Text;
    using Colour = drawing::RGBA;

    // The geometry the points are valid in: clip view and displayed picture sizes, rotation
    // index, presentation (0 fit, 1 one-to-one).
    int32_t nWidth_ClipView = 0, nHeight_ClipView = 0;
    int32_t nWidth_PreviewDisp = 0, nHeight_PreviewDisp = 0;
    int32_t nRotateIndex = 0;
    int32_t nPreviewStatus = 0;
    // The points on the displayed picture at rotation 0, without the clip view's margins.
    platform::CGPoint pt_Apex1_PrevDisp, pt_Apex2_PrevDisp, pt_Apex3_PrevDisp, pt_Apex4_PrevDisp;
    std::vector<MyVMPenPos> arrayPenObjs_PrevDisp;
};

// One selected object of a move step, by its index in the list it belongs to (-1 in the other).
struct MyVMObjSelectMove {
    int64_t indexOfMyVMObjIdx = -1;
    int64_t indexOfMyVMDisappearInkObjIdx = -1;
    std::shared_ptr<MyVMObj> obj_ori;
    std::shared_ptr<MyVMObj> obj_new;
};
