// Windows on the screen: the program's windows are laid out for a desktop, and on a 1280 x 720
// screen their bottom panels would fall below its edge, out of the user's reach; a window is
// made to fit before it is shown, never below its minimum size. A tool panel (the font panel)
// stands beside the window it serves, not over the picture the user is working on; where the
// screen has no room for it there, over a corner of the picture, never over the window's bars of
// controls (a panel over the settings or the output buttons would leave them out of reach).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QFileDialog;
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

// Where a widget lies on the screen (its inside, in screen coordinates).
QRect onScreen(const QWidget& widget);

// The gap between a tool panel standing over the picture and the picture's edges.
inline constexpr int kPanelInset = 12;

// Where a tool panel's frame of `panel` size stands beside the frame of the window it serves,
// so that it covers nothing of that window: right of it where the screen's free area has room,
// else left of it, its top at the window's top, on the screen. Without room either side it stands
// over `over` (the part of the window it may cover: the picture, not the bars of controls around
// it), in its upper right corner, away from the picture's own buttons at its left and bottom, and
// on the screen; in its upper left corner where it is narrower than the panel.
QPoint besideWindow(QRect windowFrame, QSize panel, QRect available, QRect over);

// The size of a tool panel's frame beside the frame of the window it serves: `panel` where the
// screen's free area has room for it right or left of the window, else `minimum`, so that it
// stands beside the window after all or, over the window, covers as little of it as it can.
QSize sizeBeside(QRect windowFrame, QSize panel, QSize minimum, QRect available);

// Puts a tool panel about to be shown beside the window it serves, at its minimum size when it
// has no room there at its own; without room even for that, over `over` (screen coordinates).
void placeBeside(QWidget& panel, const QWidget& window, QRect over);

// Where a dialog's frame, now at `frame`, stands so that it covers as little as it can of `keep`
// (what the user is working on, in the same screen coordinates) within the screen's free area:
// where it is if it covers nothing of it there, else beside, below or above it, whichever covers
// the least (the first of these on a tie).
QPoint clearOf(QRect frame, QRect keep, QRect available);

// Moves a dialog about to be shown, of its present size and centred on its parent by default,
// off `keep` (screen coordinates). Where it would still cover some of `keep`, it is made as
// narrow as the wider room beside `keep` first, where that room holds its minimum size.
void placeClearOf(QWidget& dialog, QRect keep);

// Qt's own file chooser, about to be shown: at its own size it cuts the texts of its size, kind
// and date columns ("152...KiB"); these columns take the width their texts need, the names the
// rest, in a chooser made large enough for them where the screen has room.
void fitFileColumns(QFileDialog& dialog);

} // namespace platform
