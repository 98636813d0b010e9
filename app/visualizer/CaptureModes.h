// Switching the bottom panel between its four capture functions: which panels, overlays and
// buttons each function shows, and the tool-panel saves and restores around it. No widget here:
// the window's controls come through ControlPanel and its own steps through hooks.
#pragma once

#include "visualizer/CaptureControls.h"

#include <functional>

namespace visualizer {

struct CaptureModeHooks {
    std::function<void()> enterDocumentCrop; // document capture's own steps
    std::function<void()> enterStopMotion;   // strip, counter, format choice
    std::function<void()> enterRecord;       // the USB format above 4K
    std::function<void()> hideStopMotionStrip;
    std::function<void()> hideExpandPanel;
    std::function<void(CaptureFunction)> functionChanged; // stored in the shared state
    std::function<bool()> manualCrop;
    // Leaving Snapshot, where the tools stand as the camera state set them: the saved tool
    // states are taken afresh so that the restores below give those states back.
    std::function<void()> saveToolStates;
};

class CaptureModeSwitch {
public:
    CaptureModeSwitch(ControlPanel& panel, ToolPanelStates& tools, CaptureModeHooks hooks, CaptureFunction start = kSnapshot)
        : panel_(panel), tools_(tools), hooks_(std::move(hooks)), current_(start)
    {
    }

    CaptureFunction current() const { return current_; }
    static Control functionButton(CaptureFunction f);

    // A function button was clicked. The button of the current function stays selected and only
    // the chooser closes; any other function is entered.
    void select(CaptureFunction to);

private:
    void showPanels(CaptureFunction to);

    ControlPanel& panel_;
    ToolPanelStates& tools_;
    CaptureModeHooks hooks_;
    CaptureFunction current_;
};

} // namespace visualizer
