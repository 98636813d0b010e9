// The device finder sheet of the Visualizer and its split-screen twin: one discovery pass
// about once a second on "threadName_FindDevices" (USB enumeration, the joined access point,
// or the station-mode broadcast), the access-point wait, the station logins, and the end of
// the search through GlobalVar's isFindDevicesFinish. The window renders `state()` and
// forwards its buttons and table selections here; nothing in this class is a widget.
#pragma once

#include "devices/CoreWlan.h"
#include "devices/DeviceRecords.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devices {

struct FinderState {
    int panel = -1; // 0 USB, 1 access point, 2 station, -1 none shown
    std::string usbTitle, usbDescription;
    bool usbCloseVisible = false;
    // Access-point panel.
    struct APRow {
        std::string ssid;
        bool lockShown = false;
        std::string signalImage;
        bool connectedMark = false;
    };
    std::vector<APRow> apRows;
    int apSelectedRow = -1;
    bool apConnectEnabled = false, apCloseEnabled = true, apProgressVisible = false, refreshVisible = true;
    bool locationLabelHidden = true;
    // Station panel.
    struct STARow {
        std::string name, ip;
    };
    std::vector<STARow> staRows;
    bool staConnectVisible = false, staConnectEnabled = false, staCloseVisible = false, staCloseEnabled = true;
    // Shown when the search has found nothing within its bound (the search goes on).
    bool nothingFound = false;
    std::string nothingFoundText;
    bool closed = false;
};

class FindDevicesController {
public:
    enum class Mode { Visualizer, SplitScreen };
    explicit FindDevicesController(Mode mode = Mode::Visualizer);
    ~FindDevicesController(); // stops the finder and its helper threads (bounded)

    // Window hooks, called on the main thread: a changed state, a segue by name
    // ("STA_Login_Segue", "VM_STAAutoLoginErr_Segue", "KeyPassword_Segue" and the split-screen
    // names), and the end of the sheet.
    std::function<void()> onStateChanged;
    std::function<void(const std::string&)> performSegue;
    std::function<void()> onClose;

    // Timing of the passes and waits (tests shorten them).
    struct Timing {
        std::chrono::milliseconds pass{1000};
        std::chrono::milliseconds apWaitShort{2000}, apWaitLong{6000}, apWaitEnd{1000};
        std::chrono::milliseconds loginPoll{500};
        std::chrono::milliseconds nothingFoundAfter{10000};
    } timing;

    FinderState state() const;
    const std::string& strMachineMAC() const { return strMachineMAC_; }
    const std::string& strMAC_withUDPBroadcastFormat() const { return strMAC_withUDPBroadcastFormat_; }

    // Opening: panel by GlobalVar nConnectionType, then the finder thread.
    void viewDidLoad();
    void getMachineMacAddress();

    // Buttons and selections (main thread).
    void Button_USB_Close_click();
    void Button_AP_Close_click();
    void Button_STA_Close_click();
    void Button_Refresh_click();
    void Button_AP_Connect_click();
    void Button_STA_Connect_click();
    void tableViewSelectionDidChange_AP(int row);
    void tableViewSelectionDidChange_STA(int row);
    // After the access-point password sheet joined a network.
    void notify_UpdateSelectJoinAP();

    // Pieces of the passes, exposed for tests.
    void update_TableView_WiFiAP_currentAPPos();
    static std::string funcFind_SecurityName(const CWNetwork& network) { return securityName(network); }

private:
    void threadFunc_FindDevices();
    void usbPass();
    void apPass();
    void staPass();
    void startAccessPointWait();
    void threadFunc_ConnectedKestal_AP();
    void threadFunc_STALogin();
    void threadFunc_STAAutoLogin();
    void closeFindDevices2();
    void checkNothingFound(bool found);
    // Runs f on the main thread and waits (bounded); then tells the window.
    void onMain(const std::function<void()>& f);
    // Waits up to d unless the sheet stops; false when it stopped.
    bool pause(std::chrono::milliseconds d);
    void startHelper(const char* name, std::function<void()> body);
    void log(const std::string& text);

    Mode mode_;
    mutable std::mutex mutex_;
    FinderState state_;
    std::string strMachineMAC_, strMAC_withUDPBroadcastFormat_;
    uint64_t nWiFiDetectCount_backup_ = 0;
    bool isSelectedAP_ = false;
    std::atomic<bool> apWaitRunning_{false};
    std::chrono::steady_clock::time_point started_;

    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopping_ = false;
    std::thread finder_;
    std::mutex helpersMutex_;
    std::vector<std::thread> helpers_;
    uint64_t joinObserver_ = 0;
};

} // namespace devices

// The names of the two sheets.
using FindDevicesViewController = devices::FindDevicesController;
using FindDevices2ViewController = devices::FindDevicesController;
