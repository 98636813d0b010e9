// The Visualizer window's side of the annotation layer: the pointer events of the window, the
// drawing of the annotation, disappearing-ink, rubber-band and document-crop views, the text
// fields of text objects, the colour and font panels, the overlay pictures and the tool
// buttons' actions. It answers the layer's requests (AnnotationHost) with Qt widgets and
// forwards the user's actions to it.
#pragma once

#include "drawing/Renderer.h"
#include "drawing/TextField.h"
#include "visualizer/AnnotationHost.h"
#include "visualizer/AnnotationLayer.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

#include <memory>

class QCheckBox;
class QKeyEvent;
class QColorDialog;
class QPushButton;
class QWidget;
class VisualizerWindow;
struct AnnotationHooks;

namespace visualizer {

using drawing::FontPanel;
using drawing::AnnotationTextField;

class AnnotationWidgets : public QObject, public AnnotationHost {
    Q_OBJECT
public:
    explicit AnnotationWidgets(VisualizerWindow& window);
    ~AnnotationWidgets() override;

    AnnotationLayer& layer() { return *layer_; }
    // Fills the controller's annotation calls with this window's layer.
    void installHooks(AnnotationHooks& hooks);
    // The disappearing-ink and paint layers' caches (tests).
    const drawing::LayerCache& paintCache() const { return paintCache_; }
    QColorDialog* colorPanel() const;
    FontPanel* fontPanel() const;

    // AnnotationHost
    void setCursor(CursorKind cursor) override;
    platform::CGRect renderRect() const override;
    platform::CGSize displayedPictureSize() const override;
    platform::CGSize pipPictureSize() const override;
    platform::CGPoint areaOrigin() const override;
    platform::CGPoint visibleDocumentOrigin() const override;
    void scrollPreviewTo(platform::CGPoint origin) override;
    void resizeAnnotationViews(platform::CGSize size) override;
    platform::CGRect frameInContent(const std::string& outlet) const override;
    void setFrame(const std::string& outlet, const platform::CGRect& frame) override;
    QObject* createTextField(const platform::CGRect& frame, const TextFont& font, const drawing::RGBA& colour) override;
    void attachTextField(QObject* field) override;
    void removeTextField(QObject* field) override;
    void focusTextField(QObject* field) override;
    bool isTextFieldInFocus(QObject* field) const override;
    std::string textFieldString(QObject* field) const override;
    double textFieldPointSize(QObject* field) const override;
    TextFont textFieldFont(QObject* field) const override;
    void setTextFieldFrame(QObject* field, const platform::CGRect& frame) override;
    platform::CGRect sizeTextFieldToFit(QObject* field) override;
    void setTextFieldBordered(QObject* field, bool bordered) override;
    void setSelectionFont(QObject* field, const TextFont& font) override;
    void setSelectionAttribute(QObject* field, TextAttribute attribute, bool on) override;
    void setSelectionColour(QObject* field, TextColourRole role, const drawing::RGBA& colour) override;
    void setTextFieldPointSize(QObject* field, double pointSize) override;
    void openColorPanel(const drawing::RGBA& colour, std::function<void(const drawing::RGBA&)> changed) override;
    void setColorPanelColour(const drawing::RGBA& colour) override;
    void closeColorPanel() override;
    void openFontPanel(const TextFont& font, FontPanelCallbacks callbacks) override;
    void closeFontPanel() override;
    bool ask(const std::string& message, const std::string& informative, const std::string& first,
        const std::string& second) override;
    void showGridLayer(const QImage& layer) override;
    void showMaskHighlightLayer(const QImage& layer) override;
    void slideLeftPanel(bool show) override;
    void setButtonImages(const std::string& outlet, const std::string& base) override;
    void configureSlider(const std::string& outlet, int minimum, int maximum, int value) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* outlet(const std::string& name) const;
    void setUpViews();
    void layoutExpandViews();
    void connectButtons();
    void connectCapture();
    void connectButton(const char* name, std::function<void()> action);
    bool pointerEvent(QEvent* event);
    bool tabStep(QObject* watched, QKeyEvent* key);
    bool pressOnTextField(const QPoint& inWindow);
    void paintObjects(QWidget* view);
    void paintInk(QWidget* view);
    void paintBand(QWidget* view);
    void paintDocCrop(QWidget* view);
    AnnotationTextField* field(QObject* o) const;
    QWidget* paintView() const;
    // Document (y up) to the paint view's rows and back.
    QRect toView(const platform::CGRect& r) const;
    platform::CGRect fromView(const QRect& r) const;

    VisualizerWindow& window_;
    std::unique_ptr<AnnotationLayer> layer_;
    drawing::LayerCache paintCache_, inkCache_;
    drawing::ColourPanel colorPanel_;
    QPointer<FontPanel> fontPanel_;
    bool pressed_ = false;
};

} // namespace visualizer
