#include "drawing/TextStyle.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace drawing {

// Text is measured in points at one pixel per point, as every other annotation is.
QFont qtFont(const TextFont& f)
{
    QFont font(QString::fromStdString(f.family));
    font.setPixelSize(std::max(1, int(std::lround(f.pointSize))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

TextFont textFont(const QFont& q)
{
    TextFont f;
    f.family = q.family().toStdString();
    f.pointSize = q.pixelSize() > 0 ? q.pixelSize() : q.pointSizeF();
    f.bold = q.bold();
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikeOut = q.strikeOut();
    return f;
}

// ---------------------------------------------------------------------------------------------
// The font panel

} // namespace drawing
