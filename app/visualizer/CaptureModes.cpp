#include "visualizer/CaptureModes.h"

namespace visualizer {

using C = Control;

Control CaptureModeSwitch::functionButton(CaptureFunction f)
{
    switch (f) {
    case kDocumentCrop: return C::Button_FuncExpand_DocumentCrop;
    case kStopMotion: return C::Button_FuncExpand_StopMotion;
    case kRecord: return C::Button_FuncExpand_Record;
    case kSnapshot: break;
    }
    return C::Button_FuncExpand_Snapshot;
}

static void call(const std::function<void()>& f)
{
    if (f)
        f();
}

void CaptureModeSwitch::select(CaptureFunction to)
{
    if (to == current_) {
        panel_.setButtonState(functionButton(to), kStateSelected);
        call(hooks_.hideExpandPanel);
        return;
    }
    const CaptureFunction from = current_;
    if (from == kSnapshot)
        call(hooks_.saveToolStates);
    if (from == kDocumentCrop) {
        tools_.enable_LSideBtn_forVMDocCrop();
        for (C c : {C::ScrollView_MyVMPaintObjs, C::ScrollView_MyVMDisappearInkObjs, C::ScrollView_MyVMSharedView})
            panel_.setHidden(c, false);
    }
    current_ = to;
    if (hooks_.functionChanged)
        hooks_.functionChanged(to);
    for (CaptureFunction f : {kDocumentCrop, kSnapshot, kStopMotion, kRecord})
        panel_.setButtonState(functionButton(f), f == to ? kStateSelected : kStateNormal);

    if (to == kDocumentCrop) {
        call(hooks_.hideStopMotionStrip);
        panel_.setHidden(C::ScrollView_StopMotionTransparentLayer, true);
    }
    update_BSide_Component(panel_, to, hooks_.manualCrop && hooks_.manualCrop());
    showPanels(to);

    switch (to) {
    case kDocumentCrop:
        call(hooks_.enterDocumentCrop);
        tools_.disable_LSideBtn_forVMDocCrop();
        for (C c : {C::ScrollView_MyVMPaintObjs, C::ScrollView_MyVMDisappearInkObjs, C::ScrollView_MyVMSharedView})
            panel_.setHidden(c, true);
        break;
    case kStopMotion: call(hooks_.enterStopMotion); break;
    case kRecord: call(hooks_.enterRecord); break;
    case kSnapshot: break;
    }
    call(hooks_.hideExpandPanel);
}

void CaptureModeSwitch::showPanels(CaptureFunction to)
{
    const bool stopMotion = to == kStopMotion, record = to == kRecord;
    panel_.setHidden(C::View_RecordingDuration, !record);
    if (!stopMotion) {
        panel_.setHidden(C::View_StopMotion_Counting, true);
        panel_.setHidden(C::Button_StopMotion_Exit, true);
    }
    if (stopMotion || record)
        tools_.restore_LSideBtn_Status();
    for (C c : {C::View_MyVMPaintObjs, C::View_MyVMDisappearInkObjs, C::View_MyVMSharedView})
        panel_.setHidden(c, stopMotion || record);
    tools_.enable_LSideBtn_out_Recording();
    if (record)
        tools_.disable_LSideBtn_in_Recording();

    // Left panel and its arrows.
    panel_.setHidden(C::View_LSide, stopMotion || record);
    panel_.setHidden(C::Button_LSide_ArrowLeft, stopMotion || record);
    panel_.setHidden(C::Button_LSide_ArrowRight, !record);

    // Right panel: Stop Motion hides it; the others keep it, arrows by its visibility.
    if (stopMotion) {
        panel_.setHidden(C::View_RSide, true);
        panel_.setHidden(C::Button_RSide_ArrowLeft, true);
        panel_.setHidden(C::Button_RSide_ArrowRight, true);
    } else {
        const bool visible = !panel_.isHidden(C::View_RSide);
        panel_.setHidden(C::Button_RSide_ArrowLeft, visible);
        panel_.setHidden(C::Button_RSide_ArrowRight, !visible);
    }

    if (to == kSnapshot || record) {
        call(hooks_.hideStopMotionStrip);
        panel_.setHidden(C::ScrollView_StopMotionTransparentLayer, true);
    }
    if (to != kDocumentCrop) {
        for (C c : {C::View_Doc_MultiPageScan_PositionDescription, C::View_Doc_MultiPageScan_Counting,
                    C::View_Doc_MultiPageScan, C::View_DocRSide_MultiPageScan})
            panel_.setHidden(c, true);
    }
}

} // namespace visualizer
