// The Split Screen window's side of its tool panel and drawing: the panel (connection indicator,
// the column of twelve tool buttons, the option bars, the arrows that slide it out and in), the
// mask and spotlight adjust controls, the drawing layer over the panes with its pointer events,
// text fields, the colour and font panels and the disappearing-ink clock. It answers the
// drawing's requests (SplitDrawingHost) with Qt widgets named after their outlets.
#pragma once

#include "drawing/TextField.h"
#include "splitscreen/SplitDrawing.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

class KlemAnswerButton;
class QColorDialog;
class QPropertyAnimation;
class QTimer;

namespace splitscreen {

class SplitScreenWindow;
class SplitDrawingWidgets;

// The drawing layer over the panes ("View_DrawObjsLayer"): paints the drawing, the grid and the
// mask or spotlight, and hands the pointer to the drawing while a drawing tool is on.
class SplitDrawingView : public QWidget {
    Q_OBJECT
public:
    SplitDrawingView(SplitDrawingWidgets& owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SplitDrawingWidgets& owner_;
};

class SplitDrawingWidgets : public QObject, public SplitDrawingHost {
    Q_OBJECT
public:
    // Builds the panel into the window's ViewLSide and the layer as View_DrawObjsLayer.
    explicit SplitDrawingWidgets(SplitScreenWindow& window);
    ~SplitDrawingWidgets() override;

    SplitDrawing& drawing() { return *drawing_; }
    std::shared_ptr<SplitDrawing> drawingPtr() { return drawing_; }
    SplitDrawingView* view() const { return view_; }
    // The column layout after a resize, the layer's size, the overlays and the rescale.
    void windowDidEndLiveResize();
    // The panes' frames in the layer, after the window's layout.
    void panesLaidOut();
    // Clicks reach the panes while no drawing tool is on; the panes' buttons always.
    void refreshPointerMode();
    // The disappearing-ink clock (0.2 s); tests stop it and tick by hand.
    QTimer* inkClock() const { return inkClock_; }
    QColorDialog* colorPanel() const { return colorPanel_.dialog(); }
    drawing::FontPanel* fontPanel() const;
    // The window's bars or side panels moved: the font panel keeps off them.
    void panelRoomChanged();
    // The panel is shown, or sliding in (the panes' menu buttons step aside for it).
    bool panelShown() const { return panelShown_; }
    void display_View_LSide();
    void hidden_View_LSide();
    void display_LSide_DeviceConnect(int connectionType);
    void display_LSide_DeviceDisconnect();
    // The drawing tools without a camera (off) and with one (on); the arrows, the camera buttons,
    // the option bars and the tool state stay as they are.
    void enable_Most_Buttons_LSide() { setMostButtonsEnabled(true); }
    void disable_Most_Buttons_LSide() { setMostButtonsEnabled(false); }
    void func_RearrangeLBtnsPos();
    // The panel's tooltips by the General setting.
    void setupTooltips(bool on);

    // SplitDrawingHost
    uint64_t buttonState(const std::string& outlet) const override;
    void setButtonState(const std::string& outlet, uint64_t state) override;
    bool isHidden(const std::string& outlet) const override;
    void setHidden(const std::string& outlet, bool hidden) override;
    void setEnabled(const std::string& outlet, bool enabled) override;
    platform::CGRect frameOf(const std::string& outlet) const override;
    void setFrame(const std::string& outlet, const platform::CGRect& frame) override;
    void setButtonImages(const std::string& outlet, const std::string& base) override;
    void setCursor(DrawCursor cursor) override;
    void setNeedsDisplay() override;
    void showGridLayer(const QImage& layer) override;
    void showMaskHighlightLayer(const QImage& layer) override;
    void setColourSwatches(const drawing::RGBA& colour) override;
    QObject* createTextField(const platform::CGRect& frame, const drawing::TextFont& font) override;
    void attachTextField(QObject* field) override;
    void removeTextField(QObject* field) override;
    std::string textFieldString(QObject* field) const override;
    double textFieldPointSize(QObject* field) const override;
    drawing::TextFont textFieldFont(QObject* field) const override;
    void setSelectionFont(QObject* field, const drawing::TextFont& font) override;
    void setSelectionAttribute(QObject* field, drawing::TextAttribute attribute, bool on) override;
    void setSelectionColour(QObject* field, drawing::TextColourRole role, const drawing::RGBA& colour) override;
    void setTextFieldFrame(QObject* field, const platform::CGRect& frame) override;
    platform::CGRect sizeTextFieldToFit(QObject* field) override;
    void setTextFieldBordered(QObject* field, bool bordered) override;
    QObject* focusedTextField() const override;
    bool ask(const std::string& message, const std::string& informative, const std::string& first,
             const std::string& second) override;
    void openColorPanel(const drawing::RGBA& colour, std::function<void(const drawing::RGBA&)> changed) override;
    void setColorPanelColour(const drawing::RGBA& colour) override;
    void closeColorPanel() override;
    void openFontPanel(const drawing::TextFont& font, drawing::FontPanelCallbacks callbacks) override;
    void closeFontPanel() override;
    platform::CGPoint paneVisibleOrigin(int pane) const override;
    platform::CGSize panePictureSize(int pane) const override;
    void scrollPane(int pane, platform::CGPoint origin) override;
    void selectPane(int pane) override;

    // Layer points (y up) of a point of the layer widget, and back.
    platform::CGPoint toLayer(const QPointF& p) const;
    QRect toView(const platform::CGRect& r) const;

private:
    friend class SplitDrawingView;
    QWidget* outlet(const std::string& name) const;
    QRect panelRoomOnScreen() const;
    KlemAnswerButton* button(QWidget* parent, const std::string& name, const std::string& icon, bool selectable);
    QWidget* bar(const std::string& name, int width, int height);
    void buildPanel();
    void buildBars();
    void buildAdjustControls();
    void connectToggle(const std::string& name, void (SplitDrawing::*action)());
    void afterAction();
    void slide(bool show);
    void setMostButtonsEnabled(bool enabled);

    SplitScreenWindow& window_;
    std::shared_ptr<SplitDrawing> drawing_;
    SplitDrawingView* view_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* column_ = nullptr;
    QImage grid_, mask_;
    QTimer* inkClock_ = nullptr;
    drawing::ColourPanel colorPanel_;
    QPointer<drawing::FontPanel> fontPanel_;
    QPropertyAnimation* slideAnimation_ = nullptr;
    bool panelShown_ = true;
    bool pressed_ = false;
    bool publishPending_ = false;
};

} // namespace splitscreen
