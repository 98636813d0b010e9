#pragma once
// The frame every mode window shares: each stores its area (the window without the window
// manager's frame) when it moves and when a resize ends, and the next mode window to load opens
// on it, so the window stays where the user left it across mode switches.
#include <QRect>
#include <QSize>

#include <optional>

// The size a mode window opens at while no mode window has stored a frame in this run.
inline constexpr QSize kFirstModeWindowSize { 1024, 768 };

// The stored frame, where it has a width and a height.
std::optional<QRect> lastModeWindowFrame();
void storeModeWindowFrame(const QRect& area);

// A mode window being set up takes the stored frame, else the first size where it stands: its
// place is set only from a stored frame, so a new window is placed by the window manager, title
// bar on the screen. Fitting it to the screen's free area comes after.
template <class Window>
void takeModeWindowFrame(Window& window)
{
    if (const auto last = lastModeWindowFrame())
        window.setGeometry(*last);
    else
        window.resize(kFirstModeWindowSize);
}
