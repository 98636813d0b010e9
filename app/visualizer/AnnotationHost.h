// What the annotation layer asks of the Visualizer window beyond its outlets: cursors, the
// preview's geometry and scrolling, the annotation views, text fields, the colour and font
// panels, questions, the overlay pictures, the left panel's slide and frames with a size.
// The window answers with Qt widgets; the layer has none of its own.
//
// Geometry is in points, y up. "Document" coordinates are those of the preview's picture view
// (the annotation views have the same); "area" coordinates are those of the preview area (the
// clip view), origin at its bottom left.
#pragma once

#include "drawing/DrawRecord.h"
#include "drawing/TextStyle.h"
#include "platform/Geometry.h"

#include <QImage>

#include <functional>
#include <string>

class QObject;

namespace visualizer {

enum class CursorKind {
    Arrow,
    OpenHand,
    ClosedHand,
    Crosshair,
    IBeam,
    ResizeUpDown,
    ResizeLeftRight,
    DiagonalUpLeft, // "arrow.up.left.and.arrow.down.right"
    DiagonalDownLeft, // "arrow.down.left.and.arrow.up.right"
    Eraser, // "EraserIcon24", hot spot (14, 3)
};

using drawing::TextAttribute;
using drawing::TextColourRole;
using drawing::TextFont;

class AnnotationHost {
public:
    virtual ~AnnotationHost() = default;

    virtual void setCursor(CursorKind cursor) = 0;

    // The preview: the live picture's rectangle in document coordinates, the displayed
    // picture's size (0 x 0 without a picture), the picture-in-picture camera's picture size,
    // the preview area's origin in the window's content view, and the origin of the visible part
    // of the document.
    virtual platform::CGRect renderRect() const = 0;
    virtual platform::CGSize displayedPictureSize() const = 0;
    virtual platform::CGSize pipPictureSize() const = 0;
    virtual platform::CGPoint areaOrigin() const = 0;
    virtual platform::CGPoint visibleDocumentOrigin() const = 0;
    // Scrolls the preview and the annotation and document-crop views to a visible origin.
    virtual void scrollPreviewTo(platform::CGPoint origin) = 0;
    // The three annotation views take this size, and scroll as the preview does.
    virtual void resizeAnnotationViews(platform::CGSize size) = 0;

    // An outlet's frame in the window's content view (the outlets give frames in their parents).
    virtual platform::CGRect frameInContent(const std::string& outlet) const = 0;
    // Frames with a size (the outlets give origins only), in the parent's coordinates.
    virtual void setFrame(const std::string& outlet, const platform::CGRect& frame) = 0;

    // Text fields of text objects, children of the annotation drawing view; frames in document
    // coordinates. A new field is editable, borderless, on a clear background, and focused.
    virtual QObject* createTextField(
        const platform::CGRect& frame, const TextFont& font, const drawing::RGBA& colour) = 0;
    virtual void attachTextField(QObject* field) = 0; // a field of an earlier window, shown again
    virtual void removeTextField(QObject* field) = 0;
    virtual void focusTextField(QObject* field) = 0;
    virtual bool isTextFieldInFocus(QObject* field) const = 0;
    virtual std::string textFieldString(QObject* field) const = 0;
    virtual double textFieldPointSize(QObject* field) const = 0;
    virtual TextFont textFieldFont(QObject* field) const = 0;
    virtual void setTextFieldFrame(QObject* field, const platform::CGRect& frame) = 0;
    // Sizes the field to its text (its lower left corner stays) and returns its frame.
    virtual platform::CGRect sizeTextFieldToFit(QObject* field) = 0;
    virtual void setTextFieldBordered(QObject* field, bool bordered) = 0;
    // Over the selected characters of the field: the font, an attribute on or off, a colour.
    virtual void setSelectionFont(QObject* field, const TextFont& font) = 0;
    virtual void setSelectionAttribute(QObject* field, TextAttribute attribute, bool on) = 0;
    virtual void setSelectionColour(QObject* field, TextColourRole role, const drawing::RGBA& colour) = 0;
    // The whole text at one point size (re-mapping).
    virtual void setTextFieldPointSize(QObject* field, double pointSize) = 0;

    // The colour panel: opened with a colour, reporting each choice; the font panel: opened with
    // a font, reporting fonts, attributes and colours.
    virtual void openColorPanel(const drawing::RGBA& colour, std::function<void(const drawing::RGBA&)> changed) = 0;
    virtual void setColorPanelColour(const drawing::RGBA& colour) = 0; // nothing when it was never opened
    virtual void closeColorPanel() = 0;
    using FontPanelCallbacks = drawing::FontPanelCallbacks;
    virtual void openFontPanel(const TextFont& font, FontPanelCallbacks callbacks) = 0;
    virtual void closeFontPanel() = 0;

    // A modal question with two answers; true for the first.
    virtual bool ask(const std::string& message, const std::string& informative, const std::string& first,
        const std::string& second) = 0;

    // The overlay pictures over the preview area (one pixel per point, top row first); a null
    // picture shows nothing.
    virtual void showGridLayer(const QImage& layer) = 0;
    virtual void showMaskHighlightLayer(const QImage& layer) = 0;

    // The left panel slides in from the left, or out to the left.
    virtual void slideLeftPanel(bool show) = 0;
    // A button's three looks, "<base>_Normal", "<base>_Hover" and "<base>_Pressed" (also its
    // selected look).
    virtual void setButtonImages(const std::string& outlet, const std::string& base) = 0;
    // A slider's range and value.
    virtual void configureSlider(const std::string& outlet, int minimum, int maximum, int value) = 0;
};

} // namespace visualizer
