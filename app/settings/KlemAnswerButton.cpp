#include "KlemAnswerButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

QColor KlemAnswerButton::colorWithRGB(uint32_t rgb)
{
    return QColor::fromRgbF(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                            float(rgb & 0xFF) / 255.0f, 1.0f);
}

KlemAnswerButton::KlemAnswerButton(QWidget* parent) : QPushButton(parent) { commonInit(); }

KlemAnswerButton::KlemAnswerButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    commonInit();
}

void KlemAnswerButton::commonInit()
{
    auto width = [](double& w, double d) {
        if (w == 0)
            w = d;
    };
    width(borderNormalWidth_, 1);
    width(borderHoverWidth_, 1);
    width(borderHighlightWidth_, 1);
    width(borderSelectedWidth_, 2);
    auto color = [](QColor& c, uint32_t d) {
        if (!c.isValid())
            c = colorWithRGB(d);
    };
    color(borderNormalColor_, 0xC4C5CC);
    color(borderHoverColor_, 0xC4C5CC);
    color(borderHighlightColor_, 0xC4C5CC);
    color(borderSelectedColor_, 0x6482FA);
    color(normalColor_, 0x616266);
    color(hoverColor_, 0x616266);
    color(highlightColor_, 0x616266);
    color(selectedColor_, 0x5574F2);
    color(backgroundNormalColor_, 0xF2F3FA);
    color(backgroundHoverColor_, 0xF2F3FA);
    color(backgroundHighlightColor_, 0xE8E9EB);
    color(backgroundSelectedColor_, 0xE0E7FF);
    setCanSelected(true);
    // The button draws itself; the platform's own frame and press tracking are off.
    setFlat(true);
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(false);
    setFontColor(normalColor_);
}

void KlemAnswerButton::setButtonState(uint64_t state)
{
    if (state == buttonState_)
        return;
    buttonState_ = state;
    selected_ = state == AnswerButtonStateSelected;
    updateButtonApperaceWithState(state);
}

void KlemAnswerButton::setCanSelected(bool v)
{
    canSelected_ = v;
    updateButtonApperaceWithState(buttonState_);
}

void KlemAnswerButton::setHasBorder(bool v)
{
    hasBorder_ = v;
    updateButtonApperaceWithState(buttonState_);
}

void KlemAnswerButton::setTitle(const QString& title)
{
    setText(title);
    setFontColor(normalColor_);
}

void KlemAnswerButton::setFontColor(const QColor& color)
{
    if (text().isEmpty() || titleColor_ == color)
        return;
    titleColor_ = color;
    update();
}

void KlemAnswerButton::updateButtonApperaceWithState(uint64_t state)
{
    struct Look {
        double radius, width;
        QColor border, title, background;
        const QPixmap* image;
    };
    const Look looks[] = {
        {cornerNormalRadius_, borderNormalWidth_, borderNormalColor_, normalColor_, backgroundNormalColor_, &normalImage_},
        {cornerHoverRadius_, borderHoverWidth_, borderHoverColor_, hoverColor_, backgroundHoverColor_, &hoverImage_},
        {cornerHighlightRadius_, borderHighlightWidth_, borderHighlightColor_, highlightColor_, backgroundHighlightColor_,
         &highlightImage_},
        {cornerSelectedRadius_, borderSelectedWidth_, borderSelectedColor_, selectedColor_, backgroundSelectedColor_,
         &selectedImage_},
    };
    const Look& look = looks[state <= AnswerButtonStateSelected ? state : AnswerButtonStateNormal];
    if (!look.image->isNull())
        defaultImage_ = *look.image;
    if (!defaultImage_.isNull())
        setIcon(QIcon(defaultImage_));
    setFontColor(look.title);
    if (hasBorder_) {
        layerCornerRadius_ = look.radius;
        layerBorderWidth_ = look.width;
        layerBorderColor_ = look.border;
    } else {
        layerCornerRadius_ = 0;
        layerBorderWidth_ = 0;
        layerBorderColor_ = Qt::transparent;
    }
    layerBackgroundColor_ = look.background;
    update();
}

void KlemAnswerButton::enterEvent(QEnterEvent*)
{
    hover_ = true;
    if (isEnabled() && !selected_)
        setButtonState(AnswerButtonStateHover);
}

void KlemAnswerButton::leaveEvent(QEvent*)
{
    hover_ = false;
    if (!selected_)
        setButtonState(AnswerButtonStateNormal);
}

void KlemAnswerButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mouseUp_ = false;
    if (isEnabled() && !selected_)
        setButtonState(AnswerButtonStateHighlight);
}

void KlemAnswerButton::mouseMoveEvent(QMouseEvent*) {}

void KlemAnswerButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mouseUp_ = true;
    // While the button is held the pointer is grabbed and the leave notice comes only after the
    // release, so where the pointer is now decides whether it is still inside.
    hover_ = rect().contains(event->position().toPoint());
    if (!isEnabled())
        return;
    if (canSelected_ && hover_) {
        selected_ = !selected_;
        setButtonState(selected_ ? AnswerButtonStateSelected : AnswerButtonStateNormal);
    } else if (!selected_) {
        setButtonState(AnswerButtonStateNormal);
    }
    if (hover_)
        sendAction();
}

// Keys do not press the button; they go on to the window (its Tab and delete keys).
void KlemAnswerButton::keyPressEvent(QKeyEvent* event) { event->ignore(); }
void KlemAnswerButton::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

void KlemAnswerButton::sendAction()
{
    // After the current event has been handled, as a queued action.
    QMetaObject::invokeMethod(
        this, [this] { emit clicked(selected_); }, Qt::QueuedConnection);
}

bool KlemAnswerButton::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        updateButtonApperaceWithState(buttonState_);
    // Qt drops mouse events of a disabled widget; this button still tracks press and release.
    if (!isEnabled() && e->type() == QEvent::MouseButtonPress) {
        mousePressEvent(static_cast<QMouseEvent*>(e));
        return true;
    }
    if (!isEnabled() && e->type() == QEvent::MouseButtonRelease) {
        mouseReleaseEvent(static_cast<QMouseEvent*>(e));
        return true;
    }
    return QPushButton::event(e);
}

void KlemAnswerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = layerBorderWidth_ / 2;
    QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(r, layerCornerRadius_, layerCornerRadius_);
    p.fillPath(path, layerBackgroundColor_);
    if (layerBorderWidth_ > 0) {
        p.setPen(QPen(layerBorderColor_, layerBorderWidth_));
        p.drawPath(path);
    }
    QRect content = rect();
    if (!icon().isNull()) {
        const QSize size = iconSize();
        QPixmap pm = icon().pixmap(size, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // Grey pictures look the same greyed: a disabled button's picture is faded as well.
        p.setOpacity(isEnabled() ? 1.0 : 0.35);
        if (text().isEmpty()) {
            p.drawPixmap(QRect(QPoint(0, 0), size).translated(content.center() - QRect(QPoint(0, 0), size).center()), pm);
        } else {
            p.drawPixmap(QPoint(content.left() + 6, content.center().y() - size.height() / 2), pm);
            content.setLeft(content.left() + size.width() + 8);
        }
        p.setOpacity(1.0);
    }
    if (!text().isEmpty()) {
        QColor c = titleColor_.isValid() ? titleColor_ : normalColor_;
        if (!isEnabled())
            c.setAlphaF(0.4f);
        p.setPen(c);
        p.drawText(content, Qt::AlignCenter, text());
    }
}
