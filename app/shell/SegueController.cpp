#include "shell/SegueController.h"

#include "platform/DispatchQueue.h"

SegueController::~SegueController() { joinSegueThread(); }

void SegueController::closeWindow()
{
    if (onCloseWindow)
        onCloseWindow();
}

void SegueController::joinSegueThread()
{
    // The segue thread may hold the last reference: then it ends by itself right after.
    platform::joinOrDetachSelf(segueThread_);
}

void SegueController::startSegueThread(const char* threadName, std::function<void()> body)
{
    joinSegueThread();
    segueThread_ = platform::startNamedThread(threadName, std::move(body));
}

void SegueController::segue(const std::string& name)
{
    if (performSegue)
        performSegue(name);
}
