#include "visualizer/VisualizerCapture.h"

#include "core/AnnotationRecords.h"
#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/Resources.h"
#include "core/VisualizerHooks.h"
#include "devices/DeviceRecords.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "preview/FrameImage.h"
#include "preview/PictureFile.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/AnnotationOutput.h"
#include "visualizer/CaptureSettings.h"
#include "visualizer/OutputNaming.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace visualizer {

using C = Control;

std::optional<PanelSlideSpec> slidingPanel(Control c)
{
    switch (c) {
    case C::View_BSide_Expand: return PanelSlideSpec{SlideEdge::Bottom, 100};
    case C::View_RSide: return PanelSlideSpec{SlideEdge::Right, 100};
    case C::View_LSide: return PanelSlideSpec{SlideEdge::Left, 100};
    case C::View_StopMotionThumb: return PanelSlideSpec{SlideEdge::Bottom, 200};
    default: return std::nullopt;
    }
}

// The window's controls by outlet name.
class VisualizerCapture::WidgetPanel : public ControlPanel {
public:
    WidgetPanel(const OutletLookup& lookup, PanelSlide& slide) : lookup_(lookup), slide_(slide) {}
    bool isEnabled(Control c) const override
    {
        QWidget* w = lookup_(controlName(c));
        return w && w->isEnabled();
    }
    void setEnabled(Control c, bool enabled) override
    {
        if (QWidget* w = lookup_(controlName(c)))
            w->setEnabled(enabled);
    }
    bool isHidden(Control c) const override
    {
        QWidget* w = lookup_(controlName(c));
        return !w || w->isHidden();
    }
    void setHidden(Control c, bool hidden) override
    {
        QWidget* w = lookup_(controlName(c));
        if (!w)
            return;
        if (auto slide = slidingPanel(c)) {
            if (hidden)
                slide_.hide(w, slide->edge, slide->ms);
            else
                slide_.show(w, slide->edge, slide->ms);
            return;
        }
        w->setVisible(!hidden);
    }
    int64_t buttonState(Control c) const override
    {
        auto* k = qobject_cast<KlemAnswerButton*>(lookup_(controlName(c)));
        return k ? int64_t(k->buttonState()) : 0;
    }
    void setButtonState(Control c, int64_t state) override
    {
        if (auto* k = qobject_cast<KlemAnswerButton*>(lookup_(controlName(c))))
            k->setButtonState(uint64_t(state));
    }

private:
    const OutletLookup& lookup_;
    PanelSlide& slide_;
};

namespace {

constexpr const char* kRoundedBackground = "rgba(242, 243, 250, 230)";

// A rounded panel or label on the panels' light background (or on the given one).
void roundCorners(QWidget* w, int radius, const char* background = kRoundedBackground)
{
    if (!w || w->objectName().isEmpty())
        return;
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QString("#%1 { border-radius: %2px; background: %3; }").arg(w->objectName()).arg(radius).arg(background));
}

// The camera's photo on this platform: the newest full picture of the preview, as JPEG.
class PreviewPhoto : public PhotoOutput {
public:
    explicit PreviewPhoto(std::function<preview::PicturePtr()> picture) : picture_(std::move(picture)) {}
    void capturePhoto(std::function<void(std::vector<uint8_t>, std::string)> done) override
    {
        preview::PicturePtr p = picture_ ? picture_() : nullptr;
        preview::FramePtr f = p ? p->render() : nullptr;
        if (!f || f->empty()) {
            done({}, "the camera has no picture");
            return;
        }
        cv::Mat view(f->height(), f->width(), CV_8UC4, const_cast<uint8_t*>(f->data()), f->stride());
        cv::Mat bgr;
        cv::cvtColor(view, bgr, f->format() == preview::PixelFormat::RGBA ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
        std::vector<uint8_t> jpeg;
        if (!cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 100}))
            done({}, "the picture could not be encoded");
        else
            done(std::move(jpeg), {});
    }

private:
    std::function<preview::PicturePtr()> picture_;
};

const std::vector<std::string>& fpsItems()
{
    static const std::vector<std::string> ITEMS = {"1", "2", "3", "4", "5", "6", "8", "9", "10", "12", "24", "30"};
    return ITEMS;
}


using FormatList = std::vector<std::shared_ptr<MyVideoFormat2>>;

template <class Shared>
FormatList formatList(const Shared& array)
{
    return array ? array->items() : FormatList{};
}

std::vector<FormatSize> formatSizes(const FormatList& formats)
{
    std::vector<FormatSize> v;
    for (const auto& f : formats)
        v.push_back(f ? FormatSize{f->width, f->height, f->isFormatUnder_4K} : FormatSize{});
    return v;
}

} // namespace

VisualizerCapture::VisualizerCapture(QWidget& window, OutletLookup outlets)
    : QObject(&window), window_(window), outlets_(std::move(outlets)),
      sound_(resourcesFolder() / "sounds" / "Capture.wav"), strip_(GlobalVar::sharedInstance().stringOfPath_SharedPublicStopMotion())
{
    slide_ = new PanelSlide(this);
    statusNote_ = new DocCropStatusNote(this);
    panel_ = std::make_unique<WidgetPanel>(outlets_, *slide_);
    ToolHooks toolHooks;
    toolHooks.stopPipCamera = [] {};
    toolStates_ = std::make_unique<ToolPanelStates>(*panel_, tools_, toolHooks, toolSave_);

    setUpDialogs();
    setUpStills();
    setUpSnapshot();
    setUpDocumentCapture();
    setUpRecording();
    setUpOutputPanels();
    setUpStopMotion();
    setUpCaptureModes();
    // The window lays its panels out on every resize; this layout follows it, and the bottom
    // plate, which moves with the picture's middle when a side panel opens or closes.
    window_.installEventFilter(this);
    if (QWidget* bside = outlet("View_BSide"))
        bside->installEventFilter(this);
    link_->capture_ = this;
    connectButtons();
    layoutPanels();
}

// What the user is told and asked, over the window.
void VisualizerCapture::setUpDialogs()
{
    tellUser = [this](const std::string& m) { showMessage(m); };
    ask = [this](const std::string& message, const std::string& informative, const std::string& yes, const std::string& no) {
        QMessageBox box(QMessageBox::Information, window_.windowTitle(), QString::fromStdString(message), QMessageBox::NoButton,
                        &window_);
        box.setInformativeText(QString::fromStdString(informative));
        QAbstractButton* first = box.addButton(QString::fromStdString(platform::tr(yes)), QMessageBox::AcceptRole);
        box.addButton(QString::fromStdString(platform::tr(no)), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == first;
    };
}

// Stills: the preview's picture slots, and its newest picture as the camera's photo.
void VisualizerCapture::setUpStills()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    StillPreview sp;
    sp.live = [this] { return livePicture(); };
    sp.ring = [this](int slot) {
        std::lock_guard lock(previewMutex_);
        return pipeline_ ? pipeline_->ring(slot) : nullptr;
    };
    sp.ringIndex = [this] {
        std::lock_guard lock(previewMutex_);
        return pipeline_ ? pipeline_->ringIndex() : int64_t(0);
    };
    auto pipPicture = [this] {
        std::lock_guard lock(previewMutex_);
        return pipeline_ ? pipeline_->pipLive() : nullptr;
    };
    stills_ = std::make_unique<StillSources>(sp, std::make_shared<PreviewPhoto>([this] { return livePicture(); }),
                                             std::make_shared<PreviewPhoto>(pipPicture));
    stills_->setUseRing(stillsFromRing(gv));
}

// The snapshot sequence on its own queue, with the window work it hands to the main thread.
void VisualizerCapture::setUpSnapshot()
{
    SnapshotHooks sh;
    sh.disableComponentWhenSnapshotStart = [this] {
        onMain([this] { snapshotState_.disableComponentWhenSnapshotStart(*panel_, toolSave_); });
    };
    sh.enableComponentWhenSnapshotFinish = [this] {
        onMain([this] { snapshotState_.enableComponentWhenSnapshotFinish(*panel_, toolSave_); });
    };
    sh.updateTableViewOutput = [this] { updateOutputTableOnMain(); };
    sh.tellUser = [this](const std::string& m) { onMain([this, m] { tellUser(m); }); };
    sh.playCaptureSound = [this] { sound_.play(); };
    sh.setDisappearInkUpdate = [this](bool on) {
        onMain([this, on] {
            if (setDisappearInkUpdate)
                setDisappearInkUpdate(on);
        });
    };
    sh.annotationLayer = [this](int w, int h, bool& underFit) {
        preview::FramePtr layer;
        onMain([&] {
            GlobalVar& g = GlobalVar::sharedInstance();
            underFit = funcBuild_MyVMObjsOutput(g);
            if (underFit) {
                // Objects drawn under fit go into the picture's one-to-one frame.
                QWidget* clip = outlet("ClipView_RenderPreview_Visualizer");
                remapOutputListToOneToOne(g, w, h, g.indexOfSelectedRotate_Visualizer(), clip ? clip->width() : w,
                                          clip ? clip->height() : h);
            }
            const auto list = g.arrayMyVMObjsOutput() ? g.arrayMyVMObjsOutput()->items() : std::vector<std::shared_ptr<MyVMObj>>{};
            layer = generateAnnotationLayer(list, w, h);
        });
        return layer;
    };
    sh.afterAnnotations = [this](bool underFit) {
        onMain([this, underFit] {
            funcClear_MyVMObjsOutput(GlobalVar::sharedInstance());
            if (underFit && previewFit)
                previewFit();
        });
    };
    sh.geometry = [this] {
        preview::PicturePtr live = livePicture();
        return snapshotGeometry(GlobalVar::sharedInstance(), live ? live->width() : 0, live ? live->height() : 0,
                                pipShown && pipShown());
    };
    sh.rotateMoveSize = [this] {
        std::lock_guard lock(previewMutex_);
        preview::PicturePtr p = pipeline_ ? pipeline_->rotateMove() : nullptr;
        return p ? p->size() : preview::SizeI{};
    };
    sh.fileSettings = [] { return snapshotFileSettings(GlobalVar::sharedInstance()); };
    sh.annotationsOn = [] { return snapshotAnnotationsOn(GlobalVar::sharedInstance()); };
    sh.pipShown = [this] { return pipShown && pipShown(); };
    sh.log = [](const std::string& line) { WriteLogFile(line); };
    snapshot_ = std::make_unique<SnapshotSequence>(*stills_, sh, temporaryFolder());
    snapshotQueue_ = std::make_unique<platform::DispatchQueue>("threadName_Snapshot");
}

// Recording: the controller of the Record and Stop buttons and the frames the feed takes.
void VisualizerCapture::setUpRecording()
{
    const auto post = laterOnMain();
    RecordingController::Hooks rh;
    rh.camera = [this] { return recordingCamera(); };
    rh.hideExpandPanel = [this] { panel_->setHidden(C::View_BSide_Expand, true); };
    rh.showRecordButtons = [this, post](bool recording) {
        auto show = [recording](VisualizerCapture& me) {
            if (QWidget *rec = me.outlet("Button_Record"), *stop = me.outlet("Button_StopRecord"); rec && stop)
                stop->setGeometry(rec->geometry());
            me.panel_->setHidden(C::Button_Record, recording);
            me.panel_->setHidden(C::Button_StopRecord, !recording);
        };
        // A click shows them at once; a recording that fails ends on the writer's thread.
        if (platform::MainThread::isCurrent())
            show(*this);
        else
            post(show);
    };
    rh.setDuration = [post](const std::string& text) {
        post([text](VisualizerCapture& me) {
            if (auto* l = qobject_cast<QLabel*>(me.outlet("Label_RecordingDuration")))
                l->setText(QString::fromStdString(text));
        });
    };
    rh.updateTableViewOutput = [post] {
        post([](VisualizerCapture& me) {
            if (me.outputView_)
                me.outputView_->update_TableView_Output();
        });
    };
    rh.tellUser = [post](const std::string& m) { post([m](VisualizerCapture& me) { me.tellUser(m); }); };
    recording_ = std::make_unique<RecordingController>(recorder_, rh);
    feed_.setCamera([this] {
        const RecordingCamera cam = recordingCamera();
        RecordingFrameCamera fc;
        fc.formatWidth = cam.formatWidth;
        fc.formatHeight = cam.formatHeight;
        fc.softwareRotation = cam.softwareRotation;
        fc.rotateIndex = GlobalVar::sharedInstance().indexOfSelectedRotate_Visualizer();
        return fc;
    });
}

// The output-file panel over the window's table area, and the page list of a multi-page scan.
void VisualizerCapture::setUpOutputPanels()
{
    OutputPanelController::Hooks oh;
    oh.confirm = [this](const std::string& message, const std::string& informative) {
        return ask(message, informative, "OK", "Cancel");
    };
    oh.tellUser = [this](const std::string& m) { tellUser(m); };
    outputController_ = std::make_unique<OutputPanelController>(oh);
    if (QWidget* rside = outlet("View_RSide")) {
        outputView_ = new OutputPanelView(*outputController_, std::make_shared<ThumbnailCache>(), rside);
        outputView_->setObjectName("OutputPanelView");
        for (const char* replaced : {"TableView_Output", "Button_Output", "Button_Open"})
            if (QWidget* w = outlet(replaced))
                w->hide();
        connect(outputView_, &OutputPanelView::browseRequested, this, [this] {
            const QString dir = QFileDialog::getExistingDirectory(&window_, QString::fromStdString(platform::tr("Browse")),
                                                                  QString::fromStdString(outputController_->folder().string()));
            if (dir.isEmpty())
                return;
            outputController_->setOutputFolder(dir.toStdString());
            outputView_->update_TableView_Output();
        });
        outputView_->update_TableView_Output();
    }
    // The page list of a multi-page scan, in the output panel's place while the scan mode is on.
    pageController_ = std::make_unique<PageListController>(oh);
    if (QWidget* pages = outlet("View_DocRSide_MultiPageScan")) {
        pageView_ = new OutputPanelView(*pageController_, std::make_shared<ThumbnailCache>(), pages, false);
        pageView_->setObjectName("PageListView");
        if (QWidget* w = outlet("TableView_DocRSide_MultiPageScan"))
            w->hide();
        pageView_->onListed = [this](size_t n) {
            if (auto* l = qobject_cast<QLabel*>(outlet("Label_Doc_MultiPageScan_Counting")))
                l->setText(QString::fromStdString(pageCountText(n)));
        };
        pageView_->update_TableView_Output();
    }
}

// Stop motion: the strip, its counter, the frame-rate list and the export dialog.
void VisualizerCapture::setUpStopMotion()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    const auto post = laterOnMain();
    StopMotionController::Hooks mh;
    mh.updateCounting = [this](const std::string& position, size_t count) { updateCounting(position, count); };
    mh.reloadStrip = [this] {
        onMain([this] {
            if (stripView_)
                stripView_->reloadData_CollectionView_StopMotionThumbList();
        });
    };
    mh.tellUser = [this](const std::string& m) { onMain([this, m] { tellUser(m); }); };
    mh.playCaptureSound = [this] { sound_.play(); };
    mh.exportProgress = [post](size_t done, size_t total) {
        post([done, total](VisualizerCapture& me) {
            if (auto* bar = qobject_cast<QProgressBar*>(me.outlet("ProgressIndicator_StopMotion_ExportProcessing"))) {
                bar->setRange(0, int(total));
                bar->setValue(int(done));
            }
        });
    };
    mh.askDeleteFramesAfterExport = [this](const fs::path&) {
        bool yes = false;
        onMain([&] {
            yes = ask("Reminding!",
                      platform::tr("Your stop motion video has been saved and all images will be deleted.") + "\n" +
                          platform::tr("Press OK to continue.") + "\n" + platform::tr("Press Cancel to keep all images."),
                      "OK", "Cancel");
        });
        return yes;
    };
    mh.updateTableViewOutput = [this] { updateOutputTableOnMain(); };
    mh.exportRunning = [this](bool running) { onMain([this, running] { showExportRunning(running); }); };
    stopMotion_ = std::make_unique<StopMotionController>(strip_, *stills_, mh);
    if (QWidget* thumb = outlet("View_StopMotionThumb")) {
        stripView_ = new StopMotionStripView(strip_, thumb);
        stripView_->setObjectName("StopMotionStripView");
        if (QWidget* old = outlet("CollectionView_StopMotionThumbList"))
            old->hide();
        stripView_->onCounting = [this](const std::string& position, size_t count) { updateCounting(position, count); };
    }
    strip_.funcFindFilesIn_SharedPublicStopMotion();
    gv.setCountOfStopMotionThumbList(strip_.count());
    if (stripView_)
        stripView_->reloadData_CollectionView_StopMotionThumbList();
    if (auto* fps = qobject_cast<QComboBox*>(outlet("PopUpButton_FPS"))) {
        fps->clear();
        for (const auto& item : fpsItems())
            fps->addItem(QString::fromStdString(item));
        const int64_t index = integerValue(gv.strApp_StopMotion_FPS_Index());
        fps->setCurrentIndex(index >= 0 && index < fps->count() ? int(index) : fps->count() - 1);
        connect(fps, &QComboBox::currentIndexChanged, this, [](int index) {
            GlobalVar& g = GlobalVar::sharedInstance();
            if (index < 0 || integerValue(g.strApp_StopMotion_FPS_Index()) == index)
                return;
            const std::string text = std::to_string(index);
            g.setStrApp_StopMotion_FPS_Index(text);
            g.updatePlistSettings({"App", "StopMotion_FPS_Index"}, platform::PValue(text));
        });
    }
}

// The bottom panel and its function chooser.
void VisualizerCapture::setUpCaptureModes()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    CaptureModeHooks modeHooks;
    modeHooks.enterStopMotion = [this] { enterStopMotion(); };
    modeHooks.enterRecord = [this] {
        // The time stands on the recording plate, which draws the rounded background for it and
        // the red dot.
        roundCorners(outlet("Label_RecordingDuration"), 10, "transparent");
        GlobalVar& g = GlobalVar::sharedInstance();
        auto current = g.mySelectedVideoFormat_Visualizer();
        if (g.nConnectionType() != kConnectionUSB || !current || current->isFormatUnder_4K)
            return;
        const FormatList formats = formatList(g.arrayMySelectedVideoFormats_Visualizer());
        if (auto index = chooseRecordFormat(formatSizes(formats), size_t(g.indexOfSelectedVideoFormat_Visualizer()))) {
            g.setIndexOfSelectedVideoFormat_Visualizer(int64_t(*index));
            g.setMySelectedVideoFormat_Visualizer(formats[*index]);
            if (changeDeviceFormat)
                changeDeviceFormat();
        }
    };
    modeHooks.enterDocumentCrop = [this] {
        QWidget* multi = outlet("View_Doc_MultiPageScan");
        QWidget* bside = outlet("View_BSide");
        if (multi && bside) {
            multi->move(bside->x() + bside->width() + 10, bside->y() + bside->height() - 10 - multi->height());
            multi->show();
        }
        panel_->setHidden(C::View_Doc_MultiPageScan_PositionDescription, false);
        const bool multiPage = panel_->buttonState(C::Button_DocMultiPageScanMode) != 0;
        panel_->setHidden(C::View_Doc_MultiPageScan_Counting, !multiPage);
        panel_->setHidden(C::View_DocRSide_MultiPageScan, !multiPage);
        showManualCropStatus();
    };
    modeHooks.hideStopMotionStrip = [this] { panel_->setHidden(C::View_StopMotionThumb, true); };
    modeHooks.hideExpandPanel = [this] { panel_->setHidden(C::View_BSide_Expand, true); };
    modeHooks.functionChanged = [](CaptureFunction f) {
        GlobalVar::sharedInstance().setNFuncExpandSelected(int32_t(f));
    };
    modeHooks.manualCrop = [] { return GlobalVar::sharedInstance().isDocumentCrop_ManualCrop(); };
    modeHooks.saveToolStates = [this] {
        for (Control c : ToolPanelStates::recordingControls())
            toolSave_[c] = panel_->isEnabled(c);
    };
    modes_ = std::make_unique<CaptureModeSwitch>(*panel_, *toolStates_, modeHooks, kSnapshot);
    gv.setNFuncExpandSelected(int32_t(kSnapshot));
    for (CaptureFunction f : {kDocumentCrop, kSnapshot, kStopMotion, kRecord}) {
        if (auto* b = qobject_cast<KlemAnswerButton*>(outlet(controlName(CaptureModeSwitch::functionButton(f))))) {
            b->setCanSelected(true);
            b->setButtonState(f == kSnapshot ? kStateSelected : kStateNormal);
            connect(b, &QAbstractButton::clicked, this, [this, f] { selectFunction(f); });
        }
    }
    update_BSide_Component(*panel_, kSnapshot, false);
    panel_->setHidden(C::View_BSide_Expand, true);
    for (const char* rounded : {"View_BSide_Expand", "Label_BSideExpand_BG"})
        roundCorners(outlet(rounded), 14);
}

// The buttons' clicks.
void VisualizerCapture::connectButtons()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    connectButton("Button_Snapshot", &VisualizerCapture::Button_Snapshot_click);
    connectButton("Button_Record", &VisualizerCapture::Button_Record_click);
    connectButton("Button_StopRecord", &VisualizerCapture::Button_StopRecord_click);
    connectButton("Button_BSideExpand", &VisualizerCapture::Button_BSideExpand_click);
    connectButton("Button_DocumentCrop_Capture", &VisualizerCapture::Button_DocumentCrop_Capture_click);
    connectButton("Button_DocMultiPageScanMode", &VisualizerCapture::Button_DocMultiPageScanMode_click);
    connectButton("Button_DocumentCrop_ManualCrop", &VisualizerCapture::Button_DocumentCrop_ManualCrop_click);
    if (auto* manual = qobject_cast<KlemAnswerButton*>(outlet("Button_DocumentCrop_ManualCrop"))) {
        manual->setCanSelected(true);
        manual->setHasBorder(false);
        manual->setButtonState(gv.isDocumentCrop_ManualCrop() ? kStateSelected : kStateNormal);
    }
    connectButton("Button_StopMotion_Capture", &VisualizerCapture::Button_StopMotion_Capture_click);
    connectButton("Button_StopMotion_Export", &VisualizerCapture::Button_StopMotion_Export_click);
    connectButton("Button_StopMotionExport_Export", &VisualizerCapture::Button_StopMotionExport_Export_click);
    connectButton("Button_StopMotion_Exit", &VisualizerCapture::Button_StopMotion_Exit_click);
    connectButton("Button_RSide_ArrowLeft", &VisualizerCapture::Button_RSide_ArrowLeft_click);
    connectButton("Button_RSide_ArrowRight", &VisualizerCapture::Button_RSide_ArrowRight_click);
    if (auto* cancel = qobject_cast<QAbstractButton*>(outlet("Button_StopMotionExport_Cancel")))
        connect(cancel, &QAbstractButton::clicked, this, [this] { panel_->setHidden(C::View_StopMotion_ExportDialog, true); });
}

std::function<void(std::function<void(VisualizerCapture&)>)> VisualizerCapture::laterOnMain()
{
    QPointer<VisualizerCapture> self(this);
    return [self](std::function<void(VisualizerCapture&)> work) {
        platform::MainThread::post([self, work] {
            if (self)
                work(*self);
        });
    };
}

void VisualizerCapture::updateOutputTableOnMain()
{
    onMain([this] {
        if (outputView_)
            outputView_->update_TableView_Output();
    });
}

void CapturePreviewLink::attachPreview(preview::PreviewPipeline* pipeline)
{
    std::lock_guard lock(mutex_);
    if (capture_)
        capture_->attachPreview(pipeline);
}

void CapturePreviewLink::frameDelivered(const preview::FrameTiming& timing, preview::FeedKind kind)
{
    std::lock_guard lock(mutex_);
    if (capture_)
        capture_->feed_.onPreviewFrame(timing, kind);
}

void CapturePreviewLink::recordingFrame(preview::FramePtr frame)
{
    std::lock_guard lock(mutex_);
    if (capture_)
        capture_->recorder_.appendVideo(std::move(frame));
}

void CapturePreviewLink::cameraSound(std::shared_ptr<const preview::AudioChunk> chunk)
{
    std::lock_guard lock(mutex_);
    if (capture_)
        capture_->feed_.onCameraSound(std::move(chunk));
}

void CapturePreviewLink::setMicrophoneSource(std::function<std::string()> source)
{
    std::lock_guard lock(mutex_);
    microphoneSource_ = std::move(source);
}

std::string CapturePreviewLink::microphoneSource()
{
    // Asked under the link's lock, so the preview cannot go away during the call.
    std::lock_guard lock(mutex_);
    return microphoneSource_ ? microphoneSource_() : std::string();
}

ControlPanel& VisualizerCapture::controls() { return *panel_; }

VisualizerCapture::~VisualizerCapture()
{
    closing_.store(true); // workers stop waiting for the main thread
    {
        std::lock_guard lock(link_->mutex_); // waits for a frame under way
        link_->capture_ = nullptr;
    }
    feed_.stopMicrophone();
    feed_.setPipeline(nullptr);
    if (recorder_.writeState() == kWriteRecording)
        recorder_.finishRecording();
    snapshotQueue_.reset(); // finishes a snapshot under way
    docCaptureQueue_.reset(); // and a document capture
    stopMotion_.reset();
    recording_.reset();
    window_.removeEventFilter(this);
}

void VisualizerCapture::setToolHooks(ToolHooks hooks)
{
    if (!hooks.stopPipCamera)
        hooks.stopPipCamera = [] {};
    toolStates_->setHooks(std::move(hooks));
}

void VisualizerCapture::installHooks(CaptureHooks& hooks)
{
    hooks.funcFindFilesIn_SharedPublicStopMotion = [this](MainViewController&) {
        strip_.funcFindFilesIn_SharedPublicStopMotion();
        GlobalVar::sharedInstance().setCountOfStopMotionThumbList(strip_.count());
        if (stripView_)
            stripView_->reloadData_CollectionView_StopMotionThumbList();
    };
    hooks.stopMotionFrameCount = [this](MainViewController&) { return strip_.count(); };
    hooks.update_StopMotion_Counting = [this](MainViewController&, const std::string& position) {
        updateCounting(position, strip_.count());
    };
    hooks.func_1by1DisplayTransparentLayer = [this](MainViewController&) { func_1by1DisplayTransparentLayer(); };
    hooks.rightClick_StopMotionThumbList_DeleteFrame = [this](MainViewController&) {
        if (stripView_ && modes_->current() == kStopMotion)
            stripView_->rightClick_StopMotionThumbList_DeleteFrame();
    };
    hooks.deleteSelectedOutputFiles = [this](MainViewController&) {
        if (outputController_ && outputView_ && outputController_->deleteFiles(outputView_->selectedRows()) > 0)
            outputView_->update_TableView_Output();
    };
    hooks.initializeUI_View_RSide = [this](MainViewController&) {
        // The output panel starts hidden; the left arrow opens it.
        for (const char* b : {"Button_RSide_ArrowLeft", "Button_RSide_ArrowRight"})
            if (auto* k = qobject_cast<KlemAnswerButton*>(outlet(b))) {
                k->setCanSelected(false);
                k->setHasBorder(false);
            }
        if (QWidget* rside = outlet("View_RSide"))
            rside->hide();
        panel_->setHidden(C::Button_RSide_ArrowLeft, false);
        panel_->setHidden(C::Button_RSide_ArrowRight, true);
    };
    hooks.initializeUI_View_BSide = [this](MainViewController&) {
        update_BSide_Component(*panel_, modes_->current(), GlobalVar::sharedInstance().isDocumentCrop_ManualCrop());
        panel_->setHidden(C::View_BSide_Expand, true);
        panel_->setHidden(C::View_RecordingDuration, modes_->current() != kRecord);
        layoutPanels();
    };
}

QWidget* VisualizerCapture::outlet(const std::string& name) const { return outlets_ ? outlets_(name) : nullptr; }

void VisualizerCapture::connectButton(const char* name, void (VisualizerCapture::*action)())
{
    if (auto* b = qobject_cast<QAbstractButton*>(outlet(name)))
        connect(b, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
}

void VisualizerCapture::attachPreview(preview::PreviewPipeline* pipeline)
{
    {
        std::lock_guard lock(previewMutex_);
        pipeline_ = pipeline;
    }
    feed_.setPipeline(pipeline);
}

preview::PicturePtr VisualizerCapture::livePicture() const
{
    std::lock_guard lock(previewMutex_);
    return pipeline_ ? pipeline_->live() : nullptr;
}

fs::path VisualizerCapture::temporaryFolder() const
{
    fs::path folder = GlobalVar::sharedInstance().stringOfPath_SharedPublicTemp();
    if (folder.empty())
        folder = fs::temp_directory_path() / "solvik-visual";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

void VisualizerCapture::onMain(const std::function<void()>& work)
{
    if (platform::MainThread::isCurrent()) {
        work();
        return;
    }
    if (closing_.load())
        return;
    // A window that does not answer within the bound is closing: the worker goes on without it.
    platform::MainThread::runAndWait(work, std::chrono::seconds(5));
}

void VisualizerCapture::showMessage(const std::string& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, window_.windowTitle(), QString::fromStdString(message), QMessageBox::Ok,
                                &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open(); // never blocks the worker that reported
}

RecordingCamera VisualizerCapture::recordingCamera()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    RecordingCamera cam;
    preview::PicturePtr live = livePicture();
    if (auto format = selectedFormat(gv); format && format->width > 0 && format->height > 0) {
        cam.formatWidth = format->width;
        cam.formatHeight = format->height;
    } else if (live) {
        cam.formatWidth = live->width();
        cam.formatHeight = live->height();
    }
    cam.softwareRotation = true; // the preview turns every picture itself
    cam.hasVideo = live != nullptr;
    cam.hasAudio = feed_.microphoneRunning();
    return cam;
}

void VisualizerCapture::Button_Snapshot_click()
{
    if (!snapshot_->isSnapshotFinish())
        return;
    GlobalVar& gv = GlobalVar::sharedInstance();
    const std::string stamp = dateTimeStamp(std::chrono::system_clock::now());
    const bool wifi = gv.nConnectionType() != kConnectionUSB;
    WriteLogFile(wifi ? "\n< Snapshot with Wi-Fi connection... >\n" : "\n< Snapshot with USB connection... >\n");
    stills_->setUseRing(stillsFromRing(gv));
    snapshotQueue_->async([this, stamp, wifi] {
        if (wifi)
            snapshot_->threadFunc_WifiSnapshot(stamp);
        else
            snapshot_->threadFunc_Snapshot(stamp);
    });
}

static bool waitPumping(const std::function<bool(std::chrono::milliseconds)>& wait, std::chrono::milliseconds bound)
{
    if (!platform::MainThread::isCurrent())
        return wait(bound);
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!wait(std::chrono::milliseconds(0))) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool VisualizerCapture::waitForSnapshot(std::chrono::milliseconds bound)
{
    return waitPumping([this](std::chrono::milliseconds b) { return snapshotQueue_->drain(b); }, bound);
}

bool VisualizerCapture::waitForStopMotion(std::chrono::milliseconds bound)
{
    return waitPumping([this](std::chrono::milliseconds b) { return stopMotion_->waitIdle(b); }, bound);
}

void VisualizerCapture::Button_Record_click()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    const bool wifi = gv.nConnectionType() != kConnectionUSB;
    if (!wifi && recordSound(gv)) {
        std::string why;
        if (!feed_.startMicrophone(why, link_->microphoneSource()))
            tellUser(why);
    }
    recording_->Button_Record_click();
}

void VisualizerCapture::Button_StopRecord_click()
{
    recording_->Button_StopRecord_click();
    feed_.stopMicrophone();
}

void VisualizerCapture::update_TableView_DocMultiPageScan()
{
    if (pageView_)
        pageView_->update_TableView_Output();
}

void VisualizerCapture::showManualCropStatus()
{
    QWidget* bside = outlet("View_BSide");
    statusNote_->show(qobject_cast<QLabel*>(outlet("Label_DocumentCrop_ManualCrop_Status")), window_.width(),
                      bside ? bside->geometry() : QRect(0, window_.height(), 0, 0),
                      GlobalVar::sharedInstance().isDocumentCrop_ManualCrop());
}

void VisualizerCapture::Button_DocumentCrop_ManualCrop_click()
{
    int w = 0, h = 0, x = 0, y = 0;
    {
        std::lock_guard lock(previewMutex_);
        if (pipeline_) {
            if (preview::PicturePtr shown = pipeline_->display()) {
                w = shown->width();
                h = shown->height();
            }
            const preview::RectD r = pipeline_->renderRect();
            x = int(r.x);
            y = int(r.y);
        }
    }
    const bool on = toggleManualCrop(GlobalVar::sharedInstance(), w, h, x, y);
    panel_->setButtonState(C::Button_DocumentCrop_ManualCrop, on ? kStateSelected : kStateNormal);
    if (QWidget* overlay = outlet("View_MyVMDocCrop"))
        overlay->update();
    showManualCropStatus();
}

void VisualizerCapture::Button_DocumentCrop_Capture_click()
{
    if (deselectAnnotations)
        deselectAnnotations();
    GlobalVar& gv = GlobalVar::sharedInstance();
    const std::string stamp = dateTimeStamp(std::chrono::system_clock::now());
    const DocCropCaptureThread thread =
        docCropCaptureThread(panel_->buttonState(C::Button_DocMultiPageScanMode) != 0, gv.nConnectionType() != kConnectionUSB);
    if (documentCapture)
        documentCapture(thread, stamp);
}

void VisualizerCapture::Button_BSideExpand_click()
{
    panel_->setHidden(C::View_StopMotion_ExportDialog, true);
    QWidget* expand = outlet("View_BSide_Expand");
    if (!expand)
        return;
    if (!expand->isHidden()) {
        panel_->setHidden(C::View_BSide_Expand, true);
        return;
    }
    layoutPanels();
    panel_->setHidden(C::View_BSide_Expand, false);
}

void VisualizerCapture::selectFunction(CaptureFunction function)
{
    if (recorder_.writeState() == kWriteRecording && function != kRecord) {
        // A running recording keeps its Stop button: the function stays until it is stopped.
        panel_->setButtonState(CaptureModeSwitch::functionButton(function), kStateNormal);
        panel_->setButtonState(CaptureModeSwitch::functionButton(modes_->current()), kStateSelected);
        panel_->setHidden(C::View_BSide_Expand, true);
        return;
    }
    modes_->select(function);
    layoutPanels();
}

void VisualizerCapture::updateCounting(const std::string& position, size_t count)
{
    onMain([this, position, count] {
        if (auto* l = qobject_cast<QLabel*>(outlet("Label_StopMotion_Counting")))
            l->setText(QString::fromStdString(stopMotionCounterText(position, count)));
        // The transparent layer: the frame at that position over the live picture, so the next
        // shot can be lined up with it.
        const int64_t p = integerValue(position);
        transparentFrame_ = QImage();
        if (p >= 1 && size_t(p) <= strip_.count())
            transparentFrame_ =
                preview::imageOfFrame(preview::readPictureFile(strip_.frames()[size_t(p - 1)].stringOfFile).get());
        func_1by1DisplayTransparentLayer();
    });
}

void VisualizerCapture::func_1by1DisplayTransparentLayer()
{
    auto* view = qobject_cast<QLabel*>(outlet("ImageView_StopMotionTransparentLayer"));
    QWidget* scroll = outlet("ScrollView_StopMotionTransparentLayer");
    if (!view || !scroll)
        return;
    if (!view->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(view);
        fade->setOpacity(0.3);
        view->setGraphicsEffect(fade);
    }
    if (transparentFrame_.isNull()) {
        view->clear();
        return;
    }
    // Fit fills the visible area as the preview does; one-to-one shows the frame's own size,
    // centred when smaller than the visible area and scrolled as the preview is.
    auto* area = qobject_cast<QScrollArea*>(scroll);
    QWidget* clip = area ? area->widget() : nullptr;
    const QSize visible = area ? area->viewport()->size() : scroll->size();
    const bool fit = GlobalVar::sharedInstance().nPreviewStatus_Visualizer() == kPreviewFit;
    const QImage shown = fit ? transparentFrame_.scaled(visible, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : transparentFrame_;
    view->setPixmap(QPixmap::fromImage(shown));
    const QSize document = fit ? visible : shown.size();
    const QRect place = transparentLayerPlace(document, visible);
    if (clip && clip != view) {
        clip->setMinimumSize(fit ? QSize(0, 0) : document); // fit: no minimum (an empty QSize is -1 by -1)
        clip->resize(visible.expandedTo(fit ? QSize(0, 0) : document));
        view->setGeometry(place);
    } else {
        view->setMinimumSize(document);
    }
    if (!area)
        return;
    QPoint scrolled;
    if (!fit)
        if (auto* preview = qobject_cast<QScrollArea*>(outlet("ScrollView_RenderPreview_Visualizer")))
            scrolled = transparentLayerScroll(document, visible,
                                              {preview->horizontalScrollBar()->value(), preview->verticalScrollBar()->value()});
    area->horizontalScrollBar()->setValue(scrolled.x());
    area->verticalScrollBar()->setValue(scrolled.y());
}

QRect transparentLayerPlace(const QSize& document, const QSize& visible)
{
    return {document.width() < visible.width() ? (visible.width() - document.width()) / 2 : 0,
            document.height() < visible.height() ? (visible.height() - document.height()) / 2 : 0, document.width(),
            document.height()};
}

QPoint transparentLayerScroll(const QSize& picture, const QSize& visible, const QPoint& previewScroll)
{
    return {picture.width() >= visible.width() ? previewScroll.x() : 0,
            picture.height() >= visible.height() ? previewScroll.y() : 0};
}

void VisualizerCapture::enterStopMotion()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    panel_->setHidden(C::Button_StopMotion_Exit, false);
    panel_->setHidden(C::View_StopMotion_Counting, false);
    roundCorners(outlet("Label_StopMotion_Counting"), 10);
    if (strip_.count() == 0) {
        updateCounting("0", 0);
    } else if (auto first = strip_.firstSelected()) {
        updateCounting(std::to_string(*first + 1), strip_.count());
    } else {
        strip_.select(strip_.count() - 1);
    }
    if (stripView_)
        stripView_->reloadData_CollectionView_StopMotionThumbList();
    panel_->setHidden(C::View_StopMotionThumb, false);
    panel_->setHidden(C::ScrollView_StopMotionTransparentLayer, false);

    // The camera format: the frames' own size when offered, else the widest up to 1920.
    int framesW = 0, framesH = 0;
    if (strip_.count() > 0) {
        const cv::Mat first = preview::readPictureFileBgr(strip_.frames().front().stringOfFile);
        framesW = first.cols;
        framesH = first.rows;
        WriteLogFile("<* StopMotion ThumbList NOT empty, " + std::to_string(framesW) + "x" + std::to_string(framesH) + " *>\n");
    } else {
        WriteLogFile("<* StopMotion ThumbList IS empty, use default resolution. *>\n");
    }
    const bool wifi = gv.nConnectionType() != kConnectionUSB;
    const FormatList formats =
        formatList(wifi ? gv.arrayMySelectedWiFiDevFormats_Visualizer() : gv.arrayMySelectedVideoFormats_Visualizer());
    if (auto choice = chooseStopMotionFormat(formatSizes(formats), framesW, framesH)) {
        if (strip_.count() > 0 && !choice->matchedFrames) {
            WriteLogFile("\n< Find StopMotion exist image files(" + std::to_string(strip_.count()) + ") >\n");
            if (auto moved = strip_.moveFramesAside(dateTimeStamp(std::chrono::system_clock::now())))
                WriteLogFile("< But exist image file resolution can't match device stream resolution, so move exist image files to " +
                             moved->string() + " >\n\n");
            gv.setCountOfStopMotionThumbList(strip_.count());
            if (stripView_)
                stripView_->reloadData_CollectionView_StopMotionThumbList();
            updateCounting("0", 0);
        }
        if (wifi) {
            gv.setIndexOfSelectedWiFiDevFormat_Visualizer(int64_t(choice->index));
            gv.setMySelectedWiFiDevFormat_Visualizer(formats[choice->index]);
        } else {
            gv.setIndexOfSelectedVideoFormat_Visualizer(int64_t(choice->index));
            gv.setMySelectedVideoFormat_Visualizer(formats[choice->index]);
        }
        if (changeDeviceFormat)
            changeDeviceFormat();
    }
    const int64_t rotate = gv.indexOfSelectedRotate_Visualizer();
    if (isQuarterTurn(rotate))
        gv.setIndexOfSelectedRotate_Visualizer(kRotateNone);
    if (gv.nPreviewStatus_Visualizer() != kPreviewFit)
        gv.setNPreviewStatus_Visualizer(kPreviewFit);
}

void VisualizerCapture::Button_StopMotion_Capture_click()
{
    bool insert = true;
    if (stopMotionCaptureChoice(strip_.count(), strip_.firstSelected()) == CaptureChoice::Ask)
        insert = ask("Attention", platform::tr("Insert Frame") + "\r" + platform::tr("Replace Frame"), "Insert", "Replace");
    GlobalVar& gv = GlobalVar::sharedInstance();
    float zoom = gv.fZoomValue_Visualizer();
    if (!(zoom >= 1.f && zoom <= 3.f))
        zoom = 1.f;
    stills_->setUseRing(stillsFromRing(gv));
    stopMotion_->capture(insert, gv.nConnectionType() != kConnectionUSB, zoom, gv.indexOfSelectedRotate_Visualizer(), temporaryFolder(),
                         [this](std::function<void()> work) { onMain(work); });
}

void VisualizerCapture::Button_StopMotion_Export_click()
{
    panel_->setHidden(C::View_BSide_Expand, true);
    QWidget* dialog = outlet("View_StopMotion_ExportDialog");
    if (!dialog || !dialog->isHidden())
        return;
    dialog->show(); // the window places it over the middle of the picture
    dialog->raise();
}

void VisualizerCapture::Button_StopMotionExport_Export_click()
{
    if (strip_.count() == 0)
        return;
    GlobalVar& gv = GlobalVar::sharedInstance();
    auto format = selectedFormat(gv);
    int w = format ? format->width : 0, h = format ? format->height : 0;
    if (w <= 0 || h <= 0) {
        // No camera format: the frames' own size.
        const cv::Mat first = preview::readPictureFileBgr(strip_.frames().front().stringOfFile);
        w = first.cols;
        h = first.rows;
    }
    auto* fps = qobject_cast<QComboBox*>(outlet("PopUpButton_FPS"));
    const int64_t fpsIndex = fps ? fps->currentIndex() : 11;
    stopMotion_->exportFilm(stopMotionExportRequest(gv, w, h, fpsIndex), [this](std::function<void()> work) { onMain(work); });
}

void VisualizerCapture::showExportRunning(bool running)
{
    QWidget* processing = outlet("View_StopMotion_ExportProcessing");
    if (running) {
        exportState_.disableComponent_StopMotion_ExportProcessing(*panel_);
        if (processing) {
            processing->show(); // the window places it over the middle of the picture
            processing->raise();
        }
        if (auto* bar = qobject_cast<QProgressBar*>(outlet("ProgressIndicator_StopMotion_ExportProcessing"))) {
            bar->setRange(0, int(std::max<size_t>(strip_.count(), 1)));
            bar->setValue(0);
        }
    } else {
        if (processing)
            processing->hide();
        panel_->setHidden(C::View_StopMotion_ExportDialog, true);
        exportState_.enableComponent_StopMotion_ExportProcessing(*panel_);
    }
}

void VisualizerCapture::Button_StopMotion_Exit_click()
{
    panel_->setButtonState(CaptureModeSwitch::functionButton(kSnapshot), kStateSelected);
    selectFunction(kSnapshot);
}

void VisualizerCapture::Button_RSide_ArrowLeft_click()
{
    panel_->setHidden(C::View_RSide, false);
    panel_->setHidden(C::Button_RSide_ArrowLeft, true);
    panel_->setHidden(C::Button_RSide_ArrowRight, false);
}

void VisualizerCapture::Button_RSide_ArrowRight_click()
{
    panel_->setHidden(C::View_RSide, true);
    panel_->setHidden(C::Button_RSide_ArrowLeft, false);
    panel_->setHidden(C::Button_RSide_ArrowRight, true);
}

bool VisualizerCapture::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Move)
        QMetaObject::invokeMethod(this, [this] { layoutPanels(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void VisualizerCapture::layoutPanels()
{
    // The function chooser's button at the bottom plate's right end; the capture buttons of the
    // function in use in the middle of the rest: one alone, or two side by side.
    constexpr int kEdge = 12, kGap = 8, kChooserWidth = 48, kOneButton = 150, kTwoButtons = 136;
    if (QWidget* bside = outlet("View_BSide")) {
        const int W = bside->width(), H = bside->height();
        const int buttonH = std::max(24, H - 16), y = (H - buttonH) / 2;
        const int areaLeft = kEdge, areaRight = W - kEdge - kChooserWidth - kGap;
        const int areaCentre = (areaLeft + areaRight) / 2;
        for (const char* name : {"Button_Snapshot", "Button_Record", "Button_StopRecord"})
            if (QWidget* b = outlet(name))
                b->setGeometry(areaCentre - kOneButton / 2, y, kOneButton, buttonH);
        for (auto [first, second] : {std::pair{"Button_StopMotion_Capture", "Button_StopMotion_Export"},
                                     std::pair{"Button_DocumentCrop_Capture", "Button_DocumentCrop_ManualCrop"}}) {
            const int x = areaCentre - (2 * kTwoButtons + kGap) / 2;
            if (QWidget* b = outlet(first))
                b->setGeometry(x, y, kTwoButtons, buttonH);
            if (QWidget* b = outlet(second))
                b->setGeometry(x + kTwoButtons + kGap, y, kTwoButtons, buttonH);
        }
        if (QWidget* expand = outlet("Button_BSideExpand"))
            expand->setGeometry(W - kEdge - kChooserWidth, y, kChooserWidth, buttonH);
        if (QWidget* chooser = outlet("View_BSide_Expand"); chooser && outlet("Button_BSideExpand")) {
            constexpr int kChooserPlateWidth = 190, kRow = 42, kRowHeight = 36;
            const int h = 4 * kRow + 8;
            const QPoint at = outlet("Button_BSideExpand")->mapTo(&window_, QPoint(0, 0));
            chooser->setGeometry(std::max(0, at.x() + kChooserWidth - kChooserPlateWidth), at.y() - h - 8, kChooserPlateWidth, h);
            int row = 4;
            for (const char* name : {"Button_FuncExpand_DocumentCrop", "Button_FuncExpand_Snapshot",
                                     "Button_FuncExpand_StopMotion", "Button_FuncExpand_Record"})
                if (QWidget* b = outlet(name)) {
                    b->setGeometry(6, row + (kRow - kRowHeight) / 2, kChooserPlateWidth - 12, kRowHeight);
                    row += kRow;
                }
        }
    }
    if (QWidget* rside = outlet("View_RSide"); rside && outputView_) {
        constexpr int kArrow = 36;
        outputView_->setGeometry(4, 4, rside->width() - 8, rside->height() - 8 - kArrow - 8);
        if (QWidget* close = outlet("Button_RSide_ArrowRight"))
            close->setGeometry(rside->width() - 8 - kArrow, rside->height() - 8 - kArrow, kArrow, kArrow);
    }
    if (QWidget* pages = outlet("View_DocRSide_MultiPageScan"); pages && pageView_)
        pageView_->setGeometry(4, 4, pages->width() - 8, pages->height() - 8);
    if (QWidget* thumb = outlet("View_StopMotionThumb"); thumb && stripView_)
        stripView_->setGeometry(thumb->rect().adjusted(8, 8, -8, -4));
}

} // namespace visualizer
