// The Split Screen controller without widgets: the four panes, the arrangement, the pane events
// of the menus (device, display mode, picture), pane loss, the composed frame, the composed
// snapshot and the recording of the composed view. The window implements SplitScreenView and
// hands over the geometry its layout produced; everything else is tested without a display.
//
// Threads: the public operations run on the main thread. Pane 1's render queue composes the
// split view after each pane-1 frame and, while recording, hands the composed frame to the
// recorder; a snapshot runs on its own thread. View calls are posted to the main thread and
// dropped once the controller is gone, so no worker ever waits for the main thread.
#pragma once

#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "preview/CaptureSource.h"
#include "preview/RtspDemuxer.h"
#include "splitscreen/PaneRender.h"
#include "splitscreen/SplitPane.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace visualizer {
class Recorder;
struct RecordingOutcome;
}

namespace splitscreen {

// What the controller asks of its window; called on the main thread.
class SplitScreenView {
public:
    virtual ~SplitScreenView() = default;
    virtual void showPanePicture(int pane, const preview::FramePtr& display) = 0;
    virtual void setSpinnerShown(int pane, bool shown) = 0;
    // A notice over the pane ("Camera disconnected", ...); empty hides it.
    virtual void setPaneNotice(int pane, const std::string& text) = 0;
    // The pane's status changed: menu and close buttons follow it.
    virtual void paneStatusChanged(int pane) = 0;
    // The arrangement changed: lay the panes out again (and report the geometry back).
    virtual void layoutChanged() = 0;
    virtual void recordingChanged(bool recording) = 0;
    virtual void outputWritten(const std::filesystem::path& file) = 0;
    virtual void showMessage(const std::string& text) = 0;
    // What camera finding shows. The tool panel's link indicator (connected shows the connection
    // type's link), its drawing tools, the panes' menu buttons and the bottom panel's buttons.
    virtual void showDeviceConnection(bool /*connected*/) {}
    virtual void setDrawingToolsEnabled(bool /*enabled*/) {}
    virtual void setMenuButtonsEnabled(bool /*enabled*/) {}
    virtual void setBottomPanelEnabled(bool /*enabled*/) {}
    // The camera of the access point did not answer: an alert naming it.
    virtual void showConnectionError(const std::string& /*deviceName*/) {}
};

// Where camera finding stands.
enum class ConnectionState { Finding, Connecting, Connected, Disconnected };

// The layout's result as the workers read it: copied on the main thread after every layout.
struct PaneGeometry {
    ComposeGeometry compose;
    std::array<platform::CGPoint, kMaxPanes> scroll{}; // lower-left scroll positions (one-to-one)
};

struct SnapshotResult {
    bool written = false;
    std::filesystem::path path;
    std::string error;
};

class SplitScreenViewController : public AppViewController {
public:
    // Builds a capture source for a USB camera's device node; tests give the synthetic one.
    using CaptureFactory = std::function<std::unique_ptr<preview::CaptureSource>(const std::string& devNode)>;

    explicit SplitScreenViewController(SplitScreenView* view);
    ~SplitScreenViewController() override;

    // Initial state, observers; the window calls it once it is built.
    void viewDidLoad();

    // Camera finding. What discovery found and the access point's check come through
    // `deviceHooks` (the program's by default); `presentFinder` shows the finder sheet on the main
    // thread (nothing when empty). A finder wait runs on its own thread; a new pass ends the
    // previous one, and so does the window going away.
    DeviceHooks deviceHooks = VisualizerHooks::shared().devices;
    std::function<void()> presentFinder;
    struct FinderTiming {
        std::chrono::milliseconds finderDelay{500}, poll{500}, settle{1000};
        std::chrono::milliseconds apFirstWait{2000}, apPoll{1000};
        int apPolls = 10;
        std::chrono::milliseconds bound{std::chrono::hours(1)};
    } finderTiming;
    // At the window's first showing: the finder is skipped when discovery already lists a usable
    // camera of the connection type; in every case the wait connects pane 1 once it is done.
    void startCameraFinding();
    // The connection chooser's choice: what runs stops, and the finder looks again.
    void func_SelectConnection(int32_t type);
    ConnectionState connectionState() const { return connectionState_.load(); }
    // The lists of the panes' device pop-ups, rebuilt from what discovery found.
    void generateSSDevicesList_fromFindMyDevice2(const DiscoveryResults& found);
    void generateSSWiFiDevicesList_fromFindMyDevice2(const DiscoveryResults& found);
    // A supported USB camera that opens for UVC control is listed.
    bool recheck_DetectedVideoDevices_hasSupportBuiltInDevice(const DiscoveryResults& found) const;
    // Stops every pane and a running recording; observers are dropped.
    void viewWillDisappear();
    void closeWindow() override;
    std::function<void()> onCloseWindow;
    // The window is going away: nothing is asked of it from here on, and what was posted to it
    // and has not run yet is dropped. The controller itself may live on (GlobalVar holds it).
    void detachView();

    CaptureFactory makeCaptureSource;
    // What a USB camera offers and its UVC control channel, asked at a pane's start (main thread);
    // empty: the device finder's format list and the camera's own channel. Tests give their own.
    std::function<std::vector<std::shared_ptr<MyVideoFormat2>>(const MyVideo2& camera)> listFormats;
    std::function<std::shared_ptr<VVUVCController>(const MyVideo2& camera)> openUvc;
    // The sound-server source of the chosen microphone (GlobalVar mySelectedSSAudio), asked on
    // pane 1's session queue; tests give their own. Empty is the server's default.
    MicrophoneSourceFn microphoneSource;
    // The microphone choice changed (event_Update_MicrophoneDevice): pane 1's USB camera goes on
    // with the new microphone, also during a recording.
    void restartRunning_AVFoundation1_SS_For_MicUpdate();
    preview::DemuxerOptions demuxerOptions;
    std::function<void()> playCaptureSound;
    // The drawing and tool layers over the panes (annotations, ink, grid, mask), BGRA with alpha
    // at the canvas size; the tool panel and the drawing provide them.
    std::function<std::vector<preview::FramePtr>()> overlayLayers;
    // Called on a pane's render queue as a render job takes its frame (before the frame is
    // rendered); tests hold the queue there. Set before any pane starts.
    std::function<void(int pane)> paneRendering;

    SplitPane& pane(int number) { return *panes_.at(size_t(number - 1)); }
    void setGeometry(const PaneGeometry& g);
    PaneGeometry geometry() const;

    // Pane 1's start once the USB cameras are found: its camera (the first supported one) runs,
    // and only when the list holds a supported camera; otherwise nothing at all happens and pane
    // 1 waits for the user's choice in its device menu.
    void startRunning_AVFoundation1_SS();
    // Pane events (also reached through their notifications).
    void func_ChangeSSDevice(int pane);
    void func_OpenImage(int pane);
    void func_ChangeSS_DisplayMode(int pane, int64_t mode);
    void func_ChangeSSResolution(int pane);
    // Close button of a pane.
    void func_Button_Cancel_click(int pane);
    // The layout button: the next arrangement; panes it no longer shows are closed.
    void Button_Shuffle_click();
    void setSplitMode(int64_t mode);

    // The composed frame of the last pane-1 run (null before the first).
    preview::FramePtr ciImageSS_CombineOutput() const { return composed_.load(); }
    // Composes the split view now from the panes' present pictures.
    preview::FramePtr composeNow();

    // The pane the user selected last (its frame in the snapshot has the selected colour).
    void setSelectedPane(int pane) { selectedPane_ = pane; }
    // The composed snapshot, written by the Snapshot settings; runs on the calling thread.
    SnapshotResult snapshot();
    // Button_Snapshot: the snapshot on its own thread; ignored while one runs.
    void Button_Snapshot_click();
    bool snapshotRunning() const { return snapshotRunning_; }
    bool waitSnapshot(std::chrono::milliseconds bound);
    // One pane's still as a JPEG file: with the setting for stills from the ring (App
    // USB_Main_Cap_New), the frame before the newest; else a USB camera's own still photo where it
    // gives one; else the pane's latest frame at the camera's size. False when there is none.
    bool capturePanePhoto(int pane, const std::filesystem::path& path);

    // Recording of the composed view, paced by pane 1.
    bool Button_Record_click();
    void finishRecording();
    bool isRecording() const;
    bool waitRecordingFinished(std::chrono::milliseconds bound);
    std::filesystem::path lastRecording() const;
    // Whether the running recording has written its first picture (before it, Stop records nothing).
    bool recordingHasPictures() const;

    // Pane loss as a source reports it (any thread): the pane stops and shows its notice. A
    // report about an earlier start than the pane's present one is dropped.
    void paneLost(int pane, const std::string& reason);
    void paneLost(int pane, uint64_t generation, const std::string& reason, const std::string& notice);
    // A pane's USB camera was unplugged (any thread): the recording ends, every USB pane stops and
    // the finder looks for a camera again, which then comes into pane 1. One recovery per loss,
    // however many panes report it, until pane 1's USB camera starts again.
    void cameraDisconnected(int pane, uint64_t generation);

private:
    void observe();
    void findCamera(bool showFinder);
    void stopFinding();
    bool pauseFinding(uint64_t pass, std::chrono::milliseconds d);
    bool passCurrent(uint64_t pass);
    void threadFunc_WaitingFinish_FindDevices2(uint64_t pass, bool showFinder);
    void finderWaitUsb(uint64_t pass, const DiscoveryResults& found);
    void finderWaitAccessPoint(uint64_t pass);
    void finderWaitStation(uint64_t pass);
    void startWifiPaneOne(uint64_t pass);
    void showConnection(uint64_t pass, ConnectionState state, bool menusAndBottom);
    // A USB pane's start: its UVC channel, its format list and choice, the lamp of the models that
    // start with it off.
    void prepareUsbCamera(int pane, const MyVideo2& camera);
    // Pane 1's format becomes the stored resolution (settings file and GlobalVar).
    void storePaneOneResolution();
    void paneRendered(int pane, const preview::FramePtr& display, const preview::FramePtr& frame, uint64_t generation);
    preview::FramePtr compose(const PaneGeometry& g, const preview::FramePtr& pane1Display);
    void post(std::function<void()> task);
    // With chooseFormat false the pane keeps the format its resolution menu stored.
    void startUsbPane(int pane, int64_t item, bool chooseFormat = true);
    void startWifiPane(int pane, int64_t item);
    void emptyPane(int pane);
    void recordingFinished(const visualizer::RecordingOutcome& outcome);
    // A streaming pane's still for the snapshot, through a file in the Temp folder that is gone
    // afterwards; null for other panes or when none could be taken.
    preview::FramePtr paneStill(int pane);
    void microphoneSound(std::shared_ptr<const std::vector<int16_t>> samples, int channels, int rate, int64_t pts);
    MicrophoneSourceFn chosenMicrophone();

    SplitScreenView* view_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::array<std::unique_ptr<SplitPane>, kMaxPanes> panes_;
    mutable std::mutex geometryMutex_;
    PaneGeometry geometry_;
    preview::SharedSlot<preview::Frame> composed_;
    std::atomic<bool> snapshotRunning_{false};
    std::thread snapshotThread_;
    std::unique_ptr<visualizer::Recorder> recorder_;
    std::unique_ptr<visualizer::Recorder> finishing_; // a finished recording whose file is being written
    std::atomic<bool> recording_{false};
    bool recordsMicrophone_ = false; // the running recording has a sound track of the microphone (under recordMutex_)
    std::chrono::steady_clock::time_point recordStart_;
    mutable std::mutex recordMutex_; // the recording hand-off and its file
    std::filesystem::path lastRecording_;
    bool observing_ = false;
    std::atomic<int> selectedPane_{1};

    // Camera finding: the pass number ends older waits; the supported-camera memory is the wait
    // thread's own.
    mutable std::mutex finderMutex_;
    std::condition_variable finderWake_;
    uint64_t finderPass_ = 0;
    bool finderStopping_ = false;
    std::thread finderThread_, apCheckThread_;
    std::atomic<ConnectionState> connectionState_{ConnectionState::Finding};
    // Set by a finder pass, read by pane 1's start on the main thread.
    std::atomic<bool> isSupportBuiltInUVC_{false};
    int64_t indexOf1stBuiltInUVC_ = -1;
    bool isIncludeBuiltInMic_ = false;
    int64_t indexOfMic_ = 0;
};

} // namespace splitscreen
