// The record of the Visualizer's mask and spotlight: its variant (a tool-choice code), the clip
// area it refers to, and one rectangle kept twice: in view coordinates (origin at the clip
// area's bottom left, y up), where the pointer is tested, and in layer coordinates (origin at
// the top left, y down), where it is drawn. The centre in view coordinates and the two half
// sizes are the free values; the edges and the layer values follow from them.
#pragma once

#include <cstdint>

class MyPaintObj {
public:
    // A first overlay: a 300 by 300 point square (or circle) in the middle of the clip area.
    static constexpr float kInitialHalfSize = 150.0f;

    int64_t nObjType = 0; // an LSideSelectedCode of the mask or the spotlight
    int32_t nClipViewW = 0, nClipViewH = 0;
    float fMH_CX_oc = 0, fMH_CY_oc = 0; // centre, view coordinates
    float fMH_AL = 0, fMH_AS = 0; // half width, half height
    float fMH_minX_oc = 0, fMH_minY_oc = 0, fMH_maxX_oc = 0, fMH_maxY_oc = 0;
    float fMH_CX_cv = 0, fMH_CY_cv = 0;
    float fMH_minX_cv = 0, fMH_minY_cv = 0, fMH_maxX_cv = 0, fMH_maxY_cv = 0;

    // The edges in both systems and the layer centre, from the view centre, the half sizes and
    // the clip area height H (single precision throughout).
    void derive(int32_t H)
    {
        fMH_minX_oc = fMH_CX_oc - fMH_AL;
        fMH_minY_oc = fMH_CY_oc - fMH_AS;
        fMH_maxX_oc = fMH_CX_oc + fMH_AL;
        fMH_maxY_oc = fMH_CY_oc + fMH_AS;
        deriveLayer(H);
    }
    // Steps 2 and 3 of the derivation alone (the layer values from the centre as it is).
    void deriveLayer(int32_t H)
    {
        fMH_CX_cv = fMH_CX_oc;
        fMH_CY_cv = float(H) - fMH_CY_oc;
        fMH_minX_cv = fMH_CX_cv - fMH_AL;
        fMH_minY_cv = fMH_CY_cv - fMH_AS;
        fMH_maxX_cv = fMH_CX_cv + fMH_AL;
        fMH_maxY_cv = fMH_CY_cv + fMH_AS;
    }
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
