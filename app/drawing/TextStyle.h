// The text styles of text objects as every mode's text tool keeps them: a font, the attributes
// the font panel switches and the colour roles it sets.
#pragma once

#include "drawing/DrawRecord.h"

#include <QFont>

#include <functional>
#include <string>

namespace drawing {

struct TextFont {
    std::string family = "Arial";
    double pointSize = 24;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    bool operator==(const TextFont&) const = default;
};

// What the font panel reports: a new font, or a change of one attribute of the selected text.
enum class TextAttribute { Underline, Strikethrough, Shadow };
enum class TextColourRole { Foreground, Background, Strikethrough, Underline };

struct FontPanelCallbacks {
    std::function<void(const TextFont&)> changeFont;
    std::function<void(TextAttribute, bool on)> changeAttribute;
    std::function<void(TextColourRole, const RGBA&)> setColour;
};

// Text is measured in points at one pixel per point, as every other annotation is.
QFont qtFont(const TextFont& f);
TextFont textFont(const QFont& q);

} // namespace drawing
