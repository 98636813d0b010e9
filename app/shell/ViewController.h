// The start-up controller: runs once per launch and shows nothing of its own. It checks the
// camera, microphone and location access, creates the working folders and the day's log file,
// decides the output folder, installs and reads Settings.plist, empties the annotation lists
// and hands over to the output-folder chooser ("Segue_SetOutput") or to the Visualizer window
// ("Main_Segue").
#pragma once

#include "shell/SegueController.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class ViewController : public SegueController, public std::enable_shared_from_this<ViewController> {
public:
    // builtInSettings: the resource copy of Settings.plist.
    explicit ViewController(std::filesystem::path builtInSettings);
    ~ViewController() override;

    // The whole start-up sequence; main thread. The segue follows from the event loop.
    void viewDidLoad();

    void requestPermissionToAccessCamera();
    void requestPermissionToAccessMicrophone();
    void requestPermissionToAccessLocation();
    void generatePath_to_GlobalVar();
    static std::string funcGetCurrentDateStringForLogFile();
    void setupSettingsPlist();
    void WriteLogFile(const std::string& text);
    void threadFunc_MainSegue();
    void func_MainSegue();
    void func_SetOutputSegue();

    bool isRequestPermissionCamera() const { return isRequestPermissionCamera_; }
    bool isRequestPermissionMicrophone() const { return isRequestPermissionMicrophone_; }
    bool isRequestPermissionLocation() const { return isRequestPermissionLocation_; }
    bool isNeedSetOutput() const { return isNeedSetOutput_; }

private:
    std::filesystem::path builtInSettings_;
    bool isRequestPermissionCamera_ = false;
    bool isRequestPermissionMicrophone_ = false;
    bool isRequestPermissionLocation_ = false;
    bool isNeedSetOutput_ = false;
};

// Where a camera or microphone check landed, as the access table names the cases.
enum class DeviceAccess { NotDetermined, Restricted, Denied, Authorized, None };
// Tries to open each device node that matches (read-only, non-blocking) and reports the best
// result: one that opens is Authorized, nodes that refuse are Denied, no node at all is None.
DeviceAccess probeDeviceNodes(const std::filesystem::path& folder, const std::string& prefix,
                              const std::string& suffix = {});
