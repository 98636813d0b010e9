// The annotation layer of a snapshot: the output list (copies of the window's annotation objects,
// taken on the main thread), the re-mapping of objects drawn under fit, the fitting of a text
// object's box, and the transparent picture of the list at one pixel per point: shapes and strokes
// drawn by the annotation output view, texts here.
#pragma once

#include "preview/Frame.h"

#include <cstdint>
#include <memory>
#include <vector>

class GlobalVar;
class MyVMObj;

namespace visualizer {

// Fills GlobalVar's arrayMyVMObjsOutput (emptied first) with copies of the objects; main thread.
// True when an object or stroke of the list was drawn under fit (it then needs the one-to-one
// geometry of the picture).
bool funcBuild_MyVMObjsOutput(GlobalVar& gv);
// Empties the output list (the end of a snapshot).
void funcClear_MyVMObjsOutput(GlobalVar& gv);

// Re-maps every item of the output list into the one-to-one frame of a w x h picture at
// rotation r, the preview's clip view being cw x ch; text boxes are fitted again. Each item is
// replaced by a re-mapped copy: the window's own objects keep the geometry they are shown in.
void remapOutputListToOneToOne(GlobalVar& gv, int w, int h, int64_t r, int cw, int ch);

// update_Snapshot_TextFrame: corners and handle points of a text object from its box.
void updateSnapshotTextFrame(MyVMObj& o);

// func_Generate_MyVMObjsOutput_toCIImage: a transparent w x h BGRA picture of the list: its
// shapes and strokes, and the texts in their colour and point size. Main thread (it draws
// with Qt). Null for an empty size.
preview::FramePtr generateAnnotationLayer(const std::vector<std::shared_ptr<MyVMObj>>& list, int w, int h);

} // namespace visualizer
