#include "menus/MenuTarget.h"

#include "core/GlobalVar.h"
#include "devices/DeviceRecords.h"
#include "devices/KestalCOM.h"
#include "devices/VVUVCController.h"

namespace menus {

namespace {

constexpr int kPaneCount = 4;
constexpr int64_t kPanesPerLayoutStep = 16; // the pane count sits in the high four bits

// The one shared channel of the Visualizer, as a pointer that never frees it.
std::shared_ptr<KestalCOM> sharedChannel()
{
    static std::shared_ptr<KestalCOM> channel(&KestalCOM::sharedInstance(), [](KestalCOM*) {});
    return channel;
}

} // namespace

bool MenuTarget::usb() { return GlobalVar::sharedInstance().nConnectionType() == 0; }

std::shared_ptr<VVUVCController> MenuTarget::uvc() const
{
    auto& gv = GlobalVar::sharedInstance();
    return isPane() ? gv.pane(pane).uvcSS() : gv.uvcSelectedVideo_Visualizer();
}

void MenuTarget::setUvc(std::shared_ptr<VVUVCController> controller) const
{
    auto& gv = GlobalVar::sharedInstance();
    if (isPane())
        gv.pane(pane).setUvcSS(std::move(controller));
    else
        gv.setUvcSelectedVideo_Visualizer(std::move(controller));
}

std::shared_ptr<KestalCOM> MenuTarget::kestal() const
{
    return isPane() ? GlobalVar::sharedInstance().pane(pane).objKestal() : sharedChannel();
}

std::shared_ptr<MyWiFiDevice2> MenuTarget::wifiRecord() const
{
    auto& gv = GlobalVar::sharedInstance();
    return isPane() ? gv.pane(pane).mySelectedSSWiFiDevice() : gv.mySelectedWiFiDev_Visualizer();
}

std::shared_ptr<MyVideo2> MenuTarget::usbRecord() const
{
    auto& gv = GlobalVar::sharedInstance();
    return isPane() ? gv.pane(pane).mySelectedSSVideo() : gv.mySelectedVideo_Visualizer();
}

int64_t MenuTarget::asicType() const
{
    auto record = wifiRecord();
    return record ? record->nASICType : 0;
}

std::string MenuTarget::closeNotification(const std::string& control) const
{
    if (isPane())
        return "event_Set_Button" + control + std::to_string(pane) + "_statusNormal";
    return "event_SetButton" + control + "Status_Normal";
}

bool paneInLayout(int pane, int64_t splitMode) { return pane == 1 || splitMode >= kPanesPerLayoutStep * pane; }

std::vector<int> sameCameraPanes(int pane, bool usb)
{
    auto& gv = GlobalVar::sharedInstance();
    std::vector<int> panes;
    for (int k = 1; k <= kPaneCount; ++k) {
        if (k == pane)
            continue;
        const PaneState& other = gv.pane(k);
        if (usb) {
            if (other.indexOfSelectedSSDevice() == gv.pane(pane).indexOfSelectedSSDevice() && other.uvcSS())
                panes.push_back(k);
        } else if (paneInLayout(k, gv.nSplitMode()) && other.nStatus_Preview() == 1 &&
                   other.indexOfSelectedSSWiFiDevice() == gv.pane(pane).indexOfSelectedSSWiFiDevice()) {
            panes.push_back(k);
        }
    }
    return panes;
}

} // namespace menus
