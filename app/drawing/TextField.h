// The widgets every mode's annotation layer uses alike: a text object's editable field (no
// frame, a clear background, one paragraph that grows with its text; Return or leaving the field
// ends the editing, the window's activation moving to a panel does not) and the colour panel.
#pragma once

#include "drawing/DrawRecord.h"
#include "drawing/TextStyle.h"

#include <QDialog>

#include <QPointer>
#include <QTextEdit>

#include <functional>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QFontComboBox;
class QPushButton;

namespace drawing {

class FontSample;

// The font chooser of the font panel, laid out for a small panel: the family, its style and the
// size in pop-ups, strikeout and underline, and a sample of the font. Every control keeps the
// room its text needs however small the panel is made (a list of families would be cut).
class FontChooser : public QWidget {
    Q_OBJECT
public:
    explicit FontChooser(QWidget* parent);
    QFont currentFont() const;
    void setCurrentFont(const QFont& font); // reported as a choice is
    QFontComboBox* familyBox() const { return family_; }
    QComboBox* styleBox() const { return style_; }
    QComboBox* sizeBox() const { return size_; }
    QCheckBox* strikeOutBox() const { return strikeOut_; }
    QCheckBox* underlineBox() const { return underline_; }

signals:
    void currentFontChanged(const QFont& font);

private:
    void fillStyles(const QString& family, const QString& keep, bool italic, int weight);
    void changed();

    QFontComboBox* family_ = nullptr;
    QComboBox* style_ = nullptr;
    QComboBox* size_ = nullptr;
    QCheckBox* strikeOut_ = nullptr;
    QCheckBox* underline_ = nullptr;
    FontSample* sample_ = nullptr;
    QFont shown_; // the font last reported
    double pointSize_ = 12;
    bool quiet_ = false;
};

// The font panel: the font chooser, the text's underline, strikethrough and shadow, and its
// text and background colours. Each change is reported at once; the panel stays open beside the
// window while the text tool is on, or where the screen has no room there, over a corner of the
// window's picture (`setRoomOver`), clear of the bars of controls around it.
class FontPanel : public QDialog {
    Q_OBJECT
public:
    FontPanel(QWidget* parent, const TextFont& font, FontPanelCallbacks callbacks);
    FontChooser* fontChooser() const { return chooser_; }
    QCheckBox* shadowBox() const { return shadow_; }
    QPushButton* textColourButton() const { return textColour_; }
    QPushButton* backgroundButton() const { return background_; }
    // The part of the window the panel may stand over when it has no room beside it (screen
    // coordinates); the whole window unless it is told. Told again when the window's layout
    // changes: a panel over the window that now reaches out of that part moves back into it.
    void setRoomOver(QRect area);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fontChanged(const QFont& font);

    FontChooser* chooser_ = nullptr;
    QCheckBox* shadow_ = nullptr;
    QPushButton* textColour_ = nullptr;
    QPushButton* background_ = nullptr;
    TextFont last_;
    FontPanelCallbacks callbacks_;
    QRect over_;
    bool placed_ = false;
};


class AnnotationTextField : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ toPlainText)
public:
    explicit AnnotationTextField(QWidget* parent);
    // The size of the text, with a line's height at least.
    QSize fittingSize() const;
    // Sizes the field to its text with its lower left corner kept; returns its new geometry.
    QRect fitToText();
    // Over the selected characters (the font also for what is typed next).
    void setSelectionFont(const TextFont& font);
    void setSelectionAttribute(TextAttribute attribute, bool on);
    void setSelectionColour(TextColourRole role, const RGBA& colour);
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
