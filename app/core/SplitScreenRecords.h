// The Split Screen's drawing records: an annotation object over the panes (the drawing core's
// record and the size of the drawing layer its points were taken in), one point of a stroke, the
// work list entry of a move of the selection, and the record of the mask and the spotlight.
//
// Points are the drawing layer's: points over the panes' area, origin at its bottom left, y up;
// the layer covers the composed picture, one pixel per point.
#pragma once

#include "drawing/DrawRecord.h"
#include "drawing/OverlayRecord.h"

#include <cstdint>
#include <memory>

using MySSPenPos = drawing::PenPos;

class MySSObj : public drawing::AnnotationRecord {
public:
    // The drawing layer's size (whole points) that the points refer to; a resize scales from it.
    int32_t nWidth_CurrentView = 0;
    int32_t nHeight_CurrentView = 0;
};

// One selected object of a move step, by its index in the list it belongs to (-1 in the other).
struct MySSObjSelectMove {
    int64_t indexOfMySSObjIdx = -1;
    int64_t indexOfMySSDisappearInkObjIdx = -1;
    std::shared_ptr<MySSObj> obj_ori;
    std::shared_ptr<MySSObj> obj_new;
};

// The mask or the spotlight: the tool choice at creation and the overlay geometry.
class MySSPaintObj : public drawing::OverlayRecord {
public:
    int64_t nObjType = 0;
};
