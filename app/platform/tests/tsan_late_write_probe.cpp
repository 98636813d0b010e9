// A race on purpose, for the ThreadSanitizer build's check that marking the main thread's
// hand-overs hides no race of ours: the worker writes after it has posted, so the posted task's
// read is ordered with nothing, and the run time must report it (and end with its report status).
#include "platform/DispatchQueue.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
int late = 0; // written by the worker after posting, read by the posted task
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::MainThread::adopt();
    bool ran = false; // main thread only
    std::thread worker([&ran] {
        platform::MainThread::post([&ran] {
            ran = true;
            std::printf("read %d\n", late);
        });
        late = 1;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();
    worker.join();
    return ran ? 0 : 1;
}
