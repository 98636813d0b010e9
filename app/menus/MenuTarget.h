// What one camera pop-up works on: the Visualizer's camera or one split-screen pane's. The
// pop-ups are written once and bound to a target; the pane copies differ only in the fields of
// GlobalVar they reach, their notification names and the repetition to same-camera panes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KestalCOM;
class MyVideo2;
class MyWiFiDevice2;
class VVUVCController;

namespace menus {

struct MenuTarget {
    int pane = 0; // 0 the Visualizer, 1 to 4 a split-screen pane

    static MenuTarget visualizer() { return {0}; }
    static MenuTarget ofPane(int number) { return {number}; }
    bool isPane() const { return pane != 0; }

    // Connection type 0 is USB; every other type counts as Wi-Fi.
    static bool usb();
    std::shared_ptr<VVUVCController> uvc() const;
    void setUvc(std::shared_ptr<VVUVCController> controller) const;
    // The HTTP channel: the shared one for the Visualizer, the pane's own for a pane (kept alive
    // by the returned pointer while a request runs).
    std::shared_ptr<KestalCOM> kestal() const;
    std::shared_ptr<MyWiFiDevice2> wifiRecord() const;
    std::shared_ptr<MyVideo2> usbRecord() const;
    // The Wi-Fi camera's chip family (0 when there is no record).
    int64_t asicType() const;

    // The status-normal notification of one control ("Brightness", "Lamp", ...), named after
    // the control and the window.
    std::string closeNotification(const std::string& control) const;
};

// The other panes that show the camera of the given pane, in ascending order. Over USB: the
// panes whose device entry equals this pane's and which have a UVC controller. Over Wi-Fi: the
// panes of the current layout that stream and whose Wi-Fi entry equals this pane's.
std::vector<int> sameCameraPanes(int pane, bool usb);

// Whether a pane belongs to the layout held in nSplitMode (pane k from 16 * k on).
bool paneInLayout(int pane, int64_t splitMode);

} // namespace menus
