// The record of the Visualizer's mask and spotlight: its variant (a tool-choice code), the clip
// area it refers to, and one rectangle kept twice: in view coordinates (origin at the clip
// area's bottom left, y up), where the pointer is tested, and in layer coordinates (origin at
// the top left, y down), where it is drawn. The centre in view coordinates and the two half
// sizes are the free values; the edges and the layer values follow from them.
#pragma once

#include <cstdint>

#include "drawing/OverlayRecord.h"

class MyPaintObj : public drawing::OverlayRecord {
public:
    int64_t nObjType = 0; // an LSideSelectedCode of the mask or the spotlight
    int32_t nClipViewW = 0, nClipViewH = 0;

    void derive(int32_t H) { OverlayRecord::derive(float(H)); }
    void deriveLayer(int32_t H) { OverlayRecord::deriveLayer(float(H)); }
    // A new overlay of the given code in a W x H clip area.
    static MyPaintObj initial(int64_t code, int32_t W, int32_t H)
    {
        MyPaintObj o;
        o.nObjType = code;
        o.nClipViewW = W;
        o.nClipViewH = H;
        o.fMH_CX_oc = float(W) * 0.5f;
        o.fMH_CY_oc = float(H) * 0.5f;
        o.fMH_AL = o.fMH_AS = kInitialHalfSize;
        o.derive(H);
        return o;
    }
};
