#pragma once
// The frame every mode window shares: each stores its area (the window without the window
// manager's frame) when it moves and when a resize ends, and the next mode window to load opens
// on it, so the window stays where the user left it across mode switches.
#include <QRect>

#include <optional>

std::optional<QRect> lastModeWindowFrame();
void storeModeWindowFrame(const QRect& area);
