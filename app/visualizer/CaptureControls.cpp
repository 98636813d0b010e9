#include "visualizer/CaptureControls.h"

namespace visualizer {

const char* controlName(Control c)
{
    static constexpr std::array<const char*, size_t(Control::Count)> NAMES = {
        "Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode", "Button_Settings",
        "Button_DeviceConnect", "Button_DeviceDisconnect", "Button_Menu_Visualizer",
        "Button_PIP", "Button_Mask", "Button_Highlight", "Button_GridLines", "Button_Select", "Button_Move", "Button_Shape",
        "Button_Pen", "Button_Eraser", "Button_LineOption", "Button_ColorOption", "TextField_ColorOptionL1",
        "TextField_ColorOptionL2", "Button_Text", "Button_ClearAll",
        "View_LSide_MaskExpand", "View_LSide_HighlightExpand", "View_LSide_GridLinesExpand", "View_LSide_ShapeExpand",
        "View_LSide_PenExpand", "View_LSide_LineOptionExpand",
        "Button_Snapshot", "Button_Record", "Button_StopRecord", "Button_BSideExpand", "Button_FuncExpand_DocumentCrop",
        "Button_FuncExpand_Snapshot", "Button_FuncExpand_StopMotion", "Button_FuncExpand_Record", "Button_DocumentCrop_Capture",
        "Button_DocumentCrop_ManualCrop", "ScrollView_MyVMDocCrop", "Button_StopMotion_Capture", "Button_StopMotion_Export",
        "View_RecordingDuration", "View_StopMotion_Counting", "Button_StopMotion_Exit", "View_StopMotion_ExportDialog",
        "ScrollView_StopMotionTransparentLayer", "View_StopMotionThumb", "View_BSide_Expand",
        "View_MyVMPaintObjs", "View_MyVMDisappearInkObjs", "View_MyVMSharedView",
        "ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs", "ScrollView_MyVMSharedView",
        "View_Doc_MultiPageScan", "View_Doc_MultiPageScan_PositionDescription", "View_Doc_MultiPageScan_Counting",
        "View_DocRSide_MultiPageScan", "Button_DocMultiPageScanMode",
        "View_LSide", "Button_LSide_ArrowLeft", "Button_LSide_ArrowRight", "View_RSide", "Button_RSide_ArrowLeft",
        "Button_RSide_ArrowRight", "ImageView_VisualizerPIP", "Button_ChangeDevicePIP",
    };
    static_assert(NAMES.size() == size_t(Control::Count));
    return c < Control::Count ? NAMES[size_t(c)] : "?";
}

using C = Control;

const std::vector<Control>& SnapshotInterfaceState::controls()
{
    static const std::vector<Control> LIST = {
        C::Button_VisualizerMode, C::Button_SplitScreenMode, C::Button_WhiteboardMode, C::Button_Settings,
        C::Button_DeviceConnect, C::Button_DeviceDisconnect, C::Button_PIP, C::Button_Mask, C::Button_Highlight,
        C::Button_GridLines, C::Button_Select, C::Button_Move, C::Button_Shape, C::Button_Pen, C::Button_Eraser,
        C::Button_LineOption, C::Button_ColorOption, C::Button_Text, C::Button_ClearAll, C::Button_Snapshot,
        C::Button_Record, C::Button_StopRecord, C::Button_Menu_Visualizer,
    };
    return LIST;
}

// The flags the snapshot shares with the recording save and the camera-waiting indicator.
static bool sharedFlag(Control c)
{
    return c >= C::Button_PIP && c <= C::Button_ClearAll;
}

void SnapshotInterfaceState::disableComponentWhenSnapshotStart(ControlPanel& panel, SavedStates& shared)
{
    for (Control c : controls())
        (sharedFlag(c) ? shared : own_)[c] = panel.isEnabled(c);
    for (Control c : controls()) {
        panel.setEnabled(c, false);
        if (c == C::Button_ColorOption) {
            panel.setHidden(C::TextField_ColorOptionL1, true);
            panel.setHidden(C::TextField_ColorOptionL2, true);
        }
    }
}

void SnapshotInterfaceState::enableComponentWhenSnapshotFinish(ControlPanel& panel, const SavedStates& shared)
{
    for (Control c : controls()) {
        const SavedStates& from = sharedFlag(c) ? shared : own_;
        auto it = from.find(c);
        panel.setEnabled(c, it != from.end() && it->second);
        if (c == C::Button_ColorOption) {
            panel.setHidden(C::TextField_ColorOptionL1, false);
            panel.setHidden(C::TextField_ColorOptionL2, false);
        }
    }
}

const std::vector<Control>& ToolPanelStates::recordingControls()
{
    static const std::vector<Control> LIST = {C::Button_Mask, C::Button_Highlight, C::Button_GridLines, C::Button_Select,
                                              C::Button_Move, C::Button_Shape, C::Button_Pen, C::Button_Eraser,
                                              C::Button_LineOption, C::Button_ColorOption, C::Button_Text, C::Button_ClearAll};
    return LIST;
}

static void run(const std::function<void()>& f)
{
    if (f)
        f();
}

void ToolPanelStates::reenableOtherTools(bool mask)
{
    for (Control c : {C::Button_GridLines, C::Button_Select, C::Button_Move, C::Button_Shape, C::Button_Pen,
                      C::Button_Eraser, C::Button_LineOption})
        panel_.setEnabled(c, true);
    panel_.setHidden(C::TextField_ColorOptionL1, false);
    panel_.setHidden(C::TextField_ColorOptionL2, false);
    for (Control c : {C::Button_ColorOption, C::Button_Text, C::Button_ClearAll})
        panel_.setEnabled(c, true);
    panel_.setEnabled(mask ? C::Button_Highlight : C::Button_Mask, true);
}

void ToolPanelStates::runHook(const std::function<void()>& hook)
{
    // The annotation layer reads the tool states where they live: written back first.
    if (hooks_.storeSelection)
        hooks_.storeSelection(tools_);
    run(hook);
}

void ToolPanelStates::restore_LSideBtn_Status()
{
    if (hooks_.loadSelection)
        hooks_.loadSelection(tools_);
    auto clear = [&](bool& flag, Control button) {
        flag = false;
        panel_.setButtonState(button, kStateNormal);
    };
    panel_.setHidden(C::View_LSide_MaskExpand, true);
    if (tools_.mask) {
        clear(tools_.mask, C::Button_Mask);
        reenableOtherTools(true);
        runHook(hooks_.updateMaskDisplay);
    }
    panel_.setHidden(C::View_LSide_HighlightExpand, true);
    if (tools_.highlight) {
        clear(tools_.highlight, C::Button_Highlight);
        reenableOtherTools(false);
        runHook(hooks_.updateHighlightDisplay);
    }
    panel_.setHidden(C::View_LSide_GridLinesExpand, true);
    if (tools_.gridLines) {
        clear(tools_.gridLines, C::Button_GridLines); // the grid-line choice stays
        runHook(hooks_.updateGridLinesDisplay);
    }
    if (tools_.select) {
        clear(tools_.select, C::Button_Select);
        runHook(hooks_.deselectShapeObjects);
    }
    if (tools_.move) {
        clear(tools_.move, C::Button_Move);
        runHook(hooks_.setArrowCursor);
    }
    panel_.setHidden(C::View_LSide_ShapeExpand, true);
    if (tools_.shape)
        clear(tools_.shape, C::Button_Shape);
    panel_.setHidden(C::View_LSide_PenExpand, true);
    if (tools_.pen)
        clear(tools_.pen, C::Button_Pen);
    if (tools_.eraser)
        clear(tools_.eraser, C::Button_Eraser);
    panel_.setHidden(C::View_LSide_LineOptionExpand, true);
    if (tools_.lineOption)
        clear(tools_.lineOption, C::Button_LineOption);
    if (tools_.text) {
        runHook(hooks_.closeTextPanels);
        clear(tools_.text, C::Button_Text);
    }
    tools_.mouseDownShape = tools_.mouseDownPen = false;
    if (hooks_.storeSelection)
        hooks_.storeSelection(tools_);
}

void ToolPanelStates::disable_LSideBtn_in_Recording()
{
    for (Control c : recordingControls())
        recordingSave_[c] = panel_.isEnabled(c);
    for (Control c : recordingControls())
        panel_.setEnabled(c, false);
    panel_.setHidden(C::TextField_ColorOptionL1, true);
    panel_.setHidden(C::TextField_ColorOptionL2, true);
}

void ToolPanelStates::enable_LSideBtn_out_Recording()
{
    for (Control c : recordingControls()) {
        auto it = recordingSave_.find(c);
        panel_.setEnabled(c, it != recordingSave_.end() && it->second);
    }
    panel_.setHidden(C::TextField_ColorOptionL1, false);
    panel_.setHidden(C::TextField_ColorOptionL2, false);
}

void ToolPanelStates::stopPip()
{
    if (panel_.buttonState(C::Button_PIP) == kStateSelected) {
        panel_.setHidden(C::ImageView_VisualizerPIP, true);
        panel_.setHidden(C::Button_ChangeDevicePIP, true);
        panel_.setButtonState(C::Button_PIP, kStateNormal);
        runHook(hooks_.stopPipCamera); // queued on the PIP session's own queue by the window
    }
}

void ToolPanelStates::disable_LSideBtn_forVMDocCrop()
{
    auto clear = [&](bool& flag, Control button) {
        flag = false;
        panel_.setButtonState(button, kStateNormal);
    };
    auto save = [&](Control c) { docCropSave_[c] = panel_.isEnabled(c); };
    if (hooks_.loadSelection)
        hooks_.loadSelection(tools_);
    stopPip();
    save(C::Button_PIP);
    panel_.setHidden(C::View_LSide_MaskExpand, true);
    if (tools_.mask) {
        clear(tools_.mask, C::Button_Mask);
        reenableOtherTools(true);
        runHook(hooks_.updateMaskDisplay);
    }
    save(C::Button_Mask);
    panel_.setHidden(C::View_LSide_HighlightExpand, true);
    if (tools_.highlight) {
        clear(tools_.highlight, C::Button_Highlight);
        reenableOtherTools(false);
        runHook(hooks_.updateHighlightDisplay);
    }
    save(C::Button_Highlight);
    panel_.setHidden(C::View_LSide_GridLinesExpand, true);
    if (tools_.gridLines) {
        clear(tools_.gridLines, C::Button_GridLines);
        if (tools_.gridLinesChoice != LSide_GridLines_None) {
            tools_.gridLinesChoice = LSide_GridLines_None;
            runHook(hooks_.updateGridLinesDisplay);
        }
    }
    save(C::Button_GridLines);
    if (tools_.select) {
        clear(tools_.select, C::Button_Select);
        runHook(hooks_.deselectShapeObjects);
    }
    save(C::Button_Select);
    panel_.setHidden(C::View_LSide_ShapeExpand, true);
    if (tools_.shape)
        clear(tools_.shape, C::Button_Shape);
    tools_.mouseDownShape = false;
    tools_.drawingObject = false;
    save(C::Button_Shape);
    panel_.setHidden(C::View_LSide_PenExpand, true);
    if (tools_.pen)
        clear(tools_.pen, C::Button_Pen);
    tools_.mouseDownPen = false;
    tools_.drawingObject = false;
    save(C::Button_Pen);
    if (tools_.eraser) {
        clear(tools_.eraser, C::Button_Eraser);
        runHook(hooks_.clearEraserBoundingBoxes);
    }
    save(C::Button_Eraser);
    panel_.setHidden(C::View_LSide_LineOptionExpand, true);
    if (tools_.lineOption)
        clear(tools_.lineOption, C::Button_LineOption);
    save(C::Button_LineOption);
    if (tools_.text) {
        runHook(hooks_.closeTextPanels);
        clear(tools_.text, C::Button_Text);
    }
    if (hooks_.storeSelection)
        hooks_.storeSelection(tools_);
    save(C::Button_ColorOption);
    save(C::Button_Text);
    save(C::Button_ClearAll);
    for (Control c : {C::Button_PIP, C::Button_Mask, C::Button_Highlight, C::Button_GridLines, C::Button_Select,
                      C::Button_Shape, C::Button_Pen, C::Button_Eraser, C::Button_LineOption, C::Button_ColorOption})
        panel_.setEnabled(c, false);
    panel_.setHidden(C::TextField_ColorOptionL1, true);
    panel_.setHidden(C::TextField_ColorOptionL2, true);
    panel_.setEnabled(C::Button_Text, false);
    panel_.setEnabled(C::Button_ClearAll, false);
}

void ToolPanelStates::enable_LSideBtn_forVMDocCrop()
{
    auto restore = [&](Control c) {
        auto it = docCropSave_.find(c);
        panel_.setEnabled(c, it != docCropSave_.end() && it->second);
    };
    for (Control c : {C::Button_PIP, C::Button_Mask, C::Button_Highlight, C::Button_GridLines, C::Button_Select,
                      C::Button_Shape, C::Button_Pen, C::Button_Eraser, C::Button_LineOption, C::Button_ColorOption})
        restore(c);
    const bool colour = panel_.isEnabled(C::Button_ColorOption);
    panel_.setHidden(C::TextField_ColorOptionL1, !colour);
    panel_.setHidden(C::TextField_ColorOptionL2, !colour);
    restore(C::Button_Text);
    restore(C::Button_ClearAll);
}

void update_BSide_Component(ControlPanel& panel, CaptureFunction f, bool manualCrop)
{
    panel.setHidden(C::Button_DocumentCrop_Capture, f != kDocumentCrop);
    panel.setHidden(C::Button_DocumentCrop_ManualCrop, f != kDocumentCrop);
    if (f == kDocumentCrop)
        panel.setButtonState(C::Button_DocumentCrop_ManualCrop, manualCrop ? kStateSelected : kStateNormal);
    panel.setHidden(C::ScrollView_MyVMDocCrop, f != kDocumentCrop);
    panel.setHidden(C::Button_Snapshot, f != kSnapshot);
    panel.setHidden(C::Button_StopMotion_Capture, f != kStopMotion);
    panel.setHidden(C::Button_StopMotion_Export, f != kStopMotion);
    panel.setHidden(C::Button_Record, f != kRecord);
    panel.setHidden(C::Button_StopRecord, true);
}

const std::vector<Control>& ExportButtonStates::controls()
{
    static const std::vector<Control> LIST = {C::Button_VisualizerMode, C::Button_SplitScreenMode, C::Button_WhiteboardMode,
                                              C::Button_Settings, C::Button_Menu_Visualizer, C::Button_StopMotion_Capture,
                                              C::Button_StopMotion_Export, C::Button_BSideExpand};
    return LIST;
}

void ExportButtonStates::disableComponent_StopMotion_ExportProcessing(ControlPanel& panel)
{
    for (Control c : controls())
        saved_[c] = panel.isEnabled(c);
    for (Control c : controls())
        panel.setEnabled(c, false);
}

void ExportButtonStates::enableComponent_StopMotion_ExportProcessing(ControlPanel& panel) const
{
    for (Control c : controls()) {
        auto it = saved_.find(c);
        panel.setEnabled(c, it != saved_.end() && it->second);
    }
}

std::optional<StopMotionFormatChoice> chooseStopMotionFormat(const std::vector<FormatSize>& formats, int framesW, int framesH)
{
    if (formats.empty())
        return std::nullopt;
    const bool frames = framesW > 0 && framesH > 0;
    size_t candidate = 0;
    int candidateWidth = -1;
    for (size_t i = 0; i < formats.size(); ++i) {
        if (frames && formats[i].width == framesW && formats[i].height == framesH)
            return StopMotionFormatChoice{i, true};
        if (formats[i].width <= 1920 && formats[i].width > candidateWidth) {
            candidate = i;
            candidateWidth = formats[i].width;
        }
    }
    return StopMotionFormatChoice{candidate, false};
}

std::optional<size_t> chooseRecordFormat(const std::vector<FormatSize>& formats, size_t current)
{
    if (current < formats.size() && formats[current].under4K)
        return std::nullopt;
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].width == 3840 && formats[i].height == 2160)
            return i;
    return std::nullopt;
}

CaptureChoice stopMotionCaptureChoice(size_t frames, std::optional<size_t> firstSelected)
{
    if (frames == 0 || (firstSelected && *firstSelected == frames - 1))
        return CaptureChoice::Insert;
    return CaptureChoice::Ask;
}

std::array<std::pair<double, double>, 4> manualCropSeed(int pictureW, int pictureH, int renderX, int renderY)
{
    const double cx = pictureW / 2 + renderX, cy = pictureH / 2 + renderY;
    return {{{cx - 50, cy - 50}, {cx + 50, cy - 50}, {cx + 50, cy + 50}, {cx - 50, cy + 50}}};
}

} // namespace visualizer
