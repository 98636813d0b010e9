// The calls the Visualizer controller makes out of itself: into device discovery, the live
// preview, capture, annotation and document work. The program's start-up fills them (before the
// first Visualizer window) and each window adds its own capture side's calls; tests fill what
// they check. A call left empty does nothing, so a window opens and waits for a camera either
// way, and the controller needs none of those parts to run.
#pragma once

#include "core/StateCodes.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MainViewController;
class QWidget;
class MyVideo2;
class MyAudio2;
class MyWiFiDevice2;

// What discovery found, with the few record fields the device wait reads.
struct DetectedVideoDevice {
    std::shared_ptr<MyVideo2> record;
    int nDeviceType = kDeviceTypeOther;
    std::string strUniqueID;
    bool isInclude_Audio = false;       // the camera has its own microphone
    std::string strLocalizedName_Audio; // and that microphone's name
};

struct DetectedAudioDevice {
    std::shared_ptr<MyAudio2> record;
    bool isSystemBuiltInMic = false;
    std::string strLocalizedName;
};

struct DetectedWiFiDevice {
    std::shared_ptr<MyWiFiDevice2> record;
    std::string str_devname;
    std::string str_ip_address;
};

struct DiscoveryResults {
    std::vector<DetectedVideoDevice> arrayDetectVideoDevices;
    std::vector<DetectedAudioDevice> arrayDetectAudioDevices;
    std::vector<DetectedWiFiDevice> arrayDetectWiFiDevices;
    bool hasSupportBuiltInDevice = false;
};

struct DeviceHooks {
    // The discovery object's current lists.
    std::function<DiscoveryResults()> discoveryResults;
    // Whether the camera of this unique id opens as a UVC camera.
    std::function<bool(const std::string& strUniqueID)> canOpenUVC;
    // Presents the device finder sheet (main thread); it sets isFindDevicesFinish when done.
    std::function<void(MainViewController&)> func_EnterFindDevicesUI;
    // The Split Screen's finder over its window (main thread); it sets isFindDevicesFinish when
    // done, leaving a Wi-Fi choice in indexOfSelectedSSWiFiDetect.
    std::function<void(QWidget* window)> func_EnterFindDevices2UI;
    // Sends the query-all request to a camera's access point; the status is read by polling.
    std::function<void(const std::string& ip)> AP_QueryAll;
    // An APQueryStatus.
    std::function<long()> GetAPQueryAllStatus;
    std::function<void(MyWiFiDevice2&, int nASICType)> setNASICType; // an ASICType
};

using ControllerCall = std::function<void(MainViewController&)>;

struct PreviewHooks {
    ControllerCall startRunning_AVFoundation_AfterFindDevices_Visualizer;
    ControllerCall startRunning_WiFi_AfterFindDevices_Visualizer;
    ControllerCall stopWifiParseHandlerRunning;
    // Stops the picture-in-picture session, then the main session, each on its queue.
    ControllerCall stopCaptureSessions;
    ControllerCall func_ChangeDevice_Visualizer;
    ControllerCall func_ChangeDeviceFormat_Visualizer;
    ControllerCall func_ChangeDevice_VisualizerPIP;
    ControllerCall func_ChangeDeviceFormat_VisualizerPIP;
    ControllerCall func_Update_MicrophoneDevice;
    ControllerCall func_MenuV_1by1;
    ControllerCall func_MenuV_Fit;
    ControllerCall clearPreviewImage;
};

struct CaptureHooks {
    ControllerCall funcFindFilesIn_SharedPublicStopMotion; // refills the strip, last frame selected
    std::function<size_t(MainViewController&)> stopMotionFrameCount;
    std::function<void(MainViewController&, const std::string& position)> update_StopMotion_Counting;
    ControllerCall func_1by1DisplayTransparentLayer;
    ControllerCall rightClick_StopMotionThumbList_DeleteFrame;
    ControllerCall initializeUI_View_RSide;
    ControllerCall initializeUI_View_BSide;
    // Moves the output files selected in the right panel to the trash, after asking.
    ControllerCall deleteSelectedOutputFiles;
};

struct AnnotationHooks {
    ControllerCall initializeUI_View_USide;
    ControllerCall initializeUI_View_LSide;
    ControllerCall initializeUI_Visualizer;
    ControllerCall func_RearrangeLBtnsPos;
    ControllerCall func_SelectNextObj_withKeyboard_Tab;
    // Shows a text object's field in the annotation view again.
    std::function<void(MainViewController&, QObject* textField)> addTextFieldToPaintView;
    ControllerCall deselecting_ShapeObj;
    // The preview's first frames after a change: the objects re-mapped, the overlays and the
    // document-crop view laid out again.
    ControllerCall func_Update_MyVMObjs_1stRenderPreview;
    ControllerCall update_MaskDisplay;
    ControllerCall update_HighlightDisplay;
    ControllerCall func_Update_MyVMDocCrop_1stRender;
};

struct DocumentHooks {
    ControllerCall funcFindFilesIn_SharedPublicDocMulti;
    std::function<size_t(MainViewController&)> docMultiPageCount;
    ControllerCall enableComponents_whenDocMultiPageScanClicked;
    ControllerCall unselected_DocMultiPageScanMode;
    ControllerCall threadFunc_SavingProgress;
    ControllerCall threadFunc_Wait_DocMultiPageSaving;
};

struct VisualizerHooks {
    DeviceHooks devices;
    PreviewHooks preview;
    CaptureHooks capture;
    AnnotationHooks annotation;
    DocumentHooks document;

    // The hooks the program runs with, filled at start-up.
    static VisualizerHooks& shared();
};
