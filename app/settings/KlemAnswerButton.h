// The interface's own push button: four looks (normal, hover, highlight, selected), each with its
// corner radius, border, title colour, background and optional image, and an optional toggle
// that stays selected after a click. Callers drive it mostly by its state: 3 shows a tool as
// active, 0 clears it.
#pragma once

#include "settings/AnswerButtonState.h"

#include <QColor>
#include <QPixmap>
#include <QPushButton>

#include <cstdint>

class KlemAnswerButton : public QPushButton {
    Q_OBJECT
public:
    explicit KlemAnswerButton(QWidget* parent = nullptr);
    KlemAnswerButton(const QString& title, QWidget* parent = nullptr);

    // Stores a new state and restyles; the same state again does nothing at all.
    void setButtonState(uint64_t state);
    uint64_t buttonState() const { return buttonState_; }

    bool canSelected() const { return canSelected_; }
    void setCanSelected(bool v);
    bool hasBorder() const { return hasBorder_; }
    void setHasBorder(bool v);
    bool selected() const { return selected_; }
    bool hover() const { return hover_; }
    bool mouseUp() const { return mouseUp_; }

    // Sets the title and recolours it with the normal title colour, whatever the state.
    void setTitle(const QString& title);
    // Recolours the title; an empty title, or one already in that colour, is left alone.
    void setFontColor(const QColor& color);
    QColor fontColor() const { return titleColor_; }
    void updateButtonApperaceWithState(uint64_t state);

    // Per-state looks. Setting one does not restyle: it shows at the next restyle.
#define KLEM_STATE_FIELD(T, name, setter)                                                                       \
    T name() const { return name##_; }                                                                          \
    void setter(const T& v) { name##_ = v; }
    KLEM_STATE_FIELD(double, cornerNormalRadius, setCornerNormalRadius)
    KLEM_STATE_FIELD(double, cornerHoverRadius, setCornerHoverRadius)
    KLEM_STATE_FIELD(double, cornerHighlightRadius, setCornerHighlightRadius)
    KLEM_STATE_FIELD(double, cornerSelectedRadius, setCornerSelectedRadius)
    KLEM_STATE_FIELD(double, borderNormalWidth, setBorderNormalWidth)
    KLEM_STATE_FIELD(double, borderHoverWidth, setBorderHoverWidth)
    KLEM_STATE_FIELD(double, borderHighlightWidth, setBorderHighlightWidth)
    KLEM_STATE_FIELD(double, borderSelectedWidth, setBorderSelectedWidth)
    KLEM_STATE_FIELD(QColor, borderNormalColor, setBorderNormalColor)
    KLEM_STATE_FIELD(QColor, borderHoverColor, setBorderHoverColor)
    KLEM_STATE_FIELD(QColor, borderHighlightColor, setBorderHighlightColor)
    KLEM_STATE_FIELD(QColor, borderSelectedColor, setBorderSelectedColor)
    KLEM_STATE_FIELD(QColor, normalColor, setNormalColor)
    KLEM_STATE_FIELD(QColor, hoverColor, setHoverColor)
    KLEM_STATE_FIELD(QColor, highlightColor, setHighlightColor)
    KLEM_STATE_FIELD(QColor, selectedColor, setSelectedColor)
    KLEM_STATE_FIELD(QPixmap, normalImage, setNormalImage)
    KLEM_STATE_FIELD(QPixmap, hoverImage, setHoverImage)
    KLEM_STATE_FIELD(QPixmap, highlightImage, setHighlightImage)
    KLEM_STATE_FIELD(QPixmap, selectedImage, setSelectedImage)
    KLEM_STATE_FIELD(QColor, backgroundNormalColor, setBackgroundNormalColor)
    KLEM_STATE_FIELD(QColor, backgroundHoverColor, setBackgroundHoverColor)
    KLEM_STATE_FIELD(QColor, backgroundHighlightColor, setBackgroundHighlightColor)
    KLEM_STATE_FIELD(QColor, backgroundSelectedColor, setBackgroundSelectedColor)
#undef KLEM_STATE_FIELD
    QPixmap defaultImage() const { return defaultImage_; }

    // The look in force, as the last restyle left it.
    double layerCornerRadius() const { return layerCornerRadius_; }
    double layerBorderWidth() const { return layerBorderWidth_; }
    QColor layerBorderColor() const { return layerBorderColor_; }
    QColor layerBackgroundColor() const { return layerBackgroundColor_; }

    // 0xRRGGBB, fully opaque.
    static QColor colorWithRGB(uint32_t rgb);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void commonInit();
    void sendAction();

    bool canSelected_ = false;
    bool hasBorder_ = false;
    bool selected_ = false;
    bool hover_ = false;
    bool mouseUp_ = false;
    uint64_t buttonState_ = AnswerButtonStateNormal;
    double cornerNormalRadius_ = 0, cornerHoverRadius_ = 0, cornerHighlightRadius_ = 0, cornerSelectedRadius_ = 0;
    double borderNormalWidth_ = 0, borderHoverWidth_ = 0, borderHighlightWidth_ = 0, borderSelectedWidth_ = 0;
    QColor borderNormalColor_, borderHoverColor_, borderHighlightColor_, borderSelectedColor_;
    QColor normalColor_, hoverColor_, highlightColor_, selectedColor_;
    QPixmap normalImage_, hoverImage_, highlightImage_, selectedImage_;
    QColor backgroundNormalColor_, backgroundHoverColor_, backgroundHighlightColor_, backgroundSelectedColor_;
    QPixmap defaultImage_;

    QColor titleColor_;
    double layerCornerRadius_ = 0, layerBorderWidth_ = 0;
    QColor layerBorderColor_ = Qt::transparent, layerBackgroundColor_ = Qt::transparent;
};
