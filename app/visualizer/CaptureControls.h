// The window's controls as the capture parts see them, and the rules that save, disable and
// restore them around a snapshot, a recording, document crop and a stop-motion export, and that
// lay out the bottom capture panel for each capture function. The window implements
// ControlPanel over its real widgets; the rules here have no widget in them.
#pragma once

#include "core/StateCodes.h"
#include "core/ToolCodes.h"
#include "settings/AnswerButtonState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace visualizer {

enum class Control {
    // Upper and bottom buttons.
    Button_VisualizerMode, Button_SplitScreenMode, Button_WhiteboardMode, Button_Settings,
    Button_DeviceConnect, Button_DeviceDisconnect, Button_Menu_Visualizer,
    // Left tool panel.
    Button_PIP, Button_Mask, Button_Highlight, Button_GridLines, Button_Select, Button_Move, Button_Shape, Button_Pen,
    Button_Eraser, Button_LineOption, Button_ColorOption, TextField_ColorOptionL1, TextField_ColorOptionL2, Button_Text,
    Button_ClearAll,
    // Tool sub-panels.
    View_LSide_MaskExpand, View_LSide_HighlightExpand, View_LSide_GridLinesExpand, View_LSide_ShapeExpand,
    View_LSide_PenExpand, View_LSide_LineOptionExpand,
    // Bottom capture panel.
    Button_Snapshot, Button_Record, Button_StopRecord, Button_BSideExpand, Button_FuncExpand_DocumentCrop,
    Button_FuncExpand_Snapshot, Button_FuncExpand_StopMotion, Button_FuncExpand_Record, Button_DocumentCrop_Capture,
    Button_DocumentCrop_ManualCrop, ScrollView_MyVMDocCrop, Button_StopMotion_Capture, Button_StopMotion_Export,
    View_RecordingDuration, View_StopMotion_Counting, Button_StopMotion_Exit, View_StopMotion_ExportDialog,
    ScrollView_StopMotionTransparentLayer, View_StopMotionThumb, View_BSide_Expand,
    View_MyVMPaintObjs, View_MyVMDisappearInkObjs, View_MyVMSharedView,
    ScrollView_MyVMPaintObjs, ScrollView_MyVMDisappearInkObjs, ScrollView_MyVMSharedView,
    View_Doc_MultiPageScan, View_Doc_MultiPageScan_PositionDescription, View_Doc_MultiPageScan_Counting,
    View_DocRSide_MultiPageScan, Button_DocMultiPageScanMode,
    View_LSide, Button_LSide_ArrowLeft, Button_LSide_ArrowRight, View_RSide, Button_RSide_ArrowLeft, Button_RSide_ArrowRight,
    ImageView_VisualizerPIP, Button_ChangeDevicePIP,
    Count
};
const char* controlName(Control c);

// Button states of the interface's button class, as the panel reads and sets them.
enum ButtonState : int64_t {
    kStateNormal = AnswerButtonStateNormal,
    kStateHover = AnswerButtonStateHover,
    kStateHighlight = AnswerButtonStateHighlight,
    kStateSelected = AnswerButtonStateSelected,
};

class ControlPanel {
public:
    virtual ~ControlPanel() = default;
    virtual bool isEnabled(Control c) const = 0;
    virtual void setEnabled(Control c, bool enabled) = 0;
    virtual bool isHidden(Control c) const = 0;
    virtual void setHidden(Control c, bool hidden) = 0;
    virtual int64_t buttonState(Control c) const = 0;
    virtual void setButtonState(Control c, int64_t state) = 0;
};

// Saved enabled states, one flag per control.
using SavedStates = std::map<Control, bool>;

// The snapshot's save, disable and restore of twenty-three controls; the two colour labels are
// hidden meanwhile and shown at the end.
class SnapshotInterfaceState {
public:
    static const std::vector<Control>& controls();
    void disableComponentWhenSnapshotStart(ControlPanel& panel, SavedStates& shared);
    void enableComponentWhenSnapshotFinish(ControlPanel& panel, const SavedStates& shared);

private:
    SavedStates own_; // the upper, bottom and menu flags belong to the snapshot alone
};

// Tool selection state shared with the annotation layer.
struct ToolSelection {
    bool mask = false, highlight = false, gridLines = false, select = false, move = false, shape = false, pen = false,
         eraser = false, lineOption = false, text = false;
    int64_t gridLinesChoice = LSide_GridLines_None; // an LSideSelectedCode of the grid-lines tool
    bool mouseDownShape = false, mouseDownPen = false;
    bool drawingObject = false; // an annotation object is being drawn
};

// What the tool rules ask of the annotation layer and the picture-in-picture camera.
struct ToolHooks {
    std::function<void()> updateMaskDisplay, updateHighlightDisplay, updateGridLinesDisplay, deselectShapeObjects,
        setArrowCursor, clearEraserBoundingBoxes, stopPipCamera, closeTextPanels;
    // Where the tool states live: read before the rules run, written back after.
    std::function<void(ToolSelection&)> loadSelection, storeSelection;
};

// The left tool panel's rules around capture modes.
class ToolPanelStates {
public:
    ToolPanelStates(ControlPanel& panel, ToolSelection& tools, ToolHooks hooks, SavedStates& shared)
        : panel_(panel), tools_(tools), hooks_(std::move(hooks)), recordingSave_(shared)
    {
    }
    static const std::vector<Control>& recordingControls(); // the twelve, Mask … ClearAll
    void setHooks(ToolHooks hooks) { hooks_ = std::move(hooks); }

    void restore_LSideBtn_Status();       // turns every active tool off
    void disable_LSideBtn_in_Recording(); // recording save, then disable
    void enable_LSideBtn_out_Recording(); // recording restore
    void disable_LSideBtn_forVMDocCrop();
    void enable_LSideBtn_forVMDocCrop();

private:
    void reenableOtherTools(bool mask);
    void stopPip();
    void runHook(const std::function<void()>& hook);

    ControlPanel& panel_;
    ToolSelection& tools_;
    ToolHooks hooks_;
    SavedStates& recordingSave_; // shared with the snapshot and the camera-waiting indicator
    SavedStates docCropSave_;
};

// The bottom panel's functions (core/StateCodes.h, as GlobalVar keeps them).
using ::CaptureFunction;
using ::kDocumentCrop;
using ::kRecord;
using ::kSnapshot;
using ::kStopMotion;

// Shows the buttons of the function and hides the others; the Stop button stays hidden
// (the recording shows it).
void update_BSide_Component(ControlPanel& panel, CaptureFunction function, bool manualCrop);

// The stop-motion export's save and restore of eight buttons.
class ExportButtonStates {
public:
    static const std::vector<Control>& controls();
    void disableComponent_StopMotion_ExportProcessing(ControlPanel& panel);
    void enableComponent_StopMotion_ExportProcessing(ControlPanel& panel) const;

private:
    SavedStates saved_;
};

// Camera formats as the capture panel chooses among them.
struct FormatSize {
    int width = 0, height = 0;
    bool under4K = true; // USB formats: marked as at most 4K
};

struct StopMotionFormatChoice {
    size_t index = 0;
    bool matchedFrames = false; // false with frames on disk: they must be moved aside
};
// The format of exactly the frames' size, else the first of the greatest width not above 1920
// (index 0 when none qualifies). Nothing for an empty list.
std::optional<StopMotionFormatChoice> chooseStopMotionFormat(const std::vector<FormatSize>& formats, int framesW, int framesH);
// Record with a USB format above 4K: the first 3840 x 2160 format, or nothing (keep the format).
std::optional<size_t> chooseRecordFormat(const std::vector<FormatSize>& formats, size_t current);

// The stop-motion capture's question: insert without asking for an empty strip or when the last
// frame is selected.
enum class CaptureChoice { Insert, Ask };
CaptureChoice stopMotionCaptureChoice(size_t frames, std::optional<size_t> firstSelected);

// Manual crop seed without a detected rectangle: a 100 x 100 square around the centre of the
// displayed picture; corners bottom-left, bottom-right, top-right, top-left.
std::array<std::pair<double, double>, 4> manualCropSeed(int pictureW, int pictureH, int renderX, int renderY);

} // namespace visualizer
