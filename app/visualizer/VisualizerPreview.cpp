#include "visualizer/VisualizerPreview.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "devices/FindMyDevice2.h"
#include "devices/KestalCOM.h"
#include "devices/VVUVCController.h"
#include "devices/VideoFormats.h"
#include "platform/LocalizedStrings.h"
#include "preview/WifiFormatChoice.h"

#include <cstdlib>

namespace preview {

namespace {

int integerValue(const std::string& text) { return std::atoi(text.c_str()); }

} // namespace

std::string VisualizerPreview::streamAddress(const std::string& ip, const std::string& rtspPort)
{
    if (rtspPort.empty() || rtspPort.size() > 5 || rtspPort.find_first_not_of("0123456789") != std::string::npos)
        return ip;
    const long port = std::strtol(rtspPort.c_str(), nullptr, 10);
    if (port <= 0 || port > 65535 || port == 554)
        return ip;
    return ip + ":" + std::to_string(port);
}

VisualizerPreview::VisualizerPreview(PreviewHost host, bool hopToMainThread)
    : host_(std::move(host)),
      hopToMainThread_(hopToMainThread),
      pipeline_([this] { return currentSettings(); },
                [this] {
                    // Each window call is skipped once the window is going away.
                    auto guard = [this](auto f) {
                        return [this, f](auto&&... args) {
                            if (!closing_ && f)
                                f(std::forward<decltype(args)>(args)...);
                        };
                    };
                    preview::PreviewHooks h;
                    // A picture rendered after its camera was stopped is not shown.
                    h.displayPreview = [this, show = host_.displayPreview](FramePtr frame, RectD placement) {
                        if (!closing_ && show && (mainFeedActive_ || !wifi_.address().empty()))
                            show(std::move(frame), placement);
                    };
                    h.layoutCentre = guard(host_.layoutCentre);
                    h.hideWaitingIndicator = guard(host_.hideWaiting);
                    h.updateAnnotations1stRender = guard(host_.updateAnnotations1stRender);
                    h.updateDocCrop1stRender = guard(host_.updateDocCrop1stRender);
                    h.updateMask = guard(host_.updateMask);
                    h.updateHighlight = guard(host_.updateHighlight);
                    h.displayPIP = guard(host_.displayPIP);
                    h.trackDocument = guard(host_.trackDocument);
                    return h;
                }(),
                hopToMainThread),
      wifi_(1, [this] {
          WifiStreamHooks h;
          h.showFrame = [this](FramePtr frame) {
              if (closing_)
                  return;
              if (host_.setParseHandlerRunning)
                  host_.setParseHandlerRunning(true);
              pipeline_.deliverFrame(std::move(frame), FeedKind::WiFi);
          };
          h.isRecording = [this] {
              const bool recording = !closing_ && host_.isRecording && host_.isRecording();
              // A recording that lost its camera keeps its file as it was: a camera that comes
              // back feeds the next recording, not that one.
              if (!recording)
                  lostDuringRecording_ = false;
              return recording && !lostDuringRecording_;
          };
          h.recordVideo = [this](FramePtr frame) { recordFrame(frame, FeedKind::WiFi); };
          h.recordAudio = [this](const DecodedAudio& audio) {
              if (!audio.chunk || integerValue(GlobalVar::sharedInstance().strSettings_Recording_EnableMicrophone_Current()) != 1)
                  return;
              auto chunk = std::make_shared<AudioChunk>(*audio.chunk);
              chunk->ptsSeconds = audio.currentTime;
              recordingAudio_.push(std::move(chunk));
          };
          h.streamEnded = [this] {
              platformLog("< the camera's stream ended; the last picture stays >");
              if (closing_)
                  return;
              if (host_.isRecording && host_.isRecording())
                  lostDuringRecording_ = true;
              if (host_.cameraLost)
                  host_.cameraLost();
              // The camera is looked for until it answers again (or another start or a stop
              // ends the search).
              startWifiWork([this](uint64_t generation) { watchLostCamera(generation); });
          };
          return h;
      }())
{
}

VisualizerPreview::~VisualizerPreview()
{
    shutdown();
    joinWifiStart();
}

void VisualizerPreview::onMain(const std::function<void()>& work)
{
    if (!work || closing_)
        return;
    if (hopToMainThread_)
        platform::MainThread::runAndWait([this, work] { if (!closing_) work(); }, std::chrono::seconds(5));
    else
        work();
}

void VisualizerPreview::setRecordingVideoSink(std::function<void(FramePtr)> sink)
{
    std::lock_guard lock(sinkMutex_);
    videoSink_ = std::move(sink);
}

void VisualizerPreview::recordFrame(const FramePtr& cameraFrame, FeedKind kind)
{
    std::function<void(FramePtr)> sink;
    {
        std::lock_guard lock(sinkMutex_);
        sink = videoSink_;
    }
    if (!sink || !cameraFrame || closing_)
        return;
    auto& gv = GlobalVar::sharedInstance();
    const auto format = kind == FeedKind::USB ? gv.mySelectedVideoFormat_Visualizer() : gv.mySelectedWiFiDevFormat_Visualizer();
    if (!format)
        return;
    // The USB recording size follows the rotation: software rotation is always on here.
    if (FramePtr f = pipeline_.convertForRecording(cameraFrame->timing, format->width, format->height, true,
                                                   gv.indexOfSelectedRotate_Visualizer(), kind))
        sink(std::move(f));
}

PreviewSettings VisualizerPreview::currentSettings()
{
    auto& gv = GlobalVar::sharedInstance();
    PreviewSettings s;
    if (host_.takeFirstRenderRequest && host_.takeFirstRenderRequest())
        pipeline_.requestFirstRender();
    s.rotateIndex = gv.indexOfSelectedRotate_Visualizer();
    s.previewStatus = gv.nPreviewStatus_Visualizer();
    s.freeze = gv.isEnable_FreezeLiveVideo_Visualizer();
    const float zoom = gv.fZoomValue_Visualizer();
    s.zoom = zoom >= 1.f && zoom <= 3.f ? zoom : 1.f;
    s.pipOn = host_.pipOn && host_.pipOn();
    s.pipCaptureWithMerge = integerValue(gv.strSettings_PIP_CaptureWithMerge_Current());
    s.pipMergePosition = integerValue(gv.strSettings_PIP_MergePosition_Current());
    const auto format = gv.nConnectionType() == kConnectionUSB ? gv.mySelectedVideoFormat_Visualizer() : gv.mySelectedWiFiDevFormat_Visualizer();
    if (format) {
        s.mainFormatWidth = format->width;
        s.mainFormatHeight = format->height;
    }
    if (host_.areaSize) {
        const SizeI area = host_.areaSize();
        s.areaWidth = area.width;
        s.areaHeight = area.height;
    }
    s.funcExpandSelected = gv.nFuncExpandSelected();
    s.snapshotFinish = !host_.snapshotFinish || host_.snapshotFinish();
    s.maskOn = gv.isLSideSelected_Mask();
    s.highlightOn = gv.isLSideSelected_Highlight();
    s.mainModeVisualizer = gv.nMainMode() == kModeVisualizer;
    return s;
}

// ---------------------------------------------------------------------------------------------
// USB

void VisualizerPreview::initializeUvc(const MyVideo2& camera)
{
    auto& gv = GlobalVar::sharedInstance();
    if (camera.nDeviceType != kDeviceTypeSupported && camera.nDeviceType != kDeviceTypeOther)
        return;
    // Known models start with the lamp off and the picture unrotated.
    std::shared_ptr<VVUVCController> uvc(VVUVCController::initWithDeviceIDString(camera.strUniqueID).release());
    gv.setUvcSelectedVideo_Visualizer(uvc);
    if (camera.strEU_Class == "Kestal" || camera.strEU_Class == "Halvy") {
        if (uvc && camera.isSupportEU_Lamp && uvc->get_Kestal_LampControl() != 0)
            uvc->set_Kestal_LampControl(0);
        if (uvc && camera.isSupportEU_Rotate && uvc->get_Kestal_Rotate() != 0)
            uvc->set_Kestal_Rotate(0);
        if (camera.isSupportEU_Rotate)
            gv.setIndexOfSelectedRotate_Visualizer(0);
    } else {
        gv.setIndexOfSelectedRotate_Visualizer(0);
    }
}

void VisualizerPreview::startRunning_AVFoundation_AfterFindDevices_Visualizer()
{
    auto& gv = GlobalVar::sharedInstance();
    if (closing_ || gv.indexOfSelectedVideo_Visualizer() < 0)
        return;
    auto camera = gv.mySelectedVideo_Visualizer();
    if (!camera || !camera->device)
        return;
    initializeUvc(*camera);

    const auto formats = formatsOf(*camera, false);
    auto list = gv.arrayMySelectedVideoFormats_Visualizer_ensure();
    list->removeAll();
    for (auto& f : formats)
        list->append(f);

    // The last used size, else the camera's default size; when neither is offered, the entry
    // the index names (or the first), so that index and record stay in step.
    std::vector<std::pair<int, int>> sizes;
    for (const auto& f : formats)
        sizes.emplace_back(f ? int(f->width) : -1, f ? int(f->height) : -1);
    int64_t chosen = preview::chooseUsbFormat(sizes, gv.strApp_Visualizer_Resolution(), camera->nDefaultResolutionWidth,
                                              camera->nDefaultResolutionHeight);
    if (chosen < 0 && !formats.empty()) {
        const int64_t previous = gv.indexOfSelectedVideoFormat_Visualizer();
        chosen = previous >= 0 && size_t(previous) < formats.size() ? previous : 0;
    }
    if (chosen >= 0) {
        gv.setIndexOfSelectedVideoFormat_Visualizer(chosen);
        gv.setMySelectedVideoFormat_Visualizer(formats[size_t(chosen)]);
    }

    stopCaptureSessions();
    chooseMicrophone();
    auto source = openSource(*camera, chosen >= 0 ? chosenCaptureFormat(false) : std::nullopt, false);
    if (!source)
        return;
    gv.setIsAVCaptureSessionErrorKey(false);
    if (host_.showWaiting && !closing_)
        host_.showWaiting();
    pipeline_.resetBackups();
    pipeline_.requestFirstRender();
    {
        std::lock_guard lock(captureMutex_);
        capture_ = std::move(source);
        mainFeedActive_ = true;
    }
    sessionQueue_.async([this] {
        std::lock_guard lock(captureMutex_);
        if (capture_ && !capture_->isRunning() && !closing_ && !capture_->startRunning())
            platformLog("< the camera could not be started >");
    });

    // The PIP camera is prepared with its format list; it starts when it is switched on.
    if (gv.indexOfSelectedVideo_VisualizerPIP() >= 0)
        changePIPDevice(false);
}

void VisualizerPreview::stopCaptureSessions()
{
    stopPIPSession();
    stopMainSession();
}

void VisualizerPreview::stopMainSession()
{
    mainFeedActive_ = false;
    std::unique_ptr<CaptureSource> source;
    {
        std::lock_guard lock(captureMutex_);
        source = std::move(capture_);
    }
    if (source)
        source->stopRunning();
}

void VisualizerPreview::clearPreviewImage()
{
    if (host_.clearPreview && !closing_)
        host_.clearPreview();
}

// ---------------------------------------------------------------------------------------------
// Wi-Fi

std::string VisualizerPreview::wifiAddress() const
{
    std::lock_guard lock(const_cast<std::mutex&>(startMutex_));
    return address_;
}

bool VisualizerPreview::cancelled(uint64_t generation) const { return closing_ || startGeneration_ != generation; }

void VisualizerPreview::startRunning_WiFi_AfterFindDevices_Visualizer()
{
    startWifiWork([this](uint64_t generation) { wifiStartThread(generation); });
}

void VisualizerPreview::startWifiWork(std::function<void(uint64_t)> work)
{
    if (closing_)
        return;
    std::lock_guard lock(startMutex_);
    const uint64_t generation = ++startGeneration_;
    wakeWifiWaits();
    wifi_.cancelStart(); // an earlier start waiting for its camera gives up
    // Earlier starts that have ended are joined; one still winding down is joined later.
    for (auto it = starts_.begin(); it != starts_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = starts_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    wifiStartRunning_ = true;
    starts_.push_back({platform::startNamedThread("threadName_WiFiStart",
                                                  [this, generation, done, work = std::move(work)] {
                                                      if (takeWifiTurn(generation)) {
                                                          work(generation);
                                                          releaseWifiTurn();
                                                      }
                                                      if (startGeneration_ == generation)
                                                          wifiStartRunning_ = false;
                                                      done->store(true);
                                                  }),
                       done});
}

// One worker at a time tells the camera its state and runs its stream: a later one waits until
// the earlier one it abandoned has wound down, so the camera's last request and the one stream
// left are the latest choice's. Each step of an abandoned worker is bounded; a worker that still
// has not ended by kWifiTurnWait is let be (said in the log) rather than the choice lost.
bool VisualizerPreview::takeWifiTurn(uint64_t generation)
{
    std::unique_lock lock(watchMutex_);
    const bool free = watchWake_.wait_for(lock, kWifiTurnWait, [&] { return wifiWorkers_ == 0 || cancelled(generation); });
    if (cancelled(generation))
        return false; // a later choice or a stop came meanwhile
    if (!free)
        platformLog("< an earlier Wi-Fi start has not ended in time; the latest goes ahead >");
    ++wifiWorkers_;
    return true;
}

void VisualizerPreview::releaseWifiTurn()
{
    {
        std::lock_guard lock(watchMutex_);
        --wifiWorkers_;
    }
    watchWake_.notify_all();
}

void VisualizerPreview::resetVariables()
{
    auto& gv = GlobalVar::sharedInstance();
    // The backups of -1 make the first render notice every setting as changed.
    gv.setIndexOfSelectedRotate_Visualizer_backup(-1);
    gv.setIsEnable_FreezeLiveVideo_Visualizer(false);
    gv.setNPreviewStatus_Visualizer(kPreviewFit);
    gv.setNPreviewStatus_Visualizer_backup(-1);
    pipeline_.resetBackups();
    sortHandler_ = std::make_shared<JuxSortFrameHandler>();
}

// Tells the camera its starting state. A camera that does not answer one request is asked
// nothing more: each further request would wait out its whole time limit again.
VisualizerPreview::PrepareOutcome VisualizerPreview::prepareWifiCamera(const MyWiFiDevice2& camera,
                                                                     const std::vector<std::shared_ptr<MyVideoFormat2>>& formats,
                                                                     uint64_t generation)
{
    auto& gv = GlobalVar::sharedInstance();
    auto& kestal = devices::KestalCOM::sharedInstance();
    // Each request is followed by this check (the start may have been abandoned meanwhile).
    auto stop = [&]() -> std::optional<PrepareOutcome> {
        if (cancelled(generation))
            return PrepareOutcome::Cancelled;
        if (!kestal.answering())
            return PrepareOutcome::NoAnswer;
        return std::nullopt;
    };
#define SOLVIK_ASK(request)                                                                                            \
    do {                                                                                                               \
        request;                                                                                                       \
        if (auto s = stop())                                                                                           \
            return *s;                                                                                                 \
    } while (false)

    if (camera.nASICType == kASICTypeStandard || camera.nASICType == kASICTypeHalvy) {
        SOLVIK_ASK(kestal.QueryAllPropertyState());
    } else {
        kestal.nMinBrightness = 0;
        kestal.nMaxBrightness = 255;
        kestal.nBrightness = 127;
        kestal.nDefaultBrightness = 127;
        SOLVIK_ASK(kestal.SetBrightness(127));
    }
    SOLVIK_ASK(kestal.GetRotate());
    if (kestal.nRotate != 0) {
        SOLVIK_ASK(kestal.SetRotate(0));
        SOLVIK_ASK(kestal.GetRotate());
    }
    gv.setIndexOfSelectedRotate_Visualizer(kestal.nRotate);
    SOLVIK_ASK(kestal.GetLamp());
    if (kestal.nLamp != 0) {
        SOLVIK_ASK(kestal.SetLamp(0));
        SOLVIK_ASK(kestal.GetLamp());
    }
    SOLVIK_ASK(kestal.GetFreeze());
    if (kestal.nFreeze != 0) {
        SOLVIK_ASK(kestal.SetFreeze(0));
        SOLVIK_ASK(kestal.GetFreeze());
    }

    // Resolution: the last used one, else the size the camera streams.
    if (!formats.empty()) {
        std::vector<std::pair<int, int>> sizes;
        for (auto& f : formats)
            sizes.emplace_back(f->width, f->height);
        const WifiFormatChoice c = chooseWifiFormat(sizes, gv.strApp_Visualizer_Resolution(), integerValue(camera.str_vidresw),
                                                    integerValue(camera.str_vidresh), gv.indexOfSelectedWiFiDevFormat_Visualizer());
        if (c.storedFormat >= 0)
            gv.setMySelectedWiFiDevFormat_Visualizer(formats[size_t(c.storedFormat)]);
        gv.setIndexOfSelectedWiFiDevFormat_Visualizer(c.selectedIndex);
        if (!c.logLine.empty())
            platformLog(c.logLine);
        if (c.sendResolution)
            SOLVIK_ASK(kestal.SetResolution(formats[size_t(c.selectedIndex)]->nCGIValue));
    }
    if (const auto chosen = gv.mySelectedWiFiDevFormat_Visualizer()) {
        const std::string text = resolutionText(chosen->width, chosen->height);
        gv.updatePlistSettings({"App", "Visualizer", "Resolution"}, platform::PValue(text));
        gv.setStrApp_Visualizer_Resolution(text);
    }
    SOLVIK_ASK(kestal.GetFrameRate());
    SOLVIK_ASK(kestal.GetPowerLineFrequency());
    kestal.GetFPS_withPLF(kestal.nPowerLineFrequency, kestal.nFrameRate);
#undef SOLVIK_ASK
    return PrepareOutcome::Ready;
}

bool VisualizerPreview::wifiStartThread(uint64_t generation, bool quiet)
{
    auto& gv = GlobalVar::sharedInstance();
    platformLog("< Start Running... >");
    if (wifi_.isParseHandlerRunning() || !wifi_.address().empty()) {
        platformLog("< stop parseHandler running first... >");
        wifi_.stopWifiParseHandlerRunning();
        if (host_.setParseHandlerRunning)
            host_.setParseHandlerRunning(false);
    }

    resetVariables();

    const auto formats = devices::findWiFiDeviceFormats("Kestal");
    auto list = gv.arrayMySelectedWiFiDevFormats_Visualizer_ensure();
    list->removeAll();
    for (auto& f : formats)
        list->append(f);
    platformLog("<* formats count: " + std::to_string(formats.size()) + " *>");

    const auto camera = gv.mySelectedWiFiDev_Visualizer();
    if (!camera) {
        platformLog("< no Wi-Fi camera is chosen >");
        return false;
    }
    auto& kestal = devices::KestalCOM::sharedInstance();
    kestal.setStr_ip_address(camera->str_ip_address);
    const PrepareOutcome prepared = prepareWifiCamera(*camera, formats, generation);
    if (prepared == PrepareOutcome::Cancelled)
        return false;
    if (quiet && prepared == PrepareOutcome::NoAnswer)
        return false;
    if (prepared == PrepareOutcome::NoAnswer)
        platformLog("< the camera does not answer its control requests; its stream is tried still >");

    if (!quiet)
        onMain(host_.showWaiting);
    pipeline_.requestFirstRender();
    return openWifiStream(generation, quiet);
}

bool VisualizerPreview::openWifiStream(uint64_t generation, bool quiet)
{
    const auto camera = GlobalVar::sharedInstance().mySelectedWiFiDev_Visualizer();
    if (!camera || cancelled(generation))
        return false;
    const std::string address = streamAddress(camera->str_ip_address, camera->str_rtsport);
    {
        std::lock_guard lock(startMutex_);
        address_ = address;
    }
    if (!wifi_.startWifiParseHandlerRunning(address, demuxerOptions)) {
        if (cancelled(generation) || quiet)
            return false;
        // The demultiplexer gave up within its bound: say so instead of waiting for ever.
        onMain(host_.hideWaiting);
        const std::string name = camera->str_devname.empty() ? camera->str_ip_address : camera->str_devname;
        // A camera whose control requests went unanswered too is most likely off or out of reach.
        std::string informative = platform::tr("Connection Error!");
        if (!devices::KestalCOM::sharedInstance().answering())
            informative.append(" ").append(platform::tr("The camera does not answer."));
        onMain([this, name, informative] {
            if (host_.tellUser)
                host_.tellUser(platform::tr("Device") + ": " + name, informative);
        });
        return false;
    }
    if (cancelled(generation)) { // abandoned while opening: the stream of a later choice wins
        wifi_.stopWifiParseHandlerRunning();
        return false;
    }
    return true;
}

// The lost camera is asked, every reconnectInterval, whether it answers; once it does, it is
// started again as at a first start, without the waiting indicator or a message when it
// fails (the search goes on). A later start, a stop or the window going away ends the search.
void VisualizerPreview::watchLostCamera(uint64_t generation)
{
    const auto camera = GlobalVar::sharedInstance().mySelectedWiFiDev_Visualizer();
    if (!camera)
        return;
    auto& kestal = devices::KestalCOM::sharedInstance();
    for (;;) {
        {
            std::unique_lock lock(watchMutex_);
            watchWake_.wait_for(lock, reconnectInterval, [&] { return cancelled(generation); });
        }
        if (cancelled(generation))
            return;
        kestal.setStr_ip_address(camera->str_ip_address);
        kestal.GetWifiDeviceModel();
        if (cancelled(generation))
            return;
        if (!kestal.answering())
            continue;
        platformLog("< the lost camera answers again: its picture is started again >");
        if (wifiStartThread(generation, true)) {
            onMain(host_.cameraBack);
            platformLog("< the lost camera's picture is back >");
            return;
        }
        if (cancelled(generation))
            return;
    }
}

void VisualizerPreview::wakeWifiWaits()
{
    std::lock_guard lock(watchMutex_); // a worker between its check and its wait is not missed
    watchWake_.notify_all();
}

void VisualizerPreview::stopWifiParseHandlerRunning()
{
    {
        std::lock_guard lock(startMutex_);
        ++startGeneration_;
        wifi_.cancelStart();
    }
    wakeWifiWaits();
    wifi_.stopWifiParseHandlerRunning();
    if (host_.setParseHandlerRunning)
        host_.setParseHandlerRunning(false);
}

void VisualizerPreview::joinWifiStart()
{
    std::vector<StartThread> starts;
    {
        std::lock_guard lock(startMutex_);
        starts = std::move(starts_);
    }
    for (auto& s : starts)
        if (s.thread.joinable())
            s.thread.join();
}

bool VisualizerPreview::startsFinished() const
{
    std::lock_guard lock(const_cast<std::mutex&>(startMutex_));
    for (auto& s : starts_)
        if (!s.done->load())
            return false;
    return true;
}

void VisualizerPreview::shutdown()
{
    if (closing_.exchange(true))
        return;
    {
        std::lock_guard lock(startMutex_);
        ++startGeneration_;
        wifi_.cancelStart();
    }
    wakeWifiWaits();
    // A start waiting on the camera's answer gives up now: closing never waits on a camera.
    devices::KestalCOM::sharedInstance().abandonRequests();
    wifi_.stopWifiParseHandlerRunning();
    stopCaptureSessions();
    sessionQueue_.drain(std::chrono::seconds(5));
    pipSessionQueue_.drain(std::chrono::seconds(5));
}

} // namespace preview
