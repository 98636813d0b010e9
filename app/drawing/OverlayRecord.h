// The geometry of a movable mask or spotlight: a rectangle kept twice, in view coordinates
// (origin bottom left, y up), where the pointer is tested and the adjust controls are placed,
// and in layer coordinates (origin top left, y down, one pixel per point), where it is drawn.
// The view centre and the two half sizes are the free values; the edges and the layer values
// follow from them. Single precision throughout, as the layers are drawn from it.
#pragma once

#include <cstdint>

namespace drawing {

struct OverlayRecord {
    // A first overlay: a 300 by 300 point square (or circle).
    static constexpr float kInitialHalfSize = 150.0f;
    // Dragging the scale handle never makes a half size smaller than this.
    static constexpr float kMinHalfSize = 25.0f;

    float fMH_CX_oc = 0, fMH_CY_oc = 0; // centre, view coordinates
    float fMH_AL = 0, fMH_AS = 0; // half width, half height
    float fMH_minX_oc = 0, fMH_minY_oc = 0, fMH_maxX_oc = 0, fMH_maxY_oc = 0;
    float fMH_CX_cv = 0, fMH_CY_cv = 0;
    float fMH_minX_cv = 0, fMH_minY_cv = 0, fMH_maxX_cv = 0, fMH_maxY_cv = 0;

    // The edges in both systems and the layer values, for a layer H high.
    void derive(float H)
    {
        fMH_minX_oc = fMH_CX_oc - fMH_AL;
        fMH_minY_oc = fMH_CY_oc - fMH_AS;
        fMH_maxX_oc = fMH_CX_oc + fMH_AL;
        fMH_maxY_oc = fMH_CY_oc + fMH_AS;
        deriveLayer(H);
    }
    // The layer values alone, from the centre as it is.
    void deriveLayer(float H)
    {
        fMH_CX_cv = fMH_CX_oc;
        fMH_CY_cv = H - fMH_CY_oc;
        fMH_minX_cv = fMH_CX_cv - fMH_AL;
        fMH_minY_cv = fMH_CY_cv - fMH_AS;
        fMH_maxX_cv = fMH_CX_cv + fMH_AL;
        fMH_maxY_cv = fMH_CY_cv + fMH_AS;
    }
    // Moves the centre so that the box lies in a W x H area: the left and bottom edges are
    // settled first, so a box larger than the area keeps its right or top side in.
    void pushInside(float W, float H)
    {
        if (fMH_AL > fMH_CX_oc)
            fMH_CX_oc = fMH_AL;
        if (fMH_AS > fMH_CY_oc)
            fMH_CY_oc = fMH_AS;
        if (fMH_CX_oc + fMH_AL > W)
            fMH_CX_oc = W - fMH_AL;
        if (fMH_CY_oc + fMH_AS > H)
            fMH_CY_oc = H - fMH_AS;
    }
    // The same after cutting a half size larger than half the area to half the area (whole
    // points), so that the box always fits.
    void fitInside(int32_t W, int32_t H)
    {
        if (2 * fMH_AL > float(W))
            fMH_AL = float(W / 2);
        if (2 * fMH_AS > float(H))
            fMH_AS = float(H / 2);
        pushInside(float(W), float(H));
    }
    // One step of the scale handle: right widens, down heightens, never below the minimum.
    void growBy(float dx, float dy)
    {
        fMH_AL += dx;
        fMH_AS -= dy;
        if (fMH_AL < kMinHalfSize)
            fMH_AL = kMinHalfSize;
        if (fMH_AS < kMinHalfSize)
            fMH_AS = kMinHalfSize;
    }
};

} // namespace drawing
