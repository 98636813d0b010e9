// The capture side of the Visualizer window: the bottom capture panel and its function chooser,
// the output-file panel with thumbnails, the stop-motion strip, counter and export dialog, and
// the tool states around each capture. It works on the window's outlets (found by name) and
// forwards to the capture controllers, which hold the logic.
//
// The preview reaches it through previewLink(): it attaches its pipeline, tells of each frame it
// hands to the pipeline (the recording converts the composed picture then) and passes on the
// Wi-Fi camera's decoded sound.
#pragma once

#include "visualizer/CaptureControllers.h"
#include "visualizer/CaptureControls.h"
#include "visualizer/CaptureModes.h"
#include "preview/DocumentTracker.h"
#include "visualizer/CaptureSound.h"
#include "visualizer/DocumentCapture.h"
#include "visualizer/DocumentCropPanel.h"
#include "visualizer/OutputPanel.h"
#include "visualizer/PanelSlide.h"
#include "visualizer/RecordingFeed.h"
#include "visualizer/Snapshot.h"
#include "visualizer/StopMotionStripView.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QWidget;
struct CaptureHooks;
struct DocumentHooks;

namespace platform {
class DispatchQueue;
}

namespace visualizer {

class VisualizerCapture;

// The panels that slide in and out, the edge they slide at and how long a slide takes.
struct PanelSlideSpec {
    SlideEdge edge;
    int ms;
};
std::optional<PanelSlideSpec> slidingPanel(Control c);

// The stop-motion transparent layer: a document smaller than the visible area is centred in it;
// at one-to-one it scrolls as the preview does, along each side where the picture fills the view.
QRect transparentLayerPlace(const QSize& document, const QSize& visible);
QPoint transparentLayerScroll(const QSize& picture, const QSize& visible, const QPoint& previewScroll);

// The preview's way into the capture side: the preview holds it and calls it from its own
// threads; once the capture is gone the calls do nothing.
class CapturePreviewLink {
public:
    void attachPreview(preview::PreviewPipeline* pipeline);
    // A frame went to the pipeline (the camera's thread).
    void frameDelivered(const preview::FrameTiming& timing, preview::FeedKind kind);
    // A recording picture the preview composed already (the camera's thread).
    void recordingFrame(preview::FramePtr frame);
    // A displayed picture while the document-crop panel is open (the render queue).
    void trackDocument(const preview::PicturePtr& display, preview::RectD placement);
    // Decoded sound of the Wi-Fi camera (the stream's thread).
    void cameraSound(std::shared_ptr<const preview::AudioChunk> chunk);
    // Where the preview's choice of microphone source is read; empty detaches. A recording asks
    // it when it starts; without it the sound server's default source is used.
    void setMicrophoneSource(std::function<std::string()> source);
    std::string microphoneSource();

private:
    friend class VisualizerCapture;
    std::mutex mutex_;
    VisualizerCapture* capture_ = nullptr;
    std::function<std::string()> microphoneSource_;
};

class VisualizerCapture : public QObject {
    Q_OBJECT
public:
    using OutletLookup = std::function<QWidget*(const std::string& name)>;
    VisualizerCapture(QWidget& window, OutletLookup outlets);
    ~VisualizerCapture() override; // waits (bounded) for a snapshot, a capture or an export

    // Answers the window controller's calls into the capture side.
    void installHooks(CaptureHooks& hooks);
    // And its calls about the multi-page scan (page list, save, cancel).
    void installDocumentHooks(DocumentHooks& hooks);
    std::shared_ptr<CapturePreviewLink> previewLink() const { return link_; }
    // The preview the stills and the recording pictures come from; null detaches. The pipeline
    // must stay alive until it is detached.
    void attachPreview(preview::PreviewPipeline* pipeline);
    // Whether the picture-in-picture camera is on (its still then goes into the snapshot).
    std::function<bool()> pipShown;
    // Asks the preview to open the camera at the format just stored in the shared state.
    std::function<void()> changeDeviceFormat;
    // Returns the preview to fit (after a snapshot that took objects drawn under fit).
    std::function<void()> previewFit;
    // Clears the selection of the annotation objects before a capture.
    std::function<void()> deselectAnnotations;
    // Pauses (false) and resumes the fading of the disappearing ink while a snapshot copies it.
    std::function<void(bool)> setDisappearInkUpdate;
    // The annotation layer's side of the tool rules (its displays and where the tool states live).
    void setToolHooks(ToolHooks hooks);
    // Starts a document capture on the named worker with the capture time text; document
    // capture fills it in.
    std::function<void(const DocCropCaptureThread& thread, const std::string& stamp)> documentCapture;
    // What the user is told and asked; tests replace them. Main thread.
    std::function<void(const std::string& message)> tellUser;
    std::function<bool(const std::string& message, const std::string& informative, const std::string& yes,
                       const std::string& no)> ask;

    // The buttons' work (their clicks call these).
    void Button_Snapshot_click();
    void Button_Record_click();
    void Button_StopRecord_click();
    void Button_BSideExpand_click();
    void Button_DocumentCrop_ManualCrop_click();
    void Button_DocumentCrop_Capture_click();
    // The multi-page scan mode: on shows the page list; off with pages asks to save them.
    void Button_DocMultiPageScanMode_click();
    // The multi-page save: one PDF of the pages (the progress thread's work), then the window
    // is given back. Any thread.
    void saveMultiPageScanNow();
    MultiPageSaveResult lastMultiPageSave() const;
    void selectFunction(CaptureFunction function);
    void Button_StopMotion_Capture_click();
    void Button_StopMotion_Export_click();
    void Button_StopMotionExport_Export_click();
    void Button_StopMotion_Exit_click();
    void Button_RSide_ArrowLeft_click();
    void Button_RSide_ArrowRight_click();
    // Lays the stop-motion transparent layer out at the preview's scale.
    void func_1by1DisplayTransparentLayer();

    // Wait until the last snapshot, or stop-motion capture or export, has finished; false when
    // the bound passed. On the main thread the event loop runs meanwhile, since the workers
    // hand their window work to it.
    bool waitForSnapshot(std::chrono::milliseconds bound);
    bool waitForDocumentCapture(std::chrono::milliseconds bound);
    DocumentCaptureResult lastDocumentCapture() const;
    // Document rectangles of a displayed picture (render queue): the shared state's list, the
    // overlay and the capture button follow them.
    void trackDocument(const preview::PicturePtr& display, preview::RectD placement);
    // The rectangle search the tracking uses (tests put their own in).
    void setRectangleDetector(std::shared_ptr<preview::RectangleDetector> detector);
    bool waitForStopMotion(std::chrono::milliseconds bound);

    Recorder& recorder() { return recorder_; }
    RecordingFeed& recordingFeed() { return feed_; }
    OutputPanelView& outputPanel() { return *outputView_; }
    OutputPanelView* pageList() { return pageView_; }
    // Lists the multi-page scan's pages again (after a page was scanned or the pages saved).
    void update_TableView_DocMultiPageScan();
    StopMotionStrip& strip() { return strip_; }
    StopMotionStripView& stripView() { return *stripView_; }
    CaptureModeSwitch& modes() { return *modes_; }
    ControlPanel& controls();
    PanelSlide& panelSlide() { return *slide_; }
    DocCropStatusNote& manualCropStatusNote() { return *statusNote_; }
    CaptureSound& captureSound() { return sound_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CapturePreviewLink;
    class WidgetPanel;
    // The constructor's steps.
    void setUpDialogs();
    void setUpStills();
    void setUpSnapshot();
    void setUpRecording();
    void setUpOutputPanels();
    void setUpStopMotion();
    void setUpCaptureModes();
    void setUpDocumentCapture();
    void startDocumentCapture(const DocCropCaptureThread& thread, const std::string& stamp);
    void setDocumentCaptureEnabled(bool enabled);
    void unselectedDocMultiPageScanMode();
    void restoreMultiPageControls();
    void connectButtons();
    // Hands work to the main thread for later; it is dropped when this capture side is gone by then.
    std::function<void(std::function<void(VisualizerCapture&)>)> laterOnMain();
    // Lists the output folder again, on the main thread (waited for).
    void updateOutputTableOnMain();
    QWidget* outlet(const std::string& name) const;
    void connectButton(const char* name, void (VisualizerCapture::*action)());
    void layoutPanels();
    void showMessage(const std::string& message);
    // Work of a worker thread on the main thread, waited for with a bound; skipped once the
    // window is closing.
    void onMain(const std::function<void()>& work);
    void enterStopMotion();
    void showManualCropStatus();
    // Moves the position hint off the found page's outline.
    void placePositionHint();
    void updateCounting(const std::string& position, size_t count);
    void showExportRunning(bool running);
    RecordingCamera recordingCamera();
    preview::PicturePtr livePicture() const;
    std::filesystem::path temporaryFolder() const;

    QWidget& window_;
    OutletLookup outlets_;
    PanelSlide* slide_ = nullptr; // owned as a child
    DocCropStatusNote* statusNote_ = nullptr; // owned as a child
    std::unique_ptr<WidgetPanel> panel_;
    SavedStates toolSave_;
    ToolSelection tools_;
    std::unique_ptr<ToolPanelStates> toolStates_;
    SnapshotInterfaceState snapshotState_;
    ExportButtonStates exportState_;
    std::unique_ptr<CaptureModeSwitch> modes_;

    mutable std::mutex previewMutex_;
    preview::PreviewPipeline* pipeline_ = nullptr;
    std::unique_ptr<StillSources> stills_;
    std::unique_ptr<SnapshotSequence> snapshot_;
    std::unique_ptr<platform::DispatchQueue> snapshotQueue_;

    CaptureSound sound_;
    Recorder recorder_;
    RecordingFeed feed_{recorder_};
    std::unique_ptr<RecordingController> recording_;

    StopMotionStrip strip_;
    std::unique_ptr<StopMotionController> stopMotion_;
    QPointer<StopMotionStripView> stripView_;

    std::unique_ptr<OutputPanelController> outputController_;
    QPointer<OutputPanelView> outputView_;
    std::unique_ptr<PageListController> pageController_;
    QPointer<OutputPanelView> pageView_;
    std::shared_ptr<CapturePreviewLink> link_ = std::make_shared<CapturePreviewLink>();

    std::unique_ptr<DocumentCaptureSequence> docCapture_;
    std::unique_ptr<platform::DispatchQueue> docCaptureQueue_;
    std::atomic<bool> docCaptureBusy_{false};
    std::unique_ptr<preview::DocumentTracker> tracker_;
    std::mutex trackerMutex_;
    SavedStates docCaptureSave_;
    mutable std::mutex docResultMutex_;
    DocumentCaptureResult lastDocResult_;
    SavedStates multiPageSave_;
    MultiPageSaveResult lastMultiPageSave_;
    std::atomic<bool> multiPageCancel_{false}; // the saving panel's Cancel
    QPointer<QWidget> savingPanel_;
    void showSavingPanel();
    QImage transparentFrame_; // the frame the counter last named
    std::atomic<bool> closing_{false};
};

} // namespace visualizer
