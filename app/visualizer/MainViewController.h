// The Visualizer window's controller: its start-up, the notifications it listens to, the wait
// for a camera, the disappearing-ink clock, tooltips and the layout after a resize. It reaches
// the window only through VisualizerView and the camera link, preview, capture, annotation and
// document work only through VisualizerHooks, so it runs without a display.
#pragma once

#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "drawing/DrawRecord.h"
#include "platform/DispatchQueue.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "visualizer/VisualizerView.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Keys as the window's key events give them; only these three mean anything here.
enum class VisualizerKey { Tab, Backspace, ForwardDelete, Other };

// The groups of controls whose enabled states are saved while a long step runs.
enum class ControlGroup {
    Snapshot,         // snapshot threads
    Record,           // the Record function (left-panel tools)
    Waiting,          // the waiting indicator (PIP to ClearAll)
    DocCapture,       // document-crop capture threads
    DocCrop,          // the Document Crop function
    StopMotionExport, // stop-motion export
    MultiPageSaving,  // multi-page saving
};

class MainViewController : public AppViewController, public std::enable_shared_from_this<MainViewController> {
public:
    MainViewController(VisualizerView& view, VisualizerHooks hooks = VisualizerHooks::shared());
    ~MainViewController() override;

    // Start-up, once per window, on the main thread.
    void viewDidLoad();
    // Observers on; called each time the view is about to be shown.
    void viewWillAppear();
    // Observers off and cameras stopped; called each time the view is about to be hidden.
    void viewWillDisappear();
    // The window is closing for good: the ink timer stops and the device-wait threads end.
    void windowWillClose();
    void closeWindow() override;

    // Key events of the focused Visualizer window (never a global hook). commandOnly: the
    // command key (Ctrl here) and no other modifier is held.
    bool keyDown(VisualizerKey key, bool anyModifier, bool commandOnly = false);
    // The keyboard's delete commands ("Command_BackSpace_Delete", "FullSizeKeyboard_Delete"):
    // the selected output files go to the trash after a question.
    void func_GDKeyboardClick(const std::string& command);

    // Start-up decision and device wait.
    bool recheck_DetectedVideoDevices_hasSupportBuiltInDevice();
    void startDeviceSearch(); // clears isFindDevicesFinish, starts both threads
    void threadFunc_DisplayFindDevicesUI();
    void func_EnterFindDevicesUI();
    void threadFunc_WaitingFinish_FindDevices();
    void threadFunc_CheckCorrectAPConnect();
    void func_CheckAPConnect_UnknowDevice();
    void threadFunc_ResetFlag_1stRenderPreview();

    // Disappearing ink. The ink clock ticks every 0.2 s; useManualInkClock stops it, so that a
    // caller (a test) ticks it by calling timer_ProcessingDisappearInk itself.
    void useManualInkClock();
    void timer_ProcessingDisappearInk();
    void func_UpdateDraw_DisappearInkObjs();

    // Tooltips, live resize.
    void setupTooltips();
    void setupTooltips_Enable();
    // Every control of the tooltip list gets its tooltip's text as its accessible name, always.
    void nameControls();
    void setupTooltips_Disable();
    void mainViewWindowDidEndLiveResize();

    // Window steps the device wait, the notifications and the hooks call: controls enabled,
    // disabled, shown or placed.
    void display_LSide_DeviceConnect();
    void display_LSide_DeviceDisconnect();
    void enable_Most_Button_LSide();
    void disable_Most_Button_LSide();
    void enable_Button_LSide_PIP();
    void disable_Button_LSide_PIP();
    void enable_MenuVisualizer();
    void disable_MenuVisualizer();
    void enable_ButtonInViewBSide();
    void disable_ButtonInViewBSide();
    void display_ProgressIndicator_Waiting();
    void hidden_ProgressIndicator_Waiting();
    void setButtonMenuVisualizerStatus_Normal();
    void func_Update_GeneralSetting_Output();
    void deselecting_ShapeObj();
    void updatePos_Button_DocMultiPageScanMode();
    void func_RearrangeLBtnsPos();

    // Notification handlers (work on the main thread, the poster waits) and their workers.
    void notify_SetButtonMenuVisualizerStatus_Normal();
    void notify_ChangeDevice_Visualizer();
    void notify_ChangeDeviceFormat_Visualizer();
    void notify_MenuV_1by1();
    void notify_MenuV_Fit();
    void notify_MenuV_ZoomIn();
    void notify_MenuV_ZoomOut();
    void notify_MenuV_Freeze(const std::any& object);
    void notify_deselectingObj();
    void notify_Update_GeneralSetting_Output();
    void notify_Update_GeneralSetting_Tooltip();
    void notify_Update_PIPSetting_Device();
    void notify_Update_PIPSetting_Resolution();
    void notify_Update_MicrophoneDevice();
    void funcCaptureSessionRuntimeError(const std::any& error);
    void notify_SelectConnection_USB();
    void notify_SelectConnection_WiFiAP();
    void notify_SelectConnection_WiFiSTA();
    void func_SelectConnection_USB();
    void func_SelectConnection_WiFiAP();
    void func_SelectConnection_WiFiSTA();
    void notifyScroller(const std::any& scrollView);
    void notify_StopMotion_ThumbListDelSelectObj_withKeyDel();
    void notify_MyVM_WindowWillMiniaturize();
    void notify_MyVM_LSideSelect_withKeyboardTab();
    void notify_DocMultiPageScan_Cancel();
    void notify_DocMultiPageScan_Save();

    // Saved enabled states of the controls.
    void saveControlGroup(ControlGroup group);
    void restoreControlGroup(ControlGroup group);
    bool savedEnableState(const std::string& flag) const;

    // Runs a step on the main thread and waits for it; gives up (false) when the controller
    // is closing before the step started, so a closing window never waits on its own threads.
    bool runOnMainThread(const std::function<void()>& step);

    VisualizerView& view() { return view_; }
    VisualizerHooks& hooks() { return hooks_; }
    bool isObserving() const { return observing_; }
    bool isInkTimerActive() const { return inkTimer_ && inkTimer_->isActive(); }
    // Joins the threads this window started (they end within one poll once closing is set).
    void joinThreads();

    // --- Window state
    std::atomic<bool> isScreen_Miniaturize{false};

    // --- Preview state
    std::unique_ptr<platform::DispatchQueue> m_CaptureSessionQueue_Visualizer;
    std::unique_ptr<platform::DispatchQueue> m_VideoDataOutputQueue_Visualizer;
    std::unique_ptr<platform::DispatchQueue> m_AudioDataOutputQueue_Visualizer;
    std::unique_ptr<platform::DispatchQueue> m_PreviewRaw2NSImageQueue_Visualizer;
    std::unique_ptr<platform::DispatchQueue> m_CaptureSessionQueue_VisualizerPIP;
    std::unique_ptr<platform::DispatchQueue> m_VideoDataOutputQueue_VisualizerPIP;
    std::unique_ptr<platform::DispatchQueue> m_PreviewRaw2NSImageQueue_VisualizerPIP;
    std::unique_ptr<platform::DispatchQueue> m_WritingQueue;
    std::atomic<uint64_t> nCount_1stRenderPreview{0};
    std::atomic<bool> isUseFFmpeg{false};
    std::atomic<bool> hasBFrame{false};
    std::atomic<bool> isParseHandlerRunning{false};
    std::atomic<int32_t> nCurrent_ClipViewW_Visualizer{0};
    std::atomic<int32_t> nCurrent_ClipViewH_Visualizer{0};
    std::atomic<int32_t> nClipViewW_Visualizer_backup{0};
    std::atomic<int32_t> nClipViewH_Visualizer_backup{0};
    std::atomic<bool> is1stRenderPreview{false};
    std::atomic<int64_t> nIdx_ciImageV_Stream{0};
    std::atomic<bool> isVisualizerPIP_ON{false};
    std::atomic<bool> hasVideo{false};
    std::atomic<bool> hasAudio{false};

    // --- Capture and recording state
    std::atomic<bool> isCanWrite{false};
    std::string strRecordingTempMP4FilePath;
    std::string strRecordingTempMOVFilePath;
    bool isUsedSingleOne_CVPixelBufferRef = false;
    std::atomic<bool> isSnapshotFinish{true};
    bool isMode_StopMotion = false;
    int64_t indexOfSelected_FPS = 0;
    std::atomic<bool> isDisp_CaptureAlert{false};
    std::atomic<bool> isCapture_Insert{false};
    std::atomic<bool> isCapture_Replace{false};

    // --- Annotation state
    std::atomic<bool> isDisappearInkObjsUpdateDone{false};
    int32_t nSpline_int = 0;
    // The annotation colour with its alpha (the colour well's): new shapes and strokes take it.
    drawing::RGBA annotationColour{1, 0, 0, 1};

private:
    struct Observer;
    void addObservers();
    void removeObservers();
    void startThread(const char* name, std::function<void()> body);
    bool sleepUnlessClosing(std::chrono::milliseconds d);
    void deviceWaitUSB();
    void deviceWaitAccessPoint();
    void deviceWaitStation();
    void selectConnection(int32_t type);
    // The start-up's steps.
    void setColorOptionAtStart();
    void setSharedStateAtStart();
    void setControllerStateAtStart();
    void setStopMotionControlsAtStart();
    void startInkClock();
    void setDocumentStateAtStart();
    void setDocumentControlsAtStart();
    void initializePanels();
    void listOutputFolder();
    void setRecordingStateAtStart();
    void listDocMultiPages();
    void startCameraSearchOrWait();
    void createQueues();
    void restoreTextFields();

    VisualizerView& view_;
    VisualizerHooks hooks_;
    std::vector<platform::NotificationCenter::Token> tokens_;
    bool observing_ = false;
    std::unique_ptr<QTimer> inkTimer_;

    std::mutex closingMutex_;
    std::condition_variable closingCv_;
    bool closing_ = false;
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_; // every thread this window started, joined when it closes
    std::map<std::string, bool> savedStates_;
};
