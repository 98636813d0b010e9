#include "platform/WindowFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform
{

QSize fittedWindowSize(QSize wanted, QSize minimum, QRect available, QMargins frame)
{
    const QSize room = available.marginsRemoved(frame).size();
    return { std::max(minimum.width(), std::min(wanted.width(), room.width())),
        std::max(minimum.height(), std::min(wanted.height(), room.height())) };
}

void fitOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.resize(
        fittedWindowSize(window.size(), window.minimumSize(), screen->availableGeometry(), kWindowFrameAllowance));
}

} // namespace platform
