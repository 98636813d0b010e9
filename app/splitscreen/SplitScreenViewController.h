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
#include "preview/CaptureSource.h"
#include "preview/RtspDemuxer.h"
#include "splitscreen/PaneRender.h"
#include "splitscreen/SplitPane.h"

#include <array>
#include <atomic>
#include <chrono>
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
};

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
    // The panes' camera lists from the cameras the program found (the lists the device pop-ups
    // show), when they are still empty.
    void generateSSDevicesList();
    // Pane 1 takes the camera the program was showing, when there is one in the lists.
    void startPaneOneWithCurrentCamera();
    // Stops every pane and a running recording; observers are dropped.
    void viewWillDisappear();
    void closeWindow() override;
    std::function<void()> onCloseWindow;
    // The window is going away: nothing is asked of it from here on, and what was posted to it
    // and has not run yet is dropped. The controller itself may live on (GlobalVar holds it).
    void detachView();

    CaptureFactory makeCaptureSource;
    preview::DemuxerOptions demuxerOptions;
    std::function<void()> playCaptureSound;
    // The drawing and tool layers over the panes (annotations, ink, grid, mask), BGRA with alpha
    // at the canvas size; the tool panel and the drawing provide them.
    std::function<std::vector<preview::FramePtr>()> overlayLayers;

    SplitPane& pane(int number) { return *panes_.at(size_t(number - 1)); }
    void setGeometry(const PaneGeometry& g);
    PaneGeometry geometry() const;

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
    // One pane's present frame at the camera's size as a JPEG file.
    bool capturePanePhoto(int pane, const std::filesystem::path& path);

    // Recording of the composed view, paced by pane 1.
    bool Button_Record_click();
    void finishRecording();
    bool isRecording() const;
    bool waitRecordingFinished(std::chrono::milliseconds bound);
    std::filesystem::path lastRecording() const;

    // Pane loss as a source reports it (any thread): the pane stops and shows its notice. A
    // report about an earlier start than the pane's present one is dropped.
    void paneLost(int pane, const std::string& reason);
    void paneLost(int pane, uint64_t generation, const std::string& reason, const std::string& notice);

private:
    void observe();
    void paneRendered(int pane, const preview::FramePtr& display, const preview::FramePtr& frame);
    preview::FramePtr compose(const PaneGeometry& g, const preview::FramePtr& pane1Display);
    void post(std::function<void()> task);
    void startUsbPane(int pane, int64_t item);
    void startWifiPane(int pane, int64_t item);
    void emptyPane(int pane);
    void recordingFinished(const visualizer::RecordingOutcome& outcome);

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
    std::chrono::steady_clock::time_point recordStart_;
    mutable std::mutex recordMutex_; // the recording hand-off and its file
    std::filesystem::path lastRecording_;
    bool observing_ = false;
    std::atomic<int> selectedPane_{1};
};

} // namespace splitscreen
