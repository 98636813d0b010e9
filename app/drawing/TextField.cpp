#include "drawing/TextField.h"

#include "drawing/PackedColor.h"
#include "platform/WindowFit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <cmath>

namespace drawing {

namespace {
constexpr const char* kTextFieldStyle = "QTextEdit { background: transparent; border: none; }";
constexpr const char* kBorderedTextFieldStyle = "QTextEdit { background: transparent; border: 1px solid #8a8c93; }";
} // namespace

// The font as a line of letters, made smaller to fit its box where the font is larger than the
// box (the sample shows the face and its style; the size is in the size box).
class FontSample : public QWidget {
public:
    explicit FontSample(QWidget* parent) : QWidget(parent)
    {
        setObjectName("FontPanel_Sample");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setSampleFont(const QFont& font)
    {
        font_ = font;
        update();
    }
    QSize minimumSizeHint() const override { return {kWidth, kHeight}; }
    QSize sizeHint() const override { return {kWidth, kHeight + kHeight / 2}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        p.setPen(palette().mid().color());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        QFont f = font_;
        const QRect room = rect().adjusted(kInset, kInset, -kInset, -kInset);
        const QString text = QStringLiteral("AaBbYyZz");
        for (int i = 0; i < kShrinkSteps; ++i) {
            const QFontMetricsF m(f);
            const double scale = std::min(room.width() / std::max(1.0, m.horizontalAdvance(text)),
                                          room.height() / std::max(1.0, m.height()));
            if (scale >= 1 || f.pointSizeF() <= 1)
                break;
            f.setPointSizeF(std::max(1.0, f.pointSizeF() * scale * 0.98));
        }
        p.setFont(f);
        p.setPen(palette().text().color());
        p.drawText(room, Qt::AlignCenter, text);
    }

private:
    static constexpr int kWidth = 200, kHeight = 48, kInset = 4, kShrinkSteps = 4;
    QFont font_;
};

namespace {
// Room for the longest family and style names a user meets without the pop-up open.
constexpr int kFamilyLetters = 18, kStyleLetters = 9, kSizeLetters = 4;
constexpr double kSmallestSize = 1, kLargestSize = 999, kFallbackSize = 12; // points
// A style of the other slant is farther than any weight (weights run 1 to 1000).
constexpr int kSlantOff = 1000;
} // namespace

FontChooser::FontChooser(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("FontPanel_Chooser");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    family_ = new QFontComboBox(this);
    family_->setObjectName("FontPanel_Family");
    family_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    family_->setMinimumContentsLength(kFamilyLetters);
    style_ = new QComboBox(this);
    style_->setObjectName("FontPanel_Style");
    style_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    style_->setMinimumContentsLength(kStyleLetters);
    size_ = new QComboBox(this);
    size_->setObjectName("FontPanel_Size");
    size_->setEditable(true);
    size_->setInsertPolicy(QComboBox::NoInsert);
    size_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    size_->setMinimumContentsLength(kSizeLetters);
    size_->setValidator(new QDoubleValidator(kSmallestSize, kLargestSize, 1, size_));
    for (int points : QFontDatabase::standardSizes())
        size_->addItem(QString::number(points));
    strikeOut_ = new QCheckBox(tr("Strikeout"), this);
    strikeOut_->setObjectName("FontPanel_Strikeout");
    underline_ = new QCheckBox(tr("Underline"), this);
    underline_->setObjectName("FontPanel_Underline");
    sample_ = new FontSample(this);
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(tr("&Font"), family_), 0, 0);
    grid->addWidget(family_, 0, 1, 1, 3);
    grid->addWidget(label(tr("St&yle"), style_), 1, 0);
    grid->addWidget(style_, 1, 1);
    grid->addWidget(label(tr("&Size"), size_), 1, 2);
    grid->addWidget(size_, 1, 3);
    auto* effects = new QHBoxLayout;
    effects->addWidget(strikeOut_);
    effects->addWidget(underline_);
    effects->addStretch();
    grid->addLayout(effects, 2, 1, 1, 3);
    grid->addWidget(sample_, 3, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    connect(family_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        fillStyles(f.family(), style_->currentText(), shown_.italic(), shown_.weight());
        changed();
    });
    connect(style_, &QComboBox::currentTextChanged, this, [this] { changed(); });
    connect(size_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool ok = false;
        const double points = QLocale().toDouble(text, &ok);
        if (!ok || points < kSmallestSize || points > kLargestSize)
            return; // half typed: the size stays until the text is a size
        pointSize_ = points;
        changed();
    });
    connect(strikeOut_, &QCheckBox::toggled, this, [this] { changed(); });
    connect(underline_, &QCheckBox::toggled, this, [this] { changed(); });
}

void FontChooser::fillStyles(const QString& family, const QString& keep, bool italic, int weight)
{
    const bool wasQuiet = quiet_;
    quiet_ = true;
    style_->clear();
    const QStringList styles = QFontDatabase::styles(family);
    style_->addItems(styles);
    // The style of that name, else the one nearest in slant, then in weight (a family that
    // names its upright face "Book" or "Roman" has no "Regular").
    int best = styles.indexOf(keep);
    if (best < 0) {
        int nearest = INT_MAX;
        for (int i = 0; i < styles.size(); ++i) {
            const int off = (QFontDatabase::italic(family, styles[i]) != italic ? kSlantOff : 0) +
                            std::abs(QFontDatabase::weight(family, styles[i]) - weight);
            if (off < nearest) {
                nearest = off;
                best = i;
            }
        }
    }
    style_->setCurrentIndex(std::max(0, best));
    quiet_ = wasQuiet;
}

QFont FontChooser::currentFont() const
{
    const QString family = family_->currentFont().family();
    QFont f = style_->currentText().isEmpty() ? QFont(family)
                                              : QFontDatabase::font(family, style_->currentText(), int(pointSize_));
    f.setPointSizeF(pointSize_);
    f.setUnderline(underline_->isChecked());
    f.setStrikeOut(strikeOut_->isChecked());
    return f;
}

void FontChooser::setCurrentFont(const QFont& font)
{
    quiet_ = true;
    family_->setCurrentFont(font);
    const QString family = family_->currentFont().family();
    fillStyles(family, QFontDatabase::styleString(font), font.italic(), font.weight());
    pointSize_ = font.pointSizeF() > 0 ? font.pointSizeF() : kFallbackSize;
    size_->setCurrentText(QLocale().toString(pointSize_, 'g', 4));
    strikeOut_->setChecked(font.strikeOut());
    underline_->setChecked(font.underline());
    quiet_ = false;
    changed();
}

void FontChooser::changed()
{
    if (quiet_)
        return;
    const QFont f = currentFont();
    shown_ = f;
    sample_->setSampleFont(f);
    emit currentFontChanged(f);
}

FontPanel::FontPanel(QWidget* parent, const TextFont& font, FontPanelCallbacks callbacks)
    : QDialog(parent, Qt::Tool)
    , last_(font)
    , callbacks_(std::move(callbacks))
{
    setObjectName("FontPanel");
    setWindowTitle(tr("Fonts"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    chooser_ = new FontChooser(this);
    QFont start = qtFont(font);
    start.setPointSizeF(font.pointSize);
    chooser_->setCurrentFont(start);
    layout->addWidget(chooser_);
    auto* row = new QHBoxLayout;
    shadow_ = new QCheckBox(tr("Shadow"), this);
    textColour_ = new QPushButton(tr("Text Colour..."), this);
    background_ = new QPushButton(tr("Background..."), this);
    row->addWidget(shadow_);
    row->addStretch();
    row->addWidget(textColour_);
    row->addWidget(background_);
    layout->addLayout(row);
    connect(chooser_, &FontChooser::currentFontChanged, this, &FontPanel::fontChanged);
    connect(shadow_, &QCheckBox::toggled, this, [this](bool on) {
        if (callbacks_.changeAttribute)
            callbacks_.changeAttribute(TextAttribute::Shadow, on);
    });
    auto colourButton = [this](QPushButton* b, TextColourRole role) {
        connect(b, &QPushButton::clicked, this, [this, role] {
            const QColor c = QColorDialog::getColor(Qt::black, this, tr("Colour"), QColorDialog::ShowAlphaChannel);
            if (c.isValid() && callbacks_.setColour)
                callbacks_.setColour(role, fromQColor(c));
        });
    };
    colourButton(textColour_, TextColourRole::Foreground);
    colourButton(background_, TextColourRole::Background);
    // It opens at the size its controls ask for, and is never made smaller than they need.
    resize(sizeHint());
}

void FontPanel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Beside the window, not over the picture where the user places and types the text (over a
    // corner of it only where the screen has no room beside); placed when it first shows, so
    // that hiding and showing it again keeps where the user moved it.
    if (!placed_ && parentWidget()) {
        const QWidget& window = *parentWidget()->window();
        platform::placeBeside(*this, window, over_.isEmpty() ? platform::onScreen(window) : over_);
        placed_ = true;
    }
}

void FontPanel::setRoomOver(QRect area)
{
    over_ = area;
    // A side panel came in under it: it moves off the panel's buttons. Beside the window, or
    // within the room left to it, it stays where it is.
    if (!placed_ || !isVisible() || !parentWidget() || area.isEmpty())
        return;
    const QWidget& window = *parentWidget()->window();
    if (frameGeometry().intersects(window.frameGeometry()) && !area.contains(frameGeometry()))
        platform::placeBeside(*this, window, area);
}

void FontPanel::fontChanged(const QFont& q)
{
    TextFont f = last_;
    f.family = q.family().toStdString();
    f.pointSize = q.pointSizeF() > 0 ? q.pointSizeF() : q.pixelSize();
    f.bold = q.bold();
    f.italic = q.italic();
    const bool underline = q.underline(), strike = q.strikeOut();
    const bool fontChanged =
        f.family != last_.family || f.pointSize != last_.pointSize || f.bold != last_.bold || f.italic != last_.italic;
    if (underline != last_.underline && callbacks_.changeAttribute)
        callbacks_.changeAttribute(TextAttribute::Underline, underline);
    if (strike != last_.strikeOut && callbacks_.changeAttribute)
        callbacks_.changeAttribute(TextAttribute::Strikethrough, strike);
    f.underline = underline;
    f.strikeOut = strike;
    last_ = f;
    if (fontChanged && callbacks_.changeFont)
        callbacks_.changeFont(f);
}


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
                             changed(fromQColor(c));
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

namespace {

// A format change applies to the selected text only.
void mergeIntoSelection(AnnotationTextField& f, const QTextCharFormat& format)
{
    QTextCursor cursor = f.textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
}

} // namespace

void AnnotationTextField::setSelectionFont(const TextFont& font)
{
    AnnotationTextField* f = this;
    QTextCharFormat format;
    const QFont q = qtFont(font);
    format.setFontFamilies({q.family()});
    format.setProperty(QTextFormat::FontPixelSize, q.pixelSize());
    format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(font.italic);
    mergeIntoSelection(*f, format);
    // The typing that follows takes the new font too.
    f->mergeCurrentCharFormat(format);
}

void AnnotationTextField::setSelectionAttribute(TextAttribute attribute, bool on)
{
    AnnotationTextField* f = this;
    QTextCharFormat format;
    switch (attribute) {
    case TextAttribute::Underline:
        format.setFontUnderline(on);
        break;
    case TextAttribute::Strikethrough:
        format.setFontStrikeOut(on);
        break;
    case TextAttribute::Shadow:
        // A shadow: the text drawn with a soft grey outline.
        if (on)
            format.setTextOutline(QPen(QColor(0, 0, 0, 90), 1));
        else
            format.setTextOutline(QPen(Qt::NoPen));
        break;
    }
    mergeIntoSelection(*f, format);
}

void AnnotationTextField::setSelectionColour(TextColourRole role, const RGBA& colour)
{
    AnnotationTextField* f = this;
    QTextCharFormat format;
    const QColor c = toQColor(colour);
    switch (role) {
    case TextColourRole::Foreground:
        format.setForeground(c);
        break;
    case TextColourRole::Background:
        format.setBackground(c);
        break;
    case TextColourRole::Underline:
        format.setUnderlineColor(c);
        break;
    case TextColourRole::Strikethrough:
        return; // Qt draws the strike in the text's colour
    }
    mergeIntoSelection(*f, format);
}

} // namespace drawing
