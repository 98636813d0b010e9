#pragma once
// The frame every mode window shares: each stores its area (the window without the window
// manager's frame) when it moves and when a resize ends, and the next mode window to load opens
// on it, so the window stays where the user left it across mode switches.
#include <QRect>
#include <QSize>

#include <optional>

// The size a mode window opens at while no mode window has stored a frame in this run.
inline constexpr QSize kFirstModeWindowSize { 1024, 768 };

std::optional<QRect> lastModeWindowFrame();
void storeModeWindowFrame(const QRect& area);

// The area a mode window now at `current` opens on: the stored frame where there is one, else
// its own place at the first size. Fitting it to the screen's free area comes after.
QRect modeWindowFrame(const QRect& current);
