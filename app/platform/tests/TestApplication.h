// The widget test programs' QApplication on this (main) thread: made at the first call, kept
// until the program ends, and the thread adopted as the main thread.
#pragma once

#include "platform/DispatchQueue.h"

#include <QApplication>

namespace platform {

inline QApplication& testApplication()
{
    static int argc = 1;
    static char arg0[] = "solvik_widget_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    MainThread::adopt();
    return *app;
}

} // namespace platform
