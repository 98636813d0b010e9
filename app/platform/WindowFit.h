// A window on a screen smaller than the window's own size: the program's windows are laid out
// for a desktop, and on a 1280 x 720 screen their bottom panels would fall below its edge, out
// of the user's reach. A window is made to fit before it is shown, never below its minimum size.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform
{

// What the window manager adds around a window (title bar and borders), allowed for before the
// window is shown: its real frame is known only afterwards.
inline constexpr QMargins kWindowFrameAllowance { 8, 32, 8, 8 };

// The size of a window that wants `wanted` on a screen whose free area is `available`, with
// `frame` around it: as wanted where it fits, else as large as fits, but not below `minimum`.
QSize fittedWindowSize(QSize wanted, QSize minimum, QRect available, QMargins frame);

// Gives a window not yet shown the size that fits the free area of its screen.
void fitOnScreen(QWidget& window);

} // namespace platform
