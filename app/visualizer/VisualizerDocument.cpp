// The document-crop side of the Visualizer's capture: rectangle tracking on the displayed
// pictures, the capture threads and the controls frozen around them.
#include "visualizer/VisualizerCapture.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/VisualizerHooks.h"
#include "platform/LocalizedStrings.h"
#include "settings/DocMultiPageSaveDialog.h"
#include "visualizer/MainViewController.h"
#include "platform/DispatchQueue.h"
#include "visualizer/CaptureSettings.h"
#include "visualizer/DocumentCropPanel.h"
#include "visualizer/DocumentOcr.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <pthread.h>

namespace fs = std::filesystem;

namespace visualizer {

namespace {

using C = Control;

// The controls a document capture freezes, in the order their states are kept.
const std::vector<Control>& docCaptureControls()
{
    static const std::vector<Control> list = {
        C::Button_VisualizerMode, C::Button_SplitScreenMode, C::Button_WhiteboardMode, C::Button_Settings,
        C::Button_DeviceConnect, C::Button_DeviceDisconnect, C::Button_PIP, C::Button_Mask, C::Button_Highlight,
        C::Button_GridLines, C::Button_Select, C::Button_Move, C::Button_Shape, C::Button_Pen, C::Button_Eraser,
        C::Button_LineOption, C::Button_ColorOption, C::Button_Text, C::Button_ClearAll, C::Button_Snapshot,
        C::Button_Record, C::Button_StopRecord, C::Button_DocumentCrop_Capture, C::Button_DocumentCrop_ManualCrop,
        C::Button_Menu_Visualizer};
    return list;
}

// The controls a multi-page save freezes.
const std::vector<Control>& multiPageControls()
{
    static const std::vector<Control> list = {
        C::Button_VisualizerMode, C::Button_SplitScreenMode, C::Button_WhiteboardMode, C::Button_Settings,
        C::Button_DeviceDisconnect, C::Button_DeviceConnect, C::Button_Move, C::Button_DocumentCrop_ManualCrop,
        C::Button_DocumentCrop_Capture, C::Button_BSideExpand, C::Button_DocMultiPageScanMode, C::Button_Menu_Visualizer};
    return list;
}

VNRectangleObservation toShared(const preview::RectangleObservation& r)
{
    auto p = [](preview::PointD q) { return platform::CGPoint{q.x, q.y}; };
    VNRectangleObservation o;
    o.topLeft = p(r.topLeft);
    o.topRight = p(r.topRight);
    o.bottomRight = p(r.bottomRight);
    o.bottomLeft = p(r.bottomLeft);
    o.confidence = r.confidence;
    return o;
}

} // namespace

void CapturePreviewLink::trackDocument(const preview::PicturePtr& display, preview::RectD placement)
{
    std::lock_guard lock(mutex_);
    if (capture_)
        capture_->trackDocument(display, placement);
}

void VisualizerCapture::setRectangleDetector(std::shared_ptr<preview::RectangleDetector> detector)
{
    std::lock_guard lock(trackerMutex_);
    tracker_ = std::make_unique<preview::DocumentTracker>(std::move(detector));
}

void VisualizerCapture::setDocumentCaptureEnabled(bool enabled)
{
    laterOnMain()([enabled](VisualizerCapture& self) { self.controls().setEnabled(C::Button_DocumentCrop_Capture, enabled); });
}

void VisualizerCapture::trackDocument(const preview::PicturePtr& display, preview::RectD placement)
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    float scale = 1.f;
    {
        std::lock_guard lock(previewMutex_);
        if (pipeline_)
            scale = pipeline_->docScale();
    }
    gv.setFDocScaleValue(scale);
    const bool saving = gv.isDocMultiPageScanSaving();
    if (gv.isDocumentCrop_ManualCrop()) {
        if (!saving && !docCaptureBusy_.load())
            setDocumentCaptureEnabled(true);
        gv.setNTimes_VNRectDetect0(0);
        return;
    }
    preview::FramePtr frame = display ? display->render() : nullptr;
    if (!frame)
        return;
    preview::DocumentFrameInputs in;
    in.previewStatus = gv.nPreviewStatus_Visualizer();
    in.renderRect = placement;
    in.multiPageSaving = saving;
    in.snapshotFinish = snapshot_->isSnapshotFinish() && !docCaptureBusy_.load();
    in.multipleCropping = settingsInt(gv.strSettings_Document_EnableMultipleCropping_Current()) == 1;
    preview::DocumentTrackingActions act;
    act.enableCapture = [this] { setDocumentCaptureEnabled(true); };
    act.disableCapture = [this] { setDocumentCaptureEnabled(false); };
    std::lock_guard lock(trackerMutex_);
    if (!tracker_)
        tracker_ = std::make_unique<preview::DocumentTracker>(preview::makeDocumentRectangleDetector());
    tracker_->onFrame(*frame, in, act);
    // The user may have begun a manual crop while this frame was searched: its rectangles are
    // no longer wanted and must not clear the manual crop's frame.
    if (gv.isDocumentCrop_ManualCrop())
        return;
    const preview::DocumentTrackingState st = tracker_->state();
    std::vector<VNRectangleObservation> shared;
    for (const auto& r : st.withPrevOffset)
        shared.push_back(toShared(r));
    gv.setArrayVNRectangleObservation_withPrevOffset(shared);
    gv.setIsCIPerspectiveCorrection(st.perspectiveCorrection);
    gv.setNTimes_VNRectDetect0(st.misses);
    laterOnMain()([](VisualizerCapture& self) {
        if (QWidget* overlay = self.outlet("View_MyVMDocCrop"))
            overlay->update();
        self.placePositionHint();
    });
}

void VisualizerCapture::placePositionHint()
{
    QWidget* hint = outlet("View_Doc_MultiPageScan_PositionDescription");
    QWidget* overlay = outlet("View_MyVMDocCrop");
    QWidget* picture = outlet("ScrollView_MyVMDocCrop");
    if (!hint || !overlay || !picture || !hint->parentWidget())
        return;
    // The outlines' points are the overlay's, y upward; the hint stands in its parent's frame.
    QWidget* frame = hint->parentWidget();
    QRectF outline;
    for (const VNRectangleObservation& r : GlobalVar::sharedInstance().arrayVNRectangleObservation_withPrevOffset())
        for (const platform::CGPoint& p : {r.topLeft, r.topRight, r.bottomRight, r.bottomLeft}) {
            const QPointF at = frame->mapFromGlobal(overlay->mapToGlobal(QPointF(p.x, overlay->height() - p.y)));
            outline = outline.isNull() ? QRectF(at, QSizeF(1, 1)) : outline.united(QRectF(at, QSizeF(1, 1)));
        }
    const QRect shown(frame->mapFromGlobal(picture->mapToGlobal(QPoint(0, 0))), picture->size());
    hint->setGeometry(positionHintPlace(shown, outline));
}

void VisualizerCapture::setUpDocumentCapture()
{
    DocumentCaptureHooks h;
    h.disableControls = [this] {
        onMain([this] {
            for (Control c : docCaptureControls())
                docCaptureSave_[c] = controls().isEnabled(c);
            WriteLogFile("< Capture Disable:ColorOption is " + std::to_string(int(docCaptureSave_[C::Button_ColorOption])) + " >\n");
            for (Control c : docCaptureControls())
                controls().setEnabled(c, false);
            controls().setHidden(C::TextField_ColorOptionL1, true);
            controls().setHidden(C::TextField_ColorOptionL2, true);
        });
    };
    h.enableControls = [this] {
        onMain([this] {
            for (Control c : docCaptureControls()) {
                auto saved = docCaptureSave_.find(c);
                controls().setEnabled(c, saved != docCaptureSave_.end() && saved->second);
            }
            const bool colour = controls().isEnabled(C::Button_ColorOption);
            controls().setHidden(C::TextField_ColorOptionL1, !colour);
            controls().setHidden(C::TextField_ColorOptionL2, !colour);
        });
    };
    h.showWaiting = [this] {
        onMain([this] {
            if (QWidget* w = outlet("ProgressIndicator_Waiting"))
                w->show();
        });
    };
    h.hideWaiting = [this] {
        onMain([this] {
            if (QWidget* w = outlet("ProgressIndicator_Waiting"))
                w->hide();
        });
    };
    h.playCaptureSound = [this] { sound_.play(); };
    h.updateOutputList = [this] { updateOutputTableOnMain(); };
    h.updatePageList = [this] { onMain([this] { update_TableView_DocMultiPageScan(); }); };
    h.tellUser = [this](const std::string& m) { onMain([this, m] { tellUser(m); }); };
    h.log = [](const std::string& line) { WriteLogFile(line + "\n"); };
    h.setSnapshotFinish = [this](bool finished) { docCaptureBusy_.store(!finished); };
    h.liveSize = [this] {
        preview::PicturePtr live = livePicture();
        return live ? live->size() : preview::SizeI{};
    };
    h.state = [this] {
        preview::RectD render;
        {
            std::lock_guard lock(previewMutex_);
            if (pipeline_)
                render = pipeline_->renderRect();
        }
        return documentCaptureState(GlobalVar::sharedInstance(), render);
    };
    h.outputSettings = [] { return documentOutputSettings(GlobalVar::sharedInstance()); };
    h.temporaryFolder = [this] { return temporaryFolder(); };
    h.pageFolder = [] {
        fs::path folder = GlobalVar::sharedInstance().stringOfPath_SharedPublicDocMulti();
        std::error_code ec;
        fs::create_directories(folder, ec);
        return folder;
    };
    docCapture_ = std::make_unique<DocumentCaptureSequence>(*stills_, h);
    docCaptureQueue_ = std::make_unique<platform::DispatchQueue>("threadName_DocCropCapture");
    documentCapture = [this](const DocCropCaptureThread& thread, const std::string& stamp) { startDocumentCapture(thread, stamp); };
}

void VisualizerCapture::startDocumentCapture(const DocCropCaptureThread& thread, const std::string& stamp)
{
    if (docCaptureBusy_.exchange(true))
        return; // one capture at a time: the button is disabled until this one ends
    const std::string name = thread.threadName;
    const bool wifi = name.find("_Wifi") != std::string::npos;
    const bool multiPage = name.find("_MultiPageScan") != std::string::npos;
    stills_->setUseRing(stillsFromRing(GlobalVar::sharedInstance()));
    docCaptureQueue_->async([this, name, stamp, wifi, multiPage] {
        // The thread carries the worker's name (cut to what the kernel keeps).
        pthread_setname_np(pthread_self(), name.substr(std::string("threadName_").size(), 15).c_str());
        DocumentCaptureResult r = docCapture_->run(stamp, wifi, multiPage);
        {
            std::lock_guard lock(docResultMutex_);
            lastDocResult_ = std::move(r);
        }
        docCaptureBusy_.store(false);
    });
}

bool VisualizerCapture::waitForDocumentCapture(std::chrono::milliseconds bound)
{
    // Each poll gives the queue a moment to reach its marker: with no time at all a busy machine
    // never ran it before the check, and the wait missed a capture long finished.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!docCaptureQueue_->drain(std::chrono::milliseconds(20))) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (platform::MainThread::isCurrent())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

DocumentCaptureResult VisualizerCapture::lastDocumentCapture() const
{
    std::lock_guard lock(docResultMutex_);
    return lastDocResult_;
}

void VisualizerCapture::unselectedDocMultiPageScanMode()
{
    controls().setHidden(C::View_Doc_MultiPageScan_PositionDescription, false);
    controls().setHidden(C::View_Doc_MultiPageScan_Counting, true);
    controls().setHidden(C::View_DocRSide_MultiPageScan, true);
    controls().setButtonState(C::Button_DocMultiPageScanMode, kStateNormal);
}

void VisualizerCapture::restoreMultiPageControls()
{
    for (Control c : multiPageControls()) {
        auto saved = multiPageSave_.find(c);
        if (saved != multiPageSave_.end())
            controls().setEnabled(c, saved->second);
    }
}

void VisualizerCapture::Button_DocMultiPageScanMode_click()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    const bool showTooltip = settingsInt(gv.strSettings_General_ShowTooltip_Current()) == 1;
    QWidget* mode = outlet("Button_DocMultiPageScanMode");
    if (controls().buttonState(C::Button_DocMultiPageScanMode) == kStateSelected) {
        Button_RSide_ArrowRight_click(); // the output list makes room for the pages
        controls().setHidden(C::View_Doc_MultiPageScan_PositionDescription, false);
        controls().setHidden(C::View_Doc_MultiPageScan_Counting, false);
        controls().setHidden(C::View_DocRSide_MultiPageScan, false);
        update_TableView_DocMultiPageScan();
        if (mode && showTooltip)
            mode->setToolTip(QString::fromStdString(platform::tr("Export")));
        if (auto* note = qobject_cast<QLabel*>(outlet("Label_Doc_MultiPageScan_Tooltip"))) {
            note->show();
            note->raise();
            QTimer::singleShot(2000, note, [note = QPointer<QLabel>(note)] {
                if (note)
                    note->hide();
            });
        }
        layoutPanels();
        return;
    }
    const QRect frame = window_.frameGeometry();
    gv.setRectWnd4DocMultiSave({{double(frame.x()), double(frame.y())}, {double(frame.width()), double(frame.height())}});
    if (pageController_)
        pageController_->relist();
    const size_t pages = pageController_ ? pageController_->files().size() : 0;
    if (mode && showTooltip)
        mode->setToolTip(QString::fromStdString(platform::tr("Enable multi-page scanning")));
    if (pages == 0) {
        unselectedDocMultiPageScanMode();
        return;
    }
    gv.setIsDocMultiPageScanSaving(true);
    for (Control c : multiPageControls())
        multiPageSave_[c] = controls().isEnabled(c);
    for (Control c : multiPageControls())
        controls().setEnabled(c, false);
    auto* dialog = new settings::DocMultiPageSaveDialog(&window_);
    dialog->setObjectName("DocMultiPageSaveDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->centreOn(frame);
    dialog->open();
}

void VisualizerCapture::saveMultiPageScanNow()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    std::vector<fs::path> pages;
    for (const auto& f : findFilesInDocMulti(gv.stringOfPath_SharedPublicDocMulti()))
        pages.push_back(f.path);
    // The saving panel of the recognized road: one bar per export thread and a Cancel.
    multiPageCancel_.store(false);
    MultiPageOcrHooks hooks;
    hooks.cancelled = &multiPageCancel_;
    hooks.showPanel = [this] { onMain([this] { showSavingPanel(); }); };
    hooks.hidePanel = [this] {
        onMain([this] {
            if (savingPanel_)
                savingPanel_->hide();
        });
    };
    hooks.enableCancel = [this](bool on) {
        onMain([this, on] {
            if (QWidget* b = outlet("Button_DocMultiPageSaving_Cancel"))
                b->setEnabled(on);
        });
    };
    auto bar = [this](int k) -> QProgressBar* {
        return qobject_cast<QProgressBar*>(outlet(("ProgressIndicator_DocMultiPageSaving0" + std::to_string(k)).c_str()));
    };
    // initial_DocMultiPageSavingExport_Progress0k and update_DocMultiPageSavingExport_Progress0k_Value.
    hooks.initialProgress = [this, bar](int k, int total) {
        onMain([bar, k, total] {
            if (QProgressBar* b = bar(k)) {
                b->setRange(0, std::max(total, 1));
                b->setValue(0);
            }
        });
    };
    hooks.stepProgress = [this, bar](int k) {
        onMain([bar, k] {
            if (QProgressBar* b = bar(k))
                b->setValue(b->value() + 1);
        });
    };
    const MultiPageSaveResult r = saveMultiPageScan(pages, multiPageSaveSettings(gv), std::chrono::system_clock::now(), &hooks);
    if (r.ok) {
        WriteLogFile("< Output:" + r.path.string() + " >\n");
        if (r.pagesDeleted)
            onMain([this] { update_TableView_DocMultiPageScan(); });
        updateOutputTableOnMain();
    } else {
        onMain([this, m = r.error] { tellUser(m); });
    }
    {
        std::lock_guard lock(docResultMutex_);
        lastMultiPageSave_ = r;
    }
    gv.setIsDocMultiPageScanSaving(false);
    onMain([this] {
        restoreMultiPageControls();
        unselectedDocMultiPageScanMode();
    });
}

void VisualizerCapture::showSavingPanel()
{
    // funcDisplay_DocMultiPageSaving: the window's saving plate, centred, above everything.
    QWidget* plate = outlet("View_DocMultiPageSaving");
    if (!plate)
        return;
    if (!savingPanel_) {
        savingPanel_ = plate;
        if (auto* cancel = qobject_cast<QAbstractButton*>(outlet("Button_DocMultiPageSaving_Cancel")))
            QObject::connect(cancel, &QAbstractButton::clicked, plate, [this, cancel] {
                multiPageCancel_.store(true); // Button_DocMultiPageSaving_Cancel_click:
                cancel->setEnabled(false);
            });
    }
    const QWidget* view = plate->parentWidget() ? plate->parentWidget() : &window_;
    plate->move((view->width() - plate->width()) / 2, (view->height() - plate->height()) / 2);
    plate->show();
    plate->raise();
}

MultiPageSaveResult VisualizerCapture::lastMultiPageSave() const
{
    std::lock_guard lock(docResultMutex_);
    return lastMultiPageSave_;
}

void VisualizerCapture::installDocumentHooks(DocumentHooks& hooks)
{
    hooks.funcFindFilesIn_SharedPublicDocMulti = [this](MainViewController&) {
        if (pageController_)
            pageController_->relist();
    };
    hooks.docMultiPageCount = [this](MainViewController&) { return pageController_ ? pageController_->files().size() : size_t(0); };
    hooks.enableComponents_whenDocMultiPageScanClicked = [this](MainViewController&) { restoreMultiPageControls(); };
    hooks.unselected_DocMultiPageScanMode = [this](MainViewController&) { unselectedDocMultiPageScanMode(); };
    // The save gives the window back itself when it ends, so no thread waits on a flag for it.
    hooks.threadFunc_SavingProgress = [this](MainViewController&) { saveMultiPageScanNow(); };
    hooks.threadFunc_Wait_DocMultiPageSaving = nullptr;
}

} // namespace visualizer
