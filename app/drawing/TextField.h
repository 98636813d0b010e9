// The widgets every mode's annotation layer uses alike: a text object's editable field (no
// frame, a clear background, one paragraph that grows with its text; Return or leaving the field
// ends the editing, the window's activation moving to a panel does not) and the colour panel.
#pragma once

#include "drawing/DrawRecord.h"

#include <QPointer>
#include <QTextEdit>

#include <functional>

class QColorDialog;

namespace drawing {

class AnnotationTextField : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ toPlainText)
public:
    explicit AnnotationTextField(QWidget* parent);
    // The size of the text, with a line's height at least.
    QSize fittingSize() const;
    // Sizes the field to its text with its lower left corner kept; returns its new geometry.
    QRect fitToText();
    void setBordered(bool bordered);
    // The field is being edited from when it takes the focus until its editing ends (once).
    void beginEditing() { editing_ = true; }
    void endEditing();
    bool isEditing() const { return editing_; }

signals:
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool editing_ = false;
};

// The colour panel: a chooser with alpha beside the window, not modal, reporting each choice.
class ColourPanel {
public:
    explicit ColourPanel(QWidget* parent) : parent_(parent) {}
    ~ColourPanel();
    ColourPanel(const ColourPanel&) = delete;
    ColourPanel& operator=(const ColourPanel&) = delete;

    // Shows the panel with the colour; each choice goes to `changed`.
    void open(const RGBA& colour, std::function<void(const RGBA&)> changed);
    // The panel's colour without a report; nothing when it was never opened.
    void setColour(const RGBA& colour);
    void close();
    QColorDialog* dialog() const;

private:
    QWidget* parent_;
    QPointer<QColorDialog> dialog_;
};

} // namespace drawing
