// The Split Screen's tool panel state and its drawing over the panes, without widgets: the tool
// buttons with their exclusion rule, the grid, mask and spotlight overlays, the pointer handlers
// (press, hover, drag, release) with selection, moving and scaling, text objects, the eraser, the
// disappearing-ink fade, the rescale after a resize, clear all, the drawing colour, and the
// pictures of it all that the window shows and the composition lays over the panes.
//
// The drawing lives in GlobalVar's lists (arrayMySSObjs, arrayMySSDisappearInkPenObjs) in the
// drawing layer's points: the layer covers the panes' area, origin at its bottom left, y up, one
// pixel of the composed picture per point. The window is reached through SplitDrawingHost by
// outlet names. Everything runs on the main thread but the published layers, which any thread
// may take (one lock-guarded slot).
#pragma once

#include "core/SplitScreenRecords.h"
#include "drawing/TextStyle.h"
#include "core/SharedArray.h"
#include "preview/Frame.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;
class QPainter;
class GlobalVar;

namespace splitscreen {

enum class DrawCursor { Arrow, OpenHand, ClosedHand, Crosshair, IBeam, Eraser };


class SplitDrawingHost {
public:
    virtual ~SplitDrawingHost() = default;
    // Buttons and views by outlet name.
    virtual uint64_t buttonState(const std::string& outlet) const = 0;
    virtual void setButtonState(const std::string& outlet, uint64_t state) = 0;
    virtual bool isHidden(const std::string& outlet) const = 0;
    virtual void setHidden(const std::string& outlet, bool hidden) = 0;
    virtual void setEnabled(const std::string& outlet, bool enabled) = 0;
    // An outlet's frame in drawing-layer points (y up); empty for an unknown outlet.
    virtual platform::CGRect frameOf(const std::string& outlet) const = 0;
    // Places an outlet by its frame in drawing-layer points.
    virtual void setFrame(const std::string& outlet, const platform::CGRect& frame) = 0;
    virtual void setButtonImages(const std::string& outlet, const std::string& base) = 0;
    virtual void setCursor(DrawCursor cursor) = 0;
    // The drawing changed: paint it again.
    virtual void setNeedsDisplay() = 0;
    virtual void showGridLayer(const QImage& layer) = 0;
    virtual void showMaskHighlightLayer(const QImage& layer) = 0;
    virtual void setColourSwatches(const drawing::RGBA& colour) = 0;
    // Text fields of text objects, in the drawing layer; frames in drawing-layer points.
    virtual QObject* createTextField(const platform::CGRect& frame, const drawing::TextFont& font) = 0;
    virtual void attachTextField(QObject* field) = 0;
    virtual void removeTextField(QObject* field) = 0;
    virtual std::string textFieldString(QObject* field) const = 0;
    virtual double textFieldPointSize(QObject* field) const = 0;
    virtual drawing::TextFont textFieldFont(QObject* field) const = 0;
    // Over the selected characters of the field: the font (also for what is typed next), an
    // attribute on or off, a colour.
    virtual void setSelectionFont(QObject* field, const drawing::TextFont& font) = 0;
    virtual void setSelectionAttribute(QObject* field, drawing::TextAttribute attribute, bool on) = 0;
    virtual void setSelectionColour(QObject* field, drawing::TextColourRole role, const drawing::RGBA& colour) = 0;
    virtual void setTextFieldFrame(QObject* field, const platform::CGRect& frame) = 0;
    // Sizes the field to its text, its lower left corner kept; returns its frame.
    virtual platform::CGRect sizeTextFieldToFit(QObject* field) = 0;
    virtual void setTextFieldBordered(QObject* field, bool bordered) = 0;
    virtual QObject* focusedTextField() const = 0;
    // A modal question; true for the first answer.
    virtual bool ask(const std::string& message, const std::string& informative, const std::string& first,
                     const std::string& second) = 0;
    virtual void openColorPanel(const drawing::RGBA& colour, std::function<void(const drawing::RGBA&)> changed) = 0;
    virtual void setColorPanelColour(const drawing::RGBA& colour) = 0;
    virtual void closeColorPanel() = 0;
    virtual void openFontPanel(const drawing::TextFont& font, drawing::FontPanelCallbacks callbacks) = 0;
    virtual void closeFontPanel() = 0;
    // Pane pictures: the visible part's origin (lower left) and the shown picture's size; a scroll.
    virtual platform::CGPoint paneVisibleOrigin(int pane) const = 0;
    virtual platform::CGSize panePictureSize(int pane) const = 0;
    virtual void scrollPane(int pane, platform::CGPoint origin) = 0;
    virtual void selectPane(int pane) = 0;
};

// An item of an option bar: its button, picture, choice code and title.
struct ToolItem {
    const char* button;
    const char* icon;
    int64_t code;
    const char* title;
};
extern const std::vector<ToolItem> kGridItems, kShapeItems, kPenItems;

// The pointer flags the handlers hand each other.
struct DrawPointer {
    bool isMouseDown = false;
    platform::CGPoint pointMouseDown, location_backup;
    bool isMouseDown_MaskMove = false, isMouseDown_MaskScale = false;
    bool isMouseDown_HighlightMove = false, isMouseDown_HighlightScale = false;
    bool isMouseDown_Select = false, isSelectedPaintObj = false;
    bool isSelectedPaintObj_Move = false, isSelectedPaintObj_Scale = false;
    bool isMouseDown_Move = false, isMouseDown_Shape = false, isMouseDown_Pen = false;
    bool isPosIn_SelectObj = false;
    std::array<bool, 4> isPosIn_SelectObj_A{};
    std::array<bool, 4> isPosIn_Preview{};
    bool overPanel = false; // over the tool panel, an option bar, the output or bottom panel, a pane button
};

class SplitDrawing {
public:
    using ObjectList = std::shared_ptr<SharedArray<std::shared_ptr<MySSObj>>>;

    explicit SplitDrawing(SplitDrawingHost& host);

    // --- Set-up and geometry.
    // The tool state reset, default font, the colour from the settings (stored again).
    void initialize_ViewLSide();
    // The drawing layer's size and the panes' frames in it (the window's layout); the first
    // call only records the size.
    void setLayerSize(int32_t W, int32_t H);
    void setPaneFrames(const std::array<platform::CGRect, 4>& frames, int64_t mode);
    int32_t layerWidth() const { return W_; }
    int32_t layerHeight() const { return H_; }
    // The end of a resize: overlays redrawn, the drawing rescaled to the new size.
    void windowDidEndLiveResize(int32_t W, int32_t H);
    // Text fields of a drawing kept from an earlier window.
    void restoreTextFields();

    // --- Tool panel actions (after the clicked button toggled itself).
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
    void maskChoice_click(int64_t code);
    void highlightChoice_click(int64_t code);
    void gridChoice_click(int64_t code);
    void shapeChoice_click(int64_t code);
    void penChoice_click(int64_t code);
    void inkDelay_click(int index);
    void valueChanged_LBE_LineOption(int value);
    void valueChanged_LBE_Eraser(int value);
    void Button_MH_AdjBlack_click();
    void Button_MH_AdjTransparent_click();
    void Button_MH_AdjCancel_click();
    void deselecting_ShapeObj();

    // --- Colour.
    const drawing::RGBA& colour() const { return colour_; }
    void changedColor(const drawing::RGBA& colour);
    // The font panel's reports, applied to the selected characters of the text object being edited.
    void changeFont(const drawing::TextFont& font);
    void changeAttribute(drawing::TextAttribute attribute, bool on);
    void setColorForAttribute(drawing::TextColourRole role, const drawing::RGBA& colour);
    const drawing::TextFont& defaultFont() const { return defaultFont_; }
    // The eraser bar's size: kept, read by nothing (the eraser takes whole objects).
    int64_t eraserSize() const { return nSSLBtnSelected_Eraser_; }

    // --- Overlays.
    void update_SS_GridLines_Display();
    void update_SS_Mask_Display();
    void update_SS_Highlight_Display();
    MySSPaintObj* mySSMaskObj() { return mask_.get(); }
    MySSPaintObj* mySSHighlightObj() { return highlight_.get(); }

    // --- Pointer, in drawing-layer points.
    void mouseDown(platform::CGPoint p);
    void mouseDragged(platform::CGPoint p);
    void mouseUp(platform::CGPoint p);
    void mouseMoved(platform::CGPoint p);
    bool isMouseLocationInTextObject(platform::CGPoint p) const;
    const DrawPointer& pointer() const { return ptr_; }
    // Whether a drawing tool takes the pointer (otherwise clicks reach the panes).
    bool wantsPointer() const;

    // --- Text objects.
    void controlTextDidChange(QObject* field);
    void controlTextDidEndEditing(QObject* field);

    // --- Selection, moving and scaling.
    void func_SearchSelectRect_MySSObjs();
    void func_Draw_SelectedObj_Move(platform::CGPoint p);
    void func_Draw_SelectedObj_Scale(platform::CGPoint p);

    // --- Disappearing ink: one tick of the 0.2-second clock.
    void timer_SSProcessing_DisappearInkDisplay();
    bool isDisappearInkObjs_UpdateDataDone() const;
    void setIsDisappearInkObjs_UpdateDataDone(bool done);

    // --- Resize.
    void func_UpdateContent_MySSObjs_withViewWidth(int32_t W, int32_t H);

    // --- Pictures. The drawing as the layer shows it (frames, handles, rubber band), W x H.
    void paint(QPainter& painter);
    // The layers the composition lays over the panes, newest first published: the drawing (no
    // frames or handles, texts included), the grid and the mask or spotlight, BGRA straight alpha.
    std::vector<preview::FramePtr> publishedLayers() const;
    // Renders and publishes the layers again (after every change the window paints).
    void publish();

    static ObjectList objects();
    static ObjectList inkStrokes();

private:
    enum class Row { Select, Move, Shape, Pen, Eraser, LineOption, Colour, Text, ClearAll, Mask, Spotlight, Grid };
    void exclude(Row row);
    void turnOff(const char* tool);
    void closeBar(const char* bar);
    void placeBar(const char* bar, const char* button, double d);
    void lockPanel(bool forMask, bool lock);
    void setCover(bool black);
    void applyAlphaRule(double alpha);
    void setColour(const drawing::RGBA& colour);
    void storeColour();
    void chooseItem(bool shape, int64_t code);
    void updateShapeItems();
    void updatePenItems();
    void updateOverlay(bool mask);
    void placeAdjustControls(const MySSPaintObj& o);
    std::shared_ptr<MySSObj> newObject(int64_t type, platform::CGPoint q, bool ink);
    void startPen(platform::CGPoint q);
    void pressOverlay(platform::CGPoint p, platform::CGPoint q, bool mask);
    void dragOverlay(platform::CGPoint p, platform::CGPoint q, bool mask);
    void pressEraser();
    void hoverPanels(platform::CGPoint p);
    void hoverSelection(platform::CGPoint p);
    void hoverCursor(platform::CGPoint p);
    bool inPane(platform::CGPoint p) const;
    void refreshTextGeometry(MySSObj& o);
    QImage renderOutput() const;

    SplitDrawingHost& host_;
    DrawPointer ptr_;
    drawing::RGBA colour_{1, 0, 0, 1};
    drawing::TextFont defaultFont_;
    int64_t nSSLBtnSelected_Eraser_ = 0;
    bool fontPanelOpen_ = false, colorPanelOpen_ = false;
    std::unique_ptr<MySSPaintObj> mask_, highlight_;
    int32_t W_ = 0, H_ = 0;
    std::array<platform::CGRect, 4> paneFrames_{};
    int64_t mode_ = 0;
    QImage gridImage_, maskImage_;
    // The fade's hold flag and the lock that keeps a fade step apart from a reading of the ink
    // list on another thread.
    mutable std::recursive_mutex inkMutex_;
    bool inkUpdateDone_ = false;
    mutable std::mutex publishedMutex_;
    std::vector<preview::FramePtr> published_;
};

} // namespace splitscreen
