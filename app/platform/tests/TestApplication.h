// The widget test programs' QApplication on this (main) thread: made at the first call, kept
// until the program ends, and the thread adopted as the main thread. Off screen, the virtual
// screen is as large as a desktop's (the plug-in's own is 800 by 600), so windows of their
// usual size lie wholly on it and points anywhere in them can be found and clicked.
#pragma once

#include "platform/DispatchQueue.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace platform {

// Off screen, a virtual screen of the given size for the program's QApplication: called before
// testApplication(), it takes the place of the large one (a test of a small screen).
inline void useOffscreenScreenOfSize(int width, int height)
{
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if (!platformName || std::strcmp(platformName, "offscreen") != 0)
        return;
    // A file of this process in its own temporary folder (test programs get one each): test
    // programs starting together never share, replace or remove each other's file.
    const QString size = QString("%1x%2").arg(width).arg(height);
    const QByteArray file = QDir::temp()
                                .filePath(QString("offscreen-screen-%1-%2.json").arg(size).arg(QCoreApplication::applicationPid()))
                                .toLocal8Bit();
    QFile config(QString::fromLocal8Bit(file));
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(QString(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(width)
                         .arg(height)
                         .toUtf8());
    config.close();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).constData(), 1);
}

inline void useLargeOffscreenScreen() { useOffscreenScreenOfSize(2560, 1600); }

inline QApplication& testApplication()
{
    static int argc = 1;
    static char arg0[] = "solvik_widget_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = [] {
        useLargeOffscreenScreen();
        return new QApplication(argc, argv);
    }();
    MainThread::adopt();
    return *app;
}

// Runs the main thread's events until done() holds, at most for the bound; false when the
// bound passed first.
inline bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace platform
