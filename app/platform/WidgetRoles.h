// Roles a window gives some of its widgets, read by the window's own layout and by the layout
// checks of the tests: an overlay is drawn over its siblings on purpose (a picture's drawing
// layer, a panel's background, a plate floating over the picture), so sharing space with them
// is not a fault of the layout.
#pragma once

#include <QObject>
#include <QVariant>

namespace platform {

inline constexpr const char* kOverlayProperty = "solvikOverlay";

inline void declareOverlay(QObject* widget)
{
    if (widget)
        widget->setProperty(kOverlayProperty, true);
}

inline bool isDeclaredOverlay(const QObject* widget)
{
    return widget && widget->property(kOverlayProperty).toBool();
}

} // namespace platform
