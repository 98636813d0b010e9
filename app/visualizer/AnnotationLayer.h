// The Visualizer's annotation layer: the pointer handlers (press, hover, drag, release) and the
// state they hand each other, selection and the moving and scaling of selected objects, text
// objects, the tool buttons of the left panel with their exclusion rule, the annotation colour,
// the mask, spotlight and grid overlays, and the re-mapping of every object when the preview
// changes. Objects live in GlobalVar's lists; the window is reached through its outlets
// (VisualizerView) and AnnotationHost. Everything here runs on the main thread.
//
// Points: the view point is in the window's content view (y up); the area point is the same
// point in the preview area (the clip view); the document point adds the preview's visible
// origin to the area point cut to whole points, and the bounds point does the same without
// cutting the origin.
#pragma once

#include "core/AnnotationRecords.h"
#include "drawing/Gestures.h"
#include "visualizer/AnnotationHost.h"
#include "visualizer/OverlayObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MainViewController;
class VisualizerView;
class GlobalVar;

namespace visualizer {

struct PointerPoints {
    platform::CGPoint view; // the content view
    platform::CGPoint area; // the preview area
    platform::CGPoint wholeArea; // the area point cut toward zero
    platform::CGPoint document;
    platform::CGPoint bounds;
};

// The state the pointer handlers share: where the pointer is, what the current press is doing,
// and the previous point of a drag.
struct PointerState {
    // Position flags.
    bool isPosIn_RenderStream_Visualizer = false;
    bool isPosIn_RenderStream_VisualizerPIP = false;
    bool isPosOn_PIP_LeftEdge = false, isPosOn_PIP_BottomEdge = false, isPosOn_PIP_RightEdge = false,
         isPosOn_PIP_TopEdge = false, isPosOn_PIP_ChangeDeviceBtn = false;
    bool isPosIn_USide = false, isPosIn_USideIn = false, isPosIn_USideOut = false;
    bool isPosIn_LSide = false;
    bool isPosIn_LSide_MaskExpand = false, isPosIn_LSide_HighlightExpand = false, isPosIn_LSide_GridLinesExpand = false,
         isPosIn_LSide_ShapeExpand = false, isPosIn_LSide_PenExpand = false, isPosIn_LSide_EraserExpand = false,
         isPosIn_LSide_LineOptionExpand = false;
    bool isPosIn_LSide_ArrowR = false;
    bool isPosIn_RSide = false, isPosIn_RSide_ArrowL = false, isPosIn_RSide_ArrowR = false;
    bool isPosIn_BSide = false;
    bool isPosIn_MenuVisualizer = false;
    bool isPosIn_StopMotion_Exit = false;
    bool isPosIn_SelectedPaintObj = false, isPosIn_SelectedPaintObj_P1 = false, isPosIn_SelectedPaintObj_P2 = false,
         isPosIn_SelectedPaintObj_P3 = false, isPosIn_SelectedPaintObj_P4 = false;
    // Press flags.
    bool isMouseDown_Move_VisualizerPIP = false;
    bool isMouseDown_MaskMove_Visualizer = false, isMouseDown_MaskScale_Visualizer = false;
    bool isMouseDown_HighlightMove_Visualizer = false, isMouseDown_HighlightScale_Visualizer = false;
    bool isSelectedPaintObj_Move_Visualizer = false, isSelectedPaintObj_Scale_Visualizer = false;
    bool isMouseDown_Select_Visualizer = false;
    bool isMouseDown_Move_Visualizer = false;
    bool isMouseDown_Shape_Visualizer = false;
    bool isMouseDown_Pen_Visualizer = false;
    // The previous point of a drag (whole view, view or document point by the action).
    platform::CGPoint locationPos_Visualizer_backup;
    // An object was selected by a band or Tab since the last band search began.
    bool isSelectedPaintObj_Visualizer = false;
    platform::CGPoint pt_mouseMove_StopMotionCollectionView;

    bool inAnyPanel() const;
};

// The tool rows of the exclusion rule, in the order their release steps run.
enum class ToolRow {
    Mask,
    Spotlight,
    GridLines,
    Select,
    Move,
    Shape,
    Pen,
    Eraser,
    LineOption,
    ColourOption,
    Text,
    ClearAll
};

class AnnotationLayer {
public:
    AnnotationLayer(MainViewController& controller, AnnotationHost& host);
    ~AnnotationLayer();

    // --- Start-up (the controller's view set-up).
    void initializeUI_View_USide();
    void initializeUI_View_LSide();
    void initializeUI_Visualizer();
    void restoreTextFields();

    // --- Pointer.
    void mouseDown(const PointerPoints& p);
    void mouseDragged(const PointerPoints& p);
    void mouseUp(const PointerPoints& p);
    void mouseMoved(const PointerPoints& p);
    void mouseExited();
    bool isMouseLocationInTextObject(platform::CGPoint documentPoint) const;
    // The points of a pointer position in the window's content view.
    PointerPoints pointsFor(platform::CGPoint view) const;
    PointerState& pointer() { return ptr_; }
    const PointerState& pointer() const { return ptr_; }

    // --- Selection, moving and scaling.
    void func_SearchSelectRect_MyVMObjs();
    void func_SelectNextObj_withKeyboard_Tab();
    void deselecting_ShapeObj();
    void func_ClearEraser_MyVMObj_BoundingBox();
    void func_Draw_SelectedObj_Move(platform::CGPoint documentPoint);
    void func_Draw_SelectedObj_Scale(platform::CGPoint documentPoint);

    // --- Text objects and the font panel.
    void controlTextDidChange(QObject* field);
    void controlTextDidEndEditing(QObject* field);
    void changeFont(const TextFont& font);
    void changeAttribute(TextAttribute attribute, bool on);
    void setColorForAttribute(TextColourRole role, const drawing::RGBA& colour);
    const TextFont& defaultFont() const { return defaultFont_; }

    // --- Tool buttons (each after its button toggled itself).
    void Button_Mask_click();
    void Button_Highlight_click();
    void Button_GridLines_click();
    void Button_Select_click();
    void Button_Move_click();
    void Button_Shape_click();
    void Button_Pen_click();
    void Button_Eraser_click();
    void Button_LineOption_click();
    void Button_ColorOption_click();
    void Button_Text_click();
    void Button_ClearAll_click();
    void shapeChoice_click(int64_t code);
    void gridLinesChoice_click(int64_t code);
    void penChoice_click(int64_t code);
    void maskChoice_click(int64_t code);
    void highlightChoice_click(int64_t code);
    void PopUpButton_LSide_Pen_DisappearInk_click();
    void valueChanged_LSide_Eraser(int value);
    void valueChanged_LSide_LineOption(int value);
    void Button_AdjBlack_Visualizer_click();
    void Button_AdjTransparent_Visualizer_click();
    void Button_AdjCancel_Visualizer_click();
    void Button_LSide_ArrowLeft_click();
    void Button_LSide_ArrowRight_click();
    void Button_VisualizerMode_click();
    void Button_SplitScreenMode_click();
    void Button_WhiteboardMode_click();
    void update_LSideShapeButtonState();
    void update_LSidePenButtonState();

    // Switching a tool on: releases the others as its row says.
    void switchOn(ToolRow row);
    // Every tool off (the Record and Stop Motion functions); text included.
    void restore_LSideBtn_Status();
    // Closes the colour and font panels (the text tool going off).
    void closeTextPanels();

    // --- Left panel.
    void func_RearrangeLBtnsPos();
    void display_View_LSide();
    void hidden_View_LSide();

    // --- Colour.
    const drawing::RGBA& annotationColour() const;
    void changedColor(const drawing::RGBA& colour);
    void updatePlist_AppColorOption();

    // --- Overlays.
    void update_MaskDisplay();
    void update_HighlightDisplay();
    void update_GridLinesDisplay();
    MyPaintObj* myMaskObj() { return mask_ ? mask_.get() : nullptr; }
    MyPaintObj* myHighlightObj() { return highlight_ ? highlight_.get() : nullptr; }

    // --- Preview changes.
    void func_Update_MyVMObjs_1stRenderPreview();
    void func_Update_MyVMObjs_Content(int32_t W, int32_t H, int32_t R, int32_t S);

    // Where a mode button sends the window ("VM_To_SM_Segue", "VM_To_WM_Segue").
    std::function<void(const std::string& segue)> performSegue;

private:
    struct PanelPlacement;
    // Pointer steps.
    void writePressFlags(const PointerPoints& p);
    void writeHoverFlags(const PointerPoints& p);
    void hoverSelectedObjects(platform::CGPoint q);
    void hoverDocCropCorners(platform::CGPoint q);
    void hoverCursor(const PointerPoints& p);
    void eraserHover(platform::CGPoint q);
    bool pressOverlay(const PointerPoints& p, bool mask);
    void pressSelect(const PointerPoints& p);
    void pressNewShape(const PointerPoints& p);
    void pressNewPen(const PointerPoints& p);
    void pressNewText(const PointerPoints& p);
    void pressEraser();
    std::shared_ptr<MyVMObj> newObject(int64_t type, const PointerPoints& p);
    void addFirstPenPoint(MyVMObj& o, const PointerPoints& p);
    void dragPIP(const PointerPoints& p);
    void dragOverlay(const PointerPoints& p, bool mask);
    void dragSelect(const PointerPoints& p);
    void dragPan(const PointerPoints& p);
    void dragShape(const PointerPoints& p);
    void dragPen(const PointerPoints& p);
    void dragCropCorner(const PointerPoints& p);
    void releasePIP();
    void releasePen(const PointerPoints& p);
    CursorKind pipEdgeCursor(bool release) const;
    // Tool steps.
    void release(ToolRow row, ToolRow by);
    void choose(const char* button, const std::function<void()>& chosenAnew);
    void closeChoices(const char* expand, bool& pressFlag);
    void writePanelFlags(const PointerPoints& p);
    void setCover(bool black);
    void placeExpandView(const char* expand, const char* button, double drop);
    void lockPanelFor(bool mask, bool lock);
    void applyPenOpacity(double alpha);
    void setColour(const drawing::RGBA& colour, bool save);
    // Overlays.
    void updateOverlay(bool mask);
    void placeAdjustControls(const MyPaintObj& o, bool circle);
    void showAdjustControls(bool shown, bool offerBlack);
    // Text.
    int64_t textObjectIndex(QObject* field) const;
    int64_t focusedTextObject() const;
    void refreshTextGeometry(MyVMObj& o);

    MainViewController& c_;
    VisualizerView& view_;
    AnnotationHost& host_;
    PointerState ptr_;
    TextFont defaultFont_;
    bool fontManagerTargeted_ = false;
    bool fontPanelOpen_ = false;
    bool colorPanelOpen_ = false;
    std::unique_ptr<MyPaintObj> mask_, highlight_;
};

// Object kinds of the tool choices, fade ticks and pen opacities: the drawing core's.
using drawing::fadeTicksForDelayIndex;
using drawing::objTypeForPenCode;
using drawing::objTypeForShapeCode;
using drawing::penOpacity;

} // namespace visualizer
