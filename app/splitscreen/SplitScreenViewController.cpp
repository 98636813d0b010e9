#include "splitscreen/SplitScreenViewController.h"

#include "core/Log.h"
#include "devices/DeviceRecords.h"
#include "devices/FindMyDevice2.h"
#include "devices/VVUVCController.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "preview/DropImageView.h"
#include "preview/MicrophoneSources.h"
#include "preview/PictureFile.h"
#include "preview/WifiFormatChoice.h"
#include "visualizer/CaptureSettings.h"
#include "visualizer/OutputNaming.h"
#include "visualizer/Recorder.h"
#include "visualizer/SnapshotFile.h"
#include "visualizer/VisualizerPreview.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <ctime>

namespace splitscreen {

using preview::Frame;
using preview::FramePtr;

namespace {

// The snapshot canvas's background: blue 52, green 44, red 51.
const cv::Scalar kSnapshotBackground(52, 44, 51, 255);
// Pane frames in the snapshot: the selected pane's and the others' (BGRA).
const cv::Scalar kSelectedFrame(230, 255, 0, 255);
const cv::Scalar kOtherFrame(79, 89, 96, 255);
constexpr int kPanePhotoJpegQuality = 100; // the highest quality
constexpr auto kPanePhotoBound = std::chrono::seconds(3);
constexpr auto kRecordFinishBound = std::chrono::seconds(20);

GlobalVar& gv()
{
    return GlobalVar::sharedInstance();
}

cv::Mat wrap(const Frame& f)
{
    return cv::Mat(f.height(), f.width(), CV_8UC4, const_cast<uint8_t*>(f.data()), f.stride());
}

void initialisePaneState(PaneState& p)
{
    p.setLSSZoom(kZoomTenthsMin);
    p.setFSSZoom(1.0f);
    p.setNSSRotate(kRotateNone);
    p.setNSSRotate_bak(kRotateNone);
    p.setNPreviewStatus(kDisplayFit);
    p.setNPreviewStatus_bak(-1);
    p.setSizeSSClipView_bak({0, 0});
    p.setIsSSFreeze(false);
    p.setIsPreviewing(false);
    p.setFSSFitScale(0);
    p.setNSSLamp(0);
    p.setNStatus_Preview(preview::kPaneEmpty);
    p.setIndexOfSelectedSSDevice(0);
    p.setIndexOfSelectedSSWiFiDevice(0);
}

// What a controller whose window has gone talks to.
class NoView final : public SplitScreenView {
public:
    void showPanePicture(int, const FramePtr&) override {}
    void setSpinnerShown(int, bool) override {}
    void setPaneNotice(int, const std::string&) override {}
    void paneStatusChanged(int) override {}
    void layoutChanged() override {}
    void recordingChanged(bool) override {}
    void outputWritten(const std::filesystem::path&) override {}
    void showMessage(const std::string&) override {}
};

NoView& noView()
{
    static NoView none;
    return none;
}

} // namespace

SplitScreenViewController::SplitScreenViewController(SplitScreenView* view) : view_(view ? view : &noView())
{
    PaneHooks hooks;
    hooks.rendered = [this](int n, const FramePtr& display, const FramePtr& frame, uint64_t generation) {
        paneRendered(n, display, frame, generation);
    };
    hooks.rendering = [this](int n) {
        if (paneRendering)
            paneRendering(n);
    };
    hooks.lost = [this](int n, uint64_t generation, const std::string& why) {
        paneLost(n, generation, why, "Camera disconnected");
    };
    hooks.disconnected = [this](int n, uint64_t generation) { cameraDisconnected(n, generation); };
    hooks.startFailed = [this](int n, uint64_t generation, const std::string& why) {
        paneLost(n, generation, why, "The camera cannot be reached");
    };
    hooks.wantsAudio = [this] {
        return recording_.load() && gv().strSettings_Recording_EnableMicrophone_Current() == "1";
    };
    hooks.audio = [this](int n, const preview::DecodedAudio& a) {
        // Only pane 1 carries sound into the recording.
        if (n != 1 || !a.chunk || !recording_)
            return;
        std::lock_guard lock(recordMutex_);
        if (!recorder_)
            return;
        auto samples = std::make_shared<const std::vector<int16_t>>(a.chunk->samples);
        const auto now = std::chrono::steady_clock::now() - recordStart_;
        const int64_t lengthUs = a.chunk->frames() * 1000000 / preview::AudioChunk::kSampleRate;
        const int64_t pts = std::chrono::duration_cast<std::chrono::microseconds>(now).count() - lengthUs;
        recorder_->appendAudio(samples, preview::AudioChunk::kChannels, preview::AudioChunk::kSampleRate,
                               std::max<int64_t>(0, pts));
    };
    hooks.microphoneSound = [this](int n, std::shared_ptr<const std::vector<int16_t>> samples, int channels, int rate,
                                   int64_t pts) {
        if (n == 1)
            microphoneSound(std::move(samples), channels, rate, pts);
    };
    for (int n = 1; n <= kMaxPanes; ++n)
        panes_[size_t(n - 1)] = std::make_unique<SplitPane>(n, hooks);
}

void SplitScreenViewController::microphoneSound(std::shared_ptr<const std::vector<int16_t>> samples, int channels,
                                                int rate, int64_t pts)
{
    if (!recording_ || gv().strSettings_Recording_EnableMicrophone_Current() != "1" || !samples || channels < 1 ||
        rate <= 0)
        return;
    std::lock_guard lock(recordMutex_);
    if (!recorder_ || !recordsMicrophone_)
        return;
    // The microphone's times and the recording's start are both on the monotonic clock.
    const int64_t startUs =
        std::chrono::duration_cast<std::chrono::microseconds>(recordStart_.time_since_epoch()).count();
    const int64_t lengthUs = int64_t(samples->size() / size_t(channels)) * 1000000 / rate;
    if (pts + lengthUs <= startUs)
        return; // sound from before Record
    recorder_->appendAudio(std::move(samples), channels, rate, pts - startUs);
}

MicrophoneSourceFn SplitScreenViewController::chosenMicrophone()
{
    if (microphoneSource)
        return microphoneSource;
    return [mic = gv().mySelectedSSAudio()] {
        if (!mic)
            return std::string();
        preview::PulseSourceList server;
        const preview::MicrophoneChoice choice = preview::chooseMicrophoneSource(mic.get(), server);
        if (choice.source.empty())
            platformLog("< microphone: " + choice.error + " >");
        return choice.source;
    };
}

void SplitScreenViewController::restartRunning_AVFoundation1_SS_For_MicUpdate()
{
    auto& g = gv();
    auto audios = g.arraySSAudioDevices();
    const int64_t index = g.indexOfSelectedSSAudio();
    g.setMySelectedSSAudio(audios && index >= 0 && size_t(index) < audios->count() ? audios->at(index) : nullptr);
    if (pane(1).source() == PaneSource::Usb)
        pane(1).changeMicrophone(chosenMicrophone());
}

SplitScreenViewController::~SplitScreenViewController()
{
    viewWillDisappear();
    *alive_ = false;
    std::unique_ptr<visualizer::Recorder> finishing;
    {
        std::lock_guard lock(recordMutex_);
        finishing = std::move(finishing_);
    }
    finishing.reset(); // waits (bounded) for the file, outside the lock its report takes
    if (snapshotThread_.joinable())
        snapshotThread_.join();
    // Every pane is stopped while all can still be looked up: pane 1's render job composes the
    // others, and a unique_ptr reads as null while its object is being destroyed.
    for (auto& p : panes_)
        if (p)
            p->shutDown();
    for (auto& p : panes_)
        p.reset();
}

void SplitScreenViewController::post(std::function<void()> task)
{
    std::weak_ptr<bool> alive = alive_;
    platform::MainThread::post([alive, task = std::move(task)] {
        if (auto a = alive.lock(); a && *a)
            task();
    });
}

void SplitScreenViewController::viewDidLoad()
{
    auto& g = gv();
    g.setNMainMode(kModeSplitScreen);
    g.setIsSegueFrom_SplitScreen(true);
    g.setIsAVCaptureSessionErrorKey(false);
    g.setIsSSVideoRecording(false);
    if (!isKnownSplitMode(g.nSplitMode()))
        g.setNSplitMode(kInitialSplitMode);
    for (int n = 1; n <= kMaxPanes; ++n)
        initialisePaneState(g.pane(n));
    observe();
}

// ---- Camera finding ----

bool SplitScreenViewController::recheck_DetectedVideoDevices_hasSupportBuiltInDevice(const DiscoveryResults& found) const
{
    if (!deviceHooks.canOpenUVC)
        return false;
    for (const auto& d : found.arrayDetectVideoDevices)
        if (d.nDeviceType == kDeviceTypeSupported && deviceHooks.canOpenUVC(d.strUniqueID))
            return true;
    return false;
}

void SplitScreenViewController::generateSSDevicesList_fromFindMyDevice2(const DiscoveryResults& found)
{
    auto& g = gv();
    auto videos = g.arraySSVideoDevices_ensure();
    auto audios = g.arraySSAudioDevices_ensure();
    videos->removeAll();
    audios->removeAll();
    if (g.nConnectionType() != kConnectionUSB)
        return;
    // The memory of the first supported camera is renewed with the list, so that the index it
    // keeps always names an entry of this list.
    isSupportBuiltInUVC_ = false;
    indexOf1stBuiltInUVC_ = -1;
    isIncludeBuiltInMic_ = false;
    indexOfMic_ = 0;
    for (size_t i = 0; i < found.arrayDetectVideoDevices.size(); ++i) {
        const auto& d = found.arrayDetectVideoDevices[i];
        videos->append(d.record);
        if (!isSupportBuiltInUVC_ && d.nDeviceType == kDeviceTypeSupported) {
            isSupportBuiltInUVC_ = true;
            indexOf1stBuiltInUVC_ = int64_t(i);
            isIncludeBuiltInMic_ = d.isInclude_Audio;
            if (d.isInclude_Audio && d.record)
                indexOfMic_ = d.record->indexOfDetectAudioDevices;
        }
    }
    for (size_t j = 0; j < found.arrayDetectAudioDevices.size(); ++j) {
        const auto& a = found.arrayDetectAudioDevices[j];
        audios->append(a.record);
        if (!isIncludeBuiltInMic_ && a.isSystemBuiltInMic)
            indexOfMic_ = int64_t(j);
    }
    if (indexOfMic_ < 0 || size_t(indexOfMic_) >= found.arrayDetectAudioDevices.size())
        indexOfMic_ = 0;
}

void SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2(const DiscoveryResults& found)
{
    auto list = gv().arraySSWiFiDevices_ensure();
    list->removeAll();
    const int32_t type = gv().nConnectionType();
    if (type != kConnectionWiFiAP && type != kConnectionWiFiSTA)
        return;
    for (const auto& d : found.arrayDetectWiFiDevices)
        list->append(d.record); // the discovery's own records
}

void SplitScreenViewController::startCameraFinding()
{
    auto& g = gv();
    const DiscoveryResults found = deviceHooks.discoveryResults ? deviceHooks.discoveryResults() : DiscoveryResults{};
    bool skip;
    if (g.nConnectionType() == kConnectionUSB) {
        skip = !found.arrayDetectVideoDevices.empty() && recheck_DetectedVideoDevices_hasSupportBuiltInDevice(found);
    } else {
        skip = !found.arrayDetectWiFiDevices.empty();
        if (skip && g.indexOfSelectedSSWiFiDetect() < 0 && g.indexOfSelectedWiFiDev_Visualizer() >= 0)
            g.setIndexOfSelectedSSWiFiDetect(g.indexOfSelectedWiFiDev_Visualizer());
    }
    findCamera(!skip);
    if (skip)
        g.setIsFindDevicesFinish(true);
}

void SplitScreenViewController::func_SelectConnection(int32_t type)
{
    auto& g = gv();
    if (auto chooser = g.myViewController_SelectConnection())
        chooser->closeWindow();
    if (type == kConnectionWiFiAP)
        platformLog("< SelectConnection_AP, before connect is " + std::to_string(g.nConnectionType()) + " >");
    // What the old connection runs stops; pictures in panes stay.
    if (isRecording())
        finishRecording();
    for (int n = kMaxPanes; n >= 1; --n)
        if (pane(n).source() == PaneSource::Usb || pane(n).source() == PaneSource::Wifi) {
            auto& p = g.pane(n);
            p.setIndexOfSelectedSSDevice(0);
            p.setIndexOfSelectedSSWiFiDevice(0);
            emptyPane(n);
        }
    g.setNConnectionType(type);
    if (type == kConnectionWiFiAP)
        platformLog("< SelectConnection_AP, set connect type to " + std::to_string(type) + " >");
    findCamera(true);
}

void SplitScreenViewController::findCamera(bool showFinder)
{
    stopFinding();
    uint64_t pass;
    {
        std::lock_guard lock(finderMutex_);
        finderStopping_ = false;
        pass = ++finderPass_;
    }
    connectionState_ = ConnectionState::Finding;
    if (showFinder)
        gv().setIsFindDevicesFinish(false);
    finderThread_ = platform::startNamedThread("threadName_WaitingFinish_FindDevices2",
                                               [this, pass, showFinder] { threadFunc_WaitingFinish_FindDevices2(pass, showFinder); });
}

void SplitScreenViewController::stopFinding()
{
    {
        std::lock_guard lock(finderMutex_);
        finderStopping_ = true;
        ++finderPass_;
    }
    finderWake_.notify_all();
    if (finderThread_.joinable())
        finderThread_.join();
    if (apCheckThread_.joinable())
        apCheckThread_.join(); // one request, bounded by the command channel's timeouts
}

bool SplitScreenViewController::passCurrent(uint64_t pass)
{
    std::lock_guard lock(finderMutex_);
    return !finderStopping_ && pass == finderPass_;
}

bool SplitScreenViewController::pauseFinding(uint64_t pass, std::chrono::milliseconds d)
{
    std::unique_lock lock(finderMutex_);
    finderWake_.wait_for(lock, d, [&] { return finderStopping_ || pass != finderPass_; });
    return !finderStopping_ && pass == finderPass_;
}

void SplitScreenViewController::showConnection(uint64_t pass, ConnectionState state, bool menusAndBottom)
{
    const bool connected = state == ConnectionState::Connected;
    post([this, pass, state, connected, menusAndBottom] {
        if (!passCurrent(pass))
            return;
        connectionState_ = state;
        view_->showDeviceConnection(connected);
        view_->setDrawingToolsEnabled(connected);
        view_->setMenuButtonsEnabled(menusAndBottom);
        view_->setBottomPanelEnabled(menusAndBottom);
    });
}

void SplitScreenViewController::threadFunc_WaitingFinish_FindDevices2(uint64_t pass, bool showFinder)
{
    auto& g = gv();
    if (showFinder) {
        if (!pauseFinding(pass, finderTiming.finderDelay))
            return;
        post([this, pass] {
            if (passCurrent(pass) && presentFinder)
                presentFinder();
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + finderTiming.bound;
    while (!g.isFindDevicesFinish()) {
        if (!pauseFinding(pass, finderTiming.poll))
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            platformLog("< SS: the camera search ended without a finished finder >");
            return;
        }
    }
    if (!pauseFinding(pass, finderTiming.settle))
        return;
    switch (g.nConnectionType()) {
    case kConnectionUSB:
        finderWaitUsb(pass, deviceHooks.discoveryResults ? deviceHooks.discoveryResults() : DiscoveryResults{});
        break;
    case kConnectionWiFiAP: finderWaitAccessPoint(pass); break;
    case kConnectionWiFiSTA: finderWaitStation(pass); break;
    default: break;
    }
}

void SplitScreenViewController::finderWaitUsb(uint64_t pass, const DiscoveryResults& found)
{
    auto& g = gv();
    if (found.arrayDetectVideoDevices.empty() || !found.hasSupportBuiltInDevice) {
        showConnection(pass, ConnectionState::Disconnected, false);
        return;
    }
    generateSSDevicesList_fromFindMyDevice2(found);
    auto& p1 = g.pane(1);
    p1.setIndexOfSelectedSSDevice(isSupportBuiltInUVC_ ? indexOf1stBuiltInUVC_ + 1 : 0);
    if (auto audios = g.arraySSAudioDevices(); audios && !audios->empty()) {
        g.setIndexOfSelectedSSAudio(indexOfMic_);
        g.setMySelectedSSAudio(audios->at(indexOfMic_));
    }
    if (!isSupportBuiltInUVC_) {
        // A supported camera that is not in the list: the panes' menus and the bottom panel stay
        // usable, the drawing tools do not, and pane 1 stays empty.
        post([this, pass] {
            if (!passCurrent(pass))
                return;
            connectionState_ = ConnectionState::Disconnected;
            view_->showDeviceConnection(true);
            view_->setMenuButtonsEnabled(true);
            view_->setBottomPanelEnabled(true);
            view_->setDrawingToolsEnabled(false);
        });
        return;
    }
    showConnection(pass, ConnectionState::Connected, true);
    post([this, pass] {
        if (passCurrent(pass))
            startRunning_AVFoundation1_SS();
    });
}

void SplitScreenViewController::startRunning_AVFoundation1_SS()
{
    if (!isSupportBuiltInUVC_)
        return;
    func_ChangeSSDevice(1);
}

void SplitScreenViewController::finderWaitAccessPoint(uint64_t pass)
{
    auto& g = gv();
    const int64_t index = g.indexOfSelectedSSWiFiDetect();
    const DiscoveryResults found = deviceHooks.discoveryResults ? deviceHooks.discoveryResults() : DiscoveryResults{};
    if (index < 0 || size_t(index) >= found.arrayDetectWiFiDevices.size()) {
        showConnection(pass, ConnectionState::Disconnected, false);
        return;
    }
    platformLog("< AP select device:" + std::to_string(index) + " >");
    showConnection(pass, ConnectionState::Connecting, false);
    post([this, pass] {
        if (passCurrent(pass))
            view_->setSpinnerShown(1, true);
    });
    generateSSWiFiDevicesList_fromFindMyDevice2(found);
    const DetectedWiFiDevice camera = found.arrayDetectWiFiDevices[size_t(index)];
    g.pane(1).setMySelectedSSWiFiDevice(camera.record);
    platformLog("< SS1:" + camera.str_devname + ", IP:" + camera.str_ip_address + " >");
    if (apCheckThread_.joinable())
        apCheckThread_.join();
    apCheckThread_ = platform::startNamedThread("threadName_CheckCorrectAPConnect", [this, ip = camera.str_ip_address] {
        if (deviceHooks.AP_QueryAll)
            deviceHooks.AP_QueryAll(ip);
    });
    bool answered = false;
    if (!pauseFinding(pass, finderTiming.apFirstWait))
        return;
    for (int poll = 0; poll < finderTiming.apPolls; ++poll) {
        if (!pauseFinding(pass, finderTiming.apPoll))
            return;
        const long status = deviceHooks.GetAPQueryAllStatus ? deviceHooks.GetAPQueryAllStatus() : long(kAPQueryFailed);
        platformLog("< Check AP connection #" + std::to_string(poll) + ": " + std::to_string(status) + " >");
        if (status == kAPQueryFailed)
            break;
        if (status == kAPQueryAnswered || status == kAPQueryAnsweredByHalvy) {
            if (camera.record && deviceHooks.setNASICType)
                deviceHooks.setNASICType(*camera.record, status == kAPQueryAnsweredByHalvy ? kASICTypeHalvy : kASICTypeStandard);
            answered = true;
            break;
        }
    }
    post([this, pass] {
        if (passCurrent(pass))
            view_->setSpinnerShown(1, false);
    });
    if (!answered) {
        showConnection(pass, ConnectionState::Disconnected, false);
        post([this, pass, name = camera.str_devname] {
            if (passCurrent(pass))
                view_->showConnectionError(name);
        });
        return;
    }
    showConnection(pass, ConnectionState::Connected, true);
    startWifiPaneOne(pass);
}

void SplitScreenViewController::finderWaitStation(uint64_t pass)
{
    auto& g = gv();
    const int64_t index = g.indexOfSelectedSSWiFiDetect();
    const DiscoveryResults found = deviceHooks.discoveryResults ? deviceHooks.discoveryResults() : DiscoveryResults{};
    if (index < 0 || size_t(index) >= found.arrayDetectWiFiDevices.size()) {
        platformLog("< no select device, or close >");
        showConnection(pass, ConnectionState::Disconnected, false);
        return;
    }
    platformLog("< STA select device:" + std::to_string(index) + " >");
    showConnection(pass, ConnectionState::Connected, true);
    generateSSWiFiDevicesList_fromFindMyDevice2(found);
    startWifiPaneOne(pass);
}

void SplitScreenViewController::startWifiPaneOne(uint64_t pass)
{
    auto& g = gv();
    const int64_t item = g.indexOfSelectedSSWiFiDetect() + 1;
    g.pane(1).setIndexOfSelectedSSWiFiDevice(item);
    for (int n = 2; n <= kMaxPanes; ++n)
        g.pane(n).setIndexOfSelectedSSWiFiDevice(0);
    for (int n = 1; n <= kMaxPanes; ++n)
        g.pane(n).setIndexOfSelectedSSWiFiFormat(-1);
    if (auto list = g.arraySSWiFiDevices())
        g.pane(1).setMySelectedSSWiFiDevice(list->at(item - 1));
    post([this, pass] {
        if (passCurrent(pass))
            func_ChangeSSDevice(1);
    });
}

void SplitScreenViewController::observe()
{
    if (observing_)
        return;
    observing_ = true;
    auto& c = platform::NotificationCenter::defaultCenter();
    const auto main = platform::Delivery::MainThread;
    for (int n = 1; n <= kMaxPanes; ++n) {
        const std::string d = std::to_string(n);
        c.addObserver(this, "event_ChangeSSDevice" + d, main, [this, n](const auto&) { func_ChangeSSDevice(n); });
        c.addObserver(this, "event_ChangeSSResolution" + d, main, [this, n](const auto&) { func_ChangeSSResolution(n); });
        c.addObserver(this, "event_ChangeSS" + d + "_1x1", main,
                      [this, n](const auto&) { func_ChangeSS_DisplayMode(n, kDisplayOneToOne); });
        c.addObserver(this, "event_ChangeSS" + d + "_Fit", main,
                      [this, n](const auto&) { func_ChangeSS_DisplayMode(n, kDisplayFit); });
        c.addObserver(this, "event_OpenImage" + d, main, [this, n](const auto&) { func_OpenImage(n); });
    }
    c.addObserver(this, "event_Update_MicrophoneDevice", main,
                  [this](const auto&) { restartRunning_AVFoundation1_SS_For_MicUpdate(); });
    c.addObserver(this, "event_SelectConnection_USB", main, [this](const auto&) { func_SelectConnection(kConnectionUSB); });
    c.addObserver(this, "event_SelectConnection_WiFiAP", main,
                  [this](const auto&) { func_SelectConnection(kConnectionWiFiAP); });
    c.addObserver(this, "event_SelectConnection_WiFiSTA", main,
                  [this](const auto&) { func_SelectConnection(kConnectionWiFiSTA); });
}

void SplitScreenViewController::viewWillDisappear()
{
    stopFinding();
    if (observing_) {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        observing_ = false;
    }
    if (isRecording())
        finishRecording();
    for (auto& p : panes_)
        if (p && p->source() != PaneSource::None)
            p->close();
    for (auto& p : panes_)
        if (p)
            p->emptyRing();
}

void SplitScreenViewController::detachView()
{
    viewWillDisappear();
    *alive_ = false;
    view_ = &noView();
}

void SplitScreenViewController::closeWindow()
{
    if (onCloseWindow)
        onCloseWindow();
}

void SplitScreenViewController::setGeometry(const PaneGeometry& g)
{
    {
        std::lock_guard lock(geometryMutex_);
        geometry_ = g;
    }
    auto& state = gv();
    state.setFView_DrawObjsLayer_W(g.compose.canvasWidth);
    state.setFView_DrawObjsLayer_H(g.compose.canvasHeight);
    // A new clip size re-renders the panes' pictures.
    for (auto& p : panes_)
        if (p->source() != PaneSource::None)
            p->refresh();
}

PaneGeometry SplitScreenViewController::geometry() const
{
    std::lock_guard lock(geometryMutex_);
    return geometry_;
}

// ---- Pane events ----

void SplitScreenViewController::func_ChangeSSDevice(int n)
{
    auto& p = gv().pane(n);
    const bool usb = gv().nConnectionType() == kConnectionUSB;
    const int64_t item = usb ? p.indexOfSelectedSSDevice() : p.indexOfSelectedSSWiFiDevice();
    view_->setPaneNotice(n, {});
    if (item <= 0) {
        emptyPane(n);
    } else if (usb) {
        startUsbPane(n, item);
    } else {
        startWifiPane(n, item);
    }
    view_->paneStatusChanged(n);
    platform::NotificationCenter::defaultCenter().post("event_ClosedMenuDevice" + std::to_string(n) + "_Window");
}

void SplitScreenViewController::startUsbPane(int n, int64_t item, bool chooseFormat)
{
    auto list = gv().arraySSVideoDevices();
    auto camera = list ? list->at(item - 1) : nullptr;
    if (!camera || !camera->device) {
        view_->setPaneNotice(n, platform::tr("No camera"));
        emptyPane(n);
        return;
    }
    gv().pane(n).setMySelectedSSVideo(camera);
    if (chooseFormat)
        prepareUsbCamera(n, *camera);
    std::unique_ptr<preview::CaptureSource> source =
        makeCaptureSource ? makeCaptureSource(camera->device->devNode)
                          : std::make_unique<preview::V4l2CaptureSource>(camera->device->devNode);
    std::optional<preview::CaptureFormat> format;
    if (auto f = gv().pane(n).mySelectedSSVideoFormat(); f && f->width > 0)
        format = preview::CaptureFormat{f->width, f->height};
    // A camera runs again: its loss is recovered from again.
    gv().setIsAVCaptureSessionErrorKey(false);
    if (n == 1) {
        // Pane 1 alone opens the shared microphone choice.
        auto audios = gv().arraySSAudioDevices();
        const int64_t mic = gv().indexOfSelectedSSAudio();
        if (audios && mic >= 0 && size_t(mic) < audios->count())
            gv().setMySelectedSSAudio(audios->at(mic));
    }
    view_->setSpinnerShown(n, true);
    pane(n).startUsb(std::move(source), format, n == 1 ? chosenMicrophone() : MicrophoneSourceFn{});
    if (n == 1)
        storePaneOneResolution();
}

void SplitScreenViewController::prepareUsbCamera(int n, const MyVideo2& camera)
{
    auto& g = gv();
    PaneState& p = g.pane(n);
    // A phone camera has no UVC channel of its own: the pane's present one stays.
    if (camera.nDeviceType != kDeviceTypeBuiltIn) {
        std::shared_ptr<VVUVCController> uvc;
        if (openUvc)
            uvc = openUvc(camera);
        else
            uvc.reset(VVUVCController::initWithDeviceIDString(camera.strUniqueID).release());
        p.setUvcSS(uvc);
        if (uvc)
            platformLog("< Built-in UVC device ready. >");
    }
    platformLog("< Visualizer resolution: " + g.strApp_Visualizer_Resolution() + " >");

    std::vector<std::shared_ptr<MyVideoFormat2>> formats;
    if (listFormats) {
        formats = listFormats(camera);
    } else if (camera.device) {
        auto& finder = devices::FindMyDevice2::sharedInstance();
        formats = camera.isSupportSWInterpolation
                      ? finder.findDeviceFormats(*camera.device, true, camera.nSWInterpolationWidth,
                                                 camera.nSWInterpolationHeight, camera.strSWInterpolationMP)
                      : finder.findDeviceFormats(*camera.device);
    }
    p.setArraySSVideoFormats(std::make_shared<SharedArray<std::shared_ptr<MyVideoFormat2>>>(formats));
    std::vector<std::pair<int, int>> sizes;
    for (const auto& f : formats)
        sizes.emplace_back(f ? int(f->width) : -1, f ? int(f->height) : -1);
    const int64_t chosen = preview::chooseUsbFormat(sizes, g.strApp_Visualizer_Resolution(),
                                                    camera.nDefaultResolutionWidth, camera.nDefaultResolutionHeight);
    // Neither the stored nor the default size: the first format, so that the menu's checked row
    // and the format the camera runs with are one.
    const int64_t index = chosen >= 0 ? chosen : 0;
    p.setIndexOfSelectedSSDeviceFormat(index);
    p.setMySelectedSSVideoFormat(formats.empty() ? nullptr : formats[size_t(index)]);

    // These models start with the lamp off; a failed read (-1) counts as a lit lamp.
    if (auto uvc = p.uvcSS(); uvc && (camera.strEU_Class == "Kestal" || camera.strEU_Class == "Halvy")) {
        if (uvc->get_Kestal_LampControl() != 0) {
            p.setNSSLamp(0);
            uvc->set_Kestal_LampControl(0);
        }
    }
}

void SplitScreenViewController::storePaneOneResolution()
{
    auto& g = gv();
    auto format = g.pane(1).mySelectedSSVideoFormat();
    if (!format)
        return;
    const std::string text = preview::resolutionText(format->width, format->height);
    g.updatePlistSettings({"App", "Visualizer", "Resolution"}, platform::PValue(text));
    g.setStrApp_Visualizer_Resolution(text);
}

void SplitScreenViewController::startWifiPane(int n, int64_t item)
{
    auto list = gv().arraySSWiFiDevices();
    auto camera = list ? list->at(item - 1) : nullptr;
    if (!camera) {
        view_->setPaneNotice(n, platform::tr("No camera"));
        emptyPane(n);
        return;
    }
    gv().pane(n).setMySelectedSSWiFiDevice(camera);
    view_->setSpinnerShown(n, true);
    pane(n).startWifi(preview::VisualizerPreview::streamAddress(camera->str_ip_address, camera->str_rtsport),
                      demuxerOptions);
}

void SplitScreenViewController::emptyPane(int n)
{
    if (n == 1 && isRecording())
        finishRecording(); // pane 1 paces the recording
    pane(n).close();
    view_->setSpinnerShown(n, false);
    view_->showPanePicture(n, nullptr);
    view_->paneStatusChanged(n);
}

void SplitScreenViewController::func_OpenImage(int n)
{
    const std::string path = gv().pane(n).stringOfOpenImage();
    if (path.empty())
        return;
    if (n == 1 && isRecording())
        finishRecording();
    if (!pane(n).openPicture(path)) {
        view_->showMessage(platform::tr("Not support file type"));
        return;
    }
    view_->setPaneNotice(n, {});
    view_->setSpinnerShown(n, false);
    view_->paneStatusChanged(n);
}

void SplitScreenViewController::func_ChangeSS_DisplayMode(int n, int64_t mode)
{
    gv().pane(n).setNPreviewStatus(mode);
    pane(n).refresh();
}

void SplitScreenViewController::func_ChangeSSResolution(int n)
{
    // The resolution pop-up stored the format; the camera starts again with it.
    if (pane(n).source() == PaneSource::Usb)
        startUsbPane(n, gv().pane(n).indexOfSelectedSSDevice(), false);
    else if (pane(n).source() == PaneSource::Wifi)
        startWifiPane(n, gv().pane(n).indexOfSelectedSSWiFiDevice());
}

void SplitScreenViewController::func_Button_Cancel_click(int n)
{
    auto& p = gv().pane(n);
    p.setIndexOfSelectedSSDevice(0);
    p.setIndexOfSelectedSSWiFiDevice(0);
    view_->setPaneNotice(n, {});
    emptyPane(n);
}

void SplitScreenViewController::Button_Shuffle_click()
{
    setSplitMode(nextSplitMode(gv().nSplitMode()));
}

void SplitScreenViewController::setSplitMode(int64_t mode)
{
    gv().setNSplitMode(mode);
    // Panes the arrangement no longer shows stop what they show.
    for (int n = 1; n <= kMaxPanes; ++n)
        if (!paneShown(n, mode) && pane(n).source() != PaneSource::None)
            func_Button_Cancel_click(n);
    view_->layoutChanged();
}

void SplitScreenViewController::paneLost(int n, const std::string& reason)
{
    paneLost(n, pane(n).generation(), reason, "Camera disconnected");
}

void SplitScreenViewController::paneLost(int n, uint64_t generation, const std::string& reason,
                                         const std::string& notice)
{
    post([this, n, generation, reason, notice] {
        platformLog("< pane " + std::to_string(n) + " lost its camera: " + reason + " >");
        if (pane(n).generation() != generation || pane(n).source() == PaneSource::None ||
            pane(n).source() == PaneSource::Picture)
            return; // the pane shows something else by now
        auto& p = gv().pane(n);
        p.setIndexOfSelectedSSDevice(0);
        p.setIndexOfSelectedSSWiFiDevice(0);
        emptyPane(n);
        view_->setPaneNotice(n, platform::tr(notice));
    });
}

void SplitScreenViewController::cameraDisconnected(int n, uint64_t generation)
{
    // On the main thread, so that the test and set of the recovery flag is one step.
    post([this, n, generation] {
        auto& g = gv();
        const std::string report = "pane " + std::to_string(n) + " camera: AVErrorDeviceWasDisconnected";
        WriteLogFile("\nCaptureSessionRuntimeError:" + report + "\n");
        platformLog("< " + report + " >");
        if (g.isAVCaptureSessionErrorKey())
            return; // a recovery for this loss runs already
        if (pane(n).generation() != generation || pane(n).source() != PaneSource::Usb)
            return; // the pane shows something else by now
        platformLog("< * CaptureSessionRuntimeError * >");
        platformLog("<   ErrorKey:" + report + " >");
        g.setIsAVCaptureSessionErrorKey(true);
        if (isRecording())
            finishRecording();
        // Every pane returns to empty, pictures too: the finder starts the Split Screen afresh.
        for (int k = 1; k <= kMaxPanes; ++k) {
            if (pane(k).source() == PaneSource::None)
                continue;
            auto& p = g.pane(k);
            p.setIndexOfSelectedSSDevice(0);
            p.setIndexOfSelectedSSWiFiDevice(0);
            emptyPane(k);
        }
        view_->setPaneNotice(n, platform::tr("Camera disconnected"));
        platformLog("< AVErrorDeviceWasDisconnected, go back to FindDevices... >");
        WriteLogFile("AVErrorDeviceWasDisconnected, go back to FindDevices...\n");
        findCamera(true);
    });
}

// ---- Rendering and composition ----

void SplitScreenViewController::paneRendered(int n, const FramePtr& display, const FramePtr& frame,
                                             uint64_t generation)
{
    // A picture of a frame delivered before the pane was emptied or given another source is not
    // shown after it: the generation is compared on the main thread, where the pane changes.
    post([this, n, display, generation] {
        if (pane(n).generation() != generation)
            return;
        view_->showPanePicture(n, display);
        if (display)
            view_->setSpinnerShown(n, false);
    });
    if (n != 1 || !display || pane(n).generation() != generation)
        return;
    // Pane 1 paces the composed frame and the recording.
    FramePtr composed = compose(geometry(), display);
    if (!composed)
        return;
    std::const_pointer_cast<Frame>(composed)->timing = frame ? frame->timing : preview::FrameTiming{};
    composed_.store(composed);
    if (!recording_)
        return;
    std::lock_guard lock(recordMutex_);
    if (!recorder_)
        return;
    const auto now = std::chrono::steady_clock::now() - recordStart_;
    auto stamped = composed->copy();
    stamped->timing.ptsUs = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    recorder_->appendVideo(FramePtr(std::move(stamped)));
}

FramePtr SplitScreenViewController::compose(const PaneGeometry& g, const FramePtr& pane1Display)
{
    std::array<PanePlacement, kMaxPanes> placements;
    const int count = paneCount(g.compose.mode);
    for (int n = 1; n <= count; ++n) {
        SplitPane& p = pane(n);
        if (n > 1 && p.status() == preview::kPaneEmpty)
            continue;
        const FramePtr display = (n == 1 && pane1Display) ? pane1Display : p.display();
        PaneView v = p.view();
        v.clip = g.compose.clips[size_t(n - 1)];
        placements[size_t(n - 1)] = {visiblePart(display, v, g.scroll[size_t(n - 1)]), composeBox(n, g.compose)};
    }
    return composeSplitFrame(g.compose, placements, overlayLayers ? overlayLayers() : std::vector<FramePtr>{});
}

FramePtr SplitScreenViewController::composeNow()
{
    return compose(geometry(), nullptr);
}

// ---- Snapshot ----

bool SplitScreenViewController::capturePanePhoto(int n, const std::filesystem::path& path)
{
    SplitPane& p = pane(n);
    const bool camera = p.source() == PaneSource::Usb || p.source() == PaneSource::Wifi;
    FramePtr frame;
    if (camera && visualizer::stillsFromRing(gv())) {
        frame = p.ringStill();
    } else {
        if (p.source() == PaneSource::Usb) {
            if (auto photo = p.capturePhoto(kPanePhotoBound)) {
                // The camera's own data, written whole or not at all.
                const std::filesystem::path part = path.string() + ".part";
                std::FILE* f = std::fopen(part.c_str(), "wb");
                bool ok = f && std::fwrite(photo->data(), 1, photo->size(), f) == photo->size();
                ok = f && std::fclose(f) == 0 && ok;
                std::error_code ec;
                if (ok)
                    std::filesystem::rename(part, path, ec);
                if (!ok || ec) {
                    std::filesystem::remove(part, ec);
                    return false;
                }
                platformLog("< CapturePhotoOutput" + std::to_string(n) + " >");
                return true;
            }
        }
        frame = p.lastFrame();
    }
    if (!frame)
        return false;
    cv::Mat bgr;
    cv::cvtColor(wrap(*frame), bgr, cv::COLOR_BGRA2BGR);
    return cv::imwrite(path.string(), bgr, {cv::IMWRITE_JPEG_QUALITY, kPanePhotoJpegQuality});
}

FramePtr SplitScreenViewController::paneStill(int n)
{
    SplitPane& p = pane(n);
    const std::string temp = gv().stringOfPath_SharedPublicTemp();
    // A frozen pane's snapshot is the picture it holds, not the camera's present one.
    if (temp.empty() || p.status() != preview::kPaneStreaming || gv().pane(n).isSSFreeze() ||
        (p.source() != PaneSource::Usb && p.source() != PaneSource::Wifi))
        return nullptr;
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    const std::filesystem::path file = std::filesystem::path(temp) / (std::string(stamp) + "_Prev" + std::to_string(n) + ".jpg");
    FramePtr still;
    if (capturePanePhoto(n, file)) {
        std::string why;
        still = preview::readPictureFile(file, &why);
        if (!still)
            platformLog("< pane " + std::to_string(n) + " still unreadable: " + why + " >");
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return still;
}

SnapshotResult SplitScreenViewController::snapshot()
{
    auto& state = gv();
    const PaneGeometry g = geometry();
    const int W = g.compose.canvasWidth, H = g.compose.canvasHeight;
    SnapshotResult result;
    if (W <= 0 || H <= 0) {
        result.error = "no view";
        return result;
    }
    cv::Mat canvas(H, W, CV_8UC4, kSnapshotBackground);
    const int count = paneCount(g.compose.mode);
    for (int n = 1; n <= count; ++n) {
        SplitPane& p = pane(n);
        if (p.status() == preview::kPaneEmpty)
            continue;
        // The pane as it is shown: a camera's still (its own photo where it gives one) rendered
        // as the pane shows its frames, else the display picture; cut to what one-to-one shows.
        PaneView v = p.view();
        v.clip = g.compose.clips[size_t(n - 1)];
        FramePtr picture;
        if (FramePtr still = paneStill(n))
            picture = visiblePart(renderPaneDisplay(*still, v), v, g.scroll[size_t(n - 1)]);
        if (!picture)
            picture = visiblePart(p.display(), v, g.scroll[size_t(n - 1)]);
        if (!picture)
            continue;
        const PixelRect r = snapshotPaneRect(n, g.compose.mode, g.compose.frames, v.clip, picture->width(),
                                             picture->height());
        const cv::Rect target(r.x, r.y, r.width, r.height);
        const cv::Rect inside = target & cv::Rect(0, 0, W, H);
        if (inside.area() > 0)
            wrap(*picture)(cv::Rect(inside.x - r.x, inside.y - r.y, inside.width, inside.height)).copyTo(canvas(inside));
    }
    // Each shown pane framed, the selected one in the colour of its title strip (BGRA).
    const PaneFrames frames = paneFrames(g.compose.mode, W, H + kTopBand);
    for (int n = 1; n <= count; ++n) {
        const auto& f = frames[size_t(n - 1)];
        if (!f)
            continue;
        const int x = int(std::lround(f->origin.x)), w = int(std::lround(f->size.width));
        const int h = int(std::lround(f->size.height)), y = H - int(std::lround(f->origin.y)) - h;
        framePane(canvas, cv::Rect(x, y, w, h), n == selectedPane_ ? kSelectedFrame : kOtherFrame);
    }
    if (state.strSettings_Snapshot_Annotations_Current() == "1" && overlayLayers) {
        for (const auto& layer : overlayLayers()) {
            if (!layer)
                continue;
            cv::Mat over = wrap(*layer);
            const cv::Rect both = cv::Rect(0, 0, over.cols, over.rows) & cv::Rect(0, 0, W, H);
            for (int y = 0; y < both.height; ++y)
                for (int x = 0; x < both.width; ++x) {
                    const auto s = over.at<cv::Vec4b>(y, x);
                    auto& d = canvas.at<cv::Vec4b>(y, x);
                    for (int c = 0; c < 3; ++c)
                        d[c] = uint8_t((s[c] * s[3] + d[c] * (255 - s[3]) + 127) / 255);
                }
        }
    }
    visualizer::SnapshotFileSettings s;
    s.outputFolder = state.stringOfPath_Output();
    s.outputFormat = state.strSettings_Snapshot_OutputFormat_Current();
    s.quality = state.strSettings_Snapshot_Quality_Current();
    s.prefix = state.strSettings_Snapshot_FileNameSettings_Prefix_Current();
    s.namedBy = state.strSettings_Snapshot_FileNameSettings_NamedBy_Current();
    const auto written = visualizer::writeSnapshotFile(canvas, s);
    result.written = written.status == visualizer::SnapshotFileResult::Status::Saved;
    result.path = written.path;
    result.error = written.error;
    return result;
}

void SplitScreenViewController::Button_Snapshot_click()
{
    bool expected = false;
    if (!snapshotRunning_.compare_exchange_strong(expected, true))
        return; // one snapshot at a time
    if (snapshotThread_.joinable())
        snapshotThread_.join();
    snapshotThread_ = platform::startNamedThread("threadName_Snapshot", [this] {
        SnapshotResult r = snapshot();
        post([this, r] {
            if (playCaptureSound)
                playCaptureSound();
            if (r.written)
                view_->outputWritten(r.path);
            else if (!r.error.empty())
                view_->showMessage(r.error);
        });
        snapshotRunning_ = false;
    });
}

namespace {

// Polls a condition that another thread makes true, up to the bound (for callers and tests that
// must know a worker is done).
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    constexpr auto kPollInterval = std::chrono::milliseconds(10);
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

} // namespace

bool SplitScreenViewController::waitSnapshot(std::chrono::milliseconds bound)
{
    return pollUntil([this] { return !snapshotRunning_; }, bound);
}

// ---- Recording ----

bool SplitScreenViewController::isRecording() const
{
    return recording_.load();
}

bool SplitScreenViewController::Button_Record_click()
{
    if (recording_ || pane(1).status() != preview::kPaneStreaming)
        return false; // pane 1 paces the recording: it must stream
    auto& state = gv();
    const PaneGeometry g = geometry();
    visualizer::RecordingRequest req;
    req.outputFormat = state.strSettings_Recording_OutputFormat_Current();
    req.videoQuality = state.strSettings_Recording_VideoQuality_Current();
    req.prefix = state.strSettings_Recording_FileNameSettings_Prefix_Current();
    req.namedBy = state.strSettings_Recording_FileNameSettings_NamedBy_Current();
    req.outputFolder = state.stringOfPath_Output();
    req.temporaryFolder = state.stringOfPath_SharedPublicTemp().empty() ? req.outputFolder
                                                                        : std::filesystem::path(state.stringOfPath_SharedPublicTemp());
    // The encoder wants even sides.
    req.formatWidth = g.compose.canvasWidth & ~1;
    req.formatHeight = g.compose.canvasHeight & ~1;
    req.wifi = pane(1).source() == PaneSource::Wifi;
    req.hasVideo = true;
    const bool wantsSound = state.strSettings_Recording_EnableMicrophone_Current() == "1";
    // A USB pane 1 brings its microphone; one that did not open leaves the recording silent.
    const bool microphone = !req.wifi && wantsSound && pane(1).microphoneRunning();
    req.hasAudio = req.wifi ? wantsSound : microphone;
    const visualizer::RecordingPlan plan = visualizer::planRecording(req);
    if (!plan.valid || req.formatWidth <= 0 || req.formatHeight <= 0) {
        view_->showMessage(plan.whyInvalid.empty() ? "no view" : plan.whyInvalid);
        return false;
    }
    auto recorder = std::make_unique<visualizer::Recorder>();
    std::weak_ptr<bool> alive = alive_;
    recorder->onFinished = [this](const visualizer::RecordingOutcome& outcome) {
        if (outcome.status == visualizer::RecordingOutcome::Status::Saved) {
            std::lock_guard lock(recordMutex_);
            lastRecording_ = outcome.savedPath;
        }
        post([this, outcome] { recordingFinished(outcome); });
    };
    if (!recorder->start(plan)) {
        view_->showMessage(platform::tr("The recording could not be started."));
        return false;
    }
    std::unique_ptr<visualizer::Recorder> previous;
    {
        std::lock_guard lock(recordMutex_);
        previous = std::move(finishing_);
    }
    if (previous)
        previous->waitUntilFinished(kRecordFinishBound);
    previous.reset();
    {
        std::lock_guard lock(recordMutex_);
        lastRecording_.clear();
        recorder_ = std::move(recorder);
        recordsMicrophone_ = microphone;
        recordStart_ = std::chrono::steady_clock::now();
    }
    recording_ = true;
    state.setIsSSVideoRecording(true);
    view_->recordingChanged(true);
    if (!req.wifi && wantsSound && !microphone) {
        const std::string why = pane(1).microphoneError();
        view_->showMessage(platform::tr("The microphone cannot be used: the recording has no sound.") +
                           (why.empty() ? std::string() : " " + why));
    }
    return true;
}

void SplitScreenViewController::finishRecording()
{
    if (!recording_.exchange(false))
        return;
    gv().setIsSSVideoRecording(false);
    std::unique_ptr<visualizer::Recorder> recorder;
    {
        std::lock_guard lock(recordMutex_);
        recorder = std::move(recorder_);
    }
    if (recorder) {
        // The file is finished on the recorder's queue; the recorder is kept until then.
        recorder->finishRecording();
        std::lock_guard lock(recordMutex_);
        finishing_ = std::move(recorder);
    }
    view_->recordingChanged(false);
}

void SplitScreenViewController::recordingFinished(const visualizer::RecordingOutcome& outcome)
{
    if (outcome.status == visualizer::RecordingOutcome::Status::Saved) {
        view_->outputWritten(outcome.savedPath);
    } else if (!outcome.message.empty()) {
        view_->showMessage(outcome.message);
    }
}

bool SplitScreenViewController::waitRecordingFinished(std::chrono::milliseconds bound)
{
    return pollUntil([this] { return !lastRecording().empty(); }, bound);
}

bool SplitScreenViewController::recordingHasPictures() const
{
    std::lock_guard lock(recordMutex_);
    return recorder_ && recorder_->writtenPictures() > 0;
}

std::filesystem::path SplitScreenViewController::lastRecording() const
{
    std::lock_guard lock(recordMutex_);
    return lastRecording_;
}

} // namespace splitscreen
