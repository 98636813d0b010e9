// A controller of the window switching: it hands over to the next window by the name of a
// switch ("Main_Segue", "Segue_SetOutput", ...), performed on the main thread from a named worker
// so that the step that decided it ends first, and its own window is closed by the controller
// of the window that opens next.
#pragma once

#include "core/GlobalVar.h"

#include <functional>
#include <string>
#include <thread>

class SegueController : public AppViewController {
public:
    ~SegueController() override;

    // Performs a window switch by its name; called on the main thread.
    std::function<void(const std::string& segue)> performSegue;
    // Closes this controller's window; called by the controller that opens next.
    std::function<void()> onCloseWindow;
    void closeWindow() override;

    // Waits until the segue thread has handed its switch to the main thread.
    void joinSegueThread();

protected:
    // Starts the named worker that hands the switch to the main thread (after the one before).
    void startSegueThread(const char* threadName, std::function<void()> body);
    // Performs the named switch when someone listens for it.
    void segue(const std::string& name);

private:
    std::thread segueThread_;
};
