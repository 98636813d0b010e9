// Runs the main thread's events until a condition holds, up to a bound: what the controller
// posts to the main thread happens meanwhile.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
