#include "drawing/TextField.h"

#include "drawing/PackedColor.h"

#include <QColorDialog>

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace drawing {

namespace {
constexpr const char* kTextFieldStyle = "QTextEdit { background: transparent; border: none; }";
constexpr const char* kBorderedTextFieldStyle = "QTextEdit { background: transparent; border: 1px solid #8a8c93; }";
} // namespace

AnnotationTextField::AnnotationTextField(QWidget* parent)
    : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(kTextFieldStyle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::NoWrap);
    setAcceptRichText(false);
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
}

QSize AnnotationTextField::fittingSize() const
{
    QTextDocument* doc = document();
    doc->setTextWidth(-1);
    const QSizeF ideal = doc->size();
    const int lineHeight = QFontMetrics(currentFont()).height() + int(2 * doc->documentMargin());
    return {std::max(int(std::ceil(ideal.width())) + 2, lineHeight / 2 + 2),
        std::max(int(std::ceil(ideal.height())), lineHeight)};
}

QRect AnnotationTextField::fitToText()
{
    const QRect old = geometry();
    const QSize size = fittingSize();
    const QRect fitted(old.x(), old.bottom() + 1 - size.height(), size.width(), size.height());
    setGeometry(fitted);
    return fitted;
}

void AnnotationTextField::setBordered(bool bordered)
{
    setStyleSheet(bordered ? kBorderedTextFieldStyle : kTextFieldStyle);
}

void AnnotationTextField::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        clearFocus();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void AnnotationTextField::endEditing()
{
    if (!editing_)
        return;
    editing_ = false;
    emit editingEnded();
}

void AnnotationTextField::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    editing_ = true;
}

void AnnotationTextField::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // Another window taking the activation (the font or colour panel) leaves the editing on.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        endEditing();
}

ColourPanel::~ColourPanel()
{
    if (dialog_)
        delete dialog_.data();
}

void ColourPanel::open(const RGBA& colour, std::function<void(const RGBA&)> changed)
{
    if (!dialog_) {
        dialog_ = new QColorDialog(parent_);
        dialog_->setObjectName("ColorPanel");
        dialog_->setWindowFlag(Qt::Tool);
        dialog_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        dialog_->setModal(false);
        dialog_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    QObject::disconnect(dialog_, &QColorDialog::currentColorChanged, nullptr, nullptr);
    dialog_->setCurrentColor(toQColor(colour));
    QObject::connect(dialog_, &QColorDialog::currentColorChanged, dialog_,
                     [changed = std::move(changed)](const QColor& c) {
                         if (changed && c.isValid())
                             changed({c.redF(), c.greenF(), c.blueF(), c.alphaF()});
                     });
    dialog_->show();
    dialog_->raise();
}

QColorDialog* ColourPanel::dialog() const { return dialog_.data(); }

void ColourPanel::setColour(const RGBA& colour)
{
    if (!dialog_)
        return;
    const bool blocked = dialog_->blockSignals(true);
    dialog_->setCurrentColor(toQColor(colour));
    dialog_->blockSignals(blocked);
}

void ColourPanel::close()
{
    if (dialog_)
        dialog_->hide();
}

} // namespace drawing
