// Moving one annotation object from the preview geometry it was drawn under to another one, in
// two steps: back to the unrotated picture without the clip view's blank margins, then to the
// target rotation, picture size and presentation. The snapshot uses it to bring objects drawn
// while the preview was fitted to the window into the one-to-one frame of the picture; the
// annotation layer's display re-map runs the same two steps.
//
// Coordinates are points, origin bottom left. Rotation index: 0 none, 1 a quarter turn
// clockwise, 2 a half turn, 3 a quarter turn anticlockwise, 4 flipped, 5 mirrored; any other
// value is taken as 0. Presentation: 0 fit, 1 one-to-one.
#pragma once

#include <cstdint>

class MyVMObj;

namespace visualizer {

// Blank margins between a clip view of cw x ch and a displayed picture of w x h under the
// presentation s: halved differences, truncated toward zero; outside fit only where the
// picture is smaller than the clip view.
struct Margins {
    int32_t mx = 0, my = 0;
};
Margins previewMargins(int32_t cw, int32_t ch, int32_t w, int32_t h, int64_t s);

// Writes the rotation-0 copies (the PrevDisp points) from the live points and the stored
// geometry; exchanges the stored picture width and height for quarter turns. The live points
// stay. Must be followed by updateMyVMObj_Rotate0toTarget on the same object.
void updateMyVMObj_toRotate0(MyVMObj& o);

// Maps the rotation-0 copies to rotation R, scales them to a W x H picture, adds the margins of
// the clip view cw x ch under presentation S and writes the live points; a text object gets its
// box, font size, handle points, path and bounding box laid out again. Records the target
// geometry in the object.
void updateMyVMObj_Rotate0toTarget(MyVMObj& o, int32_t W, int32_t H, int64_t R, int32_t S, int32_t cw, int32_t ch);

} // namespace visualizer
