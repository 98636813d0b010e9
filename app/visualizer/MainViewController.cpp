#include "visualizer/MainViewController.h"

#include "drawing/Gestures.h"

#include "core/AnnotationRecords.h"
#include "core/ColorArchive.h"
#include "core/FindMyOutput.h"
#include "core/Log.h"
#include "core/SettingsLoader.h"
#include "core/StateCodes.h"
#include "core/ToolCodes.h"
#include "drawing/PackedColor.h"
#include "platform/LocalizedStrings.h"
#include "platform/StringFormat.h"
#include "settings/AnswerButtonState.h"

#include <array>

using namespace std::chrono_literals;
using platform::formatString;
using platform::tr;

namespace {

// The longest the device wait polls for a finder that never reports; the window's closing
// ends it sooner.
constexpr auto kDeviceWaitBound = 1h;
// How long a worker waits for a main-thread step that has started.
constexpr auto kStartedStepBound = 30s;


// The disappearing-ink clock: every tick fades each stroke by its own step.
constexpr auto kInkTimerInterval = 200ms;
// The controller's spline setting at start-up (kept, not read).
constexpr int32_t kSplineStart = 5000;
// The access-point check: a first wait, then polls of the query status, one a second.
constexpr auto kAPCheckFirstWait = 2s;
constexpr auto kAPCheckPollInterval = 1s;
constexpr int kAPCheckPolls = 10;
// The finder sheet opens a moment after the window, and the device wait polls at this rate.
constexpr auto kFinderDelay = 500ms;
constexpr auto kDeviceWaitPoll = 500ms;

// Tooltip of each control, in the order they are set.
struct Tooltip {
    const char* outlet;
    const char* key;
};
constexpr std::array kTooltips = {
    Tooltip{"Button_VisualizerMode", "Tooltip_Visualizer"},
    Tooltip{"Button_SplitScreenMode", "Tooltip_SplitScreen"},
    Tooltip{"Button_WhiteboardMode", "Tooltip_Whiteboard"},
    Tooltip{"Button_Settings", "Tooltip_Settings"},
    Tooltip{"Button_PIP", "Tooltip_PIP"},
    Tooltip{"Button_Mask", "Tooltip_Mark"},
    Tooltip{"Button_Highlight", "Tooltip_Spotlight"},
    Tooltip{"Button_LSide_HighlightCircle", "Tooltip_Spotlight_Circle"},
    Tooltip{"Button_LSide_Highlight", "Tooltip_Spotlight_Rectangle"},
    Tooltip{"Button_AdjBlack_Visualizer", "Tooltip_AdujstBlackMask"},
    Tooltip{"Button_AdjTransparent_Visualizer", "Tooltip_AdjustTransparentMask"},
    Tooltip{"ImageView_AdjScale_Visualizer", "Tooltip_AdjustScaling"},
    Tooltip{"Button_AdjCancel_Visualizer", "Tooltip_AdjustCancel"},
    Tooltip{"Button_GridLines", "Tooltip_GridLines"},
    Tooltip{"Button_Select", "Tooltip_Select"},
    Tooltip{"Button_Move", "Tooltip_Move"},
    Tooltip{"Button_Shape", "Tooltip_Shape"},
    Tooltip{"Button_LSide_Shape_SquareLine", "Tooltip_Shape_SquareLine"},
    Tooltip{"Button_LSide_Shape_Square", "Tooltip_Shape_Square"},
    Tooltip{"Button_LSide_Shape_RoundLine", "Tooltip_Shape_RoundLine"},
    Tooltip{"Button_LSide_Shape_Round", "Tooltip_Shape_Round"},
    Tooltip{"Button_LSide_Shape_TriangleLine", "Tooltip_Shape_TriangleLine"},
    Tooltip{"Button_LSide_Shape_Triangle", "Tooltip_Shape_Triangle"},
    Tooltip{"Button_LSide_Shape_Line", "Tooltip_Shape_Line"},
    Tooltip{"Button_LSide_Shape_DottedLine", "Tooltip_Shape_DottedLine"},
    Tooltip{"Button_LSide_Shape_SingleArrow", "Tooltip_Shape_SingleArrow"},
    Tooltip{"Button_LSide_Shape_DoubleArrow", "Tooltip_Shape_DoubleArrow"},
    Tooltip{"Button_Pen", "Tooltip_Pen"},
    Tooltip{"Button_LSide_Pen_SmoothPen", "Tooltip_Pen_SmoothPen"},
    Tooltip{"Button_LSide_Pen_HighlighterPen", "Tooltip_Pen_HighlighterPen"},
    Tooltip{"Button_LSide_Pen_DisappearInk", "Tooltip_Pen_DisappearingInk"},
    Tooltip{"Button_Eraser", "Tooltip_Eraser"},
    Tooltip{"Button_LineOption", "Tooltip_LineOption"},
    Tooltip{"Button_ColorOption", "Tooltip_ColorOption"},
    Tooltip{"Button_Text", "Tooltip_Text"},
    Tooltip{"Button_ClearAll", "Tooltip_ClearAll"},
    Tooltip{"Button_Output", "Tooltip_Output"},
    Tooltip{"Button_Open", "Tooltip_Open"},
    Tooltip{"Button_Snapshot", "Tooltip_Snapshot"},
    Tooltip{"Button_Record", "Record"},
    Tooltip{"Button_Menu_Visualizer", "Tooltip_Menu_Visualizer"},
    Tooltip{"Button_StopMotion_Capture", "Capture"},
    Tooltip{"Button_StopMotion_Export", "Export"},
    Tooltip{"Button_DocumentCrop_Capture", "Capture"},
};
static_assert(kTooltips.size() == 44); // and the multi-page scan button, set by its state
// The mask's two choices show only a picture: their tooltips follow the same setting.
constexpr std::array kMaskChoiceTooltips = {
    Tooltip{"Button_LSide_Mask", "Black mask"},
    Tooltip{"Button_LSide_MaskTransparent", "Transparent mask"},
};

// Saved enabled states: flag name and control, in save order.
struct SavedFlag {
    const char* flag;
    const char* outlet;
};
constexpr std::array kSnapshotFlags = {
    SavedFlag{"isU_VisualizerMode_enable", "Button_VisualizerMode"},
    SavedFlag{"isU_SplitScreenMode_enable", "Button_SplitScreenMode"},
    SavedFlag{"isU_WhiteboardMode_enable", "Button_WhiteboardMode"},
    SavedFlag{"isU_Settings_enable", "Button_Settings"},
    SavedFlag{"isL_DeviceConnect_enable", "Button_DeviceConnect"},
    SavedFlag{"isL_DeviceDisconnect_enable", "Button_DeviceDisconnect"},
    SavedFlag{"isL_PIP_enable", "Button_PIP"},
    SavedFlag{"isL_Mask_enable", "Button_Mask"},
    SavedFlag{"isL_Highlight_enable", "Button_Highlight"},
    SavedFlag{"isL_GridLines_enable", "Button_GridLines"},
    SavedFlag{"isL_Select_enable", "Button_Select"},
    SavedFlag{"isL_Move_enable", "Button_Move"},
    SavedFlag{"isL_Shape_enable", "Button_Shape"},
    SavedFlag{"isL_Pen_enable", "Button_Pen"},
    SavedFlag{"isL_Eraser_enable", "Button_Eraser"},
    SavedFlag{"isL_LineOption_enable", "Button_LineOption"},
    SavedFlag{"isL_ColorOption_enable", "Button_ColorOption"},
    SavedFlag{"isL_Text_enable", "Button_Text"},
    SavedFlag{"isL_ClearAll_enable", "Button_ClearAll"},
    SavedFlag{"isB_Snapshot_enable", "Button_Snapshot"},
    SavedFlag{"isB_Record_enable", "Button_Record"},
    SavedFlag{"isB_StopRecording_enable", "Button_StopRecord"},
    SavedFlag{"isP_MenuVisualizer_enable", "Button_Menu_Visualizer"},
};
constexpr size_t kFirstPIP = 6, kFirstMask = 7, kPastClearAll = 19;
constexpr std::array kDocCaptureFlags = {
    SavedFlag{"isUDocCap_VisualizerMode_enable", "Button_VisualizerMode"},
    SavedFlag{"isUDocCap_SplitScreenMode_enable", "Button_SplitScreenMode"},
    SavedFlag{"isUDocCap_WhiteboardMode_enable", "Button_WhiteboardMode"},
    SavedFlag{"isUDocCap_Settings_enable", "Button_Settings"},
    SavedFlag{"isLDocCap_DeviceConnect_enable", "Button_DeviceConnect"},
    SavedFlag{"isLDocCap_DeviceDisconnect_enable", "Button_DeviceDisconnect"},
    SavedFlag{"isLDocCap_PIP_enable", "Button_PIP"},
    SavedFlag{"isLDocCap_Mask_enable", "Button_Mask"},
    SavedFlag{"isLDocCap_Highlight_enable", "Button_Highlight"},
    SavedFlag{"isLDocCap_GridLines_enable", "Button_GridLines"},
    SavedFlag{"isLDocCap_Select_enable", "Button_Select"},
    SavedFlag{"isLDocCap_Move_enable", "Button_Move"},
    SavedFlag{"isLDocCap_Shape_enable", "Button_Shape"},
    SavedFlag{"isLDocCap_Pen_enable", "Button_Pen"},
    SavedFlag{"isLDocCap_Eraser_enable", "Button_Eraser"},
    SavedFlag{"isLDocCap_LineOption_enable", "Button_LineOption"},
    SavedFlag{"isLDocCap_ColorOption_enable", "Button_ColorOption"},
    SavedFlag{"isLDocCap_Text_enable", "Button_Text"},
    SavedFlag{"isLDocCap_ClearAll_enable", "Button_ClearAll"},
    SavedFlag{"isBDocCap_Snapshot_enable", "Button_Snapshot"},
    SavedFlag{"isBDocCap_Record_enable", "Button_Record"},
    SavedFlag{"isBDocCap_StopRecording_enable", "Button_StopRecord"},
    SavedFlag{"isBDocCap_DocCapCap_enable", "Button_DocumentCrop_Capture"},
    SavedFlag{"isBDocCap_DocCapAutoManual_enable", "Button_DocumentCrop_ManualCrop"},
    SavedFlag{"isPDocCap_MenuVisualizer_enable", "Button_Menu_Visualizer"},
};
constexpr std::array kDocCropFlags = {
    SavedFlag{"isLDocCrop_PIP_enable", "Button_PIP"},
    SavedFlag{"isLDocCrop_Mask_enable", "Button_Mask"},
    SavedFlag{"isLDocCrop_Highlight_enable", "Button_Highlight"},
    SavedFlag{"isLDocCrop_GridLines_enable", "Button_GridLines"},
    SavedFlag{"isLDocCrop_Select_enable", "Button_Select"},
    SavedFlag{"isLDocCrop_Shape_enable", "Button_Shape"},
    SavedFlag{"isLDocCrop_Pen_enable", "Button_Pen"},
    SavedFlag{"isLDocCrop_Eraser_enable", "Button_Eraser"},
    SavedFlag{"isLDocCrop_LineOption_enable", "Button_LineOption"},
    SavedFlag{"isLDocCrop_ColorOption_enable", "Button_ColorOption"},
    SavedFlag{"isLDocCrop_Text_enable", "Button_Text"},
    SavedFlag{"isLDocCrop_ClearAll_enable", "Button_ClearAll"},
};
constexpr std::array kStopMotionExportFlags = {
    SavedFlag{"isEnable_StopMotion_ExportProcessing_VM", "Button_VisualizerMode"},
    SavedFlag{"isEnable_StopMotion_ExportProcessing_SS", "Button_SplitScreenMode"},
    SavedFlag{"isEnable_StopMotion_ExportProcessing_WM", "Button_WhiteboardMode"},
    SavedFlag{"isEnable_StopMotion_ExportProcessing_Settings", "Button_Settings"},
    SavedFlag{"isEnable_StopMotion_ExportProcessing_MenuV", "Button_Menu_Visualizer"},
    SavedFlag{"isEnable_StopMotion_ExportProcessing_SMCapture", "Button_StopMotion_Capture"},
    SavedFlag{"isEnable_StopMotion_ExportProcessing_SMExport", "Button_StopMotion_Export"},
    SavedFlag{"isEnable_StopMotion_ExportProcessing_BSideExpand", "Button_BSideExpand"},
};
constexpr std::array kMultiPageSavingFlags = {
    SavedFlag{"isEnable_UVM_DocMultiPageScan", "Button_VisualizerMode"},
    SavedFlag{"isEnable_USS_DocMultiPageScan", "Button_SplitScreenMode"},
    SavedFlag{"isEnable_UWB_DocMultiPageScan", "Button_WhiteboardMode"},
    SavedFlag{"isEnable_USettings_DocMultiPageScan", "Button_Settings"},
    SavedFlag{"isEnable_LDeviceDisconnect_DocMultiPageScan", "Button_DeviceDisconnect"},
    SavedFlag{"isEnable_LDeviceConnect_DocMultiPageScan", "Button_DeviceConnect"},
    SavedFlag{"isEnable_LMove_DocMultiPageScan", "Button_Move"},
    SavedFlag{"isEnable_BMultiCrop_DocMultiPageScan", "Button_DocumentCrop_ManualCrop"},
    SavedFlag{"isEnable_BCapture_DocMultiPageScan", "Button_DocumentCrop_Capture"},
    SavedFlag{"isEnable_BExpandBtn_DocMultiPageScan", "Button_BSideExpand"},
    SavedFlag{"isEnable_BMultiPageScanMode_DocMultiPageScan", "Button_DocMultiPageScanMode"},
    SavedFlag{"isEnable_Menu_DocMultiPageScan", "Button_Menu_Visualizer"},
};

struct FlagRange {
    const SavedFlag* begin;
    const SavedFlag* end;
    bool swatches; // the colour swatches hide with the group and show again after it
};

FlagRange flagsOf(ControlGroup group)
{
    switch (group) {
    case ControlGroup::Snapshot:
        return {kSnapshotFlags.data(), kSnapshotFlags.data() + kSnapshotFlags.size(), true};
    case ControlGroup::Record:
        return {kSnapshotFlags.data() + kFirstMask, kSnapshotFlags.data() + kPastClearAll, true};
    case ControlGroup::Waiting:
        return {kSnapshotFlags.data() + kFirstPIP, kSnapshotFlags.data() + kPastClearAll, true};
    case ControlGroup::DocCapture:
        return {kDocCaptureFlags.data(), kDocCaptureFlags.data() + kDocCaptureFlags.size(), false};
    case ControlGroup::DocCrop:
        return {kDocCropFlags.data(), kDocCropFlags.data() + kDocCropFlags.size(), false};
    case ControlGroup::StopMotionExport:
        return {kStopMotionExportFlags.data(), kStopMotionExportFlags.data() + kStopMotionExportFlags.size(), false};
    case ControlGroup::MultiPageSaving:
        return {kMultiPageSavingFlags.data(), kMultiPageSavingFlags.data() + kMultiPageSavingFlags.size(), false};
    }
    return {nullptr, nullptr, false};
}

constexpr std::array kLSideTools = {"Button_PIP",    "Button_Mask",       "Button_Highlight", "Button_GridLines",
                                    "Button_Select", "Button_Move",       "Button_Shape",     "Button_Pen",
                                    "Button_Eraser", "Button_LineOption", "Button_ColorOption", "Button_Text",
                                    "Button_ClearAll"};
constexpr std::array kBSideButtons = {"Button_Snapshot",    "Button_Record",           "Button_StopRecord",
                                      "Button_BSideExpand", "Button_FuncExpand_Snapshot", "Button_FuncExpand_Record"};

template <class F, class... A>
void call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}

} // namespace

MainViewController::MainViewController(VisualizerView& view, VisualizerHooks hooks)
    : view_(view), hooks_(std::move(hooks))
{
}

MainViewController::~MainViewController()
{
    windowWillClose();
    removeObservers();
}

void MainViewController::closeWindow()
{
    {
        std::lock_guard lock(closingMutex_);
        if (closing_)
            return; // the window is gone already
    }
    view_.closeWindow();
}

// ---------------------------------------------------------------------------------------------
// Threads of the window

void MainViewController::startThread(const char* name, std::function<void()> body)
{
    std::lock_guard lock(threadsMutex_);
    {
        std::lock_guard closing(closingMutex_);
        if (closing_)
            return;
    }
    threads_.push_back(platform::startNamedThread(name, std::move(body)));
}

bool MainViewController::sleepUnlessClosing(std::chrono::milliseconds d)
{
    std::unique_lock lock(closingMutex_);
    return !closingCv_.wait_for(lock, d, [this] { return closing_; });
}

bool MainViewController::runOnMainThread(const std::function<void()>& step)
{
    return platform::MainThread::runAndWaitUnless(
        step,
        [this] {
            std::lock_guard lock(closingMutex_);
            return closing_;
        },
        kStartedStepBound);
}

void MainViewController::joinThreads()
{
    // Every body polls the closing flag at least every 100 ms (its sleeps and its waits for the
    // main thread), so once closing is set each join returns within one poll.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads)
        platform::joinOrDetachSelf(t);
}

void MainViewController::windowWillClose()
{
    if (inkTimer_) {
        inkTimer_->stop();
        inkTimer_.reset();
    }
    {
        std::lock_guard lock(closingMutex_);
        closing_ = true;
    }
    closingCv_.notify_all();
    joinThreads();
}

// ---------------------------------------------------------------------------------------------
// Start-up

void MainViewController::viewDidLoad()
{
    auto& gv = GlobalVar::sharedInstance();

    // Close the window of the mode the user came from.
    gv.closeWindowsSeguedFrom(this, &GlobalVar::isSegueFrom_Main);

    getSettingsPlist_ToGlobalVar();
    WriteLogFile("\n\n\n<* *** Visualizer Mode *** *>\n");
    setColorOptionAtStart();
    setSharedStateAtStart();
    nameControls();
    setControllerStateAtStart();
    setStopMotionControlsAtStart();
    startInkClock();
    setDocumentStateAtStart();
    isUseFFmpeg = true;
    hasBFrame = false;
    isParseHandlerRunning = false;
    initializePanels();
    listOutputFolder();
    setRecordingStateAtStart();
    listDocMultiPages();

    gv.setMyViewController_Main(shared_from_this());
    gv.setIsSegueFrom_Main(true);
    setupTooltips();

    startCameraSearchOrWait();
    createQueues();
    restoreTextFields();
}

// The shared state of the Visualizer mode: its mode, function, connection, view and the tools'
// choices.
void MainViewController::setSharedStateAtStart()
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setIsAVCaptureSessionErrorKey(false);
    gv.setNMainMode(kModeVisualizer);
    gv.setNFuncExpandSelected(int32_t(kSnapshot));
    gv.setIsVideoRecording(false);
    platformLog(formatString("< ConnectionType: %d >", gv.nConnectionType()));
    if (gv.nConnectionType() == kConnectionNotChosen)
        gv.setNConnectionType(int32_t(integerValue(gv.plistSettingsString({"App", "StartConnectionType", "Current"}))));
    gv.setIndexOfSelectedRotate_Visualizer_backup(-1);
    gv.setIsEnable_FreezeLiveVideo_Visualizer(false);
    gv.setNPreviewStatus_Visualizer(kPreviewFit);
    gv.setNPreviewStatus_Visualizer_backup(-1);
    gv.setFZoomValue_Visualizer(kZoomValueMin);
    gv.setIsMENUVisualizer_DeviceChanged(false);
    gv.setIsLSideSelected_Mask(false);
    gv.setNLSideSelected_Mask(kDefaultMaskChoice);
    gv.setIsLSideSelected_Highlight(false);
    gv.setNLSideSelected_Highlight(kDefaultHighlightChoice);
    gv.setIsLSideSelected_GridLines(false);
    gv.setNLSideSelected_GridLines(kDefaultGridLinesChoice);
    gv.setIsLSideSelected_Select(false);
    gv.setIsLSideSelected_Move(false);
    gv.setIsLSideSelected_Shape(false);
    gv.setNLSideSelected_Shape(kDefaultShapeChoice);
    gv.setIsLSideSelected_Pen(false);
    gv.setNLSideSelected_Pen(kDefaultPenChoice);
    gv.setNLSideSelected_Pen_DisappearInk(kDefaultDisappearInkDelayIndex);
    gv.setIsLSideSelected_Eraser(false);
    gv.setNLSideSelected_Eraser(kDefaultEraserSize);
    gv.setIsLSideSelected_LineOption(false);
    gv.setNLSideSelected_LineOption(kDefaultLineThickness);
    gv.setIsLSideSelected_Text(false);
}

// The controller's own state: font, preview flags, the picture-in-picture view and the pointer
// gestures.
void MainViewController::setControllerStateAtStart()
{
    nCount_1stRenderPreview = 0;
    nIdx_ciImageV_Stream = 0;
    hasVideo = false;
    hasAudio = false;
    is1stRenderPreview = false;
    nClipViewW_Visualizer_backup = 0;
    nClipViewH_Visualizer_backup = 0;
    isVisualizerPIP_ON = false;
    view_.setHidden("ImageView_VisualizerPIP", true);
    view_.setButtonFlags("Button_ChangeDevicePIP", false, false);
    view_.setHidden("Button_ChangeDevicePIP", true);
    isSnapshotFinish = true;
    isScreen_Miniaturize = false;
}

// One ink clock per window, stopped when the window closes.
void MainViewController::startInkClock()
{
    isDisappearInkObjsUpdateDone = false;
    nSpline_int = kSplineStart;
    if (!inkTimer_) {
        inkTimer_ = std::make_unique<QTimer>();
        inkTimer_->setInterval(kInkTimerInterval);
        QObject::connect(inkTimer_.get(), &QTimer::timeout, [this] { timer_ProcessingDisappearInk(); });
        inkTimer_->start();
    }
}

void MainViewController::setDocumentStateAtStart()
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setIsDocumentCrop_ManualCrop(false);
    gv.setIsCIPerspectiveCorrection(false);
    gv.setNTimes_VNRectDetect0(0);
    gv.setIsDocMultiPageScanSaving(false);
    setDocumentControlsAtStart();
    gv.setNPDFSearchableCompression(int32_t(integerValue(gv.strSettings_Document_PDFUlvo_Searchable_Default())));
}

void MainViewController::initializePanels()
{
    call(hooks_.annotation.initializeUI_View_USide, *this);
    call(hooks_.annotation.initializeUI_View_LSide, *this);
    call(hooks_.capture.initializeUI_View_RSide, *this);
    call(hooks_.capture.initializeUI_View_BSide, *this);
    call(hooks_.annotation.initializeUI_Visualizer, *this);
    view_.setHidden("View_RecordingDuration", true);
    view_.setAnimating("ProgressIndicator_Waiting", true);
    view_.setHidden("ProgressIndicator_Waiting", true);
}

void MainViewController::listOutputFolder()
{
    auto& gv = GlobalVar::sharedInstance();
    auto output = gv.myOutput();
    if (!output) {
        output = std::make_shared<FindMyOutput>();
        gv.setMyOutput(output);
    }
    output->findFilesIn(gv.stringOfPath_Output());
    view_.reloadData("TableView_Output");
}

void MainViewController::setRecordingStateAtStart()
{
    const std::string temp = GlobalVar::sharedInstance().stringOfPath_SharedPublicTemp();
    isCanWrite = false;
    strRecordingTempMP4FilePath = temp + "/movie.mp4";
    strRecordingTempMOVFilePath = temp + "/movie.mov";
    isUsedSingleOne_CVPixelBufferRef = false;
}

void MainViewController::listDocMultiPages()
{
    call(hooks_.document.funcFindFilesIn_SharedPublicDocMulti, *this);
    view_.reloadData("TableView_DocRSide_MultiPageScan");
    const size_t pages = hooks_.document.docMultiPageCount ? hooks_.document.docMultiPageCount(*this) : 0;
    view_.setText("Label_Doc_MultiPageScan_Counting", formatString("%s : %ld", tr("Page").c_str(), long(pages)));
}

// The start-up decision: the finder when no usable camera is known, else the wait that starts it.
void MainViewController::startCameraSearchOrWait()
{
    auto& gv = GlobalVar::sharedInstance();
    bool needFinder;
    const DiscoveryResults found = hooks_.devices.discoveryResults ? hooks_.devices.discoveryResults() : DiscoveryResults{};
    if (gv.nConnectionType() != kConnectionUSB) {
        if (gv.indexOfSelectedWiFiDev_Visualizer() < 0 && gv.indexOfSelectedSSWiFiDetect() >= 0)
            gv.setIndexOfSelectedWiFiDev_Visualizer(gv.indexOfSelectedSSWiFiDetect());
        needFinder = found.arrayDetectWiFiDevices.empty();
    } else {
        needFinder = found.arrayDetectVideoDevices.empty() || !recheck_DetectedVideoDevices_hasSupportBuiltInDevice();
    }
    if (needFinder) {
        startDeviceSearch();
    } else {
        startThread("threadName_WaitingFinish_FindDevices", [this] { threadFunc_WaitingFinish_FindDevices(); });
        gv.setIsFindDevicesFinish(true);
    }
}

void MainViewController::createQueues()
{
    m_CaptureSessionQueue_Visualizer = std::make_unique<platform::DispatchQueue>("CaptureSessionQueue_Visualizer");
    m_VideoDataOutputQueue_Visualizer = std::make_unique<platform::DispatchQueue>("VideoDataOutputQueue_Visualizer");
    m_AudioDataOutputQueue_Visualizer = std::make_unique<platform::DispatchQueue>("AudioDataOutputQueue_Visualizer");
    m_PreviewRaw2NSImageQueue_Visualizer =
        std::make_unique<platform::DispatchQueue>("PreviewRaw2NSImageQueue_Visualizer");
    m_CaptureSessionQueue_VisualizerPIP =
        std::make_unique<platform::DispatchQueue>("CaptureSessionQueue_VisualizerPIP");
    m_VideoDataOutputQueue_VisualizerPIP =
        std::make_unique<platform::DispatchQueue>("VideoDataOutputQueue_VisualizerPIP");
    m_PreviewRaw2NSImageQueue_VisualizerPIP =
        std::make_unique<platform::DispatchQueue>("PreviewRaw2NSImageQueue_VisualizerPIP");
    m_WritingQueue = std::make_unique<platform::DispatchQueue>("AssetWriterQueue");
}

// Text annotations left from an earlier opening are editable again.
void MainViewController::restoreTextFields()
{
    if (auto objs = GlobalVar::sharedInstance().arrayMyVMObjs())
        for (auto& obj : objs->items())
            if (obj && obj->nObjType == MyVMObj::kObjTypeText && obj->textFieldObj)
                call(hooks_.annotation.addTextFieldToPaintView, *this, obj->textFieldObj.data());
}

void MainViewController::setColorOptionAtStart()
{
    auto& gv = GlobalVar::sharedInstance();
    // A saved colour that does not read gives the start colour, not a transparent one.
    annotationColour = startAnnotationColour(gv);
    const uint32_t argb = drawing::packedARGB(annotationColour);
    view_.setColor("ColorWell_ColorOption", argb);
    view_.setColor("TextField_ColorOptionL1", argb);
    view_.setColor("TextField_ColorOptionL2", argb);
    if (!saveAnnotationColour(gv, annotationColour))
        WriteLogFile("< The annotation colour could not be saved. >\n");
}

void MainViewController::setStopMotionControlsAtStart()
{
    auto& gv = GlobalVar::sharedInstance();
    isMode_StopMotion = false;
    for (const char* outlet : {"View_StopMotionThumb", "View_StopMotion_Counting", "ScrollView_StopMotionTransparentLayer"})
        view_.setHidden(outlet, true);
    view_.setText("Label_StopMotion_Counting", "0 / 0");
    view_.setCornerRadius("Label_StopMotion_ExportDislog_BG", 10);
    view_.setText("Label_StopMotion_ExportTitle", tr("Export Your Stop Motion"));
    view_.setText("Label_StopMotion_ExportDescription", tr("Please set the framerate per second to export your video file."));
    view_.setText("Label_FPS", tr("FPS"));
    for (auto [outlet, title] : {std::pair{"Button_StopMotionExport_Cancel", "Cancel"},
                                 std::pair{"Button_StopMotionExport_Export", "Export"}}) {
        view_.setButtonFlags(outlet, false, true);
        view_.setCornerRadius(outlet, 5);
        view_.setText(outlet, tr(title));
    }
    view_.setPopUpItems("PopUpButton_FPS", {"1", "2", "3", "4", "5", "6", "8", "9", "10", "12", "24", "30"});
    indexOfSelected_FPS = integerValue(gv.strApp_StopMotion_FPS_Index());
    view_.selectPopUpItem("PopUpButton_FPS", indexOfSelected_FPS);
    view_.setHidden("View_StopMotion_ExportDialog", true);
    view_.setCornerRadius("Label_StopMotion_ExportProcessing_BG", 10);
    view_.setText("Label_StopMotion_ExportProcessing_Processing", tr("Processing") + "...");
    view_.setAnimating("ProgressIndicator_StopMotion_ExportProcessing", true);
    view_.setHidden("View_StopMotion_ExportProcessing", true);
    view_.setButtonFlags("Button_StopMotion_Exit", false, false);
    view_.setHidden("Button_StopMotion_Exit", true);
    isDisp_CaptureAlert = false;
    isCapture_Insert = false;
    isCapture_Replace = false;

    call(hooks_.capture.funcFindFilesIn_SharedPublicStopMotion, *this);
    const size_t frames = hooks_.capture.stopMotionFrameCount ? hooks_.capture.stopMotionFrameCount(*this) : 0;
    if (frames > 0) {
        // The refill selects the last frame.
        runOnMainThread([&] { call(hooks_.capture.update_StopMotion_Counting, *this, formatString("%ld", long(frames))); });
    }
}

void MainViewController::setDocumentControlsAtStart()
{
    view_.setHidden("ScrollView_MyVMDocCrop", true);
    view_.setHidden("Label_DocumentCrop_ManualCrop_Status", true);
    view_.setCornerRadius("Label_Doc_MultiPageScan_Counting", 5);
    view_.setCornerRadius("Label_Doc_MultiPageScan", 10);
    view_.setCornerRadius("Label_Doc_MultiPageScan_Tooltip", 5);
    view_.setText("Label_Doc_MultiPageScan_Tooltip", tr("Enable multi-page scanning"));
    view_.setHidden("Label_Doc_MultiPageScan_Tooltip", true);
    view_.setButtonFlags("Button_DocMultiPageScanMode", true, false);
    view_.setButtonState("Button_DocMultiPageScanMode", AnswerButtonStateNormal);
    view_.setCornerRadius("View_Doc_MultiPageScan_PositionDescription", 5);
    view_.setHidden("View_Doc_MultiPageScan_PositionDescription", true);
    view_.setText("Label_Doc_MultiPageScan_PositionDescription",
                  tr("Please position all edges of the document within the frame"));
    view_.setCornerRadius("View_Doc_MultiPageScan_Counting", 5);
    view_.setHidden("View_Doc_MultiPageScan_Counting", true);
    view_.setHidden("View_Doc_MultiPageScan", true);
    view_.setHidden("View_DocRSide_MultiPageScan", true);
    view_.setCornerRadius("Label_DocMultiPageSaving_BG", 5);
    view_.setText("Label_Export", tr("Export"));
    view_.setText("Button_DocMultiPageSaving_Cancel", tr("Cancel"));
    view_.setHidden("View_DocMultiPageSaving", true);
}

bool MainViewController::recheck_DetectedVideoDevices_hasSupportBuiltInDevice()
{
    if (!hooks_.devices.discoveryResults || !hooks_.devices.canOpenUVC)
        return false;
    for (const auto& device : hooks_.devices.discoveryResults().arrayDetectVideoDevices)
        if (device.nDeviceType == kDeviceTypeSupported && hooks_.devices.canOpenUVC(device.strUniqueID))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Device wait and camera start

void MainViewController::startDeviceSearch()
{
    GlobalVar::sharedInstance().setIsFindDevicesFinish(false);
    startThread("threadName_DisplayFindDevicesUI", [this] { threadFunc_DisplayFindDevicesUI(); });
    startThread("threadName_WaitingFinish_FindDevices", [this] { threadFunc_WaitingFinish_FindDevices(); });
}

void MainViewController::threadFunc_DisplayFindDevicesUI()
{
    if (!sleepUnlessClosing(kFinderDelay))
        return;
    runOnMainThread([this] { func_EnterFindDevicesUI(); });
}

void MainViewController::func_EnterFindDevicesUI() { call(hooks_.devices.func_EnterFindDevicesUI, *this); }

void MainViewController::threadFunc_WaitingFinish_FindDevices()
{
    auto& gv = GlobalVar::sharedInstance();
    const auto deadline = std::chrono::steady_clock::now() + kDeviceWaitBound;
    while (!gv.isFindDevicesFinish()) {
        if (!sleepUnlessClosing(kDeviceWaitPoll))
            return; // the window closed: no camera is started for it
        if (std::chrono::steady_clock::now() > deadline) {
            platformLog("< Main:device wait ended without a finished search. >");
            return;
        }
    }
    platformLog("< Main:isFindDevicesFinish done. >");
    if (!sleepUnlessClosing(1s))
        return;
    if (gv.nMainMode() != kModeVisualizer)
        return;
    switch (gv.nConnectionType()) {
    case kConnectionUSB: deviceWaitUSB(); break;
    case kConnectionWiFiAP: deviceWaitAccessPoint(); break;
    case kConnectionWiFiSTA: deviceWaitStation(); break;
    default: break;
    }
}

void MainViewController::deviceWaitUSB()
{
    auto& gv = GlobalVar::sharedInstance();
    const DiscoveryResults found = hooks_.devices.discoveryResults ? hooks_.devices.discoveryResults() : DiscoveryResults{};
    platformLog(formatString("< FindMyDevices2 USB finish, V:%d, A:%d >", int(found.arrayDetectVideoDevices.size()),
                       int(found.arrayDetectAudioDevices.size())));

    auto videos = gv.arrayVideo_Visualizer_ensure();
    auto videosPIP = gv.arrayVideo_VisualizerPIP_ensure();
    videos->removeAll();
    videosPIP->removeAll();
    gv.setIndexOfSelectedVideo_Visualizer(-1);
    gv.setIndexOfSelectedVideo_VisualizerPIP(-1);
    if (!found.arrayDetectVideoDevices.empty() && found.hasSupportBuiltInDevice) {
        hasVideo = true;
        for (auto& d : found.arrayDetectVideoDevices) {
            videos->append(d.record);
            videosPIP->append(d.record);
        }
        for (size_t i = 0; i < found.arrayDetectVideoDevices.size(); ++i)
            if (found.arrayDetectVideoDevices[i].nDeviceType == kDeviceTypeSupported && gv.indexOfSelectedVideo_Visualizer() < 0) {
                gv.setIndexOfSelectedVideo_Visualizer(int64_t(i));
                gv.setIndexOfSelectedVideo_VisualizerPIP(int64_t(i));
                break;
            }
        if (gv.indexOfSelectedVideo_Visualizer() >= 0)
            gv.setMySelectedVideo_Visualizer(videos->at(gv.indexOfSelectedVideo_Visualizer()));
        if (gv.indexOfSelectedVideo_VisualizerPIP() >= 0)
            gv.setMySelectedVideo_VisualizerPIP(videosPIP->at(gv.indexOfSelectedVideo_VisualizerPIP()));
    } else {
        hasVideo = false;
    }

    auto audios = gv.arrayAudio_Visualizer_ensure();
    audios->removeAll();
    gv.setIndexOfSelectedAudio(-1);
    if (found.arrayDetectAudioDevices.empty()) {
        hasAudio = false;
    } else {
        hasAudio = true;
        for (auto& a : found.arrayDetectAudioDevices)
            audios->append(a.record);
        const int64_t cam = gv.indexOfSelectedVideo_Visualizer();
        const DetectedVideoDevice* camera =
            cam >= 0 && size_t(cam) < found.arrayDetectVideoDevices.size() ? &found.arrayDetectVideoDevices[size_t(cam)] : nullptr;
        int64_t chosen = -1;
        if (!camera || !camera->isInclude_Audio) {
            // No camera of its own microphone (or no camera at all): the built-in one, else the first.
            chosen = 0;
            for (size_t i = 0; i < found.arrayDetectAudioDevices.size(); ++i)
                if (found.arrayDetectAudioDevices[i].isSystemBuiltInMic) {
                    chosen = int64_t(i);
                    break;
                }
        } else {
            for (size_t i = 0; i < found.arrayDetectAudioDevices.size(); ++i)
                if (found.arrayDetectAudioDevices[i].strLocalizedName == camera->strLocalizedName_Audio) {
                    chosen = int64_t(i);
                    break;
                }
        }
        gv.setIndexOfSelectedAudio(chosen);
        if (chosen >= 0)
            gv.setMySelectedAudio(audios->at(chosen));
    }

    if (hasVideo) {
        runOnMainThread([this] { display_LSide_DeviceConnect(); });
        if (gv.nConnectionType() != kConnectionUSB)
            return;
        runOnMainThread([this] { enable_Most_Button_LSide(); });
        runOnMainThread([this] { enable_MenuVisualizer(); });
        runOnMainThread([this] { enable_ButtonInViewBSide(); });
        if (!gv.arrayVideo_VisualizerPIP_ensure()->empty())
            runOnMainThread([this] { enable_Button_LSide_PIP(); });
        else
            runOnMainThread([this] { disable_Button_LSide_PIP(); });
        runOnMainThread([this] { call(hooks_.preview.startRunning_AVFoundation_AfterFindDevices_Visualizer, *this); });
    } else {
        runOnMainThread([this] { display_LSide_DeviceDisconnect(); });
        runOnMainThread([this] { disable_Most_Button_LSide(); });
        runOnMainThread([this] { disable_MenuVisualizer(); });
        runOnMainThread([this] { disable_ButtonInViewBSide(); });
    }
}

namespace {

void fillWiFiList(const DiscoveryResults& found)
{
    auto& gv = GlobalVar::sharedInstance();
    platformLog(formatString("< FindMyDevice2 find WiFi device(s): %d >", int(found.arrayDetectWiFiDevices.size())));
    auto list = gv.arrayWiFiDev_Visualizer_ensure();
    list->removeAll();
    for (auto& d : found.arrayDetectWiFiDevices)
        list->append(d.record);
    gv.setMySelectedWiFiDev_Visualizer(list->at(gv.indexOfSelectedWiFiDev_Visualizer()));
}

} // namespace

void MainViewController::deviceWaitAccessPoint()
{
    auto& gv = GlobalVar::sharedInstance();
    const int64_t index = gv.indexOfSelectedWiFiDev_Visualizer();
    platformLog(formatString("<* indexOfSelectedWiFiDev_Visualizer:%d *>", int(index)));
    auto disconnected = [this] {
        runOnMainThread([this] { display_LSide_DeviceDisconnect(); });
        runOnMainThread([this] { disable_Most_Button_LSide(); });
        runOnMainThread([this] { disable_MenuVisualizer(); });
        runOnMainThread([this] { disable_ButtonInViewBSide(); });
    };
    const DiscoveryResults found = hooks_.devices.discoveryResults ? hooks_.devices.discoveryResults() : DiscoveryResults{};
    if (index < 0 || size_t(index) >= found.arrayDetectWiFiDevices.size()) {
        disconnected();
        return;
    }
    disconnected();
    runOnMainThread([this] { display_ProgressIndicator_Waiting(); });

    fillWiFiList(found);
    const DetectedWiFiDevice camera = found.arrayDetectWiFiDevices[size_t(index)];
    platformLog(formatString("<* devname:%s, ip address:%s *>", camera.str_devname.c_str(), camera.str_ip_address.c_str()));
    startThread("threadName_CheckCorrectAPConnect", [this] { threadFunc_CheckCorrectAPConnect(); });

    bool passed = false;
    if (sleepUnlessClosing(kAPCheckFirstWait)) {
        for (int poll = 0; poll < kAPCheckPolls; ++poll) {
            if (!sleepUnlessClosing(kAPCheckPollInterval))
                return;
            const long status = hooks_.devices.GetAPQueryAllStatus ? hooks_.devices.GetAPQueryAllStatus() : kAPQueryFailed;
            platformLog(formatString("< Check AP connection #%d: %ld >", poll, status));
            if (status == kAPQueryFailed)
                break;
            if (status == kAPQueryAnswered || status == kAPQueryAnsweredByHalvy) {
                if (camera.record)
                    call(hooks_.devices.setNASICType, *camera.record,
                         status == kAPQueryAnsweredByHalvy ? kASICTypeHalvy : kASICTypeStandard);
                passed = true;
                break;
            }
        }
    } else {
        return;
    }

    runOnMainThread([this] { hidden_ProgressIndicator_Waiting(); });
    if (passed) {
        runOnMainThread([this] { display_LSide_DeviceConnect(); });
        runOnMainThread([this] { enable_Most_Button_LSide(); });
        runOnMainThread([this] { disable_Button_LSide_PIP(); });
        runOnMainThread([this] { enable_MenuVisualizer(); });
        runOnMainThread([this] { enable_ButtonInViewBSide(); });
        runOnMainThread([this] { call(hooks_.preview.startRunning_WiFi_AfterFindDevices_Visualizer, *this); });
    } else {
        disconnected();
        // The alert waits for the user; this thread does not wait for the alert.
        std::weak_ptr<MainViewController> weak = weak_from_this();
        platform::MainThread::post([weak] {
            if (auto self = weak.lock())
                self->func_CheckAPConnect_UnknowDevice();
        });
    }
}

void MainViewController::threadFunc_CheckCorrectAPConnect()
{
    auto camera = GlobalVar::sharedInstance().mySelectedWiFiDev_Visualizer();
    const DiscoveryResults found = hooks_.devices.discoveryResults ? hooks_.devices.discoveryResults() : DiscoveryResults{};
    for (auto& d : found.arrayDetectWiFiDevices)
        if (d.record == camera)
            call(hooks_.devices.AP_QueryAll, d.str_ip_address);
}

void MainViewController::func_CheckAPConnect_UnknowDevice()
{
    std::string name;
    auto camera = GlobalVar::sharedInstance().mySelectedWiFiDev_Visualizer();
    const DiscoveryResults found = hooks_.devices.discoveryResults ? hooks_.devices.discoveryResults() : DiscoveryResults{};
    for (auto& d : found.arrayDetectWiFiDevices)
        if (d.record == camera)
            name = d.str_devname;
    view_.runWarningAlert(formatString("%s: %s", tr("Device").c_str(), name.c_str()), tr("Connection Error!"));
}

void MainViewController::deviceWaitStation()
{
    auto& gv = GlobalVar::sharedInstance();
    const int64_t index = gv.indexOfSelectedWiFiDev_Visualizer();
    platformLog(formatString("<* indexOfSelectedWiFiDev_Visualizer:%d *>", int(index)));
    const DiscoveryResults found = hooks_.devices.discoveryResults ? hooks_.devices.discoveryResults() : DiscoveryResults{};
    if (index < 0 || size_t(index) >= found.arrayDetectWiFiDevices.size()) {
        runOnMainThread([this] { display_LSide_DeviceDisconnect(); });
        runOnMainThread([this] { disable_Most_Button_LSide(); });
        runOnMainThread([this] { disable_MenuVisualizer(); });
        runOnMainThread([this] { disable_ButtonInViewBSide(); });
        return;
    }
    runOnMainThread([this] { display_LSide_DeviceConnect(); });
    fillWiFiList(found);
    const auto& camera = found.arrayDetectWiFiDevices[size_t(index)];
    platformLog(formatString("<*\ndevname:%s\nip address:%s *>", camera.str_devname.c_str(), camera.str_ip_address.c_str()));
    runOnMainThread([this] { enable_Most_Button_LSide(); });
    runOnMainThread([this] { disable_Button_LSide_PIP(); });
    runOnMainThread([this] { enable_MenuVisualizer(); });
    runOnMainThread([this] { enable_ButtonInViewBSide(); });
    runOnMainThread([this] { call(hooks_.preview.startRunning_WiFi_AfterFindDevices_Visualizer, *this); });
}

void MainViewController::threadFunc_ResetFlag_1stRenderPreview()
{
    for (int i = 1; i <= 3; ++i) {
        if (!sleepUnlessClosing(1s))
            return;
        is1stRenderPreview = true;
        platformLog(formatString("< Reset flag #%d >", i));
    }
}

// ---------------------------------------------------------------------------------------------
// Disappearing ink

void MainViewController::useManualInkClock()
{
    if (inkTimer_)
        inkTimer_->stop();
}

void MainViewController::timer_ProcessingDisappearInk()
{
    auto ink = GlobalVar::sharedInstance().arrayMyVMDisappearInkPenObjs();
    const bool empty = !ink || ink->empty();
    if (isDisappearInkObjsUpdateDone && !empty)
        runOnMainThread([this] { func_UpdateDraw_DisappearInkObjs(); });
    if (isDisappearInkObjsUpdateDone && (!ink || ink->empty())) {
        view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
        isDisappearInkObjsUpdateDone = false;
    }
}

void MainViewController::func_UpdateDraw_DisappearInkObjs()
{
    auto ink = GlobalVar::sharedInstance().arrayMyVMDisappearInkPenObjs();
    if (!ink || ink->empty())
        return;
    ink->withLock([](std::vector<std::shared_ptr<MyVMObj>>& strokes) { drawing::fadeInkStrokes(strokes); });
    view_.setNeedsDisplay("View_MyVMDisappearInkObjs");
}

// ---------------------------------------------------------------------------------------------
// Tooltips, live resize

void MainViewController::setupTooltips()
{
    if (integerValue(GlobalVar::sharedInstance().strSettings_General_ShowTooltip_Current()) == 1)
        setupTooltips_Enable();
    else
        setupTooltips_Disable();
}

void MainViewController::nameControls()
{
    for (const auto& t : kTooltips)
        view_.setAccessibleName(t.outlet, tr(t.key));
}

void MainViewController::setupTooltips_Enable()
{
    for (const auto& t : kTooltips)
        view_.setToolTip(t.outlet, tr(t.key));
    for (const auto& t : kMaskChoiceTooltips)
        view_.setToolTip(t.outlet, tr(t.key));
    const uint64_t state = view_.buttonState("Button_DocMultiPageScanMode");
    if (state == AnswerButtonStateNormal)
        view_.setToolTip("Button_DocMultiPageScanMode", tr("Enable multi-page scanning"));
    else if (state == AnswerButtonStateSelected)
        view_.setToolTip("Button_DocMultiPageScanMode", tr("Export"));
}

void MainViewController::setupTooltips_Disable()
{
    for (const auto& t : kTooltips)
        view_.setToolTip(t.outlet, "");
    for (const auto& t : kMaskChoiceTooltips)
        view_.setToolTip(t.outlet, "");
    view_.setToolTip("Button_DocMultiPageScanMode", "");
}

void MainViewController::mainViewWindowDidEndLiveResize()
{
    auto& gv = GlobalVar::sharedInstance();
    platformLog("< VM_mainViewWindowDidEndLiveResize >");
    deselecting_ShapeObj();

    const auto window = view_.windowFrameSize();
    gv.setFWindowWidth(window.width);
    gv.setFWindowHeight(window.height);
    platformLog(formatString("< Visualizer windowDidEndLiveResize, %f x %f >", window.width, window.height));

    const auto size = view_.viewSize();
    auto area = std::make_shared<TrackingArea>();
    area->rect = {{0, 0}, size};
    area->options = kTrackingMouseEnteredAndExited | kTrackingMouseMoved | kTrackingActiveInKeyWindow | kTrackingInVisibleRect;
    area->owner = this;
    gv.setTrackingArea_For_View_USide(area);

    const auto clip = view_.frame("ClipView_RenderPreview_Visualizer");
    nCurrent_ClipViewW_Visualizer = int32_t(clip.size.width);
    nCurrent_ClipViewH_Visualizer = int32_t(clip.size.height);
    const auto indicator = view_.frame("ProgressIndicator_Waiting");
    view_.setFrameOrigin("ProgressIndicator_Waiting", {(clip.size.width - indicator.size.width) * 0.5,
                                                       (clip.size.height - indicator.size.height) * 0.5});

    runOnMainThread([this] { func_RearrangeLBtnsPos(); });
    const size_t frames = hooks_.capture.stopMotionFrameCount ? hooks_.capture.stopMotionFrameCount(*this) : 0;
    if (gv.nFuncExpandSelected() == kStopMotion && frames > 0)
        runOnMainThread([this] { call(hooks_.capture.func_1by1DisplayTransparentLayer, *this); });
    if (isScreen_Miniaturize) {
        platformLog("< VM_mainViewWindowDidEndLiveResize, reset screen miniaturize flag to NO >");
        isScreen_Miniaturize = false;
    }
    runOnMainThread([this] { updatePos_Button_DocMultiPageScanMode(); });
    startThread("threadName_ResetFlag_1stRenderPreview", [this] { threadFunc_ResetFlag_1stRenderPreview(); });
}

// ---------------------------------------------------------------------------------------------
// Window steps: controls enabled, disabled, shown or placed

void MainViewController::display_LSide_DeviceConnect()
{
    view_.setHidden("Button_DeviceDisconnect", true);
    view_.setHidden("Button_DeviceConnect", false);
    view_.setHidden("ImageView_DeviceConnect", false);
    static constexpr std::array kLinkImages = {"Link_USB", "Link_WiFi_AP", "Link_WiFi_STA"};
    const int32_t type = GlobalVar::sharedInstance().nConnectionType();
    if (type >= 0 && size_t(type) < kLinkImages.size())
        view_.setImageNamed("ImageView_DeviceConnect", kLinkImages[size_t(type)]);
}

void MainViewController::display_LSide_DeviceDisconnect()
{
    view_.setHidden("Button_DeviceDisconnect", false);
    view_.setHidden("Button_DeviceConnect", true);
    view_.setHidden("ImageView_DeviceConnect", true);
    view_.setImageNamed("ImageView_DeviceConnect", "");
}

void MainViewController::enable_Most_Button_LSide()
{
    for (const char* b : kLSideTools)
        view_.setEnabled(b, true);
    view_.setHidden("TextField_ColorOptionL1", false);
    view_.setHidden("TextField_ColorOptionL2", false);
}

void MainViewController::disable_Most_Button_LSide()
{
    for (const char* b : kLSideTools)
        view_.setEnabled(b, false);
    view_.setHidden("TextField_ColorOptionL1", true);
    view_.setHidden("TextField_ColorOptionL2", true);
}

void MainViewController::enable_Button_LSide_PIP() { view_.setEnabled("Button_PIP", true); }
void MainViewController::disable_Button_LSide_PIP() { view_.setEnabled("Button_PIP", false); }
void MainViewController::enable_MenuVisualizer() { view_.setEnabled("Button_Menu_Visualizer", true); }
void MainViewController::disable_MenuVisualizer() { view_.setEnabled("Button_Menu_Visualizer", false); }

void MainViewController::enable_ButtonInViewBSide()
{
    for (const char* b : kBSideButtons)
        view_.setEnabled(b, true);
}

void MainViewController::disable_ButtonInViewBSide()
{
    for (const char* b : kBSideButtons)
        view_.setEnabled(b, false);
}

void MainViewController::display_ProgressIndicator_Waiting()
{
    if (!view_.isHidden("ProgressIndicator_Waiting"))
        return;
    view_.setHidden("ProgressIndicator_Waiting", false);
    saveControlGroup(ControlGroup::Waiting);
}

void MainViewController::hidden_ProgressIndicator_Waiting()
{
    if (view_.isHidden("ProgressIndicator_Waiting"))
        return;
    view_.setHidden("ProgressIndicator_Waiting", true);
    restoreControlGroup(ControlGroup::Waiting);
}

void MainViewController::setButtonMenuVisualizerStatus_Normal() { view_.setButtonState("Button_Menu_Visualizer", AnswerButtonStateNormal); }

void MainViewController::func_Update_GeneralSetting_Output() { view_.reloadData("TableView_Output"); }

void MainViewController::deselecting_ShapeObj() { call(hooks_.annotation.deselecting_ShapeObj, *this); }

void MainViewController::updatePos_Button_DocMultiPageScanMode()
{
    const auto bside = view_.frame("View_BSide");
    view_.setFrameOrigin("View_Doc_MultiPageScan",
                         {bside.origin.x + bside.size.width + 10, bside.origin.y + 10});
    const auto scan = view_.frame("View_Doc_MultiPageScan");
    const auto tip = view_.frame("Label_Doc_MultiPageScan_Tooltip");
    view_.setFrameOrigin("Label_Doc_MultiPageScan_Tooltip",
                         {scan.origin.x + (scan.size.width - tip.size.width) / 2,
                          bside.origin.y + bside.size.height + 5});
}

void MainViewController::func_RearrangeLBtnsPos() { call(hooks_.annotation.func_RearrangeLBtnsPos, *this); }

// ---------------------------------------------------------------------------------------------
// Saved enabled states

void MainViewController::saveControlGroup(ControlGroup group)
{
    const FlagRange range = flagsOf(group);
    for (auto* f = range.begin; f != range.end; ++f) {
        savedStates_[f->flag] = view_.isEnabled(f->outlet);
        view_.setEnabled(f->outlet, false);
    }
    if (range.swatches) {
        view_.setHidden("TextField_ColorOptionL1", true);
        view_.setHidden("TextField_ColorOptionL2", true);
    }
}

void MainViewController::restoreControlGroup(ControlGroup group)
{
    const FlagRange range = flagsOf(group);
    for (auto* f = range.begin; f != range.end; ++f)
        view_.setEnabled(f->outlet, savedEnableState(f->flag));
    if (range.swatches) {
        view_.setHidden("TextField_ColorOptionL1", false);
        view_.setHidden("TextField_ColorOptionL2", false);
    }
}

bool MainViewController::savedEnableState(const std::string& flag) const
{
    auto it = savedStates_.find(flag);
    return it != savedStates_.end() && it->second;
}

// ---------------------------------------------------------------------------------------------
// Event wiring

void MainViewController::viewWillAppear()
{
    if (isScreen_Miniaturize) {
        platformLog("<* VM_viewWillAppear & screen minaturize flag is YES (do nothing) *>");
    } else {
        platformLog("<* VM_viewWillAppear *>");
        addObservers();
    }
    mainViewWindowDidEndLiveResize();
}

void MainViewController::addObservers()
{
    if (observing_)
        return; // one registration per window, whatever the order of appearances
    observing_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    using platform::Delivery;
    using platform::Notification;
    auto add = [&](const char* name, std::function<void(const Notification&)> handler) {
        tokens_.push_back(center.addObserver(this, name, Delivery::PostingThread, std::move(handler)));
    };
    add("MyMainViewWindowDidEndLiveResizeNotification", [this](const Notification&) { mainViewWindowDidEndLiveResize(); });
    add("event_SetButtonMenuVisualizerStatus_Normal", [this](const Notification&) { notify_SetButtonMenuVisualizerStatus_Normal(); });
    add("event_ChangeDevice_Visualizer", [this](const Notification&) { notify_ChangeDevice_Visualizer(); });
    add("event_ChangeDeviceFormat_Visualizer", [this](const Notification&) { notify_ChangeDeviceFormat_Visualizer(); });
    add("event_MenuV_1by1", [this](const Notification&) { notify_MenuV_1by1(); });
    add("event_MenuV_Fit", [this](const Notification&) { notify_MenuV_Fit(); });
    add("event_MenuV_ZoomIn", [this](const Notification&) { notify_MenuV_ZoomIn(); });
    add("event_MenuV_ZoomOut", [this](const Notification&) { notify_MenuV_ZoomOut(); });
    add("event_MenuV_Freeze", [this](const Notification& n) { notify_MenuV_Freeze(n.object); });
    add("event_deselectingObj", [this](const Notification&) { notify_deselectingObj(); });
    add("event_Update_GeneralSetting_Output", [this](const Notification&) { notify_Update_GeneralSetting_Output(); });
    add("event_Update_GeneralSetting_Tooltip", [this](const Notification&) { notify_Update_GeneralSetting_Tooltip(); });
    add("event_Update_PIPSetting_Device", [this](const Notification&) { notify_Update_PIPSetting_Device(); });
    add("event_Update_PIPSetting_Resolution", [this](const Notification&) { notify_Update_PIPSetting_Resolution(); });
    add("event_Update_MicrophoneDevice", [this](const Notification&) { notify_Update_MicrophoneDevice(); });
    add("AVCaptureSessionRuntimeErrorNotification", [this](const Notification& n) { funcCaptureSessionRuntimeError(n.object); });
    add("event_SelectConnection_USB", [this](const Notification&) { notify_SelectConnection_USB(); });
    add("event_SelectConnection_WiFiAP", [this](const Notification&) { notify_SelectConnection_WiFiAP(); });
    add("event_SelectConnection_WiFiSTA", [this](const Notification&) { notify_SelectConnection_WiFiSTA(); });
    add("NSScrollViewDidLiveScrollNotification", [this](const Notification& n) { notifyScroller(n.object); });
    add("event_StopMotion_ThumbListDelSelectObj_withKeyDel",
        [this](const Notification&) { notify_StopMotion_ThumbListDelSelectObj_withKeyDel(); });
    add("MyVM_WindowWillMiniaturize", [this](const Notification&) { notify_MyVM_WindowWillMiniaturize(); });
    add("event_MyVM_LSideSelect_withKeyboardTab", [this](const Notification&) { notify_MyVM_LSideSelect_withKeyboardTab(); });
    add("event_DocMultiPageScan_Cancel", [this](const Notification&) { notify_DocMultiPageScan_Cancel(); });
    add("event_DocMultiPageScan_Save", [this](const Notification&) { notify_DocMultiPageScan_Save(); });
}

void MainViewController::removeObservers()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : tokens_)
        center.removeObserver(token);
    tokens_.clear();
    observing_ = false;
}

void MainViewController::viewWillDisappear()
{
    if (isScreen_Miniaturize) {
        platformLog("<* VM_viewWillDisappear & screen minaturize flag is YES (do nothing) *>");
        return;
    }
    platformLog("<* VM_viewWillDisappear & screen minaturize flag is NO *>");
    auto& gv = GlobalVar::sharedInstance();
    if (gv.nConnectionType() != kConnectionUSB) {
        if (isParseHandlerRunning)
            call(hooks_.preview.stopWifiParseHandlerRunning, *this);
    } else {
        call(hooks_.preview.stopCaptureSessions, *this);
        isVisualizerPIP_ON = false;
        gv.setUvcSelectedVideo_Visualizer(nullptr);
    }
    nIdx_ciImageV_Stream = 0;
    removeObservers();
}

void MainViewController::notify_SetButtonMenuVisualizerStatus_Normal()
{
    runOnMainThread([this] { setButtonMenuVisualizerStatus_Normal(); });
}

void MainViewController::notify_ChangeDevice_Visualizer()
{
    is1stRenderPreview = true;
    runOnMainThread([this] { call(hooks_.preview.func_ChangeDevice_Visualizer, *this); });
}

void MainViewController::notify_ChangeDeviceFormat_Visualizer()
{
    is1stRenderPreview = true;
    runOnMainThread([this] { call(hooks_.preview.func_ChangeDeviceFormat_Visualizer, *this); });
}

void MainViewController::notify_MenuV_1by1() { runOnMainThread([this] { call(hooks_.preview.func_MenuV_1by1, *this); }); }
void MainViewController::notify_MenuV_Fit() { runOnMainThread([this] { call(hooks_.preview.func_MenuV_Fit, *this); }); }

void MainViewController::notify_MenuV_ZoomIn()
{
    auto& gv = GlobalVar::sharedInstance();
    float zoom = gv.fZoomValue_Visualizer() + kZoomValueStep;
    gv.setFZoomValue_Visualizer(zoom > kZoomValueMax ? kZoomValueMax : zoom);
}

void MainViewController::notify_MenuV_ZoomOut()
{
    auto& gv = GlobalVar::sharedInstance();
    float zoom = gv.fZoomValue_Visualizer() - kZoomValueStep;
    gv.setFZoomValue_Visualizer(zoom < kZoomValueMin ? kZoomValueMin : zoom);
}

void MainViewController::notify_MenuV_Freeze(const std::any& object)
{
    std::string text;
    if (auto* s = std::any_cast<std::string>(&object))
        text = *s;
    else if (auto* c = std::any_cast<const char*>(&object))
        text = *c ? *c : "";
    GlobalVar::sharedInstance().setIsEnable_FreezeLiveVideo_Visualizer(integerValue(text) == 1);
}

void MainViewController::notify_deselectingObj() { runOnMainThread([this] { deselecting_ShapeObj(); }); }
void MainViewController::notify_Update_GeneralSetting_Output()
{
    runOnMainThread([this] { func_Update_GeneralSetting_Output(); });
}
void MainViewController::notify_Update_GeneralSetting_Tooltip() { runOnMainThread([this] { setupTooltips(); }); }
void MainViewController::notify_Update_PIPSetting_Device()
{
    runOnMainThread([this] { call(hooks_.preview.func_ChangeDevice_VisualizerPIP, *this); });
}
void MainViewController::notify_Update_PIPSetting_Resolution()
{
    runOnMainThread([this] { call(hooks_.preview.func_ChangeDeviceFormat_VisualizerPIP, *this); });
}
void MainViewController::notify_Update_MicrophoneDevice()
{
    runOnMainThread([this] { call(hooks_.preview.func_Update_MicrophoneDevice, *this); });
}

void MainViewController::funcCaptureSessionRuntimeError(const std::any& error)
{
    long code = 0;
    if (auto* i = std::any_cast<int>(&error))
        code = *i;
    else if (auto* l = std::any_cast<long>(&error))
        code = *l;
    WriteLogFile(formatString("\nCaptureSessionRuntimeError:%ld\n", code));
    auto& gv = GlobalVar::sharedInstance();
    constexpr long kDeviceWasDisconnected = -11808;
    if (gv.isAVCaptureSessionErrorKey() || code != kDeviceWasDisconnected)
        return;
    gv.setIsAVCaptureSessionErrorKey(true);
    call(hooks_.preview.stopCaptureSessions, *this);
    runOnMainThread([this] { call(hooks_.preview.clearPreviewImage, *this); });
    WriteLogFile("AVErrorDeviceWasDisconnected, go back to FindDevices\n");
    startDeviceSearch();
}

void MainViewController::notify_SelectConnection_USB() { runOnMainThread([this] { func_SelectConnection_USB(); }); }
void MainViewController::notify_SelectConnection_WiFiAP() { runOnMainThread([this] { func_SelectConnection_WiFiAP(); }); }
void MainViewController::notify_SelectConnection_WiFiSTA() { runOnMainThread([this] { func_SelectConnection_WiFiSTA(); }); }

void MainViewController::func_SelectConnection_USB()
{
    platformLog(formatString("< Before connect with USB, the connect is %d >", GlobalVar::sharedInstance().nConnectionType()));
    selectConnection(kConnectionUSB);
}

void MainViewController::func_SelectConnection_WiFiAP() { selectConnection(kConnectionWiFiAP); }

void MainViewController::func_SelectConnection_WiFiSTA()
{
    platformLog(formatString("< Before connect with STA, the connect is %d >", GlobalVar::sharedInstance().nConnectionType()));
    selectConnection(kConnectionWiFiSTA);
}

void MainViewController::selectConnection(int32_t type)
{
    auto& gv = GlobalVar::sharedInstance();
    if (auto chooser = gv.myViewController_SelectConnection())
        chooser->closeWindow();
    if (gv.nMainMode() != kModeVisualizer)
        return;
    if (gv.nConnectionType() == kConnectionUSB) {
        call(hooks_.preview.stopCaptureSessions, *this);
        isVisualizerPIP_ON = false;
        view_.setHidden("ImageView_VisualizerPIP", true);
        view_.setHidden("Button_ChangeDevicePIP", true);
        call(hooks_.preview.clearPreviewImage, *this);
    } else if (gv.nConnectionType() == kConnectionWiFiAP || gv.nConnectionType() == kConnectionWiFiSTA) {
        if (isParseHandlerRunning) {
            platformLog("< stop parseHandler running first... >");
            call(hooks_.preview.stopWifiParseHandlerRunning, *this);
            isParseHandlerRunning = false;
        }
        call(hooks_.preview.clearPreviewImage, *this);
    }
    gv.setNConnectionType(type);
    if (type == kConnectionUSB)
        is1stRenderPreview = true;
    startDeviceSearch();
}

void MainViewController::notifyScroller(const std::any& scrollView)
{
    std::string name;
    if (auto* s = std::any_cast<std::string>(&scrollView))
        name = *s;
    if (name != "ScrollView_StopMotionTransparentLayer")
        return;
    const auto origin = view_.scrollOrigin("ScrollView_StopMotionTransparentLayer");
    if (!(view_.scrollOrigin("ScrollView_RenderPreview_Visualizer") == origin))
        view_.setScrollOrigin("ScrollView_RenderPreview_Visualizer", origin);
}

void MainViewController::notify_StopMotion_ThumbListDelSelectObj_withKeyDel()
{
    runOnMainThread([this] { call(hooks_.capture.rightClick_StopMotionThumbList_DeleteFrame, *this); });
}

void MainViewController::notify_MyVM_WindowWillMiniaturize()
{
    if (!isScreen_Miniaturize) {
        platformLog("< set screen minaturize flag >");
        isScreen_Miniaturize = true;
    }
}

void MainViewController::notify_MyVM_LSideSelect_withKeyboardTab()
{
    runOnMainThread([this] { call(hooks_.annotation.func_SelectNextObj_withKeyboard_Tab, *this); });
}

void MainViewController::notify_DocMultiPageScan_Cancel()
{
    GlobalVar::sharedInstance().setIsDocMultiPageScanSaving(false);
    runOnMainThread([this] { call(hooks_.document.enableComponents_whenDocMultiPageScanClicked, *this); });
    runOnMainThread([this] { call(hooks_.document.unselected_DocMultiPageScanMode, *this); });
}

void MainViewController::notify_DocMultiPageScan_Save()
{
    startThread("threadName_SavingProgress", [this] { call(hooks_.document.threadFunc_SavingProgress, *this); });
    startThread("threadName_Wait_DocMultiPageSaving",
                [this] { call(hooks_.document.threadFunc_Wait_DocMultiPageSaving, *this); });
}

// ---------------------------------------------------------------------------------------------
// Keys of the focused window

bool MainViewController::keyDown(VisualizerKey key, bool anyModifier, bool commandOnly)
{
    auto& gv = GlobalVar::sharedInstance();
    auto& center = platform::NotificationCenter::defaultCenter();
    bool handled = false;
    switch (key) {
    case VisualizerKey::Tab:
        if (anyModifier || !gv.isLSideSelected_Select())
            return false;
        WriteLogFile("< LSide_Select + Keyboard_Tab >\n");
        center.post("event_MyVM_LSideSelect_withKeyboardTab");
        return true;
    case VisualizerKey::Backspace:
    case VisualizerKey::ForwardDelete:
        if (!anyModifier && gv.nFuncExpandSelected() == kStopMotion) {
            WriteLogFile(key == VisualizerKey::Backspace ? "< keyDown: backspace >\n" : "< keyDown: delete >\n");
            center.post("event_StopMotion_ThumbListDelSelectObj_withKeyDel");
            handled = true;
        }
        // Forward delete alone, or the command key with Backspace: the output files.
        if (key == VisualizerKey::ForwardDelete && !anyModifier) {
            platformLog("Forward Delete");
            WriteLogFile("NSEvent keyDown: forward delete\n");
            runOnMainThread([this] { func_GDKeyboardClick("FullSizeKeyboard_Delete"); });
            handled = true;
        } else if (key == VisualizerKey::Backspace && commandOnly) {
            platformLog("command + BackSpace");
            WriteLogFile("NSEvent keyDown: command+BackSpace\n");
            runOnMainThread([this] { func_GDKeyboardClick("Command_BackSpace_Delete"); });
            handled = true;
        }
        return handled;
    case VisualizerKey::Other:
        break;
    }
    return false;
}

void MainViewController::func_GDKeyboardClick(const std::string& command)
{
    platformLog(formatString("Keyboard: %s", command.c_str()));
    if (command != "Command_BackSpace_Delete" && command != "FullSizeKeyboard_Delete")
        return;
    call(hooks_.capture.deleteSelectedOutputFiles, *this);
}
